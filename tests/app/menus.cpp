// The menu bar and the keyboard: the tree of this build against a table,
// every item and key reaching its command (seen by what it does), the guard
// that keeps single keys out of the text fields, Copy GIF's choice between
// selected text and the GIF, and the items that follow their toggles.
#include "clip_support.h"
#include "common/job.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include "look/icons.h"
#include "look/theme.h"
#include "render/encoder.h"
#include "render/grade.h"
#include "settings/i18n.h"
#include "ui/app/adjust_column.h"
#include "ui/app/chrome.h"
#include "ui/app/export_flow.h"
#include "ui/app/overlays.h"
#include "ui/app/prefs_dialog.h"
#include "ui/app/settings_column.h"
#include "ui/widgets/keyboard.h"
#include "ui/widgets/shortcuts_window.h"
#include "ui/widgets/value_controls.h"
#include "update/updater.h"

using namespace app_test;
using morvane::i18n::t;
namespace ui = morvane::ui;

namespace {

QString seq_text(const QKeySequence& k) { return k.toString(QKeySequence::PortableText); }

// "text  [keys]" for an item, "---" for a separator.
QStringList rows_of(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("---")
                                 : a->text() + QStringLiteral("  [") + seq_text(a->shortcut()) + ']');
    return out;
}

QString row(const char* key, const char* keys) {
    return t(key) + QStringLiteral("  [") + seq_text(QKeySequence(QString::fromLatin1(keys))) + ']';
}

}  // namespace

class MenusTest : public ClipTest {
protected:
    void SetUp() override {
        ClipTest::SetUp();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        // The update check asks a port where nothing listens; the dialogs
        // record what they would show instead of running modally.
        w->updates().hooks.service = [] {
            morvane::update::Service s;
            s.base = QStringLiteral("http://127.0.0.1:9");
            s.repo = QStringLiteral("o/r");
            s.version = QStringLiteral("3.7");
            return s;
        };
        w->updates().hooks.run_prefs = [this](ui::PrefsDialog& d) { prefs_pages << d.page(); };
        w->_ask_open_path = [this](QWidget*, const QString&, const QString&, const QString&) {
            ++open_asked;
            return QString();
        };
        // A text field in the settings column, where the user types sizes.
        field = new QLineEdit(w->side_column());
        field->setGeometry(10, 10, 120, 28);
        field->show();
    }

    ui::Menus& m() { return w->menus(); }
    ui::Timeline& tl() { return *w->timeline(); }
    // A key sequence typed where the keyboard focus is, as a user would.
    void press(const char* keys) {
        QWidget* to = QApplication::focusWidget();
        QTest::keySequence(to ? to : w.get(), QKeySequence(QString::fromLatin1(keys)));
        QCoreApplication::processEvents();
    }
    QString toast() const {
        QLabel* l = w->overlays().toast_label();
        return l->isVisible() ? l->text() : QString();
    }
    void hide_toast() { w->overlays().toast_label()->hide(); }
    bool open_clip() { return open(coded_clip(120)); }

    QLineEdit* field = nullptr;
    QStringList prefs_pages;
    int open_asked = 0;
};

// ---- The tree ----------------------------------------------------------------------------------

// The bar of each desktop, as planned: titles and items in order.
TEST(MenuPlan, EachDesktopHasItsOwnShape) {
    using enum ui::MenuItem;
    using morvane::i18n::Desk;
    const struct {
        Desk desk;
        std::vector<std::pair<const char*, std::vector<ui::MenuItem>>> menus;
    } rows[] = {
        {Desk::macos,
         {{nullptr, {about, prefs, update}},
          {"menu.file", {open, separator, export_gif, snap}},
          {"menu.edit", {undo, redo, separator, crop_drag, grade_reset, separator, copy}},
          {"menu.view", {col_side, col_grade, col_board, separator, zoom_in, zoom_out, zoom_reset}},
          {"menu.window", {minimize, zoom_win}}}},
        {Desk::windows,
         {{nullptr, {about, prefs, update}},
          {"menu.file", {open, separator, export_gif, snap, separator, quit}},
          {"menu.edit", {undo, redo, separator, crop_drag, grade_reset, separator, copy}},
          {"menu.view", {col_side, col_grade, col_board, separator, zoom_in, zoom_out, zoom_reset}},
          {"menu.window", {minimize, zoom_win}}}},
        // Linux: no app-name or Window menu; Preferences under Edit, Quit
        // under File, and a Help menu.
        {Desk::freedesktop,
         {{"menu.file", {open, separator, export_gif, snap, separator, quit}},
          {"menu.edit", {undo, redo, separator, crop_drag, grade_reset, separator, copy, separator, prefs}},
          {"menu.view", {col_side, col_grade, col_board, separator, zoom_in, zoom_out, zoom_reset}},
          {"menu.help", {shortcuts, separator, update, separator, about}}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.desk));
        const std::vector<ui::MenuPlan> plan = ui::menu_plan(r.desk);
        ASSERT_EQ(plan.size(), r.menus.size());
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(QString::fromLatin1(plan[i].title_key ? plan[i].title_key : "app"),
                      QString::fromLatin1(r.menus[i].first ? r.menus[i].first : "app"));
            EXPECT_EQ(plan[i].items, r.menus[i].second) << i;
        }
    }
}

