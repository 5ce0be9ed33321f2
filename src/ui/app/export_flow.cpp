#include "ui/app/export_flow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>

#include "common/file_replace.h"
#include "common/filename.h"
#include "common/textfmt.h"
#include "common/threads.h"
#include "media/frame_grab.h"
#include "media/media.h"
#include "render/estimate.h"
#include "render/fit_run.h"
#include "settings/failure_text.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/app/session.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/video_view.h"

namespace morvane::ui {

using i18n::t;

// -------------------------------------------------------- Shared functions

QString board_spec(const render::Settings& st, int frames, double clip_fps) {
    const double fps = clip_fps > 0 ? clip_fps : ClipSession::FALLBACK_FPS;
    const double seconds = frames / fps / std::max(0.05, st.speed);
    QString line = QStringLiteral("%1p · %2 fps · %3 s")
                       .arg(st.height)
                       .arg(shortest(st.fps))
                       .arg(QString::number(seconds, 'f', 1));
    line = vn(line);
    if (st.reverse) line += QStringLiteral(" · ") + t("misc.reverse_tag");
    return line;
}

// ------------------------------------------------------------- ExportFlow

namespace {

// Cancels the running `job` and moves it to `left`, where it ends on its own
// thread without reaching `owner`.
template <class J>
void cut_loose(QObject* owner, std::shared_ptr<J>& job, std::vector<std::shared_ptr<J>>& left) {
    std::shared_ptr<J> j = std::move(job);
    j->cancel();
    QObject::disconnect(j.get(), nullptr, owner, nullptr);
    std::erase_if(left, [](const auto& k) { return k->finished(); });
    left.push_back(std::move(j));
}

// Cancels the running `job` (its reports no longer reach `owner`) and every
// one cut loose, and lets go of them all.
template <class J>
void cancel_all(QObject* owner, std::shared_ptr<J>& job, std::vector<std::shared_ptr<J>>& left) {
    if (job) {
        job->cancel();
        QObject::disconnect(job.get(), nullptr, owner, nullptr);
    }
    for (const auto& j : left) j->cancel();
    job.reset();
    left.clear();
}

}  // namespace

ExportFlow::ExportFlow(ClipSession& s, VideoView* view, QWidget* window, QObject* parent)
    : QObject(parent),
      _s(s),
      _view(view),
      _win(window),
      _preview_path(QDir(settings::folders().CACHE_DIR).filePath(QStringLiteral("preview.gif"))) {
    ask_save_path = [](QWidget* parent, const QString& title, const QString& start, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, start, filter);
    };
    put_on_clipboard = [](const QString& path) { return clipboard::copy_gif(path); };
    clear_clipboard = [] { clipboard::clear(); };
    _estimate_delay.setSingleShot(true);
    _estimate_delay.setInterval(ESTIMATE_DELAY_MS);
    connect(&_estimate_delay, &QTimer::timeout, this, &ExportFlow::_start_estimate);
}

void ExportFlow::_invalidate_preview() {
    _preview_done.reset();
    emit estimateChanged(-1);
    emit previewChanged(-1);
    // The estimate of the old settings is void at once; the new one starts
    // once the changes pause.
    _drop_estimate();
    if (_s.open()) _estimate_delay.start();
}

void ExportFlow::_drop_estimate() {
    _estimate_delay.stop();
    if (_estimate) {
        _estimate->cancel();
        disconnect(_estimate.get(), nullptr, this, nullptr);
        _estimate.reset();
    }
}

