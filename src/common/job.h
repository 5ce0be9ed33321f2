#pragma once
// The one lifecycle of every background thread: the media jobs (proxy build,
// reverse cache, timeline thumbnails), the GIF export, the preview engine's
// decode thread and the update check and install.
//
// A job is a QObject whose signals reach receivers on the GUI thread queued.
// It runs once, on its own detached OS thread, and holds a shared reference to
// itself while it runs, so that an owner may forget it at any time (after a
// cancel, or when the window closes) and the job still ends safely on its own.
// Nothing ever waits for a job's thread on the GUI thread.
//
// Create jobs with morvane::make_shared_job<T>(...) (common/threads.h): the
// last owner may let go on the job's thread, and the object is then deleted on
// the thread it belongs to. A job that never sends signals to another thread
// (the preview engine's) may be owned by a plain std::shared_ptr.
//
// Every running job thread is in one registry, which cancel_jobs(),
// wait_jobs() and the quit sequence quit_jobs() see. The registry is made once
// and never destroyed, so that a thread still ending while the program's
// static objects go away never touches a destroyed object.
//
// Threads: start() is called on the thread that owns the object (the GUI
// thread); cancel() on any thread; run() only on the job's thread (or, for a
// job that offers it, synchronously by its owner).
#include <QObject>
#include <QString>
#include <atomic>
#include <exception>
#include <memory>
#include <string>

namespace morvane {

class Job : public QObject, public std::enable_shared_from_this<Job> {
    Q_OBJECT
public:
    ~Job() override;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Starts the job's thread (once; later calls do nothing). The object must
    // be owned by a std::shared_ptr: one that is not ends at once with its
    // failure report, sent on this thread. When no thread can be made, the job
    // ends at once with its failure report, delivered queued.
    void start();
    // Asks the job to stop at its next check; returns at once. What a
    // cancelled job still reports is the job's own rule (the media jobs say
    // nothing more, the export says `cancelled`).
    virtual void cancel();

    bool cancelled() const { return _stop.load(); }
    // The job's thread has finished its work (its ending report, if any, is sent).
    bool finished() const { return _finished.load(std::memory_order_acquire); }

protected:
    // `thread_name`: the OS name of the job's thread, at most 15 characters.
    explicit Job(std::string thread_name, QObject* parent = nullptr);

    // The work, on the job's thread. It sends its ending report itself.
    // Exceptions that escape are swallowed (no report).
    virtual void run() = 0;
    // Called on the owner's thread when the job could not start (see start()).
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

// Asks every running job to stop; returns at once.
void cancel_jobs();
// Waits up to `timeout_ms` until no job thread runs; true when none does.
bool wait_jobs(int timeout_ms);
// How many job threads run now.
int running_jobs();

// How long the quit sequence waits for jobs to leave: a job notices a cancel
// within one frame, unless it is inside one long library call (a palette
// built from a long range, a blocking read).
inline constexpr int QUIT_WAIT_MS = 1500;

// The quit sequence, for the GUI after its event loop has ended and for the
// command-line modes before they return: cancels every job and waits up to
// `wait_ms` for their threads. When none runs any more it returns, and the
// caller ends the program normally. When one is still inside a long library
// call, the files that unfinished jobs were writing are removed (see
// common/job_destination.h), output is flushed, and the process ends at once
// with `exit_code` through std::quick_exit, without running the destructors
// of static objects that the thread may still use.
void quit_jobs(int exit_code, int wait_ms = QUIT_WAIT_MS);

}  // namespace morvane
