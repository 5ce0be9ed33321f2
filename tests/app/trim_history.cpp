// Set IN/OUT, Clear, the zoom slider and the undo history, on the real
// window with a real clip open.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <cmath>
#include <functional>

#include "clip_support.h"

#include "settings/i18n.h"
#include "ui/app/overlays.h"

namespace {

using app_test::ClipTest;
using morvane::i18n::t;
using morvane::ui::TrimHistory;

// ---- The zoom mapping, worked out by hand -----------------------------------------------------

struct ToSlider {
    double zoom, top;
    int slider;
};

TEST(ZoomMapping, ZoomToSlider) {
    const ToSlider cases[] = {
        {1.0, 100.0, 0},     // ln 1 = 0
        {10.0, 100.0, 50},   // half of ln 100
        {1.6, 100.0, 10},    // 10.206
        {100.0, 100.0, 100}, // the top
        {0.5, 100.0, 0},     // below 1 counts as 1
        {250.0, 100.0, 100}, // past the top stays on it
        {5.0, 1.0, 0},       // a clip of 12 frames or fewer: no travel
        {2.0, 0.5, 0},
        // A half goes to the even neighbour: top 256, zoom 2 gives 12.5, which
        // becomes 12; zoom 8 gives 37.5, which becomes 38.
        {2.0, 256.0, 12},
        {8.0, 256.0, 38},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimHistory::zoom_to_slider(c.zoom, c.top), c.slider) << c.zoom << " of " << c.top;
}

struct ToZoom {
    int slider;
    double top, zoom;
};

TEST(ZoomMapping, SliderToZoom) {
    const ToZoom cases[] = {
        {0, 100.0, 1.0},   {50, 100.0, 10.0}, {100, 100.0, 100.0}, {10, 100.0, 1.584893},
        {-20, 100.0, 1.0}, {140, 100.0, 100.0}, {60, 1.0, 1.0},   {30, 0.0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TrimHistory::slider_to_zoom(c.slider, c.top), c.zoom, 1e-6) << c.slider << " of " << c.top;
}

// ---- The window -------------------------------------------------------------------------------

class TrimTest : public ClipTest {
protected:
    morvane::ui::Timeline& tl() { return *w->timeline(); }
    TrimHistory& hist() { return w->history(); }
    QString toast() { return w->overlays().toast_label()->text(); }
    QSlider& slider() { return *chrome().zoom_slider; }
    // What the range, the playhead and the toast show.
    struct Shown {
        int in, out, playhead;
        QString toast;
    };
    Shown shown_now() { return {tl().in_f(), tl().out_f(), s().current_frame, toast()}; }
    // The timeline's x of a frame, in widget pixels.
    QPoint at(int frame) { return {int(std::lround(tl().x_of(frame))), int(tl().strip_rect().center().y())}; }
};

TEST_F(TrimTest, CommandsWithoutAClip) {
    // Trim and zoom do nothing; undo and redo say there is nothing to do.
    hist().mark_in();
    hist().mark_out();
    hist().clear_trim();
    hist().zoom_in();
    EXPECT_EQ(tl().zoom(), 1.0);
    EXPECT_EQ(slider().value(), 0);
    EXPECT_TRUE(hist().history().empty());
    hist().undo();
    EXPECT_EQ(toast(), t("msg.no_undo"));
    hist().redo();
    EXPECT_EQ(toast(), t("msg.no_redo"));
}

TEST_F(TrimTest, UndoAndRedoWalkTheCut) {
    ASSERT_TRUE(open(app_test::coded_clip(120)));
    struct Step {
        const char* what;
        std::function<void()> act;
        int in, out, playhead;
        QString toast;
    };
    auto seek_and = [this](int f, void (TrimHistory::*cmd)()) {
        return [this, f, cmd] {
            pb().seek(f);
            (hist().*cmd)();
        };
    };
    auto cmd = [this](void (TrimHistory::*c)()) { return [this, c] { (hist().*c)(); }; };
    const Step steps[] = {
        // 50 / 25 fps is 2 s, 80 / 25 fps is 3.2 s: timecodes have no frame field.
        {"set IN at 50", seek_and(50, &TrimHistory::mark_in), 50, 119, 50, QStringLiteral("IN  00:00:02")},
        {"set OUT at 80", seek_and(80, &TrimHistory::mark_out), 50, 80, 80, QStringLiteral("OUT  00:00:03")},
        {"undo: OUT back to the end, playhead on IN", cmd(&TrimHistory::undo), 50, 119, 50, t("msg.undone")},
        {"undo: IN back to 0", cmd(&TrimHistory::undo), 0, 119, 0, t("msg.undone")},
        {"undo at the start", cmd(&TrimHistory::undo), 0, 119, 0, t("msg.no_undo")},
        {"redo", cmd(&TrimHistory::redo), 50, 119, 50, t("msg.redone")},
        {"redo again", cmd(&TrimHistory::redo), 50, 80, 50, t("msg.redone")},
        {"redo at the end", cmd(&TrimHistory::redo), 50, 80, 50, t("msg.no_redo")},
        {"clear", cmd(&TrimHistory::clear_trim), 0, 119, 50, t("trim.cleared")},
        {"undo the clear", cmd(&TrimHistory::undo), 50, 80, 50, t("msg.undone")},
    };
    for (const Step& st : steps) {
        st.act();
        const Shown now = shown_now();
        EXPECT_EQ(now.in, st.in) << st.what;
        EXPECT_EQ(now.out, st.out) << st.what;
        EXPECT_EQ(now.playhead, st.playhead) << st.what;
        EXPECT_EQ(now.toast, st.toast) << st.what;
    }
    // The range reached the strip's badge and the picture follows the playhead.
    ASSERT_TRUE(fixtures::wait_until([&] { return app_test::code_of(view_image()) == 50; }, 30000));
}

TEST_F(TrimTest, SettingAnEndOnTheWrongSideStartsANewRange) {
    ASSERT_TRUE(open(app_test::coded_clip(120)));
    struct Case {
        const char* what;
        int in0, out0;  // the range before
        bool set_in;
        int at;
        int in, out;
    };
    const Case cases[] = {
        {"IN inside the range", 20, 90, true, 40, 40, 90},
        {"IN on OUT: a new range to the end", 20, 90, true, 90, 90, 119},
        {"IN past OUT", 20, 90, true, 100, 100, 119},
        {"OUT inside the range", 20, 90, false, 60, 20, 60},
        {"OUT on IN: a new range from 0", 20, 90, false, 20, 0, 20},
        {"OUT before IN", 20, 90, false, 5, 0, 5},
        {"IN on the last frame", 0, 119, true, 119, 119, 119},
    };
    for (const Case& c : cases) {
        tl().set_trim(c.in0, c.out0);
        pb().seek(c.at);
        c.set_in ? hist().mark_in() : hist().mark_out();
        EXPECT_EQ(tl().in_f(), c.in) << c.what;
        EXPECT_EQ(tl().out_f(), c.out) << c.what;
    }
}

TEST_F(TrimTest, ANewChangeAfterUndosDropsTheRedoBranch) {
    ASSERT_TRUE(open(app_test::coded_clip(120)));
    pb().seek(50);
    hist().mark_in();
    pb().seek(80);
    hist().mark_out();
    hist().undo();
    hist().undo();
    ASSERT_EQ(hist()._hist_i, 0);
    pick_speed(2.0);
    EXPECT_EQ(hist().history().size(), 2u);
    EXPECT_EQ(hist()._hist_i, 1);
    hist().redo();
    EXPECT_EQ(toast(), t("msg.no_redo"));
    EXPECT_EQ(s().st.speed, 2.0);
}

TEST_F(TrimTest, UndoingSpeedAndReverseMovesTheirControlsBack) {
    ASSERT_TRUE(open(app_test::coded_clip(120)));
    int changed = 0;
    QObject::connect(&hist(), &TrimHistory::gifChanged, w.get(), [&] { ++changed; });
    pick_speed(2.0);
    ASSERT_EQ(chrome().speed_btn->text(), QStringLiteral("200%"));
    chrome().btn_reverse->setChecked(true);
    ASSERT_TRUE(s().st.reverse);
    ASSERT_EQ(hist().history().size(), 3u);

    hist().undo();  // reverse off again
    EXPECT_FALSE(chrome().btn_reverse->isChecked());
    EXPECT_FALSE(s().st.reverse);
    EXPECT_FALSE(tl().reverse());
    EXPECT_EQ(s().st.speed, 2.0);
    hist().undo();  // speed back to 100 %
    EXPECT_EQ(s().st.speed, 1.0);
    EXPECT_EQ(chrome().speed_btn->text(), QStringLiteral("100%"));
    EXPECT_EQ(tl().speed(), 1.0);
    // One toast: the undo's, over the speed change's own.
    EXPECT_EQ(toast(), t("msg.undone"));
    // Applying them recorded nothing, and the export was told.
    EXPECT_EQ(hist().history().size(), 3u);
    EXPECT_GE(changed, 2);
    hist().redo();
    hist().redo();
    EXPECT_EQ(chrome().speed_btn->text(), QStringLiteral("200%"));
    EXPECT_TRUE(chrome().btn_reverse->isChecked());
    EXPECT_TRUE(s().st.reverse);
}

TEST_F(TrimTest, TimelinePressesAndDragsRecordOnlyRealChanges) {
    ASSERT_TRUE(open(app_test::coded_clip(120)));
    ASSERT_EQ(hist().history().size(), 1u);
    int reactions = 0;
    QObject::connect(&hist(), &TrimHistory::gifChanged, w.get(), [&] { ++reactions; });

    // A click on the strip away from the handles moves the playhead only.
    QTest::mouseClick(&tl(), Qt::LeftButton, Qt::NoModifier, at(60));
    EXPECT_EQ(s().current_frame, 60);
    EXPECT_EQ(hist().history().size(), 1u);
    // A press and release on the OUT handle without moving it neither.
    QTest::mouseClick(&tl(), Qt::LeftButton, Qt::NoModifier, at(119));
    EXPECT_EQ(tl().out_f(), 119);
    EXPECT_EQ(hist().history().size(), 1u);

    // Dragging OUT through ten positions: one entry, on release; the range
    // reaction follows every move.
    reactions = 0;
    QTest::mousePress(&tl(), Qt::LeftButton, Qt::NoModifier, at(119));
    for (int i = 1; i <= 10; ++i) {
        QMouseEvent move(QEvent::MouseMove, at(119 - 4 * i), tl().mapToGlobal(at(119 - 4 * i)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&tl(), &move);
    }
    EXPECT_EQ(hist().history().size(), 1u);
    QTest::mouseRelease(&tl(), Qt::LeftButton, Qt::NoModifier, at(79));
    EXPECT_EQ(tl().out_f(), 79);
    EXPECT_EQ(hist().history().size(), 2u);
    EXPECT_GE(reactions, 10);
    hist().undo();
    EXPECT_EQ(tl().out_f(), 119);
}

TEST_F(TrimTest, ZoomSliderFollowsTheTimelineOnALongClip) {
    ASSERT_TRUE(open(app_test::coded_clip(1200)));
    ASSERT_DOUBLE_EQ(tl().max_zoom(), 100.0);
    QTimer& thumbs = w->feed().thumb_timer();

    thumbs.stop();
    hist().zoom_in();
    EXPECT_DOUBLE_EQ(tl().zoom(), 1.6);
    EXPECT_EQ(slider().value(), 10);
    EXPECT_TRUE(thumbs.isActive()) << "a zoom re-tiles the thumbnails";

    slider().setValue(50);  // as the user drags it
    EXPECT_NEAR(tl().zoom(), 10.0, 1e-9);
    EXPECT_EQ(slider().value(), 50);

    hist()._apply_zoom(90.0);
    EXPECT_EQ(slider().value(), 98);
    hist().zoom_in();
    EXPECT_DOUBLE_EQ(tl().zoom(), 100.0);
    EXPECT_EQ(slider().value(), 100);

    hist().zoom_out();
    EXPECT_NEAR(tl().zoom(), 62.5, 1e-9);
    hist().zoom_reset();
    EXPECT_DOUBLE_EQ(tl().zoom(), 1.0);
    EXPECT_EQ(slider().value(), 0);
    // Zoom is not part of the history.
    EXPECT_EQ(hist().history().size(), 1u);
}

TEST_F(TrimTest, ZoomCentresOnThePlayhead) {
    ASSERT_TRUE(open(app_test::coded_clip(1200)));
    pb().seek(900);
    hist()._apply_zoom(10.0);
    EXPECT_LE(tl().view_start(), 900);
    EXPECT_GT(tl().view_start() + tl().view_len(), 900);
    EXPECT_NEAR(tl().view_start() + tl().view_len() / 2.0, 900, 1.0);
}

TEST_F(TrimTest, AShortClipKeepsTheSliderAtZero) {
    ASSERT_TRUE(open(app_test::coded_clip(12)));
    ASSERT_DOUBLE_EQ(tl().max_zoom(), 1.0);
    hist().zoom_in();
    EXPECT_DOUBLE_EQ(tl().zoom(), 1.0);
    EXPECT_EQ(slider().value(), 0);
    slider().setValue(60);
    EXPECT_DOUBLE_EQ(tl().zoom(), 1.0);
    EXPECT_EQ(slider().value(), 0);
}

TEST_F(TrimTest, ANewClipStartsAFreshHistory) {
    ASSERT_TRUE(open(app_test::coded_clip(120)));
    pb().seek(30);
    hist().mark_in();
    pick_speed(0.5);
    ASSERT_EQ(hist().history().size(), 3u);
    ASSERT_TRUE(open(app_test::coded_clip(1200)));
    ASSERT_EQ(hist().history().size(), 1u);
    // The first entry: the whole clip, with the speed carried over.
    EXPECT_EQ(hist().history()[0], (morvane::ui::EditState{0, 1199, 0.5, false}));
    hist().undo();
    EXPECT_EQ(toast(), t("msg.no_undo"));
}

}  // namespace

MORVANE_WIDGETS_TEST_MAIN
