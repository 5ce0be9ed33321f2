#include "ui/app/reverse_player.h"

#include <QTimer>
#include <algorithm>

#include "common/threads.h"
#include "media/reverse.h"
#include "settings/i18n.h"
#include "ui/app/media_feed.h"
#include "ui/app/overlays.h"
#include "ui/app/playback.h"
#include "ui/app/session.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/video_view.h"

namespace morvane::ui {

using i18n::t;

ReversePlayer::ReversePlayer(ClipSession& s, WindowParts& p, QObject* parent) : QObject(parent), _s(s), _p(p) {}

ReversePlayer::~ReversePlayer() {
    if (_rev) _rev->cancel();
}

ReversePlayer::Key ReversePlayer::_rev_key() const {
    QString src = _p.feed ? _p.feed->_view_source() : QString();
    if (src.isEmpty() && _s.info) src = _s.info->path;
    const int in = _p.timeline ? _p.timeline->in_f() : 0;
    const int out = _p.timeline ? _p.timeline->out_f() : std::max(0, _s.total - 1);
    return {src, in, out};
}

bool ReversePlayer::building() const { return _rev && !_rev->finished(); }

void ReversePlayer::_drop_reverse() {
    const bool was_building = building();
    if (_rev) _rev->cancel();
    _rev.reset();
    _key.reset();
    rev_i = 0;
    if (was_building) emit buildHidden();
}

void ReversePlayer::_play_reverse() {
    const Key key = _rev_key();
    if (_rev && _key == key && _rev->count() > 0) {
        _start_reverse_timer();
        return;
    }
    if (building()) return;  // a second press while it builds does nothing
    _drop_reverse();
    const QString& path = std::get<0>(key);
    if (path.isEmpty()) return;
    // The table of the file the preview decodes: the source's, or the proxy's.
    const media::FrameTable& table = (_s.info && path == _s.info->path) ? _s.pts : _s.view_pts;
    const media::PlaybackEngine* engine = _p.playback ? _p.playback->engine() : nullptr;
    const int w = engine ? engine->out_w() : NO_ENGINE_W;
    const int h = engine ? engine->out_h() : NO_ENGINE_H;
    const double fps = _p.playback ? _p.playback->_fps() : 25.0;
    auto cache = make_shared_job<media::ReverseCache>(path, table, fps, std::get<1>(key), std::get<2>(key), w, h);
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
    emit buildProgress(static_cast<int>(static_cast<double>(done) / std::max(1, total) * 100.0));
}

void ReversePlayer::_on_rev_ready(int count) {
    emit buildHidden();
    if (count == 0) {
        _drop_reverse();
        if (_p.overlays) _p.overlays->toast(t("msg.no_reverse"));
        return;
    }
    if (_rev->dropped() > 0) {
        const double fps = _p.playback ? _p.playback->_fps() : 25.0;
        const double secs = _rev->dropped() / std::max(1.0, fps);
        if (_p.overlays) _p.overlays->toast(t("dyn.rev_trimmed", {{"secs", secs}}));
    }
    _start_reverse_timer();
}

void ReversePlayer::_on_rev_failed(const QString& text) {
    emit buildHidden();
    _drop_reverse();
    if (_p.overlays) _p.overlays->toast(t("dyn.rev_failed", {{"msg", text}}));
}

void ReversePlayer::_start_reverse_timer() {
    if (!_rev || !_p.playback) return;
    const int count = _rev->count();
    if (count == 0) return;
    Playback& pb = *_p.playback;
    const int in = _p.timeline ? _p.timeline->in_f() : _rev->first();
    const int out = _p.timeline ? _p.timeline->out_f() : _rev->last();
    const int cur = _s.current_frame;
    int start = (in <= cur && cur <= out) ? _rev->index_of(cur) : count - 1;
    if (start <= 0) start = count - 1;  // from IN, play over again from OUT
    rev_i = start;
    pb.playing = true;
    pb.play_rev = true;
    pb.pump_timer.stop();
    pb._show_playing(true);
    pb.play_timer.start(pb.play_interval());
}

void ReversePlayer::_tick_reverse() {
    if (!_p.playback) return;
    Playback& pb = *_p.playback;
    if (!_rev || _rev->count() == 0) {
        // The range moved (or the clip changed): play again, which builds a
        // cache for the new range.
        pb._stop_playback();
        if (_s.st.reverse && !pb.dragging() && _s.open()) {
            QTimer::singleShot(0, &pb, [&pb] {
                if (!pb.playing) pb.toggle_play();
            });
        }
        return;
    }
    const int count = _rev->count();
    const int i = std::clamp(rev_i, 0, count - 1);
    if (_p.view) _p.view->set_image(_rev->image(i));
    pb._set_current(_rev->frame_at(i));
    emit pb.frameShown(_rev->frame_at(i));
    rev_i = i - 1;
    if (rev_i < 0) {
        if (pb.loop) {
            rev_i = count - 1;
        } else {
            pb._stop_playback();
        }
    }
}

}  // namespace morvane::ui
