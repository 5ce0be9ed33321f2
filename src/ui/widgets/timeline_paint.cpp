// Timeline painting: strip, ruler, tiles, proxy veil, range, handles, badge
// and playhead, in that order. All but the playhead is kept as an image and
// repainted only when something it shows changed, itself from two kept
// layers: the ground up to the veil, repainted only when the view, the tiles
// or the proxy change, and the range and its marks over a copy of it. Thin lines are placed on
// whole device pixels so they stay sharp at any device pixel ratio.
#include "look/theme.h"
#include "ui/widgets/timeline.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvane::ui {

namespace {

// Centre of a line `width` logical px wide near x, chosen so that its edges
// fall on device pixel boundaries at the painter's scale.
double crisp(double x, double width, double scale) {
    const double half = width * scale / 2;
    return (std::round(x * scale - half) + half) / scale;
}

double scale_of(const QPainter& p) {
    const double s = p.deviceTransform().m11();
    return s > 0 ? s : 1.0;
}

// Draws a prepared text aligned in a box, as drawText would.
void draw_static(QPainter& p, const QRectF& box, int align, const QStaticText& text) {
    const QSizeF size = text.size();
    double x = box.left() + (box.width() - size.width()) / 2;
    if (align & Qt::AlignLeft) x = box.left();
    if (align & Qt::AlignRight) x = box.right() - size.width();
    p.drawStaticText(QPointF(x, box.top() + (box.height() - size.height()) / 2), text);
}

// fillRect in bands of a few rows. The raster engine hands a fill of more
// than about a hundred spans (an antialiased edge makes three a row) to its
// thread pool, and on a busy machine that hand-off costs far more than the
// fill. The bands are cut on whole device pixels (whole scales only), so every
// pixel comes out as from one fill.
void fill_banded(QPainter& p, const QRectF& r, const QBrush& brush) {
    const double scale = scale_of(p);
    const double band = scale == std::round(scale) && r.top() == std::round(r.top()) ? 10 : r.height();
    for (double top = r.top(); top < r.bottom(); top += band)
        p.fillRect(QRectF(r.left(), top, r.width(), std::min(band, r.bottom() - top)), brush);
}

constexpr double RADIUS = 4;  // corner radius of the strip

QPainterPath strip_shape(const QRectF& s) {
    QPainterPath path;
    path.addRoundedRect(s, RADIUS, RADIUS);
    return path;
}

// The four bits of the strip's rectangle outside its rounded shape.
QPainterPath outside_corners(const QRectF& s) {
    const double d = 2 * RADIUS, l = s.left(), t = s.top(), r = s.right(), b = s.bottom();
    QPainterPath path;
    path.moveTo(l, t);
    path.lineTo(l + RADIUS, t);
    path.arcTo(QRectF(l, t, d, d), 90, 90);
    path.closeSubpath();
    path.moveTo(r, t);
    path.lineTo(r, t + RADIUS);
    path.arcTo(QRectF(r - d, t, d, d), 0, 90);
    path.closeSubpath();
    path.moveTo(r, b);
    path.lineTo(r - RADIUS, b);
    path.arcTo(QRectF(r - d, b - d, d, d), 270, 90);
    path.closeSubpath();
    path.moveTo(l, b);
    path.lineTo(l, b - RADIUS);
    path.arcTo(QRectF(l, b - d, d, d), 180, 90);
    path.closeSubpath();
    return path;
}

}  // namespace

std::vector<double> Timeline::_ground_key(double scale) const {
    return {double(width()),    double(height()),    scale,      double(_total),     _fps, _aspect, _build,
            double(view_len()), double(_view_start), _tile_step, double(_thumbs_rev)};
}

std::vector<double> Timeline::_still_key(std::vector<double> ground) const {
    auto code = [](const std::optional<QString>& c) {
        return !c ? 0.0 : *c == QLatin1String("in") ? 1.0 : *c == QLatin1String("out") ? 2.0 : 3.0;
    };
    ground.insert(ground.end(), {_speed, double(_reverse), double(_in_f), double(_out_f), code(_hover), code(_drag)});
    return ground;
}

