// Reverse-playback cache: the size plan, which frames are kept, reading the
// list while it grows, and the ending reports.
#include "media/reverse.h"
#include "common/ffmpeg.h"
#include "common/threads.h"
#include "fixtures/fixtures.h"
#include "media/media.h"
#include "playback_support.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

using namespace morvane;
using namespace morvane::media;

// Each case gives a source size and a range length, and the plan they must produce. The cases
// cover a range that fits unchanged, shrinking, cutting the kept count, odd sizes brought down to
// even ones (961x541 gives 960x540), a size of 1x0 raised to 2x2, and an empty range that still
// keeps one frame.
TEST(ReversePlan, ShrinksInQuarterStepsThenKeepsWhatFits) {
    const struct {
        int w, h, frames;
        ReversePlan want;
    } cases[] = {
        {960, 540, 100, {960, 540, 100}},   {960, 540, 250, {720, 404, 250}},
        {1920, 1080, 250, {810, 454, 250}}, {960, 540, 3000, {302, 170, 2382}},  // the last step goes below MIN_WIDTH
        {360, 20000, 30, {360, 20000, 16}},                                      // at MIN_WIDTH no step starts
        {961, 541, 1, {960, 540, 1}},       {1, 0, 5, {2, 2, 5}},
        {960, 540, 0, {960, 540, 1}},
    };
    for (const auto& c : cases) {
        const ReversePlan p = plan(c.w, c.h, c.frames);
        EXPECT_EQ(p.width, c.want.width) << c.w << "x" << c.h << " × " << c.frames;
        EXPECT_EQ(p.height, c.want.height) << c.w << "x" << c.h << " × " << c.frames;
        EXPECT_EQ(p.keep, c.want.keep) << c.w << "x" << c.h << " × " << c.frames;
        // The widening to int64 comes before the multiply, so the product cannot overflow int. At
        // 3 bytes a pixel, the case 302x170 keeping 2382 frames already needs 366,875,640 bytes,
        // so BUDGET is at least that.
        EXPECT_LE(std::int64_t{p.width} * p.height * 3 * p.keep, reverse::BUDGET);
    }
}

// The cache is never started, so the empty path and frame table are never read. The constructor
// alone runs the plan: 3000 frames at 960x540 is the 3000-frame case above.
TEST(ReversePlan, ALongRangeKeepsTheFramesNearestOut) {
    const auto cache =
        make_shared_job<ReverseCache>(QStringLiteral("unused.mp4"), FrameTable{}, 25.0, 1000, 3999, 960, 540);
    EXPECT_EQ(cache->width(), 302);
    EXPECT_EQ(cache->height(), 170);
    // The kept frames are the last 2382 of 1000..3999, so the list starts at 1618.
    EXPECT_EQ(cache->first(), 3999 - 2382 + 1);
    EXPECT_EQ(cache->last(), 3999);
    // 3000 frames asked for minus 2382 kept.
    EXPECT_EQ(cache->dropped(), 618);
    EXPECT_EQ(cache->count(), 0);
    EXPECT_TRUE(cache->image(0).isNull());
    EXPECT_EQ(cache->frame_at(5), cache->first()) << "an empty list clamps to its first frame";
}

namespace {

// Collects each signal's payload in arrival order. endings() counts ready plus failed, so a test
// can check for exactly one ending or for none.
struct Reports {
    QList<std::pair<int, int>> progress;
    QList<int> ready;
    QStringList failed;
    int endings() const { return static_cast<int>(ready.size() + failed.size()); }
};

class ReverseRun : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::ensure_app();
        // Only errors from the decoder libraries are logged, which keeps test output quiet.
        av_log_set_level(AV_LOG_ERROR);
    }

    // 30 grey frames, key frame every 12, B-frames.
    static QString source() { return fixtures::grey_ramp(QStringLiteral("reverse_ramp30.mp4"), 30, 12); }

    // Every cache is made at 64x36 from the clip's probed timestamps at 25 fps. The handlers use
    // _ctx as their context, so they run on the test thread, and _reports is only touched there.
    std::shared_ptr<ReverseCache> make(const QString& path, int first, int last,
                                       std::int64_t budget = reverse::BUDGET) {
        auto c = make_shared_job<ReverseCache>(path, probe_pts(path), 25.0, first, last, 64, 36, budget);
        QObject::connect(c.get(), &ReverseSignals::progress, &_ctx, [this](int d, int t) {
            _reports.progress.append({d, t});
        });
        QObject::connect(c.get(), &ReverseSignals::ready, &_ctx, [this](int n) { _reports.ready.append(n); });
        QObject::connect(c.get(), &ReverseSignals::failed, &_ctx,
                         [this](const QString& t) { _reports.failed.append(t); });
        return c;
    }

    // Waiting for finished() is not enough: the reports sent from the job reach the handlers only
    // when processEvents() runs on the test thread.
    void finish(const std::shared_ptr<ReverseCache>& c) {
        ASSERT_TRUE(fixtures::wait_until([&] { return c->finished(); }));
        QCoreApplication::processEvents();
    }

    QObject _ctx;
    Reports _reports;
};

}  // namespace

