#include "common/job.h"

#include "common/error.h"
#include "common/job_destination.h"
#include "common/threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

namespace morvane {

namespace {

// Jobs whose thread runs. Made once and never destroyed (see job.h).
struct Registry {
    std::mutex mutex;                         // guards `running` and `ids`
    std::condition_variable changed;          // signalled when a job thread ends
    std::vector<std::weak_ptr<Job>> running;  // guarded by `mutex`
    std::vector<const Job*> ids;              // guarded by `mutex`; parallel to `running`
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// A program that ends through std::exit while jobs run (a command-line mode
// returning early, a test) still gives them a moment to leave before the
// static objects go away. Registered when the first job starts, so it runs
// before the destructors of every static object made earlier.
void exit_hook() {
    cancel_jobs();
    wait_jobs(1000);
}

std::once_flag hook_once;

void add_running(const std::shared_ptr<Job>& job) {
    std::call_once(hook_once, [] { std::atexit(exit_hook); });
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.running.push_back(job);
    r.ids.push_back(job.get());
}

void remove_running(const Job* job) {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        const auto it = std::find(r.ids.begin(), r.ids.end(), job);
        if (it != r.ids.end()) {
            const auto at = it - r.ids.begin();
            r.ids.erase(it);
            r.running.erase(r.running.begin() + at);
        }
    }
    r.changed.notify_all();
}

}  // namespace

Job::Job(std::string thread_name, QObject* parent) : QObject(parent), _thread_name(std::move(thread_name)) {}

Job::~Job() = default;

void Job::start() {
    if (_started) return;
    std::shared_ptr<Job> self = weak_from_this().lock();
    if (!self) {
        // Nothing would keep the job alive while its thread runs.
        start_failed(QStringLiteral("Error: a background job must be owned by a shared pointer (make_shared_job)"));
        return;
    }
    _started = true;
    add_running(self);
    const Job* id = this;
    try {
        start_detached(_thread_name, [self = std::move(self), id]() mutable {
            try {
                self->run();
            } catch (...) {
                // run() reports its own errors; nothing may leave the thread.
            }
            self->_finished.store(true, std::memory_order_release);
            // Let go of the job before saying the thread is done: whoever waits
            // for the running count to fall may then tear the program down.
            self.reset();
            remove_running(id);
        });
    } catch (const std::exception& e) {
        remove_running(id);
        _finished.store(true, std::memory_order_release);
        const QString text = failure_text(e);
        QMetaObject::invokeMethod(
            this, [this, text] { start_failed(text); }, Qt::QueuedConnection);
    }
}

void Job::cancel() { _stop.store(true); }

QString failure_text(const std::exception& e) {
    if (const auto* err = dynamic_cast<const Error*>(&e)) return err->report();
    return QStringLiteral("Error: ") + QString::fromLocal8Bit(e.what());
}

void cancel_jobs() {
    std::vector<std::shared_ptr<Job>> jobs;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& w : r.running)
            if (auto j = w.lock()) jobs.push_back(std::move(j));
    }
    for (const auto& j : jobs) j->cancel();
}

bool wait_jobs(int timeout_ms) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    return r.changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeout_ms)), [&r] { return r.ids.empty(); });
}

int running_jobs() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return static_cast<int>(r.ids.size());
}

void quit_jobs(int exit_code, int wait_ms) {
    cancel_jobs();
    if (wait_jobs(wait_ms)) return;
    // A job is still inside a long library call: its files go now, and the
    // process ends without destroying what the thread may still touch.
    abandon_destinations();
    std::fflush(nullptr);
    std::quick_exit(exit_code);
}

}  // namespace morvane
