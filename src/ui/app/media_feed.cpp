#include "ui/app/media_feed.h"

#include <QDateTime>

#include "media/proxy.h"
#include "settings/settings.h"
#include "ui/app/session.h"

namespace morvane::ui {

MediaFeed::MediaFeed(ClipSession& s, WindowParts& p, QObject* parent) : QObject(parent), _s(s), _p(p) {
    _thumb_timer.setSingleShot(true);
    _thumb_timer.setInterval(THUMB_MS);
    connect(&_thumb_timer, &QTimer::timeout, this, &MediaFeed::_start_thumbs);
}

void MediaFeed::_thumbs_soon() {
    _thumb_timer.setInterval(THUMB_SOON_MS);
    _thumb_timer.start();
}

void MediaFeed::_start_thumbs() {}
void MediaFeed::start_proxy() {}
void MediaFeed::pause_proxy() {}
void MediaFeed::resume_proxy() {}
void MediaFeed::_stop_proxy() {}
QString MediaFeed::_view_source() const { return {}; }

void MediaFeed::_sweep_cache() {
    media::sweep_cache(settings::folders().CACHE_DIR, QDateTime::currentDateTime());
}

void MediaFeed::shutdown() { _thumb_timer.stop(); }

}  // namespace morvane::ui
