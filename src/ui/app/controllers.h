#pragma once
// The window's controllers, one per subject. Each owns its own state, timers
// and jobs, is told about user actions by the window (which wires every
// signal) and cancels its jobs in shutdown(), never waiting. The subjects
// whose behaviour comes later keep their place here as methods that do
// nothing yet, so that the window's wiring does not change when they fill in.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>

#include "render/encoder.h"

class QMainWindow;
class QSplitter;
class QWidget;

namespace morvane::ui {

struct ClipSession;

// Loading and playback control; the reverse player.
class Playback : public QObject {
    Q_OBJECT
public:
    static constexpr double SCRUB_INTERVAL = 0.03;  // s between seeks while scrubbing
    static constexpr int PUMP_MS = 8;               // frame pump interval

    explicit Playback(ClipSession& s, QObject* parent = nullptr);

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

private:
    ClipSession& _s;
};

// Proxy build, thumbnails and the cache sweep.
class MediaFeed : public QObject {
    Q_OBJECT
public:
    static constexpr int THUMB_MS = 280;       // first delay of a thumbnail pass
    static constexpr int THUMB_SOON_MS = 90;   // delay once the view has moved
    static constexpr int SWEEP_AFTER_MS = 1500;

    explicit MediaFeed(ClipSession& s, QObject* parent = nullptr);

    // Re-tiles the thumbnails soon (a resize, a load).
    void restart_thumbs() { _thumb_timer.start(); }
    // The timeline view moved: the next pass comes after 90 ms, now and later.
    void _thumbs_soon();
    void _start_thumbs();
    void _stop_proxy();
    // Deletes cache files older than a day.
    void _sweep_cache();
    // Cancels the thumbnail job.
    void shutdown();

    QTimer& thumb_timer() { return _thumb_timer; }

private:
    ClipSession& _s;
    QTimer _thumb_timer;
};

// Trim, timeline zoom and the undo history.
class TrimHistory : public QObject {
    Q_OBJECT
public:
    static constexpr double ZOOM_STEP = 1.6;

    explicit TrimHistory(ClipSession& s, QObject* parent = nullptr);

    void set_in();
    void set_out();
    void clear_trim();
    void _on_trim_changed();
    void zoom_fit();
    void zoom_by(double factor);
    void zoom_slider(int value);
    void undo();
    void redo();

    int _hist_i = -1;
    bool _restoring = false;

private:
    ClipSession& _s;
};

// Copy, Board and Export, and the frame grab. Holds the running export and
// the exports a cancel cut loose.
class ExportFlow : public QObject {
    Q_OBJECT
public:
    explicit ExportFlow(ClipSession& s, QObject* parent = nullptr);

    // Records `job` as the running export and starts it. A running one is
    // cut loose first (cancelled, kept in _bo_lai until it ends).
    void start_job(std::shared_ptr<render::ExportThread> job);
    void grab_frame();
    // Cancels the running export and every one cut loose; never waits.
    void shutdown();

    const std::shared_ptr<render::ExportThread>& export_thread() const { return _export_thread; }

private:
    ClipSession& _s;
    std::shared_ptr<render::ExportThread> _export_thread;
    std::vector<std::shared_ptr<render::ExportThread>> _bo_lai;
};

// The clip board panel and the GIFs copied during the run.
class BoardFlow : public QObject {
    Q_OBJECT
public:
    explicit BoardFlow(QObject* parent = nullptr) : QObject(parent) {}
    void _open_board();
};

// Showing and hiding the side columns, the body split and the working zones.
class Columns : public QObject {
    Q_OBJECT
public:
    static constexpr int RIGHT_W = 416;  // initial width of the right column
    static constexpr int TRUOT_MS = 220; // column slide

    Columns(QSplitter* body, QWidget* right, QObject* parent = nullptr);

    // A zone ("xem", "preset", "grade", "board") and the widget it covers.
    void add_zone(const QString& zone, QWidget* root);
    // The zone of the widget `obj` lies in, or empty text.
    QString _vung_cua(const QObject* obj) const;
    void _dat_vung(const QString& zone);
    const QString& vung() const { return _vung; }

    // A right-hand tier shown or hidden by its toggle.
    void set_column(QWidget* column, bool on);
    // Splits the body: the centre takes what the right column leaves.
    void _fit_body();

    int _right_w = RIGHT_W;

private:
    QPointer<QSplitter> _body;
    QPointer<QWidget> _right;
    std::vector<std::pair<QString, QPointer<QWidget>>> _zones;
    QString _vung = QStringLiteral("xem");
};

// The menu bar and the keyboard shortcuts; the preferences dialog.
class Menus : public QObject {
    Q_OBJECT
public:
    explicit Menus(QObject* parent = nullptr) : QObject(parent) {}
    void _build_menubar(QMainWindow* window);
    void _install_shortcuts(QMainWindow* window);
    // Opens the preferences on `page` ("out", "about").
    void open_prefs(const QString& page);
};

// The release check and the in-app update dialogs.
class UpdateFlow : public QObject {
    Q_OBJECT
public:
    static constexpr int CHECK_AFTER_MS = 6000;

    explicit UpdateFlow(QObject* parent = nullptr) : QObject(parent) {}
    // The automatic check is on, the updater works here and a check is due.
    static bool due();
    void check_update(bool manual);
};

}  // namespace morvane::ui