// Every item has a text in both languages; the keys do not depend on the
// desktop except Preferences, which Linux gives Ctrl+, when the platform
// names no sequence, and no two items of one bar share a key.
TEST(MenuPlan, TextsInBothLanguagesAndNoKeyTwice) {
    using morvane::i18n::Desk;
    for (Desk desk : {Desk::macos, Desk::windows, Desk::freedesktop}) {
        QStringList seen;
        for (const ui::MenuPlan& menu : ui::menu_plan(desk)) {
            if (menu.title_key) {
                EXPECT_FALSE(morvane::i18n::t_in("en", menu.title_key).isEmpty());
                EXPECT_NE(morvane::i18n::t_in("vi", menu.title_key), QString::fromLatin1(menu.title_key));
            }
            for (ui::MenuItem item : menu.items) {
                if (item == ui::MenuItem::separator) continue;
                EXPECT_FALSE(ui::item_text(item).isEmpty()) << int(item);
                const QString keys = seq_text(ui::item_keys(item, desk));
                if (keys.isEmpty()) continue;
                EXPECT_FALSE(seen.contains(keys)) << keys.toStdString();
                seen << keys;
            }
        }
    }
    EXPECT_FALSE(ui::item_keys(ui::MenuItem::prefs, Desk::freedesktop).isEmpty());
    EXPECT_EQ(ui::item_keys(ui::MenuItem::prefs, Desk::macos), QKeySequence(QKeySequence::Preferences));
}

// The bar this program builds on Linux, as the user sees it.
TEST_F(MenusTest, MenuBarOfThisBuild) {
    const QList<QAction*> menus = w->menuBar()->actions();
    QStringList titles;
    for (QAction* a : menus) titles << a->text();
    EXPECT_EQ(titles, (QStringList{t("menu.file"), t("menu.edit"), t("menu.view"), t("menu.help")}));
    EXPECT_EQ(m().menu_app, nullptr);
    EXPECT_EQ(m().menu_window, nullptr);

    const QString none = QStringLiteral("  []");
    const QString prefs_keys = seq_text(ui::item_keys(ui::MenuItem::prefs, morvane::i18n::Desk::freedesktop));
    const struct {
        QMenu* menu;
        QStringList rows;
    } expected[] = {
        {m().menu_file,
         {row("menu.open", "Ctrl+O"), QStringLiteral("---"), row("menu.export", "Ctrl+E"),
          row("menu.snap", "Shift+Ctrl+S"), QStringLiteral("---"), row("menu.quit", "Ctrl+Q")}},
        {m().menu_edit,
         {row("menu.undo", "Ctrl+Z"), row("menu.redo", "Shift+Ctrl+Z"), QStringLiteral("---"),
          row("grade.drag_crop", "Alt+Ctrl+C"), row("grade.reset_menu", "Alt+Ctrl+R"), QStringLiteral("---"),
          row("act.copy", "Ctrl+C"), QStringLiteral("---"),
          t("menu.prefs") + QStringLiteral("  [") + prefs_keys + ']'}},
        {m().menu_view,
         {row("menu.col_side", "Shift+Ctrl+I"), row("menu.col_grade", "Shift+Ctrl+G"),
          row("menu.col_board", "Shift+Ctrl+V"), QStringLiteral("---"), row("menu.zoom_in", "Ctrl+="),
          row("menu.zoom_out", "Ctrl+-"), row("menu.zoom_reset", "Ctrl+0")}},
        {m().menu_help,
         {row("menu.shortcuts", "Ctrl+?"), QStringLiteral("---"), t("menu.update") + none, QStringLiteral("---"),
          t("dyn.about_app", {{"app", "Morvane"}}) + none}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.menu->title().toStdString());
        EXPECT_EQ(rows_of(e.menu), e.rows);
    }

    // Roles (for macOS's application menu); the checkable items; the reset
    // item waits for an adjustment.
    EXPECT_EQ(m().act_about->menuRole(), QAction::AboutRole);
    EXPECT_EQ(m().act_prefs->menuRole(), QAction::PreferencesRole);
    EXPECT_EQ(m().act_update->menuRole(), QAction::ApplicationSpecificRole);
    EXPECT_EQ(m().act_quit->menuRole(), QAction::QuitRole);
    for (QAction* a : {m().act_crop_drag, m().act_col_side, m().act_col_grade, m().act_col_board})
        EXPECT_TRUE(a->isCheckable()) << a->text().toStdString();
    EXPECT_FALSE(m().act_grade_reset->isEnabled());
}

