/*
 * Produces icon pixmaps and QIcons from a short kind name, drawn at a device-pixel ratio chosen by
 * `_dpr`. `pixmap` sends kinds listed in the PNG table to `_png_pixmap`, which loads a mask from
 * the assets folder, tints it and caches the result by kind, colour, size, shift and density.
 * Every other kind goes to `vector_pixmap`, which draws the base kind and flips the image for
 * mirror kinds, then uses an SVG glyph when one is listed or otherwise the hand-drawn paths of
 * `draw_base` on a 24-unit grid. An unknown kind yields a transparent pixmap. `Tint` carries the
 * colour or the AI gradient through all of these paths.
 */
#include "look/icons.h"

#include "look/icons_svg.h"
#include "look/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace morvane::look {

// ---- Colour argument -----------------------------------------------------------

Tint::Tint(const char* text) : Tint(QString::fromUtf8(text)) {}

// Only the exact AI text sets the gradient flag, keeping AI_SOLID as the plain colour. Any other
// text goes to QColor, and unparsable text leaves an invalid colour.
Tint::Tint(const QString& text) {
    if (text == QLatin1String(AI)) {
        _ai = true;
        _color = QColor(AI_SOLID);
    } else {
        _color = QColor(text);
    }
}

Tint::Tint(const QColor& color) : _color(color) {}

// Used as part of the PNG cache key. Opaque colours give "#rrggbb" and translucent ones
// "#aarrggbb", so colours that differ only in alpha never share a key.
QString Tint::text() const {
    if (_ai) return QString::fromLatin1(AI);
    return _color.alpha() == 255 ? _color.name(QColor::HexRgb) : _color.name(QColor::HexArgb);
}

QBrush Tint::brush(double size) const { return _ai ? ai_brush(size) : QBrush(_color); }

// The gradient runs from (0, 0) to (size, size), so it fits only the square it was built for;
// callers rescale it with a brush transform when drawing at another scale.
QBrush ai_brush(double size) {
    QLinearGradient g(0, 0, size, size);
    for (const auto& [at, colour] : AI_STOPS) g.setColorAt(at, QColor(colour));
    return QBrush(g);
}

// ---- Tables ------------------------------------------------------------------------

const std::map<QString, QString>& PNG_ICONS() {
    static const std::map<QString, QString> table{
        {QStringLiteral("loop"), QStringLiteral("loop.png")},
        {QStringLiteral("loop_on"), QStringLiteral("loop_on.png")},
        {QStringLiteral("star"), QStringLiteral("star.png")},
        {QStringLiteral("star_on"), QStringLiteral("star_on.png")},
        {QStringLiteral("file_update"), QStringLiteral("file_update.png")},
    };
    return table;
}

// The four loop and star kinds are drawn at 98% of the square, leaving a thin margin; any other
// kind fills the whole square.
double PNG_FILL(const QString& kind) {
    static const QStringList near_full{QStringLiteral("loop"), QStringLiteral("loop_on"), QStringLiteral("star"),
                                       QStringLiteral("star_on")};
    return near_full.contains(kind) ? 0.98 : 1.0;
}

namespace {

// Swaps in the "_on" variant only when the PNG table has one. For example "star" becomes
// "star_on", while "play" and "star_on" come back unchanged.
QString on_kind(const QString& kind) {
    const QString on = kind + QStringLiteral("_on");
    return PNG_ICONS().count(on) ? on : kind;
}

// ---- Vector drawing on the 24-unit grid ------------------------------------------

using Pts = std::initializer_list<QPointF>;

// The first point starts the path and each later one adds a straight segment. An empty list gives
// an empty path, and `closed` adds the segment back to the start.
QPainterPath poly(Pts pts, bool closed = false) {
    QPainterPath p;
    bool first = true;
    for (const QPointF& pt : pts) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    if (closed) p.closeSubpath();
    return p;
}

QPainterPath circle(QPointF c, double r) {
    QPainterPath p;
    p.addEllipse(c, r, r);
    return p;
}

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

QPainterPath line(QPointF a, QPointF b) { return poly({a, b}); }

// A four-pointed star with hollow sides, centred on c, points r away.
QPainterPath sparkle(QPointF c, double r) {
    // The control points sit at 0.16·r from the centre, which pulls every side inward. For r = 4.4
    // that is 0.704 units.
    const double k = 0.16 * r;
    QPainterPath p;
    p.moveTo(c.x(), c.y() - r);
    p.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
    p.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
    p.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
    p.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
    p.closeSubpath();
    return p;
}

// Painter already scaled to the 24-unit grid.
struct Ink {
    // Holds a reference to the painter, so an Ink must not outlive it. The brush is used whenever
    // no other brush is given.
    QPainter& p;
    QBrush brush;

