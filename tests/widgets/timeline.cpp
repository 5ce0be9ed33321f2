// Timeline: derived values and geometry, trim rules, zoom and the view
// window, mouse scrubbing, handle drags and panning, the ruler, the thumbnail
// grid, the proxy veil and the range as painted, the speed menu, drops, and
// crisp lines at a device pixel ratio of 2.
#include "ui/widgets/timeline.h"

#include "scaled_child.h"
#include "settings/i18n.h"
#include "widgets_main.h"

#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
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

// The window's part in a handle drag, as a stand-in: the range's end goes to
// the frame reported and the playhead with it. (The range's own rules are the
// session's, tested with the window.)
void echo_drags(Timeline& tl) {
    QObject::connect(&tl, &Timeline::inDragged, &tl, [&tl](int f) {
        tl.set_trim(f, tl.out_f());
        tl.set_pos(tl.in_f());
    });
    QObject::connect(&tl, &Timeline::outDragged, &tl, [&tl](int f) {
        tl.set_trim(tl.in_f(), f);
        tl.set_pos(tl.out_f());
    });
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
        {1000, 16, 62, 1000.0 / 12, 16},  // 62.5 to the even neighbour
        {5, 4, 12, 1, 1},                 // a short clip never zooms and shows 12 slots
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
        {101, 0, 16}, {101, 100, 1016},         {101, 50, 516},
        {5, 0, 16},   {5, 4, 16 + 4000.0 / 11},  // view_len 12: the frames take the left part
        {1, 0, 16},                              // no clip: everything at the left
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
    Line l(1001);             // one frame per pixel
    l.tl.set_trim(100, 120);  // IN at x 116, OUT at x 136
    struct Case {
        double x;
        const char* hit;
    };
    const Case cases[] = {{126, "in"},  // exactly half-way, both within 12 px
                          {127, "out"}, {104, "in"}, {103, "head"}, {148, "out"}, {149, "head"}, {500, "head"}};
    for (const Case& c : cases) EXPECT_EQ(l.tl._hit(c.x), QString::fromLatin1(c.hit)) << c.x;
}

// ---- Trim rules ----------------------------------------------------------------------------

TEST(TimelineTrim, ShownRangeIsKeptInsideTheClipAndInOrder) {
    // The range rules are the session's; the strip only keeps what it is
    // given drawable, and says nothing.
    Line l(100);
    QSignalSpy in(&l.tl, &Timeline::inDragged), out(&l.tl, &Timeline::outDragged), seeked(&l.tl, &Timeline::seeked);
    l.tl.set_trim(30, 40);
    EXPECT_EQ(l.tl.in_f(), 30);
    EXPECT_EQ(l.tl.out_f(), 40);
    EXPECT_EQ(l.tl.sel_frames(), 11);
    l.tl.set_trim(70, 20);
    EXPECT_EQ(l.tl.in_f(), 70);
    EXPECT_EQ(l.tl.out_f(), 70);
    l.tl.set_trim(-3, 400);
    EXPECT_EQ(l.tl.in_f(), 0);
    EXPECT_EQ(l.tl.out_f(), 99);
    EXPECT_EQ(in.count() + out.count() + seeked.count(), 0);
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
        {99, 99, 25, 1, false, "0,0 s"},  // one frame of 1/25 s, one decimal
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
        // Written for Vietnamese; the interface language's mark and badge stand in.
        EXPECT_EQ(l.tl.badge_text(), QString::fromUtf8(c.text)
                                         .replace(u',', i18n::mark())
                                         .replace(QStringLiteral("NGƯỢC"), i18n::t("tl.reverse")));
    }
}

