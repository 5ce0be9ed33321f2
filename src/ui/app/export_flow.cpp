#include "ui/app/export_flow.h"

#include "ui/app/session.h"

namespace morvane::ui {

ExportFlow::ExportFlow(ClipSession& s, WindowParts& p, QObject* parent) : QObject(parent), _s(s), _p(p) {}

void ExportFlow::start_job(std::shared_ptr<render::ExportThread> job) {
    if (!job) return;
    if (_export_thread) {
        _export_thread->cancel();
        _bo_lai.push_back(std::move(_export_thread));
    }
    // Whatever way the job ends, the flow lets go of it; the job itself
    // stays alive on its thread until it has finished.
    render::ExportThread* raw = job.get();
    auto forget = [this, raw] {
        if (_export_thread.get() == raw) _export_thread.reset();
        std::erase_if(_bo_lai, [raw](const auto& j) { return j.get() == raw; });
    };
    connect(raw, &render::ExportThread::done, this, forget);
    connect(raw, &render::ExportThread::failed, this, forget);
    connect(raw, &render::ExportThread::cancelled, this, forget);
    _export_thread = std::move(job);
    _export_thread->start();
}

void ExportFlow::grab_frame() {}

void ExportFlow::shutdown() {
    // Cancel and let go: a job inside a long library call finishes that call
    // on its own thread, holding itself, and nothing here waits for it.
    if (_export_thread) _export_thread->cancel();
    for (const auto& j : _bo_lai) j->cancel();
    _export_thread.reset();
    _bo_lai.clear();
}

}  // namespace morvane::ui
