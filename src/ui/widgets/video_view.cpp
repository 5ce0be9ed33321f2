/*
 * Shows one frame letterboxed inside the widget, adjusted through render::render, or through
 * render::paint_colour alone while in crop mode, and lets the crop box be dragged in frame
 * fractions. set_image, set_grade, set_nhanh and set_crop_mode each update the held source or
 * record and then call _adjust, which rebuilds _image and schedules a repaint. The mouse handlers
 * share _grip, _grab_at and _grab_box. A press fills them, each move rebuilds the box from that
 * press state plus the pointer offset, and a release clears them and emits cropReleased. File
 * drags toggle _drag_active for the dashed ring, and flash drives _flash through a fade that
 * _paint_rings draws last.
 */
#include "ui/widgets/video_view.h"

#include "look/theme.h"
#include "settings/i18n.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace morvane::ui {

namespace {

// Measured in frame fractions like the box itself, so on a frame painted 800 px wide the box keeps
// at least 16 px of width.
constexpr double MIN_SIDE = 0.02;  // an edge dragged toward its opposite stops this far from it

// A null image, or one already no wider than width, comes back untouched. Wider ones keep their
// aspect ratio, so 3840x2160 at width 1600 becomes 1600x900.
QImage at_most(const QImage& img, int width) {
    if (img.isNull() || img.width() <= width) return img;
    return img.scaledToWidth(width, Qt::SmoothTransformation);
}

// The rectangle snapped outward-neutral to whole device pixels, so an image
// drawn into it at its own device size lands 1:1 and nothing is smeared by a
// half-pixel offset.
QRectF snap(const QRectF& r, double scale) {
    // A scale of zero or below would divide by zero below, so the rectangle passes through
    // unrounded.
    if (scale <= 0) return r;
    // Each value is rounded in device pixels and scaled back. At scale 2 a left edge of 10.3
    // becomes round(20.6) = 21, which is 10.5 logical. Width and height are rounded on their own,
    // not derived from rounded edges.
    const double l = std::round(r.left() * scale), t = std::round(r.top() * scale);
    const double w = std::round(r.width() * scale), h = std::round(r.height() * scale);
    return {l / scale, t / scale, w / scale, h / scale};
}

}  // namespace

// The keys are exactly the codes _hit returns. The empty code has no entry, so a miss in
// mouseMoveEvent falls back to the arrow cursor.
const std::map<QString, Qt::CursorShape>& VideoView::_CURSORS() {
    static const std::map<QString, Qt::CursorShape> cursors{
        {QStringLiteral("tl"), Qt::SizeFDiagCursor}, {QStringLiteral("br"), Qt::SizeFDiagCursor},
        {QStringLiteral("tr"), Qt::SizeBDiagCursor}, {QStringLiteral("bl"), Qt::SizeBDiagCursor},
        {QStringLiteral("t"), Qt::SizeVerCursor},    {QStringLiteral("b"), Qt::SizeVerCursor},
        {QStringLiteral("l"), Qt::SizeHorCursor},    {QStringLiteral("r"), Qt::SizeHorCursor},
        {QStringLiteral("in"), Qt::SizeAllCursor},
    };
    return cursors;
}

VideoView::VideoView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(360, 200);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    // With click focus only, the Return and Escape handling in keyPressEvent works only after the
    // view has been clicked.
    setFocusPolicy(Qt::ClickFocus);
    _placeholder = i18n::t("video.drop");
    _hint = i18n::t("video.kinds");
    // The ring fades from 1 to 0 over 450 ms, and OutCubic makes most of the fade happen early.
    _flash_anim.setDuration(450);
    _flash_anim.setStartValue(1.0);
    _flash_anim.setEndValue(0.0);
    _flash_anim.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step copies its value into _flash and repaints; _paint_rings turns that value
    // into the ring's alpha.
    connect(&_flash_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _flash = v.toDouble();
        update();
    });
}

// ---- Intake and adjustment ---------------------------------------------------------------

