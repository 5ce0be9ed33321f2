#pragma once
// Copy GIF, Board and Export GIF, and the frame grab.
//
// Copy and Board share one temporary GIF, "preview.gif" in the cache folder,
// reused while nothing that shapes the GIF has changed (the preview key);
// Export reuses it too. One render runs at a time. While it runs Copy GIF is
// its Cancel button, and a cancel is immediate: the window lets go of the job
// at once (it goes on the left-behind list) and the job ends on its own
// thread, unable to reach the window or the newer preview.
//
// Every change that shapes the GIF reaches _invalidate_preview through the
// controllers' gifChanged(), wired by the window; what the flow's state means
// for the settings column, the pill and playback goes out by busyChanged,
// previewChanged, progress and renderStarting. GUI thread only; the render
// runs on its ExportThread.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "render/encoder.h"
#include "render/grade.h"
#include "render/range.h"
#include "ui/clipboard/clipboard.h"

class QImage;
class QWidget;

namespace morvane::media {
class FrameGrab;
}
namespace morvane::render {
class EstimateJob;
class FitJob;
}  // namespace morvane::render

namespace morvane::ui {

struct ClipSession;
class VideoView;

// Everything that makes two renders give the same GIF.
struct PreviewKey {
    QString path;  // empty without a clip
    int in = 0;
    int out = 0;
    double fps = 0.0;
    int width = 0;
    int height = 0;
    int quality = 0;
    double speed = 1.0;
    bool reverse = false;
    bool best = false;
    int loop = 0;
    bool bounce = false;
    render::Grade::Key grade{};
    friend bool operator==(const PreviewKey&, const PreviewKey&) = default;
};

// The board's one-line description of a copied GIF ("720p · 12,5 fps · 3,2 s",
// plus " · reversed" when reversed): `frames` selected frames of a clip at
// `clip_fps`, played at the speed of `st`.
QString board_spec(const render::Settings& st, int frames, double clip_fps);

class ExportFlow : public QObject {
    Q_OBJECT
public:
    static constexpr int TOAST_MS = 2200;

    // `window`: the parent of the flow's dialogs.
    ExportFlow(ClipSession& s, VideoView* view, QWidget* window, QObject* parent = nullptr);

    // ---- Actions.
    // Copy GIF: while busy cancels the render; otherwise empties the clipboard
    // when the preview is stale, builds or reuses the preview and puts a named
    // copy of it on the clipboard, then runs `after` (also when that failed).
    // `to_board` also records the copy on the board.
    void copy_gif(std::function<void()> after = {}, bool to_board = false);
    // Export GIF (a C++ keyword stands in the way of the plain name).
    void export_gif();
    void show_board();
    // The frame grab: the frame under the playhead is decoded on a worker,
    // then adjusted, asked a name for and saved.
    void capture_frame();
    // Builds the preview GIF, or takes it as it is when fresh, then runs `then`.
    void make_gif(std::function<void()> then);

    // Records `job` as the running export and starts it. A running one is
    // cut loose first (cancelled, kept in _bo_lai until it ends).
    void start_job(std::shared_ptr<render::ExportThread> job);
    // The size measured on the picture for what the window would export
    // now: the previous estimate is cancelled and a new one started (lowest
    // priority); estimateChanged says -1 at once and the bytes when ready.
    void _start_estimate();
    // A change waits this long for the next before it is measured: a slider
    // dragged or IN stepped along starts one estimate, not one per step.
    static constexpr int ESTIMATE_DELAY_MS = 300;
    // Whether a change waits to be measured.
    bool estimate_pending() const { return _estimate_delay.isActive(); }
    const std::shared_ptr<render::EstimateJob>& estimate_job() const { return _estimate; }

    // Cancels the running export and every one cut loose; never waits.
    void shutdown();

