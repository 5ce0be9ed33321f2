// In a GUI program the release check runs on a worker thread and refuses the
// GUI thread, where its private event loop would re-enter the window's code.
#include "update/jobs.h"
#include "update/updater.h"

#include "common/threads.h"
#include "fixtures/fixtures.h"
#include "settings/settings.h"

#include "tls_server.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>

#include <atomic>

using namespace morvane::update;

namespace {

Service local(const testserver::Server& server) {
    return testserver::service(server, QStringLiteral("1.0"), QStringLiteral("o/r"));
}

TEST(Threads, GuiThreadIsRefusedWithoutTouchingTheNetwork) {
    testserver::Server server;
    try {
        latest(local(server));
        ADD_FAILURE() << "ran on the GUI thread";
    } catch (const UpdateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("luồng phụ"))) << e.message().toStdString();
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(Threads, WorkerThreadAsksWhileTheGuiLoopRuns) {
    testserver::Server server;  // served by the GUI thread's loop below
    server.route(
        "/repos/o/r/releases/latest",
        {200, R"({"tag_name": "v1.1", "assets": [{"name": "M.zip", "browser_download_url": "https://h/M.zip"}]})"});
    std::optional<Release> got;
    QString failure;
    std::atomic<bool> on_worker{false};
    QEventLoop gui;
    QThread* worker = QThread::create([&] {
        on_worker = QThread::currentThread() != qApp->thread();
        try {
            got = latest(local(server));
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    });
    QObject::connect(worker, &QThread::finished, &gui, &QEventLoop::quit);
    worker->start();
    gui.exec();
    worker->wait();
    delete worker;
    EXPECT_TRUE(on_worker);
    EXPECT_EQ(failure, QString());
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->version, QStringLiteral("1.1"));
    EXPECT_EQ(got->url, QStringLiteral("https://h/M.zip"));
}

// The check as the window starts it: a job on its own thread, in the job
// registry, its one report delivered on the GUI thread while the GUI loop
// serves the (local) release service.
TEST(Threads, CheckJobReportsOnceOnTheGuiThread) {
    struct Case {
        const char* what;
        testserver::Reply reply;
        const char* report;  // "newer 1.1", "current" or the failure text's start
    };
    const Case cases[] = {
        {"a newer release",
         {200,
          R"({"tag_name": "v1.1", "body": " notes ", "assets": [{"name": "M.zip", "browser_download_url": "https://h/M.zip"}]})"},
         "newer 1.1 notes https://h/M.zip"},
        {"the running version", {200, R"({"tag_name": "v1.0", "assets": []})"}, "current"},
        {"a service error", {500, "{}"}, "failed "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testserver::Server server;
        server.route("/repos/o/r/releases/latest", c.reply);
        QStringList reports;
        bool on_gui_thread = true;
        QObject ctx;
        auto job = morvane::make_shared_job<UpdateCheck>(local(server));
        QObject::connect(job.get(), &UpdateCheck::newer, &ctx,
                         [&](const QString& v, const QString& notes, const QString& url, const QString&) {
                             reports << QStringLiteral("newer %1 %2 %3").arg(v, notes, url);
                             on_gui_thread &= QThread::currentThread() == qApp->thread();
                         });
        QObject::connect(job.get(), &UpdateCheck::current, &ctx, [&] { reports << QStringLiteral("current"); });
        QObject::connect(job.get(), &UpdateCheck::failed, &ctx,
                         [&](const QString& t) { reports << QStringLiteral("failed ") + t; });
        job->start();
        EXPECT_EQ(morvane::running_jobs(), 1);
        ASSERT_TRUE(fixtures::wait_until([&] { return job->finished() && !reports.isEmpty(); }, 60000));
        QCoreApplication::processEvents();
        ASSERT_EQ(reports.size(), 1) << reports.join(u'|').toStdString();
        EXPECT_TRUE(reports[0].startsWith(QString::fromUtf8(c.report))) << reports[0].toStdString();
        if (QByteArray(c.report) != "current" && QByteArray(c.report) != "failed ") {
            EXPECT_EQ(reports[0], QString::fromUtf8(c.report));
        }
        if (QByteArray(c.report) == "failed ") {
            EXPECT_GT(reports[0].size(), 7);
        }
        EXPECT_TRUE(on_gui_thread);
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// A cancelled check says nothing, whatever the service answers.
TEST(Threads, CancelledCheckSaysNothing) {
    testserver::Server server;
    server.route("/repos/o/r/releases/latest", {200, R"({"tag_name": "v1.1", "assets": []})"});
    int reports = 0;
    QObject ctx;
    auto job = morvane::make_shared_job<UpdateCheck>(local(server));
    QObject::connect(job.get(), &UpdateCheck::newer, &ctx, [&] { ++reports; });
    QObject::connect(job.get(), &UpdateCheck::current, &ctx, [&] { ++reports; });
    QObject::connect(job.get(), &UpdateCheck::failed, &ctx, [&] { ++reports; });
    job->start();
    morvane::cancel_jobs();
    ASSERT_TRUE(fixtures::wait_until([&] { return job->finished(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 0);
}

// The install job outside a packaged bundle (every Linux run): one failure
// with the updater's own message, nothing downloaded.
TEST(Threads, InstallJobOutsideABundleFailsOnce) {
    testserver::Server server;
    Release r;
    r.version = QStringLiteral("1.1");
    r.url = server.url(QStringLiteral("/M.zip"));
    auto job = morvane::make_shared_job<UpdateInstall>(local(server), r);
    QStringList failed;
    int installed = 0;
    QObject ctx;
    QObject::connect(job.get(), &UpdateInstall::failed, &ctx, [&](const QString& t) { failed << t; });
    QObject::connect(job.get(), &UpdateInstall::installed, &ctx, [&] { ++installed; });
    job->start();
    ASSERT_TRUE(fixtures::wait_until([&] { return job->finished() && !failed.isEmpty(); }, 60000));
    QCoreApplication::processEvents();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(QStringLiteral(".app"))) << failed[0].toStdString();
    EXPECT_EQ(installed, 0);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace

int main(int argc, char** argv) {
    // Test discovery runs this program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings in a throw-away home, asking for Vietnamese before the first
    // lookup fixes the language of the updater's messages.
    fixtures::fake_home();
    morvane::settings::set("language", "vi");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