void VideoView::set_image(const QImage& img) {
    // The frame is capped before it is stored, so every later adjustment works on at most XEM_W
    // columns.
    _raw = at_most(img, XEM_W);
    // The small copy is derived from the already capped _raw and kept only while fast mode is on.
    _raw_nhanh = _nhanh ? at_most(_raw, XEM_NHANH) : QImage();
    _adjust();
}

void VideoView::set_grade(const render::Grade& g) {
    _grade = g;
    _adjust();
}

void VideoView::set_nhanh(bool on) {
    // An unchanged setting returns early, so no frame is re-rendered for nothing.
    if (on == _nhanh) return;
    _nhanh = on;
    _raw_nhanh = on ? at_most(_raw, XEM_NHANH) : QImage();
    _adjust();
}

void VideoView::set_crop_mode(bool on) {
    _crop_mode = on;
    // Tracking makes moves without a pressed button reach mouseMoveEvent, which sets the hover
    // cursor over the box.
    setMouseTracking(on);
    if (!on) {
        // Leaving crop mode mid-drag drops the press state, so a later move or release is not
        // taken as part of a drag.
        _grip.clear();
        _grab_at.reset();
        _grab_box.reset();
        unsetCursor();
    }
    // A re-render is needed because crop mode switches the adjustment between paint_colour and
    // render.
    _adjust();
}

void VideoView::_adjust() {
    // Falls back to _raw whenever the small copy is null.
    const QImage& src = _nhanh && !_raw_nhanh.isNull() ? _raw_nhanh : _raw;
    // A null source leaves _image null, which paintEvent and mousePressEvent treat as having no
    // frame.
    if (src.isNull())
        _image = src;
    else if (_crop_mode)
        _image = render::paint_colour(src, _grade);
    else
        _image = render::render(src, _grade);
    update();
}

void VideoView::flash() {
    // A running QVariantAnimation ignores start(), so it is stopped first; a second save during a
    // fade restarts the ring from full.
    _flash_anim.stop();
    // Set at once so the repaint below shows the full ring before the first animation tick
    // arrives.
    _flash = 1.0;
    _flash_anim.start();
    update();
}

// ---- Geometry ----------------------------------------------------------------------------

