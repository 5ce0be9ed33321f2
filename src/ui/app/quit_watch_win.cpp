// The Windows termination watch: a console control handler. Windows calls it
// on a thread of its own for Ctrl+C, Ctrl+Break, the console being closed, a
// logoff and a shutdown. The quit is posted to the GUI thread; for the last
// three the system ends the process as soon as the handler returns, so the
// handler waits (within the system's few seconds) until the quit sequence has
// run to its end.
#include "ui/app/quit_watch.h"

#include <QMetaObject>
#include <QObject>

#include <windows.h>

#include <atomic>
#include <mutex>

namespace morvane::ui {

namespace {

// Set on the GUI thread, read by the handler's thread.
std::mutex g_mutex;
QObject* g_context = nullptr;             // guarded by g_mutex; cleared when the object goes
std::function<void()>* g_quit = nullptr;  // guarded by g_mutex; lives for the process
HANDLE g_done = nullptr;                  // manual-reset event, set by quit_requests_done; made before the handler
std::atomic<bool> g_installed{false};

// The system allows about five seconds after a close, logoff or shutdown event.
constexpr DWORD HOLD_MS = 4500;

BOOL WINAPI on_console_event(DWORD kind) {
    switch (kind) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    {
        std::lock_guard lock(g_mutex);
        if (!g_context || !g_quit) return FALSE;
        // Posting under the lock: the context cannot begin to go away meanwhile.
        QMetaObject::invokeMethod(
            g_context, [] { (*g_quit)(); }, Qt::QueuedConnection);
    }
    if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(g_done, HOLD_MS);
    return TRUE;
}

}  // namespace

bool watch_quit_requests(QObject* context, std::function<void()> quit) {
    if (!context || g_installed.exchange(true)) return false;
    {
        std::lock_guard lock(g_mutex);
        g_context = context;
        g_quit = new std::function<void()>(std::move(quit));
        g_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    QObject::connect(context, &QObject::destroyed, [] {
        std::lock_guard lock(g_mutex);
        g_context = nullptr;
    });
    return SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

void quit_requests_done() {
    if (g_done) SetEvent(g_done);
}

}  // namespace morvane::ui