// The other desktops' bars, built for real on a window of their own.
TEST_F(MenusTest, OtherDesktopsBuildTheirBars) {
    using morvane::i18n::Desk;
    for (Desk desk : {Desk::macos, Desk::windows}) {
        SCOPED_TRACE(int(desk));
        QMainWindow other;
        ui::Menus menus;
        menus._build_menubar(&other, desk);
        QStringList titles;
        for (QAction* a : other.menuBar()->actions()) titles << a->text();
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Morvane"), t("menu.file"), t("menu.edit"), t("menu.view"),
                                       t("menu.window")}));
        EXPECT_EQ(menus.menu_app->actions().value(0), menus.act_about);
        EXPECT_EQ(menus.menu_help, nullptr);
        EXPECT_EQ(menus.act_quit != nullptr, desk == Desk::windows);
        EXPECT_EQ(menus.menu_window->actions().last(), menus.act_zoom_win);
        qApp->removeEventFilter(&menus);
    }
}

// Help › Keyboard Shortcuts lists every key the window binds: each menu
// item's and each single key, with what it does.
TEST_F(MenusTest, ShortcutsWindowListsEveryBoundKey) {
    press("Ctrl+?");
    ui::ShortcutsWindow* sw = m().shortcuts_window();
    ASSERT_NE(sw, nullptr);
    EXPECT_TRUE(fixtures::wait_until([&] { return sw->isVisible(); }, 5000));
    QStringList listed;
    for (const ui::ShortcutsWindow::Row& r : sw->rows()) {
        EXPECT_FALSE(r.text.isEmpty());
        EXPECT_FALSE(r.text.startsWith(QLatin1String("keys.")));  // a message key with no row
        listed << r.keys;
    }
    QStringList bound;
    for (const QAction* a : w->findChildren<QAction*>())
        if (!a->shortcut().isEmpty() && a->parent() != w->menuBar())
            bound << a->shortcut().toString(QKeySequence::NativeText);
    for (const QShortcut* sc : w->findChildren<QShortcut*>()) bound << sc->key().toString(QKeySequence::NativeText);
    ASSERT_GT(bound.size(), 30);
    for (const QString& k : bound) EXPECT_TRUE(listed.contains(k)) << k.toStdString();
    // A command reached by several keys is one line.
    const auto zoom =
        std::find_if(sw->rows().begin(), sw->rows().end(), [](const auto& r) { return r.text == t("keys.zoom_in"); });
    ASSERT_NE(zoom, sw->rows().end());
    EXPECT_EQ(zoom->keys, (QStringList{QStringLiteral("+"), QStringLiteral("="), QStringLiteral("Shift++")}));
    // Asked again, the same window comes up.
    m().act_shortcuts->trigger();
    EXPECT_EQ(m().shortcuts_window(), sw);
    sw->close();
}

// Every label the single keys name has a text in both languages.
TEST(KeyLabels, ExistInBothLanguages) {
    for (const char* key : {"keys.play",    "keys.prev",     "keys.next",    "keys.prev10",   "keys.next10",
                            "keys.mark_in", "keys.mark_out", "keys.loop",    "keys.clear",    "keys.reverse",
                            "keys.go_in",   "keys.go_out",   "keys.zoom_in", "keys.zoom_out", "keys.zoom_reset",
                            "keys.cancel",  "keys.single",   "keys.note",    "menu.help",     "menu.shortcuts"}) {
        EXPECT_NE(morvane::i18n::t_in("en", key), QString::fromLatin1(key));
        EXPECT_NE(morvane::i18n::t_in("vi", key), morvane::i18n::t_in("en", key)) << key;
    }
}

// The other build's items (link fetch, Paste Link, the reference bar, the
// link-download and batch columns) are not made, and their keys are free.
TEST_F(MenusTest, OtherBuildsItemsAndKeysAreAbsent) {
    const QStringList free_keys{QStringLiteral("Ctrl+V"), QStringLiteral("Shift+Ctrl+R"),
                                QStringLiteral("Shift+Ctrl+D"), QStringLiteral("Shift+Ctrl+B")};
    for (const QAction* a : w->findChildren<QAction*>())
        EXPECT_FALSE(free_keys.contains(seq_text(a->shortcut()))) << a->text().toStdString();
    for (const QShortcut* s : w->findChildren<QShortcut*>())
        EXPECT_FALSE(free_keys.contains(seq_text(s->key()))) << seq_text(s->key()).toStdString();
    for (QMenu* menu : {m().menu_file, m().menu_edit, m().menu_view})
        for (const QAction* a : menu->actions())
            for (const char* key : {"dl.fetch", "menu.paste_link", "menu.refs_bar", "menu.col_dl", "menu.col_batch"})
                EXPECT_NE(a->text(), t(key));
}

