#include "packaging/modes/interrupt.h"

#include <QtGlobal>
#include <csignal>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace morvane::modes {

namespace {
Interrupts* active = nullptr;  // the one live object; set and cleared on its owner's thread

#ifdef Q_OS_WIN
BOOL WINAPI console_handler(DWORD event) {
    // Windows runs this on a thread of its own, where calling the job's cancel is fine.
    if (!active) return FALSE;
    active->deliver(event == CTRL_C_EVENT ? 128 + SIGINT : 128 + SIGTERM);
    return TRUE;
}
#else
int signal_pipe[2] = {-1, -1};  // [0] read by the watcher, [1] written by the handler
struct sigaction old_int {
}, old_term{};

// Async-signal-safe: one write of the signal number, errno kept.
void on_posix_signal(int sig) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &b, 1);
    errno = saved;
}
#endif
}  // namespace

Interrupts::Interrupts() {
    active = this;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(console_handler, TRUE);
#else
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;  // no pipe: the signals keep their default
    _watcher = std::thread([this] { watch(); });
    struct sigaction sa {};
    sa.sa_handler = on_posix_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &old_int);
    sigaction(SIGTERM, &sa, &old_term);
#endif
}

Interrupts::~Interrupts() {
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(console_handler, FALSE);
#else
    if (_watcher.joinable()) {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGTERM, &old_term, nullptr);
        const unsigned char stop = 0;  // tells the watcher to end
        while (::write(signal_pipe[1], &stop, 1) < 0 && errno == EINTR) {}
        _watcher.join();
        ::close(signal_pipe[0]);
        ::close(signal_pipe[1]);
        signal_pipe[0] = signal_pipe[1] = -1;
    }
#endif
    active = nullptr;
}

void Interrupts::watch() {
#ifndef Q_OS_WIN
    for (;;) {
        unsigned char b = 0;
        const ssize_t n = ::read(signal_pipe[0], &b, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || b == 0) return;
        deliver(128 + b);
    }
#endif
}

void Interrupts::deliver(int exit_code) {
    int none = 0;
    _code.compare_exchange_strong(none, exit_code);
    std::lock_guard<std::mutex> lock(_lock);
    if (_cancel) _cancel();
}

void Interrupts::on_signal(std::function<void()> cancel) {
    {
        std::lock_guard<std::mutex> lock(_lock);
        _cancel = std::move(cancel);
    }
    if (interrupted()) {
        std::lock_guard<std::mutex> lock(_lock);
        if (_cancel) _cancel();
    }
}

}  // namespace morvane::modes
