#pragma once
// Loading and playback control: seeks, the frame pump, the forward tick,
// scrubbing, stepping, speed, reverse and loop. Reverse playback shows the
// frames of a reverse cache on the same play timer; the cache comes from the
// reverse player (asked by reverseWanted, handed over to play_reverse_frames).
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

class QLabel;
class QMenu;
class QToolButton;

namespace morvane::media {
class ReverseCache;
}

namespace morvane::ui {

struct ClipSession;
class Timeline;
class VideoView;

// The transport bar's widgets that playback keeps in step.
struct TransportWidgets {
    QLabel* timecode = nullptr;
    QLabel* timecode_total = nullptr;
    QToolButton* play = nullptr;
    QToolButton* speed_btn = nullptr;
    QMenu* speed_menu = nullptr;
};

class Playback : public QObject {
    Q_OBJECT
public:
    static constexpr double SCRUB_INTERVAL = 0.03;  // s between seeks while scrubbing
    static constexpr int PUMP_MS = 8;               // frame pump interval
    static constexpr int IDLE_LIMIT = 180;          // empty pump ticks before the pump stops
    static constexpr int EOF_RESTART_MS = 30;       // delay before playing again from IN at the end of the file
    static constexpr int REPLAY_AFTER_MS = 60;      // playback picks up again on a new source

    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    Playback(ClipSession& s, VideoView* view, Timeline* timeline, TransportWidgets transport,
             QObject* parent = nullptr);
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
    // The preview moves onto `path` (the proxy, whose frame times are now the
    // session's view_pts) at the same frame; a running playback goes on there.
    void switch_source(const QString& path);
    void _stop_playback();
    void _set_current(int frame);
    // The time at which a frame starts, "0:02.15".
    QString _tc(int frame) const;
    // The clip's true rate; 25 without a clip.
    double _fps() const;
    // The play tick for the clip's rate and the export speed, in ms.
    int play_interval() const;
    // Forgets the reverse frames; reverseDropped() has the cache dropped too.
    void _drop_reverse();
    // The reverse cache of the current range is ready: plays it backwards.
    void play_reverse_frames(const std::shared_ptr<media::ReverseCache>& frames);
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
    // The frames reverse playback shows, if any.
    const std::shared_ptr<media::ReverseCache>& reverse_frames() const { return _rev; }
    bool dragging() const { return _dragging; }
    std::optional<int> pending_seek() const { return _pending_seek; }

    QTimer play_timer;  // forward playback tick; its interval is set at each start
    QTimer pump_timer;  // 8 ms frame pump
    int gen = 0;
    bool playing = false;
    bool play_rev = false;
    bool loop = true;
    int rev_i = 0;  // index into the reverse frames of the next reverse tick

signals:
    // The export's range, speed or direction changed: the preview GIF is stale
    // and the readout must be refreshed.
    void gifChanged();
    // A picture reached the video view (the frame number it shows).
    void frameShown(int frame);
    // The engine of the open clip ended, or reached the end of the file,
    // before a single picture came out: the decoder cannot read this clip.
    void noPicture(const QString& path);
    // Reverse playback needs the range's frames at `w`×`h`.
    void reverseWanted(int w, int h);
    // The reverse frames are forgotten (the range or the clip changed).
    void reverseDropped();
    // The user scrubs the timeline (true) or let go (false).
    void scrubbing(bool on);
    // A user edit of the cut (speed, direction, a scrub's end) is complete.
    void editCommitted();
    // A short message for the user.
    void notice(const QString& text);

private:
    // Shows a decoded picture in the video view.
    void _show(const media::PlaybackFrame& f);
    // The engine delivered nothing for its clip and never will.
    bool _engine_gave_up() const;
    void _re_anchor(int frame);
    void _start_reverse_timer();
    // One tick of reverse playback (the play timer, while reverse plays).
    void _tick_reverse();

    ClipSession& _s;
    VideoView* _view;
    Timeline* _timeline;
    TransportWidgets _t;
    std::unique_ptr<media::PlaybackEngine> _engine;
    QString _engine_path;
    std::shared_ptr<media::ReverseCache> _rev;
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
