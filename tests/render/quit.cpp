// The quit sequence (common/job.h) while background jobs work: a long
// reversed export building its palette, a proxy build, the preview engine
// decoding. Each case runs in a child process (this test program itself,
// running only the child test below), which quits the way the program does;
// the process must end cleanly under the sanitizers and leave no file behind.
#include "common/job.h"
#include "common/threads.h"
#include "media/playback.h"
#include "media/proxy.h"
#include "render/encoder.h"

#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace morvane;

namespace {

const char* CHILD_ENV = "MORVANE_QUIT_CHILD";
const char* DIR_ENV = "MORVANE_QUIT_DIR";

// Waits (without an event loop: the jobs report through direct handlers or
// not at all) until `done` answers true; false after a minute.
bool poll(const std::function<bool()>& done) {
    for (int i = 0; i < 60000 && !done(); ++i) QThread::msleep(1);
    return done();
}

TEST(Quit, WhileJobsRunTheProcessEndsCleanlyAndLeavesNoFile) {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    ASSERT_FALSE(self.isEmpty());
    ASSERT_FALSE(fixtures::h264_gop250_1080p().isEmpty());  // made here, not in the children
    struct Case {
        const char* mode;
        const char* quits;  // how the child's quit went: "waited" or "quick_exit"
    };
    // With more than one core the export counts its palette on a worker that
    // stops at the cancel, so the sequence waits for it. On one core the
    // palette of a long reversed range is built inside the filter graph, in
    // one library call that a cancel cannot interrupt: the sequence then ends
    // the process at once. The proxy and the engine notice the cancel within
    // a frame.
    const char* export_quits = QThread::idealThreadCount() > 1 ? "waited" : "quick_exit";
    const Case cases[] = {{"export", export_quits}, {"proxy", "waited"}, {"engine", "waited"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const auto r = fixtures::run(self, {QStringLiteral("--gtest_filter=QuitChild.*")}, 300000, {},
                                     {QStringLiteral("%1=%2").arg(QLatin1String(CHILD_ENV), QLatin1String(c.mode)),
                                      QStringLiteral("%1=%2").arg(QLatin1String(DIR_ENV), dir.path())});
        EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Sanitizer")) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("FAILED")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("quitting with a job running")) << r.out.toStdString();
        EXPECT_EQ(r.out.contains("quit: waited"), std::string(c.quits) == "waited") << r.out.toStdString();
        // Nothing the jobs were writing is left, and nothing was written after.
        EXPECT_EQ(fixtures::files_under(dir.path()), QStringList());
    }
}

// The child: starts one job, waits until it is in the middle of its work,
// then quits as the program does.
TEST(QuitChild, QuitWhileAJobWorks) {
    const char* mode_env = std::getenv(CHILD_ENV);
    if (!mode_env) GTEST_SKIP() << "runs only as the child of WhileJobsRunTheProcessEndsCleanlyAndLeavesNoFile";
    const std::string mode = mode_env;
    const QDir dir(QString::fromLocal8Bit(std::getenv(DIR_ENV)));
    const QString src = fixtures::h264_gop250_1080p();

    std::shared_ptr<Job> job;
    std::unique_ptr<media::PlaybackEngine> engine;
    if (mode == "export") {
        render::Settings s;
        s.width = 480;
        s.height = 270;
        s.fps = 25;
        s.quality = 90;
        s.reverse = true;
        auto e = make_shared_job<render::ExportThread>(src, dir.filePath(QStringLiteral("out.gif")), 0.0, 12.0, s);
        std::atomic<bool> palette{false};
        QObject::connect(
            e.get(), &render::ExportThread::stage, e.get(), [&palette] { palette = true; }, Qt::DirectConnection);
        e->start();
        ASSERT_TRUE(poll([&] { return palette.load(); }));
        job = e;
    } else if (mode == "proxy") {
        auto p = make_shared_job<media::ProxyBuilder>(src, dir.filePath(QStringLiteral("proxy.mov")), 300);
        std::atomic<int> done{0};
        QObject::connect(
            p.get(), &media::ProxySignals::progress, p.get(), [&done](int d, int) { done = d; }, Qt::DirectConnection);
        p->start();
        ASSERT_TRUE(poll([&] { return done.load() > 0; }));  // 50 frames in its part file
        job = p;
    } else {
        engine = std::make_unique<media::PlaybackEngine>(src, media::probe_pts(src), 25.0, 320, 180);
        engine->start();
        engine->seek(249, true);  // the whole key-frame interval to decode
        ASSERT_TRUE(poll([&] { return engine->caught_up(); }));
    }
    ASSERT_GT(running_jobs(), 0);
    std::printf("quitting with a job running\n");
    std::fflush(stdout);
    // On one core the export sits in one long library call: a short wait shows
    // the quick exit. Otherwise every job stops at the cancel; the wait is
    // only a bound, so a busy machine does not change the outcome.
    quit_jobs(0, mode == "export" && QThread::idealThreadCount() <= 1 ? 100 : 30000);
    std::printf("quit: waited\n");
    std::fflush(stdout);
    EXPECT_EQ(running_jobs(), 0);
    job.reset();
    engine.reset();
    std::exit(0);
}

}  // namespace
