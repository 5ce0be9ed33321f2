// Timeline state, geometry, trim and zoom rules, the thumbnail grid, mouse,
// menu and drops. Painting is in timeline_paint.cpp.
#include "ui/widgets/timeline.h"

#include "common/textfmt.h"
#include "settings/i18n.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace morvane::ui {

// Built once, on the first call, and shared by every Timeline. speed_menu lists the entries in
// this order and ticks the one within 1e-6 of the current speed.
const std::vector<Timeline::Speed>& Timeline::SPEEDS() {
    static const std::vector<Speed> speeds{
        {0.3, QStringLiteral("30%")},  {0.5, QStringLiteral("50%")},  {1.0, i18n::t("speed.normal")},
        {1.5, QStringLiteral("150%")}, {2.0, QStringLiteral("200%")},
    };
    return speeds;
}

// The endings are lower case and include the dot. drop_path lowercases the path before comparing,
// so "CLIP.MOV" matches ".mov".
const QStringList& Timeline::DUOI() {
    static const QStringList endings{".mov",  ".mp4", ".m4v", ".mxf",  ".mkv", ".avi", ".webm", ".mpg",
                                     ".mpeg", ".ts",  ".mts", ".m2ts", ".wmv", ".flv", ".gif"};
    return endings;
}

// Mouse tracking lets mouseMoveEvent run with no button held, which the hover cursor and the lit
// handles depend on.
Timeline::Timeline(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setFixedHeight(RULER_H + STRIP_H + 16);
    setMouseTracking(true);
}

Timeline::~Timeline() = default;

// ---- Clip, playhead, range ---------------------------------------------------------------

void Timeline::set_clip(int total, double fps, double aspect) {
    // A total below 1 becomes 1. The mouse handlers and painters treat `_total <= 1` as having no
    // clip. A non-finite or non-positive fps or aspect falls back to 25 and 16:9.
    _total = std::max(1, total);
    _fps = std::isfinite(fps) && fps > 0 ? fps : 25.0;
    _aspect = std::isfinite(aspect) && aspect > 0 ? aspect : 16.0 / 9.0;
    _pos = 0;
    _in_f = 0;
    _out_f = _total - 1;
    _thumbs.clear();
    // The revision is bumped even if the map was already empty, so the ground key changes and the
    // old tiles are no longer painted.
    ++_thumbs_rev;
    // A step of 0 means there is no grid yet. tile_span returns (0, -1) until mark_thumbs sets
    // one.
    _tile_step = 0.0;
    _thumb_n = 0;
    _build = 1.0;
    _zoom = 1.0;
    _view_start = 0;
    _pan_x.reset();
    _hover.reset();
    update();
}

void Timeline::set_pos(int frame) {
    // An unchanged frame returns with no repaint. When zoomed, a playhead that leaves the view
    // recentres it, which can emit viewMoved.
    frame = std::clamp(frame, 0, _total - 1);
    if (frame == _pos) return;
    _pos = frame;
    if (_zoom > 1) ensure_visible(frame);
    update();
}

void Timeline::set_trim(int in, int out) {
    // IN is clamped first, then OUT is clamped to [IN, total-1]. For example, set_trim(10, 3)
    // gives IN 10 and OUT 10, a one-frame range.
    _in_f = std::clamp(in, 0, _total - 1);
    _out_f = std::clamp(out, _in_f, _total - 1);
    update();
}

// The count includes both ends: IN 10 and OUT 19 give 10 frames.
int Timeline::sel_frames() const { return std::max(1, _out_f - _in_f + 1); }

// ---- Zoom and the view window -----------------------------------------------------------

int Timeline::view_len() const {
    // The result is the clip length over the zoom, kept within [MIN_VISIBLE, total]. For example,
    // 300 frames at zoom 4 show 75.
    const long long seen = round_even(_total / _zoom);
    return static_cast<int>(std::max<long long>(MIN_VISIBLE, std::min<long long>(_total, seen)));
}

// This is the zoom at which MIN_VISIBLE frames fill the strip. A 300-frame clip allows 25; a clip
// of 12 frames or fewer cannot zoom.
double Timeline::max_zoom() const { return std::max(1.0, double(_total) / MIN_VISIBLE); }

void Timeline::set_zoom(double zoom, std::optional<int> anchor) {
    // A NaN or infinite zoom resets to 1. The view is recentred on the anchor, or on the playhead
    // when no anchor is given.
    if (!std::isfinite(zoom)) zoom = 1.0;
    _zoom = std::clamp(zoom, 1.0, max_zoom());
    _centre_on(anchor.value_or(_pos));
}

