// The size estimate: the sample plan, the extrapolation over sequences whose
// real size is known, the reading of a GIF's images, and the estimate of
// real clips against their full render, its stop and its job.
#include "render/estimate.h"

#include "common/threads.h"
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <numeric>

using namespace morvane;
using namespace morvane::render;

namespace {

// A synthetic GIF: what each picture costs as a GIF's first image (the whole
// picture) and as a later image (the change from the picture before).
struct Sequence {
    long long fixed = 800;
    std::vector<long long> whole;   // per picture
    std::vector<long long> change;  // per picture; change[0] is unused
    int frames() const { return int(whole.size()); }
    // The real GIF of pictures 0 … n−1, then (bounce) n−2 … 1: a way back
    // costs the same change as the way there, between the same two pictures.
    long long real(bool bounce = false) const {
        long long total = fixed + whole[0];
        for (int k = 1; k < frames(); ++k) total += change[size_t(k)] * (bounce ? 2 : 1);
        if (bounce) total -= change[size_t(frames() - 1)];  // the turn at the end is not shown twice
        return total;
    }
    MeasuredRun measure(const SampleRun& run) const {
        MeasuredRun m{run, {fixed, {}}};
        m.cost.images.push_back(whole[size_t(run.first)]);
        for (int k = run.first + 1; k < run.first + run.count; ++k) m.cost.images.push_back(change[size_t(k)]);
        return m;
    }
};

Sequence make(int n, long long whole, long long change) {
    return {800, std::vector<long long>(size_t(n), whole), std::vector<long long>(size_t(n), change)};
}

long long estimate_of(const Sequence& s, int shown) {
    std::vector<MeasuredRun> runs;
    for (const SampleRun& r : sample_plan(s.frames())) runs.push_back(s.measure(r));
    return extrapolate(runs, shown);
}

}  // namespace

TEST(SamplePlan, RunsSpreadOverTheRangeFromItsStartToItsEnd) {
    for (const int n : {14, 25, 62, 125, 200, 1000, 100000}) {
        SCOPED_TRACE(n);
        const std::vector<SampleRun> plan = sample_plan(n);
        ASSERT_GE(plan.size(), 2u);
        EXPECT_LE(int(plan.size()), MAX_RUNS);
        EXPECT_EQ(plan.front().first, 0);
        EXPECT_EQ(plan.back().first + plan.back().count, n);
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].count, RUN_FRAMES);
            if (i > 0) {
                EXPECT_GE(plan[i].first, plan[i - 1].first + plan[i - 1].count);  // no overlap
            }
        }
    }
    // A short range is rendered whole.
    EXPECT_TRUE(sample_plan(WHOLE_UP_TO).empty());
    EXPECT_TRUE(sample_plan(1).empty());
}

