#pragma once
// An export run synchronously on the caller's thread under a stop that the
// caller's owner may raise from any thread: the size estimate and the
// fit-under-a-limit search render through the one export job this way, and
// each of their renders ends soon after the stop is raised.
#include "render/encoder.h"

#include <QString>
#include <atomic>
#include <mutex>

namespace morvane::render {

// A stop for work made of several renders. It sets a flag (a job's own stop
// token, or one of its own) and cancels the render running at that moment.
class RenderStop {
public:
    // With a flag of its own.
    RenderStop();
    // With `flag`, the stop token of the job that does the work (Job's
    // `_stop`); `flag` must outlive this object.
    explicit RenderStop(std::atomic<bool>& flag);
    RenderStop(const RenderStop&) = delete;
    RenderStop& operator=(const RenderStop&) = delete;

    // Any thread, at any time: raises the flag and cancels the running render.
    void cancel();
    bool stopped() const { return _flag.load(); }
    // The flag itself, for loops that test it between renders.
    const std::atomic<bool>& flag() const { return _flag; }

private:
    friend struct RenderOutcome run_render(ExportThread& job, RenderStop& stop);

    std::atomic<bool> _own{false};
    std::atomic<bool>& _flag;  // `_own` or the job's token
    std::mutex _lock;
    ExportThread* _current = nullptr;  // guarded by _lock: the render running now, if any
};

// How a render ended.
struct RenderOutcome {
    enum class End { done, failed, cancelled };
    End end = End::cancelled;
    qint64 bytes = 0;  // done: the file's size
    QString failure;   // failed: "{error kind}: {message}"
    bool ok() const { return end == End::done; }
};

// Runs `job` to its end on this thread; a stop raised before or during the
// run cancels it (it then writes nothing and reports cancelled).
RenderOutcome run_render(ExportThread& job, RenderStop& stop);

}  // namespace morvane::render
