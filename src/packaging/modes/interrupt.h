#pragma once
// Interrupts of the command-line modes that run a job (--selftest, --export).
//
// While an Interrupts object lives, SIGINT (Ctrl+C) and SIGTERM do not end the
// process: the signal handler only writes one byte to a pipe, and a watcher
// thread turns it into a call of the job's cancel. The job then stops at its
// next check, removes what it owns, and the mode returns exit_code(): 130 for
// SIGINT, 143 for SIGTERM, as a shell reports a process those signals ended.
// On Windows, Ctrl+C counts as SIGINT and Ctrl+Break or closing the console
// as SIGTERM.
//
// One object at a time per process; create and destroy it on one thread.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace morvane::modes {

class Interrupts {
public:
    Interrupts();
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    // What to call (on the watcher thread) for every signal from now on; when
    // a signal came already, it is called at once, on this thread.
    void on_signal(std::function<void()> cancel);

    // 0 while no signal has come; else 128 + the first signal's number.
    int exit_code() const { return _code.load(); }
    bool interrupted() const { return exit_code() != 0; }

    // Delivers a signal as the handler does (for the platform forms).
    void deliver(int exit_code);

private:
    void watch();

    std::atomic<int> _code{0};      // set by the watcher (or the Windows handler), read anywhere
    std::mutex _lock;               // guards _cancel
    std::function<void()> _cancel;  // guarded by _lock
    std::thread _watcher;           // POSIX: reads the signal pipe
};

}  // namespace morvane::modes