namespace {

// An image of the widget's size in device pixels, ready to paint on.
void fit_layer(QImage& layer, const QSize& size, double scale) {
    if (layer.size() != size) layer = QImage(size, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
}

}  // namespace

std::vector<std::pair<double, double>> Timeline::_top_spans() const {
    if (_total <= 1) return {};
    // Each end of the range with its handle, the dim edge and the frame's
    // side, a little wider for antialiased edges; the badge.
    const double in_x = x_of(_in_f), out_x = x_of(_out_f), m = 2;
    const QRectF badge = _badge_box();
    return {{in_x - m, in_x + HANDLE_W + m}, {out_x - HANDLE_W - m, out_x + m}, {badge.left() - m, badge.right() + m}};
}

void Timeline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double scale = scale_of(p);
    std::vector<double> ground = _ground_key(scale);
    std::vector<double> key = _still_key(ground);
    if (key != _still_for || _still.isNull()) {
        const QSize size(int(std::ceil(width() * scale)), int(std::ceil(height() * scale)));
        // With the ground unchanged, only the columns around the old and the
        // new range ends and badge differ: those are copied back from the
        // ground and the top painted again clipped to them. Columns must fall
        // on whole logical and device pixels alike, hence whole scales only.
        const bool partial = ground == _ground_for && !_ground.isNull() && _still.size() == size &&
                             _still.devicePixelRatio() == scale && scale == std::round(scale);
        if (ground != _ground_for || _ground.isNull()) {
            fit_layer(_ground, size, scale);
            _ground.fill(Qt::transparent);
            QPainter layer(&_ground);
            layer.setFont(font());
            _paint_ground(layer);
            _ground_for = std::move(ground);
        }
        std::vector<std::pair<double, double>> spans = _top_spans();
        fit_layer(_still, size, scale);
        QRegion columns;
        if (partial) {
            const int k = int(scale);
            // Each span from where it was to where it is: the range's dimmed
            // outside and frame change all the way between an end's old and
            // new place.
            for (size_t i = 0; i < spans.size(); ++i) {
                double a = spans[i].first, b = spans[i].second;
                if (i < _still_spans.size()) {
                    a = std::min(a, _still_spans[i].first);
                    b = std::max(b, _still_spans[i].second);
                }
                const int x0 = std::clamp(int(std::floor(a)) - 1, 0, width());
                const int x1 = std::clamp(int(std::ceil(b)) + 1, 0, width());
                if (x1 > x0) columns += QRect(x0, 0, x1 - x0, height());
            }
            for (const QRect& r : columns) {
                const int from = r.left() * k, bytes = std::min(r.width() * k, size.width() - from) * 4;
                for (int y = 0; y < size.height() && bytes > 0; ++y)
                    std::memcpy(_still.scanLine(y) + from * 4, _ground.constScanLine(y) + from * 4, size_t(bytes));
            }
        } else {
            std::memcpy(_still.bits(), _ground.constBits(), size_t(_ground.sizeInBytes()));
        }
        QPainter still(&_still);
        still.setFont(font());
        if (partial) still.setClipRegion(columns);
        if (!partial || !columns.isEmpty()) _paint_top(still, columns);
        _still_for = std::move(key);
        _still_spans = std::move(spans);
    }
    p.drawImage(QPointF(0, 0), _still);
    if (_total <= 1) return;

    // The playhead: a line with a diamond on top, 8 px above the strip.
    const QRectF s = strip_rect();
    p.setRenderHint(QPainter::Antialiasing);
    const double x = crisp(x_of(_pos), 2, scale);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(x, s.top() - 7), QPointF(x, s.bottom() + 3));
    const double cy = s.top() - 8, r = 4.5;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(x, cy - r), QPointF(x + r, cy), QPointF(x, cy + r), QPointF(x - r, cy)}));
}

// The strip's contents are painted into its plain rectangle, the painter's
// fast path: tiles and veil in the ground, the dimmed outside of the range in
// the top. The top then cuts the rounded corners out of the (transparent)
// layer before the range, outline and handles go on.
void Timeline::_paint_ground(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF s = strip_rect();
    p.fillRect(s, QColor(look::TRACK_BG));
    if (_total <= 1) return;
    _paint_ruler(p);

    p.save();
    p.setClipRect(s);
    _paint_tiles(p);
    if (_build < 1) {
        const double at = s.left() + s.width() * _build;
        QLinearGradient veil(at - 60, 0, at + 8, 0);
        veil.setColorAt(0, QColor(0, 0, 0, 0));
        veil.setColorAt(1, QColor(0, 0, 0, 205));
        fill_banded(p, QRectF(at - 60, s.top(), 68, s.height()), veil);
        fill_banded(p, QRectF(at + 8, s.top(), s.right() - (at + 8), s.height()), QColor(0, 0, 0, 205));
    }
    p.restore();
}

