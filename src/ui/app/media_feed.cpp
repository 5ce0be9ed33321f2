#include "ui/app/media_feed.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/textfmt.h"
#include "common/threads.h"
#include "media/cache.h"
#include "media/clip_reader.h"
#include "media/media.h"
#include "media/proxy.h"
#include "media/thumbs.h"
#include "settings/failure_text.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/app/session.h"
#include "ui/widgets/timeline.h"

namespace morvane::ui {

MediaFeed::MediaFeed(ClipSession& s, Timeline* timeline, QObject* parent)
    : QObject(parent), _s(s), _timeline(timeline) {
    _thumb_timer.setSingleShot(true);
    _thumb_timer.setInterval(THUMB_MS);
    connect(&_thumb_timer, &QTimer::timeout, this, &MediaFeed::_start_thumbs);
}

MediaFeed::~MediaFeed() {
    shutdown();
    if (_proxy) _proxy->cancel();
}

// ---- Thumbnails ---------------------------------------------------------------------------

void MediaFeed::_thumbs_soon() {
    if (_thumb_timer.isActive()) return;
    _thumb_timer.setInterval(THUMB_SOON_MS);
    _thumb_timer.start();
}

void MediaFeed::_start_thumbs() {
    if (!_s.open() || !_timeline) return;
    Timeline& tl = *_timeline;
    const int n = tl.thumb_count();
    tl.mark_thumbs(n);
    const std::vector<int> missing = tl.missing_thumbs(Timeline::TILE_AHEAD);
    if (missing.empty()) return;
    const QString source = _view_source();
    const double step = tl.tile_step(n);
    // A running job already on these tiles is left alone, as long as it cuts
    // the same grid from the same file: a tile number of another step (a
    // zoom) or of the source once the proxy is in use is another picture.
    if (_thumbs && !_thumbs->finished() && !_thumbs->cancelled() && _thumbs->path() == source && _thumb_step == step &&
        std::all_of(missing.begin(), missing.end(), [this](int k) { return _thumb_tiles.count(k) > 0; }))
        return;
    if (_thumbs) _thumbs->cancel();

    const double fps = _s.fps();
    std::vector<media::ThumbJob> jobs;
    jobs.reserve(missing.size());
    for (int k : missing) jobs.push_back({k, (k + 0.5) * step / fps});
    _thumb_tiles = std::set<int>(missing.begin(), missing.end());
    _thumb_step = step;
    _thumbs = make_shared_job<media::ThumbThread>(source, Timeline::STRIP_H, std::move(jobs));
    const int gen = ++_thumb_gen;
    // Tiles of a job the window has let go of (a cancel's last picture, a
    // job of the previous clip) never reach the strip.
    connect(_thumbs.get(), &media::ThumbThread::ready, this, [this, gen](int tile, const QImage& image) {
        if (gen == _thumb_gen && _timeline) _timeline->set_thumb(tile, image);
    });
    _thumbs->start();
}

// ---- Proxy ----------------------------------------------------------------------------------

void MediaFeed::start_proxy() {
    if (!_s.open()) return;
    _stop_proxy();
    const media::MediaInfo& info = *_s.info;
    if (!media::should_build(info.width, info.codec)) {
        if (_timeline) _timeline->set_build(1.0);
        return;
    }
    const QString cache_dir = settings::folders().CACHE_DIR;
    const QString dst = media::path_for(info.path, cache_dir);
    if (QFileInfo(dst).isFile()) {
        media::cache::touch(dst);  // in use again: the last to go when room is made
        _use_proxy(dst);
        return;
    }
    // Room for the proxy under the cache budget, made by removing the oldest
    // files; a proxy that cannot fit is not built and the preview reads the
    // source, as it does while a build runs.
    const qint64 need = media::estimate_bytes(info.width, info.height, _s.total);
    const qint64 budget = _cache_budget();
    _proxy_building = dst;
    const qint64 room = media::cache::make_room(cache_dir, budget, need, _files_in_use());
    if (room < need) {
        _proxy_building.clear();
        _decline_proxy(need, budget);
        return;
    }
    _proxy = make_shared_job<media::ProxyBuilder>(info.path, dst, std::max(1, _s.total), room);
    const int gen = ++_proxy_gen;
    connect(_proxy.get(), &media::ProxySignals::progress, this, [this, gen](int done, int total) {
        if (gen == _proxy_gen && _timeline) _timeline->set_build(double(done) / std::max(1, total));
    });
    connect(_proxy.get(), &media::ProxySignals::ready, this, [this, gen](const QString& path) {
        if (gen != _proxy_gen) return;
        _told_disk_full = false;
        _use_proxy(path);
    });
    // A failed build only completes the indicator (a full disk is told once);
    // the preview stays on the source.
    connect(_proxy.get(), &media::ProxySignals::failed, this, [this, gen](const QString& report) {
        if (gen == _proxy_gen) _on_proxy_failed(report);
    });
    connect(_proxy.get(), &media::ProxySignals::over_budget, this, [this, gen, budget](qint64 need_bytes) {
        if (gen == _proxy_gen) _decline_proxy(need_bytes, budget);
    });
    if (_timeline) _timeline->set_build(0.0);
    _proxy->start();
}

void MediaFeed::_decline_proxy(qint64 need, qint64 budget) {
    _proxy.reset();
    _proxy_building.clear();
    if (_timeline) _timeline->set_build(1.0);
    // Bound by the free space rather than by the setting: the disk is what is short.
    const double mb = settings::get_number("cache_budget_mb", media::cache::DEFAULT_BUDGET_MB);
    if (budget < media::cache::budget_bytes(mb, -1, 0)) {
        _tell_disk_full();
        return;
    }
    emit notice(i18n::t("cache.over_budget", {{"need", human_size(need)}, {"budget", human_size(budget)}}));
}

void MediaFeed::_tell_disk_full() {
    if (_told_disk_full) return;
    _told_disk_full = true;
    emit notice(i18n::t("cache.disk_full", {{"folder", QDir::toNativeSeparators(settings::folders().CACHE_DIR)}}));
}

void MediaFeed::_on_proxy_failed(const QString& report) {
    _proxy_building.clear();
    if (_timeline) _timeline->set_build(1.0);
    if (i18n::failure_kind(report) == i18n::FailureKind::DiskFull) _tell_disk_full();
}

void MediaFeed::pause_proxy() {
    if (_proxy) _proxy->pause();
}

void MediaFeed::resume_proxy() {
    if (_proxy) _proxy->resume();
}

void MediaFeed::_stop_proxy() {
    if (_proxy) _proxy->cancel();
    _proxy.reset();
    _proxy_building.clear();
    if (_proxy_reader) _proxy_reader->cancel();
    _proxy_reader.reset();
    ++_proxy_gen;
    // The proxy is forgotten: what the preview decodes is the clip's own file again.
    if (!_proxy_path.isEmpty() && _s.view_path == _proxy_path) _s.view_path = _s.open() ? _s.info->path : QString();
    _proxy_path.clear();
}

void MediaFeed::_use_proxy(const QString& path) {
    if (!_s.open() || !QFileInfo(path).isFile()) return;
    if (_proxy_reader) _proxy_reader->cancel();
    auto reader = make_shared_job<media::ClipReader>(path);
    media::ClipReader* raw = reader.get();
    connect(raw, &media::ClipReader::done, this, [this, raw] {
        if (_proxy_reader.get() != raw) return;  // stopped, or a newer proxy
        const std::shared_ptr<media::ClipReader> done = std::move(_proxy_reader);
        _switch_to_proxy(done->path(), done->table());
    });
    // An unreadable proxy only completes the indicator; the preview stays on the source.
    connect(raw, &media::ClipReader::failed, this, [this, raw](const QString&) {
        if (_proxy_reader.get() != raw) return;
        _proxy_reader.reset();
        if (_timeline) _timeline->set_build(1.0);
    });
    _proxy_reader = std::move(reader);
    _proxy_reader->start();
}

void MediaFeed::_switch_to_proxy(const QString& path, media::FrameTable table) {
    if (!_s.open() || !QFileInfo(path).isFile()) return;
    if (_timeline) _timeline->set_build(1.0);
    // Frame numbers must mean the same pictures in both files.
    if (int(table.size()) != _s.total) return;
    _proxy_path = path;
    _s.view_pts = std::move(table);
    _s.view_path = path;
    _proxy.reset();
    _proxy_building.clear();
    ++_proxy_gen;
    emit proxyReady(path);
}

QString MediaFeed::_view_source() const {
    if (!_proxy_path.isEmpty() && QFileInfo(_proxy_path).isFile()) return _proxy_path;
    if (_s.open()) return _s.info->path;
    return {};
}

// ---- Cache -----------------------------------------------------------------------------------

void MediaFeed::_sweep_cache() {
    const QString dir = settings::folders().CACHE_DIR;
    media::sweep_cache(dir, QDateTime::currentDateTime());
    media::cache::make_room(dir, _cache_budget(), 0, _files_in_use());
}

qint64 MediaFeed::_cache_budget() const {
    const QString dir = settings::folders().CACHE_DIR;
    const double mb = settings::get_number("cache_budget_mb", media::cache::DEFAULT_BUDGET_MB);
    return media::cache::budget_bytes(mb, media::cache::free_bytes(dir), media::cache::usage(dir).used);
}

QStringList MediaFeed::_files_in_use() const {
    QStringList keep = files_in_use ? files_in_use() : QStringList();
    keep << _proxy_path << _proxy_building << _s.clip_file
         << QDir(settings::folders().CACHE_DIR).filePath(QStringLiteral("preview.gif"));
    return keep;
}

void MediaFeed::shutdown() {
    _thumb_timer.stop();
    if (_thumbs) _thumbs->cancel();
    _thumbs.reset();
    ++_thumb_gen;
    _thumb_tiles.clear();
}

}  // namespace morvane::ui
