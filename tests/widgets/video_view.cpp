// Video view: image intake and fast mode, adjustment on the held frame, the
// letterbox and crop overlay as painted, crop hit test and dragging, crop
// keys, file drops, the placeholder texts, the flash ring, and painting at a
// device pixel ratio of 2.
#include "ui/widgets/video_view.h"

#include "scaled_child.h"
#include "settings/i18n.h"
#include "widgets_main.h"

#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace morvane;
using namespace morvane::ui;
using namespace widgets_test;
using widgets_test::mouse;

namespace {
QImage shot(QWidget* w) { return widgets_test::render(w); }
}  // namespace

namespace {

QImage solid(int w, int h, QColor c = QColor(128, 128, 128)) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// A 1600 x 900 frame in an 800 x 450 view: the letterbox is the whole widget
// and one pixel of travel is 1/800 of the width and 1/450 of the height.
struct CropView {
    VideoView view;
    explicit CropView(double edge = 10) {
        view.resize(800, 450);
        view.set_image(solid(1600, 900));
        render::Grade g;
        g.crop_l = g.crop_r = g.crop_t = g.crop_b = edge;
        view.set_grade(g);
        view.set_crop_mode(true);
    }
};

struct Edges {
    double l, r, t, b;
};
Edges edges(const render::Grade& g) { return {g.crop_l, g.crop_r, g.crop_t, g.crop_b}; }

int count_near(const QImage& img, const QRect& area, const QColor& c, int tol = 40) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += near_colour(img.pixel(x, y), c, tol);
    return n;
}

std::unique_ptr<QMimeData> files(const QStringList& urls, bool board = false) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& u : urls) list << QUrl(u);
    if (!list.isEmpty()) data->setUrls(list);
    if (board) data->setData(QString::fromLatin1(morvane::ui::BOARD_DRAG), "clip-7");
    return data;
}

