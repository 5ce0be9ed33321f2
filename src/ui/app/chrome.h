#pragma once
// The window's chrome: the top bar (logo, status chip, column toggles, gear
// menu), the clip strip, the transport bar and the trim and zoom bar, plus the
// button factories every part of the window uses. The chrome builds widgets
// and shows state; it holds no clip logic and makes no connection of its own
// beyond the look of its buttons: the window wires every signal.
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <initializer_list>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;
class QWidget;

namespace morvane::ui {

class DragBar;
class KeyButton;

inline constexpr int ZOOM_W = 108;  // zoom slider width
inline constexpr int CHIP_H = 24;   // status chip height

// Tool button with the icon of `kind` at `size` px, tooltip and accessible
// name `tip`, and a pointing-hand cursor.
QToolButton* tool_button(const QString& kind, const QString& tip, int size = 20, bool checkable = false);
// A tool_button named "BarTool" with a soft drop shadow; a checkable one drops
// its shadow while it is on.
QToolButton* bar_button(const QString& kind, const QString& tip, int size = 20, bool checkable = false);
// A transparent row named "BarGroup" holding `widgets` in order.
QWidget* _bar_group(std::initializer_list<QWidget*> widgets, int spacing = 3);
// A "TrimTool" key button: amber icon, label, key hint.
KeyButton* _trim_button(const QString& kind, const QString& text, const QString& key, const QString& tip);

// The strip stack under the transport bar: as tall as the page it shows, not
// as its tallest page.
class _ChongDai : public QStackedWidget {
    Q_OBJECT
public:
    explicit _ChongDai(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // The shown page's height, or 0 when it gives none.
    int page_height() const;
};

class Chrome : public QObject {
    Q_OBJECT
public:
    explicit Chrome(QObject* parent = nullptr);

    // Builders, called once each by the window in this order. The top bar
    // also makes the two clip labels that the clip strip adopts.
    DragBar* build_top_bar();
    QFrame* build_clip_strip();
    QFrame* build_transport_bar();
    QFrame* build_trim_bar();

    // Status chip: empty text hides it; otherwise text and tone ("ok", "busy",
    // "bad") are shown.
    void set_status(const QString& text, const QString& tone = QStringLiteral("busy"));
    // Clip name fitting: the name elided in the middle to the strip's free
    // room; nothing happens while 40 px or less are free. `clip_name` null:
    // the label's own text is fitted.
    void _place_overlay(const QString& clip_name);

    // ---- top bar
    DragBar* top_bar = nullptr;
    QLabel* logo = nullptr;
    QWidget* status_chip = nullptr;
    QLabel* status_dot = nullptr;
    QLabel* status_text = nullptr;
    QToolButton* grade_toggle = nullptr;
    QToolButton* side_toggle = nullptr;
    QToolButton* board_toggle = nullptr;
    QToolButton* gear = nullptr;
    QMenu* gear_menu = nullptr;
    QAction* act_prefs = nullptr;
    QAction* act_update = nullptr;
    QAction* act_about = nullptr;
    // ---- clip strip
    QFrame* clip_strip = nullptr;
    QLabel* clip_name = nullptr;
    QLabel* clip_meta = nullptr;
    // ---- transport bar
    QFrame* transport = nullptr;
    QLabel* timecode = nullptr;
    QLabel* timecode_total = nullptr;
    QToolButton* btn_to_in = nullptr;
    QToolButton* btn_prev = nullptr;
    QToolButton* btn_play = nullptr;
    QToolButton* btn_next = nullptr;
    QToolButton* btn_to_out = nullptr;
    QToolButton* btn_loop = nullptr;
    QToolButton* btn_reverse = nullptr;
    QToolButton* speed_btn = nullptr;
    QMenu* speed_menu = nullptr;
    QToolButton* btn_grab = nullptr;
    // ---- trim and zoom bar
    QFrame* trim_bar = nullptr;
    KeyButton* btn_set_in = nullptr;
    KeyButton* btn_set_out = nullptr;
    KeyButton* btn_clear = nullptr;
    QToolButton* btn_fit = nullptr;
    QToolButton* btn_zoom_out = nullptr;
    QSlider* zoom_slider = nullptr;
    QToolButton* btn_zoom_in = nullptr;
};

}  // namespace morvane::ui
