// Playback in the real window on a clip whose pictures carry their frame
// number, with a clock the test moves: forward playback at several speeds,
// the catch-up jump, loop and stop at OUT, scrubbing, stepping, speed and
// timecode, and reverse playback.
#include "clip_support.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "media/reverse.h"
#include "settings/i18n.h"
#include "ui/app/overlays.h"
#include "ui/app/reverse_player.h"
#include "ui/app/settings_column.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/timeline.h"

using namespace app_test;
using morvane::i18n::t;

namespace {

constexpr double FRAME = 0.04;  // one frame period of the 25 fps test clip

class PlaybackTest : public ClipTest {
protected:
    // Opens the 120-frame coded clip with the hand-moved clock.
    void open_coded() {
        ASSERT_TRUE(open(coded_clip(120)));
        manual_clock();
    }
    // Starts playing and takes the play timer away: the test ticks.
    void play() {
        pb().toggle_play();
        pb().play_timer.stop();
    }
    // Moves the clock by `secs`, lets the decoder fill its queue and ticks once.
    void tick(double secs) {
        clock += secs;
        ASSERT_TRUE(engine_ready());
        pb()._on_tick();
    }
};

// ---- Forward playback on the wall clock ---------------------------------------------------------

struct ClockCase {
    const char* name;
    double speed;
    int change_at;  // tick after which the speed changes to `then` (-1: never)
    double then;
    std::vector<int> at;  // frame on screen after each 40 ms tick
};

class ForwardClock : public PlaybackTest, public ::testing::WithParamInterface<ClockCase> {};

// Each tick shows the frame the clock has reached, never one ahead of it; at
// 200 % every other frame, at 50 % each frame for two ticks; a speed change
// keeps the playhead where it is and goes on at the new rate.
TEST_P(ForwardClock, ShowsTheFramesTheClockAsksFor) {
    const ClockCase& c = GetParam();
    open_coded();
    pick_speed(c.speed);
    play();
    ASSERT_TRUE(pb().playing);
    for (size_t i = 0; i < c.at.size(); ++i) {
        tick(FRAME);
        EXPECT_EQ(s().current_frame, c.at[i]) << "tick " << i + 1;
        EXPECT_EQ(code_of(view_image()), c.at[i]) << "tick " << i + 1;
        if (static_cast<int>(i) + 1 == c.change_at) pick_speed(c.then);
    }
    EXPECT_TRUE(pb().playing);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ForwardClock,
                         ::testing::Values(ClockCase{"at_100", 1.0, -1, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
                                           ClockCase{"at_200", 2.0, -1, 0, {1, 3, 5, 7, 9, 11}},
                                           ClockCase{"at_50", 0.5, -1, 0, {0, 1, 1, 2, 2, 3}},
                                           ClockCase{"100_then_200", 1.0, 3, 2.0, {1, 2, 3, 4, 6, 8}}),
                         [](const ::testing::TestParamInfo<ClockCase>& i) { return std::string(i.param.name); });

struct CatchUpCase {
    const char* name;
    double speed;
    int out;        // OUT frame
    double jump_s;  // how far the clock runs ahead while the decoder gives nothing
    int expect;     // where the playhead lands
};

class CatchUp : public PlaybackTest, public ::testing::WithParamInterface<CatchUpCase> {};

// A decoder that falls behind the clock is sent to where the clock is, never
// past OUT, and playback goes on from there.
TEST_P(CatchUp, JumpsToTheClockNeverPastOut) {
    const CatchUpCase& c = GetParam();
    open_coded();
    w->history().set_range(0, c.out);
    pick_speed(c.speed);
    play();
    tick(FRAME);
    ASSERT_EQ(s().current_frame, 1);
    // The decoder stalls: nothing more comes while the clock runs on.
    pb().engine()->pause();
    ASSERT_TRUE(fixtures::wait_until([&] { return pb().engine()->caught_up(); }));
    clock += c.jump_s;
    // The frames already queued are used up first, then the jump is sent.
    fixtures::wait_until([&] {
        pb()._on_tick();
        return s().current_frame >= c.expect;
    });
    EXPECT_EQ(s().current_frame, c.expect);
    EXPECT_EQ(w->timeline()->pos(), c.expect);
    // The frame it jumped to is the next picture.
    shown.clear();
    ASSERT_TRUE(fixtures::wait_until([&] {
        pb()._on_tick();
        return !shown.empty();
    }));
    EXPECT_EQ(shown.front(), c.expect);
    EXPECT_EQ(code_of(view_image()), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Lags, CatchUp,
                         ::testing::Values(CatchUpCase{"at_100", 1.0, 119, 1.01, 26},
                                           CatchUpCase{"at_200", 2.0, 119, 1.01, 52},
                                           CatchUpCase{"capped_at_out", 1.0, 30, 10.0, 30}),
                         [](const ::testing::TestParamInfo<CatchUpCase>& i) { return std::string(i.param.name); });

// A jump into the clip takes a while to land (a seek back to a key frame and
// a decode forward). The clock running on meanwhile sends no second jump,
// which would throw the first one's work away, again and again.
TEST_F(PlaybackTest, JumpInFlightIsNotReplaced) {
    open_coded();
    play();
    tick(FRAME);
    pb().engine()->pause();
    ASSERT_TRUE(fixtures::wait_until([&] { return pb().engine()->caught_up(); }));
    while (pb().engine()->frames().try_get()) {}
    clock += 1.01;
    const int g = pb().gen;
    pb()._on_tick();
    ASSERT_EQ(pb().gen, g + 1);
    ASSERT_EQ(s().current_frame, 26);
    clock += 1.0;
    pb()._on_tick();
    EXPECT_EQ(pb().gen, g + 1) << "a second jump replaced the first before it landed";
    shown.clear();
    ASSERT_TRUE(fixtures::wait_until([&] {
        pb()._on_tick();
        return !shown.empty();
    }));
    EXPECT_GE(shown.front(), 26);
    EXPECT_EQ(code_of(view_image()), shown.front());
}

// ---- IN, OUT and loop ---------------------------------------------------------------------------

struct LoopCase {
    const char* name;
    bool loop;
    double speed;
    std::vector<int> at;  // playhead after each tick, from 18 in a 10..20 range (a wrap puts it on IN at once)
    bool playing_after;
};

class AtOut : public PlaybackTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(AtOut, LoopWrapsToInElseStopsOnOut) {
    const LoopCase& c = GetParam();
    open_coded();
    w->history().set_range(10, 20);
    w->chrome().btn_loop->setChecked(c.loop);
    pick_speed(c.speed);
    ASSERT_TRUE(seek_and_wait(18));
    play();
    for (size_t i = 0; i < c.at.size(); ++i) {
        tick(FRAME);
        EXPECT_EQ(s().current_frame, c.at[i]) << "tick " << i + 1;
    }
    EXPECT_EQ(pb().playing, c.playing_after);
    EXPECT_EQ(code_of(view_image()), c.at.back());
}

INSTANTIATE_TEST_SUITE_P(Ends, AtOut,
                         ::testing::Values(LoopCase{"loop", true, 1.0, {19, 10, 10, 11, 12}, true},
                                           LoopCase{"no_loop", false, 1.0, {19, 20}, false},
                                           LoopCase{"no_loop_200", false, 2.0, {19, 20}, false},
                                           LoopCase{"loop_200", true, 2.0, {19, 10, 11}, true}),
                         [](const ::testing::TestParamInfo<LoopCase>& i) { return std::string(i.param.name); });

// Play pressed on OUT, or outside the range, starts at IN (whose picture
// comes first); inside it plays on from where it is.
TEST_F(PlaybackTest, PlayStartsAtInFromOutOrOutsideTheRange) {
    open_coded();
    w->history().set_range(10, 20);
    const struct {
        int from, start, after_tick;
    } rows[] = {{20, 10, 10}, {30, 10, 10}, {3, 10, 10}, {15, 15, 16}, {10, 10, 11}};
    for (const auto& r : rows) {
        ASSERT_TRUE(seek_and_wait(r.from));
        play();
        EXPECT_EQ(s().current_frame, r.start) << "from " << r.from;
        tick(FRAME);
        EXPECT_EQ(s().current_frame, r.after_tick) << "from " << r.from;
        EXPECT_EQ(code_of(view_image()), r.after_tick) << "from " << r.from;
        pb().toggle_play();
        EXPECT_FALSE(pb().playing);
    }
}

// A stop keeps the picture where playback left it: the frames the decoder
// read ahead for playing are not shown after the stop.
TEST_F(PlaybackTest, StopKeepsThePictureWherePlaybackLeftIt) {
    open_coded();
    w->history().set_range(10, 50);
    ASSERT_TRUE(seek_and_wait(20));
    play();
    pb().toggle_play();
    ASSERT_FALSE(pb().playing);
    // The engine has taken the pause: no other frame comes. Every timer of the
    // playback that could show the queued ones (a replay, a restart at the
    // end, a pump tick) has fired by the end of this chain.
    ASSERT_TRUE(fixtures::wait_until([&] { return pb().engine()->caught_up(); }));
    fixtures::pass_timers({morvane::ui::Playback::REPLAY_AFTER_MS, morvane::ui::Playback::EOF_RESTART_MS,
                           morvane::ui::Playback::PUMP_MS});
    EXPECT_EQ(s().current_frame, 20);
    EXPECT_EQ(code_of(view_image()), 20);
}

// ---- Scrubbing ----------------------------------------------------------------------------------

// Dragging sends at most one seek per 30 ms, shows pictures while dragging,
// and the release brings the exact frame at full size.
TEST_F(PlaybackTest, ScrubIsThrottledAndTheReleaseIsExact) {
    open_coded();
    pb().pump_timer.stop();
    const int full_w = pb().engine()->out_w();
    const int full_h = pb().engine()->out_h();
    emit w->timeline()->scrubStarted();
    ASSERT_TRUE(pb().dragging());
    std::vector<double> sent;  // clock times of the seeks that reached the engine
    int last_gen = pb().gen;
    int frame = 0;
    for (int step = 0; step < 60; ++step) {
        clock += 0.005;
        frame += 2;
        emit w->timeline()->seeked(frame);
        pb()._pump_frames();
        if (pb().gen != last_gen) {
            EXPECT_EQ(pb().gen, last_gen + 1) << "two seeks at once";
            sent.push_back(clock);
            last_gen = pb().gen;
        }
        QCoreApplication::processEvents();
    }
    ASSERT_GE(sent.size(), 5u);
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i] - sent[i - 1], 0.03 - 1e-9) << "seek " << i;
    EXPECT_LE(sent.size(), 11u);  // 300 ms of dragging
    // Still dragging, and the clock stands: the pump sends no further seek,
    // and the pictures of those sent reach the view.
    fixtures::wait_until([&] {
        pb()._pump_frames();
        return !shown.empty();
    });
    EXPECT_EQ(pb().gen, last_gen);
    EXPECT_FALSE(shown.empty()) << "no picture while dragging";
    const int settled = s().current_frame;
    EXPECT_LE(settled, 120);
    EXPECT_GT(settled, 90);
    // Release: the exact frame under the playhead, full size.
    shown.clear();
    emit w->timeline()->scrubEnded();
    EXPECT_FALSE(pb().dragging());
    EXPECT_FALSE(pb().pending_seek().has_value());
    ASSERT_TRUE(fixtures::wait_until([&] { return !shown.empty() && shown.back() == settled; }));
    EXPECT_EQ(view_image().size(), QSize(full_w, full_h));
    EXPECT_EQ(code_of(view_image()), settled);
    EXPECT_EQ(s().current_frame, settled);
}

// Scrubbing stops playback, and it does not start again on release.
TEST_F(PlaybackTest, ScrubStopsPlayback) {
    open_coded();
    play();
    tick(FRAME);
    emit w->timeline()->scrubStarted();
    EXPECT_FALSE(pb().playing);
    emit w->timeline()->scrubEnded();
    EXPECT_FALSE(pb().playing);
}

// ---- Stepping -----------------------------------------------------------------------------------

TEST_F(PlaybackTest, StepsStayInsideTheClip) {
    open_coded();
    const struct {
        int from, delta, expect;
    } rows[] = {{0, -1, 0}, {0, 1, 1}, {5, -10, 0}, {119, 1, 119}, {115, 10, 119}, {50, 10, 60}, {50, -1, 49}};
    for (const auto& r : rows) {
        ASSERT_TRUE(seek_and_wait(r.from));
        shown.clear();
        pb().step(r.delta);
        EXPECT_EQ(s().current_frame, r.expect) << r.from << " + " << r.delta;
        ASSERT_TRUE(fixtures::wait_until([&] { return !shown.empty(); })) << r.from << " + " << r.delta;
        EXPECT_EQ(code_of(view_image()), r.expect) << r.from << " + " << r.delta;
    }
    // A step while playing stops playback.
    play();
    pb().step(1);
    EXPECT_FALSE(pb().playing);
}

// ---- Speed, tick and timecode -------------------------------------------------------------------

TEST_F(PlaybackTest, PlayTickFollowsRateAndSpeed) {
    s().info = morvane::media::MediaInfo{};
    const struct {
        double fps, speed;
        int ms;
    } rows[] = {{25, 1.0, 40}, {60, 1.0, 25}, {24, 0.3, 138}, {30, 2.0, 25}, {25, 0.0, 800}, {10, 0.5, 200}};
    for (const auto& r : rows) {
        s().info->fps = r.fps;
        s().st.speed = r.speed;
        EXPECT_EQ(pb().play_interval(), r.ms) << r.fps << " fps at " << r.speed;
    }
}

TEST_F(PlaybackTest, TimecodeToTheHundredthAtTheClipRate) {
    const struct {
        double fps;  // 0: no clip
        int frame;
        const char* text;
    } rows[] = {
        {0, 0, "0:00.00"},        {0, 50, "0:02.00"},       {25, 1625, "1:05.00"}, {25, 90000, "1:00:00.00"},
        {25, -5, "0:00.00"},      {29.97, 1798, "0:59.99"}, {60, 59, "0:00.98"},   {24, 24 * 3725, "1:02:05.00"},
        {30.006, 301, "0:10.03"}, {23.976, 25, "0:01.04"}};
    for (const auto& r : rows) {
        if (r.fps > 0) {
            s().info = morvane::media::MediaInfo{};
            s().info->fps = r.fps;
        } else {
            s().info.reset();
        }
        EXPECT_EQ(pb()._tc(r.frame), QString::fromLatin1(r.text).replace(QLatin1Char('.'), morvane::decimal_mark()))
            << r.fps << " fps, frame " << r.frame;
    }
}

TEST_F(PlaybackTest, EveryArrowStepChangesTheClock) {
    open_coded();
    QLabel* clock = chrome().timecode;
    QLabel* total = chrome().timecode_total;
    const QChar mark = morvane::decimal_mark();
    EXPECT_EQ(total->text(), QStringLiteral("/ 0:04.76").replace(QLatin1Char('.'), mark));  // frame 119 of 25 fps
    // Four steps inside one second: each one shows, in the time and the number.
    QStringList seen{clock->text()};
    for (int i = 1; i <= 4; ++i) {
        pb().step(1);
        EXPECT_EQ(s().current_frame, i);
        EXPECT_EQ(clock->text(), morvane::ui::clock_text(i, 25, mark));
        EXPECT_TRUE(clock->text().startsWith(QStringLiteral("0:00%1%2").arg(mark).arg(i * 4, 2, 10, QLatin1Char('0'))))
            << clock->text().toStdString();
        EXPECT_FALSE(seen.contains(clock->text())) << clock->text().toStdString();
        seen << clock->text();
    }
    pb().step(-1);
    EXPECT_EQ(clock->text(), seen.at(3));
}

// The speed button's text and mark, the menu's tick, the toast; and the menu
// sets the speed.
TEST_F(PlaybackTest, SpeedButtonMenuAndToast) {
    const struct {
        double speed;
        const char* text;
        bool on;
    } rows[] = {{0.3, "30%", true}, {0.5, "50%", true}, {1.0, "100%", false}, {1.5, "150%", true}, {2.0, "200%", true}};
    morvane::ui::Chrome& c = w->chrome();
    ASSERT_FALSE(c.speed_menu->actions().isEmpty());
    for (const auto& r : rows) {
        pick_speed(r.speed);
        EXPECT_EQ(c.speed_btn->text(), QString::fromLatin1(r.text));
        EXPECT_EQ(c.speed_btn->property("on").toBool(), r.on) << r.text;
        EXPECT_EQ(w->overlays().toast_label()->text(), t("dyn.speed_set", {{"pct", r.speed * 100}}));
        emit c.speed_menu->aboutToShow();
        int ticked = 0;
        for (QAction* a : c.speed_menu->actions()) {
            if (!a->isChecked()) continue;
            ++ticked;
            EXPECT_NEAR(a->data().toDouble(), r.speed, 1e-6);
        }
        EXPECT_EQ(ticked, 1) << r.text;
    }
    QAction* last = c.speed_menu->actions().back();
    last->trigger();
    EXPECT_DOUBLE_EQ(s().st.speed, last->data().toDouble());
}

// ---- Reverse playback ---------------------------------------------------------------------------

class ReverseTest : public PlaybackTest {
protected:
    // Presses play with reverse on and waits until the cache plays.
    void play_reverse() {
        pb().toggle_play();
        ASSERT_TRUE(fixtures::wait_until([&] { return pb().play_rev; }, 60000));
        pb().play_timer.stop();
    }
};

// From OUT down to IN, one frame a tick; then back to OUT with loop on, or a
// stop on IN with loop off. Pressing play on IN starts from OUT.
TEST_F(ReverseTest, ShowsOutDownToIn) {
    for (bool looping : {false, true}) {
        SCOPED_TRACE(looping ? "loop" : "no loop");
        open_coded();
        w->history().set_range(5, 15);
        w->chrome().btn_loop->setChecked(looping);
        w->chrome().btn_reverse->setChecked(true);
        ASSERT_TRUE(seek_and_wait(5));
        play_reverse();
        std::vector<int> seen;
        for (int i = 0; i < 13 && pb().playing; ++i) {
            pb()._on_tick();
            seen.push_back(s().current_frame);
            EXPECT_EQ(code_of(view_image()), s().current_frame);
        }
        std::vector<int> want{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5};
        if (looping) want.insert(want.end(), {15, 14});
        EXPECT_EQ(seen, want);
        EXPECT_EQ(pb().playing, looping);
        if (pb().playing) pb().toggle_play();
        w->chrome().btn_reverse->setChecked(false);
    }
}

// Moving the range during reverse playback drops the cache; the next tick
// plays again on a cache of the new range.
TEST_F(ReverseTest, NewRangeRebuildsAndPlaysOn) {
    open_coded();
    w->history().set_range(20, 40);
    w->chrome().btn_reverse->setChecked(true);
    ASSERT_TRUE(seek_and_wait(30));
    play_reverse();
    pb()._on_tick();
    EXPECT_EQ(s().current_frame, 30);
    w->history().set_range(50, 60);
    pb()._drop_reverse();
    pb()._on_tick();
    EXPECT_FALSE(pb().playing);
    ASSERT_TRUE(fixtures::wait_until([&] { return pb().play_rev; }, 60000));
    pb().play_timer.stop();
    pb()._on_tick();
    EXPECT_EQ(s().current_frame, 60);
    EXPECT_EQ(pb().reverse_frames()->first(), 50);
}

// Turning reverse on while playing forward goes on backwards without a second press.
TEST_F(ReverseTest, ToggleWhilePlayingSwitchesDirection) {
    open_coded();
    w->history().set_range(10, 30);
    ASSERT_TRUE(seek_and_wait(20));
    play();
    tick(FRAME);
    ASSERT_EQ(s().current_frame, 21);
    w->chrome().btn_reverse->setChecked(true);
    EXPECT_EQ(w->overlays().toast_label()->text(), t("misc.rev_on"));
    ASSERT_TRUE(fixtures::wait_until([&] { return pb().play_rev; }, 60000));
    pb().play_timer.stop();
    pb()._on_tick();
    pb()._on_tick();
    EXPECT_EQ(s().current_frame, 20);
    w->chrome().btn_reverse->setChecked(false);
    EXPECT_EQ(w->overlays().toast_label()->text(), t("misc.rev_off"));
}

}  // namespace

