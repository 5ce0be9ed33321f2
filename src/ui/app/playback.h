#pragma once
// Loading and playback control: seeks, the frame pump, the forward tick,
// scrubbing, stepping, speed, reverse and loop; the reverse player.
#include <QObject>
#include <QTimer>

#include "media/media.h"

#include "ui/app/parts.h"

namespace morvane::ui {

struct ClipSession;

class Playback : public QObject {
    Q_OBJECT
public:
    static constexpr double SCRUB_INTERVAL = 0.03;  // s between seeks while scrubbing
    static constexpr int PUMP_MS = 8;               // frame pump interval

    Playback(ClipSession& s, WindowParts& p, QObject* parent = nullptr);

    void go_in();
    void go_out();
    void step(int frames);
    void toggle_play();
    void seek(int frame);
    void _pause_for_scrub();
    void _end_scrub();
    void _set_speed(double speed);
    void set_loop(bool on) { loop = on; }
    void set_reverse(bool on);
    // Shuts the old decode engine down and starts one on `path` with frame
    // times `table`, the clip's rate and the preview decode size; no seek.
    // Loading and the proxy switch (which then seeks back to the same frame).
    void open_engine(const QString& path, const media::FrameTable& table);
    void _stop_playback();
    void _set_current(int frame);
    QString _tc(int frame) const;
    double _fps() const;
    // Drops the reverse cache (and stops its job).
    void _drop_reverse();
    // Tells the decode engine to quit; returns at once.
    void shutdown();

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

private:
    ClipSession& _s;
    WindowParts& _p;
};

}  // namespace morvane::ui
