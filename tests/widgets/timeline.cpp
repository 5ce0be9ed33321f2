// Timeline: derived values and geometry, trim rules, zoom and the view
// window, mouse scrubbing, handle drags and panning, the ruler, the thumbnail
// grid, the proxy veil and the range as painted, the speed menu, drops, and
// crisp lines at a device pixel ratio of 2.
#include "ui/widgets/timeline.h"

#include "settings/i18n.h"
#include "scaled_child.h"
#include "widgets_main.h"

#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

using namespace morvane;
using namespace morvane::ui;
using namespace widgets_test;

namespace {

QImage shot(QWidget* w) { return widgets_test::render(w); }

// 1032 px wide: the strip runs from x = 16 to 1016, 1000 px, top 28, bottom 90.
struct Line {
    Timeline tl;
    explicit Line(int total = 101, double fps = 25.0, double aspect = 16.0 / 9.0, int width = 1032) {
        tl.resize(width, tl.height());
        tl.set_clip(total, fps, aspect);
    }
};

void press_at(QWidget* w, double x, Qt::MouseButton b = Qt::LeftButton, double y = 60) {
    mouse(w, QEvent::MouseButtonPress, QPointF(x, y), b, b);
}
void move_to(QWidget* w, double x, Qt::MouseButtons held = Qt::LeftButton, double y = 60) {
    mouse(w, QEvent::MouseMove, QPointF(x, y), Qt::NoButton, held);
}
void release_at(QWidget* w, double x, Qt::MouseButton b = Qt::LeftButton, double y = 60) {
    mouse(w, QEvent::MouseButtonRelease, QPointF(x, y), b, Qt::NoButton);
}

QImage white(int w = 110, int h = 62) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Every tile of the current view filled with a white image.
void fill_tiles(Timeline& tl, int n = 10) {
    tl.mark_thumbs(n);
    for (int k : tl.missing_thumbs(0)) tl.set_thumb(k, white());
}

}  // namespace

// ---- Derived values and geometry ---------------------------------------------------------

TEST(TimelineValues, ViewLengthAndMaxZoom) {
    struct Case {
        int total;
        double zoom;
        int view_len;
        double max_zoom;
        double zoom_after;
    };
    const Case cases[] = {
        {1000, 1, 1000, 1000.0 / 12, 1},
        {1000, 1000, 12, 1000.0 / 12, 1000.0 / 12},  // full zoom shows 12 frames
        {1000, 0.2, 1000, 1000.0 / 12, 1},           // below 1 clamps to 1
        {1000, 8, 125, 1000.0 / 12, 8},
        {1000, 16, 62, 1000.0 / 12, 16},             // 62.5 to the even neighbour
        {5, 4, 12, 1, 1},                            // a short clip never zooms and shows 12 slots
        {1200, 10, 120, 100, 10},
    };
    for (const Case& c : cases) {
        Line l(c.total);
        l.tl.set_zoom(c.zoom);
        EXPECT_EQ(l.tl.view_len(), c.view_len) << c.total << " @" << c.zoom;
        EXPECT_DOUBLE_EQ(l.tl.max_zoom(), c.max_zoom) << c.total;
        EXPECT_DOUBLE_EQ(l.tl.zoom(), c.zoom_after) << c.total << " @" << c.zoom;
    }
}

TEST(TimelineValues, FramePositionsAndBack) {
    struct Case {
        int total;
        int frame;
        double x;
    };
    const Case cases[] = {
        {101, 0, 16},  {101, 100, 1016}, {101, 50, 516},
        {5, 0, 16},    {5, 4, 16 + 4000.0 / 11},  // view_len 12: the frames take the left part
        {1, 0, 16},                               // no clip: everything at the left
    };
    for (const Case& c : cases) {
        Line l(c.total);
        EXPECT_DOUBLE_EQ(l.tl.x_of(c.frame), c.x) << c.total << ":" << c.frame;
    }
    Line l(101);
    struct Back {
        double x;
        int frame;
    };
    const Back backs[] = {{16, 0}, {516, 50}, {520.9, 50}, {521.1, 51}, {-50, 0}, {5000, 100}, {1016, 100}};
    for (const Back& b : backs) EXPECT_EQ(l.tl.frame_at(b.x), b.frame) << b.x;
    // A strip of 1024 px over 1025 frames: exact halves go to the even frame.
    Line halves(1025, 25, 16.0 / 9, 1056);
    EXPECT_EQ(halves.tl.frame_at(16 + 500.5), 500);
    EXPECT_EQ(halves.tl.frame_at(16 + 501.5), 502);
    Line five(5);
    EXPECT_EQ(five.tl.frame_at(1016), 4);  // past the last frame: clamped
}

TEST(TimelineValues, HitTestPrefersInOnATie) {
    Line l(1001);  // one frame per pixel
    l.tl.set_in(100);
    l.tl.set_out(120);  // IN at x 116, OUT at x 136
    struct Case {
        double x;
        const char* hit;
    };
    const Case cases[] = {{126, "in"},  // exactly half-way, both within 12 px
                          {127, "out"}, {104, "in"}, {103, "head"}, {148, "out"}, {149, "head"},
                          {500, "head"}};
    for (const Case& c : cases) EXPECT_EQ(l.tl._hit(c.x), QString::fromLatin1(c.hit)) << c.x;
}

