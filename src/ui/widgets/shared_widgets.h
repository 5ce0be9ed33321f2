#pragma once
// Small widgets shared across the window, the box and arrow painting they
// share, and the one message dialog of the program. Where Qt's own drawing
// falls short of the look (square ends on a rounded track, jagged style-sheet
// corners, a pop-up highlight that follows the pointer), these paint the part
// themselves with antialiasing and leave the rest to the style sheet.
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegion>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>

class QMessageBox;
class QPainter;

namespace morvane::ui {

inline constexpr int DIALOG_PARA_GAP = 7;  // px below each paragraph but the last
inline constexpr int DIALOG_ASK_TOP = 10;  // px above the question of an ask dialog
inline constexpr double BO_O = 6.0;        // corner radius of custom-painted boxes

// Sets a dynamic property that the style sheet matches on and re-polishes the
// widget so the matching rule takes effect at once.
void set_style_prop(QWidget* w, const char* name, const QVariant& value);

// The message box that `alert` runs, built but not shown.
std::unique_ptr<QMessageBox> _alert_box(QWidget* parent, const QString& text, bool ask = false);

// Modal message box with the application logo. ask = false: one OK button,
// answers true. ask = true: Yes (default) and No; true only for Yes.
bool alert(QWidget* parent, const QString& text, bool ask = false);

// Tests replace the modal box: while set, `alert` calls the hook instead and
// returns its answer. Returns the hook it replaced.
using AlertHook = std::function<bool(QWidget* parent, const QString& text, bool ask)>;
AlertHook set_alert_hook(AlertHook hook);

// The paragraph HTML that `alert` shows for a plain message: paragraphs at
// blank lines, HTML escaped, line breaks kept, **bold** runs, the question of
// an ask dialog set apart in weight 600.
QString _spaced(const QString& text, bool ask = false);

// A bar whose empty area moves the whole window when dragged with the left button.
class DragBar : public QFrame {
    Q_OBJECT
public:
    explicit DragBar(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// A tool button showing icon, label and a smaller, dimmer key hint as one
// centred group.
class KeyButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int GAP = 6;  // px between icon, label and hint

    explicit KeyButton(const QString& hint = QString(), int hint_px = 10,
                       const QColor& hint_color = QColor(255, 255, 255, 102), QWidget* parent = nullptr);
    void set_hint(const QString& hint);
    QString hint() const { return _hint; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QFont hint_font() const;
    int content_width() const;

    QString _hint;
    int _hint_px;
    QColor _hint_color;
};

// Indeterminate spinner: a faint ring with a turning arc.
class VongQuay : public QWidget {
    Q_OBJECT
public:
    static constexpr int CO = 16;    // side in px
    static constexpr int BUOC = 30;  // degrees per step
    static constexpr int NHIP = 60;  // ms per step

    explicit VongQuay(QWidget* parent = nullptr);
    bool spinning() const { return _timer.isActive(); }
    int angle() const { return _angle; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QTimer _timer;
    int _angle = 0;
};

// Floating progress pill over the preview: spinner, task text, optional figure.
// Mouse events pass through it.
class TheDangChay : public QFrame {
    Q_OBJECT
public:
    static constexpr int CAO = 32;  // fixed height

    explicit TheDangChay(QWidget* parent = nullptr);
    // Sets the task text and the figure (hidden when empty) and fits the pill.
    void dat(const QString& task, const QString& figure = QString());

    VongQuay* spinner() const { return _spinner; }
    QLabel* task_label() const { return _text; }
    QLabel* figure_label() const { return _stat; }

private:
    VongQuay* _spinner;
    QLabel* _text;
    QLabel* _stat;
};

// Progress bar painted as a rounded track whose accent fill follows the
// track's curve at every percentage.
class ThanhChay : public QProgressBar {
    Q_OBJECT
public:
    explicit ThanhChay(QWidget* parent = nullptr);
    // Share of the track filled: (value - minimum) / max(1, maximum - minimum), in 0..1.
    double share() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A grabbed picture of a column shown while the column slides out: the image
// stays put against one edge and is cut at the other as the widget narrows.
class BongCot : public QWidget {
    Q_OBJECT
public:
    BongCot(const QImage& image, bool stick_right, QWidget* parent = nullptr);
    const QImage& image() const { return _image; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage _image;
    bool _stick_right;
};

// Ground and border of a custom-painted box in the widget's state.
std::pair<QColor, QColor> mau_o(const QWidget* w, bool focused);
// Paints the rounded box of `w` (1 px border wholly inside the widget).
void ve_o(QPainter& p, const QWidget* w, bool focused = false, double radius = BO_O);
// The keyboard-focus ring: a 2 px line just inside `r`, ACCENT_TEXT unless
// `colour` is given.
void ve_vong_focus(QPainter& p, const QRectF& r, double radius = BO_O, const QColor& colour = QColor());
// The region of a rounded rectangle (hard edges, for window masks).
QRegion rounded_region(const QRect& r, int radius);
// Paints the small drop-down arrow of `w` starting at x.
void ve_mui_ten(QPainter& p, const QWidget* w, double x);

// A line edit with the custom-painted box.
class ONhap : public QLineEdit {
    Q_OBJECT
public:
    explicit ONhap(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Item painter of HopChon's pop-up: the accent stays on the value in use, the
// pointer only lights rows faintly.
class _MucXo : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr double BO = 6.0;  // corner radius of a row highlight

    explicit _MucXo(std::function<int()> current, QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<int()> _current;
};

// A combo box with the custom-painted box, its own text placement and the
// _MucXo pop-up rows.
class HopChon : public QComboBox {
    Q_OBJECT
public:
    static constexpr int TEN_W = 22;  // px kept free for the arrow

    static constexpr int POPUP_RADIUS = 10;  // the pop-up list's corners (the sheet's)

    explicit HopChon(bool centred = true, QWidget* parent = nullptr);
    void showPopup() override;
    // Whether the window system blends a translucent pop-up with what lies
    // under it; where it does not, the pop-up is cut to its rounded shape.
    static bool translucent_popups();
    // The text area and the text as painted (elided to fit).
    QRect text_rect() const;
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool _centred;
};

}  // namespace morvane::ui
