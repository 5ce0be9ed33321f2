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
#include "ui/app/adjust_column.h"
#include "ui/app/chrome.h"
#include "ui/app/export_flow.h"
#include "ui/app/mainwindow.h"
#include "ui/app/playback.h"
#include "ui/app/trim_history.h"
#include "ui/app/update_flow.h"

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
    connect(act, &QAction::triggered, this, [command = std::move(command)] { command(); });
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
    _item(menu_app, t("dyn.about_app", {{"app", app}}), none, [this] { open_prefs(QStringLiteral("about")); })
        ->setMenuRole(QAction::AboutRole);
    _item(menu_app, t("menu.prefs"), QKeySequence(QKeySequence::Preferences), [this] {
        open_prefs(QStringLiteral("out"));
    })->setMenuRole(QAction::PreferencesRole);
    _item(menu_app, t("menu.update"), none, [this] { _p.updates->check_update(true); })
        ->setMenuRole(QAction::ApplicationSpecificRole);

    // File. (The other build's link fetch would follow Open.)
    menu_file = bar->addMenu(t("menu.file"));
    _item(menu_file, t("menu.open"), keys("Ctrl+O"), [this] {
        if (auto* w = qobject_cast<MainWindow*>(_p.window)) w->open_dialog();
    });
    menu_file->addSeparator();
    _item(menu_file, t("menu.export"), keys("Ctrl+E"), [this] { _p.exports->export_gif(); });
    _item(menu_file, t("menu.snap"), keys("Shift+Ctrl+S"), [this] { _p.exports->capture_frame(); });
#ifndef Q_OS_MACOS
    // Quit goes through the window's own close, like closing it by hand.
    menu_file->addSeparator();
    act_quit = _item(menu_file, t("menu.quit"), quit_keys(), [this] {
        if (_p.window) _p.window->close();
    });
    act_quit->setMenuRole(QAction::QuitRole);
#endif

    // Edit. (The other build's Paste Link would follow Copy GIF; Ctrl+V is
    // left unbound.)
    menu_edit = bar->addMenu(t("menu.edit"));
    _item(menu_edit, t("menu.undo"), keys("Ctrl+Z"), [this] { _p.history->undo(); });
    _item(menu_edit, t("menu.redo"), keys("Shift+Ctrl+Z"), [this] { _p.history->redo(); });
    menu_edit->addSeparator();
    act_crop_drag = _item(menu_edit, t("grade.drag_crop"), keys("Alt+Ctrl+C"), [this] {
        // The item has already flipped its own check; the box takes it.
        if (_p.adjust) _p.adjust->chk_crop->setChecked(act_crop_drag->isChecked());
    });
    act_crop_drag->setCheckable(true);
    act_grade_reset = _item(menu_edit, t("grade.reset_menu"), keys("Alt+Ctrl+R"), [this] {
        if (_p.adjust) _p.adjust->reset_grade();
    });
    act_grade_reset->setEnabled(false);
    if (_p.adjust) {
        connect(_p.adjust, &AdjustColumn::cropDragChanged, act_crop_drag, &QAction::setChecked);
        connect(_p.adjust, &AdjustColumn::adjustedChanged, act_grade_reset, &QAction::setEnabled);
    }
    menu_edit->addSeparator();
    _item(menu_edit, t("act.copy"), keys("Ctrl+C"), [this] { _copy_shortcut(); });
    qApp->installEventFilter(this);

    // View. (The other build's reference bar, link-download and batch column
    // items are not made.)
    menu_view = bar->addMenu(t("menu.view"));
    auto column_item = [this](const char* key, const char* seq, QToolButton* toggle) {
        QAction* act = _item(menu_view, t(key), QKeySequence(QString::fromLatin1(seq)), [] {});
        act->setCheckable(true);
        act->setChecked(toggle->isChecked());
        // Triggering flips the item's check; the toggle takes it and shows or
        // hides the column. Every change of the toggle, from any source, sets
        // the item's check (setChecked does not trigger, so nothing loops).
        connect(act, &QAction::triggered, toggle, &QToolButton::setChecked);
        connect(toggle, &QToolButton::toggled, act, &QAction::setChecked);
        return act;
    };
    act_col_side = column_item("menu.col_side", "Shift+Ctrl+I", _p.chrome->side_toggle);
    act_col_grade = column_item("menu.col_grade", "Shift+Ctrl+G", _p.chrome->grade_toggle);
    act_col_board = column_item("menu.col_board", "Shift+Ctrl+V", _p.chrome->board_toggle);
    menu_view->addSeparator();
    _item(menu_view, t("menu.zoom_in"), keys("Ctrl+="), [this] { _p.history->zoom_in(); });
    _item(menu_view, t("menu.zoom_out"), keys("Ctrl+-"), [this] { _p.history->zoom_out(); });
    _item(menu_view, t("menu.zoom_reset"), keys("Ctrl+0"), [this] { _p.history->zoom_reset(); });

    // Window.
    menu_window = bar->addMenu(t("menu.window"));
    _item(menu_window, t("menu.minimize"), keys("Ctrl+M"), [this] {
        if (_p.window) _p.window->showMinimized();
    });
    _item(menu_window, t("menu.zoom_win"), none, [this] { _zoom_window(); });
}

void Menus::_install_shortcuts(QMainWindow* window) {
    _window = window;
    const struct {
        const char* key;
        std::function<void()> command;
    } table[] = {
        {"Space", [this] { _p.playback->toggle_play(); }},
        {"Left", [this] { _p.playback->step(-1); }},
        {"Right", [this] { _p.playback->step(1); }},
        {"Shift+Left", [this] { _p.playback->step(-10); }},
        {"Shift+Right", [this] { _p.playback->step(10); }},
        {"I", [this] { _p.history->mark_in(); }},
        {"O", [this] { _p.history->mark_out(); }},
        {"L", [this] { _p.chrome->btn_loop->toggle(); }},
        {"X", [this] { _p.history->clear_trim(); }},
        {"Alt+X", [this] { _p.history->clear_trim(); }},
        {"R", [this] { _p.chrome->btn_reverse->toggle(); }},
        {"Home", [this] { _p.playback->go_in(); }},
        {"End", [this] { _p.playback->go_out(); }},
        {"+", [this] { _p.history->zoom_in(); }},
        {"=", [this] { _p.history->zoom_in(); }},
        {"Shift++", [this] { _p.history->zoom_in(); }},
        {"-", [this] { _p.history->zoom_out(); }},
        {"_", [this] { _p.history->zoom_out(); }},
        {"0", [this] { _p.history->zoom_reset(); }},
    };
    for (const auto& row : table) {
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
    _p.exports->copy_gif();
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
    if (!edit || edit->echoMode() != QLineEdit::Normal || !_p.window || edit->window() != _p.window) return false;
    if (watched != edit && watched != QApplication::focusWidget()) return false;
    event->ignore();
    return true;
}

void Menus::_zoom_window() {
    if (!_p.window) return;
    if (_p.window->isMaximized())
        _p.window->showNormal();
    else
        _p.window->showMaximized();
}

void Menus::open_prefs(const QString& page) { _p.updates->show_prefs(page); }

}  // namespace morvane::ui
