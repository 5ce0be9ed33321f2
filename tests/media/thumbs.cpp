// Timeline thumbnails: tile shape, one key frame per job, cancelling between
// jobs, and silence on files that cannot be read.
#include "media/thumbs.h"
#include "common/ffmpeg.h"
#include "common/threads.h"
#include "fixtures/fixtures.h"
#include "playback_support.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

using namespace morvane;
using namespace morvane::media;

namespace {

class Thumbs : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::ensure_app();
        av_log_set_level(AV_LOG_ERROR);
    }

    // The tile id passed in each job comes back with its image in ready. _tiles keeps the pairs in
    // arrival order on the test thread.
    std::shared_ptr<ThumbThread> make(const QString& path, int height, std::vector<ThumbJob> jobs) {
        auto t = make_shared_job<ThumbThread>(path, height, std::move(jobs));
        QObject::connect(t.get(), &ThumbThread::ready, &_ctx, [this](int tile, const QImage& img) {
            _tiles.append({tile, img});
        });
        return t;
    }

    // processEvents() delivers the ready signals queued from the job's thread, after finished()
    // turns true.
    void run(const std::shared_ptr<ThumbThread>& t) {
        t->start();
        ASSERT_TRUE(fixtures::wait_until([&] { return t->finished(); }));
        QCoreApplication::processEvents();
    }

    // Makes a two-frame H.264 clip of the given size from the testsrc2 source. The file name
    // includes the size, so each size gets its own file.
    static QString still(int w, int h) {
        return fixtures::generated(
            QStringLiteral("thumbs_%1x%2.mp4").arg(w).arg(h),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=%1x%2:rate=25").arg(w).arg(h), QStringLiteral("-frames:v"),
             QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
             QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    }

    QObject _ctx;
    QList<std::pair<int, QImage>> _tiles;
};

// Time of frame n's middle at 25 fps.
double at(int n) { return (n + 0.5) / 25.0; }

}  // namespace

// As the cases show, width is about w * tile_h / h, rounded, made even and kept at 2 or more. For
// example, 1080 * 62 / 1920 gives 34.875. A 0x0 source uses 16:9, which gives 62 * 16 / 9 = 110.2.
TEST(TileWidth, FollowsTheStreamAspect) {
    const struct {
        int w, h, tile_h, want;
    } cases[] = {
        {1920, 804, 62, 148},   // 148.06
        {1080, 1920, 62, 34},   // 34.875 → 35 → even 34
        {1920, 1080, 62, 110},  // 110.2
        {0, 0, 62, 110},        // unknown height: 16:9
        {10, 1000, 8, 2},       // at least 2
    };
    for (const auto& c : cases) EXPECT_EQ(tile_width(c.w, c.h, c.tile_h), c.want) << c.w << "x" << c.h;
}

TEST_F(Thumbs, TilesTakeTheShapeOfTheSource) {
    const struct { int w, h, tile_w; } cases[] = {{1920, 804, 148}, {1080, 1920, 34}};
    for (const auto& c : cases) {
        _tiles.clear();
        // The tile id 7 is passed through untouched. Time 0 asks for the first key frame.
        run(make(still(c.w, c.h), 62, {{7, 0.0}}));
        ASSERT_EQ(_tiles.size(), 1) << c.w << "x" << c.h;
        EXPECT_EQ(_tiles[0].first, 7);
        EXPECT_EQ(_tiles[0].second.size(), QSize(c.tile_w, 62));
        EXPECT_EQ(_tiles[0].second.format(), QImage::Format_RGB888);
    }
}

TEST_F(Thumbs, TooLowTilesAreRaisedToEightPixels) {
    auto t = make(still(1920, 804), 3, {{0, 0.0}});
    // The raised height is already reported before the job starts.
    EXPECT_EQ(t->height(), 8);
    run(t);
    ASSERT_EQ(_tiles.size(), 1);
    EXPECT_EQ(_tiles[0].second.height(), 8);
}

