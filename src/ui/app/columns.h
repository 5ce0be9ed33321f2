#pragma once
// The body's columns: how wide each one is, which layers of the right-hand
// column show, the slide of that column in and out of the window, and the
// ring that marks the working zone the user last clicked.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <map>
#include <utility>
#include <vector>

class QSplitter;
class QToolButton;

namespace morvane::ui {

class BongCot;

// The accent ring over a working zone: a child of the zone's widget covering
// it, transparent to the mouse, drawn above the zone's other children.
class VongSang : public QWidget {
    Q_OBJECT
public:
    static constexpr int DAY = 2;  // line width

    explicit VongSang(QWidget* zone);
    void sang(bool on);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void _follow();
};

// The heights of a column's visible layers in `room` pixels. Each layer has
// a part that does not scroll (`fixed`, none when empty), such as the export
// column's readout and buttons, and gets it first; the rest of the room is
// shared equally, except that a layer whose minimum is above its fixed part
// and its share gets its minimum and the others share what is left, in the
// same way. Whole pixels; the last layers get the remainder of the division.
// When the minimums alone exceed the room, each layer gets its minimum.
QList<int> share_heights(int room, const std::vector<int>& minimums, const std::vector<int>& fixed = {});

// The height below which a splitter would squeeze a widget.
int min_height(const QWidget* w);
// The part of a layer's minimum height that does not scroll: its minimum
// less its scroll area's (the whole minimum when it has none).
int fixed_height(const QWidget* layer);

class Columns : public QObject {
    Q_OBJECT
public:
    static constexpr int RIGHT_W = 416;     // initial width of the right-hand column
    static constexpr int TRUOT_MS = 220;    // column slide
    static constexpr int CENTRE_MIN = 460;  // narrowest centre column

    // `body`: the horizontal splitter (left slot, centre, right-hand column);
    // `right`: the vertical splitter of the right-hand column's layers.
    Columns(QSplitter* body, QSplitter* right, QObject* parent = nullptr);

    // The right-hand column's layers, top to bottom (settings, adjust, board),
    // and the top bar's toggle of each, kept in step with it.
    void set_layers(QWidget* side, QWidget* grade, QWidget* board, QToolButton* side_toggle, QToolButton* grade_toggle,
                    QToolButton* board_toggle);
    // A working zone and its widget, in the order they are tried; makes its ring.
    void add_zone(const QString& key, QWidget* widget);

    // The zone a clicked object lies in, or empty text.
    QString _vung_cua(const QObject* obj) const;
    void _dat_vung(const QString& key);
    const QString& vung() const { return _vung; }
    VongSang* ring(const QString& key) const;

    // Divides the body's width; with `slide`, animates to the result.
    void _fit_body(bool slide = false);
    // Shows or hides the right-hand column and divides its height.
    void _fit_right(bool slide);
    // Animates the side columns to `target` (one width per body column).
    void _truot(const QList<int>& target);
    // Keeps the width the user dragged the right-hand column to.
    void _remember_board_width();
    // Hides one layer of the right-hand column (sliding the column out when
    // it is the last one shown).
    void _giau_tang(QWidget* layer);

    // Layer toggles; each keeps its top-bar toggle in step.
    void _toggle_side(bool on);
    void _toggle_board(bool on);
    void _toggle_layer(QWidget* layer, bool on);
    // Shown, and not about to be hidden by a slide.
    bool layer_shown(const QWidget* layer) const;

    bool sliding() const { return _anim != nullptr; }
    QVariantAnimation* slide() const { return _anim; }
    QWidget* about_to_hide() const { return _an_cot; }
    int right_width() const { return _right_w; }

private:
    void _end_slide();
    void _follow_toggle(QWidget* layer, bool on);

    QPointer<QSplitter> _body;
    QPointer<QSplitter> _right;
    std::vector<QPointer<QWidget>> _layers;       // settings, adjust, board
    std::vector<QPointer<QToolButton>> _toggles;  // the top bar's toggle of each layer
    int _right_w = RIGHT_W;
    QString _vung = QStringLiteral("xem");
    std::vector<std::pair<QString, QPointer<QWidget>>> _zones;
    std::map<QString, QPointer<VongSang>> _rings;
    QPointer<QVariantAnimation> _anim;
    std::map<QWidget*, std::pair<int, int>> _gioi_han;  // saved (min, max) width per column
    QPointer<QWidget> _an_cot;                          // column sliding out
    std::vector<QPointer<QWidget>> _an_tang;            // its layers to hide when the slide ends
    std::map<QWidget*, QPointer<BongCot>> _bong;        // snapshots over columns sliding out
};

}  // namespace morvane::ui
