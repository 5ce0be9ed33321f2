// The preferences dialog on the real window: the start page, the sections of
// this build, the default preset (with and without a clip open), the two
// folders, the language with its relaunch question asked in the new
// language, the relaunch, the updates page and the About page.
//
// This process runs on a Vietnamese system with the language setting on
// "auto", so the interface language is Vietnamese.
#include "window_support.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "identity/identity.h"
#include "look/theme.h"
#include "media/media.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/app/overlays.h"
#include "ui/app/prefs_dialog.h"
#include "ui/app/settings_column.h"
#include "ui/app/startup.h"
#include "ui/app/trim_history.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/timeline.h"
#include "update/updater.h"

using namespace app_test;
using morvane::i18n::t;
using morvane::i18n::t_in;
namespace ui = morvane::ui;
namespace i18n = morvane::i18n;
namespace settings = morvane::settings;
namespace render = morvane::render;

namespace {

class PrefsTest : public WindowTest {
protected:
    // SetUp order matters: the stored settings are reset before WindowTest::SetUp, so the window
    // reads them when it is built, and every hook is in place before make_prefs, so the dialog
    // made at the end already goes through them.
    void SetUp() override {
        // Checked first because many expectations below are Vietnamese literals, such as the
        // preset item texts and the shared-folder suffix, which only match when the interface
        // language is Vietnamese.
        ASSERT_EQ(i18n::LANG(), QStringLiteral("vi")) << "this process should run in Vietnamese";
        // Each key a test may change goes back to its default value, so a folder or a number left
        // by an earlier test cannot change what a later dialog starts from.
        for (const char* key : {"out_dir", "gif_dir", "default_preset", "frame_memory_mb", "cache_budget_mb"})
            settings::set(key, settings::DEFAULTS()[key]);
        settings::set("language", "auto");
        WindowTest::SetUp();
        flow = &w->updates();
        // end_process records the exit code instead of ending the test process; Relaunch waits for
        // `ends` to become non-empty to see that the quit went through.
        flow->hooks.end_process = [this](int code) { ends << code; };
        flow->hooks.open_folder = [this](const QString& f) { opened << f; };
        // The title and the start folder are recorded as one "title @ start" string, so one
        // comparison checks both; the returned pick_answer is the chosen folder, and an empty
        // answer acts as a cancelled dialog.
        flow->hooks.pick_folder = [this](QWidget*, const QString& title, const QString& start) {
            picks << title + QStringLiteral(" @ ") + start;
            return pick_answer;
        };
        // Records, in this order: the title, the text, the informative text, each button's text
        // and then the default button's text. With two buttons that makes six entries, which is
        // the shape LanguageSwitch compares. The returned `reopen` picks "now" when true and
        // "later" when false.
        flow->hooks.ask_relaunch = [this](QMessageBox& box) {
            asked << box.windowTitle() << box.text() << box.informativeText();
            for (QAbstractButton* b : box.buttons()) asked << b->text();
            asked << box.defaultButton()->text();
            return reopen;
        };
        // Records the program followed by its arguments, so started[0] is the program and
        // started.mid(1) is its argument list; start_ok decides whether the start counts as done.
        flow->hooks.start_detached = [this](const QString& program, const QStringList& args) {
            started << program << args;
            return start_ok;
        };
        dialog = w->make_prefs();
    }
    // The dialog goes before the window it was made from; the language is set back to "auto"
    // after, because several tests store another language.
    void TearDown() override {
        dialog.reset();
        WindowTest::TearDown();
        settings::set("language", "auto");
    }

    // Looks a button up by page key and translated text; when none matches, the EXPECT_NE records
    // a failure naming the key and nullptr comes back.
    QPushButton* page_button(const char* page, const char* key) {
        QPushButton* b = dialog->button(QString::fromLatin1(page), t(key));
        EXPECT_NE(b, nullptr) << key;
        return b;
    }

