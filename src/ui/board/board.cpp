/*
 * Builds the clip board panel and its three-stop column slider. The panel keeps its own copy of
 * the clips and rebuilds one ClipTile per clip whose file still exists, newest first, into a grid
 * whose row 0 holds the empty note. Each tile's copy, save and remove requests are passed on as
 * the panel's own signals. Resizes are gathered by a single-shot timer before tile widths change.
 * Showing the panel starts the tiles' animation and hiding stops it, and the play toggle's choice
 * is stored in the settings under "board_animate".
 */
#include "ui/board/board.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "look/icons.h"
#include "look/theme.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/board/tile.h"

namespace morvane::board {

// ---- GridSlider

GridSlider::GridSlider(QWidget* parent) : QWidget(parent) {
    // stop_x depends on this width: at 84 px the stops sit at x 7, 42 and 77.
    setFixedSize(84, 20);
    setCursor(Qt::PointingHandCursor);
}

void GridSlider::set_value(int cols) {
    // A count that is not one of the stops leaves the slider as it is.
    const auto it = std::find(STOPS.begin(), STOPS.end(), cols);
    if (it == STOPS.end()) return;
    const int i = static_cast<int>(it - STOPS.begin());
    if (i == _i) return;
    _i = i;
    update();
}

// A 7 px margin on each side, with the three stops spread evenly over the rest.
double GridSlider::stop_x(int i) const { return 7 + (width() - 14) * i / 2.0; }

void GridSlider::_pick(double x) {
    // Nearest stop; the lower one on a tie.
    int best = 0;
    // For example, x = 60 is 53, 18 and 17 px from the stops, so stop 2 (5 columns) wins.
    for (int i = 1; i < static_cast<int>(STOPS.size()); ++i)
        if (std::abs(x - stop_x(i)) < std::abs(x - stop_x(best))) best = i;
    if (best == _i) return;
    _i = best;
    update();
    // Only a change of stop emits, so a drag within one stop's reach emits nothing.
    emit changed(STOPS[_i]);
}

void GridSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) _pick(e->position().x());
    e->accept();
}

void GridSlider::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) _pick(e->position().x());
    e->accept();
}

void GridSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor track(look::TRACK), accent(look::ACCENT);
    const double cy = height() / 2.0;
    const double x0 = stop_x(0), x2 = stop_x(2), xi = stop_x(_i);
    p.setBrush(track);
    // The full track runs from the first to the last stop; the accent part ends at the current
    // stop and is at least 1 px wide, so it still shows at stop 0.
    p.drawRoundedRect(QRectF(x0, cy - 1.5, x2 - x0, 3), 1.5, 1.5);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(x0, cy - 1.5, std::max(1.0, xi - x0), 3), 1.5, 1.5);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i <= _i ? accent : track);
        p.drawEllipse(QPointF(stop_x(i), cy), 2.6, 2.6);
    }
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(xi, cy), 5.5, 5.5);
}

// ---- ClipboardPanel

ClipboardPanel::ClipboardPanel(const std::vector<Clip>& clips, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("BoardPanel"));
    setMinimumWidth(300);
    // Tiles animate only if the stored choice says so; it is off when nothing was stored.
    _animated = settings::get_bool("board_animate", false);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::PAD, look::PAD, look::PAD, look::GAP);
    col->setSpacing(look::GAP);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* title = new QLabel(i18n::t("board.title"));
    title->setObjectName(QStringLiteral("GroupTitle"));
    head->addWidget(title);
    head->addStretch(1);
    _grid_label = new QLabel;
    _grid_label->setObjectName(QStringLiteral("PresetNote"));
    head->addWidget(_grid_label);
    _slider = new GridSlider;
    _slider->setToolTip(i18n::t("board.grid_tip"));
    head->addWidget(_slider);
    _play = new QToolButton;
    _play->setObjectName(QStringLiteral("TileAct"));
    _play->setCheckable(true);
    _play->setIconSize(QSize(16, 16));
    head->addWidget(_play);
    col->addLayout(head);

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("SideScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(true);
    _scroll->setMinimumHeight(look::LAYER_SCROLL_MIN);  // the right-hand column's layers share its height
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("SideContent"));
    _grid = new QGridLayout(_content);
    _grid->setContentsMargins(0, 0, 8, 0);
    _grid->setSpacing(look::TIGHT);
    _grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    _empty = new QLabel(i18n::t("board.empty"));
    _empty->setObjectName(QStringLiteral("Muted"));
    _empty->setWordWrap(true);
    _empty->setAlignment(Qt::AlignCenter);
    // The note takes row 0 across five columns; tiles start at row 1.
    _grid->addWidget(_empty, 0, 0, 1, 5);
    _scroll->setWidget(_content);
    col->addWidget(_scroll, 1);

    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    _clear = new QPushButton(i18n::t("board.clear"));
    _clear->setObjectName(QStringLiteral("TinyGhost"));
    foot->addWidget(_clear);
    col->addLayout(foot);

    // _cols starts at DEFAULT_COLS, which matches the slider's first stop, so this reads "3×3".
    _grid_label->setText(QStringLiteral("%1×%1").arg(_cols));
    _resize_timer.setSingleShot(true);
    _resize_timer.setInterval(RESIZE_MS);
    connect(&_resize_timer, &QTimer::timeout, this, &ClipboardPanel::_on_resized);
    connect(_slider, &GridSlider::changed, this, &ClipboardPanel::set_cols);
    connect(_play, &QToolButton::clicked, this, [this](bool on) { set_animated(on); });
    connect(_clear, &QPushButton::clicked, this, &ClipboardPanel::clear_all);
    // The panel is hidden before the first refill, so the first tiles are built frozen and start
    // when the panel is shown.
    _sync_toggle();
    hide();
    refill(clips);
}

