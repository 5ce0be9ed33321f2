#pragma once
// The menu bar and the keyboard shortcuts. This controller makes the items and
// the keys; what each one does is a line of the window's _wire(), which
// connects every item's triggered() and hands the table of single keys to
// _install_shortcuts. The items of the other build's features are not made
// at all.
//
// The bar's shape follows the desktop's habits (menu_plan): macOS puts About,
// Preferences and the update check in its application menu and has a Window
// menu; Windows shows that app-name menu first; a Linux desktop has no
// app-name menu, keeps Quit under File and Preferences under Edit, and ends
// with a Help menu (Keyboard Shortcuts, the update check, About). The
// Keyboard Shortcuts window lists what the items and the single-key table
// bind, so it cannot drift from the keys.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "settings/i18n_table.h"
#include "ui/widgets/shortcuts_window.h"

class QAction;
class QKeySequence;
class QMainWindow;
class QMenu;
class QShortcut;

namespace morvane::ui {

// One item of the menu bar (a separator is an item too).
enum class MenuItem {
    separator,
    about,
    prefs,
    update,
    open,
    export_gif,
    snap,
    quit,
    undo,
    redo,
    crop_drag,
    grade_reset,
    copy,
    col_side,
    col_grade,
    col_board,
    zoom_in,
    zoom_out,
    zoom_reset,
    minimize,
    zoom_win,
    shortcuts,
};

// One menu of the bar: its title's message key (nullptr: the app's name) and
// its items in order.
struct MenuPlan {
    const char* title_key;
    std::vector<MenuItem> items;
};

// The desktop this program runs on.
i18n::Desk this_desk();
// The menu bar on `desk`, menus and items in their order.
std::vector<MenuPlan> menu_plan(i18n::Desk desk);
// An item's text, and its key sequence on `desk` (empty: none).
QString item_text(MenuItem item);
QKeySequence item_keys(MenuItem item, i18n::Desk desk);

class Menus : public QObject {
    Q_OBJECT
public:
    // One single-key shortcut: its key, the message key saying what it does
    // (the Keyboard Shortcuts window shows it), and the command. A guarded key
    // does nothing while a line edit has the focus, where it is typing.
    struct Key {
        const char* key;
        const char* label;
        std::function<void()> command;
        bool guarded = true;
    };
    // One line of the Keyboard Shortcuts window.
    struct KeyRow {
        QString group;     // the menu's title, or the single keys' heading
        QString text;      // what the keys do
        QStringList keys;  // as the platform writes them
    };

    explicit Menus(QObject* parent = nullptr) : QObject(parent) {}

    // Builds the menu bar, once, after the widget tree, in the shape of `desk`.
    void _build_menubar(QMainWindow* window, i18n::Desk desk = this_desk());
    // The single-key shortcuts of `table` on `window`, in its order, each
    // through `_guarded` unless the row says otherwise. May be called again
    // to add more.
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
    // Every key the window binds: the menu items that have one, menu by menu,
    // then the single keys (a command reached by several keys is one row).
    std::vector<KeyRow> key_rows() const;
    // Help › Keyboard Shortcuts: the window listing key_rows(), made once and
    // raised when asked again.
    void show_shortcuts();
    ShortcutsWindow* shortcuts_window() const { return _shortcuts_window; }
    // The single-key shortcut installed for `key` ("Esc"), or nullptr.
    QShortcut* shortcut_for(const char* key) const;

    // The menus, in the bar's order; those the desktop does not have stay
    // nullptr (the app-name and Window menus on Linux, Help elsewhere).
    QMenu* menu_app = nullptr;
    QMenu* menu_file = nullptr;
    QMenu* menu_edit = nullptr;
    QMenu* menu_view = nullptr;
    QMenu* menu_window = nullptr;
    QMenu* menu_help = nullptr;

    // The items, each connected by the window; an item the desktop's bar
    // does not have stays nullptr.
    QAction* act_about = nullptr;
    QAction* act_prefs = nullptr;
    QAction* act_update = nullptr;
    QAction* act_open = nullptr;
    QAction* act_export = nullptr;
    QAction* act_snap = nullptr;
    QAction* act_undo = nullptr;
    QAction* act_redo = nullptr;
    QAction* act_copy = nullptr;
    QAction* act_zoom_in = nullptr;
    QAction* act_zoom_out = nullptr;
    QAction* act_zoom_reset = nullptr;
    QAction* act_minimize = nullptr;
    QAction* act_zoom_win = nullptr;
    QAction* act_shortcuts = nullptr;
    // Items other parts keep in step.
    QAction* act_crop_drag = nullptr;    // follows the adjust column's crop-drag check box
    QAction* act_grade_reset = nullptr;  // enabled while the adjustments are not neutral
    QAction* act_col_side = nullptr;     // each column item follows its top-bar toggle
    QAction* act_col_grade = nullptr;
    QAction* act_col_board = nullptr;
    QAction* act_quit = nullptr;  // File › Quit; absent on macOS, where the system menu has it

    // The single-key shortcuts in the order they were installed.
    std::vector<QShortcut*> shortcuts;

    // Keeps Ctrl+C from a focused line edit for Copy GIF, and lets a control
    // reached with Tab have the keys it works with (see the .cpp).
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The preferences are wanted on `page`.
    void prefsAsked(const QString& page);
    // Copy GIF, from the Edit menu or its key, with no text to copy instead.
    void copyGifAsked();

private:
    // Makes one item of `menu` from the plan, with the window's own commands
    // for Copy GIF, Minimize, Zoom and Keyboard Shortcuts.
    QAction* _make(QMenu* menu, MenuItem item, i18n::Desk desk);

    QMainWindow* _window = nullptr;
    std::vector<const char*> _labels;  // the message key of each of `shortcuts`
    QPointer<ShortcutsWindow> _shortcuts_window;
};

}  // namespace morvane::ui
