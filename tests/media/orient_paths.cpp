// Every reader of pictures turns them upright: the preview engine (at its
// output size and at scrub size), the timeline thumbnails, the reverse cache
// and the proxy, each checked on clips stored turned in all eight ways
// against the ffmpeg command's own upright decode.
#include "common/threads.h"
#include "media/media.h"
#include "media/playback.h"
#include "media/proxy.h"
#include "media/reverse.h"
#include "media/thumbs.h"

#include "fixtures/fixtures.h"
#include "fixtures/oriented.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>

using namespace morvane;
using namespace morvane::media;

namespace {

using fixtures::TURNED_CLIPS;
using fixtures::TurnedClip;

// Frame n upright, by the ffmpeg command, at w × h.
QImage reference(const QString& path, int n, int w, int h) {
    // Builds the scale filter from the size, so w 160 and h 120 give scale=160:120:flags=bicubic,
    // and asks ffmpeg_frame for frame n of the file through it.
    return fixtures::ffmpeg_frame(path, n, QStringLiteral("scale=%1:%2:flags=bicubic").arg(w).arg(h));
}

// The same picture for two scalers: a flat clip with one sharp block.
constexpr double SAME = 6.0;

class Upright : public ::testing::Test {
protected:
    // Each test needs the application object from ensure_app before any job runs, and libav
    // logging is cut down to errors so the eight clips per test stay quiet.
    void SetUp() override {
        fixtures::ensure_app();
        av_log_set_level(AV_LOG_ERROR);
    }
    // Waits until the job reports finished, failing the assertion on timeout, then processes
    // events so signals queued to this thread, such as ready or failed, reach the test's handlers
    // before the results are checked.
    template <class J>
    static void finish(const std::shared_ptr<J>& j) {
        ASSERT_TRUE(fixtures::wait_until([&] { return j->finished(); }));
        QCoreApplication::processEvents();
    }
};

TEST_F(Upright, PreviewEngineAtOutputAndScrubSize) {
    for (const TurnedClip& t : TURNED_CLIPS) {
        SCOPED_TRACE(t.name);
        const QString path = t.path();
        ASSERT_FALSE(path.isEmpty());
        const MediaInfo m = probe(path);
        // The engine gets the probed size, so its output and scrub sizes follow the upright
        // dimensions the probe reports.
        PlaybackEngine e(path, probe_pts(path), 25.0, m.width, m.height);
        e.start();
        // One engine serves both modes in turn, so the second pass also checks that switching to
        // scrub changes the delivered size.
        for (bool scrub : {false, true}) {
            SCOPED_TRACE(scrub ? "scrub" : "output");
            e.set_scrub(scrub);
            const int gen = e.seek(6);
            std::optional<PlaybackFrame> f;
            ASSERT_TRUE(fixtures::wait_until([&] {
                // Frames from earlier generations can still be queued; only one carrying the
                // generation this seek returned counts.
                while (auto got = e.frames().try_get())
                    if (got->generation == gen) f = std::move(got);
                return f.has_value();
            }));
            const QSize want = scrub ? QSize(e.scrub_w(), e.scrub_h()) : QSize(e.out_w(), e.out_h());
            EXPECT_EQ(f->image.size(), want);
            EXPECT_EQ(fixtures::red_corner(f->image), t.corner);
            // The reference is taken at the delivered index, not at 6, because a scrub seek can
            // deliver a different frame, such as a key frame, than the one asked for.
            EXPECT_LT(fixtures::image_diff(f->image, reference(path, f->index, want.width(), want.height())), SAME);
        }
        // The engine is shut down before it leaves scope at the end of each clip.
        e.shutdown();
    }
}

TEST_F(Upright, ThumbnailsTakeTheUprightShape) {
    for (const TurnedClip& t : TURNED_CLIPS) {
        SCOPED_TRACE(t.name);
        const QString path = t.path();
        ASSERT_FALSE(path.isEmpty());
        const MediaInfo m = probe(path);
        auto job = make_shared_job<ThumbThread>(path, 32, std::vector<ThumbJob>{{0, 0.02}});
        QList<QImage> tiles;
        // The handler is bound to ctx, so the connection ends when ctx is destroyed at the end of
        // the iteration.
        QObject ctx;
        QObject::connect(job.get(), &ThumbThread::ready, &ctx, [&](int, const QImage& img) { tiles.append(img); });
        job->start();
        finish(job);
        ASSERT_EQ(tiles.size(), 1);
        // The tile is expected at height 32 with a width derived from the probed upright size.
        const int w = tile_width(m.width, m.height, 32);
        EXPECT_EQ(tiles[0].size(), QSize(w, 32));
        EXPECT_EQ(fixtures::red_corner(tiles[0]), t.corner);
        EXPECT_LT(fixtures::image_diff(tiles[0], reference(path, 0, w, 32)), SAME);
    }
}

TEST_F(Upright, ReverseCacheHoldsUprightFrames) {
    for (const TurnedClip& t : TURNED_CLIPS) {
        SCOPED_TRACE(t.name);
        const QString path = t.path();
        ASSERT_FALSE(path.isEmpty());
        const MediaInfo m = probe(path);
        auto c = make_shared_job<ReverseCache>(path, probe_pts(path), 25.0, 2, 8, m.width, m.height);
        c->start();
        finish(c);
        ASSERT_EQ(c->count(), 7);
        // Only the first and last of the seven held images are checked.
        for (int i : {0, 6}) {
            const QImage img = c->image(i);
            EXPECT_EQ(img.size(), QSize(m.width, m.height));
            EXPECT_EQ(fixtures::red_corner(img), t.corner);
            // frame_at maps a cache position to the clip frame it holds, which picks the reference
            // frame.
            EXPECT_LT(fixtures::image_diff(img, reference(path, c->frame_at(i), m.width, m.height)), SAME)
                << "image " << i;
        }
    }
}

// A proxy shows upright exactly once: read back through the same readers, its
// pictures match the source's upright decode, and its probe gives the
// source's upright size.
TEST_F(Upright, ProxyIsTurnedOnce) {
    // One temporary directory holds every proxy and is removed when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TurnedClip& t : TURNED_CLIPS) {
        SCOPED_TRACE(t.name);
        const QString path = t.path();
        ASSERT_FALSE(path.isEmpty());
        const MediaInfo m = probe(path);
        const QString dst =
            dir.filePath(QStringLiteral("proxy_%1%2%3%4.mov").arg(t.a + 1).arg(t.b + 1).arg(t.c + 1).arg(t.d + 1));
        auto b = make_shared_job<ProxyBuilder>(path, dst, 10);
        QStringList failed;
        QObject ctx;
        QObject::connect(b.get(), &ProxySignals::failed, &ctx, [&](const QString& s) { failed.append(s); });
        b->start();
        finish(b);
        ASSERT_EQ(failed, QStringList());
        const MediaInfo pm = probe(dst);
        // Only the aspect is compared, since the proxy's size need not match the source; the size
        // is printed on failure.
        EXPECT_EQ(pm.aspect(), m.aspect()) << pm.width << "x" << pm.height;
        const FrameTable table = probe_pts(dst);
        const auto img = frame_image(dst, table, 4, 25.0);
        ASSERT_TRUE(img.has_value());
        EXPECT_EQ(fixtures::red_corner(*img), t.corner);
        // The source reference is scaled to the proxy image's size, so the check covers
        // orientation and content, not resolution.
        EXPECT_LT(fixtures::image_diff(*img, reference(path, 4, img->width(), img->height())), SAME);
    }
}

}  // namespace