// ---- Trim rules ----------------------------------------------------------------------------

TEST(TimelineTrim, InAndOutRules) {
    struct Case {
        const char* what;
        int in0, out0;    // range before
        char which;       // 'i' set_in, 'o' set_out
        int frame;
        bool restart;
        int in, out;      // range after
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
        Line l(100);
        l.tl.set_trim(c.in0, c.out0);
        QSignalSpy changed(&l.tl, &Timeline::trimChanged);
        if (c.which == 'i')
            l.tl.set_in(c.frame, c.restart);
        else
            l.tl.set_out(c.frame, c.restart);
        EXPECT_EQ(l.tl.in_f(), c.in) << c.what;
        EXPECT_EQ(l.tl.out_f(), c.out) << c.what;
        EXPECT_EQ(changed.count(), 1) << c.what;
    }
    Line l(100);
    l.tl.set_trim(30, 40);
    QSignalSpy changed(&l.tl, &Timeline::trimChanged);
    l.tl.reset_trim();
    EXPECT_EQ(l.tl.in_f(), 0);
    EXPECT_EQ(l.tl.out_f(), 99);
    EXPECT_EQ(changed.count(), 1);
    // A restored range is kept in order and inside the clip, silently.
    l.tl.set_trim(70, 20);
    EXPECT_EQ(l.tl.in_f(), 70);
    EXPECT_EQ(l.tl.out_f(), 70);
    l.tl.set_trim(-3, 400);
    EXPECT_EQ(l.tl.in_f(), 0);
    EXPECT_EQ(l.tl.out_f(), 99);
    EXPECT_EQ(changed.count(), 1);
}

TEST(TimelineTrim, BadgeText) {
    struct Case {
        int in, out;
        double fps, speed;
        bool reverse;
        const char* text;
    };
    const Case cases[] = {
        {0, 62, 25, 1, false, "2,5 s"},
        {99, 99, 25, 1, false, "0,0 s"},   // one frame of 1/25 s, one decimal
        {0, 59, 30, 1.5, false, "2,0 s  ·  150%"},
        {0, 29, 10, 0.3, true, "3,0 s  ·  30%  ·  NGƯỢC"},
        {0, 99, 25, 1, true, "4,0 s  ·  NGƯỢC"},
        {0, 49, 20, 1.25, false, "2,5 s  ·  125%"},
        {0, 49, 20, 0.125, false, "2,5 s  ·  12,5%"},
    };
    for (const Case& c : cases) {
        Line l(100, c.fps);
        l.tl.set_trim(c.in, c.out);
        l.tl.set_speed(c.speed, c.reverse);
        EXPECT_EQ(l.tl.badge_text(), QString::fromUtf8(c.text));
    }
}

// ---- Zoom and the view window ----------------------------------------------------------------

TEST(TimelineZoom, CentresOnTheAnchorAndFollowsThePlayhead) {
    Line l(1000);
    QSignalSpy moved(&l.tl, &Timeline::viewMoved);
    l.tl.set_zoom(10, 500);  // 100 frames, centred on 500
    EXPECT_EQ(l.tl.view_start(), 450);
    EXPECT_EQ(moved.count(), 1);
    l.tl.set_zoom(10, 500);  // the same window: nothing to tell
    EXPECT_EQ(moved.count(), 1);
    l.tl.set_zoom(10, 990);  // clamped to the clip's end
    EXPECT_EQ(l.tl.view_start(), 900);
    l.tl.set_zoom(10, 3);
    EXPECT_EQ(l.tl.view_start(), 0);
    EXPECT_EQ(moved.count(), 3);

    // Zoomed in, the playhead keeps itself in view; inside the view nothing moves.
    l.tl.set_pos(50);
    EXPECT_EQ(l.tl.view_start(), 0);
    l.tl.set_pos(100);
    EXPECT_EQ(l.tl.view_start(), 50);
    EXPECT_EQ(moved.count(), 4);
    // Without an anchor the zoom centres on the playhead.
    l.tl.set_zoom(5);
    EXPECT_EQ(l.tl.view_start(), 0);  // 200 frames around 100
    l.tl.set_zoom(20);
    EXPECT_EQ(l.tl.view_start(), 75);

    Line whole(1000);
    QSignalSpy none(&whole.tl, &Timeline::viewMoved);
    whole.tl.set_pos(900);  // zoom 1: the whole clip is in view already
    EXPECT_EQ(whole.tl.view_start(), 0);
    EXPECT_EQ(none.count(), 0);
}

// ---- Mouse -----------------------------------------------------------------------------------