void ExportFlow::_start_estimate() {
    _drop_estimate();
    if (!_s.open()) return;
    const render::RenderRange range = _render_range();
    // Copies of the parameters and adjustments, as a render takes them.
    auto job = make_shared_job<render::EstimateJob>(
        render::EstimateRequest{_s.info->path, range.start, range.duration, _s.st, _s.grade});
    render::EstimateJob* raw = job.get();
    connect(raw, &render::EstimateJob::ready, this, [this, raw](qint64 bytes, bool) {
        // A report queued before its job was let go of changes nothing.
        if (_estimate.get() != raw) return;
        _estimate.reset();
        emit estimateChanged(bytes);
    });
    // A failed estimate leaves the formula's figure in the readout.
    connect(raw, &render::EstimateJob::failed, this, [this, raw](const QString&) {
        if (_estimate.get() == raw) _estimate.reset();
    });
    _estimate = std::move(job);
    const std::shared_ptr<render::EstimateJob> keep = _estimate;  // a start failure lets go of it
    keep->start();
}

void ExportFlow::_emit_preview() { emit previewChanged(_preview_fresh() ? QFileInfo(_preview_path).size() : -1); }

// ---- Preview key and freshness.

PreviewKey ExportFlow::_preview_key() const {
    PreviewKey k;
    if (_s.open()) k.path = _s.info->path;
    k.in = _s.in_f;
    k.out = _s.out_f;
    k.fps = _s.st.fps;
    k.width = _s.st.width;
    k.height = _s.st.height;
    k.quality = _s.st.quality;
    k.speed = _s.st.speed;
    k.reverse = _s.st.reverse;
    k.best = _s.st.best;
    k.loop = _s.st.loop;
    k.bounce = _s.st.bounce;
    k.grade = _s.grade.key();
    return k;
}

bool ExportFlow::_preview_fresh() const {
    return _preview_done && *_preview_done == _preview_key() && QFileInfo::exists(_preview_path);
}

// ---- Actions.

void ExportFlow::copy_gif(std::function<void()> after, bool to_board) {
    if (_busy()) {
        _huy_ngay();
        return;
    }
    // A paste made while the new GIF is being built must not deliver the old
    // one. Without a clip nothing is built, and whatever the user copied
    // elsewhere stays on the clipboard.
    if (_s.open() && _fit_limit() > 0) {
        clear_clipboard();
        const QString file =
            unique_path(QDir(settings::folders().CACHE_DIR).filePath(render::suggest_name(_s.info->path, _s.st)));
        _start_fit(file, true, to_board, std::move(after));
        return;
    }
    if (_s.open()) emit fitReported({});
    if (_s.open() && !_preview_fresh()) clear_clipboard();
    make_gif([this, after = std::move(after), to_board] {
        _finish_gif(to_board);
        if (after) after();
    });
}

void ExportFlow::make_gif(std::function<void()> then) {
    if (_busy()) return;
    if (!_s.open()) {
        _toast(t("msg.no_file"));
        return;
    }
    if (_preview_fresh()) {
        if (then) then();
        return;
    }
    QDir().mkpath(QFileInfo(_preview_path).absolutePath());
    _start_render(_preview_path, std::move(then), true);
}

void ExportFlow::_finish_gif(bool to_board) {
    if (!_s.open()) return;
    // The clipboard gets a file of its own, never the preview itself: the
    // next render puts a new GIF in the preview's place.
    const QString cache_dir = settings::folders().CACHE_DIR;
    const QString file = unique_path(QDir(cache_dir).filePath(render::suggest_name(_s.info->path, _s.st)));
    if (const QString err = keep_copy(_preview_path, file); !err.isEmpty()) {
        alert(_window(), t("cache.copy_failed", {{"folder", QDir::toNativeSeparators(cache_dir)}, {"err", err}}));
        return;
    }
    _clip_file(file, to_board);
}

void ExportFlow::_clip_file(const QString& file, bool to_board) {
    const clipboard::Result r = put_on_clipboard(file);
    if (!r.ok) {
        alert(_window(), t("dyn.clip_failed", {{"err", r.error}}));
        return;
    }
    _s.clip_file = file;
    if (to_board) _remember_clip(file);
    _toast(t("msg.copied"));
}

void ExportFlow::show_board() {
    if (_busy()) {
        _huy_ngay();
        return;
    }
    if (!_s.open()) {
        _open_board();
        return;
    }
    copy_gif([this] { _open_board(); }, true);
}

