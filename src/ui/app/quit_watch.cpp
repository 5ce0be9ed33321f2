// The POSIX termination watch and the X11 watch of the window's native window.
// The Windows console form lives in quit_watch_win.cpp.
#include "ui/app/quit_watch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#endif

#if __has_include(<xcb/xproto.h>)
#include <xcb/xproto.h>
#define MORVANE_HAVE_XCB 1
#endif

namespace morvane::ui {

#if !defined(_WIN32)

namespace {

// The write end of the socket pair, for the signal handler; -1 until the
// watch is installed. Written once on the GUI thread before any handler is
// installed, read by the handler only (a plain int read is async-signal-safe).
volatile sig_atomic_t g_signal_fd = -1;

// The handler does the one thing a handler may: write a byte. errno is kept
// for whatever the signal interrupted.
extern "C" void on_quit_signal(int sig) {
    const int saved = errno;
    const char byte = char(sig);
    if (g_signal_fd >= 0) (void)!::write(g_signal_fd, &byte, 1);
    errno = saved;
}

}  // namespace

bool watch_quit_requests(QObject* context, std::function<void()> quit) {
    if (g_signal_fd >= 0 || !context) return false;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    // A flood of signals must never block the handler: a full pipe drops the
    // byte, and one byte already waiting is enough.
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    g_signal_fd = fds[1];
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [fd = fds[0], quit = std::move(quit)] {
        char bytes[64];
        while (::read(fd, bytes, sizeof bytes) > 0) {}
        quit();
    });
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT}) ::sigaction(sig, &sa, nullptr);
    return true;
}

void quit_requests_done() {}

#endif  // !_WIN32

namespace {

#if defined(MORVANE_HAVE_XCB)
// Sees the X server's DestroyNotify for the window's own native window. The
// program destroys its window only after the event loop, so one seen while
// the loop runs comes from another client.
class DestroyWatch : public QAbstractNativeEventFilter {
public:
    DestroyWatch(QWidget* window, std::function<void()> quit) : _window(window), _quit(std::move(quit)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !_window) return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (WId(destroyed->window) != _window->internalWinId()) return false;
        // The quit runs from the event loop, not inside the platform's reading of events.
        QTimer::singleShot(0, _window, _quit);
        return false;
    }

private:
    QPointer<QWidget> _window;
    std::function<void()> _quit;
};
#endif

}  // namespace

void watch_window_destroyed(QWidget* window, std::function<void()> quit) {
#if defined(MORVANE_HAVE_XCB)
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto watch = std::make_shared<DestroyWatch>(window, std::move(quit));
    QCoreApplication::instance()->installNativeEventFilter(watch.get());
    // The filter goes with the window.
    QObject::connect(window, &QObject::destroyed, QCoreApplication::instance(), [watch] {
        if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(watch.get());
    });
#else
    (void)window;
    (void)quit;
#endif
}

}  // namespace morvane::ui