void Timeline::ensure_visible(int frame) {
    // The view only recentres when the frame falls outside [view_start, view_start + view_len).
    // Playback inside the view leaves it still.
    if (frame < _view_start || frame >= _view_start + view_len()) _centre_on(frame);
}

void Timeline::_centre_on(int frame) {
    const int span = view_len();
    // The start puts the frame mid-view, clamped so the view stays inside the clip. With total
    // 300, span 75 and frame 290, the start is 253, clamped to 225. update runs even when the
    // start is unchanged, since a zoom change alters the span; viewMoved is emitted only on a real
    // shift.
    const int start = std::max(0, std::min(frame - span / 2, _total - span));
    update();
    if (start == _view_start) return;
    _view_start = start;
    emit viewMoved();
}

void Timeline::set_build(double ratio) {
    // A non-finite ratio counts as finished (1, no veil). From 0.500, a report of 0.503 is
    // skipped, while 0.505 repaints.
    const double r = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 1.0;
    // Small steps are skipped to spare repaints, but the ends always count:
    // a build that finishes just after a skipped step must lose its veil.
    const bool end = (r == 1.0 || r == 0.0) && r != _build;
    if (!end && std::abs(r - _build) <= 0.004) return;
    _build = r;
    update();
}

void Timeline::set_speed(double speed, bool reverse) {
    _speed = speed;
    _reverse = reverse;
    update();
}

// ---- Geometry ----------------------------------------------------------------------------

QRectF Timeline::strip_rect() const {
    // The strip sits 6 px below the ruler, with PAD on each side. It is never narrower than 1 px,
    // so x_of and frame_at always divide by a positive width.
    return {double(PAD), double(RULER_H + 6), std::max(1.0, double(width() - 2 * PAD)), double(STRIP_H)};
}

double Timeline::x_of(int frame) const {
    const QRectF s = strip_rect();
    const int len = view_len();
    // The view's first frame maps to the strip's left edge and view_start + len - 1 to its right
    // edge. With a 500 px strip, len 11 and view_start 0, frame 5 lands at left + 250. Frames
    // outside the view land beyond the strip.
    if (_total <= 1 || len <= 1) return s.left();
    return s.left() + s.width() * (frame - _view_start) / (len - 1);
}

int Timeline::frame_at(double x) const {
    const QRectF s = strip_rect();
    const double ratio = s.width() > 0 ? (x - s.left()) / s.width() : 0.0;
    // This is the inverse of x_of. It is clamped only to the clip, so a pointer past the strip's
    // edge reaches frames just outside the view.
    const long long f = _view_start + round_even(ratio * (view_len() - 1));
    return static_cast<int>(std::clamp<long long>(f, 0, _total - 1));
}

QString Timeline::_hit(double x) const {
    const double in_x = x_of(_in_f), out_x = x_of(_out_f);
    const double d_in = std::abs(x - in_x), d_out = std::abs(x - out_x);
    // A press more than GRAB px from both handles goes to the playhead.
    if (std::min(d_in, d_out) > GRAB) return QStringLiteral("head");
    const bool in = d_in <= d_out;  // IN wins a tie
    // The playhead often sits on a handle (at IN after Home, on a fresh
    // clip): there it wins, unless the pointer is on the handle's grip.
    const double grip = in ? in_x + HANDLE_W / 2.0 : out_x - HANDLE_W / 2.0;
    if (std::abs(x - x_of(_pos)) <= HEAD_GRAB && std::abs(x - grip) > GRIP) return QStringLiteral("head");
    return in ? QStringLiteral("in") : QStringLiteral("out");
}

// ---- Thumbnail grid ----------------------------------------------------------------------

int Timeline::thumb_count() {
    // Each tile is as wide as a thumbnail at strip height and the clip's aspect, at least 24 px.
    // At 16:9 a tile is about 110 px, so a 900 px strip gets ceil(8.18) = 9 tiles, kept within
    // 3..80.
    const double slot = std::max(24.0, STRIP_H * _aspect);
    _thumb_n = std::clamp(static_cast<int>(std::ceil(strip_rect().width() / slot)), 3, 80);
    return _thumb_n;
}

// This gives frames per tile, for example 300 frames over 9 tiles is 33.3.
double Timeline::tile_step(int n) const { return double(view_len()) / std::max(1, n); }

void Timeline::mark_thumbs(int n) {
    const double step = tile_step(n);
    // Each tile image covers a frame span tied to the step. A new step from a zoom, resize or new
    // clip therefore drops every tile and forces a ground repaint.
    if (std::abs(step - _tile_step) > 1e-9) {
        _thumbs.clear();
        ++_thumbs_rev;
        _tile_step = step;
    }
    _thumb_n = std::max(1, n);
}

