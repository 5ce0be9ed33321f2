#pragma once
// The common frame of the background media jobs (proxy build, reverse cache,
// timeline thumbnails).
//
// A job is a QObject whose signals reach receivers on the GUI thread queued.
// It runs once, on its own detached OS thread, and holds a shared reference to
// itself while it runs, so that an owner may forget it at any time (after a
// cancel, or when the window closes) and the job still ends safely on its own.
// Nothing ever waits for a job's thread on the GUI thread.
//
// Create jobs with morvane::make_shared_job<T>(...) (common/threads.h): the
// last owner may let go on the job's thread, and the object is then deleted on
// the thread it belongs to.
//
// Threads: start() is called on the thread that owns the object (the GUI
// thread); cancel() on any thread; run() only on the job's thread.
#include <QObject>
#include <QString>
#include <atomic>
#include <exception>
#include <memory>
#include <string>

namespace morvane::media {

class Job : public QObject, public std::enable_shared_from_this<Job> {
    Q_OBJECT
public:
    ~Job() override;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Starts the job's thread (once; later calls do nothing). The object must
    // be owned by a std::shared_ptr. When no thread can be made, the job ends
    // at once with its failure report, delivered queued.
    void start();
    // Asks the job to stop at its next check; returns at once. A cancelled job
    // ends without any further report.
    virtual void cancel();

    bool cancelled() const { return _stop.load(); }
    // The job's thread has finished its work (its ending report, if any, is sent).
    bool finished() const { return _finished.load(std::memory_order_acquire); }

protected:
    // `thread_name`: the OS name of the job's thread, at most 15 characters.
    explicit Job(std::string thread_name);

    // The work, on the job's thread. It sends exactly one ending report unless
    // cancelled. Exceptions that escape are swallowed (no report).
    virtual void run() = 0;
    // Called on the owner's thread (queued) when no thread could be started.
    virtual void start_failed(const QString& text) { (void)text; }

    std::atomic<bool> _stop{false};  // set by cancel() on any thread; read by the job thread

private:
    const std::string _thread_name;
    bool _started = false;               // owner's thread only
    std::atomic<bool> _finished{false};  // set once by the job thread (release), read anywhere
};

// The text of a job's `failed` report for an exception: "{error kind}: {message}"
// for our typed errors, "Error: {what}" for any other.
QString failure_text(const std::exception& e);

// The quit path: background threads must not outlive the program's static
// objects. After the event loop has ended, call cancel_jobs(), then
// wait_jobs(); when it answers false, a job is still inside a long library
// call and the program ends without running destructors (std::quick_exit).
void cancel_jobs();
// Waits up to `timeout_ms` until no job thread runs; true when none does.
bool wait_jobs(int timeout_ms);
// How many job threads run now.
int running_jobs();

}  // namespace morvane::media