void Timeline::_paint_top(QPainter& p, const QRegion& columns) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF s = strip_rect();
    p.save();
    p.setClipRect(s, Qt::IntersectClip);  // within the columns being repainted, if any
    if (_total > 1) {
        const double in_x = x_of(_in_f), out_x = x_of(_out_f);
        const QColor dim(0, 0, 0, 130);
        // Filled only where the columns are: a large antialiased fill costs
        // in proportion to its whole area even where clipped away. The
        // columns' edges are on whole pixels, so the pixels come out the same.
        const auto fill = [&](const QRectF& r) { fill_banded(p, r, dim); };
        for (const QRectF part : {QRectF(s.left(), s.top(), in_x - s.left(), s.height()),
                                  QRectF(out_x, s.top(), s.right() - out_x, s.height())}) {
            if (columns.isEmpty()) {
                fill(part);
                continue;
            }
            for (const QRect& c : columns) {
                const QRectF piece = part & QRectF(c);
                if (!piece.isEmpty()) fill(piece);
            }
        }
    }
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(outside_corners(s), Qt::black);
    p.restore();

    if (_total <= 1) {
        QPen dash(QColor(255, 255, 255, 38), 1);
        dash.setDashPattern({4, 4});
        p.strokePath(strip_shape(s.adjusted(0.5, 0.5, -0.5, -0.5)), dash);
        return;
    }
    _paint_range(p);
    _paint_badge(p);
}

void Timeline::_paint_ruler(QPainter& p) const {
    const double scale = scale_of(p);
    QFont f = font();
    f.setPointSizeF(9);
    p.setFont(f);
    p.setPen(QColor(look::TEXT_FAINT));
    for (const RulerMark& m : ruler_marks(ruler_view())) {
        const double lx = crisp(m.x, 1, scale);
        const double top = RULER_H - (m.major ? 6 : 3);
        p.fillRect(QRectF(lx - 0.5, top, 1, RULER_H + 1 - top), QColor(255, 255, 255, m.major ? 46 : 20));
        if (m.text.isEmpty()) continue;
        auto it = _labels.find(m.text);
        if (it == _labels.end()) {
            if (_labels.size() > 400) _labels.clear();
            it = _labels.emplace(m.text, QStaticText(m.text)).first;
            it->second.setTextFormat(Qt::PlainText);
            it->second.prepare(QTransform(), f);
        }
        draw_static(p, QRectF(m.label_left, 1, m.label_right - m.label_left, 14), Qt::AlignLeft, it->second);
    }
}

void Timeline::_paint_tiles(QPainter& p) const {
    const auto [k0, k1] = tile_span();
    if (k1 < k0) return;
    const QRectF s = strip_rect();
    const double per_frame = s.width() / view_len();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (auto it = _thumbs.lower_bound(k0); it != _thumbs.end() && it->first <= k1; ++it) {
        const QImage& img = it->second;
        if (img.isNull()) continue;
        const double x = s.left() + (it->first * _tile_step - _view_start) * per_frame;
        const double w = _tile_step * per_frame + 1;
        if (x + w < s.left() || x > s.right()) continue;
        // The centred part of the image that fills the cell.
        const double fit = std::max(w / img.width(), s.height() / img.height());
        const double sw = std::min<double>(img.width(), w / fit), sh = std::min<double>(img.height(), s.height() / fit);
        p.drawImage(QRectF(x, s.top(), w, s.height()), img,
                    QRectF((img.width() - sw) / 2, (img.height() - sh) / 2, sw, sh));
    }
}