std::pair<int, int> Timeline::tile_span(double ahead) const {
    if (_tile_step <= 0) return {0, -1};
    const int len = view_len();
    // The grid is anchored at frame 0, so a tile number names the same frames while panning. With
    // view 100..175, step 25 and ahead 1, the pad is 75, lo is 25, hi is 250, giving tiles 1..10.
    const double pad = len * ahead;
    const double lo = std::max(0.0, _view_start - pad);
    const double hi = std::min(double(_total), _view_start + len + pad);
    return {static_cast<int>(std::floor(lo / _tile_step)), static_cast<int>(std::floor(hi / _tile_step))};
}

std::vector<int> Timeline::missing_thumbs(double ahead) const {
    const auto [k0, k1] = tile_span(ahead);
    std::vector<int> out;
    for (int k = k0; k <= k1; ++k)
        if (!_thumbs.count(k)) out.push_back(k);
    // Tiles are sorted by the distance from their centre to the view's centre, in tile units. The
    // stable sort keeps ascending numbers among ties.
    const double centre = (_view_start + view_len() / 2.0) / _tile_step;
    std::stable_sort(out.begin(), out.end(),
                     [centre](int a, int b) { return std::abs(a + 0.5 - centre) < std::abs(b + 0.5 - centre); });
    return out;
}

void Timeline::set_thumb(int k, const QImage& image) {
    _thumbs[k] = image;
    ++_thumbs_rev;
    if (int(_thumbs.size()) > TILE_CAP) {
        // Keep the TILE_CAP tiles whose middle frames lie nearest the middle of the view.
        const double mid = _view_start + view_len() / 2.0;
        std::vector<std::pair<double, int>> far;
        far.reserve(_thumbs.size());
        for (const auto& [key, img] : _thumbs) far.emplace_back(std::abs((key + 0.5) * _tile_step - mid), key);
        // The list is sorted farthest first. Erasing stops as soon as the map is back at TILE_CAP,
        // so the nearest tiles survive.
        std::stable_sort(far.begin(), far.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = 0; i < far.size() && int(_thumbs.size()) > TILE_CAP; ++i) _thumbs.erase(far[i].second);
    }
    update();
}

// ---- Ruler -------------------------------------------------------------------------------