TEST(TimelineTrim, BadgeStaysInsideTheRangeOrGoesBesideIt) {
    struct Case {
        const char* what;
        int in, out;
        double zoom;
        char where;  // 'i' inside, 'a' after OUT, 'b' before IN
    };
    // One frame a pixel: frame f at x 16 + f.
    const Case cases[] = {
        {"long range", 200, 700, 1, 'i'},
        {"range of 200 frames", 200, 400, 1, 'i'},
        {"five frames", 500, 505, 1, 'a'},
        {"one frame", 500, 500, 1, 'a'},
        {"short range at the end", 990, 1000, 1, 'b'},
        {"short range at the start", 0, 4, 1, 'a'},
        {"IN out of view to the left", 100, 520, 10, 'i'},  // frames 450 .. 549 in view
    };
    for (const Case& c : cases) {
        Line l(1001);
        l.tl.set_trim(c.in, c.out);
        l.tl.set_speed(1.5, false);
        l.tl.set_zoom(c.zoom, 500);
        const QRectF box = l.tl.badge_box();
        const QRectF s = l.tl.strip_rect();
        const double in_x = l.tl.x_of(c.in), out_x = l.tl.x_of(c.out);
        EXPECT_GE(box.left(), s.left()) << c.what;
        EXPECT_LE(box.right(), s.right()) << c.what;
        switch (c.where) {
            case 'i':
                EXPECT_GE(box.left(), std::max(in_x, s.left())) << c.what;
                EXPECT_LE(box.right(), out_x - Timeline::HANDLE_W) << c.what;  // clear of the OUT handle
                break;
            case 'a':
                EXPECT_GT(box.left(), out_x) << c.what;
                break;
            default:
                EXPECT_LT(box.right(), in_x) << c.what;
                break;
        }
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
    QSignalSpy seeked(&l.tl, &Timeline::seeked), in(&l.tl, &Timeline::inDragged), out(&l.tl, &Timeline::outDragged);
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
    EXPECT_EQ(in.count() + out.count(), 0);
    // Hovering after the release moves nothing.
    move_to(&l.tl, 700, Qt::NoButton);
    EXPECT_EQ(l.tl.pos(), 600);
    EXPECT_EQ(seeked.count(), 2);
}

TEST(TimelineMouse, HandleDragsReportThePointersFrame) {
    struct Case {
        const char* what;
        double press_x, drag_x;
        int press_frame, drag_frame;
    };
    // Range 100 .. 300: IN at x 116, OUT at x 316. Where the handle may go is
    // the window's to say; the strip reports the frame under the pointer.
    const Case cases[] = {
        {"IN past OUT", 118, 900, 102, 884},
        {"OUT past IN", 314, 20, 298, 4},
        {"IN left", 110, 66, 94, 50},
        {"OUT right", 320, 516, 304, 500},
    };
    for (const Case& c : cases) {
        Line l(1001);
        l.tl.set_trim(100, 300);
        l.tl.set_pos(600);
        const bool is_in = c.what[0] == 'I';
        QSignalSpy seeked(&l.tl, &Timeline::seeked);
        QSignalSpy dragged(&l.tl, is_in ? &Timeline::inDragged : &Timeline::outDragged);
        QSignalSpy other(&l.tl, is_in ? &Timeline::outDragged : &Timeline::inDragged);
        press_at(&l.tl, c.press_x);
        EXPECT_EQ(l.tl.dragging(), is_in ? QString("in") : QString("out")) << c.what;
        move_to(&l.tl, c.drag_x);
        release_at(&l.tl, c.drag_x);
        ASSERT_EQ(dragged.count(), 2) << c.what;
        EXPECT_EQ(dragged.at(0).at(0).toInt(), c.press_frame) << c.what;
        EXPECT_EQ(dragged.at(1).at(0).toInt(), c.drag_frame) << c.what;
        EXPECT_EQ(other.count(), 0) << c.what;
        EXPECT_EQ(seeked.count(), 0) << c.what;  // the window moves the playhead with the handle
        // Nothing moves until the window answers.
        EXPECT_EQ(l.tl.in_f(), 100) << c.what;
        EXPECT_EQ(l.tl.out_f(), 300) << c.what;
        EXPECT_EQ(l.tl.pos(), 600) << c.what;
        EXPECT_FALSE(l.tl.dragging()) << c.what;
    }
}

TEST(TimelineMouse, ThePlayheadOnAHandleWinsButTheGrip) {
    // Range 100 .. 300 at one frame a pixel: IN at x 116 (its bar 116 .. 127,
    // grip at 121.5), OUT at x 316 (bar 305 .. 316, grip at 310.5).
    struct Case {
        const char* what;
        int pos;
        double x;
        const char* drags;  // what the press takes
    };
    const Case cases[] = {
        {"playhead on IN, pressed on it", 100, 116, "head"},
        {"playhead on IN, pressed just left of it", 100, 111, "head"},
        {"playhead on IN, pressed on the grip", 100, 121, "in"},
        {"playhead on IN, pressed left of its reach", 100, 108, "in"},
        {"playhead on OUT, pressed on it", 300, 317, "head"},
        {"playhead on OUT, pressed on the grip", 300, 311, "out"},
        {"playhead one frame inside IN", 101, 114, "head"},
        {"playhead elsewhere: IN as before", 600, 116, "in"},
        {"playhead elsewhere: OUT as before", 600, 320, "out"},
    };
    for (const Case& c : cases) {
        Line l(1001);
        l.tl.set_trim(100, 300);
        l.tl.set_pos(c.pos);
        QSignalSpy seeked(&l.tl, &Timeline::seeked), in(&l.tl, &Timeline::inDragged), out(&l.tl, &Timeline::outDragged);
        move_to(&l.tl, c.x, Qt::NoButton);
        EXPECT_EQ(l.tl.hover(), QString::fromLatin1(c.drags)) << c.what;  // the cursor tells before the press
        press_at(&l.tl, c.x);
        EXPECT_EQ(l.tl.dragging(), QString::fromLatin1(c.drags)) << c.what;
        move_to(&l.tl, c.x + 40);
        release_at(&l.tl, c.x + 40);
        const bool head = std::string(c.drags) == "head";
        EXPECT_EQ(seeked.count(), head ? 2 : 0) << c.what;
        EXPECT_EQ(in.count(), std::string(c.drags) == "in" ? 2 : 0) << c.what;
        EXPECT_EQ(out.count(), std::string(c.drags) == "out" ? 2 : 0) << c.what;
        if (head) {
            EXPECT_EQ(l.tl.pos(), l.tl.frame_at(c.x + 40)) << c.what;
        }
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

namespace {

// A label read back as seconds: "1:02:03", "0:47.65" (point or comma).
double seconds_of(const QString& text) {
    const QStringList whole_part = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).split(QLatin1Char('.'));
    double secs = 0;
    for (const QString& field : whole_part.at(0).split(QLatin1Char(':'))) secs = secs * 60 + field.toInt();
    if (whole_part.size() > 1) secs += QString("0." + whole_part.at(1)).toDouble();
    return secs;
}

// The ruler of a strip 1000 px wide from x = 16, labels 6 px a character.
RulerView ruler_of(double fps, int view_start, int view_len, QChar mark = QLatin1Char('.'), double width = 1032) {
    RulerView v;
    v.fps = fps;
    v.view_start = view_start;
    v.view_len = view_len;
    v.strip_left = 16;
    v.strip_width = width - 32;
    v.width = width;
    v.mark = mark;
    v.text_width = [](const QString& t) { return 6.0 * t.size(); };
    return v;
}

}  // namespace

TEST(TimelineRuler, LabelsAreTheTimesAtTheirMarksAndNeverOverlap) {
    struct Case {
        const char* what;
        double fps;
        int view_start, view_len;
        double width;
        std::vector<std::pair<double, const char*>> labels;  // some labels: time at the mark, text
    };
    const Case cases[] = {
        // A 95 s phone clip, whole: whole seconds every 10 s, on the seconds
        // themselves (10 s is frame 300.06, not frame 300).
        {"30.006, whole", 30.006, 0, 2851, 1032, {{0, "0:00"}, {10, "0:10"}, {90, "1:30"}}},
        {"30.006, 20 s in view", 30.006, 1200, 600, 1032, {{40, "0:40"}, {42, "0:42"}, {58, "0:58"}}},
        // Two seconds in view: every 10 frames, with the frame's time.
        {"30.006, 2 s in view", 30.006, 1400, 60, 1032, {{1430 / 30.006, "0:47.66"}, {1440 / 30.006, "0:47.99"}}},
        {"30.006, full zoom", 30.006, 1422, 12, 1032, {{1422 / 30.006, "0:47.39"}, {1424 / 30.006, "0:47.46"}}},
        {"23.976, whole", 23.976, 0, 2278, 1032, {{10, "0:10"}, {90, "1:30"}}},
        {"23.976, full zoom", 23.976, 1136, 12, 1032, {{1138 / 23.976, "0:47.46"}, {1146 / 23.976, "0:47.80"}}},
        {"29.97, whole hour and more", 29.97, 0, 29970 * 4, 1032, {{0, "0:00"}, {3600, "1:00:00"}}},
        {"29.97, a second on the minute", 29.97, 1790, 40, 1032, {{1800 / 29.97, "1:00.06"}}},
        {"25, whole", 25, 0, 2500, 1032, {{10, "0:10"}, {20, "0:20"}}},
        {"25, full zoom", 25, 1244, 12, 1032, {{1250 / 25.0, "0:50.00"}, {1252 / 25.0, "0:50.08"}}},
        {"120, 30 frames", 120, 0, 30, 1032, {{5 / 120.0, "0:00.042"}}},
        {"variable, 27.3 on average", 27.3, 300, 500, 1032, {{12, "0:12"}, {16, "0:16"}}},
        {"2.5 fps, frames longer than a tenth", 2.5, 0, 30, 1032, {{2, "0:02"}, {10, "0:10"}}},
        {"narrow strip, long labels", 29.97, 0, 29970 * 4, 300, {{0, "0:00"}}},
        {"narrow strip at full zoom", 30.006, 107990, 12, 300, {}},
    };
    const QRegularExpression form(QStringLiteral(R"(^\d+:\d\d(:\d\d)?([.]\d{2,3})?$)"));
    for (const Case& c : cases) {
        const RulerView v = ruler_of(c.fps, c.view_start, c.view_len, QLatin1Char('.'), c.width);
        const std::vector<RulerMark> marks = ruler_marks(v);
        const double px = v.strip_width / (c.view_len - 1);
        double right = -1e18;  // right end of the label before
        int labelled = 0;
        for (const RulerMark& m : marks) {
            // Every mark inside the strip, at its time.
            EXPECT_GE(m.x, v.strip_left - 1e-6) << c.what;
            EXPECT_LE(m.x, v.strip_left + v.strip_width + 1e-6) << c.what;
            EXPECT_NEAR(m.x, v.strip_left + (m.time * c.fps - c.view_start) * px, 1e-6) << c.what;
            if (m.text.isEmpty()) continue;
            ++labelled;
            EXPECT_TRUE(m.major) << c.what;
            // One form at every zoom: never a third colon, a decimal part only with its mark.
            EXPECT_TRUE(form.match(m.text).hasMatch()) << c.what << ": " << m.text.toStdString();
            // The label is the time at the mark, to the nearest last digit.
            const double digits = m.text.contains(QLatin1Char('.')) ? m.text.size() - m.text.indexOf('.') - 1 : 0;
            EXPECT_LE(std::abs(seconds_of(m.text) - m.time), 0.5 * std::pow(10.0, -digits) + 1e-9)
                << c.what << ": " << m.text.toStdString();
            // Inside the widget, apart from the label before it.
            EXPECT_GE(m.label_left, 0) << c.what;
            EXPECT_LE(m.label_right, c.width + 1e-9) << c.what;
            EXPECT_NEAR(m.label_right - m.label_left, 6.0 * m.text.size(), 1e-9) << c.what;
            EXPECT_GE(m.label_left, right + RULER_GAP / 2 - 1e-9) << c.what << ": " << m.text.toStdString();
            right = m.label_right;
        }
        EXPECT_GE(labelled, 1) << c.what;
        for (const auto& [time, text] : c.labels) {
            const auto it = std::find_if(marks.begin(), marks.end(),
                                         [&](const RulerMark& m) { return std::abs(m.time - time) < 1e-9; });
            ASSERT_NE(it, marks.end()) << c.what << ": no mark at " << time;
            EXPECT_EQ(it->text, QString::fromLatin1(text)) << c.what;
        }
    }
}

TEST(TimelineRuler, MarksFollowTheZoomAndTheDecimalMark) {
    // Whole seconds as long as a second is wide enough; the finest step that
    // leaves room for its labels.
    struct Case {
        double fps;
        int view_len;
        double step;  // seconds between labelled marks
    };
    const Case cases[] = {
        {30.006, 2851, 10},       {30.006, 600, 2},   {30.006, 300, 1},           {30.006, 60, 10 / 30.006},
        {30.006, 12, 2 / 30.006}, {23.976, 2278, 10}, {23.976, 100, 10 / 23.976}, {60, 200, 20 / 60.0},
        {25, 2500, 10},           {25, 125, 1},       {25, 50, 5 / 25.0},
    };
    for (const Case& c : cases) {
        std::vector<double> times;
        for (const RulerMark& m : ruler_marks(ruler_of(c.fps, 0, c.view_len)))
            if (m.major) times.push_back(m.time);
        ASSERT_GE(times.size(), 2u) << c.fps << " fps, " << c.view_len;
        EXPECT_NEAR(times[1] - times[0], c.step, 1e-9) << c.fps << " fps, " << c.view_len;
    }
    // The interface's decimal mark is the one written.
    for (const RulerMark& m : ruler_marks(ruler_of(25, 0, 12, QLatin1Char(','))))
        if (!m.text.isEmpty()) {
            EXPECT_TRUE(m.text.contains(QLatin1Char(','))) << m.text.toStdString();
        }
    // Nothing to mark on a strip of one frame.
    EXPECT_TRUE(ruler_marks(ruler_of(25, 0, 1)).empty());
}

TEST(TimelineRuler, PaintedLabelsStayApart) {
    // The widget's own view of a 30.006 fps clip: its font, its width.
    for (const double zoom : {1.0, 3.0, 40.0, 1e9}) {
        Line l(2851, 30.006);
        l.tl.set_zoom(zoom, 1425);
        const RulerView v = l.tl.ruler_view();
        EXPECT_EQ(v.view_len, l.tl.view_len());
        double right = -1;
        for (const RulerMark& m : ruler_marks(v)) {
            if (m.text.isEmpty()) continue;
            EXPECT_GE(m.label_left, right) << zoom;
            EXPECT_LE(m.label_right, l.tl.width()) << zoom;
            right = m.label_right;
        }
    }
}

// ---- Time forms and the clock --------------------------------------------------------------------

TEST(TimelineText, FrameTimesAndTheClock) {
    struct Case {
        long long frame;
        double fps;
        const char* time;
    };
    const Case cases[] = {
        {0, 25, "0:00.00"},       {65, 30, "0:02.17"},        {62, 25, "0:02.48"},      {2996, 29.97, "1:39.97"},
        {2997, 29.97, "1:40.00"},  // exactly on second 100
        {300, 30.006, "0:10.00"}, {301, 30.006, "0:10.03"},   {1, 23.976, "0:00.04"},   {24, 23.976, "0:01.00"},
        {1, 120, "0:00.008"},     {108000, 30, "1:00:00.00"}, {1799, 29.97, "1:00.03"}, {59, 60, "0:00.98"},
        {7, 240, "0:00.029"},     {-5, 25, "0:00.00"},        {10, 0, "0:00.40"},  // no rate: 25
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame_time(c.frame, c.fps, QLatin1Char('.')), QString::fromLatin1(c.time))
            << c.frame << " @" << c.fps;
        const QString clock = clock_text(c.frame, c.fps, QLatin1Char('.'));
        EXPECT_TRUE(clock.startsWith(QString::fromLatin1(c.time))) << clock.toStdString();
        EXPECT_TRUE(clock.endsWith(i18n::t("clock.frame", {{"n", std::max(0LL, c.frame)}}))) << clock.toStdString();
        EXPECT_EQ(frame_stamp(c.frame, c.fps, QLatin1Char('.')),
                  QString::fromLatin1(c.time) + QStringLiteral(" (%1)").arg(std::max(0LL, c.frame)));
    }
    EXPECT_EQ(frame_time(65, 30, QLatin1Char(',')), QStringLiteral("0:02,17"));
    // Every step of one frame shows, at any rate, including where the time
    // alone would read the same.
    for (const double fps : {23.976, 25.0, 29.97, 30.006, 59.94, 120.0, 240.0}) {
        for (long long f = 0; f < 2000; ++f) {
            ASSERT_NE(frame_time(f, fps, QLatin1Char('.')), frame_time(f + 1, fps, QLatin1Char('.')))
                << f << " @" << fps;
            ASSERT_LT(seconds_of(frame_time(f, fps, QLatin1Char('.'))),
                      seconds_of(frame_time(f + 1, fps, QLatin1Char('.'))));
        }
    }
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
    const Step steps[] = {{0, 0},     {0.003, 0},   {0.0041, 0.0041}, {0.5, 0.5}, {0.503, 0.5}, {0.998, 0.998},
                          {1.0, 1.0}, {0.999, 1.0}, {0.001, 0.001},   {0.0, 0.0}, {-4, 0},      {7, 1}};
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
        echo_drags(l.tl);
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

TEST(TimelineHiDpi, ChildAtScaleFactorTwoPasses) { run_scaled_child("TimelineHiDpiChild"); }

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

TEST(TimelineHiDpi, ChildKeptLayersAtScaleFactorTwo) { run_scaled_child("TimelineLayersChild"); }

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