    void fill(const QPainterPath& path) const { p.fillPath(path, brush); }
    void fill(const QPainterPath& path, const QBrush& b) const { p.fillPath(path, b); }
    void stroke(const QPainterPath& path, double w) const { stroke(path, w, brush); }
    // Every stroke uses round caps and joins, so line ends and corners are rounded on all icons.
    void stroke(const QPainterPath& path, double w, const QBrush& b) const {
        p.strokePath(path, QPen(b, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
};

// Turns a stroke into a filled area. The icons use this to cut gaps (ai_badge) or to thicken a
// shape before punching holes in it (warn).
QPainterPath outline_of(const QPainterPath& path, double w) {
    QPainterPathStroker s;
    s.setWidth(w);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(path);
}

// Square a spans x 2.5–13.5 and square b spans 10.5–21.5, so they overlap over a 3-unit band. That
// band gets a left-to-right gradient for tr_cross and a near-opaque fill otherwise. tr_blur draws
// only square a plus three dot columns that fade from alpha 190 to 65.
void draw_transition(const Ink& k, const QString& kind) {
    const QColor soft(255, 255, 255, 80), edge(255, 255, 255, 215);
    const QPainterPath a = rounded(QRectF(2.5, 6.5, 11, 11), 2.2);
    if (kind == QLatin1String("tr_blur")) {
        k.fill(a, soft);
        k.stroke(a, 1.3, edge);
        const double alphas[] = {190, 125, 65};
        for (int col = 0; col < 3; ++col)
            for (double y : {8.5, 12.0, 15.5})
                k.fill(circle(QPointF(16.0 + 3.0 * col, y), 1.15), QColor(255, 255, 255, int(alphas[col])));
        return;
    }
    const QPainterPath b = rounded(QRectF(10.5, 6.5, 11, 11), 2.2);
    const QPainterPath both = a.intersected(b);
    k.fill(a.subtracted(b), soft);
    k.fill(b.subtracted(a), soft);
    if (kind == QLatin1String("tr_cross")) {
        QLinearGradient g(10.5, 0, 13.5, 0);
        g.setColorAt(0, QColor(255, 255, 255, 70));
        g.setColorAt(1, QColor(255, 255, 255, 200));
        k.fill(both, QBrush(g));
    } else {
        k.fill(both, QColor(255, 255, 255, 245));
    }
    k.stroke(a, 1.3, edge);
    k.stroke(b, 1.3, edge);
}

// Draws the kinds that are not mirrors of another one. Answers false for an
// unknown kind.
bool draw_base(const Ink& k, const QString& kind, bool filled) {
    auto is = [&](const char* name) { return kind == QLatin1String(name); };
    if (is("play")) {
        k.fill(poly({{7, 4.5}, {19, 12}, {7, 19.5}}, true));
    } else if (is("pause")) {
        k.fill(rounded(QRectF(6.5, 4.5, 3.6, 15), 0.9));
        k.fill(rounded(QRectF(13.9, 4.5, 3.6, 15), 0.9));
    } else if (is("step_back")) {
        k.fill(poly({{14.75, 5}, {5.75, 12}, {14.75, 19}}, true));
        k.fill(rounded(QRectF(16.25, 5, 2, 14), 0.6));
    } else if (is("jump_start")) {
        k.fill(rounded(QRectF(5.75, 5, 2, 14), 0.6));
        k.fill(poly({{18.25, 5}, {9.25, 12}, {18.25, 19}}, true));
    } else if (is("prev_issue")) {
        k.stroke(circle(QPointF(12, 12), 9.2), 1.3);
        k.fill(rounded(QRectF(7.4, 7.8, 1.7, 8.4), 0.5), QColor(RED));
        k.fill(poly({{16.6, 7.6}, {10.2, 12}, {16.6, 16.4}}, true));
    } else if (is("tri_left")) {
        k.fill(poly({{15.5, 5}, {7.5, 12}, {15.5, 19}}, true));
    } else if (is("reverse")) {
        k.fill(poly({{12, 6}, {3.5, 12}, {12, 18}}, true));
        k.fill(poly({{20.5, 6}, {12, 12}, {20.5, 18}}, true));
    } else if (is("mark_in")) {
        k.stroke(poly({{14.5, 4.5}, {9.5, 4.5}, {9.5, 19.5}, {14.5, 19.5}}), 3.0);
    } else if (is("fullscreen")) {
        for (const auto& c :
             {poly({{4.5, 9.5}, {4.5, 4.5}, {9.5, 4.5}}), poly({{14.5, 4.5}, {19.5, 4.5}, {19.5, 9.5}}),
              poly({{19.5, 14.5}, {19.5, 19.5}, {14.5, 19.5}}), poly({{9.5, 19.5}, {4.5, 19.5}, {4.5, 14.5}})})
            k.stroke(c, 1.7);
    } else if (is("marker")) {
        const QPointF c(12, 9.5), tip(12, 21.5);
        const double r = 6.8, d = tip.y() - c.y();
        // The pin's sides are tangents from the tip to the head circle. With d = 12 and r = 6.8,
        // sin a ≈ 0.567 and the tangent length t ≈ 9.89, so the triangle meets the circle without
        // a kink.
        const double a = std::asin(r / d);  // half angle at the tip
        const double t = std::sqrt(d * d - r * r);
        const QPointF left(tip.x() - t * std::sin(a), tip.y() - t * std::cos(a));
        const QPointF right(tip.x() + t * std::sin(a), tip.y() - t * std::cos(a));
        QPainterPath pin = circle(c, r).united(poly({left, tip, right}, true));
        // The 2.6-unit hole is subtracted after the union, so it cuts through the merged pin.
        k.fill(pin.subtracted(circle(c, 2.6)));
    } else if (is("pen")) {
        k.stroke(poly({{5, 19}, {5.6, 15.4}, {15.3, 5.7}, {18.3, 8.7}, {8.6, 18.4}}, true), 1.6);
        k.stroke(line({13.2, 7.8}, {16.2, 10.8}), 1.6);
        k.stroke(line({12.5, 19.5}, {19.5, 19.5}), 1.6);
    } else if (is("tr_cross") || is("tr_additive") || is("tr_blur")) {
        draw_transition(k, kind);
    } else if (is("lock") || is("lock_open")) {
        QPainterPath shackle;
        // The closed lock sweeps −180° over the top between two equal legs. The open lock sweeps
        // from the right side over to the left and leaves the left leg short, so the shackle looks
        // lifted.
        if (is("lock")) {
            shackle.moveTo(8, 11);
            shackle.lineTo(8, 8);
            shackle.arcTo(QRectF(8, 4, 8, 8), 180, -180);
            shackle.lineTo(16, 11);
        } else {
            shackle.moveTo(16, 11);
            shackle.lineTo(16, 6.5);
            shackle.arcTo(QRectF(8, 2.5, 8, 8), 0, 180);
            shackle.lineTo(8, 7.5);
        }
        k.stroke(shackle, 1.7);
        k.fill(rounded(QRectF(5.5, 10.5, 13, 10), 2.2));
    } else if (is("arrow")) {
        k.fill(poly({{6.5, 3.5}, {6.5, 19.2}, {10.4, 15.6}, {12.9, 21}, {15.5, 19.8}, {13, 14.6}, {18.2, 14.4}}, true));
    } else if (is("blade")) {
        k.stroke(line({6.5, 3.5}, {6.5, 20.5}), 1.6);
        QPainterPath blade;
        blade.moveTo(10, 13);
        blade.lineTo(17, 4.2);
        blade.cubicTo(19.1, 5.6, 19.5, 9.5, 17.3, 13);
        blade.closeSubpath();
        k.fill(blade);
        k.fill(rounded(QRectF(10, 14.5, 5.2, 6), 1.2));
    } else if (is("applogo")) {
        const QPainterPath square = rounded(QRectF(2, 2, 20, 20), 5);
        k.fill(square, QColor(QStringLiteral("#161d2c")));
        QPainterPath wave;
        wave.moveTo(2, 15);
        wave.cubicTo(6, 11, 9, 17.5, 13, 13.5);
        wave.cubicTo(16, 10.5, 19, 12, 22, 10.5);
        wave.lineTo(22, 22);
        wave.lineTo(2, 22);
        wave.closeSubpath();
        // Clipping the wave to the rounded square keeps it inside the logo's rounded corners.
        k.fill(wave.intersected(square), QColor(107, 92, 255, 190));
        k.stroke(line({15, 6}, {15, 19}), 1.4, QColor(RED));
        k.fill(circle(QPointF(15, 6), 1.9), QColor(RED));
    } else if (is("plus")) {
        k.stroke(line({12, 5}, {12, 19}), 2.0);
        k.stroke(line({5, 12}, {19, 12}), 2.0);
    } else if (is("heart")) {
        QPainterPath h;
        h.moveTo(12, 19.8);
        h.cubicTo(5.5, 15.6, 3.2, 12.2, 3.2, 9);
        h.cubicTo(3.2, 6.3, 5.3, 4.3, 7.9, 4.3);
        h.cubicTo(9.7, 4.3, 11.1, 5.3, 12, 6.8);
        h.cubicTo(12.9, 5.3, 14.3, 4.3, 16.1, 4.3);
        h.cubicTo(18.7, 4.3, 20.8, 6.3, 20.8, 9);
        h.cubicTo(20.8, 12.2, 18.5, 15.6, 12, 19.8);
        h.closeSubpath();
        if (filled) k.fill(h);
        k.stroke(h, 1.7);
    } else if (is("clock")) {
        k.stroke(circle(QPointF(12, 12), 8.5), 1.7);
        k.stroke(poly({{12, 7.2}, {12, 12}, {15.2, 14}}), 1.7);
    } else if (is("info")) {
        k.stroke(circle(QPointF(12, 12), 8.5), 1.7);
        k.fill(circle(QPointF(12, 8.1), 1.15));
        k.stroke(line({12, 11}, {12, 16.3}), 1.7);
    } else if (is("export_box")) {
        k.stroke(poly({{8.5, 10}, {6, 10}, {6, 20}, {18, 20}, {18, 10}, {15.5, 10}}), 1.7);
        k.stroke(line({12, 14.5}, {12, 3.5}), 1.7);
        k.stroke(poly({{8.5, 7}, {12, 3.5}, {15.5, 7}}), 1.7);
    } else if (is("grid")) {
        for (double x : {4.5, 13.5})
            for (double y : {4.5, 13.5}) k.stroke(rounded(QRectF(x, y, 6, 6), 1.6), 1.6);
    } else if (is("globe")) {
        k.stroke(circle(QPointF(12, 12), 8.7), 1.6);
        QPainterPath meridian;
        meridian.addEllipse(QPointF(12, 12), 3.9, 8.7);
        k.stroke(meridian, 1.6);
        k.stroke(line({4.2, 9}, {19.8, 9}), 1.6);
        k.stroke(line({4.2, 15}, {19.8, 15}), 1.6);
    } else if (is("sliders")) {
        const double knobs[] = {15, 8.5, 13};
        for (int i = 0; i < 3; ++i) {
            const double y = 6.5 + 5.5 * i;
            k.stroke(line({4, y}, {20, y}), 1.7);
            k.fill(circle(QPointF(knobs[i], y), 2.3));
        }
    } else if (is("search")) {
        k.stroke(circle(QPointF(10.5, 10.5), 6.2), 1.7);
        k.stroke(line({15.2, 15.2}, {19.8, 19.8}), 1.7);
    } else if (is("filter")) {
        k.stroke(line({4.5, 7}, {19.5, 7}), 1.8);
        k.stroke(line({7.5, 12}, {16.5, 12}), 1.8);
        k.stroke(line({10.5, 17}, {13.5, 17}), 1.8);
    } else if (is("sort")) {
        k.fill(rounded(QRectF(2, 5.7, 20, 2.6), 1.3));
        k.fill(rounded(QRectF(2, 10.7, 13, 2.6), 1.3));
        k.fill(rounded(QRectF(2, 15.7, 7, 2.6), 1.3));
    } else if (is("more")) {
        for (double x : {5.5, 12.0, 18.5}) k.fill(circle(QPointF(x, 12), 1.8));
    } else if (is("chevron_left")) {
        k.stroke(poly({{15, 5.5}, {9, 12}, {15, 18.5}}), 2.0);
    } else if (is("chevron_down")) {
        k.stroke(poly({{5.5, 8.75}, {12, 15.25}, {18.5, 8.75}}), 1.8);
    } else if (is("panel")) {
        const QPainterPath frame = rounded(QRectF(3, 4.5, 18, 15), 2.6);
        QPainterPath strip;
        strip.addRect(QRectF(14.5, 4, 7, 16));
        k.fill(frame.intersected(strip));
        k.stroke(frame, 1.6);
    } else if (is("close")) {
        // Stop, cancel: a cross.
        k.stroke(line({6.5, 6.5}, {17.5, 17.5}), 1.9);
        k.stroke(line({17.5, 6.5}, {6.5, 17.5}), 1.9);
    } else if (is("trash")) {
        k.stroke(line({4, 6.5}, {20, 6.5}), 1.6);
        k.stroke(poly({{9.5, 6.5}, {9.5, 4.2}, {14.5, 4.2}, {14.5, 6.5}}), 1.6);
        QPainterPath bin;
        bin.moveTo(6, 6.5);
        bin.lineTo(7.1, 18.5);
        bin.cubicTo(7.2, 19.5, 7.9, 20, 8.8, 20);
        bin.lineTo(15.2, 20);
        bin.cubicTo(16.1, 20, 16.8, 19.5, 16.9, 18.5);
        bin.lineTo(18, 6.5);
        k.stroke(bin, 1.6);
        k.stroke(line({10, 10}, {10, 16.5}), 1.6);
        k.stroke(line({14, 10}, {14, 16.5}), 1.6);
    } else if (is("ai_badge")) {
        const QPainterPath star = sparkle(QPointF(18.6, 5.6), 4.4);
        QPainterPath box = outline_of(rounded(QRectF(2.5, 5.5, 16, 16), 3.5), 1.6);
        // The star plus a 2.4-wide outline of it is cut out of the box's outline, which leaves a
        // clear gap between the box and the star drawn on top.
        k.fill(box.subtracted(outline_of(star, 2.4).united(star)));
        k.stroke(poly({{5.8, 17.5}, {8.8, 9.5}, {11.8, 17.5}}), 1.6);
        k.stroke(line({6.9, 14.7}, {10.7, 14.7}), 1.6);
        k.stroke(line({14.8, 13}, {14.8, 17.5}), 1.6);
        k.fill(circle(QPointF(14.8, 10.3), 1.0));
        k.fill(star);
    } else if (is("view_single") || is("view_split")) {
        k.stroke(rounded(QRectF(3.5, 5, 17, 14), 2.5), 1.9);
        if (is("view_split")) k.stroke(line({12, 5}, {12, 19}), 1.9);
    } else if (is("download")) {
        k.stroke(line({12, 4}, {12, 15}), 1.8);
        k.stroke(poly({{7.5, 10.5}, {12, 15}, {16.5, 10.5}}), 1.8);
        k.stroke(line({5, 19.5}, {19, 19.5}), 1.8);
    } else if (is("folder")) {
        QPainterPath f;
        f.moveTo(3.5, 17.5);
        f.lineTo(3.5, 6.5);
        f.quadTo(3.5, 5.2, 4.8, 5.2);
        f.lineTo(9, 5.2);
        f.lineTo(11, 7.5);
        f.lineTo(19.2, 7.5);
        f.quadTo(20.5, 7.5, 20.5, 8.8);
        f.lineTo(20.5, 17.5);
        f.quadTo(20.5, 18.8, 19.2, 18.8);
        f.lineTo(4.8, 18.8);
        f.quadTo(3.5, 18.8, 3.5, 17.5);
        f.closeSubpath();
        k.stroke(f, 1.6);
        k.stroke(line({3.5, 10.5}, {20.5, 10.5}), 1.6);
    } else if (is("rescan")) {
        const QRectF ring(4.5, 4.5, 15, 15);
        QPainterPath arc;
        arc.arcMoveTo(ring, 40);
        arc.arcTo(ring, 40, 290);
        k.stroke(arc, 1.7);
        // Arrow head at the open end, pointing the way the arc turns (clockwise).
        const double a = 40.0 * M_PI / 180.0;
        const QPointF at(12 + 7.5 * std::cos(a), 12 - 7.5 * std::sin(a));
        const QPointF dir(std::sin(a), std::cos(a)), nrm(dir.y(), -dir.x());
        k.fill(poly({at + 2.6 * dir, at - 1.2 * dir + 3.0 * nrm, at - 1.2 * dir - 3.0 * nrm}, true));
    } else if (is("warn")) {
        const QPainterPath tri = poly({{12, 4}, {21, 19.5}, {3, 19.5}}, true);
        // The triangle is thickened by a 2-unit outline, then the exclamation bar and dot are
        // punched out as holes, so the mark shows the background.
        QPainterPath body = tri.united(outline_of(tri, 2.0));
        body = body.subtracted(outline_of(line({12, 9.3}, {12, 13.6}), 2.0));
        body = body.subtracted(circle(QPointF(12, 16.6), 1.15));
        k.fill(body);
    } else if (is("undo")) {
        QPainterPath arc;
        arc.moveTo(4.6, 9);
        arc.lineTo(14.2, 9);
        arc.cubicTo(17.3, 9, 19.7, 11.4, 19.7, 14.25);
        arc.cubicTo(19.7, 17.1, 17.3, 19.5, 14.2, 19.5);
        arc.lineTo(8.7, 19.5);
        k.stroke(arc, 1.8);
        k.stroke(poly({{8.5, 4.9}, {4.4, 9}, {8.5, 13.1}}), 1.8);
    } else if (is("copy")) {
        k.stroke(rounded(QRectF(8.5, 8.5, 11.5, 11.5), 2.4), 1.7);
        QPainterPath back;
        back.moveTo(5.5, 15.5);
        back.cubicTo(4.6, 15.5, 4, 14.9, 4, 14);
        back.lineTo(4, 6.4);
        back.cubicTo(4, 5.1, 5.1, 4, 6.4, 4);
        back.lineTo(14, 4);
        back.cubicTo(14.9, 4, 15.5, 4.6, 15.5, 5.5);
        k.stroke(back, 1.7);
    } else if (is("wand")) {
        k.stroke(line({4.5, 19.5}, {14, 10}), 2.0);
        k.fill(sparkle(QPointF(17, 6.5), 3.8));
        k.fill(sparkle(QPointF(9.5, 5), 2.2));
        k.fill(sparkle(QPointF(19.2, 14.2), 2.2));
    } else if (is("send")) {
        k.fill(poly({{3.2, 10.8}, {20.8, 3.2}, {13.2, 20.8}, {10.6, 13.4}}, true));
    } else {
        return false;
    }
    return true;
}

// Kinds drawn as the mirror image (left to right) of another kind.
QString mirror_of(const QString& kind) {
    // Kinds missing from the table return empty text, which `vector_pixmap` takes as "draw
    // directly".
    static const QHash<QString, QString> table{
        {QStringLiteral("step_fwd"), QStringLiteral("step_back")},
        {QStringLiteral("jump_end"), QStringLiteral("jump_start")},
        {QStringLiteral("next_issue"), QStringLiteral("prev_issue")},
        {QStringLiteral("tri_right"), QStringLiteral("tri_left")},
        {QStringLiteral("mark_out"), QStringLiteral("mark_in")},
        {QStringLiteral("chevron_right"), QStringLiteral("chevron_left")},
        {QStringLiteral("panel_left"), QStringLiteral("panel")},
        {QStringLiteral("redo"), QStringLiteral("undo")},
    };
    return table.value(kind);
}

// A transparent square image of `size` logical pixels at `dpr`.
QImage blank(int size, int dpr) {
    // A negative size is clamped to 0. The pixel size is size × dpr, so 20 at density 2 gives
    // 40×40, and setting the ratio lets painters work in logical units.
    QImage img(std::max(0, size) * dpr, std::max(0, size) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDevicePixelRatio(dpr);
    return img;
}

void prepare(QPainter& p, double dy) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setBrush(Qt::NoBrush);
    // `dy` shifts everything drawn afterwards, including the later scaling to the grid.
    if (dy != 0.0) p.translate(0, dy);
}

// Draws a vector or SVG kind; answers false for an unknown kind.
bool draw_vector(QImage& img, int size, const QString& kind, const QBrush& brush, bool filled, double dy) {
    QPainter p(&img);
    prepare(p, dy);
    const auto& svg = SVG();
    // The glyph is scaled from its own side length to `size`, and `filled` plays no part here. A
    // gradient brush built for 24 units is rescaled by side/24 so that it spans the whole glyph.
    if (svg.count(kind)) {
        const auto [path, side] = hinh(kind);
        p.scale(size / side, size / side);
        p.setPen(Qt::NoPen);
        QBrush b = brush;
        if (b.gradient()) b.setTransform(QTransform::fromScale(side / 24.0, side / 24.0));
        p.fillPath(path, b);
        return true;
    }
    // Maps the 24-unit grid onto the image; for example size 20 gives a scale of about 0.833.
    p.scale(size / 24.0, size / 24.0);
    return draw_base(Ink{p, brush}, kind, filled);
}

// The result of `draw_vector` is ignored, so an unknown kind returns the transparent image. A size
// of 0 or less returns before any painter is opened.
QPixmap vector_pixmap(const QString& kind, const Tint& colour, int size, bool filled, double dy) {
    const int dpr = _dpr();
    QImage img = blank(size, dpr);
    if (size <= 0) return QPixmap::fromImage(img);
    const QString base = mirror_of(kind);
    if (base.isEmpty()) {
        draw_vector(img, size, kind, colour.brush(24), filled, dy);
        return QPixmap::fromImage(img);
    }
    // Draw the base kind with the gradient mirrored, then mirror the picture:
    // the pair is then mirror images pixel for pixel.
    QBrush b = colour.brush(24);
    // This transform maps x to 24 − x, reversing the gradient. After the whole image is flipped
    // below, the gradient runs the same way as on non-mirrored kinds.
    if (b.gradient()) b.setTransform(QTransform(-1, 0, 0, 1, 24, 0));
    draw_vector(img, size, base, b, filled, dy);
    QImage flipped = img.mirrored(true, false);
    // Setting the ratio on the flipped copy makes the pixmap report `size` logical pixels rather
    // than size × dpr.
    flipped.setDevicePixelRatio(dpr);
    return QPixmap::fromImage(flipped);
}

QHash<QString, QPixmap>& png_cache() {
    // Finished PNG pixmaps, never emptied. GUI thread only.
    static QHash<QString, QPixmap> cache;
    return cache;
}

}  // namespace

// Without a QGuiApplication the answer is 2. Otherwise it takes the largest screen ratio and
// rounds up, with a 1e-9 tolerance so float noise at a whole number does not add 1. For example,
// ratios 1.0 and 1.25 give 2, and 3.0 gives 3.
int _dpr() {
    try {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 2;
        double best = 1.0;
        for (const QScreen* s : QGuiApplication::screens())
            if (s) best = std::max(best, s->devicePixelRatio());
        return std::max(2, int(std::ceil(best - 1e-9)));
    } catch (...) {
        return 2;
    }
}

// Tries ../share, ../Resources and the program folder, each with "morvane/assets" and then
// "assets". The first folder that actually holds loop.png wins.
QString _assets_dir() {
    if (QCoreApplication::instance()) {
        const QDir app(QCoreApplication::applicationDirPath());
        // Data folder of an installed or packaged copy.
        const QStringList data_dirs{app.filePath(QStringLiteral("../share")),
                                    app.filePath(QStringLiteral("../Resources")), app.path()};
        for (const QString& d : data_dirs) {
            for (const char* sub : {"morvane/assets", "assets"}) {
                const QString candidate = QDir(d).filePath(QLatin1String(sub));
                if (QFileInfo(candidate).isDir() &&
                    QFileInfo::exists(QDir(candidate).filePath(QStringLiteral("loop.png"))))
                    return QDir::cleanPath(candidate);
            }
        }
    }
    // Development run, from the build folder: the folder in the source tree (an
    // absolute path set by the build, whatever form the compiler was handed the
    // source file's name in). An installed or unpacked copy never reads a
    // developer's source tree, even on the machine that built it.
    const QString build_root = QDir::cleanPath(QStringLiteral(MORVANE_BUILD_ROOT));
    const QString app_dir =
        QCoreApplication::instance() ? QDir::cleanPath(QCoreApplication::applicationDirPath()) : build_root;
    // The separator stops a sibling folder such as "<root>-other" from matching the build root as
    // a prefix.
    if (app_dir == build_root || app_dir.startsWith(build_root + QLatin1Char('/')))
        return QStringLiteral(MORVANE_SOURCE_ASSETS);
    // The static initialiser prints the warning only once per process, while every call still
    // returns empty text.
    static const bool warned = [] {
        qWarning("morvane: the icon assets are missing: no share/morvane/assets beside the program");
        return true;
    }();
    (void)warned;
    return {};
}

QPixmap _png_pixmap(const QString& kind, const Tint& colour, int size, double dy) {
    const int dpr = _dpr();
    // `dy` is printed with 17 significant digits so that distinct doubles never share a key, and
    // the density is included so a new ratio gets new entries. An example key is
    // "star|#ffffff|20|0|2".
    const QString key =
        QStringLiteral("%1|%2|%3|%4|%5").arg(kind, colour.text()).arg(size).arg(dy, 0, 'g', 17).arg(dpr);
    auto& cache = png_cache();
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QImage img = blank(size, dpr);
    const auto file = PNG_ICONS().find(kind);
    QImage mask;
    // When the kind is unknown, the assets folder is missing or loading fails, the mask stays null
    // and a transparent image is cached under this key.
    if (const QString dir = _assets_dir(); file != PNG_ICONS().end() && !dir.isEmpty())
        mask.load(QDir(dir).filePath(file->second));
    if (!mask.isNull() && size > 0) {
        // For size 20, dpr 2 and fill 0.98, lround(39.2) gives a 39-pixel box; the box is never
        // smaller than 1.
        const int box = std::max(1, int(std::lround(size * dpr * PNG_FILL(kind))));
        const QImage scaled = mask.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&img);
        prepare(p, 0.0);
        const double w = double(scaled.width()) / dpr, h = double(scaled.height()) / dpr;
        p.drawImage(QRectF((size - w) / 2.0, (size - h) / 2.0 + dy, w, h), scaled);
        // SourceIn keeps the mask's alpha and replaces its colour with the tint, so the PNG acts
        // purely as a shape.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(0, 0, size, size), colour.brush(size));
    }
    const QPixmap pm = QPixmap::fromImage(img);
    cache.insert(key, pm);
    return pm;
}

int _png_cache_size() { return int(png_cache().size()); }

// For PNG kinds, `filled` selects the "_on" mask. For vector kinds it is passed on, and in
// `draw_base` only the heart uses it.
QPixmap pixmap(const QString& kind, const Tint& colour, int size, bool filled, double dy) {
    if (PNG_ICONS().count(kind)) return _png_pixmap(filled ? on_kind(kind) : kind, colour, size, dy);
    return vector_pixmap(kind, colour, size, filled, dy);
}

// For kinds with no "_on" PNG, `on` is the kind itself. Each call builds eight pixmaps, one per
// mode and state.
QIcon icon(const QString& kind, const Tint& colour, int size) {
    const QString on = on_kind(kind);
    const QColor disabled(QStringLiteral("#3b4356"));
    QIcon ic;
    ic.addPixmap(pixmap(kind, colour, size), QIcon::Normal, QIcon::Off);
    ic.addPixmap(pixmap(on, ACCENT, size), QIcon::Normal, QIcon::On);
    ic.addPixmap(pixmap(on, TEXT, size), QIcon::Active, QIcon::Off);
    ic.addPixmap(pixmap(on, ACCENT, size), QIcon::Active, QIcon::On);
    ic.addPixmap(pixmap(on, TEXT, size), QIcon::Selected, QIcon::Off);
    ic.addPixmap(pixmap(on, ACCENT, size), QIcon::Selected, QIcon::On);
    ic.addPixmap(pixmap(kind, disabled, size), QIcon::Disabled, QIcon::Off);
    ic.addPixmap(pixmap(on, disabled, size), QIcon::Disabled, QIcon::On);
    return ic;
}

// The rounded square's corner radius is 23% of the side, for example 12.88 at size 56. The text is
// 32% of the side and raised by 4%. Below it sits a translucent track 48% wide with a solid
// segment half that width.
QPixmap app_logo(int size) {
    const int dpr = _dpr();
    QImage img = blank(size, dpr);
    if (size <= 0) return QPixmap::fromImage(img);
    QPainter p(&img);
    prepare(p, 0.0);
    const double s = size;
    QLinearGradient g(0, 0, s, s);
    g.setColorAt(0, QColor(QStringLiteral("#7d70ff")));
    g.setColorAt(1, QColor(QStringLiteral("#3d2fb8")));
    p.fillPath(rounded(QRectF(0, 0, s, s), 0.23 * s), QBrush(g));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, int(0.32 * s)));
    font.setWeight(QFont::Black);
    p.setFont(font);
    p.setPen(QColor(QStringLiteral("#ffffff")));
    p.drawText(QRectF(0, -0.04 * s, s, s), Qt::AlignCenter, QStringLiteral("GIF"));
    const double h = 0.055 * s;
    p.fillPath(rounded(QRectF(0.26 * s, 0.68 * s, 0.48 * s, h), h / 2), QColor(255, 255, 255, 70));
    p.fillPath(rounded(QRectF(0.34 * s, 0.68 * s, 0.24 * s, h), h / 2), QColor(255, 255, 255));
    // Painting is ended before the image is converted, so the pixmap holds the finished drawing.
    p.end();
    return QPixmap::fromImage(img);
}

}  // namespace morvane::look