TEST(TimelineMouse, PressMovesThePlayheadAndReleaseEndsTheScrub) {
    Line l(1001);  // one frame per pixel from x = 16
    QSignalSpy started(&l.tl, &Timeline::scrubStarted), ended(&l.tl, &Timeline::scrubEnded);
    QSignalSpy seeked(&l.tl, &Timeline::seeked), trim(&l.tl, &Timeline::trimChanged);
    press_at(&l.tl, 516);
    EXPECT_EQ(l.tl.pos(), 500);
    EXPECT_EQ(started.count(), 1);
    ASSERT_EQ(seeked.count(), 1);
    EXPECT_EQ(seeked.at(0).at(0).toInt(), 500);
    move_to(&l.tl, 616);
    EXPECT_EQ(l.tl.pos(), 600);
    EXPECT_EQ(seeked.last().at(0).toInt(), 600);
    release_at(&l.tl, 616);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(trim.count(), 0);
    // Hovering after the release moves nothing.
    move_to(&l.tl, 700, Qt::NoButton);
    EXPECT_EQ(l.tl.pos(), 600);
    EXPECT_EQ(seeked.count(), 2);
}

TEST(TimelineMouse, HandleDragsStopOneFrameShort) {
    struct Case {
        const char* what;
        double press_x, drag_x;
        int in, out, pos;
    };
    // Range 100 .. 300: IN at x 116, OUT at x 316.
    const Case cases[] = {
        {"IN past OUT", 118, 900, 299, 300, 299},
        {"OUT past IN", 314, 20, 100, 101, 101},
        {"IN left", 110, 66, 50, 300, 50},
        {"OUT right", 320, 516, 100, 500, 500},
    };
    for (const Case& c : cases) {
        Line l(1001);
        l.tl.set_trim(100, 300);
        QSignalSpy seeked(&l.tl, &Timeline::seeked), trim(&l.tl, &Timeline::trimChanged);
        press_at(&l.tl, c.press_x);
        EXPECT_EQ(l.tl.dragging(), c.what[0] == 'I' ? QString("in") : QString("out")) << c.what;
        move_to(&l.tl, c.drag_x);
        release_at(&l.tl, c.drag_x);
        EXPECT_EQ(l.tl.in_f(), c.in) << c.what;
        EXPECT_EQ(l.tl.out_f(), c.out) << c.what;
        // The playhead follows the handle so the video shows the handle's frame.
        EXPECT_EQ(l.tl.pos(), c.pos) << c.what;
        EXPECT_EQ(seeked.last().at(0).toInt(), c.pos) << c.what;
        EXPECT_GE(trim.count(), 2) << c.what;
        EXPECT_FALSE(l.tl.dragging()) << c.what;
    }
}

TEST(TimelineMouse, MiddleButtonPansOnlyWhenZoomed) {
    Line flat(1000);
    QSignalSpy flat_moved(&flat.tl, &Timeline::viewMoved), flat_started(&flat.tl, &Timeline::scrubStarted);
    press_at(&flat.tl, 500, Qt::MiddleButton);
    move_to(&flat.tl, 100, Qt::MiddleButton);
    release_at(&flat.tl, 100, Qt::MiddleButton);
    EXPECT_EQ(flat.tl.view_start(), 0);
    EXPECT_EQ(flat_moved.count(), 0);
    EXPECT_EQ(flat_started.count(), 0);
    EXPECT_FALSE(flat.tl.panning());

    Line l(1000);
    l.tl.set_zoom(10, 500);  // frames 450 .. 549, 100 frames over 1000 px
    l.tl.set_pos(500);
    QSignalSpy moved(&l.tl, &Timeline::viewMoved), seeked(&l.tl, &Timeline::seeked);
    press_at(&l.tl, 600, Qt::MiddleButton);
    EXPECT_TRUE(l.tl.panning());
    EXPECT_EQ(moved.count(), 0);
    move_to(&l.tl, 400, Qt::MiddleButton);  // 200 px right to left: 20 frames later
    EXPECT_EQ(l.tl.view_start(), 470);
    EXPECT_EQ(moved.count(), 1);
    move_to(&l.tl, 404, Qt::MiddleButton);  // 19.6 frames: rounds to the same start
    EXPECT_EQ(moved.count(), 1);
    move_to(&l.tl, 6000, Qt::MiddleButton);  // clamped at the clip's start
    EXPECT_EQ(l.tl.view_start(), 0);
    move_to(&l.tl, -9000, Qt::MiddleButton);  // and at its end
    EXPECT_EQ(l.tl.view_start(), 900);
    release_at(&l.tl, -9000, Qt::MiddleButton);
    EXPECT_FALSE(l.tl.panning());
    EXPECT_EQ(moved.count(), 4);  // three moves and the release
    EXPECT_EQ(l.tl.pos(), 500);
    EXPECT_EQ(seeked.count(), 0);
}

TEST(TimelineMouse, SingleFrameClipIsNoClip) {
    for (int total : {0, 1}) {
        Line l(total);
        QSignalSpy started(&l.tl, &Timeline::scrubStarted), seeked(&l.tl, &Timeline::seeked);
        press_at(&l.tl, 500);
        move_to(&l.tl, 600);
        release_at(&l.tl, 600);
        press_at(&l.tl, 500, Qt::RightButton);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(500, 60), l.tl.mapToGlobal(QPoint(500, 60)));
        QApplication::sendEvent(&l.tl, &menu);  // would block if a menu opened
        EXPECT_EQ(started.count(), 0);
        EXPECT_EQ(seeked.count(), 0);
        EXPECT_FALSE(l.tl.hover());
        // Drawn as the dashed empty strip: no playhead, no handles.
        const QImage img = shot(&l.tl);
        EXPECT_FALSE(near_colour(img.pixel(16, 24), Qt::white, 40));
        EXPECT_FALSE(near_colour(img.pixel(21, 60), QColor(look::AMBER), 40));
    }
}

