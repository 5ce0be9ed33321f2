#pragma once
// The preview surface in the centre of the window. It paints the frame the
// playback code hands it, letterboxed, after passing it through the same
// adjustment renderer the GIF export uses, so the preview shows what the GIF
// will show. In crop mode the crop box is dragged on it with the mouse; a
// video file dropped on it is reported for opening; a short ring flashes when
// a still frame has been saved.
//
// It holds no clip logic: frames come in through set_image, adjustments
// through set_grade, and it reports back through its signals only.
//
// With a trimmed crop (Grade::trims) the picture shown outside crop mode is
// the crop window alone, as the GIF's frame will be; in crop mode the whole
// frame shows under the box.
// GUI thread only.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <map>
#include <optional>

#include "render/grade.h"
#include "ui/widgets/board_drag.h"

class QMimeData;

namespace morvane::ui {

class VideoView : public QWidget {
    Q_OBJECT
public:
    static constexpr int GRIP = 5;            // half the side of a crop handle square, px
    static constexpr int XEM_W = 1600;        // widest source image kept; wider frames are scaled down
    static constexpr int XEM_NHANH = 640;     // width of the small copy adjusted in fast mode
    static constexpr int HIT_TOL = GRIP + 3;  // how far outside an edge a press still grabs it, px

    // Crop hit code to mouse cursor.
    static const std::map<QString, Qt::CursorShape>& _CURSORS();

    explicit VideoView(QWidget* parent = nullptr);

    // A new frame (a null image means none). Frames wider than XEM_W are
    // scaled down to it before any adjustment.
    void set_image(const QImage& img);
    // A new adjustment record; repaints at once from the frame already held.
    void set_grade(const render::Grade& g);
    // Fast mode: adjustments are computed on a copy at most XEM_NHANH wide.
    void set_nhanh(bool on);
    // Crop dragging on or off. While on, only the colour part of the
    // adjustments is applied, so the whole frame shows under the box.
    void set_crop_mode(bool on);
    // Restarts the flash ring at full strength.
    void flash();

    // The view's adjustment record. A crop drag writes the box into it before
    // emitting cropChanged; the window copies the crop edges back from here.
    const render::Grade& grade() const { return _grade; }
    bool nhanh() const { return _nhanh; }
    bool crop_mode() const { return _crop_mode; }
    bool drag_active() const { return _drag_active; }
    double flash_strength() const { return _flash; }
    const QImage& raw() const { return _raw; }
    const QImage& raw_nhanh() const { return _raw_nhanh; }
    const QImage& image() const { return _image; }
    QString placeholder() const { return _placeholder; }
    QString hint() const { return _hint; }

    // Letterbox rectangle of the painted image (the whole widget without one).
    QRectF image_rect() const;
    // The crop box in widget coordinates.
    QRectF crop_rect() const;
    // Crop hit code at a point: "tl", "tr", "bl", "br", "t", "b", "l", "r",
    // "in", or empty when nothing is hit.
    QString _hit(QPointF p) const;
    // The file a drag carries: its first local file, but nothing when it comes
    // from the clip board or carries no URLs.
    static QString drop_path(const QMimeData* data);

signals:
    void fileDropped(const QString& path);
    void cropChanged();
    // A crop drag ended (the button let go): one finished change of the box.
    void cropReleased();
    void cropClosed(bool keep);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Re-adjusts the working source into _image and repaints.
    void _adjust();
    void _paint_crop(QPainter& p, const QRectF& frame) const;
    void _paint_rings(QPainter& p) const;

    QImage _raw;        // last frame, at most XEM_W wide
    QImage _raw_nhanh;  // _raw at most XEM_NHANH wide; fast mode only
    QImage _image;      // the adjusted image that is painted
    bool _nhanh = false;
    render::Grade _grade;
    bool _crop_mode = false;
    QString _grip;                                // hit code of the handle being dragged
    std::optional<QPointF> _grab_at;              // pointer at the press of a crop drag
    std::optional<render::Grade::Box> _grab_box;  // crop box at that press
    bool _drag_active = false;                    // an acceptable file is dragged over the view
    double _flash = 0.0;
    QVariantAnimation _flash_anim;
    QString _placeholder;
    QString _hint;
};

}  // namespace morvane::ui