    // ---- State.
    bool _busy() const { return _export_thread || _fit; }
    // The "Fit under" limit in bytes, 0 when off.
    long long _fit_limit() const;
    const std::shared_ptr<render::FitJob>& fit_job() const { return _fit; }
    const std::vector<std::shared_ptr<render::FitJob>>& fit_left_behind() const { return _fit_bo_lai; }
    PreviewKey _preview_key() const;
    bool _preview_fresh() const;
    void _invalidate_preview();
    const QString& preview_path() const { return _preview_path; }
    const std::shared_ptr<render::ExportThread>& export_thread() const { return _export_thread; }
    const std::vector<std::shared_ptr<render::ExportThread>>& left_behind() const { return _bo_lai; }
    int pill_percent() const { return _pill_pct; }

    // ---- Steps.
    void _start_render(const QString& dst, std::function<void()> then, bool temp);
    // The range IN..OUT on the source's clock (start and length in seconds).
    render::RenderRange _render_range();
    void _on_export_progress(int pct);
    void _end_render();
    void _on_render_done(const QString& path, qint64 size, const std::function<void()>& then, bool temp);
    void _on_export_done(const QString& path, qint64 size);
    void _huy_ngay();
    void _on_export_cancelled();
    // `destination` and `need_bytes` (about how large the GIF would be) say where and how much in the message.
    void _on_export_failed(const QString& message, const QString& destination, long long need_bytes);
    void _finish_gif(bool to_board);
    // Puts `file` (a GIF of its own) on the clipboard, and on the board with `to_board`.
    void _clip_file(const QString& file, bool to_board);
    // With a limit set: the fit job writes `dst` under it; `copy` then puts
    // it on the clipboard. `after` runs however the job ends, except cancelled.
    void _start_fit(const QString& dst, bool copy, bool to_board, std::function<void()> after);
    void _end_fit();
    void _remember_clip(const QString& path);
    void _open_board();
    void _ve_lai_pill();

    // ---- Seams (tests replace them).
    // The save dialog: answers the chosen path, empty when dismissed.
    std::function<QString(QWidget* parent, const QString& title, const QString& start, const QString& filter)>
        ask_save_path;
    // The clipboard bridge.
    std::function<clipboard::Result(const QString& path)> put_on_clipboard;
    std::function<void()> clear_clipboard;

signals:
    // A copied GIF to keep on the board, with its one-line description.
    void clipRecorded(const QString& path, const QString& spec);
    // The board is to be refilled and shown.
    void boardAsked();
    // A render started (true) or ended in any way (false).
    void busyChanged(bool busy);
    // The preview GIF became fresh (its size in bytes) or stale (-1).
    void previewChanged(qint64 fresh_bytes);
    // The measured estimate of the stale preview arrived (bytes), or is
    // being made again (-1).
    void estimateChanged(qint64 bytes);
    // The running render's progress, 0 at its start.
    void progress(int percent);
    // A render is about to start (playback stops for it).
    void renderStarting();
    // What the last fitted export came to (settings chosen, or that it
    // cannot fit); empty when a plain export ran.
    void fitReported(const QString& text);
    // A short message for the user.
    void notice(const QString& text);

private:
    QWidget* _window() const { return _win; }
    void _toast(const QString& text) { emit notice(text); }
    void _emit_preview();
    void _drop_estimate();  // cancels the estimate running or waiting, if any
    void _save_grab(const QImage& frame, const render::Grade& grade, int index);

    ClipSession& _s;
    VideoView* _view;
    QWidget* _win;
    QString _preview_path;
    std::shared_ptr<render::ExportThread> _export_thread;
    std::vector<std::shared_ptr<render::ExportThread>> _bo_lai;
    std::shared_ptr<render::FitJob> _fit;                      // the export under a limit, if one runs
    std::vector<std::shared_ptr<render::FitJob>> _fit_bo_lai;  // cancelled, still ending
    std::shared_ptr<render::EstimateJob> _estimate;            // the estimate being measured, if any
    QTimer _estimate_delay;                   // single shot: the quiet time before a change is measured
    std::shared_ptr<media::FrameGrab> _grab;  // the still grab being decoded, if any
    std::optional<PreviewKey> _preview_done;
    PreviewKey _render_key;
    int _pill_pct = 0;
    // The source's clock, read once per source path.
    std::optional<std::pair<QString, std::optional<render::StreamClock>>> _clock;
};

}  // namespace morvane::ui