TEST(Extrapolate, KnownSequences) {
    struct Case {
        const char* name;
        Sequence seq;
        bool bounce;
        double lo, hi;  // estimate ÷ real
    };
    Sequence cut = make(200, 50000, 2000);
    for (int k = 100; k < 200; ++k) cut.whole[size_t(k)] = 80000;
    cut.change[100] = 70000;  // the new scene costs about a whole picture
    Sequence cut_early = cut;
    std::swap(cut_early.whole[0], cut_early.whole[150]);  // the range opens on a costly picture
    const Case cases[] = {
        {"still", make(200, 50000, 30), false, 1.0, 1.0},
        {"still, bounce", make(200, 50000, 30), true, 1.0, 1.0},
        {"uniform change", make(200, 50000, 9000), false, 1.0, 1.0},
        {"uniform change, bounce", make(200, 50000, 9000), true, 1.0, 1.0},
        {"uniform change, short", make(30, 50000, 9000), false, 1.0, 1.0},
        {"cut in the middle", cut, false, 0.8, 1.25},
        {"cut, first picture costly", cut_early, false, 0.8, 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.seq.frames();
        const long long real = c.seq.real(c.bounce);
        const long long est = estimate_of(c.seq, c.bounce ? bounce_frames(n) : n);
        const double ratio = double(est) / double(real);
        EXPECT_GE(ratio, c.lo - 1e-9) << est << " for " << real;
        EXPECT_LE(ratio, c.hi + 1e-9) << est << " for " << real;
    }
}

TEST(Extrapolate, WithoutTheRangesStartOrWithoutLaterImages) {
    // No run at frame 0: the runs' first images on average.
    const std::vector<MeasuredRun> later = {{{10, 3}, {100, {4000, 50, 50}}}, {{20, 3}, {100, {6000, 50, 50}}}};
    EXPECT_EQ(extrapolate(later, 11), 100 + 5000 + 10 * 50);
    // Runs of one image: a later image is taken to cost a whole one.
    EXPECT_EQ(extrapolate({{{0, 1}, {100, {4000}}}}, 3), 100 + 3 * 4000);
    // A cut met in the sample is counted once; alike costly images are not cuts.
    EXPECT_EQ(extrapolate({{{0, 3}, {100, {4000, 20, 20}}}, {{50, 3}, {100, {4000, 20, 3000}}}}, 101),
              100 + 4000 + 99 * 20 + 3000);
    EXPECT_EQ(extrapolate({{{0, 3}, {100, {4000, 5000, 5200}}}, {{50, 3}, {100, {4000, 5000, 5200}}}}, 11),
              100 + 4000 + 10 * 5100);
    EXPECT_EQ(extrapolate({}, 10), 0);
    EXPECT_EQ(extrapolate({{{0, 3}, {100, {}}}}, 10), 0);
}

namespace {

// 320x180, 25 fps, 8 s clips of known kinds.
QString clip(const char* name, const QString& graph) {
    return fixtures::generated(QString::fromLatin1(name) + QStringLiteral(".mp4"),
                               {QStringLiteral("-filter_complex"), graph, QStringLiteral("-t"), QStringLiteral("8"),
                                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                                QStringLiteral("50"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}
QString still() { return clip("estimate_still", QStringLiteral("smptebars=size=320x180:rate=25")); }
QString moving() {
    return clip("estimate_moving", QStringLiteral("testsrc=size=320x180:rate=25,scroll=horizontal=0.01"));
}
QString cut() {
    return clip("estimate_cut", QStringLiteral("testsrc2=size=320x180:rate=25:duration=4[a];"
                                               "mandelbrot=size=320x180:rate=25:end_scale=0.01[m];"
                                               "[m]trim=duration=4,format=yuv420p[b];[a][b]concat=n=2"));
}

Settings gif_settings(int quality) {
    Settings s;
    s.width = 320;
    s.height = 180;
    s.fps = 12.5;
    s.quality = quality;
    return s;
}

long long full_render(const EstimateRequest& rq, const QString& dst) {
    ExportThread job(rq.source, dst, rq.start, rq.duration, rq.settings, rq.grade);
    RenderStop stop;
    const RenderOutcome o = run_render(job, stop);
    EXPECT_TRUE(o.ok()) << o.failure.toStdString();
    return o.bytes;
}

class EstimateClip : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString path(const char* name) const { return QDir(tmp.path()).filePath(QString::fromLatin1(name)); }
    QTemporaryDir tmp;
};

}  // namespace

TEST_F(EstimateClip, WithinAQuarterOfTheRealSize) {
    struct Case {
        const char* name;
        QString (*clip)();
        int quality;
        bool bounce;
    };
    const Case cases[] = {
        {"still", still, 55, false},
        {"moving", moving, 55, false},
        {"moving, diffusion", moving, 90, false},
        {"cut in the middle", cut, 70, false},
        {"moving, bounce", moving, 55, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString src = c.clip();
        ASSERT_FALSE(src.isEmpty());
        Settings st = gif_settings(c.quality);
        st.bounce = c.bounce;
        const EstimateRequest rq{src, 0.0, 8.0, st, {}};
        RenderStop stop;
        const SizeEstimate e = estimate_size(rq, stop);
        ASSERT_TRUE(e.ok()) << e.failure.toStdString();
        EXPECT_FALSE(e.exact);
        EXPECT_EQ(e.frames, c.bounce ? bounce_frames(100) : 100);
        EXPECT_LT(e.sampled, e.frames / 5);
        const long long real = full_render(rq, path("real.gif"));
        const double ratio = double(e.bytes) / double(real);
        EXPECT_GE(ratio, 0.8) << e.bytes << " for " << real;
        EXPECT_LE(ratio, 1.25) << e.bytes << " for " << real;
    }
}

TEST_F(EstimateClip, AShortRangeIsRenderedWholeAndExact) {
    Settings st = gif_settings(70);
    st.bounce = true;
    st.loop = 2;
    const EstimateRequest rq{moving(), 1.0, 0.8, st, {}};  // 10 GIF frames, 18 with the way back
    RenderStop stop;
    const SizeEstimate e = estimate_size(rq, stop);
    ASSERT_TRUE(e.ok()) << e.failure.toStdString();
    EXPECT_TRUE(e.exact);
    EXPECT_EQ(e.frames, 18);
    EXPECT_EQ(e.bytes, full_render(rq, path("short.gif")));
}

TEST_F(EstimateClip, ReadsAGifsImagesAsAnIndependentReaderCountsThem) {
    const QString gif = path("read.gif");
    Settings st = gif_settings(55);
    st.loop = 5;
    full_render({moving(), 0.0, 2.0, st, {}}, gif);
    QFile f(gif);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const std::optional<GifCost> cost = gif_cost(bytes);
    ASSERT_TRUE(cost.has_value());
    EXPECT_EQ(cost->total(), bytes.size());
    EXPECT_EQ(int(cost->images.size()), fixtures::gif_info(gif).images);
    // Cut short, or not a GIF: nothing.
    EXPECT_FALSE(gif_cost(bytes.left(bytes.size() - 1)).has_value());
    EXPECT_FALSE(gif_cost(bytes.left(bytes.size() / 2)).has_value());
    EXPECT_FALSE(gif_cost(QByteArray("GIF89a")).has_value());
    EXPECT_FALSE(gif_cost(QByteArray("not a gif at all")).has_value());
}

TEST_F(EstimateClip, StopFailureAndTheJob) {
    const QString tmpdir = fixtures::private_tmp();
    const EstimateRequest rq{moving(), 0.0, 8.0, gif_settings(55), {}};
    {
        RenderStop stop;
        stop.cancel();
        const SizeEstimate e = estimate_size(rq, stop);
        EXPECT_EQ(e.end, RenderOutcome::End::cancelled);
    }
    {
        RenderStop stop;
        const SizeEstimate e = estimate_size({path("missing.mp4"), 0.0, 8.0, gif_settings(55), {}}, stop);
        EXPECT_EQ(e.end, RenderOutcome::End::failed);
        EXPECT_TRUE(e.failure.startsWith(QStringLiteral("MediaError: "))) << e.failure.toStdString();
    }
    fixtures::ensure_app();
    {
        auto job = make_shared_job<EstimateJob>(rq);
        qint64 bytes = -1;
        QObject::connect(job.get(), &EstimateJob::ready, [&](qint64 b, bool) { bytes = b; });
        job->start();
        ASSERT_TRUE(fixtures::wait_until([&] { return bytes >= 0; }));
        EXPECT_GT(bytes, 0);
    }
    {
        // Cancelled at once: it says nothing more and ends.
        auto job = make_shared_job<EstimateJob>(rq);
        bool said = false;
        QObject::connect(job.get(), &EstimateJob::ready, [&](qint64, bool) { said = true; });
        QObject::connect(job.get(), &EstimateJob::failed, [&](const QString&) { said = true; });
        job->start();
        job->cancel();
        ASSERT_TRUE(fixtures::wait_until([&] { return job->finished(); }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(said);
    }
    // Nothing left in the temporary folder.
    ASSERT_TRUE(fixtures::wait_until([&] { return fixtures::files_under(tmpdir).isEmpty(); }, 10000))
        << fixtures::files_under(tmpdir).join(u' ').toStdString();
}
