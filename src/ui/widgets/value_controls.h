#pragma once
// The value controls of the two right-hand columns: one row of label, slider
// and value for every numeric setting, a number box that scrubs when dragged,
// a slider that ignores the wheel, a two-way slider for values centred on 0,
// and a label that resets its setting on a double-click.
#include <QFont>
#include <QLabel>
#include <QSlider>
#include <optional>

#include "ui/widgets/shared_widgets.h"

namespace morvane::ui {

#ifdef Q_OS_WIN
inline constexpr int LABEL_W = 124;  // width of the label at the start of every row
#else
inline constexpr int LABEL_W = 112;
#endif
inline constexpr int NUM_H = 28;   // ScrubEdit height; slider height in an editable row
inline constexpr int ROW_GAP = 8;  // spacing inside a row
inline constexpr int ROW_H = 28;   // slider height in a read-only row

// A copy of the font with digits of equal width where the toolkit can set
// font features; unchanged otherwise.
QFont tabular(const QFont& font);

// Row label that asks for a reset of its one setting on a double-click.
class TapLabel : public QLabel {
    Q_OBJECT
public:
    explicit TapLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// Number box whose value changes by dragging sideways across it; a plain click
// still places the caret for typing. Every value it shows or emits is clamped
// to its bounds and rounded to a whole number (halves to even).
class ScrubEdit : public ONhap {
    Q_OBJECT
public:
    ScrubEdit(double lower, double upper, double step = 0.5, QWidget* parent = nullptr);

    // The text as a number ("," read as the decimal point); text that is no
    // number gives the value at the last press.
    double value() const;
    // Shows the clamped, rounded value without emitting anything.
    void set_value(double v);
    double clamp_round(double v) const;

    double lower() const { return _lower; }
    double upper() const { return _upper; }
    double step() const { return _step; }
    bool dragging() const { return _moved; }

signals:
    void edited(double value);    // a value chosen by typing or dragging (always whole)
    void scrubbing(bool active);  // true when a drag begins, false when it ends

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void finish_typing();

    double _lower;
    double _upper;
    double _step;
    std::optional<double> _origin;  // x of the left press in progress
    double _press_value = 0.0;
    bool _moved = false;
    std::optional<double> _last_drag_value;  // last value emitted by the current drag
};

// Slider that never reacts to the wheel: the wheel scrolls the enclosing
// scroll area instead.
class QuietSlider : public QSlider {
    Q_OBJECT
public:
    explicit QuietSlider(QWidget* parent = nullptr);
    // The handle's rectangle as the style places it.
    QRect handle_rect() const;

protected:
    void wheelEvent(QWheelEvent* e) override;
    // With the keyboard's focus the handle wears the focus ring.
    void paintEvent(QPaintEvent* e) override;
};

// Two-way slider for ranges symmetric around 0: the accent bar runs from the
// middle to the handle, and a tick marks the middle.
class BiSlider : public QuietSlider {
    Q_OBJECT
public:
    static constexpr int TRACK = 4;  // thickness of the accent bar
    static constexpr int NAM = 14;   // handle width

    explicit BiSlider(QWidget* parent = nullptr);
    // Centre of the handle in widget x.
    double handle_centre() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// How a SliderRow is built.
struct SliderRowOptions {
    bool bipolar = false;   // BiSlider, zero in the middle
    bool tappable = false;  // the label resets on a double-click
    bool editable = false;  // a ScrubEdit at the end of the row
    double step = 0.5;      // ScrubEdit step per pixel
};

// One line of a column: label, slider and value.
class SliderRow : public QWidget {
    Q_OBJECT
public:
    using Options = SliderRowOptions;

    SliderRow(const QString& label, int lower, int upper, int value, Options options = {}, QWidget* parent = nullptr);

    // Text of the read-only value label; nothing in an editable row.
    void set_text(const QString& text);
    // Moves the slider (and the box, unless it has focus) without emitting.
    void set_value_silently(int value);

    QLabel* lbl = nullptr;
    QuietSlider* slider = nullptr;
    ScrubEdit* edit = nullptr;  // null in a read-only row
    QWidget* value = nullptr;   // the ScrubEdit, or the read-only QLabel

signals:
    void valueChanged(int value);
    void resetAsked();
};

}  // namespace morvane::ui
