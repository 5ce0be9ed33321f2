/*
 * Lays out the body splitter's columns and the layers of the right-hand column, slides side
 * columns in and out, and draws the ring over the working zone in use. share_heights, min_height
 * and fixed_height divide the right-hand column's height, which _fit_right applies before handing
 * the widths to _fit_body. A slide (_truot) saves each moving column's width limits in _gioi_han,
 * caps its maximum width frame by frame, and covers a leaving column with a BongCot snapshot.
 * _end_slide then drops the snapshots, hides what was leaving (_an_cot and _an_tang), restores the
 * saved limits and refits. _dat_vung lights the chosen zone's ring and darkens the rest.
 */
#include "ui/app/columns.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "look/theme.h"
#include "ui/widgets/shared_widgets.h"

namespace morvane::ui {

// ---- VongSang ----------------------------------------------------------------------------------

VongSang::VongSang(QWidget* zone) : QWidget(zone) {
    // Transparent to the mouse so clicks still reach the zone beneath; only the outline is
    // painted.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The filter on the zone lets the ring keep covering it as the zone resizes, shows or gains
    // children.
    zone->installEventFilter(this);
    _follow();
}

// Refits and raises before showing, so the ring takes the zone's current size and sits above every
// child added so far.
void VongSang::sang(bool on) {
    if (on) {
        _follow();
        show();
    } else {
        hide();
    }
}

// Only the zone's own events matter. ChildAdded re-raises the ring so a new child does not cover
// it. Each event still passes through unchanged.
bool VongSang::eventFilter(QObject* o, QEvent* e) {
    if (o == parent()) {
        switch (e->type()) {
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::ChildAdded:
                _follow();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(o, e);
}

void VongSang::_follow() {
    // The zone's rect is in its own coordinates, so the ring covers all of it.
    if (auto* zone = parentWidget()) setGeometry(zone->rect());
    raise();
}

void VongSang::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(look::ACCENT), DAY));
    p.setBrush(Qt::NoBrush);
    // Inset by 1 px so the DAY-wide pen, centred on the path, stays inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

// ---- Columns -----------------------------------------------------------------------------------

QList<int> share_heights(int room, const std::vector<int>& minimums, const std::vector<int>& fixed) {
    // Worked example: room 301, minimums {50, 200, 40}, no fixed parts. Round one: share 100,
    // layer 1 needs 200 and takes it, leaving 101 for 2 layers. Round two: share 50, nobody
    // exceeds it, so the loop stops. Final share 50 with 1 px extra, given from the bottom: {50,
    // 200, 51}.
    const int n = static_cast<int>(minimums.size());
    // A fixed list shorter than the minimums counts the missing entries as 0.
    const auto fixed_of = [&](int i) { return i < static_cast<int>(fixed.size()) ? fixed[i] : 0; };
    int left = std::max(0, room);
    // Fixed parts come off the room first; what is left never drops below zero.
    for (int i = 0; i < n; ++i) left = std::max(0, left - fixed_of(i));
    // The shared part of each layer: -1 while it still shares.
    QList<int> heights(n, -1);
    int sharing = n;
    // Each round fixes every layer whose minimum is above the share of the
    // ones still sharing; the share only falls, so this ends.
    for (bool changed = true; changed && sharing > 0;) {
        changed = false;
        const int share = left / sharing;
        for (int i = 0; i < n; ++i)
            if (heights[i] < 0 && minimums[i] - fixed_of(i) > share) {
                heights[i] = minimums[i] - fixed_of(i);
                left = std::max(0, left - heights[i]);
                --sharing;
                changed = true;
            }
    }
    if (sharing > 0) {
        const int share = left / sharing;
        int extra = left - share * sharing;
        // The remainder of the division goes one pixel each to the sharing layers, from the last
        // one upward.
        for (int i = n - 1; i >= 0; --i)
            if (heights[i] < 0) {
                heights[i] = share + (extra > 0 ? 1 : 0);
                if (extra > 0) --extra;
            }
    }
    // Fixed parts are added back, so each result is a whole layer height.
    for (int i = 0; i < n; ++i) heights[i] += fixed_of(i);
    return heights;
}

// A splitter honours the larger of the set minimum and the minimum size hint; null gives 0.
int min_height(const QWidget* w) { return w ? std::max(w->minimumHeight(), w->minimumSizeHint().height()) : 0; }

int fixed_height(const QWidget* layer) {
    if (!layer) return 0;
    // findChild searches all descendants and takes the first scroll area it finds.
    const auto* scroll = layer->findChild<const QScrollArea*>();
    return std::max(0, min_height(layer) - (scroll ? min_height(scroll) : 0));
}

namespace {

// True when the widget would show whenever its window does, whatever the window's own state.
bool shown_in_window(const QWidget* w) { return w && w->isVisibleTo(w->window()); }

}  // namespace

Columns::Columns(QSplitter* body, QSplitter* right, QObject* parent) : QObject(parent), _body(body), _right(right) {}

void Columns::set_layers(QWidget* side, QWidget* grade, QWidget* board, QToolButton* side_toggle,
                         QToolButton* grade_toggle, QToolButton* board_toggle) {
    _layers = {side, grade, board};
    _toggles = {side_toggle, grade_toggle, board_toggle};
}

void Columns::add_zone(const QString& key, QWidget* widget) {
    _zones.emplace_back(key, widget);
    // The ring becomes a child of the zone's widget, so it is destroyed with that widget.
    if (widget) _rings[key] = new VongSang(widget);
}

VongSang* Columns::ring(const QString& key) const {
    const auto it = _rings.find(key);
    // The QPointer reads null once the ring has been destroyed with its zone.
    return it == _rings.end() ? nullptr : it->second.data();
}

QString Columns::_vung_cua(const QObject* obj) const {
    // Only widgets in the body's window count. Zones are tried in the order they were added, so
    // the first shown zone that is or contains the widget wins.
    if (!obj || !obj->isWidgetType() || !_body) return {};
    const auto* w = static_cast<const QWidget*>(obj);
    if (w->window() != _body->window()) return {};
    for (const auto& [key, zone] : _zones)
        if (zone && shown_in_window(zone) && (zone == w || zone->isAncestorOf(w))) return key;
    return {};
}

void Columns::_dat_vung(const QString& key) {
    // With no rings, nothing happens and _vung keeps its value.
    if (_rings.empty()) return;
    QString zone_key = key;
    const auto it = std::find_if(_zones.begin(), _zones.end(), [&](const auto& z) { return z.first == key; });
    // An unknown key, or a zone that is not shown, falls back to "xem".
    if (it == _zones.end() || !shown_in_window(it->second)) zone_key = QStringLiteral("xem");
    _vung = zone_key;
    for (const auto& [k, zone] : _zones)
        if (VongSang* r = ring(k)) r->sang(k == zone_key && shown_in_window(zone));
}

void Columns::_fit_body(bool slide) {
    // The left slot always gets 0. Each visible handle's width comes off. The right-hand column
    // gets _right_w unless it is hidden or sliding out. The centre takes the rest, never less than
    // CENTRE_MIN. Example: width 1200, two 4 px handles, right shown at 416, gives {0, 776, 416}.
    if (!_body || _body->count() < 3) return;
    const int total = _body->width();
    if (total <= 0) return;
    int handles = 0;
    for (int i = 1; i < _body->count(); ++i)
        if (!_body->handle(i)->isHidden()) handles += _body->handleWidth();
    const int side = (_right && !_right->isHidden() && _an_cot != _right) ? _right_w : 0;
    const int left = 0;
    const int room = total - handles - side;
    const int centre = std::max(CENTRE_MIN, room - left);
    const QList<int> target{left, centre, side};
    // Equal sizes return early, so a running slide is not restarted for nothing.
    if (_body->sizes() == target) return;
    // A resize during a slide re-aims the slide instead of cutting it short.
    if (slide || _anim)
        _truot(target);
    else
        _body->setSizes(target);
}

void Columns::_truot(const QList<int>& target) {
    const QList<int> start = _body->sizes();
    // A target of another length cannot be animated; it is applied at once.
    if (start.size() != target.size()) {
        _body->setSizes(target);
        return;
    }
    if (_anim) {
        // The limits saved by the slide stopped here stay saved.
        _anim->stop();
        _anim->deleteLater();
        _anim = nullptr;
    }
    struct Move {
        int index;
        QWidget* col;
        int from;
        int to;
    };
    std::vector<Move> moves;
    // Only the first and last columns move; the centre absorbs the difference.
    for (const int i : {0, static_cast<int>(start.size()) - 1}) {
        QWidget* col = _body->widget(i);
        // A column keeps moving while its limits are still saved, even if unchanged, so a re-aimed
        // slide still covers it. Limits are saved only the first time, which keeps the originals.
        if (start[i] == target[i] && !_gioi_han.count(col)) continue;
        if (!_gioi_han.count(col)) _gioi_han[col] = {col->minimumWidth(), col->maximumWidth()};
        moves.push_back({i, col, start[i], target[i]});
    }
    if (moves.empty()) {
        _body->setSizes(target);
        return;
    }
    QWidget* page = _body->parentWidget();
    for (const Move& m : moves) {
        QPointer<BongCot>& shot = _bong[m.col];
        // A column heading to a positive width loses any snapshot, since it is coming back. A
        // snapshot is made once, only for a column shrinking to 0 from a positive width.
        if (m.to > 0) {
            delete shot.data();
            continue;
        }
        if (shot || m.from <= 0 || !page) continue;
        // The picture keeps the column's look as it leaves, cut at its outer
        // edge rather than re-flowing the controls.
        shot = new BongCot(m.col->grab().toImage(), m.index == 0, page);
        // Placed in the page's coordinates: the body's top-left plus the column's top-left within
        // the body.
        shot->setGeometry(QRect(_body->geometry().topLeft() + m.col->geometry().topLeft(), m.col->size()));
        shot->show();
        shot->raise();
    }
    for (const Move& m : moves) {
        // Capping the maximum width at the start width stops the splitter from widening the column
        // past the animated value.
        m.col->setMinimumWidth(0);
        m.col->setMaximumWidth(std::max(0, m.from));
    }
    int start_total = 0;
    // The starting total is kept so that each frame gives the centre whatever the side columns
    // leave. Example: start {0, 776, 416} sliding the right column to 0, at eased value 0.5, gives
    // {0, 984, 208}.
    for (const int s : start) start_total += s;

    auto* anim = new QVariantAnimation(this);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(TRUOT_MS);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim, &QVariantAnimation::valueChanged, this, [this, start, moves, start_total](const QVariant& v) {
        if (!_body) return;
        const double k = v.toDouble();
        QList<int> sizes = start;
        for (const Move& m : moves) {
            const int w = std::max(0, static_cast<int>(std::lround(m.from + (m.to - m.from) * k)));
            m.col->setMaximumWidth(w);
            sizes[m.index] = w;
        }
        int others = 0;
        for (int i = 0; i < sizes.size(); ++i)
            if (i != 1) others += sizes[i];
        sizes[1] = std::max(0, start_total - others);
        _body->setSizes(sizes);
        for (const Move& m : moves)
            if (BongCot* shot = _bong[m.col]) {
                const QRect g = m.col->geometry().translated(_body->geometry().topLeft());
                // The snapshot follows the column's position and shrinks with its maximum width,
                // cutting the picture at its outer edge.
                shot->setGeometry(g.x(), g.y(), m.col->maximumWidth(), g.height());
            }
    });
    connect(anim, &QVariantAnimation::finished, this, &Columns::_end_slide);
    _anim = anim;
    anim->start();
}