TEST_F(Thumbs, EachTileShowsTheKeyFrameAtOrBeforeItsTime) {
    // Key frames at 0, 10, 20; tiles in the order asked for, not in time order.
    const QString path = fixtures::grey_ramp(QStringLiteral("thumbs_ramp30.mp4"), 30, 10);
    // With key frames at 0, 10 and 20, frame 15 shows 10 and frame 9 shows 0. Frames 20 and 29
    // both show 20, since 20 is the last key frame.
    run(make(path, 36, {{4, at(15)}, {0, at(0)}, {9, at(29)}, {2, at(9)}, {5, at(20)}}));
    const QList<std::pair<int, int>> want{{4, 10}, {0, 0}, {9, 20}, {2, 0}, {5, 20}};
    ASSERT_EQ(_tiles.size(), want.size());
    for (int i = 0; i < _tiles.size(); ++i) {
        EXPECT_EQ(_tiles[i].first, want[i].first);
        EXPECT_EQ(fixtures::grey_ramp_frame(_tiles[i].second), want[i].second) << "tile " << want[i].first;
    }
}

TEST_F(Thumbs, TimesCountFromTheFirstFrameOfALateStartingStream) {
    // The container's clock starts at 10 s.
    const QString path = fixtures::grey_ramp(
        QStringLiteral("thumbs_ramp_offset.mkv"), 30, 10,
        {QStringLiteral("-f"), QStringLiteral("matroska"), QStringLiteral("-output_ts_offset"), QStringLiteral("10")});
    // Times count from the first frame, not from the container's 10 s clock: at(15) gives key
    // frame 10 and at(25) gives key frame 20.
    run(make(path, 36, {{1, at(15)}, {2, at(25)}}));
    ASSERT_EQ(_tiles.size(), 2);
    EXPECT_EQ(fixtures::grey_ramp_frame(_tiles[0].second), 10);
    EXPECT_EQ(fixtures::grey_ramp_frame(_tiles[1].second), 20);
}

TEST_F(Thumbs, JobsPastTheEndGiveTheLastKeyFrame) {
    const QString path = fixtures::grey_ramp(QStringLiteral("thumbs_ramp30.mp4"), 30, 10);
    // 100 s lies far past the clip's 30 frames (1.2 s), so the tile shows key frame 20, the last
    // one.
    run(make(path, 36, {{3, 100.0}}));
    ASSERT_EQ(_tiles.size(), 1);
    EXPECT_EQ(fixtures::grey_ramp_frame(_tiles[0].second), 20);
}

// A job at the very start of a Matroska or AVI file shows its first frame.
TEST_F(Thumbs, JobAtTheStartShowsTheFirstFrame) {
    for (const char* name : {"vp9_161x121_odd.webm", "mpeg4_960x400.avi"}) {
        const QString path = fixtures::media(QString::fromLatin1(name));
        _tiles.clear();
        run(make(path, 36, {{0, 0.0}}));
        ASSERT_EQ(_tiles.size(), 1) << name;
        const QImage& tile = _tiles[0].second;
        // The reference is decoded at the tile's own size, so the two images can be compared pixel
        // for pixel.
        const auto ref = playback_test::decode_sequential(path, tile.width(), tile.height(), {0});
        EXPECT_TRUE(tile == ref.at(0)) << name;
    }
}

TEST_F(Thumbs, CancelStopsBetweenJobs) {
    const QString path = fixtures::grey_ramp(QStringLiteral("thumbs_ramp30.mp4"), 30, 10);
    auto t = make(path, 36, {{0, at(0)}, {1, at(10)}, {2, at(20)}});
    // Cancelled on the job's own thread as the first tile goes out.
    QObject::connect(
        t.get(), &ThumbThread::ready, t.get(), [raw = t.get()] { raw->cancel(); }, Qt::DirectConnection);
    run(t);
    ASSERT_EQ(_tiles.size(), 1);
    EXPECT_EQ(_tiles[0].first, 0);

    _tiles.clear();
    auto never = make(path, 36, {{0, at(0)}});
    // A thread cancelled before start() still finishes, but it sends no tile.
    never->cancel();
    run(never);
    EXPECT_TRUE(_tiles.isEmpty());
}

TEST_F(Thumbs, UnreadableFilesEndSilently) {
    QTemporaryDir dir;
    const QString bad = fixtures::junk_file(dir.filePath(QStringLiteral("garbage.mp4")));
    // A junk file, a missing path and an audio-only file. Each run must still finish, within
    // wait_until, and must send no tile.
    const QString paths[] = {bad, dir.filePath(QStringLiteral("missing.mp4")),
                             fixtures::media(QStringLiteral("audio_only_opus.mp4"))};
    for (const QString& p : paths) {
        auto t = make(p, 62, {{0, 0.0}, {1, 1.0}});
        run(t);
        EXPECT_TRUE(_tiles.isEmpty()) << p.toStdString();
    }
}
