// Timeline painting: strip, ruler, tiles, proxy veil, range, handles, badge
// and playhead, in that order. Thin lines are placed on whole device pixels
// so they stay sharp at any device pixel ratio.
#include "look/theme.h"
#include "ui/widgets/timeline.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace morvane::ui {

namespace {

constexpr int HANDLE_W = 11;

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

QPainterPath strip_shape(const QRectF& s) {
    QPainterPath path;
    path.addRoundedRect(s, 4, 4);
    return path;
}

}  // namespace

void Timeline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF s = strip_rect();
    const QPainterPath shape = strip_shape(s);
    const QPainterPath edge = strip_shape(s.adjusted(0.5, 0.5, -0.5, -0.5));
    p.fillPath(shape, QColor(look::TRACK_BG));
    if (_total <= 1) {
        QPen dash(QColor(255, 255, 255, 38), 1);
        dash.setDashPattern({4, 4});
        p.strokePath(edge, dash);
        return;
    }
    _paint_ruler(p);

    p.save();
    p.setClipPath(shape);
    _paint_tiles(p);
    if (_build < 1) {
        const double at = s.left() + s.width() * _build;
        QLinearGradient veil(at - 60, 0, at + 8, 0);
        veil.setColorAt(0, QColor(0, 0, 0, 0));
        veil.setColorAt(1, QColor(0, 0, 0, 205));
        p.fillRect(QRectF(at - 60, s.top(), 68, s.height()), veil);
        p.fillRect(QRectF(at + 8, s.top(), s.right() - (at + 8), s.height()), QColor(0, 0, 0, 205));
    }
    const double in_x = x_of(_in_f), out_x = x_of(_out_f);
    const QColor dim(0, 0, 0, 130);
    p.fillRect(QRectF(s.left(), s.top(), in_x - s.left(), s.height()), dim);
    p.fillRect(QRectF(out_x, s.top(), s.right() - out_x, s.height()), dim);
    p.restore();

    _paint_range(p);
    _paint_badge(p);

    // The playhead: a line with a diamond on top, 8 px above the strip.
    const double x = crisp(x_of(_pos), 2, scale_of(p));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(x, s.top() - 7), QPointF(x, s.bottom() + 3));
    const double cy = s.top() - 8, r = 4.5;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(x, cy - r), QPointF(x + r, cy), QPointF(x, cy + r), QPointF(x - r, cy)}));
}

void Timeline::_paint_ruler(QPainter& p) const {
    const int step = ruler_step();
    const bool with_frames = step < _fps;
    const int minor = step >= 5 ? std::max(1, step / 5) : std::max(1, step / 2);
    const int len = view_len();
    const double scale = scale_of(p);
    QFont f = font();
    f.setPointSizeF(9);
    p.setFont(f);
    const QRectF s = strip_rect();
    for (int frame = _view_start / minor * minor; frame <= _view_start + len; frame += minor) {
        if (frame < _view_start) continue;
        const bool major = frame % step == 0;
        const double x = x_of(frame);
        const double lx = crisp(x, 1, scale);
        p.setPen(QPen(QColor(255, 255, 255, major ? 46 : 20), 1, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(lx, RULER_H - (major ? 6 : 3)), QPointF(lx, RULER_H + 1));
        if (!major) continue;
        QRectF box(x - 45, 1, 90, 14);
        int align = Qt::AlignHCenter;
        if (box.left() < 0) {
            box.moveLeft(s.left());
            align = Qt::AlignLeft;
        } else if (box.right() > width()) {
            box.moveLeft(width() - 90 - PAD);
            align = Qt::AlignRight;
        }
        p.setPen(QColor(look::TEXT_FAINT));
        p.drawText(box, align | Qt::AlignVCenter, ruler_label(frame, _fps, with_frames));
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

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(amber, 2));
    p.drawRect(QRectF(in_x + 1, s.top() + 1, std::max(1.0, out_x - 1 - (in_x + 1)), s.height() - 2));

    p.setPen(QPen(QColor(look::STROKE), 1));
    p.drawPath(strip_shape(s.adjusted(0.5, 0.5, -0.5, -0.5)));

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

void Timeline::_paint_badge(QPainter& p) const {
    const QRectF s = strip_rect();
    QFont f = font();
    f.setPointSizeF(9);
    f.setBold(true);
    p.setFont(f);
    const QString text = badge_text();
    const double w = QFontMetricsF(f).horizontalAdvance(text) + 14;
    const double left = std::max(s.left() + 3, std::min(x_of(_in_f) + 5, s.right() - w - 3));
    const QRectF box(left, s.top() + 5, w, 17);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 165));
    p.drawRoundedRect(box, 4, 4);
    p.setPen(QColor(look::AMBER));
    p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace morvane::ui
