#pragma once
// The window's side of the preview proxy and the timeline thumbnails, and the
// cache sweep. Drives the timeline's thumbnails and build indicator; a proxy
// ready to be shown is reported by proxyReady, which the window hands to
// playback.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>

#include "media/media.h"

namespace morvane::media {
class ClipReader;
class ProxyBuilder;
class ThumbThread;
}  // namespace morvane::media

namespace morvane::ui {

class Timeline;

struct ClipSession;

class MediaFeed : public QObject {
    Q_OBJECT
public:
    static constexpr int THUMB_MS = 280;      // first delay of a thumbnail pass
    static constexpr int THUMB_SOON_MS = 90;  // delay once the view has moved
    static constexpr int SWEEP_AFTER_MS = 1500;
    static constexpr int NOTICE_MS = 6000;  // life of a notice's toast: it is a sentence or two

    MediaFeed(ClipSession& s, Timeline* timeline, QObject* parent = nullptr);
    ~MediaFeed() override;

    // Re-tiles the thumbnails soon (a resize, a load, a zoom).
    void restart_thumbs() { _thumb_timer.start(); }
    // The timeline view moved: the next pass comes after 90 ms, now and later.
    void _thumbs_soon();
    // One thumbnail pass: asks for the tiles around the view that have no
    // picture yet, the middle of the view first.
    void _start_thumbs();
    // The proxy build of the open clip: started by loading, paused while the
    // user scrubs, stopped by the next load and at quit.
    void start_proxy();
    void pause_proxy();
    void resume_proxy();
    void _stop_proxy();
    // Moves the preview onto the proxy at `path`, at the same frame, when its
    // frame count matches the clip's; otherwise the preview stays on the source.
    // The proxy's frame times are read on a worker first (a long clip's proxy
    // is a large file); a stop or a new load in between forgets the reading.
    void _use_proxy(const QString& path);
    // The proxy file when one is built and present, else the clip's file,
    // else empty text (for the thumbnail and reverse builders).
    QString _view_source() const;
    // Deletes cache files older than a day, then brings the cache within its
    // budget (oldest first, sparing the files in use).
    void _sweep_cache();
    // The cache folder's budget in bytes now: the "cache_budget_mb" setting,
    // and no more than a share of the space the cache could have.
    qint64 _cache_budget() const;
    // The cache files that making room spares: the proxy in use or being
    // built, the preview GIF, the clipboard's file and `files_in_use`.
    QStringList _files_in_use() const;

    // The files of other subjects that must stay in the cache (the board's
    // GIFs); the window sets it.
    std::function<QStringList()> files_in_use;
    // Cancels the thumbnail job; returns at once (the proxy build stops in
    // the quit clean-up, _stop_proxy).
    void shutdown();

    QTimer& thumb_timer() { return _thumb_timer; }
    const QString& proxy_path() const { return _proxy_path; }
    // The running builder and thumbnail job, if any (tests look at them).
    const media::ProxyBuilder* proxy_builder() const { return _proxy.get(); }
    const media::ThumbThread* thumb_job() const { return _thumbs.get(); }
    // True while a proxy's frame times are being read.
    bool proxy_reading() const { return _proxy_reader != nullptr; }
    const std::set<int>& thumb_tiles() const { return _thumb_tiles; }

signals:
    // Something the user should hear about the preview, in the interface
    // language: a proxy that would pass the cache budget, or a full disk
    // during a build. The preview stays on the source either way.
    void notice(const QString& text);
    // The preview now decodes the proxy at `path`: its frame times are the
    // session's view_pts and its path the session's view_path.
    void proxyReady(const QString& path);

private:
    // A proxy of about `need` bytes does not fit in `budget`: none is built.
    void _decline_proxy(qint64 need, qint64 budget);
    void _on_proxy_failed(const QString& report);
    // The disk has no room for the proxy: said once, and again only after a
    // build has succeeded.
    void _tell_disk_full();

    // Switches the preview to the proxy at `path` whose frame times are `table`.
    void _switch_to_proxy(const QString& path, media::FrameTable table);

    ClipSession& _s;
    Timeline* _timeline;
    QTimer _thumb_timer;
    std::shared_ptr<media::ProxyBuilder> _proxy;
    int _proxy_gen = 0;  // tells the current builder's reports from a forgotten one's
    QString _proxy_path;
    QString _proxy_building;                           // destination of the running build
    bool _told_disk_full = false;                      // a full disk was reported; again only after a build succeeds
    std::shared_ptr<media::ClipReader> _proxy_reader;  // reads a finished proxy's frame times
    std::shared_ptr<media::ThumbThread> _thumbs;
    int _thumb_gen = 0;          // likewise for the thumbnail job's tiles
    std::set<int> _thumb_tiles;  // tiles handed to _thumbs
    double _thumb_step = 0.0;    // frames per tile of _thumbs' grid
};

}  // namespace morvane::ui
