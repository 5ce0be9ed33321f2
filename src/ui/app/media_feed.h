#pragma once
// The window's side of the preview proxy and the timeline thumbnails, and the
// cache sweep.
#include <QObject>
#include <QTimer>

#include "ui/app/parts.h"

namespace morvane::ui {

struct ClipSession;

class MediaFeed : public QObject {
    Q_OBJECT
public:
    static constexpr int THUMB_MS = 280;       // first delay of a thumbnail pass
    static constexpr int THUMB_SOON_MS = 90;   // delay once the view has moved
    static constexpr int SWEEP_AFTER_MS = 1500;

    MediaFeed(ClipSession& s, WindowParts& p, QObject* parent = nullptr);

    // Re-tiles the thumbnails soon (a resize, a load).
    void restart_thumbs() { _thumb_timer.start(); }
    // The timeline view moved: the next pass comes after 90 ms, now and later.
    void _thumbs_soon();
    void _start_thumbs();
    void _stop_proxy();
    // Deletes cache files older than a day.
    void _sweep_cache();
    // Cancels the thumbnail job.
    void shutdown();

    QTimer& thumb_timer() { return _thumb_timer; }

private:
    ClipSession& _s;
    WindowParts& _p;
    QTimer _thumb_timer;
};

}  // namespace morvane::ui
