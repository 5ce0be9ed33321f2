#pragma once
// The menu bar and the keyboard shortcuts. Every item and key only triggers a
// command of another controller; the items of the other build's features are
// not made at all.
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "ui/app/parts.h"

class QAction;
class QKeySequence;
class QMainWindow;
class QMenu;
class QShortcut;

namespace morvane::ui {

class Menus : public QObject {
    Q_OBJECT
public:
    explicit Menus(WindowParts& p, QObject* parent = nullptr) : QObject(parent), _p(p) {}

    // Builds the menu bar, once, after the widget tree.
    void _build_menubar(QMainWindow* window);
    // The single-key shortcuts, each through `_guarded`.
    void _install_shortcuts(QMainWindow* window);
    // Opens the preferences on `page` ("out", "about").
    void open_prefs(const QString& page);
    // Copy GIF (Edit menu, Ctrl+C): the selected text of a focused line edit,
    // else the GIF.
    void _copy_shortcut();
    // Window › Zoom: maximised, or back to normal when it already is.
    void _zoom_window();
    // Runs `command` unless a line edit has the keyboard focus, where the key
    // is typing.
    static void _guarded(const std::function<void()>& command);

    // The menus, in the bar's order (the app-name menu first).
    QMenu* menu_app = nullptr;
    QMenu* menu_file = nullptr;
    QMenu* menu_edit = nullptr;
    QMenu* menu_view = nullptr;
    QMenu* menu_window = nullptr;

    // Items other parts keep in step.
    QAction* act_crop_drag = nullptr;    // follows the adjust column's crop-drag check box
    QAction* act_grade_reset = nullptr;  // enabled while the adjustments are not neutral
    QAction* act_col_side = nullptr;     // each column item follows its top-bar toggle
    QAction* act_col_grade = nullptr;
    QAction* act_col_board = nullptr;
    QAction* act_quit = nullptr;         // File › Quit; absent on macOS, where the system menu has it

    // The single-key shortcuts in the order they were installed.
    std::vector<QShortcut*> shortcuts;

    // Keeps Ctrl+C from a focused line edit for Copy GIF (see the .cpp).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes one item: label, optional key, command; added to `menu`.
    QAction* _item(QMenu* menu, const QString& text, const QKeySequence& key, std::function<void()> command);

    WindowParts& _p;
    QMainWindow* _window = nullptr;
};

}  // namespace morvane::ui
