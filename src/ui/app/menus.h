#pragma once
// The menu bar and the keyboard shortcuts. This controller makes the items and
// the keys; what each one does is a line of the window's _wire(), which
// connects every item's triggered() and hands the table of single keys to
// _install_shortcuts. The items of the other build's features are not made
// at all.
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QKeySequence;
class QMainWindow;
class QMenu;
class QShortcut;

namespace morvane::ui {

class Menus : public QObject {
    Q_OBJECT
public:
    // One single-key shortcut: its key and what it does.
    struct Key {
        const char* key;
        std::function<void()> command;
    };

    explicit Menus(QObject* parent = nullptr) : QObject(parent) {}

    // Builds the menu bar, once, after the widget tree.
    void _build_menubar(QMainWindow* window);
    // The single-key shortcuts of `table` on `window`, in its order, each
    // through `_guarded`.
    void _install_shortcuts(QMainWindow* window, const std::vector<Key>& table);
    // Asks for the preferences on `page` ("out", "about").
    void open_prefs(const QString& page);
    // Copy GIF (Edit menu, Ctrl+C): the selected text of a focused line edit,
    // else copyGifAsked().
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

    // The items, each connected by the window.
    QAction* act_about = nullptr;
    QAction* act_prefs = nullptr;
    QAction* act_update = nullptr;
    QAction* act_open = nullptr;
    QAction* act_export = nullptr;
    QAction* act_snap = nullptr;
    QAction* act_undo = nullptr;
    QAction* act_redo = nullptr;
    QAction* act_zoom_in = nullptr;
    QAction* act_zoom_out = nullptr;
    QAction* act_zoom_reset = nullptr;
    QAction* act_minimize = nullptr;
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

signals:
    // The preferences are wanted on `page`.
    void prefsAsked(const QString& page);
    // Copy GIF, from the Edit menu or its key, with no text to copy instead.
    void copyGifAsked();

private:
    // Makes one item: label, optional key, and optionally a command of its
    // own; added to `menu`.
    QAction* _item(QMenu* menu, const QString& text, const QKeySequence& key, std::function<void()> command = {});

    QMainWindow* _window = nullptr;
};

}  // namespace morvane::ui
