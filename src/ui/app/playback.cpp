#include "ui/app/playback.h"

#include "ui/app/session.h"

namespace morvane::ui {

Playback::Playback(ClipSession& s, WindowParts& p, QObject* parent) : QObject(parent), _s(s), _p(p) {
    pump_timer.setInterval(PUMP_MS);
}

void Playback::go_in() {}
void Playback::go_out() {}
void Playback::step(int) {}
void Playback::toggle_play() {}
void Playback::seek(int) {}
void Playback::_pause_for_scrub() {}
void Playback::_end_scrub() {}
void Playback::_set_speed(double) {}
void Playback::set_reverse(bool on) { _s.st.reverse = on; }
void Playback::_drop_reverse() {}
void Playback::open_engine(const QString&, const media::FrameTable&) {}
void Playback::_stop_playback() {}
void Playback::_set_current(int) {}
QString Playback::_tc(int) const { return {}; }
double Playback::_fps() const { return 25.0; }

void Playback::shutdown() {
    play_timer.stop();
    pump_timer.stop();
    playing = false;
    play_rev = false;
}

}  // namespace morvane::ui
