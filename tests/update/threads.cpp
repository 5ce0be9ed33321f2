// In a GUI program the release check runs on a worker thread and refuses the
// GUI thread, where its private event loop would re-enter the window's code.
#include "update/updater.h"

#include "tls_server.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <gtest/gtest.h>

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
    server.route("/repos/o/r/releases/latest",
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

}  // namespace

int main(int argc, char** argv) {
    // Test discovery runs this program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
