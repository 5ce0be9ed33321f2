/*
 * Provides the parts of one board tile: the mime data for dragging a GIF out, a file size as text,
 * a thumbnail label that starts the drag, and the tile itself. A ClipTile owns a QMovie of the
 * clip, shown in its DragThumb, and sizes the thumbnail and the name from the width the panel
 * gives it. A right-click floats a three-button strip over the thumbnail; each button hides the
 * strip and emits copy_again, save_as or remove with the clip. release() stops and deletes the
 * movie; the destructor and the panel both call it.
 */
#include "ui/board/tile.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QMovie>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/textfmt.h"
#include "look/icons.h"
#include "look/theme.h"
#include "settings/i18n.h"

namespace morvane::board {

QMimeData* drag_data(const QString& path) {
    auto* data = new QMimeData;
    // The URL carries the absolute path, and the BOARD_DRAG entry marks the drag as coming from
    // the board.
    data->setUrls({QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())});
    data->setData(QString::fromLatin1(BOARD_DRAG), QByteArrayLiteral("1"));
    return data;
}

QString board_size(qint64 bytes, QChar mark) {
    // A negative size counts as 0. From 1 MiB up, sizes are shown in MB with one decimal (3 355
    // 443 bytes is 3.2); below that, in whole KB (512 000 bytes is 500 KB).
    bytes = std::max<qint64>(0, bytes);
    if (bytes >= 1048576) return vn(QString::number(bytes / 1048576.0, 'f', 1), mark) + QStringLiteral(" MB");
    return QString::number(round_even(bytes / 1024.0)) + QStringLiteral(" KB");
}

// ---- DragThumb

DragThumb::DragThumb(const QString& path, QWidget* parent) : QLabel(parent), _path(path) {
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::OpenHandCursor);
    setStyleSheet(QStringLiteral("background: black; border-radius: 6px; border: 1px solid %1;")
                      .arg(QString::fromLatin1(look::STROKE_SOFT)));
    // run_drag can be replaced; the default runs the drag with QDrag::exec, which returns only
    // when the drag ends.
    run_drag = [](QDrag& drag, Qt::DropActions actions) { return drag.exec(actions); };
}

void DragThumb::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        // A right-click belongs to the tile (its action strip).
        e->ignore();
        return;
    }
    _press = e->position().toPoint();
    e->accept();
}

void DragThumb::mouseMoveEvent(QMouseEvent* e) {
    // Only a left press on this thumbnail can start a drag.
    if (!_press) return;
    const QPoint d = e->position().toPoint() - *_press;
    if (d.manhattanLength() < QApplication::startDragDistance()) return;
    // Clearing the press point lets one press start at most one drag.
    _press.reset();
    // A file that is gone gives no drag.
    if (!QFileInfo(_path).isFile()) return;
    QDrag drag(this);
    drag.setMimeData(drag_data(_path));
    const QPixmap snap = grab();
    drag.setPixmap(snap);
    drag.setHotSpot(QPoint(snap.width() / 2, snap.height() / 2));
    setCursor(Qt::ClosedHandCursor);
    // Receivers copy the file, so a later removal from the board leaves
    // their copy alone.
    if (run_drag) run_drag(drag, Qt::CopyAction);
    setCursor(Qt::OpenHandCursor);
}

void DragThumb::mouseReleaseEvent(QMouseEvent* e) {
    _press.reset();
    QLabel::mouseReleaseEvent(e);
}

// ---- ClipTile