TEST(TimelineMouse, HoverHighlightsHandles) {
    Line l(1001);
    l.tl.set_trim(100, 300);
    move_to(&l.tl, 118, Qt::NoButton);
    EXPECT_EQ(l.tl.hover(), QString("in"));
    EXPECT_EQ(l.tl.cursor().shape(), Qt::SplitHCursor);
    const QImage hot = shot(&l.tl);
    move_to(&l.tl, 600, Qt::NoButton);
    EXPECT_EQ(l.tl.hover(), QString("head"));
    EXPECT_EQ(l.tl.cursor().shape(), Qt::PointingHandCursor);
    const QImage cold = shot(&l.tl);
    // The hovered IN bar is AMBER, the resting one AMBER darkened.
    EXPECT_TRUE(near_colour(hot.pixel(119, 40), QColor(look::AMBER), 6));
    EXPECT_TRUE(near_colour(cold.pixel(119, 40), QColor(look::AMBER).darker(118), 6));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&l.tl, &leave);
    EXPECT_FALSE(l.tl.hover());
}

// ---- Ruler -------------------------------------------------------------------------------------

TEST(TimelineRuler, StepCandidates) {
    EXPECT_EQ(Timeline::ruler_steps(25), (std::vector<int>{1, 2, 5, 10, 25, 50, 125, 250, 375, 750, 1500,
                                                            3000, 7500, 15000, 22500, 45000, 90000}));
    EXPECT_EQ(Timeline::ruler_steps(10),
              (std::vector<int>{1, 2, 5, 10, 20, 50, 100, 150, 300, 600, 1200, 3000, 6000, 9000, 18000, 36000}));
    // Below 1 fps no frame steps; a second is still at least one frame.
    EXPECT_EQ(Timeline::ruler_steps(0.5),
              (std::vector<int>{1, 1, 2, 5, 8, 15, 30, 60, 150, 300, 450, 900, 1800}));
    EXPECT_EQ(Timeline::ruler_steps(29.97).at(5), 30);
}

TEST(TimelineRuler, StepAndLabelsAtSeveralZoomsAndRates) {
    struct Case {
        int total;
        double fps, zoom;
        int step;
        std::vector<std::pair<int, const char*>> labels;  // frame, label as drawn
    };
    const Case cases[] = {
        // Wide view at 25 fps: 2500 frames over 1000 px wants 240 frames a mark: 10 s.
        {2500, 25, 1, 250, {{250, "00:10"}, {500, "00:20"}}},
        // Full zoom: 12 frames want 1.15: every 2 frames, labelled with frames.
        {2500, 25, 1000, 2, {{30, "00:01:05"}, {1250, "00:50:00"}}},
        {2500, 25, 20, 25, {{1250, "00:50"}}},  // 125 frames want 12: one second
        {2500, 25, 50, 5, {{1260, "00:50:10"}}},  // 50 frames want 4.8
        // An hour and more at 30 fps, whole clip: 10 minutes a mark.
        {30 * 4000, 30, 1, 18000, {{108000, "1:00:00"}}},
        // 29.97 fps: 30 s is 899 frames; frame 2997 starts second 100 and reads 01:40.
        {6000, 29.97, 1, 899, {{2997, "01:40"}}},
    };
    for (const Case& c : cases) {
        Line l(c.total, c.fps);
        l.tl.set_zoom(c.zoom, c.total / 2);
        EXPECT_EQ(l.tl.ruler_step(), c.step) << c.total << " @" << c.zoom;
        const bool with_frames = c.step < c.fps;
        for (const auto& [f, text] : c.labels)
            EXPECT_EQ(Timeline::ruler_label(f, c.fps, with_frames), QString::fromLatin1(text)) << f;
    }
    struct Label {
        int frame;
        double fps;
        bool frames;
        const char* text;
    };
    const Label labels[] = {{0, 25, false, "00:00"},       {93075, 25, false, "1:02:03"},
                            {93076, 25, true, "1:02:03:01"}, {24, 25, true, "00:00:24"},
                            {2996, 29.97, true, "01:39:29"}, {2997, 29.97, true, "01:40:00"},
                            {5, 2.5, true, "00:02:00"},      {6, 2.5, true, "00:02:01"}};
    for (const Label& k : labels)
        EXPECT_EQ(Timeline::ruler_label(k.frame, k.fps, k.frames), QString::fromLatin1(k.text)) << k.frame;
}

// ---- Thumbnail grid --------------------------------------------------------------------------

