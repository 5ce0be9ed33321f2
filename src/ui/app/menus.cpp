#include "ui/app/menus.h"

#include <QAbstractButton>
#include <QAbstractSlider>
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
#include "ui/widgets/shortcuts_window.h"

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

i18n::Desk this_desk() {
#if defined(Q_OS_MACOS)
    return i18n::Desk::macos;
#elif defined(Q_OS_WIN)
    return i18n::Desk::windows;
#else
    return i18n::Desk::freedesktop;
#endif
}

std::vector<MenuPlan> menu_plan(i18n::Desk desk) {
    using enum MenuItem;
    const bool linux_desk = desk == i18n::Desk::freedesktop;
    std::vector<MenuPlan> plan;
    // The app-name menu. On macOS its items move into the system's
    // application menu by their roles; on Windows it is the first menu.
    if (!linux_desk) plan.push_back({nullptr, {about, prefs, update}});
    // File. (The other build's link fetch would follow Open.) macOS quits
    // from its application menu.
    MenuPlan file{"menu.file", {open, separator, export_gif, snap}};
    if (desk != i18n::Desk::macos) file.items.insert(file.items.end(), {separator, quit});
    plan.push_back(file);
    // Edit. (The other build's Paste Link would follow Copy GIF; Ctrl+V is
    // left unbound.)
    MenuPlan edit{"menu.edit", {undo, redo, separator, crop_drag, grade_reset, separator, copy}};
    if (linux_desk) edit.items.insert(edit.items.end(), {separator, prefs});
    plan.push_back(edit);
    // View. (The other build's reference bar, link-download and batch column
    // items are not made.)
    plan.push_back({"menu.view", {col_side, col_grade, col_board, separator, zoom_in, zoom_out, zoom_reset}});
    // Window on the desktops that have one; Help on Linux.
    if (linux_desk)
        plan.push_back({"menu.help", {shortcuts, separator, update, separator, about}});
    else
        plan.push_back({"menu.window", {minimize, zoom_win}});
    return plan;
}

namespace {

struct ItemInfo {
    const char* label;  // message key
    const char* keys;   // portable key text, or nullptr
};

ItemInfo info_of(MenuItem item) {
    switch (item) {
        case MenuItem::separator:
            break;
        case MenuItem::about:
            return {"dyn.about_app", nullptr};
        case MenuItem::prefs:
            return {"menu.prefs", nullptr};
        case MenuItem::update:
            return {"menu.update", nullptr};
        case MenuItem::open:
            return {"menu.open", "Ctrl+O"};
        case MenuItem::export_gif:
            return {"menu.export", "Ctrl+E"};
        case MenuItem::snap:
            return {"menu.snap", "Shift+Ctrl+S"};
        case MenuItem::quit:
            return {"menu.quit", nullptr};
        case MenuItem::undo:
            return {"menu.undo", "Ctrl+Z"};
        case MenuItem::redo:
            return {"menu.redo", "Shift+Ctrl+Z"};
        case MenuItem::crop_drag:
            return {"grade.drag_crop", "Alt+Ctrl+C"};
        case MenuItem::grade_reset:
            return {"grade.reset_menu", "Alt+Ctrl+R"};
        case MenuItem::copy:
            return {"act.copy", "Ctrl+C"};
        case MenuItem::col_side:
            return {"menu.col_side", "Shift+Ctrl+I"};
        case MenuItem::col_grade:
            return {"menu.col_grade", "Shift+Ctrl+G"};
        case MenuItem::col_board:
            return {"menu.col_board", "Shift+Ctrl+V"};
        case MenuItem::zoom_in:
            return {"menu.zoom_in", "Ctrl+="};
        case MenuItem::zoom_out:
            return {"menu.zoom_out", "Ctrl+-"};
        case MenuItem::zoom_reset:
            return {"menu.zoom_reset", "Ctrl+0"};
        case MenuItem::minimize:
            return {"menu.minimize", "Ctrl+M"};
        case MenuItem::zoom_win:
            return {"menu.zoom_win", nullptr};
        case MenuItem::shortcuts:
            return {"menu.shortcuts", "Ctrl+?"};
    }
    return {nullptr, nullptr};
}

}  // namespace

QString item_text(MenuItem item) {
    const ItemInfo info = info_of(item);
    if (!info.label) return {};
    if (item == MenuItem::about) return t(info.label, {{"app", identity::current().app_name}});
    return t(info.label);
}