void Columns::_end_slide() {
    // Order matters: limits are restored and _an_cot is cleared before the refit, so a column that
    // has just been hidden gets width 0.
    for (auto& [col, shot] : _bong) delete shot.data();
    _bong.clear();
    if (_anim) _anim->deleteLater();
    _anim = nullptr;
    if (_an_cot) {
        for (const QPointer<QWidget>& layer : _an_tang)
            if (layer) layer->hide();
        _an_cot->hide();
    }
    _an_cot = nullptr;
    _an_tang.clear();
    for (const auto& [col, limits] : _gioi_han) {
        col->setMinimumWidth(limits.first);
        col->setMaximumWidth(limits.second);
    }
    _gioi_han.clear();
    _fit_body(false);
}

void Columns::_remember_board_width() {
    // Widths are ignored during a slide and while the column is hidden, so the remembered width is
    // always a width the user set.
    if (_anim || !_right || _right->isHidden() || !_body) return;
    const QList<int> sizes = _body->sizes();
    if (sizes.size() == 3 && sizes[2] > 0) _right_w = sizes[2];
}

bool Columns::layer_shown(const QWidget* layer) const {
    if (!layer || layer->isHidden()) return false;
    // A layer queued to hide when the slide ends already counts as hidden.
    return std::none_of(_an_tang.begin(), _an_tang.end(), [&](const QPointer<QWidget>& t) { return t == layer; });
}