    // Points at the window's update flow, which holds the hooks; it stays valid while `w` lives.
    ui::UpdateFlow* flow = nullptr;
    std::unique_ptr<ui::PrefsDialog> dialog;
    // Filled only by the hooks set in SetUp: exit codes, opened folders, folder-dialog requests,
    // relaunch-question texts, and started program lines.
    QList<int> ends;
    QStringList opened, picks, asked, started;
    // Answers the hooks give back; a test sets them before the action they steer.
    QString pick_answer;
    bool reopen = false;
    bool start_ok = true;
    AlertRecorder alerts{false};  // every alert answered No
};

// ---- Sections and pages -------------------------------------------------------------

// The menus open the dialog on a page by key; a key that names no section
// shows the first page. Exactly the shown page's button is checked.
TEST_F(PrefsTest, StartPageByKey) {
    // A key and the page the dialog must show for it.
    struct Case {
        const char* key;
        const char* shown;
    };
    // "download" names a section only in another build, so here it falls back to the first page,
    // just like an unknown key or an empty one.
    const Case cases[] = {
        {"about", "about"},       {"out", "out"},         {"update", "update"},
        {"language", "language"}, {"download", "preset"},  // a section of the other build
        {"nothing", "preset"},    {"", "preset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QString page;
        QStringList checked;
        QWidget* current = nullptr;
        QWidget* expected = nullptr;
        // open_prefs hands the dialog to this hook instead of running it, so the page, the checked
        // buttons and the stacked widget's current page are read while the dialog is open. They
        // are then compared after open_prefs returns.
        flow->hooks.run_prefs = [&](ui::PrefsDialog& d) {
            page = d.page();
            for (const auto& s : ui::PrefsDialog::SECTIONS())
                if (d.section_button(s.key)->isChecked()) checked << s.key;
            current = d.findChild<QStackedWidget*>()->currentWidget();
            expected = d.page_widget(QString::fromLatin1(c.shown));
        };
        w->menus().open_prefs(QString::fromLatin1(c.key));
        EXPECT_EQ(page, QString::fromLatin1(c.shown));
        // The list must be exactly the shown key, so a check left on another section also fails.
        EXPECT_EQ(checked, QStringList{QString::fromLatin1(c.shown)});
        EXPECT_EQ(current, expected);
    }
}

// Group headers are the PrefGroup labels, compared in upper case. The five SideItem buttons, in
// SECTIONS order, are all the section buttons there are.
TEST_F(PrefsTest, SidebarHoldsThisBuildsSectionsAndSwitchesPages) {
    QStringList groups;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->objectName() == QLatin1String("PrefGroup")) groups << l->text();
    EXPECT_EQ(groups, (QStringList{t("prefs.g_export").toUpper(), t("prefs.g_general").toUpper()}));
    QStringList labels;
    for (const auto& s : ui::PrefsDialog::SECTIONS()) labels << dialog->section_button(s.key)->text();
    EXPECT_EQ(labels, (QStringList{t("prefs.defaults"), t("prefs.folder"), t("prefs.language"), t("prefs.update"),
                                   t("menu.about")}));
    EXPECT_EQ(dialog->findChildren<QPushButton*>(QStringLiteral("SideItem")).size(), 5);
    dialog->section_button(QStringLiteral("update"))->click();
    EXPECT_EQ(dialog->page(), QStringLiteral("update"));
    dialog->section_button(QStringLiteral("update"))->click();  // a second click leaves it checked
    EXPECT_TRUE(dialog->section_button(QStringLiteral("update"))->isChecked());
    dialog->section_button(QStringLiteral("out"))->click();
    EXPECT_TRUE(dialog->section_button(QStringLiteral("out"))->isChecked());
    EXPECT_FALSE(dialog->section_button(QStringLiteral("update"))->isChecked());
    EXPECT_EQ(dialog->windowTitle(), t("prefs.title"));
}

// ---- Default preset ---------------------------------------------------------------------

TEST(PresetItems, EachLanguagesDecimalMark) {
    // preset_item_text takes the language as an argument, so this needs no window. The decimal
    // mark follows that language: 12.5 in English, 12,5 in Vietnamese, while 25 has no fraction in
    // either.
    struct Case {
        const char* lang;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"en", "fhd", "High, 1080p · 25 fps"},       {"en", "hd", "Medium, 720p · 12.5 fps"},
        {"en", "sd", "Low, 480p · 12.5 fps"},        {"vi", "fhd", "Cao, 1080p · 25 fps"},
        {"vi", "hd", "Trung bình, 720p · 12,5 fps"}, {"vi", "sd", "Thấp, 480p · 12,5 fps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.key);
        EXPECT_EQ(ui::preset_item_text(render::preset_by_key(QString::fromLatin1(c.key)), c.lang),
                  QString::fromUtf8(c.text));
    }
}

// Each case builds its own dialog after storing default_preset; the box's item data is the preset
// key, and items[1] is the middle preset written with a Vietnamese comma.
TEST_F(PrefsTest, PresetListStartsOnTheStoredDefault) {
    struct Case {
        const char* stored;
        const char* current;
    };
    // A stored key that names no preset starts on the last preset, as the export column does.
    const Case cases[] = {{"hd", "hd"}, {"fhd", "fhd"}, {"gone", "sd"}};
    // Tracing "gone": no preset has that key, so the box lands on "sd", the last of the three.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        settings::set("default_preset", c.stored);
        const auto made_d = w->make_prefs();
        ui::PrefsDialog& d = *made_d;
        EXPECT_EQ(d.preset_box()->currentData().toString(), QString::fromLatin1(c.current));
        QStringList items;
        for (int i = 0; i < d.preset_box()->count(); ++i) items << d.preset_box()->itemText(i);
        EXPECT_EQ(items[1], QStringLiteral("Trung bình, 720p · 12,5 fps"));
    }
}

