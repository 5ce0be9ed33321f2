#pragma once
// The strip under the preview: the whole clip as thumbnail tiles under a time
// ruler, the playhead, and the IN and OUT frames of the range that becomes the
// GIF. It works in whole frame numbers (indices into the clip's frame table),
// zooms down to MIN_VISIBLE frames and pans with the middle button.
//
// It owns only its own view state: the window hands it the clip's shape, the
// range (a copy of the session's), the playhead, thumbnails and the proxy's
// progress, and learns what the user did through the signals. A handle drag
// only reports the frame under the pointer; the range comes back through
// set_trim. GUI thread only.
#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/widgets/timeline_text.h"

class QMenu;
class QMimeData;

namespace morvane::ui {

class Timeline : public QWidget {
    Q_OBJECT
public:
    static constexpr int PAD = 16;             // left and right margin of the strip, px
    static constexpr int RULER_H = 22;         // ruler band above the strip, px
    static constexpr int STRIP_H = 62;         // strip height; also the height thumbnails are decoded at
    static constexpr int GRAB = 12;            // a press this close to IN or OUT takes the handle, px
    static constexpr int MIN_VISIBLE = 12;     // fewest frames the zoomed view shows
    static constexpr int TILE_CAP = 600;       // most thumbnail tiles kept
    static constexpr double TILE_AHEAD = 1.0;  // view widths built beyond each side of the view
    static constexpr int HANDLE_W = 11;        // width of the IN and OUT bars, inside the range, px
    static constexpr int GRIP = 4;             // a press this close to a bar's grip line takes the handle, px
    static constexpr int HEAD_GRAB = 6;        // ... else one this close to the playhead takes the playhead, px

    struct Speed {
        double value;
        QString label;
    };
    // The GIF speeds with their menu labels.
    static const std::vector<Speed>& SPEEDS();
    // File endings accepted when a file is dropped here.
    static const QStringList& DUOI();

    explicit Timeline(QWidget* parent = nullptr);
    ~Timeline() override;

    // ---- Called by the window ----
    // A new clip: the whole clip shown selected, playhead at 0, no tiles, no veil, zoom 1.
    void set_clip(int total, double fps, double aspect);
    void set_pos(int frame);
    // The range to show: both ends clamped to the clip and kept in order,
    // repaint, nothing emitted.
    void set_trim(int in, int out);
    void set_zoom(double zoom, std::optional<int> anchor = std::nullopt);
    void ensure_visible(int frame);
    void set_build(double ratio);
    void set_speed(double speed, bool reverse);

    // ---- Thumbnail grid, on tile numbers anchored at frame 0 ----
    int thumb_count();
    double tile_step(int n) const;
    void mark_thumbs(int n);
    // First and last tile number covering the view and `ahead` view widths on
    // each side; (0, -1) without a grid.
    std::pair<int, int> tile_span(double ahead = 0) const;
    // Tiles of that span without an image, the middle of the view first.
    std::vector<int> missing_thumbs(double ahead) const;
    void set_thumb(int k, const QImage& image);
    const std::map<int, QImage>& thumbs() const { return _thumbs; }

    // ---- State ----
    int total() const { return _total; }
    int pos() const { return _pos; }
    int in_f() const { return _in_f; }
    int out_f() const { return _out_f; }
    double fps() const { return _fps; }
    double aspect() const { return _aspect; }
    double speed() const { return _speed; }
    bool reverse() const { return _reverse; }
    double build() const { return _build; }
    double zoom() const { return _zoom; }
    int view_start() const { return _view_start; }
    int sel_frames() const;
    int view_len() const;
    double max_zoom() const;
    std::optional<QString> hover() const { return _hover; }
    std::optional<QString> dragging() const { return _drag; }
    bool panning() const { return _pan_x.has_value(); }

    // ---- Geometry ----
    QRectF strip_rect() const;
    double x_of(int frame) const;
    int frame_at(double x) const;
    // "in", "out" or "head" under x.
    QString _hit(double x) const;

    // ---- Ruler ----
    // The ruler's view as painted: the font's widths and the interface's decimal mark.
    RulerView ruler_view() const;

    // The badge text: length, speed when not 100 %, the reverse tag.
    QString badge_text() const;
    // Where the badge goes: inside the range when it fits there, else beside it.
    QRectF badge_box() const { return _badge_box(); }
    // The speed menu, ticked at the current speed; choosing emits speedPicked.
    std::unique_ptr<QMenu> speed_menu();
    // The file a drag carries when its name has one of the DUOI endings.
    static QString drop_path(const QMimeData* data);

signals:
    void fileDropped(const QString& path);
    void seeked(int frame);
    // The user drags the IN or OUT handle: the frame under the pointer.
    void inDragged(int frame);
    void outDragged(int frame);
    void scrubStarted();
    void scrubEnded();
    void viewMoved();
    void speedPicked(double speed);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void _centre_on(int frame);
    void _apply(double x);
    void _end_drag();
    // Everything but the playhead comes in two layers painted one over the
    // other: the ground (ruler, strip, tiles, veil), which changes with the
    // view, the tiles and the proxy, and the top (dimmed outside of the range,
    // the strip's corners cut, range, handles, badge), which a trim drag or a
    // hover changes on its own.
    void _paint_ground(QPainter& p) const;
    // columns: where the top is being repainted; empty for everywhere.
    void _paint_top(QPainter& p, const QRegion& columns) const;
    std::vector<double> _ground_key(double scale) const;
    std::vector<double> _still_key(std::vector<double> ground) const;
    void _paint_ruler(QPainter& p) const;
    void _paint_tiles(QPainter& p) const;
    void _paint_range(QPainter& p) const;
    void _paint_badge(QPainter& p) const;
    QFont _badge_font() const;
    QRectF _badge_box() const;  // lays the badge's text out when it changed
    // Logical x spans the top layer paints differently for another range,
    // hover or badge text.
    std::vector<std::pair<double, double>> _top_spans() const;

    int _total = 1;  // frames of the clip; 1 means no clip
    int _pos = 0;    // playhead frame
    int _in_f = 0;
    int _out_f = 0;
    double _fps = 25.0;
    double _aspect = 16.0 / 9.0;
    double _speed = 1.0;
    bool _reverse = false;
    double _build = 1.0;  // fraction of the proxy built; 1 shows no veil
    double _zoom = 1.0;
    int _view_start = 0;
    std::map<int, QImage> _thumbs;  // tiles by number on the absolute grid
    double _tile_step = 0.0;        // frames per tile; 0: no grid yet
    int _thumb_n = 0;               // tiles across the visible strip
    std::optional<QString> _drag;   // "in", "out" or "head" while a button is held
    std::optional<double> _pan_x;   // pointer x at the start of a middle-button pan
    int _pan_from = 0;              // view_start at that moment
    std::optional<QString> _hover;  // hit code under the pointer
    // Laid-out texts of the ruler labels and the badge: laying text out is
    // most of a repaint's cost otherwise.
    mutable std::map<QString, QStaticText> _labels;
    mutable QStaticText _badge;
    // The ground layer as last painted and what it was painted from; a
    // change of the range or the hover starts from a copy of it.
    mutable QImage _ground;
    mutable std::vector<double> _ground_for;
    // All but the playhead as last painted, and what it was painted from: a
    // repaint for a moved playhead (playback, scrubbing) only copies it.
    mutable QImage _still;
    mutable std::vector<double> _still_for;
    mutable std::vector<std::pair<double, double>> _still_spans;  // _top_spans() of that paint
    int _thumbs_rev = 0;                                          // counts changes of _thumbs
};

}  // namespace morvane::ui
