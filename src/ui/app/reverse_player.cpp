/*
 * Builds the reverse frame cache for the current range and hands it to playback. _play_reverse
 * reuses a ready cache whose key (preview file, IN, OUT) matches, or else starts a new one. The
 * cache's progress, ready and failed signals are each checked against the cache now held in _rev,
 * so a dropped cache's late reports are ignored. _drop_reverse cancels and forgets the cache and
 * its key, and hides the build bar if a build was running.
 */
#include "ui/app/reverse_player.h"

#include <QFileInfo>
#include <algorithm>

#include "common/threads.h"
#include "media/reverse.h"
#include "settings/i18n.h"
#include "ui/app/session.h"

namespace morvane::ui {

using i18n::t;

ReversePlayer::ReversePlayer(ClipSession& s, QObject* parent) : QObject(parent), _s(s) {}

ReversePlayer::~ReversePlayer() {
    if (_rev) _rev->cancel();
}

ReversePlayer::Key ReversePlayer::_rev_key() const {
    QString src = _s.view_path;
    // The preview's file is used while it names an existing file; otherwise the source's path is
    // used, so a missing proxy falls back to the source.
    if ((src.isEmpty() || !QFileInfo(src).isFile()) && _s.info) src = _s.info->path;
    const int in = _s.in_f;
    const int out = _s.out_f;
    return {src, in, out};
}

bool ReversePlayer::building() const { return _rev && !_rev->finished(); }

void ReversePlayer::_drop_reverse() {
    const bool was_building = building();
    if (_rev) _rev->cancel();
    _rev.reset();
    _key.reset();
    if (was_building) emit buildHidden();
}

void ReversePlayer::_play_reverse(int w, int h) {
    const Key key = _rev_key();
    // A matching cache that holds no frames is not handed over; unless it is still building, it is
    // dropped and rebuilt.
    if (_rev && _key == key && _rev->count() > 0) {
        emit framesReady(_rev);
        return;
    }
    if (building()) return;  // a second press while it builds does nothing
    _drop_reverse();
    const QString& path = std::get<0>(key);
    if (path.isEmpty()) return;
    // The table of the file the preview decodes: the source's, or the proxy's.
    const media::FrameTable& table = (_s.info && path == _s.info->path) ? _s.pts : _s.view_pts;
    auto cache = make_shared_job<media::ReverseCache>(path, table, _s.fps(), std::get<1>(key), std::get<2>(key), w, h);
    media::ReverseCache* raw = cache.get();
    // A forgotten cache's late reports find nothing current.
    connect(raw, &media::ReverseSignals::progress, this, [this, raw](int done, int total) {
        if (_rev.get() == raw) _on_rev_progress(done, total);
    });
    connect(raw, &media::ReverseSignals::ready, this, [this, raw](int count) {
        if (_rev.get() == raw) _on_rev_ready(count);
    });
    connect(raw, &media::ReverseSignals::failed, this, [this, raw](const QString& text) {
        if (_rev.get() == raw) _on_rev_failed(text);
    });
    _rev = cache;
    _key = key;
    emit buildShown(t("msg.building_rev"));
    emit buildProgress(0);
    cache->start();
}

void ReversePlayer::_on_rev_progress(int done, int total) {
    // total is floored at 1, so a zero total gives 0% rather than a division by zero; e.g. 30 of
    // 120 gives 25.
    emit buildProgress(static_cast<int>(static_cast<double>(done) / std::max(1, total) * 100.0));
}

void ReversePlayer::_on_rev_ready(int count) {
    emit buildHidden();
    if (count == 0) {
        _drop_reverse();
        emit notice(t("msg.no_reverse"));
        return;
    }
    if (_rev->dropped() > 0) {
        // Dropped frames become seconds at the clip's rate, e.g. 50 dropped at 25 fps reports 2 s;
        // the rate is floored at 1.
        const double secs = _rev->dropped() / std::max(1.0, _s.fps());
        emit notice(t("dyn.rev_trimmed", {{"secs", secs}}));
    }
    emit framesReady(_rev);
}

void ReversePlayer::_on_rev_failed(const QString& text) {
    emit buildHidden();
    _drop_reverse();
    emit notice(t("dyn.rev_failed", {{"msg", text}}));
}

}  // namespace morvane::ui
