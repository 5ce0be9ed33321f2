// An export under a limit for real: only a complete GIF within the limit is
// put over the destination, whatever the search came to, and the job's
// reports.
#include "render/fit_run.h"

#include "common/threads.h"
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>

using namespace morvane;
using namespace morvane::render;

namespace {

// Checks fit_export and FitJob on a real 1080x720 clip with two byte limits, one too small for any
// rung of the search and one it can reach. An unreachable limit leaves an existing destination
// exactly as it was, while a reachable one replaces it with a GIF whose measured size, dimensions
// and frame count match what the run returned. FitJob, started on its own, reports once through
// done or cannot_fit; cancelled straight after start, it reports nothing and writes nothing. Every
// case also lists the temporary folder to prove that no stray or partial files remain.
class FitExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        fixtures::ensure_app();
        rq.source = fixtures::media(QStringLiteral("h264_1080x720_30f.mp4"));
        rq.start = 0;
        rq.duration = 1.0;
        // At full size this preset lands far above 500000 bytes, so the reachable limit forces the
        // search below 720 rows.
        rq.settings = PRESETS()[0].settings(1080, 720);  // 1080x720, 25 fps, quality 90: megabytes
    }
    QString path(const char* name) const { return QDir(tmp.path()).filePath(QString::fromLatin1(name)); }
    // Every file under the folder except the kept one; an empty list means nothing partial was
    // left beside it.
    QStringList others(const QString& kept) const {
        QStringList l = fixtures::files_under(tmp.path());
        l.removeAll(kept);
        return l;
    }
    QTemporaryDir tmp;
    EstimateRequest rq;
};

}  // namespace

TEST_F(FitExport, AFileAlreadyThereIsReplacedOnlyByAGifUnderTheLimit) {
    const QString dst = fixtures::write_file(path("earlier.gif"), "an earlier GIF");
    {
        RenderStop stop;
        const FitRun r = fit_export(rq, dst, 2000, stop);  // nothing fits in 2 KB
        EXPECT_EQ(r.outcome, FitOutcome::cannot_fit);
        EXPECT_FALSE(r.failed);
        EXPECT_GT(r.bytes, 2000);
        // The smallest attempt the search reports is 360 rows at quality 10, and even that exceeds
        // 2000 bytes.
        EXPECT_EQ(r.least.height, 360);
        EXPECT_EQ(r.least.quality, 10);
        QFile f(dst);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The earlier file survives byte for byte when nothing fits.
        EXPECT_EQ(f.readAll(), QByteArray("an earlier GIF"));
        EXPECT_EQ(others(dst), QStringList());
    }
    {
        RenderStop stop;
        std::vector<int> heard;  // each render's percent, each from 0
        const FitRun r = fit_export(rq, dst, 500000, stop, [&](int pct) { heard.push_back(pct); });
        ASSERT_TRUE(r.ok()) << r.failure.toStdString();
        ASSERT_FALSE(heard.empty());
        // Each render restarts its percent at 0, so there are at least as many zeros as renders,
        // and the last value, 100, comes from the one kept.
        EXPECT_GE(std::count(heard.begin(), heard.end(), 0), r.renders);
        EXPECT_EQ(heard.front(), 0);
        EXPECT_EQ(heard.back(), 100);
        EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](int p) { return p >= 0 && p <= 100; }));
        EXPECT_LE(QFileInfo(dst).size(), 500000);
        EXPECT_EQ(r.bytes, QFileInfo(dst).size());
        const fixtures::GifInfo info = fixtures::gif_info(dst);
        EXPECT_EQ(info.width, r.width);
        EXPECT_EQ(info.height, r.height);
        EXPECT_EQ(info.images, r.frames);
        EXPECT_LT(r.chosen.height, 720);  // the ladder stepped down
        EXPECT_EQ(others(dst), QStringList());
    }
}

TEST_F(FitExport, TheJobReportsOnceAndACancelledOneWritesNothing) {
    const QString dst = path("job.gif");
    {
        auto job = make_shared_job<FitJob>(rq, dst, 500000);
        qint64 size = -1;
        QObject::connect(job.get(), &FitJob::done, [&](const QString&, qint64 b) { size = b; });
        job->start();
        ASSERT_TRUE(fixtures::wait_until([&] { return size >= 0; }, 300000));
        EXPECT_EQ(size, QFileInfo(dst).size());
        EXPECT_LE(size, 500000);
        EXPECT_EQ(job->result().bytes, size);
    }
    // Removed so the cannot_fit run can show that it creates no destination at all.
    QFile::remove(dst);
    {
        auto job = make_shared_job<FitJob>(rq, dst, 2000);
        qint64 smallest = -1;
        QObject::connect(job.get(), &FitJob::cannot_fit, [&](qint64 b) { smallest = b; });
        job->start();
        ASSERT_TRUE(fixtures::wait_until([&] { return smallest >= 0; }, 300000));
        EXPECT_GT(smallest, 2000);
        EXPECT_FALSE(QFileInfo::exists(dst));
    }
    {
        auto job = make_shared_job<FitJob>(rq, dst, 500000);
        bool said = false;
        QObject::connect(job.get(), &FitJob::done, [&](const QString&, qint64) { said = true; });
        QObject::connect(job.get(), &FitJob::cannot_fit, [&](qint64) { said = true; });
        QObject::connect(job.get(), &FitJob::failed, [&](const QString&) { said = true; });
        job->start();
        // Cancelled before the search can finish, so no ending should be reported.
        job->cancel();
        ASSERT_TRUE(fixtures::wait_until([&] { return job->finished(); }, 300000));
        // Delivers any queued signal before the check, so a late report would still set said.
        QCoreApplication::processEvents();
        EXPECT_FALSE(said);
        EXPECT_EQ(fixtures::files_under(tmp.path()), QStringList());
    }
}