TEST_F(MenusTest, SingleKeysInTheirOrderOnTheWindow) {
    const char* keys[] = {"Space", "Left", "Right", "Shift+Left", "Shift+Right", "I",       "O", "L", "X", "Alt+X",
                          "R",     "Home", "End",   "+",          "=",           "Shift++", "-", "_", "0", "Esc"};
    ASSERT_EQ(m().shortcuts.size(), std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(seq_text(m().shortcuts[i]->key()), QString::fromLatin1(keys[i])) << i;
        EXPECT_EQ(m().shortcuts[i]->context(), Qt::WindowShortcut);
        EXPECT_EQ(m().shortcuts[i]->parent(), w.get());
    }
}

// ---- Every item and key reaches its command ------------------------------------------------------

// Without a clip the export commands answer with their own message, and the
// history says there is nothing to undo.
TEST_F(MenusTest, ItemsWithoutAClipAnswerThroughTheirCommands) {
    const struct {
        const char* keys;
        const char* toast_key;
    } rows[] = {
        {"Ctrl+E", "msg.no_file"}, {"Shift+Ctrl+S", "msg.no_file"}, {"Ctrl+C", "msg.no_file"},
        {"Ctrl+Z", "msg.no_undo"}, {"Shift+Ctrl+Z", "msg.no_redo"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.keys);
        hide_toast();
        press(r.keys);
        EXPECT_EQ(toast(), t(r.toast_key));
    }
}

TEST_F(MenusTest, AppAndFileItemsOpenTheirDialogs) {
    press("Ctrl+O");
    EXPECT_EQ(open_asked, 1);
    m().act_about->trigger();
    m().act_prefs->trigger();
    EXPECT_EQ(prefs_pages, (QStringList{QStringLiteral("about"), QStringLiteral("out")}));
    ASSERT_FALSE(w->updates().busy());
    m().act_update->trigger();
    EXPECT_TRUE(w->updates().busy());  // a manual check is under way
    EXPECT_EQ(toast(), t("prefs.asking"));
    // The check ends (nothing listens there) before the test program does:
    // a job thread still inside the network library at exit would outlive it.
    EXPECT_TRUE(fixtures::wait_until([&] { return !w->updates().busy(); }, 60000));
    EXPECT_TRUE(morvane::wait_jobs(30000));
}

TEST_F(MenusTest, KeysMoveThePlayheadAndMarkTheRange) {
    ASSERT_TRUE(open_clip());
    ASSERT_EQ(s().current_frame, 0);
    const struct {
        const char* keys;
        int frame;  // the playhead after the key
    } steps[] = {
        {"Right", 1}, {"Shift+Right", 11}, {"Shift+Right", 21}, {"Left", 20}, {"Shift+Left", 10},
    };
    for (const auto& st : steps) {
        press(st.keys);
        EXPECT_EQ(s().current_frame, st.frame) << st.keys;
    }
    ASSERT_TRUE(seek_and_wait(30));
    press("I");
    EXPECT_EQ(tl().in_f(), 30);
    ASSERT_TRUE(seek_and_wait(80));
    press("O");
    EXPECT_EQ(tl().out_f(), 80);
    press("Home");
    EXPECT_EQ(s().current_frame, 30);
    press("End");
    EXPECT_EQ(s().current_frame, 80);
    // Undo and redo walk the marks back and forth.
    press("Ctrl+Z");
    EXPECT_EQ(tl().out_f(), 119);
    EXPECT_EQ(toast(), t("msg.undone_what", {{"what", t("hist.out")}}));
    press("Shift+Ctrl+Z");
    EXPECT_EQ(tl().out_f(), 80);
    for (const char* clear : {"X", "Alt+X"}) {
        w->history().set_range(40, 80);
        press(clear);
        EXPECT_EQ(tl().in_f(), 0) << clear;
        EXPECT_EQ(tl().out_f(), 119) << clear;
    }
}

