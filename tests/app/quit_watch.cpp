// The termination watch in this process: a SIGTERM or SIGINT raised here
// reaches the quit callback on the GUI thread, from the event loop, and the
// watch can be installed only once.
#include <QObject>
#include <QTest>
#include <QThread>
#include <csignal>

#include "ui/app/quit_watch.h"
#include "widgets/widgets_main.h"

namespace ui = morvane::ui;

TEST(QuitWatch, TerminationSignalsReachTheQuitOnTheGuiThread) {
    QObject context;
    int calls = 0;
    bool on_gui_thread = true;
    ASSERT_TRUE(ui::watch_quit_requests(&context, [&] {
        ++calls;
        on_gui_thread = on_gui_thread && QThread::currentThread() == context.thread();
    }));
    // Only one watch per process.
    EXPECT_FALSE(ui::watch_quit_requests(&context, [] {}));
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const int before = calls;
        ASSERT_EQ(std::raise(sig), 0);
        // Nothing runs inside the handler: the quit waits for the event loop.
        EXPECT_EQ(calls, before);
        EXPECT_TRUE(QTest::qWaitFor([&] { return calls > before; }, 5000));
    }
    EXPECT_TRUE(on_gui_thread);
    // The process is still here: the signals were handled, not fatal.
    EXPECT_EQ(calls, 2);
}

MORVANE_WIDGETS_TEST_MAIN
