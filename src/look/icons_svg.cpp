/*
 * Holds the icon glyphs as SVG path-data texts and turns them into Qt painter paths. hinh looks a
 * name up in the SVG() table and reads each of its path texts with duong. It shifts every result
 * by the glyph's tx and ty, merges them under the glyph's fill rule and caches the pair of path
 * and view-box side by name. duong walks the text command by command, using _so for numbers and
 * arg_count for how many numbers each command takes. Between commands it keeps the current point,
 * the subpath start and the last cubic control point.
 */
#include "look/icons_svg.h"

#include <QHash>
#include <optional>

namespace morvane::look {

const std::map<QString, _Hinh>& SVG() {
    // Built on the first call and kept for the program's life. Each entry gives the view-box side,
    // tx, ty, the fill rule and the path texts in the field order of _Hinh, so "camera" is a
    // 24-unit box whose path is shifted by (2, 3).
    static const std::map<QString, _Hinh> table{
        // Body with the lens mount on top, the lens as a ring around a filled glass.
        {QStringLiteral("camera"),
         {24.0,
          2.0,
          3.0,
          QStringLiteral("nonzero"),
          {QStringLiteral("M0 5c0 -1.1 0.9 -2 2 -2h3.5l1.5 -2.2c0.3 -0.5 0.7 -0.8 1.3 -0.8h3.4"
                          "c0.6 0 1 0.3 1.3 0.8l1.5 2.2h3.5c1.1 0 2 0.9 2 2v11c0 1.1 -0.9 2 -2 2"
                          "h-16c-1.1 0 -2 -0.9 -2 -2z"
                          "M15.2 10.5C15.2 7.628 12.872 5.3 10 5.3S4.8 7.628 4.8 10.5"
                          "S7.128 15.7 10 15.7S15.2 13.372 15.2 10.5Z"
                          "M13.3 10.5C13.3 12.323 11.823 13.8 10 13.8S6.7 12.323 6.7 10.5"
                          "S8.177 7.2 10 7.2S13.3 8.677 13.3 10.5Z")}}},
        // Eight-toothed cog with a round hole.
        {QStringLiteral("gear"),
         {24.0,
          2.499897,
          2.0001,
          QStringLiteral("nonzero"),
          {QStringLiteral("M7.402 3.217L7.633 0.787 11.368 0.787 11.598 3.217 12.813 3.72 14.694 2.165 17.335"
                          " 4.806 15.78 6.687 16.283 7.902 18.713 8.132 18.713 11.867 16.283 12.098 15.78 13.312"
                          " 17.335 15.194 14.694 17.835 12.813 16.28 11.598 16.783 11.368 19.213 7.633 19.213"
                          " 7.402 16.783 6.188 16.28 4.306 17.835 1.665 15.194 3.22 13.312 2.717 12.098 0.287"
                          " 11.867 0.287 8.132 2.717 7.902 3.22 6.687 1.665 4.806 4.306 2.165 6.188 3.72Z"
                          "M12.6 10C12.6 8.288 11.212 6.9 9.5 6.9S6.4 8.288 6.4 10S7.788 13.1 9.5 13.1S12.6"
                          " 11.712 12.6 10Z")}}},
        // Pupil ring and eye outline; even-odd keeps both hollow.
        {QStringLiteral("eye"),
         {25.0,
          0.0,
          0.0,
          QStringLiteral("evenodd"),
          {QStringLiteral("M16.9 12.5C16.9 14.93 14.93 16.9 12.5 16.9S8.1 14.93 8.1 12.5"
                          "S10.07 8.1 12.5 8.1S16.9 10.07 16.9 12.5Z"
                          "M14.4 12.5C14.4 11.451 13.549 10.6 12.5 10.6S10.6 11.451 10.6 12.5"
                          "S11.451 14.4 12.5 14.4S14.4 13.549 14.4 12.5Z"),
           QStringLiteral("M1.5 12.5C4.6 6.9 8.3 4.2 12.5 4.2S20.4 6.9 23.5 12.5"
                          "C20.4 18.1 16.7 20.8 12.5 20.8S4.6 18.1 1.5 12.5Z"
                          "M3.9 12.5C6.6 8.2 9.4 6.3 12.5 6.3S18.4 8.2 21.1 12.5"
                          "C18.4 16.8 15.6 18.7 12.5 18.7S6.6 16.8 3.9 12.5Z")}}},
        // Eye outline (inner contour wound the other way), pupil and a stroke across.
        {QStringLiteral("eye_off"),
         {24.0,
          2.0,
          3.5,
          QStringLiteral("nonzero"),
          {QStringLiteral("M0 8.5C2.5 3.9 5.8 1 10 1S17.5 3.9 20 8.5C17.5 13.1 14.2 16 10 16"
                          "S2.5 13.1 0 8.5Z"
                          "M2.1 8.5C4.2 12.1 6.9 14.1 10 14.1S15.8 12.1 17.9 8.5"
                          "C15.8 4.9 13.1 2.9 10 2.9S4.2 4.9 2.1 8.5Z"
                          "M13.2 8.5C13.2 10.267 11.767 11.7 10 11.7S6.8 10.267 6.8 8.5"
                          "S8.233 5.3 10 5.3S13.2 6.733 13.2 8.5Z"
                          "M2.23 -1.19L19.23 16.81 17.77 18.19 0.77 0.19Z")}}},
    };
    return table;
}

namespace {

// Separators skipped between numbers and commands; a comma counts the same as white space, so
// "1,2" and "1 2" read alike.
bool is_sep(QChar c) { return c == u',' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Only these letters are commands; duong stops reading at any other letter, such as A, Q or T.
bool is_command(QChar c) { return QStringLiteral("MLHVCSZmlhvcsz").contains(c); }

// Reads one number at `i`: optional sign, a run of digits and dots, an optional
// exponent. Answers nothing (and leaves `i`) when there is no number there.
std::optional<double> _so(const QString& d, qsizetype& i) {
    const qsizetype n = d.size();
    qsizetype j = i;
    if (j < n && (d[j] == u'+' || d[j] == u'-')) ++j;
    const qsizetype digits = j;
    while (j < n && (d[j].isDigit() || d[j] == u'.')) ++j;
    // A sign with no digits or dot after it, such as a lone "-", counts as no number.
    if (j == digits) return std::nullopt;
    if (j < n && (d[j] == u'e' || d[j] == u'E')) {
        qsizetype k = j + 1;
        if (k < n && (d[k] == u'+' || d[k] == u'-')) ++k;
        const qsizetype exp_digits = k;
        while (k < n && d[k].isDigit()) ++k;
        // An e with no digits after it is not taken as an exponent: j stays before it, so "2e"
        // reads as 2 and the e is left at the new position for the caller.
        if (k > exp_digits) j = k;
    }
    bool ok = false;
    const double v = d.mid(i, j - i).toDouble(&ok);
    if (!ok) return std::nullopt;
    i = j;
    return v;
}

// How many values one instance of a command takes, keyed on the upper-case letter so relative and
// absolute forms agree; Z and any other letter give 0.
int arg_count(QChar cmd) {
    switch (cmd.toUpper().unicode()) {
        case u'M':
        case u'L':
            return 2;
        case u'H':
        case u'V':
            return 1;
        case u'C':
            return 6;
        case u'S':
            return 4;
        default:
            return 0;
    }
}

}  // namespace

QPainterPath duong(const QString& d) {
    QPainterPath path;
    QPointF cur(0, 0), start(0, 0);
    // Second control point of the last C or S; has_ctrl is false after any other command.
    QPointF ctrl;
    bool has_ctrl = false;
    QChar cmd;  // null until the first command letter
    const qsizetype n = d.size();
    qsizetype i = 0;
    // Each pass handles either one command letter or one full set of numbers for the current
    // command, so further sets after the first repeat the same command.
    while (true) {
        while (i < n && is_sep(d[i])) ++i;
        if (i >= n) break;
        const QChar c = d[i];
        // An e or E reaching here sits where a number is expected, so it goes to the number
        // reader, which rejects it and ends the reading.
        if (c.isLetter() && !(c == u'e' || c == u'E')) {
            if (!is_command(c)) break;
            cmd = c;
            ++i;
            // Z takes no numbers: it closes the subpath and puts the current point back at the
            // subpath start, so a following relative command measures from there.
            if (cmd == u'Z' || cmd == u'z') {
                path.closeSubpath();
                cur = start;
                has_ctrl = false;
            }
            continue;
        }
        const int need = cmd.isNull() ? 0 : arg_count(cmd);
        if (need == 0) break;  // numbers before any command, or after Z
        // Sized for C, the command with the most values; slots a command does not use stay 0.
        double a[6] = {};
        bool complete = true;
        for (int k = 0; k < need; ++k) {
            while (i < n && is_sep(d[i])) ++i;
            const auto v = _so(d, i);
            if (!v) {
                complete = false;
                break;
            }
            a[k] = *v;
        }
        // A set cut short, for example "L 3" at the end of the text, is dropped whole and the path
        // read so far is answered.
        if (!complete) break;
        const bool rel = cmd.isLower();
        // Relative commands add their values to the point where the segment starts; for c all
        // three points use this same base, taken before cur moves.
        const QPointF base = rel ? cur : QPointF(0, 0);
        switch (cmd.toUpper().unicode()) {
            case u'M':
                cur = base + QPointF(a[0], a[1]);
                path.moveTo(cur);
                start = cur;
                has_ctrl = false;
                // Extra pairs after a moveto are drawn as lines, keeping the case: "M1 2 3 4"
                // moves to (1,2) and then draws a line to (3,4).
                cmd = rel ? QChar(u'l') : QChar(u'L');
                break;
            case u'L':
                cur = base + QPointF(a[0], a[1]);
                path.lineTo(cur);
                has_ctrl = false;
                break;
            case u'H':
                // H changes only x: from (5,7), "h3" ends at (8,7) and "H3" at (3,7); V does the
                // same for y.
                cur.setX((rel ? cur.x() : 0.0) + a[0]);
                path.lineTo(cur);
                has_ctrl = false;
                break;
            case u'V':
                cur.setY((rel ? cur.y() : 0.0) + a[0]);
                path.lineTo(cur);
                has_ctrl = false;
                break;
            case u'C': {
                const QPointF c1 = base + QPointF(a[0], a[1]);
                const QPointF c2 = base + QPointF(a[2], a[3]);
                const QPointF end = base + QPointF(a[4], a[5]);
                path.cubicTo(c1, c2, end);
                cur = end;
                ctrl = c2;
                has_ctrl = true;
                break;
            }
            case u'S': {
                // The first control point mirrors the previous second control point through the
                // current point: with cur (10,10) and ctrl (8,6) it is (12,14). After any
                // non-cubic command it is cur itself.
                const QPointF c1 = has_ctrl ? 2 * cur - ctrl : cur;
                const QPointF c2 = base + QPointF(a[0], a[1]);
                const QPointF end = base + QPointF(a[2], a[3]);
                path.cubicTo(c1, c2, end);
                cur = end;
                ctrl = c2;
                has_ctrl = true;
                break;
            }
            default:
                break;
        }
    }
    return path;
}

std::pair<QPainterPath, double> hinh(const QString& name) {
    // Parsed shapes, never emptied. GUI thread only, like every icon.
    static QHash<QString, std::pair<QPainterPath, double>> cache;
    if (auto it = cache.constFind(name); it != cache.constEnd()) return *it;
    const auto& table = SVG();
    const auto found = table.find(name);
    // An unknown name answers an empty path with a 24-unit side and is not cached, so it is looked
    // up in the table again on every call.
    if (found == table.end()) return {QPainterPath(), 24.0};
    const _Hinh& h = found->second;
    QPainterPath all;
    all.setFillRule(h.quy == QStringLiteral("evenodd") ? Qt::OddEvenFill : Qt::WindingFill);
    // Each path text is read on its own and shifted by (tx, ty) before it is added, so all parts
    // of a glyph share one offset.
    for (const QString& d : h.net) all.addPath(duong(d).translated(h.tx, h.ty));
    // The rule is set once more after all parts are added, so the cached path carries the glyph's
    // rule.
    all.setFillRule(h.quy == QStringLiteral("evenodd") ? Qt::OddEvenFill : Qt::WindingFill);
    auto result = std::make_pair(all, h.khung);
    cache.insert(name, result);
    return result;
}

}  // namespace morvane::look