TEST(TimelineThumbs, CountFollowsTheStripAndTheClipShape) {
    struct Case {
        int width;
        double aspect;
        int n;
    };
    const Case cases[] = {
        {1032, 16.0 / 9, 10},  // slot 110.2 px
        {1032, 1.0, 17},       // slot 62
        {1032, 0.2, 42},       // slot at least 24 px
        {100, 16.0 / 9, 3},    // at least 3
        {3032, 0.1, 80},       // at most 80
    };
    for (const Case& c : cases) {
        Line l(1000, 25, c.aspect, c.width);
        EXPECT_EQ(l.tl.thumb_count(), c.n) << c.width << " " << c.aspect;
    }
}

TEST(TimelineThumbs, SpanAndOrderMiddleFirst) {
    Line l(1000);
    l.tl.mark_thumbs(10);
    EXPECT_DOUBLE_EQ(l.tl.tile_step(10), 100);
    EXPECT_EQ(l.tl.tile_span(), std::make_pair(0, 10));
    EXPECT_EQ(l.tl.missing_thumbs(0), (std::vector<int>{4, 5, 3, 6, 2, 7, 1, 8, 0, 9, 10}));

    // Zoomed: frames 450 .. 549 in tiles of 10, one view width built ahead on
    // each side, the pre-built margins last.
    l.tl.set_zoom(10, 500);
    l.tl.mark_thumbs(10);
    EXPECT_EQ(l.tl.tile_span(), std::make_pair(45, 55));
    EXPECT_EQ(l.tl.tile_span(Timeline::TILE_AHEAD), std::make_pair(35, 65));
    std::vector<int> missing = l.tl.missing_thumbs(Timeline::TILE_AHEAD);
    ASSERT_EQ(missing.size(), 31u);
    EXPECT_EQ((std::vector<int>(missing.begin(), missing.begin() + 4)), (std::vector<int>{49, 50, 48, 51}));
    EXPECT_EQ(missing.back(), 65);
    l.tl.set_thumb(49, white());
    l.tl.set_thumb(50, white());
    missing = l.tl.missing_thumbs(Timeline::TILE_AHEAD);
    EXPECT_EQ(missing.front(), 48);
    EXPECT_EQ(missing.size(), 29u);

    Line none(1000);
    EXPECT_EQ(none.tl.tile_span(), std::make_pair(0, -1));
    EXPECT_TRUE(none.tl.missing_thumbs(1).empty());
}

TEST(TimelineThumbs, PanKeepsTilesZoomAndWidthDropThem) {
    Line l(1000);
    l.tl.set_zoom(10, 500);
    l.tl.mark_thumbs(10);
    for (int k : l.tl.missing_thumbs(1)) l.tl.set_thumb(k, white());
    ASSERT_EQ(l.tl.thumbs().size(), 31u);
    // Panning moves the view on the same grid: every tile stays.
    press_at(&l.tl, 600, Qt::MiddleButton);
    move_to(&l.tl, 400, Qt::MiddleButton);
    release_at(&l.tl, 400, Qt::MiddleButton);
    l.tl.mark_thumbs(10);
    EXPECT_EQ(l.tl.thumbs().size(), 31u);
    EXPECT_EQ(l.tl.missing_thumbs(0), std::vector<int>{});
    // Another zoom changes the step: the grid starts over.
    l.tl.set_zoom(20);
    l.tl.mark_thumbs(10);
    EXPECT_TRUE(l.tl.thumbs().empty());
    for (int k : l.tl.missing_thumbs(0)) l.tl.set_thumb(k, white());
    // So does a width that fits another number of tiles.
    l.tl.resize(600, l.tl.height());
    l.tl.mark_thumbs(l.tl.thumb_count());
    EXPECT_TRUE(l.tl.thumbs().empty());
    // A new clip clears everything.
    l.tl.mark_thumbs(10);
    l.tl.set_thumb(3, white());
    l.tl.set_clip(500, 25, 1);
    EXPECT_TRUE(l.tl.thumbs().empty());
    EXPECT_EQ(l.tl.tile_span(), std::make_pair(0, -1));
}

TEST(TimelineThumbs, CapEvictsTilesFarthestFromTheView) {
    // 12000 frames at zoom 10 around 3000: view 2400 .. 3599, tiles of 10
    // frames, the view's middle in tile 300.
    Line l(12000);
    l.tl.set_zoom(10, 3000);
    l.tl.mark_thumbs(120);
    ASSERT_DOUBLE_EQ(l.tl.tile_step(120), 10);
    for (int k = 0; k <= 600; ++k) l.tl.set_thumb(k, white(4, 4));
    EXPECT_EQ(int(l.tl.thumbs().size()), Timeline::TILE_CAP);
    EXPECT_FALSE(l.tl.thumbs().count(600));  // middle 6005: 3005 away
    EXPECT_TRUE(l.tl.thumbs().count(0));     // middle 5: 2995 away
    // A tile far off the other side goes at once; a near one pushes out the farthest.
    l.tl.set_thumb(1000, white(4, 4));
    EXPECT_FALSE(l.tl.thumbs().count(1000));
    l.tl.set_thumb(-1, white(4, 4));  // middle -5: 3005 away
    EXPECT_FALSE(l.tl.thumbs().count(-1));
    l.tl.set_thumb(600, white(4, 4));  // again the farthest
    EXPECT_FALSE(l.tl.thumbs().count(600));
    EXPECT_EQ(int(l.tl.thumbs().size()), Timeline::TILE_CAP);
}