QKeySequence item_keys(MenuItem item, i18n::Desk desk) {
    switch (item) {
        case MenuItem::prefs: {
            // The platform's own sequence; a Linux desktop that names none gets
            // the common Ctrl+,.
            QKeySequence keys(QKeySequence::Preferences);
            if (keys.isEmpty() && desk == i18n::Desk::freedesktop) keys = QKeySequence(Qt::CTRL | Qt::Key_Comma);
            return keys;
        }
        case MenuItem::quit:
            return quit_keys();
        default:
            break;
    }
    const ItemInfo info = info_of(item);
    return info.keys ? QKeySequence(QString::fromLatin1(info.keys)) : QKeySequence();
}

QAction* Menus::_make(QMenu* menu, MenuItem item, i18n::Desk desk) {
    if (item == MenuItem::separator) {
        menu->addSeparator();
        return nullptr;
    }
    auto* act = new QAction(item_text(item), menu);
    if (const QKeySequence keys = item_keys(item, desk); !keys.isEmpty()) act->setShortcut(keys);
    menu->addAction(act);
    switch (item) {
        case MenuItem::about:
            act->setMenuRole(QAction::AboutRole);
            act_about = act;
            break;
        case MenuItem::prefs:
            act->setMenuRole(QAction::PreferencesRole);
            act_prefs = act;
            break;
        case MenuItem::update:
            act->setMenuRole(QAction::ApplicationSpecificRole);
            act_update = act;
            break;
        case MenuItem::open:
            act_open = act;
            break;
        case MenuItem::export_gif:
            act_export = act;
            break;
        case MenuItem::snap:
            act_snap = act;
            break;
        // Quit goes through the window's own close, like closing it by hand.
        case MenuItem::quit:
            act->setMenuRole(QAction::QuitRole);
            act_quit = act;
            break;
        case MenuItem::undo:
            act_undo = act;
            break;
        case MenuItem::redo:
            act_redo = act;
            break;
        case MenuItem::crop_drag:
            act->setCheckable(true);
            act_crop_drag = act;
            break;
        case MenuItem::grade_reset:
            act->setEnabled(false);
            act_grade_reset = act;
            break;
        case MenuItem::copy:
            act_copy = act;
            connect(act, &QAction::triggered, this, [this] { _copy_shortcut(); });
            break;
        // Each column item follows its top-bar toggle.
        case MenuItem::col_side:
            act->setCheckable(true);
            act_col_side = act;
            break;
        case MenuItem::col_grade:
            act->setCheckable(true);
            act_col_grade = act;
            break;
        case MenuItem::col_board:
            act->setCheckable(true);
            act_col_board = act;
            break;
        case MenuItem::zoom_in:
            act_zoom_in = act;
            break;
        case MenuItem::zoom_out:
            act_zoom_out = act;
            break;
        case MenuItem::zoom_reset:
            act_zoom_reset = act;
            break;
        case MenuItem::minimize:
            act_minimize = act;
            connect(act, &QAction::triggered, this, [this] {
                if (_window) _window->showMinimized();
            });
            break;
        case MenuItem::zoom_win:
            act_zoom_win = act;
            connect(act, &QAction::triggered, this, [this] { _zoom_window(); });
            break;
        case MenuItem::shortcuts:
            act_shortcuts = act;
            connect(act, &QAction::triggered, this, [this] { show_shortcuts(); });
            break;
        case MenuItem::separator:
            break;
    }
    return act;
}

void Menus::_build_menubar(QMainWindow* window, i18n::Desk desk) {
    _window = window;
    QMenuBar* bar = window->menuBar();
    for (const MenuPlan& plan : menu_plan(desk)) {
        // On macOS the native bar leaves the emptied app-name holder out (it
        // is not hidden by hand: a hidden menu's items might not be moved).
        const QString title = plan.title_key ? t(plan.title_key) : identity::current().app_name;
        QMenu* menu = bar->addMenu(title);
        const std::string_view key = plan.title_key ? plan.title_key : "";
        if (!plan.title_key)
            menu_app = menu;
        else if (key == "menu.file")
            menu_file = menu;
        else if (key == "menu.edit")
            menu_edit = menu;
        else if (key == "menu.view")
            menu_view = menu;
        else if (key == "menu.window")
            menu_window = menu;
        else if (key == "menu.help")
            menu_help = menu;
        for (MenuItem item : plan.items) _make(menu, item, desk);
    }
    qApp->installEventFilter(this);
}

