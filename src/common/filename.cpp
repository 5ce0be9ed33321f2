/*
 * Converts file names between the system's bytes and QString, looks up what a path names, and
 * builds still-image names. On Windows decoding and encoding are plain UTF-8 conversions and the
 * look-up goes through QFileInfo. Elsewhere decode_name passes valid UTF-8 stretches to fromUtf8
 * and turns each other byte into one lone surrogate. encode_name reverses this exactly, and
 * stat_file calls stat() on the encoded bytes, so the path is never opened.
 */
#include "common/filename.h"

#include <QFileInfo>
#include <algorithm>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <cerrno>
#endif

namespace morvane {

QString still_name(const QString& stem, const QString& timecode, int frame, int last_frame) {
    QString tc = timecode;
    for (const QChar c : {u':', u';', u'/', u'\\'}) tc.replace(c, QLatin1Char('-'));
    // The width comes from the larger of frame and last_frame. Example: frame 302 with last_frame
    // 1500 gives 4 digits, so "f0302".
    const int digits = static_cast<int>(QString::number(std::max({0, frame, last_frame})).size());
    return stem + QLatin1Char('_') + tc + QStringLiteral("_f") +
           QStringLiteral("%1").arg(std::max(0, frame), digits, 10, QLatin1Char('0')) + QStringLiteral(".png");
}

#ifdef Q_OS_WIN

QString decode_name(const QByteArray& bytes) { return QString::fromUtf8(bytes); }
QByteArray encode_name(const QString& name) { return name.toUtf8(); }

FileStat stat_file(const QString& path) {
    const QFileInfo fi(path);
    FileStat st;
    if (!fi.exists()) {
        // ENOENT is reported whatever kept the path from being found.
        st.error = ENOENT;
        return st;
    }
    // A path that exists but is neither a folder nor a file counts as Other.
    st.kind = fi.isDir() ? FileKind::Directory : fi.isFile() ? FileKind::Regular : FileKind::Other;
    if (st.kind == FileKind::Regular) st.size = fi.size();
    return st;
}

#else

namespace {

constexpr char16_t ESCAPE = 0xDC00;  // lone surrogates U+DC80..U+DCFF carry the bytes 0x80..0xFF

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF are not valid).
int utf8_run(const unsigned char* s, qsizetype i, qsizetype n) {
    const unsigned c = s[i];
    if (c < 0x80) return 1;
    int len = 0;
    unsigned min = 0, cp = 0;
    if ((c & 0xE0) == 0xC0)
        len = 2, min = 0x80, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        len = 3, min = 0x800, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        len = 4, min = 0x10000, cp = c & 0x07;
    else
        return 0;
    // A sequence cut short by the end of the data is invalid, so each of its bytes is escaped
    // alone.
    if (i + len > n) return 0;
    for (int k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Example: C0 80 decodes to 0, below the minimum of 0x80, so this overlong form is rejected.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

QString decode_name(const QByteArray& bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0, run = 0;  // run: start of the pending valid stretch
    while (i < n) {
        const int len = utf8_run(s, i, n);
        if (len > 0) {
            i += len;
            continue;
        }
        // The pending valid stretch is flushed before the escape. Example: the bytes 'a', 0xE9,
        // 'b' give "a", U+DCE9, "b".
        out += QString::fromUtf8(bytes.constData() + run, i - run);
        out += QChar(char16_t(ESCAPE + s[i]));
        run = ++i;
    }
    out += QString::fromUtf8(bytes.constData() + run, n - run);
    return out;
}

QByteArray encode_name(const QString& name) {
    QByteArray out;
    out.reserve(name.size());
    qsizetype run = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        // Only U+DC80..U+DCFF are escapes; every other character stays in the current run.
        if (u < ESCAPE + 0x80 || u > ESCAPE + 0xFF) continue;
        // A lone low surrogate only: one after a high surrogate is part of a pair.
        if (i > 0 && name.at(i - 1).isHighSurrogate()) continue;
        out += name.mid(run, i - run).toUtf8();
        // Example: U+DCE9 gives back the byte 0xE9.
        out += char(u - ESCAPE);
        run = i + 1;
    }
    out += name.mid(run).toUtf8();
    return out;
}

FileStat stat_file(const QString& path) {
    FileStat st;
    struct stat sb {};
    // stat() follows symlinks, so a link to a regular file answers Regular.
    if (::stat(encode_name(path).constData(), &sb) != 0) {
        st.error = errno;
        return st;
    }
    if (S_ISREG(sb.st_mode)) {
        st.kind = FileKind::Regular;
        st.size = static_cast<std::int64_t>(sb.st_size);
    } else {
        st.kind = S_ISDIR(sb.st_mode) ? FileKind::Directory : FileKind::Other;
    }
    return st;
}

#endif

}  // namespace morvane
