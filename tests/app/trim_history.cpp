// Set IN/OUT, Clear, the zoom slider and the undo history, on the real
// window with a real clip open.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <vector>

#include "clip_support.h"

#include "settings/i18n.h"
#include "ui/app/adjust_column.h"
#include "ui/app/overlays.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/timeline_text.h"
#include "ui/widgets/value_controls.h"

namespace {

using app_test::ClipTest;
using morvane::i18n::t;
using morvane::ui::EditState;
using morvane::ui::TrimHistory;

// The toasts of an undo and a redo that name what they took back.
QString undone(const char* what_key) { return t("msg.undone_what", {{"what", t(what_key)}}); }
QString redone(const char* what_key) { return t("msg.redone_what", {{"what", t(what_key)}}); }

// ---- The zoom mapping, worked out by hand -----------------------------------------------------

struct ToSlider {
    double zoom, top;
    int slider;
};

TEST(ZoomMapping, ZoomToSlider) {
    const ToSlider cases[] = {
        {1.0, 100.0, 0},      // ln 1 = 0
        {10.0, 100.0, 50},    // half of ln 100
        {1.6, 100.0, 10},     // 10.206
        {100.0, 100.0, 100},  // the top
        {0.5, 100.0, 0},      // below 1 counts as 1
        {250.0, 100.0, 100},  // past the top stays on it
        {5.0, 1.0, 0},        // a clip of 12 frames or fewer: no travel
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
        {0, 100.0, 1.0},   {50, 100.0, 10.0},   {100, 100.0, 100.0}, {10, 100.0, 1.584893},
        {-20, 100.0, 1.0}, {140, 100.0, 100.0}, {60, 1.0, 1.0},      {30, 0.0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TrimHistory::slider_to_zoom(c.slider, c.top), c.zoom, 1e-6) << c.slider << " of " << c.top;
}

// ---- The range's rules, on the session ----------------------------------------------------------

TEST(ClipRange, InAndOutRules) {
    struct Case {
        const char* what;
        int in0, out0;  // range before
        char which;     // 'i' set_in, 'o' set_out
        int frame;
        bool restart;
        int in, out;  // range after
    };
    const Case cases[] = {
        {"in inside", 0, 99, 'i', 50, false, 50, 99},
        {"in dragged past out", 10, 60, 'i', 80, false, 59, 60},
        {"in pressed after out", 10, 60, 'i', 80, true, 80, 99},
        {"in pressed on out", 10, 60, 'i', 60, true, 60, 99},
        {"in on the last frame", 10, 60, 'i', 99, true, 99, 99},
        {"in clamped", 10, 60, 'i', -5, false, 0, 60},
        {"out inside", 0, 99, 'o', 40, false, 0, 40},
        {"out dragged past in", 50, 80, 'o', 20, false, 50, 51},
        {"out pressed before in", 50, 80, 'o', 20, true, 0, 20},
        {"out on frame 0", 50, 80, 'o', 0, true, 0, 0},
        {"out clamped", 10, 60, 'o', 500, false, 10, 99},
        {"out past the end after a one-frame end", 99, 99, 'o', 120, false, 99, 99},
    };
    for (const Case& c : cases) {
        morvane::ui::ClipSession s;
        s.total = 100;
        s.set_range(c.in0, c.out0);
        if (c.which == 'i')
            s.set_in(c.frame, c.restart);
        else
            s.set_out(c.frame, c.restart);
        EXPECT_EQ(s.in_f, c.in) << c.what;
        EXPECT_EQ(s.out_f, c.out) << c.what;
        EXPECT_EQ(s.sel_frames(), c.out - c.in + 1) << c.what;
    }
    morvane::ui::ClipSession s;
    s.total = 100;
    s.set_range(30, 40);
    s.reset_range();
    EXPECT_EQ(s.in_f, 0);
    EXPECT_EQ(s.out_f, 99);
    // A restored range is kept in order and inside the clip.
    s.set_range(70, 20);
    EXPECT_EQ(s.in_f, 70);
    EXPECT_EQ(s.out_f, 70);
    s.set_range(-3, 400);
    EXPECT_EQ(s.in_f, 0);
    EXPECT_EQ(s.out_f, 99);
    // Without a clip both ends are frame 0.
    morvane::ui::ClipSession none;
    none.set_range(5, 9);
    none.reset_range();
    EXPECT_EQ(none.in_f, 0);
    EXPECT_EQ(none.out_f, 0);
    EXPECT_EQ(none.sel_frames(), 1);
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
    // The session holds the range; the strip shows a copy of it.
    Shown shown_now() {
        EXPECT_EQ(tl().in_f(), s().in_f);
        EXPECT_EQ(tl().out_f(), s().out_f);
        return {s().in_f, s().out_f, s().current_frame, toast()};
    }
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
        // 50 / 25 fps is 2 s, 80 / 25 fps is 3.2 s: the frame's time and its number.
        {"set IN at 50", seek_and(50, &TrimHistory::mark_in), 50, 119, 50,
         QStringLiteral("IN  0:02.00 (50)").replace(QLatin1Char('.'), morvane::decimal_mark())},
        {"set OUT at 80", seek_and(80, &TrimHistory::mark_out), 50, 80, 80,
         QStringLiteral("OUT  0:03.20 (80)").replace(QLatin1Char('.'), morvane::decimal_mark())},
        {"undo: OUT back to the end, playhead on IN", cmd(&TrimHistory::undo), 50, 119, 50, undone("hist.out")},
        {"undo: IN back to 0", cmd(&TrimHistory::undo), 0, 119, 0, undone("hist.in")},
        {"undo at the start", cmd(&TrimHistory::undo), 0, 119, 0, t("msg.no_undo")},
        {"redo", cmd(&TrimHistory::redo), 50, 119, 50, redone("hist.in")},
        {"redo again", cmd(&TrimHistory::redo), 50, 80, 50, redone("hist.out")},
        {"redo at the end", cmd(&TrimHistory::redo), 50, 80, 50, t("msg.no_redo")},
        {"clear", cmd(&TrimHistory::clear_trim), 0, 119, 50, t("trim.cleared")},
        {"undo the clear", cmd(&TrimHistory::undo), 50, 80, 50, undone("hist.range")},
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
        hist().set_range(c.in0, c.out0);
        pb().seek(c.at);
        c.set_in ? hist().mark_in() : hist().mark_out();
        EXPECT_EQ(s().in_f, c.in) << c.what;
        EXPECT_EQ(s().out_f, c.out) << c.what;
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
    EXPECT_EQ(toast(), undone("hist.speed"));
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
    EXPECT_EQ(s().out_f, 79);
    EXPECT_EQ(tl().out_f(), 79);
    EXPECT_EQ(hist().history().size(), 2u);
    EXPECT_GE(reactions, 10);
    hist().undo();
    EXPECT_EQ(tl().out_f(), 119);
}

// A handle dragged with the mouse: the session's rules stop it a frame short
// of the other end, and the playhead goes with it so the video shows the
// handle's frame.
TEST_F(TrimTest, HandleDragsStopOneFrameShort) {
    ASSERT_TRUE(open(app_test::coded_clip(120)));
    struct Case {
        const char* what;
        int press, drag;  // frames under the pointer
        int in, out, pos;
    };
    const Case cases[] = {
        {"IN past OUT", 20, 110, 89, 90, 89},
        {"OUT past IN", 90, 2, 20, 21, 21},
        {"IN left", 20, 5, 5, 90, 5},
        {"OUT right", 90, 110, 20, 110, 110},
    };
    for (const Case& c : cases) {
        hist().set_range(20, 90);
        ASSERT_TRUE(seek_and_wait(60));  // the playhead away from both handles
        std::vector<int> asked;
        const auto conn =
            QObject::connect(&hist(), &TrimHistory::seekAsked, w.get(), [&](int f) { asked.push_back(f); });
        QTest::mousePress(&tl(), Qt::LeftButton, Qt::NoModifier, at(c.press));
        ASSERT_EQ(tl().dragging().value_or(""), c.what[0] == 'I' ? "in" : "out") << c.what;
        QMouseEvent move(QEvent::MouseMove, at(c.drag), tl().mapToGlobal(at(c.drag)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&tl(), &move);
        EXPECT_EQ(tl().pos(), c.pos) << c.what;
        QTest::mouseRelease(&tl(), Qt::LeftButton, Qt::NoModifier, at(c.drag));
        QObject::disconnect(conn);
        EXPECT_EQ(s().in_f, c.in) << c.what;
        EXPECT_EQ(s().out_f, c.out) << c.what;
        EXPECT_EQ(tl().in_f(), c.in) << c.what;
        EXPECT_EQ(tl().out_f(), c.out) << c.what;
        ASSERT_FALSE(asked.empty()) << c.what;
        EXPECT_EQ(asked.back(), c.pos) << c.what;
        EXPECT_FALSE(tl().dragging()) << c.what;
    }
}

// The playhead at the range's start (a fresh clip, Home): grabbing it moves
// the playhead, not IN; the IN handle's grip still takes IN.
TEST_F(TrimTest, GrabbingThePlayheadOnInMovesThePlayhead) {
    ASSERT_TRUE(open(app_test::coded_clip(120)));
    hist().set_range(30, 90);
    ASSERT_TRUE(seek_and_wait(30));
    const QPoint on_head = at(30);
    QTest::mousePress(&tl(), Qt::LeftButton, Qt::NoModifier, on_head);
    EXPECT_EQ(tl().dragging().value_or(""), "head");
    QMouseEvent move(QEvent::MouseMove, at(50), tl().mapToGlobal(at(50)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&tl(), &move);
    EXPECT_EQ(tl().pos(), 50);
    QTest::mouseRelease(&tl(), Qt::LeftButton, Qt::NoModifier, at(50));
    EXPECT_EQ(s().in_f, 30);
    EXPECT_EQ(s().out_f, 90);

    ASSERT_TRUE(seek_and_wait(30));
    const QPoint grip(int(std::lround(tl().x_of(30) + morvane::ui::Timeline::HANDLE_W / 2.0)), on_head.y());
    QTest::mousePress(&tl(), Qt::LeftButton, Qt::NoModifier, grip);
    EXPECT_EQ(tl().dragging().value_or(""), "in");
    QTest::mouseRelease(&tl(), Qt::LeftButton, Qt::NoModifier, grip);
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
    EXPECT_EQ(hist().history()[0], (EditState{0, 1199, 0.5, false, {}}));
    hist().undo();
    EXPECT_EQ(toast(), t("msg.no_undo"));
}

// ---- Adjustments and crop in the history ------------------------------------------------------

// What a step changed, in the toast's words, worked out by hand.
TEST(ChangeName, NamesWhatTheStepChanged) {
    struct Case {
        const char* name;
        std::function<void(EditState&)> change;
        QString want;
    };
    const Case cases[] = {
        {"IN", [](EditState& e) { e.in_f = 5; }, t("hist.in")},
        {"OUT", [](EditState& e) { e.out_f = 50; }, t("hist.out")},
        {"both ends", [](EditState& e) { e.in_f = 5, e.out_f = 50; }, t("hist.range")},
        {"speed", [](EditState& e) { e.speed = 2; }, t("hist.speed")},
        {"reverse", [](EditState& e) { e.reverse = true; }, t("hist.reverse")},
        {"one adjustment", [](EditState& e) { e.grade.exposure = 20; }, t("grade.exposure")},
        {"saturation", [](EditState& e) { e.grade.saturation = -100; }, t("grade.saturation")},
        {"rotation", [](EditState& e) { e.grade.rotate = 90; }, t("grade.rotate")},
        {"crop edges are one crop", [](EditState& e) { e.grade.crop_l = 10, e.grade.crop_b = 20; }, t("hist.crop")},
        {"offsets are one position", [](EditState& e) { e.grade.off_x = 10, e.grade.off_y = -4; }, t("grade.offset")},
        {"several adjustments", [](EditState& e) { e.grade.exposure = 10, e.grade.zoom = 200; }, t("hist.adjustments")},
        {"the cut and an adjustment", [](EditState& e) { e.in_f = 3, e.grade.tint = 5; },
         t("hist.in") + QStringLiteral(", ") + t("grade.tint")},
        {"nothing", [](EditState&) {}, QString()},
    };
    for (const Case& c : cases) {
        const EditState before{0, 99, 1.0, false, {}};
        EditState after = before;
        c.change(after);
        EXPECT_EQ(TrimHistory::change_name(before, after), c.want) << c.name;
    }
}

class AdjustHistoryTest : public TrimTest {
protected:
    void SetUp() override {
        TrimTest::SetUp();
        chrome().grade_toggle->setChecked(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(open(app_test::coded_clip(120)));
        ASSERT_EQ(hist().history().size(), 1u);
    }
    morvane::ui::AdjustColumn& adj() { return w->adjust_column(); }
    morvane::ui::SliderRow& row(const char* field) { return *adj().rows.at(QString::fromLatin1(field)); }
    // Takes the slider, moves it through `values` and lets go.
    void hold_and_slide(const char* field, std::initializer_list<int> values) {
        QSlider* s = row(field).slider;
        s->setSliderDown(true);
        for (int v : values) s->setValue(v);
        s->setSliderDown(false);
    }
    // Drags the crop box's left edge `fraction` of the picture inwards on the view.
    void drag_crop_left(double fraction) {
        auto* view = w->video_view();
        const QRectF box = view->crop_rect();
        const QPointF from(box.left(), box.center().y());
        const QPointF to = from + QPointF(view->image_rect().width() * fraction, 0);
        widgets_test::press(view, from);
        for (int i = 1; i <= 10; ++i) widgets_test::drag_to(view, from + (to - from) * (i / 10.0));
        widgets_test::release(view, to);
    }
};

// One step per slider let go, typed value or crop drag; undo and redo walk
// them back and forth, name them, and leave the playhead where it is.
TEST_F(AdjustHistoryTest, SlidersAndCropDragsAreStepsTheToastsName) {
    pb().seek(40);
    hold_and_slide("exposure", {10, 20, 30, 45});
    EXPECT_EQ(hist().history().size(), 2u);
    adj()._grade_set(QStringLiteral("contrast"), -20);  // a typed value is finished at once
    EXPECT_EQ(hist().history().size(), 3u);
    adj().chk_crop->setChecked(true);
    drag_crop_left(0.25);
    const double cropped = s().grade.crop_l;
    ASSERT_GT(cropped, 20.0);
    EXPECT_EQ(hist().history().size(), 4u);
    QTest::keyClick(w->video_view(), Qt::Key_Return);  // keeping the box adds nothing
    EXPECT_EQ(hist().history().size(), 4u);

    struct Step {
        const char* what;
        void (TrimHistory::*act)();
        int exposure, contrast;
        double crop_l;
        QString toast;
    };
    const Step steps[] = {
        {"undo the crop", &TrimHistory::undo, 45, -20, 0, undone("hist.crop")},
        {"undo the contrast", &TrimHistory::undo, 45, 0, 0, undone("grade.contrast")},
        {"undo the exposure", &TrimHistory::undo, 0, 0, 0, undone("grade.exposure")},
        {"nothing left", &TrimHistory::undo, 0, 0, 0, t("msg.no_undo")},
        {"redo the exposure", &TrimHistory::redo, 45, 0, 0, redone("grade.exposure")},
        {"redo the contrast", &TrimHistory::redo, 45, -20, 0, redone("grade.contrast")},
        {"redo the crop", &TrimHistory::redo, 45, -20, cropped, redone("hist.crop")},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        (hist().*st.act)();
        EXPECT_EQ(s().grade.exposure, st.exposure);
        EXPECT_EQ(s().grade.contrast, st.contrast);
        EXPECT_EQ(s().grade.crop_l, st.crop_l);
        EXPECT_EQ(toast(), st.toast);
        // The controls and the preview follow at once.
        EXPECT_EQ(row("exposure").slider->value(), st.exposure);
        EXPECT_EQ(row("crop_l").slider->value(), int(std::nearbyint(st.crop_l)));
        EXPECT_EQ(w->video_view()->grade(), s().grade);
        EXPECT_EQ(s().current_frame, 40);
    }
    // Applying them recorded nothing.
    EXPECT_EQ(hist().history().size(), 4u);
}

TEST_F(AdjustHistoryTest, ResetsAreOneStepAndTheTrimChoiceIsNone) {
    adj()._grade_set(QStringLiteral("saturation"), -60);
    adj()._grade_set(QStringLiteral("zoom"), 150);
    adj()._grade_set(QStringLiteral("off_x"), 12);
    adj()._grade_set(QStringLiteral("off_y"), 8);
    ASSERT_EQ(hist().history().size(), 5u);
    // The position label's double-click resets both offsets: one step.
    adj()._grade_reset_one({QStringLiteral("off_x"), QStringLiteral("off_y")});
    EXPECT_EQ(hist().history().size(), 6u);
    hist().undo();
    EXPECT_EQ(toast(), undone("grade.offset"));
    EXPECT_EQ(s().grade.off_x, 12);
    EXPECT_EQ(s().grade.off_y, 8);
    // Reset all after the undo: one step, and the redo branch is gone.
    adj().reset_grade();
    EXPECT_TRUE(s().grade.flat());
    hist().redo();
    EXPECT_EQ(toast(), t("msg.no_redo"));
    hist().undo();
    EXPECT_EQ(toast(), undone("hist.adjustments"));
    EXPECT_EQ(s().grade.saturation, -60);
    EXPECT_EQ(s().grade.zoom, 150);
    EXPECT_TRUE(adj().reset_btn->isVisibleTo(&adj()));
    // Switching the trim box is no step, and an undo keeps it as it is.
    const std::size_t steps = hist().history().size();
    adj().chk_trim->setChecked(!adj().chk_trim->isChecked());
    const bool trim = adj().chk_trim->isChecked();
    EXPECT_EQ(hist().history().size(), steps);
    hist().undo();
    EXPECT_EQ(s().grade.trim_to_crop, trim);
    EXPECT_EQ(adj().chk_trim->isChecked(), trim);
    adj().chk_trim->setChecked(true);
}

}  // namespace

MORVANE_WIDGETS_TEST_MAIN