RulerView Timeline::ruler_view() const {
    // This is a snapshot for ruler_marks. The width lambda holds its own copy of the metrics, so
    // it stays usable after this returns. The 9 pt size matches the font _paint_ruler draws labels
    // in.
    RulerView v;
    v.fps = _fps;
    v.view_start = _view_start;
    v.view_len = view_len();
    const QRectF s = strip_rect();
    v.strip_left = s.left();
    v.strip_width = s.width();
    v.width = width();
    v.mark = decimal_mark();
    QFont f = font();
    f.setPointSizeF(9);
    const QFontMetricsF metrics(f);
    v.text_width = [metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    return v;
}

QString Timeline::badge_text() const {
    QStringList parts;
    // The seconds are the selected frames over fps, to one decimal. For example, 45 frames at 30
    // fps show "1.5 s". Speed 1.5 adds "150%".
    parts << vn(QString::number(sel_frames() / _fps, 'f', 1)) + QStringLiteral(" s");
    if (std::abs(_speed - 1.0) >= 1e-6) parts << shown(_speed * 100) + QLatin1Char('%');
    if (_reverse) parts << i18n::t("tl.reverse");
    return parts.join(QStringLiteral("  ·  "));
}

// ---- Mouse -------------------------------------------------------------------------------

void Timeline::_apply(double x) {
    const int f = frame_at(x);
    // The controller puts the handle where the range's rules allow and moves
    // the playhead with it.
    if (_drag == QLatin1String("in")) {
        emit inDragged(f);
    } else if (_drag == QLatin1String("out")) {
        emit outDragged(f);
    } else {
        // set_pos runs before seeked, so a handler reading pos() sees the new frame. seeked is
        // emitted even when the frame is unchanged.
        set_pos(f);
        emit seeked(f);
    }
}

void Timeline::_end_drag() {
    // Without a drag this does nothing. The release and the context menu can both call it, and
    // scrubEnded fires once per scrub.
    if (!_drag) return;
    _drag.reset();
    update();
    emit scrubEnded();
}

void Timeline::mousePressEvent(QMouseEvent* e) {
    // Without a clip, presses are ignored. The middle button pans only when zoomed and not
    // scrubbing, recording the pointer and view start for mouseMoveEvent.
    if (_total <= 1) return;
    const double x = e->position().x();
    if (e->button() == Qt::MiddleButton) {
        if (_zoom <= 1 || _drag) return;
        _pan_x = x;
        _pan_from = _view_start;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    // During a pan other buttons do nothing. A second button pressed mid-scrub keeps the first
    // drag target and emits no second scrubStarted.
    if (_pan_x) return;
    if (!_drag) {
        _drag = _hit(x);
        emit scrubStarted();
    }
    _apply(x);
}

void Timeline::mouseMoveEvent(QMouseEvent* e) {
    const double x = e->position().x();
    if (_pan_x) {
        const int len = view_len();
        // Pointer travel is scaled to frames across the strip. Dragging 100 px left on a 500 px
        // strip showing 75 frames moves the view 15 frames later, clamped to [0, total - len].
        const long long shift = round_even((*_pan_x - x) * len / std::max(1.0, strip_rect().width()));
        const int start =
            static_cast<int>(std::max<long long>(0, std::min<long long>(_pan_from + shift, _total - len)));
        if (start != _view_start) {
            _view_start = start;
            update();
            emit viewMoved();
        }
        return;
    }
    if (_drag) {
        _apply(x);
        return;
    }
    std::optional<QString> code;
    // Without a clip there is no hit code, so the cursor is the default. The repaint happens only
    // when the code changes, because hover is part of the still key.
    if (_total > 1) code = _hit(x);
    if (code == _hover) return;
    _hover = code;
    if (!code)
        unsetCursor();
    else
        setCursor(*code == QLatin1String("head") ? Qt::PointingHandCursor : Qt::SplitHCursor);
    update();
}

void Timeline::mouseReleaseEvent(QMouseEvent* e) {
    // Ending a pan restores the pointing cursor. It emits viewMoved once more, whether or not the
    // view moved.
    if (_pan_x && e->button() == Qt::MiddleButton) {
        _pan_x.reset();
        setCursor(Qt::PointingHandCursor);
        emit viewMoved();
        return;
    }
    // The drag ends with the last of the buttons that drive it.
    if (!(e->buttons() & (Qt::LeftButton | Qt::RightButton))) _end_drag();
}

void Timeline::leaveEvent(QEvent* e) {
    _hover.reset();
    update();
    QWidget::leaveEvent(e);
}

// ---- Speed menu --------------------------------------------------------------------------

std::unique_ptr<QMenu> Timeline::speed_menu() {
    // The menu is a child of this widget, but the returned pointer deletes it. The disabled first
    // action serves as the title.
    auto menu = std::make_unique<QMenu>(this);
    QAction* title = menu->addAction(i18n::t("play.speed"));
    title->setEnabled(false);
    menu->addSeparator();
    for (const Speed& s : SPEEDS()) {
        QAction* a = menu->addAction(s.label);
        a->setCheckable(true);
        a->setChecked(std::abs(_speed - s.value) < 1e-6);
        const double value = s.value;
        connect(a, &QAction::triggered, this, [this, value] { emit speedPicked(value); });
    }
    return menu;
}

void Timeline::contextMenuEvent(QContextMenuEvent* e) {
    if (_total <= 1) return;
    const double x = e->pos().x();
    // The menu opens only within GRAB px of the range's ends. A right press elsewhere still
    // scrubs, as mousePressEvent does not check the button.
    if (x < x_of(_in_f) - GRAB || x > x_of(_out_f) + GRAB) return;
    // The menu takes the release of the right button that opened it, so the
    // scrub that press began ends here.
    _end_drag();
    const auto menu = speed_menu();
    menu->exec(e->globalPos());
    e->accept();
}

// ---- Drops -------------------------------------------------------------------------------

QString Timeline::drop_path(const QMimeData* data) {
    // The first local URL with an accepted ending wins. Remote URLs and other files are skipped,
    // and an empty result means the drag is refused.
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        const QString lower = path.toLower();
        for (const QString& end : DUOI())
            if (lower.endsWith(end)) return path;
    }
    return {};
}

void Timeline::dragEnterEvent(QDragEnterEvent* e) {
    if (drop_path(e->mimeData()).isEmpty())
        e->ignore();
    else
        e->acceptProposedAction();
}

// The same test as dragEnterEvent, repeated on each move, so the drag is accepted or refused
// consistently.
void Timeline::dragMoveEvent(QDragMoveEvent* e) {
    if (drop_path(e->mimeData()).isEmpty())
        e->ignore();
    else
        e->acceptProposedAction();
}

void Timeline::dropEvent(QDropEvent* e) {
    const QString path = drop_path(e->mimeData());
    if (path.isEmpty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // fileDropped is emitted only after the drop has been accepted.
    emit fileDropped(path);
}

}  // namespace morvane::ui
