// Quitting while a long export runs: the child is this test program itself,
// which builds the real window, starts an export, closes the window and
// quits the application while the export is under way, then leaves through
// the start-up's way out. It must end cleanly: exit code 0, no sanitizer
// report, no half-written GIF.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdlib>

#include "common/threads.h"
#include "fixtures/fixtures.h"
#include "look/theme.h"
#include "render/encoder.h"
#include "settings/settings.h"
#include "ui/app/board_flow.h"
#include "ui/app/columns.h"
#include "ui/app/export_flow.h"
#include "ui/app/mainwindow.h"
#include "ui/app/media_feed.h"
#include "ui/app/menus.h"
#include "ui/app/playback.h"
#include "ui/app/reverse_player.h"
#include "ui/app/startup.h"
#include "ui/app/trim_history.h"
#include "ui/app/update_flow.h"

namespace {
// The parent sets this variable, which both marks a run as the child and names the quit trigger
// the child uses.
const char* CHILD_ENV = "MORVANE_APP_QUIT_CHILD";
}

TEST(Quit, WhileALongExportRunsTheProcessEndsCleanly) {
    // /proc/self/exe links to the running binary, so each child is a fresh run of this same test
    // program.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    ASSERT_FALSE(self.isEmpty());
    const QString src = fixtures::h264_gop250_1080p();  // made here, not in the children
    const QString out_dir = QDir(fixtures::fake_home()).filePath(QStringLiteral("quit-out"));
    // With "progress" the child quits at the export's first progress signal; with "at-once" it
    // quits from a zero-delay timer, before the export reports anything.
    for (const char* when : {"progress", "at-once"}) {
        SCOPED_TRACE(when);
        // The folder is emptied and remade each round, so the check below sees only files this
        // child left.
        QDir(out_dir).removeRecursively();
        QDir().mkpath(out_dir);
        // The child runs only the QuitChild tests, and the offscreen platform lets it build the
        // window without a display.
        const auto r = fixtures::run(
            self, {QStringLiteral("--gtest_filter=QuitChild.*")}, 300000, {},
            {QStringLiteral("%1=%2").arg(QLatin1String(CHILD_ENV), QLatin1String(when)),
             QStringLiteral("MORVANE_APP_QUIT_SRC=") + src, QStringLiteral("MORVANE_APP_QUIT_OUT=") + out_dir,
             QStringLiteral("QT_QPA_PLATFORM=offscreen")});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Sanitizer")) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("FAILED")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("quit-child: loop ended")) << r.out.toStdString();
        // Hidden files count too, so a leftover temporary file fails the check just as a finished
        // GIF would.
        EXPECT_TRUE(QDir(out_dir).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(out_dir).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    }
}

TEST(QuitChild, ExportThenQuit) {
    const char* when = std::getenv(CHILD_ENV);
    // In an ordinary test run the variable is unset, so this test skips.
    if (!when) GTEST_SKIP() << "runs only as the child of WhileALongExportRunsTheProcessEndsCleanly";
    fixtures::fake_home();
    // QApplication requires argc and argv to stay valid for its whole life, so they are declared
    // outside the block that holds it.
    int argc = 1;
    char name[] = "morvane";
    char* argv[] = {name, nullptr};
    int code = 0;
    {
        QApplication app(argc, argv);
        app.setStyleSheet(morvane::look::QSS());
        morvane::ui::MainWindow window;
        window.show();
        morvane::render::Settings st;  // full size: a long export
        auto job = morvane::make_shared_job<morvane::render::ExportThread>(
            qEnvironmentVariable("MORVANE_APP_QUIT_SRC"),
            QDir(qEnvironmentVariable("MORVANE_APP_QUIT_OUT")).filePath(QStringLiteral("long.gif")), 0.0, 12.0, st);
        auto quit_now = [&window] {
            window.close();
            QCoreApplication::quit();
        };
        // SingleShotConnection drops the link after the first progress signal, so later signals
        // cannot call quit_now again.
        if (std::string(when) == "progress")
            QObject::connect(job.get(), &morvane::render::ExportThread::progress, &window, quit_now,
                             Qt::SingleShotConnection);
        else
            QTimer::singleShot(0, &window, quit_now);
        // The job is handed over before exec, so either trigger fires while the export is already
        // running.
        window.exports().start_job(std::move(job));
        code = app.exec();
        // The parent looks for this line as proof that exec returned. Flushing puts it in the
        // output even if the teardown that follows fails.
        std::printf("quit-child: loop ended\n");
        std::fflush(stdout);
        // The code from exec passes through _ket_thuc, and what that returns becomes the process's
        // exit code.
        code = morvane::ui::_ket_thuc(&window, code);
    }
    // By this point the block has closed, so the window and then the app are already destroyed.
    // std::exit ends the process with that code instead of returning to gtest.
    std::exit(code);
}