// ---- Painting -----------------------------------------------------------------------------------

TEST(TimelinePaint, OutsideOfTheRangeIsDimmed) {
    Line l(1001);
    fill_tiles(l.tl);
    l.tl.set_trim(200, 700);  // IN at x 216, OUT at x 716
    l.tl.set_pos(450);
    const QImage img = shot(&l.tl);
    const int y = 75;  // below the badge, above the range frame's bottom
    struct Probe {
        int x;
        int red;
    };
    const int dim = 255 * (255 - 130) / 255;
    const Probe probes[] = {{100, dim}, {205, dim}, {300, 255}, {600, 255}, {730, dim}, {1000, dim}};
    for (const Probe& p : probes) EXPECT_NEAR(qRed(img.pixel(p.x, y)), p.red, 3) << p.x;
}

TEST(TimelinePaint, ProxyVeilEdge) {
    Line l(1001);
    fill_tiles(l.tl);
    l.tl.set_pos(0);
    l.tl.set_build(0.5);  // edge at x 516: clear up to 456, black at alpha 205 from 524
    const QImage img = shot(&l.tl);
    const int y = 75;
    const int veiled = 255 * (255 - 205) / 255;
    EXPECT_NEAR(qRed(img.pixel(300, y)), 255, 2);
    EXPECT_NEAR(qRed(img.pixel(450, y)), 255, 2);
    const int mid = qRed(img.pixel(490, y));  // inside the gradient
    EXPECT_LT(mid, 240);
    EXPECT_GT(mid, veiled + 20);
    EXPECT_NEAR(qRed(img.pixel(530, y)), veiled, 3);
    EXPECT_NEAR(qRed(img.pixel(900, y)), veiled, 3);

    l.tl.set_build(1);
    EXPECT_NEAR(qRed(shot(&l.tl).pixel(900, y)), 255, 2);
}

// The strip is kept as an image between paints: each change it shows must
// reach the next paint, and a moved playhead must not leave a trail.
TEST(TimelinePaint, RepaintFollowsEveryChange) {
    struct Case {
        const char* what;
        std::function<void(Timeline&)> change;
        QPoint probe;
    };
    QImage black(110, 62, QImage::Format_RGB32);
    black.fill(Qt::black);
    const Case cases[] = {
        {"range", [](Timeline& t) { t.set_trim(300, 700); }, {250, 75}},
        {"tile", [&](Timeline& t) { t.set_thumb(5, black); }, {560, 75}},
        {"veil", [](Timeline& t) { t.set_build(0.2); }, {600, 75}},
        {"badge", [](Timeline& t) { t.set_speed(1.5, true); }, {300, 34}},
        {"playhead", [](Timeline& t) { t.set_pos(600); }, {616, 92}},
        {"old playhead", [](Timeline& t) { t.set_pos(600); }, {466, 92}},
        {"zoom", [](Timeline& t) { t.set_zoom(2, 1000); }, {500, 75}},  // frames 501 .. 1000 now
    };
    for (const Case& c : cases) {
        Line l(1001);
        fill_tiles(l.tl);
        l.tl.set_trim(200, 700);
        l.tl.set_pos(450);
        const QRgb before = shot(&l.tl).pixel(c.probe);
        c.change(l.tl);
        const QRgb after = shot(&l.tl).pixel(c.probe);
        EXPECT_GT(std::abs(qRed(before) - qRed(after)), 60) << c.what;
    }
}

