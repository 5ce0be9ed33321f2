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
    // The proxy build of the open clip: started by loading, paused while the
    // user scrubs, stopped by the next load and at quit.
    void start_proxy();
    void pause_proxy();
    void resume_proxy();
    void _stop_proxy();
    // The proxy file when one is built and present, else the clip's file,
    // else empty text (for the thumbnail and reverse builders).
    QString _view_source() const;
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
