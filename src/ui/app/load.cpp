// Opening a clip: the window's one flow that crosses every subject, run in
// its steps in order. Reading the file runs on a worker, so a damaged or huge
// file never freezes the window; everything after it runs here, in order,
// when the result arrives.
#include "ui/app/load.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <utility>

#include "common/threads.h"
#include "media/clip_reader.h"
#include "settings/failure_text.h"
#include "settings/i18n.h"
#include "ui/app/adjust_column.h"
#include "ui/app/chrome.h"
#include "ui/app/columns.h"
#include "ui/app/export_flow.h"
#include "ui/app/mainwindow.h"
#include "ui/app/media_feed.h"
#include "ui/app/overlays.h"
#include "ui/app/playback.h"
#include "ui/app/settings_column.h"
#include "ui/app/trim_history.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/video_view.h"

namespace morvane::ui {

using i18n::t;
using media::ClipReader;
using media::DecodeCheck;
using morvane::OpenError;
using morvane::OpenProblem;

namespace {

// The dialog's text for a file that did not open: the name of the file (the
// whole path when there is nothing there), what is wrong with it and what to do.
QString unreadable_text(const OpenError& e, const QString& path) {
    const QString shown =
        e.problem() == OpenProblem::Missing ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName();
    return i18n::open_failure_text(e, shown);
}

}  // namespace

const QString& OPEN_FILTER() {
    static const QString filter =
        t("dlg.video_kinds") +
        QStringLiteral(" (*.mov *.mp4 *.m4v *.mxf *.mkv *.avi *.webm *.mpg *.mpeg *.ts *.mts *.m2ts *.wmv *.flv);;") +
        t("dlg.all_files");
    return filter;
}

// ---- The window's flow --------------------------------------------------------------------------

void MainWindow::open_dialog() {
    const QString dir = _s.open() ? QFileInfo(_s.info->path).absolutePath() : QDir::homePath();
    const QString title = t("dlg.open_video");
    const QString path = _ask_open_path ? _ask_open_path(this, title, dir, OPEN_FILTER())
                                        : QFileDialog::getOpenFileName(this, title, dir, OPEN_FILTER());
    if (!path.isEmpty()) load(path);
}

void MainWindow::load(const QString& path, std::optional<std::pair<int, int>> range) {
    // 1. A missing file changes nothing but says so.
    if (path.isEmpty()) return;
    if (!QFileInfo::exists(path)) {
        alert(this, unreadable_text(OpenError(OpenProblem::Missing, QString()), path));
        return;
    }
    // 2. Stop playback.
    _playback->_stop_playback();
    // 3. The chip says the file is being read; a read still running for an
    // earlier choice is given up.
    set_status(t("msg.reading"), QStringLiteral("busy"));
    if (_reader) _reader->cancel();
    // 4. Probe, frame table and the true rate, on a worker.
    auto job = make_shared_job<ClipReader>(path);
    ClipReader* raw = job.get();
    connect(raw, &ClipReader::done, this, [this, raw] {
        if (_reader.get() != raw) return;
        const std::shared_ptr<ClipReader> j = std::move(_reader);
        _on_clip_read(j);
    });
    connect(raw, &ClipReader::failed, this, [this, raw](const QString& text) {
        if (_reader.get() != raw) return;
        const OpenError e = raw->failure().value_or(OpenError(OpenProblem::Undecodable, text));
        const QString path = raw->path();
        _reader.reset();
        _reader_range.reset();
        _on_read_failed(unreadable_text(e, path));
    });
    _reader = job;
    _reader_range = range;
    job->start();
}

void MainWindow::_on_read_failed(const QString& text) {
    // The previous clip, if any, stays open as it was: nothing of the session
    // was touched before the file had been read and its first picture decoded.
    // The chip goes back to what it showed: nothing over an open clip.
    if (_s.open())
        set_status(QString());
    else
        set_status(t("bar.ready"), QStringLiteral("ok"));
    alert(this, text);
}

void MainWindow::_on_clip_read(const std::shared_ptr<ClipReader>& job) {
    const QString& path = job->path();
    const std::optional<std::pair<int, int>> range = std::exchange(_reader_range, std::nullopt);
    // The old clip may have been played while the file was read.
    _playback->_stop_playback();
    // 5. The window's file.
    setWindowFilePath(path);
    // 6. The reverse cache belongs to the old clip.
    _playback->_drop_reverse();
    if (_check) _check->cancel();
    _check.reset();
    // 7. Adjustments back to neutral, crop dragging off.
    _grade_col->reset_for_load();
    // 8. The clip's record.
    _s.info = job->info();
    _s.pts = job->table();
    _s.view_pts = _s.pts;
    _s.view_path = path;
    _s.total = media::frame_count(*_s.info, _s.pts);
    _s.current_frame = 0;
    _s.reset_range();
    // 9. A new engine on the file.
    _playback->open_engine(path, _s.pts);
    // 10. Meta line, name, chip.
    _chrome->clip_meta->setText(_s.info->spec_line());
    _place_overlay();
    set_status(QString());
    // 11. The timeline: the whole clip selected, zoom 1, and the zoom slider with it.
    _timeline->set_clip(_s.total, _playback->_fps(), _s.info->aspect());
    {
        const QSignalBlocker block(_chrome->zoom_slider);
        _chrome->zoom_slider->setValue(0);
    }
    // 12. Size list and preset: the current one, or the default after hand edits.
    _side_col->_fill_dim_combo();
    _side_col->_pick_preset(_s.preset_key.isEmpty() ? SettingsColumn::_preset_default() : _s.preset_key);
    // 13. Thumbnails and the proxy build.
    _feed->restart_thumbs();
    _feed->start_proxy();
    // 14. The first frame; a range given with the path (a relaunch) goes on
    // the timeline first and the playhead to its IN.
    if (range) {
        _history->set_range(range->first, range->second);
        _playback->seek(_s.in_f);
    } else {
        _playback->seek(0);
    }
    // 15. The range reaction and a fresh undo history.
    _history->_on_trim_changed();
    _history->_reset_history();
    // 16. Name, focus, working zone.
    _s.clip_name = _s.info->name;
    _chrome->clip_name->setToolTip(_s.info->name);
    _place_overlay();
    _view->setFocus();
    _columns->_dat_vung(QStringLiteral("xem"));
}

void MainWindow::_on_no_picture(const QString& path) {
    if (!_s.open() || path != _s.info->path) return;  // not the clip's own file (a proxy)
    _close_clip();
    if (_check) _check->cancel();
    auto job = make_shared_job<DecodeCheck>(path);
    DecodeCheck* raw = job.get();
    connect(raw, &DecodeCheck::reason, this, [this, raw](const QString& text) {
        if (_check.get() != raw) return;
        const OpenError e = raw->failure().value_or(OpenError(OpenProblem::Undecodable, text));
        const QString path = raw->path();
        _check.reset();
        alert(this, unreadable_text(e, path));
    });
    _check = job;
    job->start();
}

void MainWindow::_close_clip() {
    _playback->close_engine();
    _playback->_drop_reverse();
    _feed->_stop_proxy();
    _feed->shutdown();
    _s.info.reset();
    _s.pts.clear();
    _s.view_pts.clear();
    _s.view_path.clear();
    _s.total = 0;
    _s.reset_range();
    _s.clip_name.reset();
    setWindowFilePath(QString());
    _view->set_image(QImage());
    _chrome->clip_name->setText(t("bar.no_file"));
    _chrome->clip_name->setToolTip(QString());
    _chrome->clip_meta->setText(t("bar.drop_hint"));
    _place_overlay();
    _timeline->set_clip(0, _playback->_fps(), 16.0 / 9.0);
    _playback->_set_current(0);
}

}  // namespace morvane::ui