// The strip is painted from two kept layers, the ground (ruler, tiles, veil)
// and the range with its marks over it, the latter repainted only in the
// columns a change touched. After a detour through other ranges, speeds,
// hovers and veils and back, the picture must be exactly that of a widget
// painting the state for the first time.
namespace {

struct LayerCase {
    const char* name;
    std::function<void(Timeline&)> setup;
    std::optional<double> hover_x;  // pointer position, for a hovered handle
};

std::vector<LayerCase> layer_cases() {
    auto tiles = [](Timeline& t) {
        t.set_clip(1001, 25, 16.0 / 9);
        t.mark_thumbs(10);
        for (int k : t.missing_thumbs(1)) {
            QImage img(110, 62, QImage::Format_RGB32);  // tiles that differ, so a stale one shows
            img.fill(QColor::fromHsv(k * 36 % 360, 200, 220));
            t.set_thumb(k, img);
        }
        t.set_trim(200, 700);
        t.set_pos(450);
        t.set_speed(1.5, true);
    };
    return {
        {"no clip", [](Timeline& t) { t.set_clip(1, 25, 16.0 / 9); }, std::nullopt},
        {"tiles, range and badge", tiles, std::nullopt},
        {"zoomed, ruler with frames",
         [=](Timeline& t) {
             tiles(t);
             t.set_zoom(1000, 500);
             fill_tiles(t, 10);
             t.set_trim(497, 503);
         },
         std::nullopt},
        {"veil at 40 %",
         [=](Timeline& t) {
             tiles(t);
             t.set_build(0.4);
         },
         std::nullopt},
        {"hovered IN handle", tiles, 219.0},
    };
}

void check_layers(const std::function<QImage(Timeline&)>& take) {
    for (const LayerCase& c : layer_cases()) {
        Line fresh;
        c.setup(fresh.tl);
        if (c.hover_x) {
            move_to(&fresh.tl, *c.hover_x, Qt::NoButton);
            ASSERT_EQ(fresh.tl.hover().value_or(""), "in");
        }
        const QImage want = take(fresh.tl);

        Line l;
        c.setup(l.tl);
        take(l.tl);
        const int in = l.tl.in_f(), out = l.tl.out_f();
        const double speed = l.tl.speed(), build = l.tl.build();
        const bool reverse = l.tl.reverse();
        const std::function<void(Timeline&)> detour[] = {
            [](Timeline& t) { t.set_trim(t.in_f() + 37, t.out_f() - 50); },
            [](Timeline& t) { t.set_trim(t.in_f() - 1, t.out_f() + 1); },
            [](Timeline& t) { t.set_speed(2.0, !t.reverse()); },
            [](Timeline& t) { move_to(&t, t.x_of(t.out_f()) - 4, Qt::NoButton); },
            [](Timeline& t) { move_to(&t, 500, Qt::NoButton, 5); },
            [](Timeline& t) { t.set_build(t.build() < 1 ? 1.0 : 0.7); },
            [=](Timeline& t) { t.set_build(build); },
            [=](Timeline& t) { t.set_trim(in, out); },
            [=](Timeline& t) { t.set_speed(speed, reverse); },
        };
        for (const auto& step : detour) {
            step(l.tl);
            take(l.tl);
        }
        if (c.hover_x) move_to(&l.tl, *c.hover_x, Qt::NoButton);
        const QImage got = take(l.tl);
        ASSERT_EQ(got.size(), want.size()) << c.name;
        int differ = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) differ += got.pixel(x, y) != want.pixel(x, y);
        EXPECT_EQ(differ, 0) << c.name;
    }
}

}  // namespace

TEST(TimelinePaint, KeptLayersPaintAsAFreshWidget) {
    check_layers([](Timeline& t) { return shot(&t); });
}

TEST(TimelinePaint, BuildRepaintsOnlyForVisibleSteps) {
    Line l(100);
    struct Step {
        double in;
        double stored;
    };
    // Steps of at most 0.004 are skipped, but reaching either end always counts.
    const Step steps[] = {{0, 0},       {0.003, 0},   {0.0041, 0.0041}, {0.5, 0.5},   {0.503, 0.5},
                          {0.998, 0.998}, {1.0, 1.0}, {0.999, 1.0},     {0.001, 0.001}, {0.0, 0.0},
                          {-4, 0},      {7, 1}};
    for (const Step& s : steps) {
        l.tl.set_build(s.in);
        EXPECT_DOUBLE_EQ(l.tl.build(), s.stored) << s.in;
    }
}

// ---- Speed menu --------------------------------------------------------------------------------

TEST(TimelineMenu, SpeedMenuTicksTheSpeedAndEmitsThePick) {
    Line l(100);
    l.tl.set_speed(1.5, false);
    const auto menu = l.tl.speed_menu();
    const QList<QAction*> acts = menu->actions();
    ASSERT_EQ(acts.size(), 7);
    EXPECT_EQ(acts[0]->text(), i18n::t("play.speed"));
    EXPECT_FALSE(acts[0]->isEnabled());
    EXPECT_TRUE(acts[1]->isSeparator());
    QStringList labels;
    for (int i = 2; i < 7; ++i) {
        labels << acts[i]->text();
        EXPECT_EQ(acts[i]->isChecked(), i == 5) << i;
    }
    EXPECT_EQ(labels, (QStringList{"30%", "50%", i18n::t("speed.normal"), "150%", "200%"}));
    QSignalSpy picked(&l.tl, &Timeline::speedPicked);
    acts[3]->trigger();
    ASSERT_EQ(picked.count(), 1);
    EXPECT_DOUBLE_EQ(picked.at(0).at(0).toDouble(), 0.5);
}