void Columns::_fit_right(bool slide) {
    if (!_right) return;
    std::vector<QWidget*> shown;
    for (const QPointer<QWidget>& layer : _layers)
        if (layer && !layer->isHidden()) shown.push_back(layer);
    // While this column slides out, its visibility is left to _end_slide.
    if (_an_cot != _right) {
        if (!shown.empty() && _right->isHidden()) {
            if (slide) {
                // Comes in from nothing: the slide widens it from 0.
                if (!_gioi_han.count(_right)) _gioi_han[_right] = {_right->minimumWidth(), _right->maximumWidth()};
                // Minimum and maximum width 0 make the column start closed, so _fit_body's slide
                // widens it from nothing.
                _right->setMinimumWidth(0);
                _right->setMaximumWidth(0);
            }
            _right->show();
        } else if (shown.empty() && !_right->isHidden()) {
            _right->hide();
        }
    }
    // A single layer fills the column, so heights are shared only between two or more. Hidden
    // layers get 0.
    if (shown.size() >= 2) {
        // Each layer's part that does not scroll, such as the settings
        // layer's readout, Copy GIF and Export GIF, is given first; the
        // scrolling parts share what is left.
        std::vector<int> minimums, fixed;
        for (QWidget* layer : shown) {
            minimums.push_back(min_height(layer));
            fixed.push_back(fixed_height(layer));
        }
        const int handles = _right->handleWidth() * (static_cast<int>(shown.size()) - 1);
        const QList<int> shares = share_heights(_right->height() - handles, minimums, fixed);
        QList<int> heights;
        for (int i = 0; i < _right->count(); ++i) {
            const auto at = std::find(shown.begin(), shown.end(), _right->widget(i));
            heights << (at != shown.end() ? shares[static_cast<int>(at - shown.begin())] : 0);
        }
        _right->setSizes(heights);
    }
    _fit_body(slide);
}