QRectF VideoView::image_rect() const {
    // Without an image the whole widget is returned, so crop_rect and _hit still get a rectangle
    // to work in.
    if (_image.isNull() || _image.width() <= 0 || _image.height() <= 0) return QRectF(rect());
    // The smaller ratio makes the image fit. For example, 1600x900 in an 800x600 widget gives s =
    // min(0.5, 0.667) = 0.5, so 800x450 placed at y = 75.
    const double s = std::min(double(width()) / _image.width(), double(height()) / _image.height());
    const double w = _image.width() * s, h = _image.height() * s;
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

QRectF VideoView::crop_rect() const {
    const QRectF r = image_rect();
    const render::Grade::Box b = _grade.crop_box();
    // Maps the normalized box into widget pixels. Box (0.25, 0, 0.5, 1) on the 800x450 rectangle
    // at (0, 75) gives (200, 75, 400, 450).
    return {r.left() + b.x * r.width(), r.top() + b.y * r.height(), b.w * r.width(), b.h * r.height()};
}

QString VideoView::_hit(QPointF p) const {
    const QRectF box = crop_rect();
    const double g = HIT_TOL;
    // Each flag tests nearness to an edge's whole line; the widened-box check below keeps them to
    // the box's own area.
    const bool nl = std::abs(p.x() - box.left()) <= g;
    const bool nr = std::abs(p.x() - box.right()) <= g;
    const bool nt = std::abs(p.y() - box.top()) <= g;
    const bool nb = std::abs(p.y() - box.bottom()) <= g;
    // Corners are tested before sides, so a point near two edges takes the corner. Up to HIT_TOL
    // (8 px) outside the box still counts as on it.
    if (box.adjusted(-g, -g, g, g).contains(p)) {
        if (nt && nl) return QStringLiteral("tl");
        if (nt && nr) return QStringLiteral("tr");
        if (nb && nl) return QStringLiteral("bl");
        if (nb && nr) return QStringLiteral("br");
        if (nt) return QStringLiteral("t");
        if (nb) return QStringLiteral("b");
        if (nl) return QStringLiteral("l");
        if (nr) return QStringLiteral("r");
    }
    // Inside the box but away from every edge, the code grabs the whole box. Outside the tolerance
    // band, the result is empty.
    return box.contains(p) ? QStringLiteral("in") : QString();
}

// ---- Crop dragging -----------------------------------------------------------------------

void VideoView::mousePressEvent(QMouseEvent* e) {
    // Without a frame there is no box to see, so there is nothing to grab.
    if (_crop_mode && !_image.isNull() && e->button() == Qt::LeftButton) {
        // No frame means no visible box, so the _image check above keeps a press from grabbing
        // anything.
        const QString code = _hit(e->position());
        if (!code.isEmpty()) {
            // The handle, pointer and box are recorded at the press. Each move is computed from
            // these rather than from the previous move, so rounding never builds up.
            _grip = code;
            _grab_at = e->position();
            _grab_box = _grade.crop_box();
            e->accept();
            return;
        }
    }
    // Presses that grab nothing go to QWidget, so other handling still sees them.
    QWidget::mousePressEvent(e);
}

void VideoView::mouseMoveEvent(QMouseEvent* e) {
    if (!_crop_mode) return QWidget::mouseMoveEvent(e);
    // With no drag in progress a move only updates the hover cursor.
    if (!_grab_box) {
        const QString code = _image.isNull() ? QString() : _hit(e->position());
        const auto it = _CURSORS().find(code);
        setCursor(it == _CURSORS().end() ? Qt::ArrowCursor : it->second);
        return QWidget::mouseMoveEvent(e);
    }
    const QRectF r = image_rect();
    // A frame under one pixel would make the fractions below blow up, so such moves are ignored.
    if (r.width() < 1 || r.height() < 1) return;
    // The pointer offset is turned into frame fractions. An 80 px move on an 800 px wide frame
    // gives dx = 0.1.
    const double dx = (e->position().x() - _grab_at->x()) / r.width();
    const double dy = (e->position().y() - _grab_at->y()) / r.height();
    double x = _grab_box->x, y = _grab_box->y, w = _grab_box->w, h = _grab_box->h;
    if (_grip == QLatin1String("in")) {
        // A move keeps the size and clamps the position into the frame. For x = 0.6, w = 0.5 and
        // dx = 0.1, x becomes min(0.7, 0.5) = 0.5.
        x = std::min(std::max(0.0, x + dx), 1 - w);
        y = std::min(std::max(0.0, y + dy), 1 - h);
    } else {
        // An edge moves toward its opposite only up to MIN_SIDE from it, and
        // never past the frame.
        if (_grip.contains(QLatin1Char('l'))) {
            // The left edge stays within [0, right - MIN_SIDE] and the width absorbs the change,
            // so the right edge holds still. For x = 0.2, w = 0.5 and dx = 0.4, nx = min(0.6,
            // 0.68) = 0.6 and w becomes 0.1.
            const double nx = std::min(std::max(0.0, x + dx), x + w - MIN_SIDE);
            w += x - nx;
            x = nx;
        }
        // Uses x as already moved by a left grip, keeping the width at least MIN_SIDE and the
        // right edge at most 1.
        if (_grip.contains(QLatin1Char('r'))) w = std::min(std::max(MIN_SIDE, w + dx), 1 - x);
        if (_grip.contains(QLatin1Char('t'))) {
            // Same rule as the left edge, vertically: the bottom edge stays put while the top
            // moves.
            const double ny = std::min(std::max(0.0, y + dy), y + h - MIN_SIDE);
            h += y - ny;
            y = ny;
        }
        // Same rule as the right edge, vertically, using y as already moved by a top grip.
        if (_grip.contains(QLatin1Char('b'))) h = std::min(std::max(MIN_SIDE, h + dy), 1 - y);
    }
    // The box goes straight into _grade, so grade() already holds it when cropChanged fires.
    // _image is not re-adjusted during the drag.
    _grade.set_crop_box(x, y, w, h);
    emit cropChanged();
    update();
    e->accept();
}

void VideoView::mouseReleaseEvent(QMouseEvent* e) {
    // Only a release that ends a started drag emits cropReleased: once per drag, while cropChanged
    // fires on every move.
    if (_crop_mode && _grab_box) {
        _grip.clear();
        _grab_at.reset();
        _grab_box.reset();
        e->accept();
        emit cropReleased();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void VideoView::keyPressEvent(QKeyEvent* e) {
    if (_crop_mode) {
        // Return or Enter asks to keep the crop and Escape asks to drop it. The view stays in crop
        // mode until set_crop_mode(false) is called.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            emit cropClosed(true);
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            emit cropClosed(false);
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

// ---- Dropping files ----------------------------------------------------------------------

QString VideoView::drop_path(const QMimeData* data) {
    // A drag carrying the BOARD_DRAG format is refused even when it also carries URLs.
    if (!data || data->hasFormat(QString::fromLatin1(BOARD_DRAG)) || !data->hasUrls()) return {};
    // The first local file wins; remote URLs and entries with empty paths are skipped.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return url.toLocalFile();
    return {};
}

void VideoView::dragEnterEvent(QDragEnterEvent* e) {
    // Ignoring a drag with no usable path keeps the drop cursor refused and the dashed ring off.
    if (drop_path(e->mimeData()).isEmpty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    _drag_active = true;
    update();
}

void VideoView::dragLeaveEvent(QDragLeaveEvent* e) {
    _drag_active = false;
    update();
    QWidget::dragLeaveEvent(e);
}

void VideoView::dropEvent(QDropEvent* e) {
    // The ring is cleared before the path is checked, so it also disappears when the drop is
    // refused.
    _drag_active = false;
    update();
    const QString path = drop_path(e->mimeData());
    if (path.isEmpty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    emit fileDropped(path);
}

// ---- Painting ----------------------------------------------------------------------------

void VideoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor bg(look::BG);
    // With no frame, the placeholder and hint are drawn. An acceptable drag swaps the main line
    // for the drop prompt in the accent colour and hides the hint.
    if (_image.isNull()) {
        p.fillRect(rect(), bg);
        QFont f = font();
        f.setPointSizeF(14);
        p.setFont(f);
        p.setPen(QColor(_drag_active ? look::ACCENT : look::TEXT_FAINT));
        // The main line sits 16 px above centre. The hint sits 30 px below it, inset 40 px on each
        // side so it wraps sooner.
        p.drawText(rect().translated(0, -16), Qt::AlignCenter | Qt::TextWordWrap,
                   _drag_active ? i18n::t("video.drop_now") : _placeholder);
        if (!_drag_active) {
            f.setPointSizeF(11);
            p.setFont(f);
            p.setPen(QColor(look::TEXT_FAINT));
            p.drawText(rect().adjusted(40, 0, -40, 0).translated(0, 30), Qt::AlignCenter | Qt::TextWordWrap, _hint);
        }
    } else {
        // Drawn straight from the held image into whole device pixels: at a
        // device pixel ratio of 2 the picture keeps its full resolution.
        const QRectF frame = snap(image_rect(), p.deviceTransform().m11());
        // An opaque frame covers its rectangle: only the bars need the ground.
        if (_image.hasAlphaChannel()) {
            // A frame with alpha would let the previous contents show through, so the whole widget
            // gets the ground first.
            p.fillRect(rect(), bg);
        } else {
            const QRectF all(rect());
            // Top and bottom bars span the full width; the left and right bars below only fill the
            // height between them, so no area is painted twice.
            p.fillRect(QRectF(0, 0, all.width(), frame.top()), bg);
            p.fillRect(QRectF(0, frame.bottom(), all.width(), all.height() - frame.bottom()), bg);
            p.fillRect(QRectF(0, frame.top(), frame.left(), frame.height()), bg);
            p.fillRect(QRectF(frame.right(), frame.top(), all.width() - frame.right(), frame.height()), bg);
        }
        // Smoothing matters whenever the frame is drawn at other than its own device size.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(frame, _image);
        // The overlay is given the snapped frame, so it lines up with the pixels just drawn.
        if (_crop_mode) _paint_crop(p, frame);
    }
    // The rings come last so they sit above the frame, the overlay and the placeholder text.
    _paint_rings(p);
}

void VideoView::_paint_crop(QPainter& p, const QRectF& frame) const {
    const QRectF r = frame;
    const render::Grade::Box b = _grade.crop_box();
    // Built from the snapped frame rather than crop_rect, so the drawn box can differ slightly
    // from the unsnapped one _hit tests against.
    const QRectF box(r.left() + b.x * r.width(), r.top() + b.y * r.height(), b.w * r.width(), b.h * r.height());
    // The four strips darken everything outside the box in the same top, bottom, left, right
    // layout as the letterbox bars.
    const QColor shade(0, 0, 0, 130);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), box.top() - r.top()), shade);
    p.fillRect(QRectF(r.left(), box.bottom(), r.width(), r.bottom() - box.bottom()), shade);
    p.fillRect(QRectF(r.left(), box.top(), box.left() - r.left(), box.height()), shade);
    p.fillRect(QRectF(box.right(), box.top(), r.right() - box.right(), box.height()), shade);

    // Antialiasing is off so the 1 px grid and border fall on whole pixels instead of blurring
    // across two.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    // Rule-of-thirds guides: lines at 1/3 and 2/3 of the box's width and height.
    for (int i = 1; i <= 2; ++i) {
        const double gx = box.left() + box.width() * i / 3, gy = box.top() + box.height() * i / 3;
        p.drawLine(QPointF(gx, box.top()), QPointF(gx, box.bottom()));
        p.drawLine(QPointF(box.left(), gy), QPointF(box.right(), gy));
    }
    p.setPen(QPen(QColor(255, 255, 255, 220), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);

    // Eight handles, at the corners and edge midpoints, each 2*GRIP = 10 px square. HIT_TOL
    // reaches 3 px beyond a handle's drawn half-side.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0, 0, 0, 140), 1));
    p.setBrush(QColor(QStringLiteral("#ffffff")));
    const QPointF c = box.center();
    for (const QPointF& at :
         {box.topLeft(), QPointF(c.x(), box.top()), box.topRight(), QPointF(box.right(), c.y()), box.bottomRight(),
          QPointF(c.x(), box.bottom()), box.bottomLeft(), QPointF(box.left(), c.y())})
        p.drawRect(QRectF(at.x() - GRIP, at.y() - GRIP, 2 * GRIP, 2 * GRIP));
}

void VideoView::_paint_rings(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    const QRectF all = QRectF(rect());
    if (_drag_active) {
        QPen pen(QColor(look::ACCENT), 3, Qt::DashLine);
        p.setPen(pen);
        p.drawRoundedRect(all.adjusted(8, 8, -8, -8), 10, 10);
    }
    // Below 0.004 both alphas round down to 0 (240 * 0.004 = 0.96), so nothing visible would be
    // drawn.
    if (_flash > 0.004) {
        QColor glow(look::ACCENT);
        // Both alphas follow _flash: at 0.5 the wide glow has alpha 40 and the narrow edge 120.
        glow.setAlpha(int(80 * _flash));
        p.setPen(QPen(glow, 10));
        p.drawRoundedRect(all.adjusted(6, 6, -6, -6), 8, 8);
        QColor edge(look::ACCENT);
        edge.setAlpha(int(240 * _flash));
        p.setPen(QPen(edge, 3));
        p.drawRoundedRect(all.adjusted(2, 2, -2, -2), 5, 5);
    }
}

}  // namespace morvane::ui
