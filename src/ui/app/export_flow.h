#pragma once
// Copy, Board and Export, and the frame grab. Holds the running export and
// the exports a cancel cut loose.
#include <QObject>
#include <memory>
#include <vector>

#include "render/encoder.h"
#include "ui/app/parts.h"

namespace morvane::ui {

struct ClipSession;

class ExportFlow : public QObject {
    Q_OBJECT
public:
    ExportFlow(ClipSession& s, WindowParts& p, QObject* parent = nullptr);

    // Records `job` as the running export and starts it. A running one is
    // cut loose first (cancelled, kept in _bo_lai until it ends).
    void start_job(std::shared_ptr<render::ExportThread> job);
    void grab_frame();
    // Cancels the running export and every one cut loose; never waits.
    void shutdown();

    const std::shared_ptr<render::ExportThread>& export_thread() const { return _export_thread; }

private:
    ClipSession& _s;
    WindowParts& _p;
    std::shared_ptr<render::ExportThread> _export_thread;
    std::vector<std::shared_ptr<render::ExportThread>> _bo_lai;
};

}  // namespace morvane::ui