TEST_F(MenusTest, KeysFlipPlayLoopAndReverse) {
    ASSERT_TRUE(open_clip());
    press("Space");
    EXPECT_TRUE(pb().playing);
    press("Space");
    EXPECT_FALSE(pb().playing);
    const bool loop = chrome().btn_loop->isChecked();
    press("L");
    EXPECT_EQ(chrome().btn_loop->isChecked(), !loop);
    EXPECT_EQ(pb().loop, !loop);
    press("R");
    EXPECT_TRUE(chrome().btn_reverse->isChecked());
    EXPECT_TRUE(s().st.reverse);
    press("R");
    EXPECT_FALSE(s().st.reverse);
}

TEST_F(MenusTest, KeysAndItemsZoomTheTimeline) {
    ASSERT_TRUE(open_clip());
    const struct {
        const char* keys;
        int direction;  // +1 in, -1 out, 0 back to the whole clip
    } rows[] = {
        {"+", 1},  {"=", 1},       {"Shift++", 1}, {"Ctrl+=", 1}, {"-", -1},
        {"_", -1}, {"Ctrl+-", -1}, {"0", 0},       {"Ctrl+0", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.keys);
        tl().set_zoom(r.direction < 0 ? 4.0 : 2.0);
        const double before = tl().zoom();
        press(r.keys);
        if (r.direction > 0) {
            EXPECT_GT(tl().zoom(), before);
        } else if (r.direction < 0) {
            EXPECT_LT(tl().zoom(), before);
        } else {
            EXPECT_DOUBLE_EQ(tl().zoom(), 1.0);
        }
    }
}

// ---- The guard -----------------------------------------------------------------------------------

TEST_F(MenusTest, SingleKeysTypeIntoAFocusedFieldAndTriggerNothing) {
    ASSERT_TRUE(open_clip());
    ASSERT_TRUE(seek_and_wait(30));
    const double zoom = tl().zoom();
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(field->hasFocus());
    for (const char* k : {"1", "0", "8", "0", "I", "O", "Space", "+", "0"}) press(k);
    EXPECT_EQ(field->text(), QStringLiteral("1080io +0"));
    EXPECT_EQ(tl().in_f(), 0);
    EXPECT_EQ(tl().out_f(), 119);
    EXPECT_FALSE(pb().playing);
    EXPECT_DOUBLE_EQ(tl().zoom(), zoom);

    // Whatever reaches a shortcut while the field has the focus is dropped:
    // every one of them, fired directly.
    const bool loop = pb().loop;
    for (QShortcut* sc : m().shortcuts) emit sc->activated();
    EXPECT_EQ(s().current_frame, 30);
    EXPECT_EQ(tl().in_f(), 0);
    EXPECT_EQ(tl().out_f(), 119);
    EXPECT_FALSE(pb().playing);
    EXPECT_EQ(pb().loop, loop);
    EXPECT_FALSE(s().st.reverse);
    EXPECT_DOUBLE_EQ(tl().zoom(), zoom);

    // A double-click on the view hands the keys back.
    QTest::mouseDClick(w->video_view(), Qt::LeftButton);
    ASSERT_FALSE(field->hasFocus());
    press("I");
    EXPECT_EQ(tl().in_f(), 30);
    EXPECT_EQ(field->text(), QStringLiteral("1080io +0"));
}

// Menu keys are not guarded: Ctrl+E still exports from a text field.
TEST_F(MenusTest, MenuKeysStillWorkFromAFocusedField) {
    field->setFocus(Qt::MouseFocusReason);
    press("Ctrl+E");
    EXPECT_EQ(toast(), t("msg.no_file"));
    press("Shift+Ctrl+I");
    EXPECT_FALSE(chrome().side_toggle->isChecked());
}

TEST_F(MenusTest, CopyTakesSelectedTextFirstElseTheGif) {
    QClipboard* clip = QGuiApplication::clipboard();
    clip->setText(QStringLiteral("before"));
    field->setText(QStringLiteral("1080"));
    field->setFocus(Qt::MouseFocusReason);
    field->setSelection(0, 3);
    press("Ctrl+C");
    EXPECT_EQ(clip->text(), QStringLiteral("108"));
    EXPECT_EQ(toast(), QString());  // no GIF was asked for

    // Nothing selected in the field: the GIF (without a clip, its message).
    clip->setText(QStringLiteral("before"));
    field->deselect();
    press("Ctrl+C");
    EXPECT_EQ(toast(), t("msg.no_file"));
    EXPECT_NE(clip->text(), QStringLiteral("1080"));

    // And from the menu with the field not focused.
    hide_toast();
    w->video_view()->setFocus();
    m().act_copy->trigger();
    EXPECT_EQ(toast(), t("msg.no_file"));
}

// ---- Items in step with their toggles ----------------------------------------------------------

