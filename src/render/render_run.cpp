#include "render/render_run.h"

namespace morvane::render {

RenderStop::RenderStop() : _flag(_own) {}

RenderStop::RenderStop(std::atomic<bool>& flag) : _flag(flag) {}

void RenderStop::cancel() {
    _flag.store(true);
    std::lock_guard lock(_lock);
    if (_current) _current->cancel();
}

RenderOutcome run_render(ExportThread& job, RenderStop& stop) {
    RenderOutcome o;
    // The job runs on this thread, so its signals arrive here directly.
    QObject::connect(&job, &ExportThread::done, [&o](const QString&, qint64 size) {
        o.end = RenderOutcome::End::done;
        o.bytes = size;
    });
    QObject::connect(&job, &ExportThread::failed, [&o](const QString& text) {
        o.end = RenderOutcome::End::failed;
        o.failure = text;
    });
    {
        std::lock_guard lock(stop._lock);
        // A stop raised before this point is seen by the job at its first check.
        if (stop.stopped()) job.cancel();
        stop._current = &job;
    }
    job.run();
    {
        std::lock_guard lock(stop._lock);
        stop._current = nullptr;
    }
    return o;
}

}  // namespace morvane::render