void Timeline::_paint_range(QPainter& p) const {
    const QRectF s = strip_rect();
    const double in_x = x_of(_in_f), out_x = x_of(_out_f);
    const QColor amber(look::AMBER);

    // A 2 px frame on the rectangle from IN + 1 to OUT - 1, one pixel inside
    // the strip's top and bottom, as four bands.
    const QRectF frame(in_x + 1, s.top() + 1, std::max(1.0, out_x - 1 - (in_x + 1)), s.height() - 2);
    const QRectF outer = frame.adjusted(-1, -1, 1, 1);
    p.fillRect(QRectF(outer.left(), outer.top(), outer.width(), 2), amber);
    p.fillRect(QRectF(outer.left(), outer.bottom() - 2, outer.width(), 2), amber);
    p.fillRect(QRectF(outer.left(), outer.top() + 2, 2, outer.height() - 4), amber);
    p.fillRect(QRectF(outer.right() - 2, outer.top() + 2, 2, outer.height() - 4), amber);

    // The outline: straight sides as 1 px bands, the four corner arcs stroked.
    const QColor stroke(look::STROKE);
    const QRectF e = s.adjusted(0.5, 0.5, -0.5, -0.5);
    const double d = 2 * RADIUS;
    p.fillRect(QRectF(e.left() + RADIUS, s.top(), e.width() - d, 1), stroke);
    p.fillRect(QRectF(e.left() + RADIUS, s.bottom() - 1, e.width() - d, 1), stroke);
    p.fillRect(QRectF(s.left(), e.top() + RADIUS, 1, e.height() - d), stroke);
    p.fillRect(QRectF(s.right() - 1, e.top() + RADIUS, 1, e.height() - d), stroke);
    QPainterPath arcs;
    for (const auto& [corner, start] :
         {std::pair{e.topLeft(), 90}, std::pair{QPointF(e.right() - d, e.top()), 0},
          std::pair{QPointF(e.right() - d, e.bottom() - d), 270}, std::pair{QPointF(e.left(), e.bottom() - d), 180}}) {
        const QRectF box(corner, QSizeF(d, d));
        arcs.arcMoveTo(box, start);
        arcs.arcTo(box, start, 90);
    }
    p.strokePath(arcs, QPen(stroke, 1));

    for (const char* which : {"in", "out"}) {
        const bool is_in = which[0] == 'i';
        const QRectF bar(is_in ? in_x : out_x - HANDLE_W, s.top() - 3, HANDLE_W, s.height() + 6);
        const bool hot = _hover == QLatin1String(which) || _drag == QLatin1String(which);
        p.setPen(Qt::NoPen);
        p.setBrush(hot ? amber : amber.darker(118));
        p.drawRoundedRect(bar, 3, 3);
        const double cx = bar.center().x(), cy = s.center().y();
        p.setPen(QPen(QColor(0, 0, 0, 90), 1.5));
        p.drawLine(QPointF(cx, cy - 8), QPointF(cx, cy + 8));
    }
}

QFont Timeline::_badge_font() const {
    QFont f = font();
    f.setPointSizeF(9);
    f.setBold(true);
    return f;
}

QRectF Timeline::_badge_box() const {
    const QString text = badge_text();
    if (_badge.text() != text) {
        _badge.setText(text);
        _badge.setTextFormat(Qt::PlainText);
        _badge.prepare(QTransform(), _badge_font());
    }
    const QRectF s = strip_rect();
    const double w = _badge.size().width() + 14;
    const double in_x = x_of(_in_f), out_x = x_of(_out_f);
    // Inside the range, from just after IN, when it fits before the OUT
    // handle (and the strip's end, when the range runs out of view).
    const double lo = std::max(s.left() + 3, in_x + 5), hi = std::min(s.right() - 3, out_x - HANDLE_W - 2);
    double left = lo;
    if (hi - lo < w) {
        // A short range: beside it, after OUT, or before IN when the strip ends first.
        if (out_x + 5 + w <= s.right() - 3)
            left = out_x + 5;
        else if (in_x - 5 - w >= s.left() + 3)
            left = in_x - 5 - w;
        else
            left = lo;
    }
    // A range out of view keeps its badge at the strip's nearer end.
    left = std::max(s.left() + 3, std::min(left, s.right() - w - 3));
    return QRectF(left, s.top() + 5, w, 17);
}

void Timeline::_paint_badge(QPainter& p) const {
    p.setFont(_badge_font());
    const QRectF box = _badge_box();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 165));
    p.drawRoundedRect(box, 4, 4);
    p.setPen(QColor(look::AMBER));
    draw_static(p, box, Qt::AlignCenter, _badge);
}

}  // namespace morvane::ui