bool enter(QWidget* w, const QMimeData* data) {
    QDragEnterEvent e(QPoint(100, 100), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

// A drop as the toolkit delivers it: after the drag entered.
bool drop(QWidget* w, const QMimeData* data) {
    enter(w, data);
    QDropEvent e(QPointF(100, 100), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

}  // namespace

// ---- Intake ---------------------------------------------------------------------------------

TEST(VideoViewIntake, WideFramesAreHeldAtMostXemWide) {
    struct Case {
        QSize in;
        QSize held;
    };
    const Case cases[] = {
        {{3840, 2160}, {1600, 900}},
        {{1280, 720}, {1280, 720}},
        {{1600, 1200}, {1600, 1200}},  // exactly XEM_W: unchanged
        {{1920, 800}, {1600, 667}},
    };
    for (const Case& c : cases) {
        VideoView v;
        v.set_image(solid(c.in.width(), c.in.height()));
        EXPECT_EQ(v.raw().size(), c.held) << c.in.width() << "x" << c.in.height();
        EXPECT_EQ(v.image().size(), c.held);
        EXPECT_TRUE(v.raw_nhanh().isNull());
    }
    VideoView v;
    v.set_image(solid(320, 200));
    v.set_image(QImage());
    EXPECT_TRUE(v.raw().isNull());
    EXPECT_TRUE(v.image().isNull());
}

TEST(VideoViewIntake, FastModeAdjustsASmallCopyAndReturnsToFullSize) {
    VideoView v;
    render::Grade g;
    g.exposure = 30;
    v.set_grade(g);
    v.set_image(solid(3840, 2160));
    v.set_nhanh(true);
    EXPECT_EQ(v.raw_nhanh().size(), QSize(640, 360));
    EXPECT_EQ(v.image().size(), QSize(640, 360));
    // A new frame in fast mode gets its small copy too; a narrow one is kept as it is.
    v.set_image(solid(400, 300));
    EXPECT_EQ(v.raw_nhanh().size(), QSize(400, 300));
    v.set_image(solid(1280, 720));
    EXPECT_EQ(v.image().size(), QSize(640, 360));
    v.set_nhanh(false);
    EXPECT_TRUE(v.raw_nhanh().isNull());
    EXPECT_EQ(v.image().size(), QSize(1280, 720));
}

TEST(VideoViewIntake, AdjustmentsApplyToTheHeldFrameAndCropModeShowsTheWholeFrame) {
    // Exposure +100 lifts grey 128 to 255; a crop of 25 % at the left blacks
    // that part out, except in crop mode where only colour is applied.
    VideoView v;
    v.set_image(solid(400, 200));
    render::Grade g;
    g.exposure = 100;
    g.crop_l = 25;
    v.set_grade(g);
    EXPECT_EQ(qRed(v.image().pixel(50, 100)), 0);
    EXPECT_EQ(qRed(v.image().pixel(300, 100)), 255);
    EXPECT_EQ(v.image().size(), QSize(400, 200));
    v.set_crop_mode(true);
    EXPECT_EQ(qRed(v.image().pixel(50, 100)), 255);
    v.set_crop_mode(false);
    EXPECT_EQ(qRed(v.image().pixel(50, 100)), 0);
    v.set_grade(render::Grade());
    EXPECT_EQ(qRed(v.image().pixel(50, 100)), 128);
}

// ---- Letterbox and overlay as painted ---------------------------------------------------

TEST(VideoViewPaint, FourByThreeImageHasBarsAndTheCropHandlesSitOnTheImage) {
    // 400 x 300 in 800 x 500: scale 5/3, image 666.7 x 500 from x = 66.7.
    VideoView v;
    v.resize(800, 500);
    v.set_image(solid(400, 300, QColor(200, 40, 40)));
    EXPECT_NEAR(v.image_rect().left(), 66.67, 0.01);
    EXPECT_NEAR(v.image_rect().width(), 666.67, 0.01);
    QImage img = shot(&v);
    EXPECT_TRUE(near_colour(img.pixel(30, 250), QColor(look::BG), 2));
    EXPECT_TRUE(near_colour(img.pixel(770, 250), QColor(look::BG), 2));
    EXPECT_TRUE(near_colour(img.pixel(400, 250), QColor(200, 40, 40), 2));

    render::Grade g;
    g.crop_t = 20;
    v.set_grade(g);
    v.set_crop_mode(true);
    img = shot(&v);
    // The left-middle handle is centred on the image's left edge (66.7, 300),
    // not on the widget's; the bars stay bare.
    EXPECT_TRUE(near_colour(img.pixel(69, 300), Qt::white, 8));
    EXPECT_TRUE(near_colour(img.pixel(30, 300), QColor(look::BG), 2));
    // The top-middle handle sits on the box's top edge, 20 % down the image.
    EXPECT_TRUE(near_colour(img.pixel(400, 100), Qt::white, 8));
    // Outside the box the image is darkened (alpha 130 black), inside it is not.
    const QRgb shaded = img.pixel(250, 50), clear = img.pixel(250, 300);
    EXPECT_EQ(qRed(clear), 200);
    EXPECT_NEAR(qRed(shaded), 200 * (255 - 130) / 255, 3);
}

TEST(VideoViewPaint, PlaceholderFollowsTheDrag) {
    VideoView v;
    v.resize(600, 300);
    const QRect text_band(150, 120, 300, 30);  // around the centre, moved up 16 px
    const QRect hint_band(40, 165, 520, 30);   // the hint line, moved down 30 px
    QImage img = shot(&v);
    EXPECT_EQ(count_near(img, text_band, QColor(look::ACCENT)), 0);
    EXPECT_GT(count_near(img, text_band, QColor(look::TEXT_FAINT)), 20);
    EXPECT_GT(count_near(img, hint_band, QColor(look::TEXT_FAINT)), 20);

    const auto data = files({QStringLiteral("file:///tmp/clip.mov")});
    ASSERT_TRUE(enter(&v, data.get()));
    EXPECT_TRUE(v.drag_active());
    img = shot(&v);
    EXPECT_GT(count_near(img, text_band, QColor(look::ACCENT)), 20);
    EXPECT_EQ(count_near(img, hint_band, QColor(look::TEXT_FAINT)), 0);
    // The dashed frame, 3 px wide, inset 8 px.
    EXPECT_GT(count_near(img, QRect(8, 100, 3, 100), QColor(look::ACCENT)), 10);
}

// ---- Crop hit test and dragging -----------------------------------------------------------

TEST(VideoViewCrop, HitTestWithItsTolerance) {
    CropView c;  // box from (80, 45) to (720, 405)
    struct Case {
        QPointF at;
        const char* code;
    };
    const Case cases[] = {
        {{80, 45}, "tl"},  {{720, 45}, "tr"},  {{80, 405}, "bl"}, {{720, 405}, "br"}, {{400, 45}, "t"},
        {{400, 405}, "b"}, {{80, 225}, "l"},   {{720, 225}, "r"}, {{74, 40}, "tl"},  // corner grabbed from just outside
        {{72, 225}, "l"},                                                            // 8 px outside: still the edge
        {{71, 225}, ""},                                                             // 9 px outside: nothing
        {{728, 225}, "r"}, {{400, 413}, "b"},  {{400, 414}, ""},  {{88, 225}, "l"},  // 8 px inside: the edge
        {{89, 225}, "in"}, {{400, 225}, "in"}, {{10, 10}, ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.view._hit(k.at), QString::fromLatin1(k.code)) << k.at.x() << "," << k.at.y();
}

TEST(VideoViewCrop, DragsFollowTheRules) {
    struct Case {
        const char* what;
        QPointF from, to;
        Edges want;
    };
    const Case cases[] = {
        // The left edge dragged far right stops 2 % short of the right edge.
        {"left past right", {80, 225}, {790, 225}, {88, 10, 10, 10}},
        {"right past left", {720, 225}, {5, 225}, {10, 88, 10, 10}},
        {"top past bottom", {400, 45}, {400, 449}, {10, 10, 88, 10}},
        {"bottom out of frame", {400, 405}, {400, 600}, {10, 10, 10, 0}},
        {"left out of frame", {80, 225}, {-300, 225}, {0, 10, 10, 10}},
        {"corner moves two edges", {80, 45}, {160, 90}, {20, 10, 20, 10}},
        {"edge grabbed outside", {726, 225}, {646, 225}, {10, 20, 10, 10}},
        // The inside moves the box without changing its size and stops at the frame.
        {"inside right", {400, 225}, {800, 225}, {20, 0, 10, 10}},
        {"inside up-left", {400, 225}, {0, -100}, {0, 20, 0, 20}},
        {"inside small", {400, 225}, {440, 270}, {15, 5, 20, 0}},
    };
    for (const Case& k : cases) {
        CropView c;
        QSignalSpy changed(&c.view, &VideoView::cropChanged);
        press(&c.view, k.from);
        drag_to(&c.view, k.to);
        release(&c.view, k.to);
        const Edges e = edges(c.view.grade());
        EXPECT_EQ(e.l, k.want.l) << k.what;
        EXPECT_EQ(e.r, k.want.r) << k.what;
        EXPECT_EQ(e.t, k.want.t) << k.what;
        EXPECT_EQ(e.b, k.want.b) << k.what;
        EXPECT_EQ(changed.count(), 1) << k.what;
        // After the release a move changes nothing.
        drag_to(&c.view, QPointF(300, 300));
        EXPECT_EQ(changed.count(), 1) << k.what;
    }
}

TEST(VideoViewCrop, NoDragOutsideCropModeOffTheBoxOrOnADegenerateFrame) {
    {
        CropView c;
        c.view.set_crop_mode(false);
        QSignalSpy changed(&c.view, &VideoView::cropChanged);
        press(&c.view, {80, 225});
        drag_to(&c.view, {300, 225});
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(c.view.grade().crop_l, 10);
    }
    {
        CropView c;
        QSignalSpy changed(&c.view, &VideoView::cropChanged);
        press(&c.view, {20, 20});  // on the darkened margin, farther than 8 px from the box
        drag_to(&c.view, {300, 225});
        EXPECT_EQ(changed.count(), 0);
    }
    {
        // 1600 x 1 in 800 x 450: the letterbox is half a pixel high.
        VideoView v;
        v.resize(800, 450);
        v.set_image(solid(1600, 1));
        v.set_crop_mode(true);
        QSignalSpy changed(&v, &VideoView::cropChanged);
        press(&v, {400, 225});
        drag_to(&v, {500, 225});
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(v.grade(), render::Grade());
    }
    {
        // Nothing shown: nothing to grab.
        VideoView v;
        v.resize(800, 450);
        v.set_crop_mode(true);
        QSignalSpy changed(&v, &VideoView::cropChanged);
        press(&v, {400, 225});
        drag_to(&v, {500, 225});
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST(VideoViewCrop, CursorShowsWhatAMoveWouldGrab) {
    CropView c;
    struct Case {
        QPointF at;
        Qt::CursorShape shape;
    };
    const Case cases[] = {{{80, 45}, Qt::SizeFDiagCursor}, {{720, 45}, Qt::SizeBDiagCursor},
                          {{400, 45}, Qt::SizeVerCursor},  {{80, 225}, Qt::SizeHorCursor},
                          {{400, 225}, Qt::SizeAllCursor}, {{10, 10}, Qt::ArrowCursor}};
    for (const Case& k : cases) {
        mouse(&c.view, QEvent::MouseMove, k.at, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(c.view.cursor().shape(), k.shape) << k.at.x() << "," << k.at.y();
    }
    EXPECT_TRUE(c.view.hasMouseTracking());
    mouse(&c.view, QEvent::MouseMove, {400, 225}, Qt::NoButton, Qt::NoButton);
    c.view.set_crop_mode(false);
    EXPECT_FALSE(c.view.hasMouseTracking());
    EXPECT_EQ(c.view.cursor().shape(), Qt::ArrowCursor);
}

TEST(VideoViewCrop, EnterKeepsEscapeDrops) {
    struct Case {
        Qt::Key key;
        bool crop_mode;
        int signals_;
        bool keep;
    };
    const Case cases[] = {{Qt::Key_Return, true, 1, true},   {Qt::Key_Enter, true, 1, true},
                          {Qt::Key_Escape, true, 1, false},  {Qt::Key_Space, true, 0, false},
                          {Qt::Key_Return, false, 0, false}, {Qt::Key_Escape, false, 0, false}};
    for (const Case& k : cases) {
        CropView c;
        c.view.set_crop_mode(k.crop_mode);
        QSignalSpy closed(&c.view, &VideoView::cropClosed);
        QTest::keyClick(&c.view, k.key);
        ASSERT_EQ(closed.count(), k.signals_) << k.key;
        if (k.signals_) {
            EXPECT_EQ(closed.at(0).at(0).toBool(), k.keep);
        }
    }
}

// ---- Drops --------------------------------------------------------------------------------

TEST(VideoViewDrop, PathIsTheFirstLocalFileUnlessTheDragComesFromTheBoard) {
    struct Case {
        const char* what;
        QStringList urls;
        bool board;
        QString want;
    };
    const Case cases[] = {
        {"video", {"file:///home/u/clip.mov"}, false, "/home/u/clip.mov"},
        {"any ending", {"file:///home/u/notes.txt"}, false, "/home/u/notes.txt"},
        {"first local", {"https://example.com/a.mp4", "file:///b.mp4", "file:///c.mp4"}, false, "/b.mp4"},
        {"remote only", {"https://example.com/a.mp4"}, false, ""},
        {"board gif", {"file:///tmp/board/clip.gif"}, true, ""},
        {"no urls", {}, false, ""},
    };
    for (const Case& c : cases) {
        const auto data = files(c.urls, c.board);
        EXPECT_EQ(VideoView::drop_path(data.get()), c.want) << c.what;
    }
    QMimeData text;
    text.setText(QStringLiteral("/home/u/clip.mov"));
    EXPECT_EQ(VideoView::drop_path(&text), QString());
}

TEST(VideoViewDrop, EnterLeaveAndDrop) {
    VideoView v;
    v.resize(600, 300);
    QSignalSpy dropped(&v, &VideoView::fileDropped);

    // A GIF dragged from the clip board is refused and leaves no highlight.
    const auto board = files({QStringLiteral("file:///tmp/board/clip.gif")}, true);
    EXPECT_FALSE(enter(&v, board.get()));
    EXPECT_FALSE(v.drag_active());
    EXPECT_FALSE(drop(&v, board.get()));
    EXPECT_EQ(dropped.count(), 0);

    // A text file from the desktop is accepted: the probe reports it later.
    const QString txt = fixtures::write_file(fixtures::private_tmp() + "/notes.txt", "not a video");
    const auto desk = files({QUrl::fromLocalFile(txt).toString()});
    EXPECT_TRUE(enter(&v, desk.get()));
    EXPECT_TRUE(v.drag_active());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&v, &leave);
    EXPECT_FALSE(v.drag_active());
    EXPECT_TRUE(drop(&v, desk.get()));
    EXPECT_FALSE(v.drag_active());
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toString(), txt);

    const QString clip = fixtures::media(QStringLiteral("h264_480x360_1s.mp4"));
    const auto real = files({QUrl::fromLocalFile(clip).toString()});
    EXPECT_TRUE(drop(&v, real.get()));
    ASSERT_EQ(dropped.count(), 2);
    EXPECT_EQ(QFileInfo(dropped.at(1).at(0).toString()), QFileInfo(clip));
}

// ---- Flash ----------------------------------------------------------------------------------

TEST(VideoViewFlash, RingFadesAndASecondFlashRestartsIt) {
    VideoView v;
    v.resize(400, 300);
    v.set_image(solid(400, 300, Qt::black));
    EXPECT_EQ(v.flash_strength(), 0.0);
    QImage img = shot(&v);
    EXPECT_TRUE(near_colour(img.pixel(3, 150), Qt::black, 2));

    v.flash();
    EXPECT_EQ(v.flash_strength(), 1.0);
    img = shot(&v);
    // The edge ring, 3 px wide and inset 2 px, at alpha 240 over the frame.
    EXPECT_TRUE(near_colour(img.pixel(2, 150), QColor(look::ACCENT), 30));
    ASSERT_TRUE(fixtures::wait_until([&] { return v.flash_strength() < 0.9; }, 3000));
    v.flash();
    EXPECT_EQ(v.flash_strength(), 1.0);
    EXPECT_TRUE(fixtures::wait_until([&] { return v.flash_strength() < 0.004; }, 3000));
    img = shot(&v);
    EXPECT_TRUE(near_colour(img.pixel(3, 150), Qt::black, 2));
}

// ---- Device pixel ratio 2 -------------------------------------------------------------------

// Runs the VideoViewHiDpiChild tests in a child of this program with QT_SCALE_FACTOR=2.
TEST(VideoViewHiDpi, ChildAtScaleFactorTwoPasses) { run_scaled_child("VideoViewHiDpiChild"); }

TEST(VideoViewHiDpiChild, ImageIsPaintedAtDevicePixels) {
    MORVANE_ONLY_AT_RATIO_TWO();
    // One-pixel vertical stripes: blown up from logical size they would blur
    // into grey pairs; at device pixels every column stays pure.
    QImage stripes(1600, 900, QImage::Format_RGB32);
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1600; ++x) stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    VideoView v;
    v.resize(800, 450);
    v.set_image(stripes);
    v.show();
    const QImage shot = v.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1600, 900));
    int wrong = 0;
    for (int x = 0; x < 1600; ++x) wrong += qRed(shot.pixel(x, 450)) != (x % 2 ? 255 : 0);
    EXPECT_EQ(wrong, 0);
}

MORVANE_WIDGETS_TEST_MAIN