void Menus::_install_shortcuts(QMainWindow* window, const std::vector<Key>& table) {
    _window = window;
    for (const Key& row : table) {
        auto* sc = new QShortcut(QKeySequence(QString::fromLatin1(row.key)), window);
        sc->setContext(Qt::WindowShortcut);
        std::function<void()> run;
        if (row.guarded)
            run = [command = row.command] { _guarded(command); };
        else
            run = row.command;
        connect(sc, &QShortcut::activated, this, run);
        // "+", "=" and "Shift++" can all match one key press on some
        // keyboards; they run the same command, so any one of them may.
        connect(sc, &QShortcut::activatedAmbiguously, this, run);
        shortcuts.push_back(sc);
        _labels.push_back(row.label);
    }
}

QShortcut* Menus::shortcut_for(const char* key) const {
    const QKeySequence wanted(QString::fromLatin1(key));
    for (QShortcut* sc : shortcuts)
        if (sc->key() == wanted) return sc;
    return nullptr;
}

std::vector<Menus::KeyRow> Menus::key_rows() const {
    std::vector<KeyRow> rows;
    // Keys of one command, met one after the other, share its row.
    auto add = [&rows](const QString& group, const QString& text, const QString& keys) {
        if (!rows.empty() && rows.back().group == group && rows.back().text == text) {
            rows.back().keys << keys;
            return;
        }
        rows.push_back({group, text, {keys}});
    };
    if (_window)
        for (QAction* menu_act : _window->menuBar()->actions()) {
            const QMenu* menu = menu_act->menu();
            if (!menu) continue;
            const QString group = QString(menu->title()).remove(QLatin1Char('&'));
            for (const QAction* a : menu->actions())
                if (!a->isSeparator() && !a->shortcut().isEmpty())
                    add(group, QString(a->text()).remove(QLatin1Char('&')),
                        a->shortcut().toString(QKeySequence::NativeText));
        }
    for (size_t i = 0; i < shortcuts.size(); ++i)
        add(t("keys.single"), t(_labels[i]), shortcuts[i]->key().toString(QKeySequence::NativeText));
    return rows;
}

void Menus::show_shortcuts() {
    if (!_shortcuts_window) {
        std::vector<ShortcutsWindow::Row> rows;
        for (const KeyRow& r : key_rows()) rows.push_back({r.group, r.text, r.keys});
        _shortcuts_window = new ShortcutsWindow(rows, t("keys.note"), _window);
    }
    _shortcuts_window->show();
    _shortcuts_window->raise();
    _shortcuts_window->activateWindow();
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

namespace {

// A control reached with Tab works with these keys itself (a button presses
// on Space, a slider steps on the arrows, a chooser moves through its list),
// so while it has the focus they go to it rather than to the window's single
// keys. The pointer never gives these controls the focus (keyboard.h), so
// after a click the keys still belong to the window.
bool control_wants(const QWidget* focus, const QKeyEvent* key) {
    if (!focus || (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) return false;
    const int k = key->key();
    const bool press = k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter;
    const bool arrows = k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down ||
                        k == Qt::Key_Home || k == Qt::Key_End || k == Qt::Key_PageUp || k == Qt::Key_PageDown;
    if (qobject_cast<const QAbstractButton*>(focus)) return press;
    if (qobject_cast<const QAbstractSlider*>(focus)) return arrows;
    if (auto* combo = qobject_cast<const QComboBox*>(focus); combo && !combo->isEditable()) return press || arrows;
    return false;
}

}  // namespace

bool Menus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QWidget* focus = QApplication::focusWidget();
    if (!_window || !focus || focus->window() != _window) return false;
    if (watched == focus && control_wants(focus, key)) {
        event->accept();
        return true;
    }
    // A line edit claims the copy keys for itself and would copy nothing when
    // no text is selected. In this window they are Copy GIF's, which copies
    // the selection itself when there is one, so the claim is turned down and
    // the key reaches the menu item.
    if (!key->matches(QKeySequence::Copy)) return false;
    QLineEdit* edit = focused_line_edit();
    if (!edit || edit->echoMode() != QLineEdit::Normal || edit->window() != _window) return false;
    if (watched != edit && watched != focus) return false;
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