void ExportFlow::_open_board() { emit boardAsked(); }

void ExportFlow::export_gif() {
    if (_busy()) {
        _huy_ngay();
        return;
    }
    if (!_s.open()) {
        _toast(t("msg.no_file"));
        return;
    }
    const QString name = render::suggest_name(_s.info->path, _s.st);
    const QString folder = settings::gif_dir();
    // The same title in every language.
    QString dst = ask_save_path(_window(), t("dlg.save_gif"), unique_path(QDir(folder).filePath(name)),
                                QStringLiteral("GIF (*.gif)"));
    if (dst.isEmpty()) return;
    if (!dst.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
        // The dialog asked about replacing the name as typed, not this one:
        // an existing file under the completed name is kept.
        dst = unique_path(dst + QStringLiteral(".gif"));
    }
    settings::remember_dir(dst);
    if (_fit_limit() > 0) {
        _start_fit(dst, false, false, {});
        return;
    }
    emit fitReported({});
    if (_preview_fresh()) {
        const QString err = copy_into_place(_preview_path, dst);  // keeps the old file on failure
        if (!err.isEmpty()) {
            alert(_window(), t("dyn.write_failed", {{"err", err}}));
            return;
        }
        _on_export_done(dst, QFileInfo(dst).size());
        return;
    }
    _start_render(dst, {}, false);
}

// ---- The render.

render::RenderRange ExportFlow::_render_range() {
    const double fps = _s.fps();
    const int in = _s.in_f;
    const int out = _s.out_f;
    if (!_s.open()) return render::render_range({}, std::nullopt, in, out, fps);
    const QString& src = _s.info->path;
    if (!_clock || _clock->first != src) _clock.emplace(src, render::stream_clock(src));
    return render::render_range(_s.pts, _clock->second, in, out, fps);
}

void ExportFlow::_start_render(const QString& dst, std::function<void()> then, bool temp) {
    emit renderStarting();
    const render::RenderRange range = _render_range();
    // The source itself (never the preview proxy), with copies of the
    // parameters and adjustments taken now.
    auto job = make_shared_job<render::ExportThread>(_s.info->path, dst, range.start, range.duration, _s.st, _s.grade);
    render::ExportThread* raw = job.get();
    // A report of a job the window has let go of changes nothing.
    auto mine = [this, raw] { return _export_thread.get() == raw; };
    connect(raw, &render::ExportThread::progress, this, [this, mine](int pct) {
        if (mine()) _on_export_progress(pct);
    });
    connect(raw, &render::ExportThread::done, this,
            [this, mine, then = std::move(then), temp](const QString& path, qint64 size) {
                if (mine()) _on_render_done(path, size, then, temp);
            });
    connect(raw, &render::ExportThread::failed, this, [this, mine, raw](const QString& message) {
        if (mine()) _on_export_failed(message, raw->destination(), raw->settings().estimate_bytes(raw->duration()));
    });
    connect(raw, &render::ExportThread::cancelled, this, [this, mine] {
        if (mine()) _on_export_cancelled();
    });
    _export_thread = std::move(job);
    _render_key = _preview_key();
    _pill_pct = 0;
    _ve_lai_pill();
    emit busyChanged(true);
    // A job that cannot start reports its failure at once, which lets go of
    // it: hold it across the call.
    const std::shared_ptr<render::ExportThread> keep = _export_thread;
    keep->start();
}

long long ExportFlow::_fit_limit() const {
    const double mb = settings::get_number("fit_limit_mb", 0);
    return mb > 0 ? std::max(1LL, std::llround(mb * 1e6)) : 0;
}

