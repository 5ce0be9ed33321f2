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
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolButton>

#include "render/grade.h"
#include "settings/i18n.h"
#include "ui/app/adjust_column.h"
#include "ui/app/overlays.h"
#include "ui/app/prefs_dialog.h"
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
        out << (a->isSeparator() ? QStringLiteral("---") : a->text() + QStringLiteral("  [") + seq_text(a->shortcut()) + ']');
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

TEST_F(MenusTest, MenuBarOfThisBuild) {
    const QList<QAction*> menus = w->menuBar()->actions();
    QStringList titles;
    for (QAction* a : menus) titles << a->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Morvane"), t("menu.file"), t("menu.edit"), t("menu.view"),
                                   t("menu.window")}));
    // Linux shows the app-name menu as a menu of its own.
    EXPECT_TRUE(m().menu_app->menuAction()->isVisible());

    const QString none = QStringLiteral("  []");
    const struct {
        QMenu* menu;
        QStringList rows;
    } expected[] = {
        {m().menu_app,
         {t("dyn.about_app", {{"app", "Morvane"}}) + none,
          t("menu.prefs") + QStringLiteral("  [") + seq_text(QKeySequence(QKeySequence::Preferences)) + ']',
          t("menu.update") + none}},
        {m().menu_file,
         {row("menu.open", "Ctrl+O"), QStringLiteral("---"), row("menu.export", "Ctrl+E"),
          row("menu.snap", "Shift+Ctrl+S"), QStringLiteral("---"), row("menu.quit", "Ctrl+Q")}},
        {m().menu_edit,
         {row("menu.undo", "Ctrl+Z"), row("menu.redo", "Shift+Ctrl+Z"), QStringLiteral("---"),
          row("grade.drag_crop", "Alt+Ctrl+C"), row("grade.reset_menu", "Alt+Ctrl+R"), QStringLiteral("---"),
          row("act.copy", "Ctrl+C")}},
        {m().menu_view,
         {row("menu.col_side", "Shift+Ctrl+I"), row("menu.col_grade", "Shift+Ctrl+G"),
          row("menu.col_board", "Shift+Ctrl+V"), QStringLiteral("---"), row("menu.zoom_in", "Ctrl+="),
          row("menu.zoom_out", "Ctrl+-"), row("menu.zoom_reset", "Ctrl+0")}},
        {m().menu_window, {row("menu.minimize", "Ctrl+M"), t("menu.zoom_win") + none}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.menu->title().toStdString());
        EXPECT_EQ(rows_of(e.menu), e.rows);
    }

    // Roles for the system's application menu; the checkable items; the
    // reset item waits for an adjustment.
    const QList<QAction*> app = m().menu_app->actions();
    EXPECT_EQ(app[0]->menuRole(), QAction::AboutRole);
    EXPECT_EQ(app[1]->menuRole(), QAction::PreferencesRole);
    EXPECT_EQ(app[2]->menuRole(), QAction::ApplicationSpecificRole);
    EXPECT_EQ(m().act_quit->menuRole(), QAction::QuitRole);
    for (QAction* a : {m().act_crop_drag, m().act_col_side, m().act_col_grade, m().act_col_board})
        EXPECT_TRUE(a->isCheckable()) << a->text().toStdString();
    EXPECT_FALSE(m().act_grade_reset->isEnabled());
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
    const char* keys[] = {"Space", "Left", "Right", "Shift+Left", "Shift+Right", "I", "O",
                          "L",     "X",    "Alt+X", "R",          "Home",        "End", "+",
                          "=",     "Shift++", "-",  "_",          "0"};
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
        {"Ctrl+E", "msg.no_file"},       {"Shift+Ctrl+S", "msg.no_file"}, {"Ctrl+C", "msg.no_file"},
        {"Ctrl+Z", "msg.no_undo"},       {"Shift+Ctrl+Z", "msg.no_redo"},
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
    const QList<QAction*> app = m().menu_app->actions();
    app[0]->trigger();
    app[1]->trigger();
    EXPECT_EQ(prefs_pages, (QStringList{QStringLiteral("about"), QStringLiteral("out")}));
    ASSERT_FALSE(w->updates().busy());
    app[2]->trigger();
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
        {"+", 1}, {"=", 1}, {"Shift++", 1}, {"Ctrl+=", 1}, {"-", -1}, {"_", -1},
        {"Ctrl+-", -1}, {"0", 0}, {"Ctrl+0", 0},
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
    m().menu_edit->actions().last()->trigger();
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

TEST_F(MenusTest, ZoomTwiceReturnsToThePreviousSize) {
    const QRect before = w->geometry();
    QAction* zoom = m().menu_window->actions().last();
    zoom->trigger();
    EXPECT_TRUE(fixtures::wait_until([&] { return w->isMaximized(); }, 5000));
    zoom->trigger();
    EXPECT_TRUE(fixtures::wait_until([&] { return !w->isMaximized(); }, 5000));
    EXPECT_TRUE(fixtures::wait_until([&] { return w->geometry().size() == before.size(); }, 5000));
}

TEST_F(MenusTest, MinimizeItem) {
    press("Ctrl+M");
    EXPECT_TRUE(fixtures::wait_until([&] { return w->isMinimized(); }, 5000));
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

MORVANE_WIDGETS_TEST_MAIN
