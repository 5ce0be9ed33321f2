#include "media/job.h"

#include "common/error.h"
#include "common/threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

namespace morvane::media {

namespace {

// Jobs whose thread runs. Made once and never destroyed, so that a thread
// still ending while the program's static objects go away never touches a
// destroyed object.
struct Registry {
    std::mutex mutex;                      // guards `running`
    std::condition_variable changed;       // signalled when a job thread ends
    std::vector<std::weak_ptr<Job>> running;  // guarded by `mutex`
    std::vector<const Job*> ids;              // guarded by `mutex`; parallel to `running`
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

void add_running(const std::shared_ptr<Job>& job) {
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

Job::Job(std::string thread_name) : _thread_name(std::move(thread_name)) {}

Job::~Job() = default;

void Job::start() {
    if (_started) return;
    std::shared_ptr<Job> self = shared_from_this();  // throws when not shared-owned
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
        QMetaObject::invokeMethod(this, [this, text] { start_failed(text); }, Qt::QueuedConnection);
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
    return r.changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeout_ms)),
                              [&r] { return r.ids.empty(); });
}

int running_jobs() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return static_cast<int>(r.ids.size());
}

}  // namespace morvane::media