TEST_F(MenusTest, ColumnItemsAndTogglesStayInStep) {
    const struct {
        const char* name;
        QToolButton* toggle;
        QAction* item;
        QWidget* column;
        const char* keys;
    } rows[] = {
        {"settings", chrome().side_toggle, m().act_col_side, w->side_column(), "Shift+Ctrl+I"},
        {"adjust", chrome().grade_toggle, m().act_col_grade, w->grade_column(), "Shift+Ctrl+G"},
        {"board", chrome().board_toggle, m().act_col_board, w->board_panel(), "Shift+Ctrl+V"},
    };
    auto shown = [&](QWidget* col, bool on) {
        return fixtures::wait_until([&] { return col->isVisibleTo(w.get()) == on; }, 5000);
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.item->isChecked(), r.toggle->isChecked());
        // The toggle, from any source, sets the item.
        r.toggle->setChecked(true);
        EXPECT_TRUE(r.item->isChecked());
        EXPECT_TRUE(shown(r.column, true));
        r.toggle->setChecked(false);
        EXPECT_FALSE(r.item->isChecked());
        EXPECT_TRUE(shown(r.column, false));
        // The item flips the toggle, which shows the column.
        r.item->trigger();
        EXPECT_TRUE(r.toggle->isChecked());
        EXPECT_TRUE(r.item->isChecked());
        EXPECT_TRUE(shown(r.column, true));
        // Its key hides it again.
        press(r.keys);
        EXPECT_FALSE(r.toggle->isChecked());
        EXPECT_FALSE(r.item->isChecked());
        EXPECT_TRUE(shown(r.column, false));
    }
}

TEST_F(MenusTest, CropItemFollowsTheCheckBoxBothWays) {
    ASSERT_TRUE(open_clip());
    chrome().grade_toggle->setChecked(true);
    QCheckBox* box = w->adjust_column().chk_crop;
    box->setChecked(true);
    EXPECT_TRUE(m().act_crop_drag->isChecked());
    press("Alt+Ctrl+C");
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(m().act_crop_drag->isChecked());
    m().act_crop_drag->trigger();
    EXPECT_TRUE(box->isChecked());
    box->setChecked(false);
    EXPECT_FALSE(m().act_crop_drag->isChecked());
}

TEST_F(MenusTest, ResetItemIsEnabledExactlyWhileAdjusted) {
    ASSERT_TRUE(open_clip());
    ui::AdjustColumn& adjust = w->adjust_column();
    const QString field_name = QString::fromLatin1(ui::GRADE_ROWS[0].field);
    EXPECT_FALSE(m().act_grade_reset->isEnabled());
    adjust._grade_set(field_name, 20);
    EXPECT_TRUE(m().act_grade_reset->isEnabled());
    press("Alt+Ctrl+R");
    EXPECT_FALSE(adjust.adjusted());
    EXPECT_FALSE(m().act_grade_reset->isEnabled());
    // Back to neutral by hand disables it too.
    adjust._grade_set(field_name, 20);
    adjust._grade_set(field_name, morvane::render::Grade::default_(field_name));
    EXPECT_FALSE(m().act_grade_reset->isEnabled());
}

// ---- Window items ----------------------------------------------------------------------------------

// Window › Zoom (on the desktops that have a Window menu) toggles maximised.
TEST_F(MenusTest, ZoomTwiceReturnsToThePreviousSize) {
    const QRect before = w->geometry();
    m()._zoom_window();
    EXPECT_TRUE(fixtures::wait_until([&] { return w->isMaximized(); }, 5000));
    m()._zoom_window();
    EXPECT_TRUE(fixtures::wait_until([&] { return !w->isMaximized(); }, 5000));
    EXPECT_TRUE(fixtures::wait_until([&] { return w->geometry().size() == before.size(); }, 5000));
}

// Quit closes the window through its own close handling.
TEST_F(MenusTest, QuitClosesTheWindowNormally) {
    const bool quit_on_close = qApp->quitOnLastWindowClosed();
    qApp->setQuitOnLastWindowClosed(false);
    int closes = 0;
    struct CloseSpy : QObject {
        int* n;
        explicit CloseSpy(int* count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Close) ++*n;
            return false;
        }
    } spy(&closes);
    w->installEventFilter(&spy);
    press("Ctrl+Q");
    w->removeEventFilter(&spy);
    qApp->setQuitOnLastWindowClosed(quit_on_close);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(w->isVisible());
}

// ---- Keyboard use ------------------------------------------------------------------------------

namespace {

// How many pixels of `w`'s picture are a focus ring's colour (the accent
// text colour of the rings, or the accent border of a focused field).
int ring_pixels(QWidget* w) {
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor rings[] = {QColor(morvane::look::ACCENT_TEXT), QColor(morvane::look::ACCENT)};
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            for (const QColor& ring : rings)
                if (std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) +
                        std::abs(c.blue() - ring.blue()) <
                    40) {
                    ++n;
                    break;
                }
        }
    return n;
}

}  // namespace