ClipTile::ClipTile(const Clip& clip, int width, bool animated, QWidget* parent) : QFrame(parent), _clip(clip) {
    setObjectName(QStringLiteral("Card"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(8);

    _thumb = new DragThumb(clip.path, this);
    _thumb->setToolTip(i18n::t("dyn.tile_tip", {{"spec", clip.spec}, {"size", board_size(clip.size)}}));
    col->addWidget(_thumb, 0, Qt::AlignHCenter);

    // The frame size comes from the file's header and is empty when the file cannot be read;
    // set_tile_width uses it to keep the GIF's aspect.
    _frame = QImageReader(clip.path).size();
    _movie = new QMovie(clip.path, QByteArray(), this);
    // With CacheAll every decoded frame is kept, so jumpToFrame(0) can return to the first frame.
    _movie->setCacheMode(QMovie::CacheAll);
    _thumb->setMovie(_movie);

    _name = new QLabel(this);
    _name->setObjectName(QStringLiteral("TileName"));
    _name->setAlignment(Qt::AlignCenter);
    _name->setToolTip(clip.name);
    col->addWidget(_name);

    // The strip floats over the thumbnail; it is outside the layout.
    _acts = new QWidget(this);
    _acts->setObjectName(QStringLiteral("TileActs"));
    _acts->setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(_acts);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    row->addStretch(1);
    const struct {
        const char* kind;
        const char* tip;
    } acts[3] = {{"copy", "tile.recopy"}, {"download", "tile.save"}, {"trash", "tile.drop"}};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(_acts);
        b->setObjectName(QStringLiteral("TileAct"));
        b->setIcon(look::icon(QString::fromLatin1(acts[i].kind), look::Tint(look::TEXT), 15));
        b->setIconSize(QSize(15, 15));
        b->setToolTip(i18n::t(acts[i].tip));
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
        // The order of _buttons matters: index 0 copies, 1 saves and 2 removes, as the connections
        // below expect.
        _buttons[i] = b;
    }
    row->addStretch(1);
    _acts->hide();
    connect(_buttons[0], &QToolButton::clicked, this, [this] {
        _acts->hide();
        emit copy_again(_clip);
    });
    connect(_buttons[1], &QToolButton::clicked, this, [this] {
        _acts->hide();
        emit save_as(_clip);
    });
    connect(_buttons[2], &QToolButton::clicked, this, [this] {
        _acts->hide();
        emit remove(_clip);
    });

    // These come last because both need the movie, the name label and the strip to exist.
    set_tile_width(width);
    set_animated(animated);
}

ClipTile::~ClipTile() { release(); }

void ClipTile::set_tile_width(int w) {
    _w = w;
    // For example, w = 95 gives a 79 px box whose height comes from 79 × 9 / 16 ≈ 44.4.
    const int tw = std::max(60, w - 16);
    const int th = std::max(34, static_cast<int>(round_even(tw * 9.0 / 16.0)));
    _thumb->setFixedSize(tw, th);
    if (_movie) {
        // Fit inside the box, keeping the GIF's own aspect; a GIF that cannot
        // be read takes the box itself.
        QSize fit(tw, th);
        if (!_frame.isEmpty()) {
            // A 400×400 GIF in a 79×44 box scales by 0.11 to 44×44.
            const double s = std::min(double(tw) / _frame.width(), double(th) / _frame.height());
            fit = QSize(std::max(2, int(_frame.width() * s)), std::max(2, int(_frame.height() * s)));
        }
        _movie->setScaledSize(fit);
        // A frozen movie shows its first frame again at the new size.
        if (!_animated) _movie->jumpToFrame(0);
    }
    setFixedWidth(w);
    // The name is shortened in the middle to fit w − 18 px, but never to less than 40 px.
    const int room = std::max(40, w - 18);
    _name->setText(_name->fontMetrics().elidedText(_clip.name, Qt::ElideMiddle, room));
    if (_acts->isVisible()) _place_strip();
}

void ClipTile::set_animated(bool on) {
    _animated = on;
    if (!_movie) return;
    if (on) {
        // A movie that is already running is left alone.
        if (_movie->state() != QMovie::Running) _movie->start();
        return;
    }
    // Frozen: always the first frame, never the frame where it stopped.
    _movie->stop();
    _movie->jumpToFrame(0);
}

void ClipTile::release() {
    // Calling this again does nothing, so the panel's release and the destructor's do not clash.
    if (!_movie) return;
    _movie->stop();
    // The thumbnail lets go of the movie before it is deleted, so the label never holds a deleted
    // movie.
    _thumb->setMovie(nullptr);
    delete _movie;
    _movie = nullptr;
}

void ClipTile::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        _show_strip();
        e->accept();
        return;
    }
    QFrame::mousePressEvent(e);
}

void ClipTile::leaveEvent(QEvent* e) {
    _acts->hide();
    QFrame::leaveEvent(e);
}

void ClipTile::_show_strip() {
    _place_strip();
    _acts->show();
    _acts->raise();
}

void ClipTile::_place_strip() {
    // The layout is applied first so the thumbnail's geometry is current before it is read.
    if (layout()) layout()->activate();
    const QRect t = _thumb->geometry();
    const int h = std::min(t.height(), _acts->sizeHint().height());
    // The strip spans the thumbnail's width, is no taller than the thumbnail, and its bottom sits
    // 4 px above the thumbnail's bottom edge.
    _acts->setGeometry(t.left(), t.bottom() + 1 - 4 - h, t.width(), h);
}

}  // namespace morvane::board