void Columns::_giau_tang(QWidget* layer) {
    if (!layer || !_right) return;
    const bool others = std::any_of(_layers.begin(), _layers.end(),
                                    [&](const QPointer<QWidget>& l) { return l && l != layer && layer_shown(l); });
    // When another layer stays shown, or the column is already hidden, the layer hides at once
    // with no slide.
    if (others || _right->isHidden()) {
        layer->hide();
        _fit_right(false);
        return;
    }
    // The last layer: the column slides out and hides with it at the end.
    _an_cot = _right;
    // The layer stays visible during the slide, so the column keeps its look as it leaves.
    _an_tang.push_back(layer);
    _fit_body(true);
}

void Columns::_toggle_layer(QWidget* layer, bool on) {
    if (!layer) return;
    // The toggle is synced even when the layer already matches `on`.
    if (on != layer_shown(layer)) {
        if (on) {
            if (_an_cot) {
                // Shown again while sliding out: the slide turns back, and any
                // other layer that was leaving goes now.
                for (const QPointer<QWidget>& t : _an_tang)
                    if (t && t != layer) t->hide();
                _an_tang.clear();
                _an_cot = nullptr;
            }
            layer->show();
            // _fit_right(true) ends in _fit_body(true). With _an_cot cleared, the column gets its
            // width back, and a running slide is re-aimed rather than cut short.
            _fit_right(true);
        } else {
            _giau_tang(layer);
        }
    }
    _follow_toggle(layer, on);
}

void Columns::_toggle_side(bool on) {
    // Index 0 is the settings layer; _toggle_board below uses index 2, the board.
    if (!_layers.empty()) _toggle_layer(_layers[0], on);
}

void Columns::_toggle_board(bool on) {
    if (_layers.size() == 3) _toggle_layer(_layers[2], on);
}

void Columns::_follow_toggle(QWidget* layer, bool on) {
    if (_layers.size() != 3 || _toggles.size() != 3) return;
    QToolButton* toggle = layer == _layers[0]   ? _toggles[0].data()
                          : layer == _layers[1] ? _toggles[1].data()
                          : layer == _layers[2] ? _toggles[2].data()
                                                : nullptr;
    // The toggle's own signal comes back here and finds nothing to do; the
    // menu items that follow the toggle hear it.
    if (toggle && toggle->isChecked() != on) toggle->setChecked(on);
}

}  // namespace morvane::ui