void ExportFlow::_start_fit(const QString& dst, bool copy, bool to_board, std::function<void()> after) {
    emit renderStarting();
    QDir().mkpath(QFileInfo(dst).absolutePath());
    const render::RenderRange range = _render_range();
    const long long limit = _fit_limit();
    auto job = make_shared_job<render::FitJob>(
        render::EstimateRequest{_s.info->path, range.start, range.duration, _s.st, _s.grade}, dst, limit);
    render::FitJob* raw = job.get();
    auto mine = [this, raw] { return _fit.get() == raw; };
    connect(raw, &render::FitJob::progress, this, [this, mine](int pct) {
        if (mine()) _on_export_progress(pct);
    });
    connect(raw, &render::FitJob::done, this,
            [this, mine, raw, copy, to_board, after](const QString& path, qint64 size) {
                if (!mine()) return;
                const render::FitRun& r = raw->result();
                emit fitReported(
                    t("side.fit_chosen", {{"settings", render::fit_settings_text(r.chosen, r.width, r.height)}}));
                const std::function<void()> next = after;  // the end may drop the connection holding it
                _end_fit();
                if (copy)
                    _clip_file(path, to_board);
                else
                    _toast(t("dyn.exported", {{"size", human_size(size)}}));
                if (next) next();
            });
    connect(raw, &render::FitJob::cannot_fit, this, [this, mine, limit, after](qint64) {
        if (!mine()) return;
        const QString text = t("side.fit_cannot", {{"limit", human_size(limit)}});
        emit fitReported(text);
        const std::function<void()> next = after;
        _end_fit();
        _toast(text);
        if (next) next();
    });
    connect(raw, &render::FitJob::failed, this, [this, mine, dst, after](const QString& message) {
        if (!mine()) return;
        emit fitReported({});
        const std::function<void()> next = after;
        _end_fit();
        const i18n::FailureContext where{QDir::toNativeSeparators(QFileInfo(dst).absolutePath()), 0};
        alert(_window(), i18n::explain_failure(message, where));
        if (next) next();
    });
    _fit = std::move(job);
    _pill_pct = 0;
    _ve_lai_pill();
    emit busyChanged(true);
    const std::shared_ptr<render::FitJob> keep = _fit;  // a start failure lets go of it
    keep->start();
}

void ExportFlow::_end_fit() {
    _fit.reset();
    emit busyChanged(false);
}

void ExportFlow::start_job(std::shared_ptr<render::ExportThread> job) {
    if (!job) return;
    if (_export_thread) {
        _export_thread->cancel();
        _bo_lai.push_back(std::move(_export_thread));
    }
    // Whatever way the job ends, the flow lets go of it; the job itself
    // stays alive on its thread until it has finished.
    render::ExportThread* raw = job.get();
    auto forget = [this, raw] {
        if (_export_thread.get() == raw) _export_thread.reset();
        std::erase_if(_bo_lai, [raw](const auto& j) { return j.get() == raw; });
    };
    connect(raw, &render::ExportThread::done, this, forget);
    connect(raw, &render::ExportThread::failed, this, forget);
    connect(raw, &render::ExportThread::cancelled, this, forget);
    _export_thread = std::move(job);
    _export_thread->start();
}

void ExportFlow::_on_export_progress(int pct) {
    _pill_pct = std::clamp(pct, 0, 100);
    _ve_lai_pill();
}

void ExportFlow::_ve_lai_pill() { emit progress(_pill_pct); }

void ExportFlow::_end_render() {
    _export_thread.reset();
    emit busyChanged(false);
}

void ExportFlow::_on_render_done(const QString& path, qint64 size, const std::function<void()>& then, bool temp) {
    if (!temp) {
        _on_export_done(path, size);
        return;
    }
    const std::function<void()> next = then;  // `then` lives in the connection, which the end may drop
    _end_render();
    _preview_done = _render_key;
    _emit_preview();
    if (next) next();
}

void ExportFlow::_on_export_done(const QString& path, qint64 size) {
    _end_render();
    const QFileInfo fi(path);
    _toast(t("dyn.exported", {{"size", human_size(fi.exists() ? fi.size() : size)}}));
}

