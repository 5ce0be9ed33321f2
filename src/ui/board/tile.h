#pragma once
// One entry of the clip board: its thumbnail (animated or frozen on the first
// frame), its name and the action strip a right-click shows.
#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QSize>
#include <functional>
#include <optional>

#include "common/textfmt.h"
#include "ui/board/clip.h"

class QDrag;
class QMimeData;
class QMovie;
class QToolButton;

namespace morvane::board {

// What a drag out of the board carries: the file's URL (as a list of file
// URLs) and the marker type BOARD_DRAG with the content "1".
QMimeData* drag_data(const QString& path);

// The board's own size text: from 1 MiB on in MB with one decimal and the
// interface language's decimal mark, below in whole KB (no GB step).
QString board_size(qint64 bytes, QChar mark = decimal_mark());

// The thumbnail: shows the animation and drags its file out.
class DragThumb : public QLabel {
    Q_OBJECT
public:
    explicit DragThumb(const QString& path, QWidget* parent = nullptr);
    const QString& path() const { return _path; }

    // Runs a drag that is ready to go (its data and image set) offering
    // `actions`, and answers the action taken. Tests replace it to look at
    // the drag without the platform's drag loop.
    std::function<Qt::DropAction(QDrag&, Qt::DropActions actions)> run_drag;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString _path;
    std::optional<QPoint> _press;
};

class ClipTile : public QFrame {
    Q_OBJECT
public:
    ClipTile(const Clip& clip, int width, bool animated, QWidget* parent = nullptr);
    ~ClipTile() override;

    const Clip& clip() const { return _clip; }
    // Sizes the tile to `w` px wide: the thumbnail box, the animation inside
    // it (keeping the GIF's aspect), the elided name and the strip.
    void set_tile_width(int w);
    int tile_width() const { return _w; }
    // Plays the animation in a loop, or stops it on its first frame.
    void set_animated(bool on);
    bool animated() const { return _animated; }
    // Stops the animation and lets go of the file (before it is deleted).
    void release();

    DragThumb* thumb() const { return _thumb; }
    QMovie* movie() const { return _movie; }
    QLabel* name_label() const { return _name; }
    QWidget* action_strip() const { return _acts; }
    // The three buttons of the strip: copy again, save as, remove.
    QToolButton* button(int i) const { return _buttons[i]; }

signals:
    void copy_again(const morvane::board::Clip& clip);
    void save_as(const morvane::board::Clip& clip);
    void remove(const morvane::board::Clip& clip);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void _show_strip();
    void _place_strip();

    Clip _clip;
    int _w = 0;
    bool _animated = false;
    QSize _frame;  // the GIF's first frame; empty when it cannot be read
    DragThumb* _thumb = nullptr;
    QMovie* _movie = nullptr;
    QLabel* _name = nullptr;
    QWidget* _acts = nullptr;
    QToolButton* _buttons[3] = {};
};

}  // namespace morvane::board