// Each pass first sets both the stored default and the export column back to "sd", so both passes
// start alike. An empty MediaInfo in the session is what makes a clip count as open.
TEST_F(PrefsTest, DefaultPresetAppliesAtOnceOnlyWithoutAClip) {
    for (const bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "clip open" : "no clip");
        settings::set("default_preset", "sd");
        w->settings_column()._pick_preset(QStringLiteral("sd"));
        if (clip) w->session().info = morvane::media::MediaInfo{};
        const auto made_d = w->make_prefs();
        ui::PrefsDialog& d = *made_d;
        // Changing the box stores the key at once, with no OK button. The export column follows
        // only without a clip, and the toast names the medium preset in both passes.
        d.preset_box()->setCurrentIndex(d.preset_box()->findData(QStringLiteral("hd")));
        EXPECT_EQ(settings::get_text("default_preset"), QStringLiteral("hd"));
        // The export column shows the new start level only while no clip is open.
        const QString shown = clip ? QStringLiteral("sd") : QStringLiteral("hd");
        EXPECT_EQ(w->session().preset_key, shown);
        // Each card must be on exactly when its key is the shown one, so a second lit card also
        // fails.
        for (ui::PresetCard* card : w->settings_column().cards)
            EXPECT_EQ(card->is_on(), card->preset().key == shown) << card->preset().key.toStdString();
        EXPECT_EQ(w->overlays().toast_label()->text(), t("dyn.preset_saved", {{"name", t("preset.medium")}}));
    }
}

// ---- Memory and cache ----------------------------------------------------------------------