TEST_F(ReverseRun, DecodesExactlyTheRangeInOrder) {
    // The range 5..24 holds 20 frames.
    auto c = make(source(), 5, 24);  // frame 5 lies after the key frame 0, past B-frames
    c->start();
    // Read the list while it grows, as reverse play may: every image below
    // count() is complete.
    int seen = 0;
    // `seen` makes each new index get checked once as count() grows between polls. An image below
    // count() must already be full-sized and RGB888 while decoding goes on.
    ASSERT_TRUE(fixtures::wait_until([&] {
        const int n = c->count();
        for (int i = seen; i < n; ++i) {
            const QImage img = c->image(i);
            EXPECT_EQ(img.size(), QSize(64, 36)) << "image " << i;
            EXPECT_EQ(img.format(), QImage::Format_RGB888);
        }
        seen = n;
        return c->finished();
    }));
    QCoreApplication::processEvents();

    ASSERT_EQ(_reports.failed, QStringList());
    EXPECT_EQ(_reports.ready, QList<int>{20});
    // Progress comes after every 5 decoded frames, giving done/total pairs up to 20 of 20.
    EXPECT_EQ(_reports.progress, (QList<std::pair<int, int>>{{5, 20}, {10, 20}, {15, 20}, {20, 20}}));
    EXPECT_EQ(c->dropped(), 0);
    ASSERT_EQ(c->count(), 20);
    for (int i = 0; i < c->count(); ++i) {
        // List index i holds frame 5 + i, so the list runs in ascending frame order.
        EXPECT_EQ(c->frame_at(i), 5 + i);
        EXPECT_EQ(fixtures::grey_ramp_frame(c->image(i)), 5 + i) << "list index " << i;
    }
    EXPECT_EQ(c->index_of(5), 0);
    EXPECT_EQ(c->index_of(24), 19);
    // index_of clamps frames outside 5..24 to the list's ends, and frame_at below clamps indices
    // the same way.
    EXPECT_EQ(c->index_of(0), 0) << "clamped";
    EXPECT_EQ(c->index_of(99), 19) << "clamped";
    EXPECT_EQ(c->frame_at(-3), 5);
    EXPECT_EQ(c->frame_at(40), 24);
}

TEST_F(ReverseRun, RangeBeyondTheBudgetKeepsTheFramesNearestOut) {
    // Room for 8 frames of 64 × 36: frames 22..29 remain, 22 are dropped.
    auto c = make(source(), 0, 29, std::int64_t{64} * 36 * 3 * 8);
    EXPECT_EQ(c->first(), 22);
    EXPECT_EQ(c->dropped(), 22);
    c->start();
    finish(c);
    ASSERT_EQ(_reports.ready, QList<int>{8}) << _reports.failed.join(u'\n').toStdString();
    // With 8 frames there is one report at 5 and a last one at the end.
    EXPECT_EQ(_reports.progress, (QList<std::pair<int, int>>{{5, 8}, {8, 8}}));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fixtures::grey_ramp_frame(c->image(i)), 22 + i);
}

TEST_F(ReverseRun, RangePastTheEndYieldsNoImages) {
    // The clip has 30 frames, so 100..110 finds none. This still counts as a success with 0
    // images, not as a failure.
    auto c = make(source(), 100, 110);
    c->start();
    finish(c);
    EXPECT_EQ(_reports.ready, QList<int>{0});
    EXPECT_TRUE(_reports.failed.isEmpty());
}

TEST_F(ReverseRun, UnreadableFileFailsOnce) {
    QTemporaryDir dir;
    const QString bad = fixtures::junk_file(dir.filePath(QStringLiteral("broken.mp4")));
    auto c = make(bad, 0, 10);
    c->start();
    finish(c);
    ASSERT_EQ(_reports.failed.size(), 1);
    // The failure text carries the error's type name as a prefix.
    EXPECT_TRUE(_reports.failed[0].startsWith(QStringLiteral("MediaError: "))) << _reports.failed[0].toStdString();
    EXPECT_TRUE(_reports.ready.isEmpty());
}

TEST_F(ReverseRun, CancelledCacheEndsSilently) {
    auto c = make(source(), 0, 29);
    // Cancelled from the job's own thread at the first progress, so the stop
    // is seen before the next frame.
    QObject::connect(
        c.get(), &ReverseSignals::progress, c.get(), [raw = c.get()] { raw->cancel(); }, Qt::DirectConnection);
    c->start();
    finish(c);
    EXPECT_EQ(_reports.endings(), 0);
    // The 5 images decoded before the first progress report stay in the list.
    EXPECT_EQ(c->count(), 5);
}

// A range from the clip's first frame, on containers that come back to their
// start in different ways: Matroska and AVI by time, a transport stream whose
// clock starts at 1.47 s by bytes. Every frame is the one a sequential decode
// gives.
TEST_F(ReverseRun, RangeFromTheFirstFrameOnEveryContainer) {
    const struct {
        const char* name;
        int last;
    } cases[] = {{"vp9_161x121_odd.webm", 29}, {"mpeg4_960x400.avi", 10}, {"hevc_854x480_offset_start.ts", 29}};
    for (const auto& c : cases) {
        const QString path = fixtures::media(QString::fromLatin1(c.name));
        std::set<int> frames;
        for (int i = 0; i <= c.last; ++i) frames.insert(i);
        // The reference comes from a plain front-to-back decode of the same frames at the cache's
        // 64x36.
        const auto ref = playback_test::decode_sequential(path, 64, 36, frames);
        // Reports are reset so that each case's checks see only its own cache.
        _reports = {};
        auto cache = make(path, 0, c.last);
        cache->start();
        finish(cache);
        ASSERT_EQ(_reports.ready, QList<int>{c.last + 1}) << c.name << _reports.failed.join(u'\n').toStdString();
        // QImage equality compares pixels, so each cached frame must match the sequential decode
        // exactly.
        for (int i = 0; i < cache->count(); ++i) EXPECT_TRUE(cache->image(i) == ref.at(i)) << c.name << " frame " << i;
    }
}
