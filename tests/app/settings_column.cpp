// The export settings column in the real window: the state before any clip,
// the size chooser for a source (never an upscale), presets, hand edits and
// the syncing flag, the readout and the preset cards.
#include "export_support.h"

#include <QCheckBox>
#include <QSignalSpy>

#include "common/textfmt.h"
#include "settings/i18n.h"
#include "ui/widgets/timeline_text.h"
#include "ui/widgets/value_controls.h"

using namespace app_test;
using morvane::i18n::t;
namespace render = morvane::render;

namespace {

// A clip of `w`×`h` at `fps` with `frames` frames, as loading leaves the
// session (no file behind it: the column reads only these numbers).
void open_fake(MainWindow& m, int w, int h, double fps = 25.0, int frames = 250) {
    ui::ClipSession& s = m.session();
    morvane::media::MediaInfo info;
    info.path = QStringLiteral("/nowhere/holiday.mp4");
    info.name = QStringLiteral("holiday.mp4");
    info.width = info.coded_width = w;
    info.height = info.coded_height = h;
    info.fps = fps;
    s.info = info;
    s.total = frames;
    s.reset_range();  // the whole clip, as a load selects it
    s.clip_name = info.name;
    m.timeline()->set_clip(frames, fps, info.aspect());
    ui::SettingsColumn* col = &m.settings_column();
    col->_fill_dim_combo();
    col->_pick_preset(s.preset_key.isEmpty() ? ui::SettingsColumn::_preset_default() : s.preset_key);
}

QStringList items(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

class ColumnTest : public WindowTest {
protected:
    ui::SettingsColumn& col() { return w->settings_column(); }
    const render::Settings& st() { return w->session().st; }
    QString on_card() {
        QString key;
        for (ui::PresetCard* c : col().cards)
            if (c->is_on()) key += c->preset().key;
        return key;
    }
    // Typing: the text changes by hand (setText alone is a programmatic
    // write), then the edit is finished.
    void type(ui::ONhap* field, const QString& text) {
        field->setText(text);
        field->setModified(true);
        emit field->editingFinished();
    }
};

}  // namespace

TEST_F(ColumnTest, BeforeAnyClipEverythingWaits) {
    EXPECT_EQ(items(col().dim_combo), QStringList{QStringLiteral("—")});
    EXPECT_EQ(col().dim_combo->itemData(0).toInt(), -1);
    EXPECT_FALSE(col().dim_combo->isEnabled());
    EXPECT_EQ(col().w_edit->text(), QStringLiteral("—"));
    EXPECT_EQ(col().h_edit->text(), QStringLiteral("—"));
    EXPECT_FALSE(col().w_edit->isEnabled());
    EXPECT_FALSE(col().fps_row->isEnabled());
    EXPECT_FALSE(col().q_row->isEnabled());
    for (ui::PresetCard* c : col().cards) EXPECT_TRUE(c->is_off()) << c->preset().key.toStdString();
    // The start preset is chosen and `st` holds its numbers, without a width.
    EXPECT_EQ(on_card(), QStringLiteral("sd"));
    EXPECT_EQ(w->session().preset_key, QStringLiteral("sd"));
    EXPECT_EQ(st().width, 0);
    EXPECT_EQ(st().height, 480);
    EXPECT_EQ(st().fps, 12.5);
    EXPECT_EQ(st().quality, 55);
    for (const auto& [key, label] : col().readout) EXPECT_EQ(label->text(), QStringLiteral("—")) << key.toStdString();
    EXPECT_FALSE(col().btn_copy->isEnabled());
    EXPECT_FALSE(col().btn_export->isEnabled());
    EXPECT_FALSE(col().btn_board->isEnabled());
    EXPECT_EQ(col().objectName(), QStringLiteral("Sidebar"));
    EXPECT_EQ(w->side_column(), &col());
}

TEST_F(ColumnTest, TheSizeChooserNeverOffersAnUpscale) {
    struct Row {
        int w, h;
        std::vector<std::pair<int, QString>> want;  // data, text
    };
    const QString hi = t("preset.high") + QLatin1Char(' ');
    const QString med = t("preset.medium") + QLatin1Char(' ');
    const QString lo = t("preset.low") + QLatin1Char(' ');
    const QString custom = t("side.custom_dim");
    auto original = [](int w, int h) { return t("dyn.original_dim", {{"w", w}, {"h", h}}); };
    const Row rows[] = {
        // 853.3 rounds to 853 and the odd pixel is dropped.
        {1280, 720, {{-1, original(1280, 720)}, {480, lo + "480p, 852×480"}, {360, "360p, 640×360"}, {0, custom}}},
        {1080,
         1920,
         {{-1, original(1080, 1920)},
          {1440, hi + "1440p, 810×1440"},
          {1080, hi + "1080p, 608×1080"},
          {720, med + "720p, 404×720"},
          {480, lo + "480p, 270×480"},
          {360, "360p, 202×360"},
          {0, custom}}},
        {3840,
         2160,
         {{-1, original(3840, 2160)},
          {1440, hi + "1440p, 2560×1440"},
          {1080, hi + "1080p, 1920×1080"},
          {720, med + "720p, 1280×720"},
          {480, lo + "480p, 852×480"},
          {360, "360p, 640×360"},
          {0, custom}}},
        // The source's own height shows only as the original.
        {640, 360, {{-1, original(640, 360)}, {0, custom}}},
        {161, 121, {{-1, original(161, 121)}, {0, custom}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.w << "x" << row.h);
        open_fake(*w, row.w, row.h);
        ASSERT_EQ(col().dim_combo->count(), int(row.want.size())) << items(col().dim_combo).join(" | ").toStdString();
        for (int i = 0; i < int(row.want.size()); ++i) {
            EXPECT_EQ(col().dim_combo->itemData(i).toInt(), row.want[i].first);
            EXPECT_EQ(col().dim_combo->itemText(i), row.want[i].second);
        }
    }
}

TEST_F(ColumnTest, APresetFitsTheSourceAndSelectsItsItem) {
    struct Row {
        int w, h;
        const char* preset;
        int out_w, out_h;
        int item_data;  // the chooser item selected
    };
    const Row rows[] = {
        {1280, 720, "fhd", 1280, 720, -1},  // never above the source: the original
        {1280, 720, "sd", 852, 480, 480},     {1920, 1080, "hd", 1280, 720, 720},
        {1080, 1920, "hd", 404, 720, 720},    {161, 121, "sd", 160, 120, -1},  // odd source sides: the even original
        {640, 360, "nonsense", 640, 360, -1},                                  // an unknown key gives the first preset
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.w << "x" << row.h << " " << row.preset);
        open_fake(*w, row.w, row.h);
        col()._pick_preset(QString::fromUtf8(row.preset));
        EXPECT_EQ(st().width, row.out_w);
        EXPECT_EQ(st().height, row.out_h);
        EXPECT_EQ(col().dim_combo->currentData().toInt(), row.item_data);
        EXPECT_EQ(col().w_edit->text(), QString::number(row.out_w));
        EXPECT_EQ(col().h_edit->text(), QString::number(row.out_h));
        // A programmatic pick is no hand edit: the preset stays chosen.
        EXPECT_EQ(w->session().preset_key, QString::fromUtf8(row.preset));
        EXPECT_EQ(on_card(), render::preset_by_key(QString::fromUtf8(row.preset)).key);
    }
}

TEST_F(ColumnTest, HandEditsForgetThePreset) {
    struct Row {
        const char* what;
        std::function<void(ui::SettingsColumn&)> edit;
        int out_w, out_h;
        double fps;
        int quality;
    };
    // From "sd" on a 1280×720 source: 852×480, 12.5 fps, quality 55.
    const Row rows[] = {
        // Even when the step equals the preset's size.
        {"step 360 then 480",
         [](ui::SettingsColumn& c) {
             c.dim_combo->setCurrentIndex(c.dim_combo->findData(360));
             c.dim_combo->setCurrentIndex(c.dim_combo->findData(480));
         },
         852, 480, 12.5, 55},
        {"original", [](ui::SettingsColumn& c) { c.dim_combo->setCurrentIndex(0); }, 1280, 720, 12.5, 55},
        {"custom changes nothing else",
         [](ui::SettingsColumn& c) { c.dim_combo->setCurrentIndex(c.dim_combo->count() - 1); }, 852, 480, 12.5, 55},
        {"frame rate", [](ui::SettingsColumn& c) { c.fps_row->slider->setValue(6); }, 852, 480, 25, 55},
        {"quality", [](ui::SettingsColumn& c) { c.q_row->slider->setValue(33); }, 852, 480, 12.5, 33},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        open_fake(*w, 1280, 720);
        col()._pick_preset(QStringLiteral("sd"));
        row.edit(col());
        EXPECT_TRUE(w->session().preset_key.isEmpty());
        EXPECT_EQ(on_card(), QString());
        EXPECT_EQ(st().width, row.out_w);
        EXPECT_EQ(st().height, row.out_h);
        EXPECT_EQ(st().fps, row.fps);
        EXPECT_EQ(st().quality, row.quality);
    }
    open_fake(*w, 1280, 720);
    col().fps_row->slider->setValue(3);
    col().fps_row->slider->setValue(4);
    col().fps_row->slider->setValue(3);
    EXPECT_EQ(qobject_cast<QLabel*>(col().fps_row->value)->text(), morvane::vn(QStringLiteral("12.5")));
    col().q_row->slider->setValue(33);
    EXPECT_EQ(qobject_cast<QLabel*>(col().q_row->value)->text(), QStringLiteral("33"));
    EXPECT_EQ(col().dim_combo->currentData().toInt(), 0);  // "Custom"
}

TEST_F(ColumnTest, TypedSidesFollowTheSourceShape) {
    struct Row {
        const char* field;
        const char* text;
        int out_w, out_h;  // 0: unchanged
        const char* note;  // the note beside the fields, nullptr: none
    };
    const Row rows[] = {
        {"w", "1000", 1000, 562, nullptr},
        {"h", "500", 888, 500, nullptr},
        // What is typed stays when the GIF can have it.
        {"w", "500", 500, 280, nullptr},
        {"w", "1002", 1002, 564, nullptr},
        // GIF sides are even: an odd one is said so beside the field.
        {"w", "1001", 1000, 562, "side.even_note"},
        {"h", "3", 4, 2, "side.even_note"},
        // Not limited to the source size, up to the field's bound.
        {"w", "4000", 4000, 2250, nullptr},
        {"w", "99999", 20000, 11250, "side.max_note"},
        // Below 2 (or empty) the fields only show `st` again.
        {"w", "1", 0, 0, nullptr},
        {"h", "", 0, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.field << "=" << row.text);
        open_fake(*w, 1920, 1080);
        const int w0 = st().width, h0 = st().height;
        ui::ONhap* field = *row.field == 'w' ? col().w_edit : col().h_edit;
        QSignalSpy changed(&col(), &ui::SettingsColumn::gifChanged);
        type(field, QString::fromUtf8(row.text));
        const int want_w = row.out_w ? row.out_w : w0;
        const int want_h = row.out_h ? row.out_h : h0;
        EXPECT_EQ(st().width, want_w);
        EXPECT_EQ(st().height, want_h);
        EXPECT_EQ(col().w_edit->text(), QString::number(want_w));
        EXPECT_EQ(col().h_edit->text(), QString::number(want_h));
        EXPECT_EQ(changed.count(), row.out_w ? 1 : 0);
        EXPECT_EQ(w->session().preset_key.isEmpty(), row.out_w != 0);
        EXPECT_EQ(col().size_note->isVisibleTo(w.get()), row.note != nullptr);
        if (row.note) {
            const long long typed = QString::fromUtf8(row.text).toLongLong();
            const int kept = *row.field == 'w' ? want_w : want_h;
            EXPECT_EQ(col().size_note->text(), std::string_view(row.note) == "side.max_note"
                                                   ? t(row.note, {{"max", 20000}, {"typed", typed}, {"kept", kept}})
                                                   : t(row.note, {{"typed", typed}, {"kept", kept}}));
        }
    }
    // Any other change of the size puts the note away.
    type(col().w_edit, QStringLiteral("1001"));
    ASSERT_TRUE(col().size_note->isVisibleTo(w.get()));
    col()._pick_preset(QStringLiteral("sd"));
    EXPECT_FALSE(col().size_note->isVisibleTo(w.get()));
}

// Walking through the size fields with Tab (or clicking in and out) edits
// nothing: the size stays as typed and the chosen preset stays chosen.
TEST_F(ColumnTest, FocusAloneChangesNothing) {
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    open_fake(*w, 1920, 1080);
    col()._pick_preset(QStringLiteral("hd"));
    QSignalSpy changed(&col(), &ui::SettingsColumn::gifChanged);
    auto walk = [&] {
        col().w_edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(col().w_edit, Qt::Key_Tab);
        EXPECT_TRUE(col().h_edit->hasFocus());
        QTest::keyClick(col().h_edit, Qt::Key_Tab);
        EXPECT_FALSE(col().h_edit->hasFocus());
    };
    walk();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(w->session().preset_key, QStringLiteral("hd"));
    EXPECT_EQ(on_card(), QStringLiteral("hd"));
    // 500 typed stays 500, however often the focus passes through.
    col().w_edit->setFocus(Qt::TabFocusReason);
    col().w_edit->selectAll();
    QTest::keyClicks(col().w_edit, QStringLiteral("500"));
    QTest::keyClick(col().w_edit, Qt::Key_Tab);
    ASSERT_EQ(st().width, 500);
    ASSERT_EQ(st().height, 280);
    changed.clear();
    walk();
    walk();
    EXPECT_EQ(st().width, 500);
    EXPECT_EQ(st().height, 280);
    EXPECT_EQ(col().w_edit->text(), QStringLiteral("500"));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ColumnTest, ProgrammaticWritesAreNoEdits) {
    open_fake(*w, 1920, 1080);
    col()._pick_preset(QStringLiteral("hd"));
    QSignalSpy changed(&col(), &ui::SettingsColumn::gifChanged);
    w->session().st.width = 640;
    w->session().st.height = 360;
    w->session().st.fps = 30;
    w->session().st.quality = 90;
    col()._sync_controls();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(w->session().preset_key, QStringLiteral("hd"));
    EXPECT_EQ(col().dim_combo->currentData().toInt(), 360);
    EXPECT_EQ(col().fps_row->slider->value(), 7);
    EXPECT_EQ(col().q_row->slider->value(), 90);
    EXPECT_EQ(st().width, 640);
    // A size no item has: "Custom".
    w->session().st.height = 500;
    col()._sync_controls();
    EXPECT_EQ(col().dim_combo->currentData().toInt(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(w->session().preset_key, QStringLiteral("hd"));
}

TEST_F(ColumnTest, TheReadoutTellsWhatTheRangeWillGive) {
    struct Row {
        const char* what;
        double speed;
        bool reverse;
        int in, out;
        const char* range;
        const char* length;
        const char* speed_text;
    };
    const Row rows[] = {
        // Times and lengths with the interface language's decimal mark for ".".
        {"plain", 1.0, false, 75, 174, "0:03.00 (75) → 0:06.96 (174)", "4.0 s", "100%"},
        // 100 frames at 150 % play 2.67 s: 67 frames.
        {"fast and reversed", 1.5, true, 0, 99, "0:00.00 (0) → 0:03.96 (99)", "4.0 s  →  2.7 s", "150%  ·  reversed"},
        {"slow, over a minute", 0.3, false, 0, 499, "0:00.00 (0) → 0:19.96 (499)", "20.0 s  →  1:06.7", "30%"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        open_fake(*w, 1280, 720, 25.0, 1000);
        w->session().st.speed = row.speed;
        w->session().st.reverse = row.reverse;
        col()._pick_preset(QStringLiteral("hd"));
        w->history().set_range(row.in, row.out);
        col()._sync_readout();
        // Picking a preset keeps speed and reverse.
        EXPECT_EQ(st().speed, row.speed);
        EXPECT_EQ(st().reverse, row.reverse);
        EXPECT_EQ(w->timeline()->speed(), row.speed);
        EXPECT_EQ(w->timeline()->reverse(), row.reverse);
        QString speed_text = QString::fromUtf8(row.speed_text);
        speed_text.replace(QStringLiteral("reversed"), t("misc.reverse_tag"));
        EXPECT_EQ(col().readout["range"]->text(),
                  QString::fromUtf8(row.range).replace(QLatin1Char('.'), morvane::decimal_mark()));
        EXPECT_EQ(col().readout["dur"]->text(), morvane::vn(QString::fromUtf8(row.length)));
        EXPECT_EQ(col().readout["speed"]->text(), speed_text);
        const double seconds = (row.out - row.in + 1) / 25.0;
        EXPECT_EQ(col().readout["est"]->text(),
                  QStringLiteral("~ ") + morvane::human_size(st().estimate_bytes(seconds)));
    }
}

TEST_F(ColumnTest, PresetCardsPickUnlessUnavailable) {
    ASSERT_EQ(col().cards.size(), render::PRESETS().size());
    ui::PresetCard* second = col().cards[1];
    EXPECT_TRUE(second->toolTip().endsWith(QStringLiteral("  (2)"))) << second->toolTip().toStdString();
    EXPECT_EQ(second->toolTip(), t(second->preset().note_key) + QStringLiteral("  (2)"));
    EXPECT_EQ(second->height(), ui::PresetCard::BOX_H);
    // Without a clip the cards are unavailable and a press does nothing.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(w->session().preset_key, QStringLiteral("sd"));
    EXPECT_EQ(second->cursor().shape(), Qt::ArrowCursor);
    open_fake(*w, 1920, 1080);
    EXPECT_EQ(second->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(w->session().preset_key, second->preset().key);
    EXPECT_EQ(on_card(), second->preset().key);
    EXPECT_EQ(st().height, second->preset().height);
}

// A card that was selected and is no more looks like one never selected:
// its title and spec lose the selected colours.
TEST_F(ColumnTest, AnUnselectedCardDropsTheSelectedText) {
    ASSERT_GE(col().cards.size(), 3u);
    open_fake(*w, 1920, 1080);
    auto colours = [](ui::PresetCard* card) {
        QStringList out;
        for (const char* name : {"PresetTitle", "PresetSpec"})
            out << card->findChild<QLabel*>(QString::fromLatin1(name))->palette().color(QPalette::WindowText).name();
        return out;
    };
    ui::PresetCard* a = col().cards[0];
    ui::PresetCard* b = col().cards[1];
    ui::PresetCard* never = col().cards[2];
    col()._pick_preset(b->preset().key);
    const QStringList plain = colours(never);
    const QStringList picked = colours(b);
    ASSERT_NE(plain, picked);
    col()._pick_preset(a->preset().key);
    EXPECT_EQ(colours(b), plain);
    EXPECT_EQ(colours(a), picked);
    // And by hand edits, which leave no card selected.
    col()._on_quality_slider(33);
    EXPECT_EQ(colours(a), plain);
}

TEST_F(ColumnTest, ADefaultPresetComesFromTheSettingWhenItNamesOne) {
    struct Row {
        const char* stored;
        const char* want;
    };
    const Row rows[] = {{"fhd", "fhd"}, {"hd", "hd"}, {"sd", "sd"}, {"huge", "sd"}, {"", "sd"}};
    for (const Row& row : rows) {
        morvane::settings::set("default_preset", std::string(row.stored));
        EXPECT_EQ(ui::SettingsColumn::_preset_default(), QString::fromUtf8(row.want)) << row.stored;
    }
    morvane::settings::set("default_preset", "sd");
}

TEST_F(ColumnTest, BestQualityIsAStandingChoiceKeptInTheSettings) {
    // Without a clip the box waits, like the rest of the column.
    EXPECT_FALSE(col().chk_best->isEnabled());
    EXPECT_EQ(col().chk_best->text(), t("side.best"));
    EXPECT_EQ(col().chk_best->toolTip(), t("side.best_tip"));
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        morvane::settings::set("best_quality", stored);
        // A new window starts from the setting.
        w.reset();
        w = std::make_unique<MainWindow>();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        EXPECT_EQ(col().chk_best->isChecked(), stored);
        EXPECT_EQ(st().best, stored);
        open_fake(*w, 1920, 1080);
        col()._pick_preset(QStringLiteral("hd"));
        ASSERT_TRUE(col().chk_best->isEnabled());
        QSignalSpy changed(&col(), &ui::SettingsColumn::gifChanged);
        const ui::PreviewKey before = w->exports()._preview_key();
        col().chk_best->click();
        EXPECT_EQ(st().best, !stored);
        EXPECT_EQ(morvane::settings::get_bool("best_quality", stored), !stored);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_NE(w->exports()._preview_key(), before);
        EXPECT_TRUE(col().readout["est"]->text().startsWith(QStringLiteral("~ ")));
        // Not an edit of the preset's numbers: the card stays chosen, and a
        // preset picked afterwards keeps the box.
        EXPECT_EQ(on_card(), QStringLiteral("hd"));
        col()._pick_preset(QStringLiteral("sd"));
        EXPECT_EQ(st().best, !stored);
        EXPECT_EQ(col().chk_best->isChecked(), !stored);
        // A programmatic write is no edit.
        changed.clear();
        w->session().st.best = stored;
        col()._sync_controls();
        EXPECT_EQ(col().chk_best->isChecked(), stored);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(morvane::settings::get_bool("best_quality", stored), !stored);
    }
    morvane::settings::set("best_quality", false);
}

TEST(LoopPlays, PlaysAndTheWrittenLoopCountMapBothWays) {
    struct Row {
        int plays, loop;
    };
    // 0 plays stands for forever; one play writes no loop block at all.
    const Row rows[] = {{0, 0}, {1, -1}, {2, 1}, {3, 2}, {10, 9}, {65536, 65535}};
    for (const Row& row : rows) {
        EXPECT_EQ(ui::SettingsColumn::loop_for_plays(row.plays), row.loop) << row.plays;
        EXPECT_EQ(ui::SettingsColumn::plays_for_loop(row.loop), row.plays) << row.loop;
    }
    EXPECT_EQ(ui::SettingsColumn::loop_for_plays(-4), 0);
    EXPECT_EQ(ui::SettingsColumn::loop_for_plays(100000), 65535);
}

TEST_F(ColumnTest, TheLoopRowAndBounceAreStandingChoicesThatShapeTheGif) {
    EXPECT_FALSE(col().loop_combo->isEnabled());
    EXPECT_FALSE(col().chk_bounce->isEnabled());
    EXPECT_EQ(col().loop_combo->currentText(), t("side.loop_forever"));
    EXPECT_EQ(col().chk_bounce->toolTip(), t("side.bounce_tip"));
    // A window starts from the settings; a count the list lacks gets its
    // own item in order.
    morvane::settings::set("gif_loop", 6);
    morvane::settings::set("gif_bounce", true);
    w.reset();
    w = std::make_unique<MainWindow>();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(st().loop, 6);
    EXPECT_TRUE(st().bounce);
    EXPECT_TRUE(col().chk_bounce->isChecked());
    EXPECT_EQ(col().loop_combo->currentData().toInt(), 7);
    EXPECT_EQ(col().loop_combo->currentText(), t("side.loop_times", {{"n", 7}}));
    EXPECT_EQ(col().loop_combo->itemData(col().loop_combo->currentIndex() - 1).toInt(), 5);
    EXPECT_EQ(col().loop_combo->itemData(col().loop_combo->currentIndex() + 1).toInt(), 10);

    open_fake(*w, 1920, 1080);
    col()._pick_preset(QStringLiteral("hd"));
    ASSERT_TRUE(col().loop_combo->isEnabled());
    QSignalSpy changed(&col(), &ui::SettingsColumn::gifChanged);
    struct Row {
        int plays, loop;
    };
    const Row rows[] = {{0, 0}, {1, -1}, {3, 2}, {10, 9}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.plays);
        changed.clear();
        const ui::PreviewKey before = w->exports()._preview_key();
        col().loop_combo->setCurrentIndex(col().loop_combo->findData(row.plays));
        EXPECT_EQ(st().loop, row.loop);
        EXPECT_EQ(morvane::settings::get_number("gif_loop", 99), row.loop);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_NE(w->exports()._preview_key(), before);
    }
    changed.clear();
    col().chk_bounce->click();
    EXPECT_FALSE(st().bounce);
    EXPECT_FALSE(morvane::settings::get_bool("gif_bounce", true));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(col().readout["est"]->text().startsWith(QStringLiteral("~ ")));
    // A preset keeps both, as it keeps speed and reverse; the card stays chosen.
    EXPECT_EQ(on_card(), QStringLiteral("hd"));
    col().chk_bounce->click();
    col()._pick_preset(QStringLiteral("sd"));
    EXPECT_EQ(st().loop, 9);
    EXPECT_TRUE(st().bounce);
    EXPECT_EQ(col().loop_combo->currentData().toInt(), 10);
    EXPECT_TRUE(col().chk_bounce->isChecked());
    morvane::settings::set("gif_loop", 0);
    morvane::settings::set("gif_bounce", false);
}

MORVANE_WIDGETS_TEST_MAIN