// Each number box sits on its page in its own card, starts from the stored
// value (a value out of range at the nearest end, no number at the default),
// and stores a finished edit, clamped to its range; typed digits are stored
// only once the edit is finished.
TEST_F(PrefsTest, NumberBoxesStartFromTheSettingAndStoreEachChange) {
    struct Case {
        const char* key;
        const char* page;
        const char* title;
        const char* suffix;
        int min, max, fallback;
    };
    // The two boxes differ in page, suffix, maximum and fallback, but both step by 256 and share
    // the minimum of 256.
    const Case cases[] = {
        {"frame_memory_mb", "preset", "prefs.frame_memory", " MiB", 256, 16384, 1024},
        {"cache_budget_mb", "language", "prefs.cache_budget", " MB", 256, 65536, 4096},
    };
    struct Start {
        settings::Value stored;
        int shown;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Worked starts for frame memory: the default shows 1024, 2048 shows as is, 16385 shows
        // 16384, 255 and -5 show 256, and the text "lots" is no number so it shows 1024. Storage
        // is left untouched in each case.
        const Start starts[] = {{settings::DEFAULTS()[c.key], c.fallback},
                                {2048, 2048},
                                {c.max + 1, c.max},
                                {c.min - 1, c.min},
                                {-5, c.min},
                                {"lots", c.fallback}};
        for (const Start& st : starts) {
            SCOPED_TRACE(st.stored.dump());
            settings::set(c.key, st.stored);
            const auto made = w->make_prefs();
            QSpinBox* box = made->number_box(QString::fromLatin1(c.key));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->value(), st.shown);
            // Opening stores nothing.
            EXPECT_EQ(settings::get(c.key), st.stored);
        }

        // The placement checks run on a fresh dialog with the fallback stored: the box is inside
        // its page, and its parent is a QFrame card whose PrefCardTitle label carries the
        // translated title.
        settings::set(c.key, c.fallback);
        const auto made = w->make_prefs();
        QSpinBox* box = made->number_box(QString::fromLatin1(c.key));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(made->page_widget(QString::fromLatin1(c.page))->isAncestorOf(box));
        auto* card = qobject_cast<QFrame*>(box->parentWidget());
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("PrefCardTitle"))->text(), t(c.title));
        EXPECT_EQ(box->suffix(), QString::fromLatin1(c.suffix));
        EXPECT_EQ(box->minimum(), c.min);
        EXPECT_EQ(box->maximum(), c.max);

        // stepBy(1) adds one step of 256 (1024 to 1280, or 4096 to 4352) and stores it at once.
        // setValue past the maximum is clamped to the maximum before it is stored, and 0 is
        // clamped up to 256.
        box->stepBy(1);
        EXPECT_EQ(settings::get_number(c.key, 0), c.fallback + 256);
        box->setValue(c.max * 2);
        EXPECT_EQ(settings::get_number(c.key, 0), c.max);
        box->setValue(0);
        EXPECT_EQ(settings::get_number(c.key, 0), c.min);

        auto* edit = box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // selectAll makes the typed digits replace the text. "409" is in range yet must not be
        // stored, so the stored value stays 256 from setValue(0). Adding "6" makes 4096, and
        // Return finishes the edit, which stores it; 4096 lies inside both ranges.
        edit->selectAll();
        // "409" is already a value in range.
        QTest::keyClicks(edit, QStringLiteral("409"));
        EXPECT_EQ(settings::get_number(c.key, 0), c.min) << "stored before the edit was finished";
        QTest::keyClicks(edit, QStringLiteral("6"));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(settings::get_number(c.key, 0), 4096);
    }
}

// ---- Folders ---------------------------------------------------------------------------------

TEST_F(PrefsTest, SaveFolderButtons) {
    // `stored` is the starting save folder and `chosen` is the answer of the second pick; both
    // folders are removed when the test ends.
    QTemporaryDir chosen, stored;
    settings::set("out_dir", stored.path().toStdString());
    const auto made_d = w->make_prefs();
    ui::PrefsDialog& d = *made_d;
    EXPECT_EQ(d.out_label()->text(), stored.path());
    // Buttons are found on the "out" page by their translated text; the first card's buttons come
    // first.
    auto button = [&](const char* key) { return d.button(QStringLiteral("out"), t(key)); };

    // Cancelling the folder dialog changes nothing.
    pick_answer.clear();
    button("refs.pick")->click();
    // The folder dialog is asked to start in the folder stored now.
    EXPECT_EQ(picks, QStringList{t("dlg.pick_out") + QStringLiteral(" @ ") + stored.path()});
    EXPECT_EQ(settings::get_text("out_dir"), stored.path());

    pick_answer = chosen.path();
    button("refs.pick")->click();
    EXPECT_EQ(settings::get_text("out_dir"), chosen.path());
    EXPECT_EQ(d.out_label()->text(), chosen.path());

    // Reveal opens the folder stored now, through the open_folder hook, so nothing opens on
    // screen.
    button("refs.reveal")->click();
    EXPECT_EQ(opened, QStringList{chosen.path()});

    // "Use Desktop" empties the setting; the label shows the fallback.
    button("prefs.to_desktop")->click();
    EXPECT_EQ(settings::get_text("out_dir"), QString());
    const settings::Folders& f = settings::folders();
    // With the setting empty, out_dir() falls back to DEFAULT_OUT when that is a folder and to
    // HOME_DIR otherwise; the label shows the same path with native separators.
    const QString fallback = QFileInfo(f.DEFAULT_OUT).isDir() ? f.DEFAULT_OUT : f.HOME_DIR;
    EXPECT_EQ(settings::out_dir(), fallback);
    EXPECT_EQ(d.out_label()->text(), QDir::toNativeSeparators(fallback));
}