// Tab walks the main controls in reading order: the top bar, the preview,
// the transport, the trim bar, then the export column from the presets to
// the foot; Shift+Tab walks back.
TEST_F(MenusTest, TabWalksTheMainControlsInReadingOrder) {
    ASSERT_TRUE(open_clip());
    ui::Chrome& c = chrome();
    ui::SettingsColumn& side = w->settings_column();
    std::vector<QWidget*> expected{
        c.grade_toggle, c.side_toggle, c.board_toggle, c.gear,     w->video_view(), c.btn_to_in,   c.btn_prev,
        c.btn_play,     c.btn_next,    c.btn_to_out,   c.btn_loop, c.btn_reverse,   c.speed_btn,   c.btn_grab,
        c.btn_set_in,   c.btn_set_out, c.btn_clear,    c.btn_fit,  c.btn_zoom_out,  c.zoom_slider, c.btn_zoom_in};
    for (ui::PresetCard* card : side.cards) expected.push_back(card);
    for (QWidget* x : std::initializer_list<QWidget*>{
             side.dim_combo, side.w_edit, side.h_edit, side.fps_row->slider, side.q_row->slider, side.chk_best,
             side.loop_combo, side.chk_bounce, side.fit_combo, side.btn_copy, side.btn_export, side.btn_board})
        expected.push_back(x);
    c.grade_toggle->setFocus(Qt::TabFocusReason);
    auto focus = [] {
        QWidget* f = QApplication::focusWidget();
        // An editable chooser's field stands for the chooser.
        if (f && f->parentWidget() && qobject_cast<QComboBox*>(f->parentWidget())) f = f->parentWidget();
        return f;
    };
    std::vector<QWidget*> walked{focus()};
    for (size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.push_back(focus());
    }
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(walked[i], expected[i]) << i << " " << (walked[i] ? walked[i]->accessibleName().toStdString() : "");
    for (size_t i = expected.size() - 1; i > expected.size() - 5; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(focus(), expected[i - 1]) << i;
    }
}

// A click leaves the keys with the window (no control takes the focus from
// the pointer but text fields); a control reached with Tab wears a ring and
// has its own keys: Space presses a button or picks a card, the arrows step
// a slider, while the other single keys keep working.
TEST_F(MenusTest, ControlsReachedWithTabShowARingAndTakeTheirKeys) {
    ASSERT_TRUE(open_clip());
    ui::SettingsColumn& side = w->settings_column();
    w->video_view()->setFocus();
    QTest::mouseClick(side.chk_best, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), w->video_view());
    side.chk_best->setChecked(false);

    const struct {
        const char* what;
        QWidget* widget;
    } rows[] = {
        {"tool button", chrome().btn_grab},  {"key-hint button", side.btn_export},
        {"slider", side.q_row->slider},      {"chooser", side.dim_combo},
        {"preset card", side.cards.front()}, {"top-bar toggle", chrome().side_toggle},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        w->video_view()->setFocus();
        QCoreApplication::processEvents();
        const int before = ring_pixels(r.widget);
        r.widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(r.widget->hasFocus());
        QCoreApplication::processEvents();
        EXPECT_GT(ring_pixels(r.widget), before + 20);
    }

    // Space on a focused button presses it and does not play.
    chrome().btn_loop->setFocus(Qt::TabFocusReason);
    const bool loop = chrome().btn_loop->isChecked();
    press("Space");
    EXPECT_EQ(chrome().btn_loop->isChecked(), !loop);
    EXPECT_FALSE(pb().playing);
    // Space on a card picks its preset.
    side.chk_best->setChecked(false);
    side._on_quality_slider(33);
    ASSERT_TRUE(s().preset_key.isEmpty());
    side.cards.back()->setFocus(Qt::TabFocusReason);
    press("Space");
    EXPECT_EQ(s().preset_key, side.cards.back()->preset().key);
    // The arrows step a focused slider, not the playhead; I still marks IN.
    ASSERT_TRUE(seek_and_wait(30));
    QSlider* q = side.q_row->slider;
    q->setFocus(Qt::TabFocusReason);
    const int quality = q->value();
    press("Right");
    EXPECT_EQ(q->value(), quality + q->singleStep());
    EXPECT_EQ(s().current_frame, 30);
    press("I");
    EXPECT_EQ(tl().in_f(), 30);
}

