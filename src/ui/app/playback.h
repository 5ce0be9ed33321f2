#pragma once
// Loading and playback control: seeks, the frame pump, the forward tick,
// scrubbing, stepping, speed, reverse and loop. The reverse player
// (reverse_player.h) is owned here and shares the play timer.
//
// Everything runs on the GUI thread. The decode engine is talked to only
// through its command queue, its bounded frame queue and its end-of-file flag.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "media/media.h"
#include "media/playback.h"

#include "ui/app/parts.h"

namespace morvane::ui {

struct ClipSession;
class ReversePlayer;

class Playback : public QObject {
    Q_OBJECT
public:
    static constexpr double SCRUB_INTERVAL = 0.03;  // s between seeks while scrubbing
    static constexpr int PUMP_MS = 8;               // frame pump interval
    static constexpr int IDLE_LIMIT = 180;          // empty pump ticks before the pump stops
    static constexpr int EOF_RESTART_MS = 30;       // delay before playing again from IN at the end of the file
    static constexpr double FALLBACK_FPS = 25.0;    // the rate without a clip

    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    Playback(ClipSession& s, WindowParts& p, QObject* parent = nullptr);
    ~Playback() override;

    void go_in();
    void go_out();
    void step(int frames);
    void toggle_play();
    void seek(int frame);
    void _pause_for_scrub();
    void _end_scrub();
    void _set_speed(double speed);
    void set_loop(bool on) { loop = on; }
    // The export's reverse flag (the reverse toggle, R, undo).
    void set_reverse(bool on);
    // Shuts the old decode engine down and starts one on `path` with frame
    // times `table`, the clip's rate and the preview decode size; no seek.
    // Loading and the proxy switch (which then seeks back to the same frame).
    void open_engine(const QString& path, const media::FrameTable& table);
    // Shuts the engine down and forgets it (a clip that could not be shown).
    void close_engine();
    void _stop_playback();
    void _set_current(int frame);
    QString _tc(int frame) const;
    // The clip's true rate; 25 without a clip.
    double _fps() const;
    // The play tick for the clip's rate and the export speed, in ms.
    int play_interval() const;
    // Drops the reverse cache (and stops its job).
    void _drop_reverse();
    // Tells the decode engine to quit; returns at once.
    void shutdown();
    // Fills the transport bar's speed menu (once, when the window wires it).
    void _fill_speed_menu();
    // Ticks the speed menu's item of the current speed (before it opens).
    void _tick_speed_menu();
    // The play button's icon: the pause or the play pixmap.
    void _show_playing(bool on);

    // The frame pump and the forward tick (timers call them; tests may too).
    void _pump_frames();
    void _on_tick();

    // Tests and benchmarks drive time themselves.
    void set_clock(Clock clock) { _now = std::move(clock); }
    double now() const { return _now(); }

    media::PlaybackEngine* engine() const { return _engine.get(); }
    ReversePlayer& reverse() const { return *_rev; }
    bool dragging() const { return _dragging; }
    std::optional<int> pending_seek() const { return _pending_seek; }

    QTimer play_timer;  // forward playback tick; its interval is set at each start
    QTimer pump_timer;  // 8 ms frame pump
    int gen = 0;
    bool playing = false;
    bool play_rev = false;
    bool loop = true;

signals:
    // The export's range, speed or direction changed: the preview GIF is stale
    // and the readout must be refreshed.
    void gifChanged();
    // A picture reached the video view (the frame number it shows).
    void frameShown(int frame);
    // The engine of the open clip ended, or reached the end of the file,
    // before a single picture came out: the decoder cannot read this clip.
    void noPicture(const QString& path);

private:
    // Shows a decoded picture in the video view.
    void _show(const media::PlaybackFrame& f);
    // The engine delivered nothing for its clip and never will.
    bool _engine_gave_up() const;
    void _re_anchor(int frame);

    ClipSession& _s;
    WindowParts& _p;
    std::unique_ptr<media::PlaybackEngine> _engine;
    QString _engine_path;
    ReversePlayer* _rev;
    Clock _now;
    bool _dragging = false;
    std::optional<int> _pending_seek;
    double _last_seek_at = -1e9;
    double _play_t0 = 0.0;
    int _play_from = 0;
    int _pump_idle = 0;
    // A frame of the running playback taken from the queue before the clock
    // reached it: shown by a later tick, so playback never runs ahead.
    std::optional<media::PlaybackFrame> _early;
    // A catch-up jump was sent and its first picture has not come yet.
    bool _jumping = false;
    // No picture of the current engine has been shown yet.
    bool _awaiting_first = false;
};

}  // namespace morvane::ui