// An empty gif_dir means GIFs go to the save folder, and the label shows that folder with a
// "shared" suffix. The suffix literal is checked against t("dyn.shared_dir") so the two stay in
// step.
TEST_F(PrefsTest, GifFolderSharedWithFrameGrabs) {
    QTemporaryDir grabs, root;
    settings::set("out_dir", grabs.path().toStdString());
    // This path lies under `root` but is never created by the test itself; revealing it must
    // create it.
    const QString missing = root.filePath(QStringLiteral("gifs/made-on-reveal"));
    struct Case {
        const char* what;
        QString stored;
        QString label;
    };
    const QString shared = grabs.path() + QStringLiteral("  (dùng chung với ảnh chụp)");
    const Case cases[] = {
        {"empty: shared", QString(), shared},
        {"a folder of its own", root.path(), root.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings::set("gif_dir", c.stored.toStdString());
        const auto made_d = w->make_prefs();
        ui::PrefsDialog& d = *made_d;
        EXPECT_EQ(d.gif_label()->text(), c.label);
    }
    EXPECT_EQ(t("dyn.shared_dir", {{"path", grabs.path()}}), shared);

    // Show in Finder opens the GIF folder, making a stored one that went missing.
    settings::set("gif_dir", missing.toStdString());
    const auto made_d = w->make_prefs();
    ui::PrefsDialog& d = *made_d;
    // The second card's buttons (the first card has the same texts).
    auto gif_button = [&](const char* key) {
        // Both cards carry buttons with the same texts; the GIF card comes second on the page, so
        // value(1) is its button, or nullptr if fewer than two were found.
        QList<QPushButton*> found;
        for (QPushButton* b : d.page_widget(QStringLiteral("out"))->findChildren<QPushButton*>())
            if (b->text() == t(key)) found << b;
        EXPECT_EQ(found.size(), 2) << key;
        return found.value(1);
    };
    gif_button("refs.reveal")->click();
    EXPECT_EQ(opened, QStringList{missing});
    EXPECT_TRUE(QFileInfo(missing).isDir());

    // "Use the same one" empties the setting and the label reads shared again.
    d.button(QStringLiteral("out"), t("prefs.share"))->click();
    EXPECT_EQ(settings::get_text("gif_dir"), QString());
    EXPECT_EQ(d.gif_label()->text(), shared);

    // After "use the same one" the GIF folder is shared, so the pick dialog starts in the save
    // folder, grabs.path().
    pick_answer = root.path();
    gif_button("refs.pick")->click();
    EXPECT_EQ(picks.last(), t("dlg.pick_gif") + QStringLiteral(" @ ") + grabs.path());
    EXPECT_EQ(settings::get_text("gif_dir"), root.path());
    EXPECT_EQ(d.gif_label()->text(), root.path());
}

// ---- Language and relaunch ---------------------------------------------------------------------

TEST_F(PrefsTest, LanguageItemsAndStoredChoice) {
    // The first item is "automatic" followed by the language it detects; after it, each language
    // is named in its own language.
    QStringList items;
    for (int i = 0; i < dialog->lang_box()->count(); ++i) items << dialog->lang_box()->itemText(i);
    EXPECT_EQ(items, (QStringList{t("prefs.lang_auto") + QStringLiteral("  ·  Tiếng Việt"),
                                  QStringLiteral("Tiếng Việt"), QStringLiteral("English")}));
    // Only "en" selects a language here; an empty value and a key that names no language both show
    // "auto".
    for (const char* stored : {"en", "", "klingon"}) {
        SCOPED_TRACE(stored);
        settings::set("language", stored);
        const auto made_d = w->make_prefs();
        ui::PrefsDialog& d = *made_d;
        EXPECT_EQ(d.lang_box()->currentData().toString(),
                  QString::fromLatin1(std::string_view(stored) == "en" ? "en" : "auto"));
    }
}

// The question appears only when the effective language changes. On this Vietnamese system "auto"
// already means Vietnamese, so switching between "auto" and "vi" asks nothing. Since `reopen`
// stays false, every question is answered "later".
TEST_F(PrefsTest, LanguageSwitchAsksOnlyWhenTheInterfaceWouldChange) {
    struct Case {
        const char* what;
        const char* from;
        const char* choice;
        const char* asks_in;  // nullptr: asks nothing
    };
    const Case cases[] = {
        {"automatic to the system's own language", "auto", "vi", nullptr},
        {"Vietnamese back to automatic", "vi", "auto", nullptr},
        {"Vietnamese to English", "vi", "en", "en"},
        {"automatic to English", "auto", "en", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings::set("language", c.from);
        asked.clear();
        const auto made_d = w->make_prefs();
        ui::PrefsDialog& d = *made_d;
        d.lang_box()->setCurrentIndex(d.lang_box()->findData(QString::fromLatin1(c.choice)));
        // The choice is stored at once, whether or not a question follows.
        EXPECT_EQ(settings::get_text("language"), QString::fromLatin1(c.choice));
        if (!c.asks_in) {
            EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
            continue;
        }
        const std::string l = c.asks_in;
        // Every text comes from t_in in the new language: the title, the body naming the language,
        // no informative text, the two buttons, and "now" again as the default.
        EXPECT_EQ(asked,
                  (QStringList{t_in(l, "lang.restart_t"), ui::_spaced(t_in(l, "lang.restart_b", {{"name", "English"}})),
                               QString(), t_in(l, "lang.restart_now"), t_in(l, "lang.restart_later"),
                               t_in(l, "lang.restart_now")}));
        // Comparing against the English literal proves the title came from the new language and
        // not the current Vietnamese one.
        EXPECT_EQ(asked[0], QStringLiteral("Change language"));
    }
    EXPECT_TRUE(started.isEmpty());  // "Later" reopens nothing
    EXPECT_TRUE(alerts.texts.isEmpty());
}

// "Reopen now": the running executable starts again with no switch and no
// file; this copy quits only once it runs. When it cannot start, the user
// keeps the window and reads why, in the new language.
TEST_F(PrefsTest, Relaunch) {
    // The failing start runs first; start_ok is what the start_detached hook returns. With no clip
    // open, `started` holds the executable path alone.
    for (const bool can_start : {false, true}) {
        SCOPED_TRACE(can_start ? "starts" : "cannot start");
        start_ok = can_start;
        reopen = true;
        started.clear();
        alerts.clear();
        settings::set("language", "auto");
        const auto made_d = w->make_prefs();
        ui::PrefsDialog& d = *made_d;
        d.lang_box()->setCurrentIndex(d.lang_box()->findData(QStringLiteral("en")));
        EXPECT_EQ(started, QStringList{QCoreApplication::applicationFilePath()});
        if (!can_start) {
            ASSERT_EQ(alerts.texts.size(), 1);
            EXPECT_EQ(alerts.texts[0], t_in("en", "lang.cant_restart"));
            // The quit a started copy arms (300 ms) and the forced end after
            // it have fallen due.
            fixtures::pass_timers({300, ui::UpdateFlow::HARD_END_MS});
            // A failed start records no end and keeps the window shown, while the chosen language
            // stays stored.
            EXPECT_TRUE(ends.isEmpty());
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(settings::get_text("language"), QStringLiteral("en"));  // applies at the next start
        } else {
            EXPECT_TRUE(alerts.texts.isEmpty());
            // The dialog is shown so the test can see it close. The wait allows up to 20 s for the
            // armed quit to reach end_process, which must receive 0.
            d.show();
            ASSERT_TRUE(fixtures::wait_until([&] { return !ends.isEmpty(); }, 20000));
            EXPECT_EQ(ends, QList<int>{0});
            EXPECT_FALSE(d.isVisible());
            EXPECT_FALSE(w->isVisible());
        }
    }
}

// With a clip open, "Reopen now" hands the new copy the clip and its range
// (which the new copy reads back as what to open), and the question says
// that the clip comes back and the board does not.
TEST_F(PrefsTest, RelaunchReopensTheOpenClipAtItsRange) {
    // The clip is only probed, not decoded; the session, the timeline and the 12..25 range are set
    // by hand, which is all the relaunch reads.
    const QString clip = fixtures::media(QStringLiteral("h264_1080x720_30f.mp4"));
    ui::ClipSession& s = w->session();
    s.info = morvane::media::probe(clip);
    s.total = 30;
    w->timeline()->set_clip(s.total, s.info->fps, s.info->aspect());
    w->history().set_range(12, 25);
    reopen = true;
    settings::set("language", "auto");
    const auto made_d = w->make_prefs();
    made_d->lang_box()->setCurrentIndex(made_d->lang_box()->findData(QStringLiteral("en")));
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked[1], ui::_spaced(t_in("en", "lang.restart_b_clip", {{"name", "English"}})));
    // Round trip: reopen_arguments builds the path with --in and --out, and start_request on the
    // same list, program dropped, gives back the absolute path and the same range.
    const QStringList args = ui::reopen_arguments(clip, 12, 25);
    EXPECT_EQ(started, QStringList{QCoreApplication::applicationFilePath()} + args);
    const ui::StartRequest back = ui::start_request(started.mid(1));
    EXPECT_EQ(back.path, QFileInfo(clip).absoluteFilePath());
    EXPECT_EQ(back.range, (std::pair{12, 25}));
    // Lets the armed quit and the forced end fall due inside this test; the end only reaches the
    // hook, so the test process keeps running.
    fixtures::pass_timers({300, ui::UpdateFlow::HARD_END_MS});
}

// What a launch is asked to open: a path alone, a path with a range, and the
// forms that give no range (a half range, numbers that are not frames).
TEST(StartRequest, PathAndRange) {
    using R = std::optional<std::pair<int, int>>;
    // Each case is an argument list and the path and range it must yield.
    struct Case {
        QStringList args;
        QString path;
        R range;
    };
    const QString a = QStringLiteral("/v/a.mp4");
    // Cases: empty; path alone; --in and --out in either order; --in alone; a non-number; a
    // negative; IN after OUT; and flags with no path, where even a well-formed range is dropped.
    const Case cases[] = {
        {{}, QString(), std::nullopt},
        {{a}, a, std::nullopt},
        {{a, QStringLiteral("--in"), QStringLiteral("3"), QStringLiteral("--out"), QStringLiteral("9")}, a, R{{3, 9}}},
        {{a, QStringLiteral("--out"), QStringLiteral("9"), QStringLiteral("--in"), QStringLiteral("0")}, a, R{{0, 9}}},
        {{a, QStringLiteral("--in"), QStringLiteral("3")}, a, std::nullopt},
        {{a, QStringLiteral("--in"), QStringLiteral("x"), QStringLiteral("--out"), QStringLiteral("9")},
         a,
         std::nullopt},
        {{a, QStringLiteral("--in"), QStringLiteral("-2"), QStringLiteral("--out"), QStringLiteral("9")},
         a,
         std::nullopt},
        {{a, QStringLiteral("--in"), QStringLiteral("9"), QStringLiteral("--out"), QStringLiteral("3")},
         a,
         std::nullopt},
        {{QStringLiteral("--in"), QStringLiteral("3"), QStringLiteral("--out"), QStringLiteral("9")},
         QString(),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ui::StartRequest r = ui::start_request(c.args);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.range, c.range);
    }
    // A path with a space stays one argument with no quoting added.
    EXPECT_EQ(ui::reopen_arguments(QStringLiteral("/v/a b.mp4"), 4, 8),
              (QStringList{QStringLiteral("/v/a b.mp4"), QStringLiteral("--in"), QStringLiteral("4"),
                           QStringLiteral("--out"), QStringLiteral("8")}));
}

TEST(RelaunchCommand, BundleOrExecutable) {
    // For an application bundle the relaunch runs macOS's open with -n on the bundle path, so a
    // new instance starts.
    const auto [prog, args] = ui::relaunch_command(QStringLiteral("/Applications/Morvane.app"), QStringLiteral("/x/m"));
    EXPECT_EQ(prog, QStringLiteral("open"));
    EXPECT_EQ(args, (QStringList{QStringLiteral("-n"), QStringLiteral("/Applications/Morvane.app")}));
    // With no bundle, the executable path itself is run, with no arguments.
    const auto [exe, none] = ui::relaunch_command(std::nullopt, QStringLiteral("/opt/morvane/morvane"));
    EXPECT_EQ(exe, QStringLiteral("/opt/morvane/morvane"));
    EXPECT_TRUE(none.isEmpty());
    // The open clip's arguments: after "--args" for a bundle, as they are for the executable.
    const QStringList clip{QStringLiteral("/v/a.mp4"), QStringLiteral("--in"), QStringLiteral("1"),
                           QStringLiteral("--out"), QStringLiteral("2")};
    // For a bundle, the clip arguments follow "--args", which open passes on to the started
    // application; for the executable, they are passed as they are.
    EXPECT_EQ(
        ui::relaunch_command(QStringLiteral("/Applications/Morvane.app"), QStringLiteral("/x/m"), clip).second,
        (QStringList{QStringLiteral("-n"), QStringLiteral("/Applications/Morvane.app"), QStringLiteral("--args")} +
         clip));
    EXPECT_EQ(ui::relaunch_command(std::nullopt, QStringLiteral("/x/m"), clip).second, clip);
}

// ---- Updates and About -------------------------------------------------------------------------

TEST_F(PrefsTest, UpdatesPage) {
    for (const bool can_update : {false, true}) {
        SCOPED_TRACE(can_update);
        // The enabled hook decides whether the updater can run. When it cannot, the label shows
        // the manual hint, otherwise it is empty. Each time, the flow keeps the label of the
        // newest dialog.
        flow->hooks.enabled = [can_update] { return can_update; };
        const auto made_d = w->make_prefs();
        ui::PrefsDialog& d = *made_d;
        EXPECT_EQ(d.update_label()->text(), can_update ? QString() : morvane::update::manual_hint());
        EXPECT_EQ(flow->update_label(), d.update_label());
    }
    // The box starts checked from the stored true, and one click stores false. Reading with a
    // default of true means a key that was never written would fail.
    settings::set("auto_update_check", true);
    const auto made_d = w->make_prefs();
    ui::PrefsDialog& d = *made_d;
    EXPECT_TRUE(d.auto_check()->isChecked());
    d.auto_check()->click();
    EXPECT_FALSE(settings::get_bool("auto_update_check", true));
    bool version_shown = false;
    // Some label on the update page must carry the running version's text.
    for (QLabel* l : d.page_widget(QStringLiteral("update"))->findChildren<QLabel*>())
        version_shown |= l->text() == t("dyn.version_now", {{"ver", "3.7"}});
    EXPECT_TRUE(version_shown);
}

TEST_F(PrefsTest, AboutNamesTheLicenceAndTheLibrariesAndShowsNoEmptyParagraphOrKey) {
    // Labels with text on the About page, in order; empty labels are skipped, so the list must
    // hold exactly these four paragraphs.
    QStringList texts;
    for (QLabel* l : dialog->page_widget(QStringLiteral("about"))->findChildren<QLabel*>())
        if (!l->text().isEmpty()) texts << l->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Morvane"), t("dyn.version_line", {{"ver", "3.7"}}),
                                  t("about.licence"), t("about.libs")}));
    // In both languages: the program's licence, and each library with its own.
    for (const char* lang : {"en", "vi"}) {
        EXPECT_TRUE(t_in(lang, "about.licence").contains(QStringLiteral("GPL-3.0-or-later"))) << lang;
        const QString libs = t_in(lang, "about.libs");
        for (const char* named : {"Qt 6 (LGPL-3.0)", "FFmpeg", "(GPL)", "nlohmann-json (MIT)", "fmt (MIT)",
                                  "libimagequant (GPL-3.0-or-later", "zstd (BSD"})
            EXPECT_TRUE(libs.contains(QLatin1String(named))) << lang << ": " << named;
    }
    // A text beginning "about." would be a translation key shown in place of its text.
    for (const QString& s : texts) EXPECT_FALSE(s.startsWith(QStringLiteral("about."))) << s.toStdString();
}

}  // namespace

// The environment must be set before QApplication is built: the offscreen platform unless another
// is named, and LANG as Vietnamese. LC_ALL, LC_MESSAGES and LANGUAGE are removed because any of
// them would take precedence over LANG in locale lookup.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A Vietnamese system; the settings start on "auto".
    qputenv("LANG", "vi_VN.UTF-8");
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) qunsetenv(v);
    fixtures::fake_home();
    QApplication app(argc, argv);
    // The theme's style sheet plus the combo-arrow rules are applied to the whole application, so
    // the dialogs under test carry that styling.
    app.setStyleSheet(morvane::look::QSS() + morvane::look::_combo_arrow_qss());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