MORVANE_WIDGETS_TEST_MAIN

// The reverse cache's build shows on the export column's bar with its label
// in the status chip, and both go once the build ends; a report that arrives
// after the end brings neither back.
TEST_F(ReverseTest, BuildProgressShowsOnTheExportBar) {
    morvane::ui::SettingsColumn* col = &w->settings_column();
    ASSERT_NE(col, nullptr);
    morvane::ui::ReversePlayer& rev = w->reverse_player();
    emit rev.buildShown(t("msg.building_rev"));
    EXPECT_FALSE(col->foot_bar->isHidden());
    EXPECT_EQ(col->foot_bar->value(), 0);
    EXPECT_EQ(w->chrome().status_text->text(), t("msg.building_rev"));
    emit rev.buildProgress(40);
    EXPECT_EQ(col->foot_bar->value(), 40);
    EXPECT_EQ(w->chrome().status_text->text(), t("msg.building_rev"));
    emit rev.buildHidden();
    EXPECT_TRUE(col->foot_bar->isHidden());
    EXPECT_TRUE(w->chrome().status_chip->isHidden());
    emit rev.buildProgress(70);
    EXPECT_TRUE(col->foot_bar->isHidden());
    EXPECT_TRUE(w->chrome().status_chip->isHidden());
}
