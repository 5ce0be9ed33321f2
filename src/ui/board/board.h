#pragma once
// The clip board panel: the GIFs kept during the run as a grid of tiles,
// newest first. It shows the window's list and turns the user's requests into
// signals; the window carries them out.
#include <QFrame>
#include <QTimer>
#include <QWidget>
#include <array>
#include <vector>

#include "ui/board/clip.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace morvane::board {

class ClipTile;

// Three stops (3, 4, 5 columns) on a short track.
class GridSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<int, 3> STOPS{3, 4, 5};

    explicit GridSlider(QWidget* parent = nullptr);
    int value() const { return STOPS[_i]; }
    // Moves to the stop of `cols` without emitting.
    void set_value(int cols);
    // x of stop `i` in the current width.
    double stop_x(int i) const;

signals:
    void changed(int cols);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void _pick(double x);
    int _i = 0;
};

class ClipboardPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int RESIZE_MS = 40;

    explicit ClipboardPanel(const std::vector<Clip>& clips = {}, QWidget* parent = nullptr);

    // Rebuilds every tile from `clips` (oldest first; shown newest first).
    void refill(const std::vector<Clip>& clips);
    // Changes the grid to `n` columns (3, 4 or 5).
    void set_cols(int n);
    int cols() const { return _cols; }
    // The width a tile should have now.
    int tile_width() const;
    // The width the tiles have.
    int current_tile_width() const { return _tile_w; }
    // Animates or freezes every tile and remembers the choice.
    void set_animated(bool on);
    bool animated() const { return _animated; }
    void stop_all();
    void start_all();
    // Stops the animation of the tiles showing `path` and lets go of the file.
    void stop_clip(const QString& path);

    const std::vector<ClipTile*>& tiles() const { return _tiles; }
    QLabel* empty_label() const { return _empty; }
    QLabel* grid_label() const { return _grid_label; }
    GridSlider* grid_slider() const { return _slider; }
    QToolButton* play_toggle() const { return _play; }
    QPushButton* clear_button() const { return _clear; }
    QScrollArea* scroll_area() const { return _scroll; }
    QGridLayout* grid() const { return _grid; }
    QTimer& resize_timer() { return _resize_timer; }

signals:
    void copy_again(const morvane::board::Clip& clip);
    void save_as(const morvane::board::Clip& clip);
    void remove(const morvane::board::Clip& clip);
    void clear_all();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void _clear_tiles();
    void _on_resized();
    void _fit_empty_note();
    void _sync_toggle();

    std::vector<Clip> _clips;
    std::vector<ClipTile*> _tiles;
    int _cols = DEFAULT_COLS;
    int _tile_w = 0;
    bool _animated = false;
    QTimer _resize_timer;

    QLabel* _grid_label = nullptr;
    GridSlider* _slider = nullptr;
    QToolButton* _play = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QGridLayout* _grid = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _clear = nullptr;
};

}  // namespace morvane::board
