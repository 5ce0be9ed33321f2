#include "ui/app/playback.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/textfmt.h"
#include "look/icons.h"
#include "look/theme.h"
#include "media/reverse.h"
#include "settings/i18n.h"
#include "ui/app/session.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/video_view.h"

namespace morvane::ui {

using i18n::t;

namespace {

double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool same_speed(double a, double b) { return std::abs(a - b) < 1e-6; }

}  // namespace

Playback::Playback(ClipSession& s, VideoView* view, Timeline* timeline, TransportWidgets transport, QObject* parent)
    : QObject(parent), _s(s), _view(view), _timeline(timeline), _t(transport), _now(&steady_seconds) {
    pump_timer.setInterval(PUMP_MS);
    play_timer.setTimerType(Qt::PreciseTimer);
    connect(&pump_timer, &QTimer::timeout, this, &Playback::_pump_frames);
    connect(&play_timer, &QTimer::timeout, this, &Playback::_on_tick);
}

Playback::~Playback() = default;

// ---- The engine ---------------------------------------------------------------------------------

void Playback::open_engine(const QString& path, const media::FrameTable& table) {
    _early.reset();
    _pending_seek.reset();
    if (_engine) _engine->shutdown();
    _engine.reset();
    const int view_w = _view ? _view->width() : 0;
    const double dpr = _view ? _view->devicePixelRatioF() : 1.0;
    const int src_w = _s.info ? _s.info->width : 0;
    const int src_h = _s.info ? _s.info->height : 0;
    const auto [w, h] = media::_decode_size(view_w, dpr, src_w, src_h);
    _engine = std::make_unique<media::PlaybackEngine>(path, table, _fps(), w, h);
    _engine->start();
    if (_dragging) _engine->set_scrub(true);
    _engine_path = path;
    _awaiting_first = true;
}

void Playback::close_engine() {
    _stop_playback();
    pump_timer.stop();
    _early.reset();
    _pending_seek.reset();
    if (_engine) _engine->shutdown();
    _engine.reset();
    _engine_path.clear();
    _awaiting_first = false;
}

void Playback::shutdown() {
    play_timer.stop();
    pump_timer.stop();
    playing = false;
    play_rev = false;
    _early.reset();
    if (_engine) _engine->shutdown();
    _engine.reset();
    _awaiting_first = false;
}

bool Playback::_engine_gave_up() const {
    if (!_engine) return false;
    if (_engine->finished()) return true;  // the input could not be opened
    // End of the file reached while producing, nothing waiting: the eof flag
    // is read first, since the engine queues a frame before it sets it.
    return _engine->eof() && _engine->frames().empty();
}

void Playback::_show(const media::PlaybackFrame& f) {
    if (_view) _view->set_image(f.image);
    _awaiting_first = false;
    emit frameShown(f.index);
}

// ---- Seeking and the pump -----------------------------------------------------------------------

void Playback::seek(int frame) {
    if (!_engine || _s.total <= 0) return;
    frame = std::clamp(frame, 0, _s.total - 1);
    if (_dragging) {
        const double t = now();
        if (t - _last_seek_at < SCRUB_INTERVAL) {
            _pending_seek = frame;
            return;
        }
        _last_seek_at = t;
        _pending_seek.reset();
    }
    _early.reset();
    _jumping = false;
    gen = _engine->seek(frame, playing);
    _set_current(frame);
    if (playing) {
        _re_anchor(frame);
    } else {
        _pump_idle = 0;
        if (!pump_timer.isActive()) pump_timer.start();
    }
}

void Playback::_pump_frames() {
    if (!_engine || playing) {
        pump_timer.stop();
        return;
    }
    if (_pending_seek && now() - _last_seek_at >= SCRUB_INTERVAL) {
        const int target = *_pending_seek;
        _pending_seek.reset();
        _last_seek_at = now();
        gen = _engine->seek(target, false);
    }
    std::optional<media::PlaybackFrame> kept;
    while (auto f = _engine->frames().try_get())
        if (_dragging || f->generation == gen) kept = std::move(f);
    if (kept) {
        _show(*kept);
        if (!_dragging) _set_current(kept->index);
        _pump_idle = 0;
        return;
    }
    if (_awaiting_first && _engine_gave_up()) {
        pump_timer.stop();
        _awaiting_first = false;
        emit noPicture(_engine_path);
        return;
    }
    // A new engine's first picture may take longer than the idle limit (a
    // large file opening, a long way from a key frame): the pump waits for it.
    if (++_pump_idle > IDLE_LIMIT && !_awaiting_first) pump_timer.stop();
}

// ---- Forward playback ---------------------------------------------------------------------------

int Playback::play_interval() const {
    const double rate = std::max(0.05, _fps() * std::max(0.05, _s.st.speed));
    return std::max(25, static_cast<int>(std::floor(1000.0 / rate)));
}

void Playback::_re_anchor(int frame) {
    _play_t0 = now();
    _play_from = frame;
}

void Playback::toggle_play() {
    if (!_engine) return;
    if (playing) {
        _stop_playback();
        return;
    }
    if (_s.st.reverse) {
        emit reverseWanted(_engine->out_w(), _engine->out_h());
        return;
    }
    const int in = _s.in_f;
    const int out = _s.out_f;
    if (_s.current_frame < in || _s.current_frame >= out) seek(in);
    playing = true;
    play_rev = false;
    // The pump stops taking frames now: the engine's play-ahead frames are
    // the tick's, and a pump firing after a later stop must not show them.
    pump_timer.stop();
    _early.reset();
    _jumping = false;
    _re_anchor(_s.current_frame);
    gen = _engine->play();
    _show_playing(true);
    play_timer.start(play_interval());
}

void Playback::_stop_playback() {
    playing = false;
    play_rev = false;
    play_timer.stop();
    _early.reset();
    if (_engine) _engine->pause();
    _show_playing(false);
}

void Playback::_on_tick() {
    if (play_rev) {
        _tick_reverse();
        return;
    }
    if (!_engine) return;
    const double speed = std::max(0.05, _s.st.speed);
    const double target = _play_from + (now() - _play_t0) * _fps() * speed;
    const int in = _s.in_f;
    const int out = _s.out_f;
    // Take frames up to the one the clock asks for, and never past OUT. A
    // frame the clock has not reached yet waits for a later tick, so the
    // picture never runs ahead of real time however the tick and the frame
    // period fall.
    std::optional<media::PlaybackFrame> cand;
    for (;;) {
        std::optional<media::PlaybackFrame> f;
        if (_early) {
            f.swap(_early);
        } else {
            f = _engine->frames().try_get();
        }
        if (!f) break;
        if (f->generation != gen) continue;
        if (f->index > target + 1e-3) {
            _early = std::move(f);
            break;
        }
        cand = std::move(f);
        if (cand->index >= target - 1 || cand->index >= out) break;
    }
    if (cand) {
        _jumping = false;
        _show(*cand);
        _set_current(cand->index);
        if (cand->index >= out) {
            if (loop) {
                seek(in);
            } else {
                _stop_playback();
            }
        }
        return;
    }
    if (_early) return;  // a frame is on its way; the clock has not reached it
    if (_engine->eof() && _engine->frames().empty()) {
        _stop_playback();
        if (_awaiting_first) {  // not one picture: the decoder cannot read this clip
            _awaiting_first = false;
            emit noPicture(_engine_path);
            return;
        }
        if (loop) {
            seek(in);
            QTimer::singleShot(EOF_RESTART_MS, this, [this] {
                if (!playing && _engine) toggle_play();
            });
        }
        return;
    }
    if (_awaiting_first && _engine->finished()) {
        _stop_playback();
        _awaiting_first = false;
        emit noPicture(_engine_path);
        return;
    }
    // Catch-up: a decoder that fell behind jumps to where the clock is. One
    // jump at a time: a jump into a long group of pictures takes longer than
    // the gap, and jumping again before it lands would discard its work
    // every time, so that no picture ever came out.
    const double gap = std::max(3.0, 3.0 * std::max(1.0, _s.st.speed));
    if (!_jumping && _s.current_frame < target - gap) {
        const int jump = static_cast<int>(std::min(target, static_cast<double>(out)));
        if (jump > _s.current_frame) {
            gen = _engine->seek(jump, true);
            _set_current(jump);
            _jumping = true;
        }
    }
}

// ---- Scrubbing, stepping ------------------------------------------------------------------------

void Playback::_pause_for_scrub() {
    if (playing) _stop_playback();
    _dragging = true;
    emit scrubbing(true);
    if (_engine) _engine->set_scrub(true);
}

void Playback::_end_scrub() {
    _dragging = false;
    emit scrubbing(false);
    _pending_seek.reset();
    emit editCommitted();
    if (_engine) _engine->set_scrub(false);
    seek(_s.current_frame);
}

void Playback::step(int frames) {
    if (!_engine) return;
    if (playing) _stop_playback();
    seek(_s.current_frame + frames);
}

void Playback::go_in() { seek(_s.in_f); }

void Playback::go_out() { seek(_s.out_f); }

// ---- Position, timecode, rate -------------------------------------------------------------------

void Playback::_set_current(int frame) {
    _s.current_frame = frame;
    if (_timeline) _timeline->set_pos(frame);
    // The clock: the frame's time to the hundredth and its number, so every
    // step shows; the total is the last frame's time.
    if (_t.timecode) _t.timecode->setText(clock_text(frame, _fps(), decimal_mark()));
    if (_t.timecode_total) _t.timecode_total->setText(QStringLiteral("/ ") + _tc(std::max(0, _s.total - 1)));
}

QString Playback::_tc(int frame) const { return frame_time(frame, _fps(), decimal_mark()); }

double Playback::_fps() const { return _s.fps(); }

// ---- Speed, reverse, loop -----------------------------------------------------------------------

void Playback::_set_speed(double speed) {
    _s.st.speed = speed;
    if (_t.speed_btn) {
        QToolButton* b = _t.speed_btn;
        b->setText(shown(speed * 100.0) + QLatin1Char('%'));
        b->setProperty("on", !same_speed(speed, 1.0));
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
    if (_timeline) _timeline->set_speed(_s.st.speed, _s.st.reverse);
    emit gifChanged();
    if (playing) {
        play_timer.setInterval(play_interval());
        if (!play_rev) _re_anchor(_s.current_frame);
    }
    emit editCommitted();
    emit notice(t("dyn.speed_set", {{"pct", speed * 100.0}}));
}

void Playback::set_reverse(bool on) {
    _s.st.reverse = on;
    if (_timeline) _timeline->set_speed(_s.st.speed, _s.st.reverse);
    emit gifChanged();
    if (playing) {
        // Continue in the new direction without a second press.
        _stop_playback();
        QTimer::singleShot(0, this, [this] {
            if (!playing) toggle_play();
        });
    }
    emit editCommitted();
    emit notice(t(on ? "misc.rev_on" : "misc.rev_off"));
}

void Playback::_drop_reverse() {
    _rev.reset();
    rev_i = 0;
    emit reverseDropped();
}

// ---- Reverse playback: the cache's frames from OUT down to IN -------------------------------------

void Playback::play_reverse_frames(const std::shared_ptr<media::ReverseCache>& frames) {
    _rev = frames;
    _start_reverse_timer();
}

void Playback::_start_reverse_timer() {
    if (!_rev) return;
    const int count = _rev->count();
    if (count == 0) return;
    const int in = _s.in_f;
    const int out = _s.out_f;
    const int cur = _s.current_frame;
    int start = (in <= cur && cur <= out) ? _rev->index_of(cur) : count - 1;
    if (start <= 0) start = count - 1;  // from IN, play over again from OUT
    rev_i = start;
    playing = true;
    play_rev = true;
    pump_timer.stop();
    _show_playing(true);
    play_timer.start(play_interval());
}

void Playback::_tick_reverse() {
    if (!_rev || _rev->count() == 0) {
        // The range moved (or the clip changed): play again, which builds a
        // cache for the new range.
        _stop_playback();
        if (_s.st.reverse && !_dragging && _s.open()) {
            QTimer::singleShot(0, this, [this] {
                if (!playing) toggle_play();
            });
        }
        return;
    }
    const int count = _rev->count();
    const int i = std::clamp(rev_i, 0, count - 1);
    if (_view) _view->set_image(_rev->image(i));
    _set_current(_rev->frame_at(i));
    emit frameShown(_rev->frame_at(i));
    rev_i = i - 1;
    if (rev_i < 0) {
        if (loop) {
            rev_i = count - 1;
        } else {
            _stop_playback();
        }
    }
}

// ---- A new source at the same frame ----------------------------------------------------------------

void Playback::switch_source(const QString& path) {
    const int frame = _s.current_frame;
    const bool was_playing = playing;
    _stop_playback();
    open_engine(path, _s.view_pts);
    seek(frame);
    if (was_playing)
        QTimer::singleShot(REPLAY_AFTER_MS, this, [this] {
            if (!playing) toggle_play();
        });
}

void Playback::_fill_speed_menu() {
    if (!_t.speed_menu || !_t.speed_menu->isEmpty()) return;
    QMenu* menu = _t.speed_menu;
    for (const Timeline::Speed& sp : Timeline::SPEEDS()) {
        QAction* a = menu->addAction(sp.label);
        a->setCheckable(true);
        a->setData(sp.value);
        connect(a, &QAction::triggered, this, [this, v = sp.value] { _set_speed(v); });
    }
    connect(menu, &QMenu::aboutToShow, this, &Playback::_tick_speed_menu);
}

void Playback::_tick_speed_menu() {
    if (!_t.speed_menu) return;
    for (QAction* a : _t.speed_menu->actions()) a->setChecked(same_speed(a->data().toDouble(), _s.st.speed));
}

void Playback::_show_playing(bool on) {
    if (!_t.play) return;
    _t.play->setIcon(
        QIcon(look::pixmap(on ? QStringLiteral("pause") : QStringLiteral("play"), look::Tint(look::TEXT), 22)));
}

}  // namespace morvane::ui
