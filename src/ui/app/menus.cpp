#include "ui/app/menus.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolButton>

#include "identity/identity.h"
#include "settings/i18n.h"
#include "ui/clipboard/desktop.h"

namespace morvane::ui {

using i18n::t;

namespace {

// The line edit that has the keyboard focus (an editable combo box's field
// counts), or nullptr.
QLineEdit* focused_line_edit() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) return edit;
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->isEditable()) return combo->lineEdit();
    return nullptr;
}

// The platform's quit sequence; Ctrl+Q where the platform names none.
QKeySequence quit_keys() {
    QKeySequence keys(QKeySequence::Quit);
    return keys.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : keys;
}

}  // namespace

QAction* Menus::_item(QMenu* menu, const QString& text, const QKeySequence& key, std::function<void()> command) {
    auto* act = new QAction(text, menu);
    if (!key.isEmpty()) act->setShortcut(key);
    if (command) connect(act, &QAction::triggered, this, [command = std::move(command)] { command(); });
    menu->addAction(act);
    return act;
}

void Menus::_build_menubar(QMainWindow* window) {
    _window = window;
    QMenuBar* bar = window->menuBar();
    const QKeySequence none;
    auto keys = [](const char* k) { return QKeySequence(QString::fromLatin1(k)); };

    // App menu. On macOS its items move into the system's application menu by
    // their roles, and the native bar leaves the emptied holder out (it is not
    // hidden by hand: a hidden menu's items might not be moved); elsewhere it
    // is the first menu, titled with the app name.
    const QString app = identity::current().app_name;
    menu_app = bar->addMenu(app);
    act_about = _item(menu_app, t("dyn.about_app", {{"app", app}}), none);
    act_about->setMenuRole(QAction::AboutRole);
    act_prefs = _item(menu_app, t("menu.prefs"), QKeySequence(QKeySequence::Preferences));
    act_prefs->setMenuRole(QAction::PreferencesRole);
    act_update = _item(menu_app, t("menu.update"), none);
    act_update->setMenuRole(QAction::ApplicationSpecificRole);

    // File. (The other build's link fetch would follow Open.)
    menu_file = bar->addMenu(t("menu.file"));
    act_open = _item(menu_file, t("menu.open"), keys("Ctrl+O"));
    menu_file->addSeparator();
    act_export = _item(menu_file, t("menu.export"), keys("Ctrl+E"));
    act_snap = _item(menu_file, t("menu.snap"), keys("Shift+Ctrl+S"));
#ifndef Q_OS_MACOS
    // Quit goes through the window's own close, like closing it by hand.
    menu_file->addSeparator();
    act_quit = _item(menu_file, t("menu.quit"), quit_keys());
    act_quit->setMenuRole(QAction::QuitRole);
#endif

    // Edit. (The other build's Paste Link would follow Copy GIF; Ctrl+V is
    // left unbound.)
    menu_edit = bar->addMenu(t("menu.edit"));
    act_undo = _item(menu_edit, t("menu.undo"), keys("Ctrl+Z"));
    act_redo = _item(menu_edit, t("menu.redo"), keys("Shift+Ctrl+Z"));
    menu_edit->addSeparator();
    act_crop_drag = _item(menu_edit, t("grade.drag_crop"), keys("Alt+Ctrl+C"));
    act_crop_drag->setCheckable(true);
    act_grade_reset = _item(menu_edit, t("grade.reset_menu"), keys("Alt+Ctrl+R"));
    act_grade_reset->setEnabled(false);
    menu_edit->addSeparator();
    _item(menu_edit, t("act.copy"), keys("Ctrl+C"), [this] { _copy_shortcut(); });
    qApp->installEventFilter(this);

    // View. (The other build's reference bar, link-download and batch column
    // items are not made.) Each column item follows its top-bar toggle.
    menu_view = bar->addMenu(t("menu.view"));
    auto column_item = [this](const char* key, const char* seq) {
        QAction* act = _item(menu_view, t(key), QKeySequence(QString::fromLatin1(seq)));
        act->setCheckable(true);
        return act;
    };
    act_col_side = column_item("menu.col_side", "Shift+Ctrl+I");
    act_col_grade = column_item("menu.col_grade", "Shift+Ctrl+G");
    act_col_board = column_item("menu.col_board", "Shift+Ctrl+V");
    menu_view->addSeparator();
    act_zoom_in = _item(menu_view, t("menu.zoom_in"), keys("Ctrl+="));
    act_zoom_out = _item(menu_view, t("menu.zoom_out"), keys("Ctrl+-"));
    act_zoom_reset = _item(menu_view, t("menu.zoom_reset"), keys("Ctrl+0"));

    // Window.
    menu_window = bar->addMenu(t("menu.window"));
    act_minimize = _item(menu_window, t("menu.minimize"), keys("Ctrl+M"), [this] {
        if (_window) _window->showMinimized();
    });
    _item(menu_window, t("menu.zoom_win"), none, [this] { _zoom_window(); });
}

void Menus::_install_shortcuts(QMainWindow* window, const std::vector<Key>& table) {
    _window = window;
    for (const Key& row : table) {
        auto* sc = new QShortcut(QKeySequence(QString::fromLatin1(row.key)), window);
        sc->setContext(Qt::WindowShortcut);
        auto run = [command = row.command] { _guarded(command); };
        connect(sc, &QShortcut::activated, this, run);
        // "+", "=" and "Shift++" can all match one key press on some
        // keyboards; they run the same command, so any one of them may.
        connect(sc, &QShortcut::activatedAmbiguously, this, run);
        shortcuts.push_back(sc);
    }
}

void Menus::_guarded(const std::function<void()>& command) {
    if (focused_line_edit()) return;
    command();
}

void Menus::_copy_shortcut() {
    if (QLineEdit* edit = focused_line_edit(); edit && edit->hasSelectedText()) {
        copy_text(edit->selectedText());
        return;
    }
    emit copyGifAsked();
}

bool Menus::eventFilter(QObject* watched, QEvent* event) {
    // A line edit claims the copy keys for itself and would copy nothing when
    // no text is selected. In this window they are Copy GIF's, which copies
    // the selection itself when there is one, so the claim is turned down and
    // the key reaches the menu item.
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->matches(QKeySequence::Copy)) return false;
    QLineEdit* edit = focused_line_edit();
    if (!edit || edit->echoMode() != QLineEdit::Normal || !_window || edit->window() != _window) return false;
    if (watched != edit && watched != QApplication::focusWidget()) return false;
    event->ignore();
    return true;
}

void Menus::_zoom_window() {
    if (!_window) return;
    if (_window->isMaximized())
        _window->showNormal();
    else
        _window->showMaximized();
}

void Menus::open_prefs(const QString& page) { emit prefsAsked(page); }

}  // namespace morvane::ui