// Esc cancels a running render at once; at rest it is left free (the crop
// box closes on it).
TEST_F(MenusTest, EscCancelsARunningRender) {
    QShortcut* esc = m().shortcut_for("Esc");
    ASSERT_NE(esc, nullptr);
    EXPECT_FALSE(esc->isEnabled());
    w->exports().clear_clipboard = [] {};
    ASSERT_TRUE(open(fixtures::h264_gop250_1080p()));
    w->settings_column()._pick_preset(QStringLiteral("hd"));
    QSignalSpy busy(&w->exports(), &ui::ExportFlow::busyChanged);
    w->settings_column().btn_copy->click();
    ASSERT_TRUE(w->exports()._busy());
    ASSERT_EQ(busy.size(), 1);
    EXPECT_TRUE(esc->isEnabled());
    // While it runs, Copy GIF is its Cancel, with a stop icon.
    auto icon_of = [](const QIcon& icon) { return icon.pixmap(16).toImage(); };
    {
        const QImage cancel = icon_of(w->settings_column().btn_copy->icon());
        EXPECT_EQ(cancel, icon_of(morvane::look::icon(QStringLiteral("close"), morvane::look::Tint(Qt::white), 16)));
    }
    const std::shared_ptr<morvane::render::ExportThread> job = w->exports().export_thread();
    ASSERT_TRUE(job);
    press("Esc");
    ASSERT_EQ(busy.size(), 2);
    EXPECT_FALSE(busy.last().at(0).toBool());
    EXPECT_FALSE(w->exports()._busy());
    EXPECT_TRUE(job->cancel_requested());
    EXPECT_EQ(toast(), t("msg.cancelled"));
    EXPECT_FALSE(esc->isEnabled());
    EXPECT_EQ(icon_of(w->settings_column().btn_copy->icon()),
              icon_of(morvane::look::icon(QStringLiteral("copy"), morvane::look::Tint(Qt::white), 16)));
    ASSERT_TRUE(fixtures::wait_until([&] { return job->finished(); }, 180000));
}

// The transport works on a clip: disabled while none is open, enabled once
// one is.
TEST_F(MenusTest, TransportIsDisabledWithoutAClip) {
    ui::Chrome& c = chrome();
    const std::vector<QWidget*> transport{c.btn_to_in, c.btn_prev,    c.btn_play,  c.btn_next, c.btn_to_out,
                                          c.btn_loop,  c.btn_reverse, c.speed_btn, c.btn_grab};
    for (QWidget* b : transport) EXPECT_FALSE(b->isEnabled()) << b->accessibleName().toStdString();
    ASSERT_TRUE(open_clip());
    for (QWidget* b : transport) EXPECT_TRUE(b->isEnabled()) << b->accessibleName().toStdString();
}

// Every control of the main window, with every column shown and a clip
// open, has an accessible name in the interface language.
TEST_F(MenusTest, EveryControlHasAnAccessibleName) {
    ASSERT_TRUE(open_clip());
    chrome().grade_toggle->setChecked(true);
    chrome().board_toggle->setChecked(true);
    ASSERT_TRUE(
        fixtures::wait_until([&] { return w->board_panel()->isVisible() && w->grade_column()->isVisible(); }, 5000));
    int scanned = 0;
    for (QWidget* x : w->findChildren<QWidget*>()) {
        if (!x->isVisibleTo(w.get()) || x == field) continue;
        const bool in_combo = x->parentWidget() && qobject_cast<QComboBox*>(x->parentWidget());
        if (qobject_cast<QScrollBar*>(x)) continue;  // no stop of Tab
        const bool control = qobject_cast<QAbstractButton*>(x) || qobject_cast<QAbstractSlider*>(x) ||
                             qobject_cast<QComboBox*>(x) || (qobject_cast<QLineEdit*>(x) && !in_combo) ||
                             ((x->focusPolicy() & Qt::TabFocus) && !in_combo);
        if (!control) continue;
        ++scanned;
        EXPECT_FALSE(x->accessibleName().trimmed().isEmpty())
            << x->metaObject()->className() << " " << x->objectName().toStdString() << " tip "
            << x->toolTip().toStdString();
    }
    EXPECT_GT(scanned, 40);
}

// The name a control takes from its tooltip leaves the key hint out.
TEST(NameFromTip, DropsTheKeyHint) {
    const struct {
        const char* tip;
        const char* name;
    } rows[] = {
        {"Play / pause  (Space)", "Play / pause"},
        {"Loop the IN→OUT range  (L)", "Loop the IN→OUT range"},
        {"Zoom (fit)", "Zoom (fit)"},  // parentheses that are no key hint stay
        {"Two lines\nsecond", "Two lines"},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ui::name_from_tip(QString::fromUtf8(r.tip)), QString::fromUtf8(r.name)) << r.tip;
}

MORVANE_WIDGETS_TEST_MAIN