TEST(TimelineMenu, RightClickOpensTheMenuOnlyOnTheRange) {
    struct Case {
        double x;
        bool menu;
        int pos;  // where the right press put the playhead
    };
    // Range 200 .. 300 at one frame a pixel: IN at 216, OUT at 316; GRAB 12
    // either side. A press near a handle takes the handle with it first.
    const Case cases[] = {{250, true, 234}, {205, true, 189},  {203, false, 187},
                          {328, true, 312}, {329, false, 313}, {700, false, 684}};
    for (const Case& c : cases) {
        Line l(1001);
        l.tl.set_trim(200, 300);
        l.tl.show();
        QSignalSpy picked(&l.tl, &Timeline::speedPicked), ended(&l.tl, &Timeline::scrubEnded);
        press_at(&l.tl, c.x, Qt::RightButton);
        // Runs in the menu's own event loop when the menu opens, else once the
        // event has been handled.
        bool looked = false, opened = false;
        QTimer::singleShot(0, [&] {
            looked = true;
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                opened = true;
                popup->actions().at(6)->trigger();  // 200%
                popup->close();
            }
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(int(c.x), 60), l.tl.mapToGlobal(QPoint(int(c.x), 60)));
        QApplication::sendEvent(&l.tl, &e);
        ASSERT_TRUE(QTest::qWaitFor([&] { return looked; }, 10000));
        EXPECT_EQ(opened, c.menu) << c.x;
        EXPECT_EQ(picked.count(), c.menu ? 1 : 0) << c.x;
        if (c.menu) {
            EXPECT_DOUBLE_EQ(picked.at(0).at(0).toDouble(), 2.0);
            // The menu took the release, so the scrub has ended already.
            EXPECT_EQ(ended.count(), 1) << c.x;
        }
        release_at(&l.tl, c.x, Qt::RightButton);
        EXPECT_EQ(ended.count(), 1) << c.x;
        // The press moved the playhead either way.
        EXPECT_EQ(l.tl.pos(), c.pos) << c.x;
    }
}

// ---- Drops ---------------------------------------------------------------------------------------

TEST(TimelineDrop, PathByFileEnding) {
    struct Case {
        QStringList urls;
        QString want;
    };
    const Case cases[] = {
        {{"file:///v/a.MP4"}, "/v/a.MP4"},
        {{"file:///v/a.txt"}, ""},
        {{"file:///v/a.txt", "file:///v/b.m2ts"}, "/v/b.m2ts"},
        {{"https://x.org/c.mov", "file:///v/d.Gif"}, "/v/d.Gif"},
        {{"https://x.org/c.mov"}, ""},
        {{"file:///v/mp4"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& u : c.urls) urls << QUrl(u);
        data.setUrls(urls);
        EXPECT_EQ(Timeline::drop_path(&data), c.want) << c.urls.join(' ').toStdString();
    }
    // A GIF from the clip board opens here.
    QMimeData board;
    board.setUrls({QUrl::fromLocalFile("/tmp/board/clip.gif")});
    board.setData("application/x-morvane-board-clip", "7");
    EXPECT_EQ(Timeline::drop_path(&board), QString("/tmp/board/clip.gif"));
}

TEST(TimelineDrop, DropEmitsThePath) {
    Line l(100);
    l.tl.setAcceptDrops(true);
    QSignalSpy dropped(&l.tl, &Timeline::fileDropped);
    const QString clip = fixtures::media(QStringLiteral("h264_480x360_1s.mp4"));
    for (const QString& path : {QStringLiteral("/tmp/notes.txt"), clip}) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&l.tl, &enter);
        EXPECT_EQ(enter.isAccepted(), path == clip);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&l.tl, &drop);
    }
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toString(), clip);
}

// ---- Device pixel ratio 2 -----------------------------------------------------------------------

namespace {

// Columns of the row at device y where the playhead line is partly covered:
// neither the white line nor the strip underneath.
int blurred_columns(const QImage& img, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) {
        const int r = qRed(img.pixel(x, y));
        n += r > 60 && r < 240;
    }
    return n;
}

}  // namespace

TEST(TimelineHiDpi, PlayheadIsSharpAtRatioOne) {
    Line l(1000);
    l.tl.set_pos(333);  // x 348.3: not on a whole pixel
    const QImage img = shot(&l.tl);
    // y 92: below the strip, where only the playhead is drawn.
    EXPECT_EQ(blurred_columns(img, 92, 330, 370), 0);
    int lit = 0;
    for (int x = 330; x <= 370; ++x) lit += qRed(img.pixel(x, 92)) >= 240;
    EXPECT_EQ(lit, 2);
}

TEST(TimelineHiDpi, ChildAtScaleFactorTwoPasses) {
    run_scaled_child("TimelineHiDpiChild");
}

TEST(TimelineHiDpiChild, LinesLandOnDevicePixels) {
    MORVANE_ONLY_AT_RATIO_TWO();
    Line l(1000);
    l.tl.set_pos(333);
    l.tl.show();
    const QImage img = l.tl.grab().toImage();
    ASSERT_EQ(img.width(), 2 * 1032);
    // The 2 px line is 4 device pixels, none of them half covered.
    EXPECT_EQ(blurred_columns(img, 184, 660, 740), 0);
    int lit = 0;
    for (int x = 660; x <= 740; ++x) lit += qRed(img.pixel(x, 184)) >= 240;
    EXPECT_EQ(lit, 4);
}

TEST(TimelineHiDpi, ChildKeptLayersAtScaleFactorTwo) {
    run_scaled_child("TimelineLayersChild");
}

TEST(TimelineLayersChild, KeptLayersPaintAsAFreshWidget) {
    MORVANE_ONLY_AT_RATIO_TWO();
    check_layers([](Timeline& t) {
        t.show();
        QImage img = t.grab().toImage();
        EXPECT_EQ(img.width(), 2 * t.width());
        return img;
    });
}

MORVANE_WIDGETS_TEST_MAIN