void ExportFlow::_huy_ngay() {
    if (_fit) {
        cut_loose(this, _fit, _fit_bo_lai);
        _end_fit();
        _toast(t("msg.cancelled"));
        return;
    }
    if (!_export_thread) return;
    cut_loose(this, _export_thread, _bo_lai);
    _invalidate_preview();
    _end_render();
    _toast(t("msg.cancelled"));
}

void ExportFlow::_on_export_cancelled() {
    _invalidate_preview();
    _end_render();
    _toast(t("msg.cancelled"));
}

void ExportFlow::_on_export_failed(const QString& message, const QString& destination, long long need_bytes) {
    // The job has removed its partial file; a temporary render may have
    // taken the preview with it.
    _invalidate_preview();
    _end_render();
    const i18n::FailureContext where{QDir::toNativeSeparators(QFileInfo(destination).absolutePath()), need_bytes};
    alert(_window(), i18n::explain_failure(message, where));
}

void ExportFlow::_remember_clip(const QString& path) {
    if (!QFileInfo::exists(path) || !_s.open()) return;
    const int frames = _s.sel_frames();
    emit clipRecorded(path, board_spec(_s.st, frames, _s.info->fps));
}

// ---- The frame grab.

void ExportFlow::capture_frame() {
    if (!_s.open()) {
        _toast(t("msg.no_file"));
        return;
    }
    // The frame is decoded on a worker; the adjustments are those of the press.
    if (_grab) _grab->cancel();
    auto job = make_shared_job<media::FrameGrab>(_s.info->path, _s.pts, _s.current_frame, _s.info->fps);
    media::FrameGrab* raw = job.get();
    const render::Grade grade = _s.grade;
    // A grab the window has let go of (a newer press, another clip) changes nothing.
    auto mine = [this, raw] { return _grab.get() == raw && _s.open() && _s.info->path == raw->path(); };
    connect(raw, &media::FrameGrab::done, this, [this, raw, mine, grade](const QImage& frame) {
        if (!mine()) return;
        const int index = raw->index();
        _grab.reset();
        _save_grab(frame, grade, index);
    });
    connect(raw, &media::FrameGrab::failed, this, [this, mine] {
        if (!mine()) return;
        _grab.reset();
        _toast(t("msg.bad_frame"));
    });
    _grab = std::move(job);
    _grab->start();
}

void ExportFlow::_save_grab(const QImage& frame, const render::Grade& grade, int index) {
    const QImage image = render::render(frame, grade);
    const QString name =
        still_name(QFileInfo(_s.info->path).completeBaseName(), timecode(index, _s.info->fps), index, _s.total - 1);
    const QString start = QDir(settings::out_dir()).filePath(name);
    QString dst = ask_save_path(_window(), t("dlg.save_image"), start, QStringLiteral("PNG (*.png);;JPEG (*.jpg)"));
    if (dst.isEmpty()) return;
    if (QFileInfo(dst).suffix().isEmpty()) dst += QStringLiteral(".png");
    settings::remember_dir(dst);
    // Through a part file: a still that fails to save leaves any earlier file of that name whole.
    const QByteArray format = QFileInfo(dst).suffix().toUpper().toLatin1();
    if (!write_into_place(
             dst, [&](const QString& part) { return image.save(part, format.constData()); }, QStringLiteral("x"))
             .isEmpty()) {
        alert(_window(), t("dyn.png_failed", {{"path", dst}}));
        return;
    }
    if (_view) _view->flash();
    _toast(t("dyn.grabbed", {{"w", image.width()}, {"h", image.height()}, {"name", QFileInfo(dst).fileName()}}));
}

void ExportFlow::shutdown() {
    // Cancel and let go: a job inside a long library call finishes that call
    // on its own thread, holding itself, and nothing here waits for it.
    cancel_all(this, _export_thread, _bo_lai);
    cancel_all(this, _fit, _fit_bo_lai);
    if (_grab) _grab->cancel();
    _grab.reset();
    _drop_estimate();
}

}  // namespace morvane::ui