int ClipboardPanel::tile_width() const {
    // For example, a 300 px viewport, a spacing of 4 and 3 columns give (300 − 6 − 8) / 3 = 95,
    // inside [72, 260].
    const int room = _scroll->viewport()->width() - 6 - _grid->spacing() * (_cols - 1);
    return std::clamp(room / _cols, MIN_TILE, MAX_TILE);
}

void ClipboardPanel::_clear_tiles() {
    for (ClipTile* t : _tiles) {
        // Releasing first stops the tile's movie and lets go of its file before the tile is
        // deleted later.
        t->release();
        _grid->removeWidget(t);
        t->hide();
        // A tile may be inside its own button's signal: delete it later.
        t->deleteLater();
    }
    _tiles.clear();
}

void ClipboardPanel::refill(const std::vector<Clip>& clips) {
    // set_cols passes _clips itself, and the address check skips copying the vector onto itself.
    if (&clips != &_clips) _clips = clips;
    _clear_tiles();
    _empty->setVisible(_clips.empty());
    _tile_w = tile_width();
    int i = 0;
    // Clips whose file is gone are skipped without advancing i, so the grid has no holes.
    for (auto it = _clips.rbegin(); it != _clips.rend(); ++it) {
        if (!QFileInfo::exists(it->path)) continue;
        // A hidden board decodes nothing; showing it starts the tiles.
        auto* tile = new ClipTile(*it, _tile_w, _animated && isVisible(), _content);
        connect(tile, &ClipTile::copy_again, this, &ClipboardPanel::copy_again);
        connect(tile, &ClipTile::save_as, this, &ClipboardPanel::save_as);
        connect(tile, &ClipTile::remove, this, &ClipboardPanel::remove);
        // With 3 columns, the fifth shown tile (i = 4) goes to row 2, column 1.
        _grid->addWidget(tile, 1 + i / _cols, i % _cols);
        _tiles.push_back(tile);
        ++i;
    }
}

void ClipboardPanel::set_cols(int n) {
    if (std::find(GridSlider::STOPS.begin(), GridSlider::STOPS.end(), n) == GridSlider::STOPS.end()) return;
    _slider->set_value(n);
    _grid_label->setText(QStringLiteral("%1×%1").arg(n));
    // The slider and the label are updated even when the count is unchanged, so both agree with a
    // count set from outside.
    if (n == _cols) return;
    _cols = n;
    // Positions change: every tile is rebuilt at the new width.
    refill(_clips);
}

void ClipboardPanel::set_animated(bool on) {
    _animated = on;
    // The choice is stored, so the next panel starts the same way.
    settings::set("board_animate", on);
    _sync_toggle();
    for (ClipTile* t : _tiles) t->set_animated(on);
}

void ClipboardPanel::_sync_toggle() {
    // While its checked state is set to follow _animated, the button emits nothing.
    const QSignalBlocker quiet(_play);
    _play->setChecked(_animated);
    _play->setIcon(look::icon(QString::fromLatin1(_animated ? "pause" : "play"), look::Tint(look::TEXT_DIM), 16));
    _play->setToolTip(i18n::t(_animated ? "board.pause" : "board.resume"));
}

void ClipboardPanel::stop_all() {
    // _animated is left unchanged, so start_all brings back the user's choice.
    for (ClipTile* t : _tiles) t->set_animated(false);
}

void ClipboardPanel::start_all() {
    for (ClipTile* t : _tiles) t->set_animated(_animated);
}

void ClipboardPanel::stop_clip(const QString& path) {
    // Paths are compared in absolute form, so a relative spelling of the same file matches.
    const QString abs = QFileInfo(path).absoluteFilePath();
    for (ClipTile* t : _tiles)
        if (QFileInfo(t->clip().path).absoluteFilePath() == abs) t->release();
}

void ClipboardPanel::_fit_empty_note() {
    // The note spans the board, so its lines centre on the board: left at its
    // own narrow width, a wrapped line sat off-centre and read as starting
    // with a space.
    const int room = _scroll->viewport()->width() - _grid->contentsMargins().right();
    // Before the first layout the viewport may have no width, and the note keeps its size.
    if (room > 0) _empty->setFixedWidth(room);
}

void ClipboardPanel::_on_resized() {
    _fit_empty_note();
    const int w = tile_width();
    // A change of 2 px or less keeps the tiles at the width they have.
    if (std::abs(w - _tile_w) <= 2) return;
    _tile_w = w;
    for (ClipTile* t : _tiles) t->set_tile_width(w);
    // Place the cells for the new width now, not at the next pass of the
    // event loop, so no paint shows the tiles overlapping.
    _grid->activate();
}

void ClipboardPanel::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    // Each resize restarts the 40 ms timer, so a burst of resizes runs _on_resized once, after the
    // burst ends.
    _resize_timer.start();
}

void ClipboardPanel::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    _fit_empty_note();
    start_all();
    _resize_timer.start();
}

void ClipboardPanel::hideEvent(QHideEvent* e) {
    QFrame::hideEvent(e);
    stop_all();
}

}  // namespace morvane::board
