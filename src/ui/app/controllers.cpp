/*
 * Controllers that share one ClipSession by reference, each owning its own timers or jobs. Those
 * with a shutdown stop their timers or cancel their jobs there. ExportFlow keeps the running
 * export, and any export it has replaced, referenced until that job reports an end. A Columns here
 * gives the left slot 0, the right column a set width while it shows, and the centre the rest.
 */
#include "ui/app/controllers.h"

#include <QDateTime>
#include <QSplitter>
#include <QWidget>
#include <algorithm>

#include "common/threads.h"
#include "media/proxy.h"
#include "settings/settings.h"
#include "ui/app/session.h"
#include "update/updater.h"

namespace morvane::ui {

// ---- Playback --------------------------------------------------------------------------

Playback::Playback(ClipSession& s, QObject* parent) : QObject(parent), _s(s) {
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
// The flag is written straight into the session's state.
void Playback::set_reverse(bool on) { _s.st.reverse = on; }
void Playback::_drop_reverse() {}

// Only timers and play flags are reset; the session state is left as it is.
void Playback::shutdown() {
    play_timer.stop();
    pump_timer.stop();
    playing = false;
    play_rev = false;
}

// ---- MediaFeed -------------------------------------------------------------------------

MediaFeed::MediaFeed(ClipSession& s, QObject* parent) : QObject(parent), _s(s) {
    // Single-shot: each start schedules one _start_thumbs, and restarting before it fires pushes
    // it back.
    _thumb_timer.setSingleShot(true);
    _thumb_timer.setInterval(THUMB_MS);
    connect(&_thumb_timer, &QTimer::timeout, this, &MediaFeed::_start_thumbs);
}

void MediaFeed::_thumbs_soon() {
    // The shorter interval replaces THUMB_MS for this start and every later one.
    _thumb_timer.setInterval(THUMB_SOON_MS);
    _thumb_timer.start();
}

void MediaFeed::_start_thumbs() {}
void MediaFeed::_stop_proxy() {}

void MediaFeed::_sweep_cache() {
    // Passes the cache folder and the current time to media::sweep_cache.
    media::sweep_cache(settings::folders().CACHE_DIR, QDateTime::currentDateTime());
}

void MediaFeed::shutdown() { _thumb_timer.stop(); }

// ---- TrimHistory -------------------------------------------------------------------------

TrimHistory::TrimHistory(ClipSession& s, QObject* parent) : QObject(parent), _s(s) {}

void TrimHistory::set_in() {}
void TrimHistory::set_out() {}
void TrimHistory::clear_trim() {}
void TrimHistory::_on_trim_changed() {}
void TrimHistory::zoom_fit() {}
void TrimHistory::zoom_by(double) {}
void TrimHistory::zoom_slider(int) {}
void TrimHistory::undo() {}
void TrimHistory::redo() {}

// ---- ExportFlow ---------------------------------------------------------------------------

ExportFlow::ExportFlow(ClipSession& s, QObject* parent) : QObject(parent), _s(s) {}

void ExportFlow::start_job(std::shared_ptr<render::ExportThread> job) {
    // A null job is ignored. A running job is cancelled and moved to _bo_lai, so it stays
    // referenced until its own end signal arrives.
    if (!job) return;
    if (_export_thread) {
        _export_thread->cancel();
        _bo_lai.push_back(std::move(_export_thread));
    }
    // Whatever way the job ends, the flow lets go of it; the job itself
    // stays alive on its thread until it has finished.
    render::ExportThread* raw = job.get();
    // Compares raw pointers, so the job is dropped from whichever place holds it. With `this` as
    // context, the lambda runs in the flow's thread and never after the flow is destroyed.
    auto forget = [this, raw] {
        if (_export_thread.get() == raw) _export_thread.reset();
        std::erase_if(_bo_lai, [raw](const auto& j) { return j.get() == raw; });
    };
    connect(raw, &render::ExportThread::done, this, forget);
    connect(raw, &render::ExportThread::failed, this, forget);
    connect(raw, &render::ExportThread::cancelled, this, forget);
    // The end signals are connected before start, so no end is missed.
    _export_thread = std::move(job);
    _export_thread->start();
}

void ExportFlow::grab_frame() {}

void ExportFlow::shutdown() {
    // Cancel and let go: a job inside a long library call finishes that call
    // on its own thread, holding itself, and nothing here waits for it.
    if (_export_thread) _export_thread->cancel();
    for (const auto& j : _bo_lai) j->cancel();
    _export_thread.reset();
    _bo_lai.clear();
}

// ---- BoardFlow ------------------------------------------------------------------------------

void BoardFlow::_open_board() {}

// ---- Columns -------------------------------------------------------------------------------

Columns::Columns(QSplitter* body, QWidget* right, QObject* parent) : QObject(parent), _body(body), _right(right) {}

void Columns::add_zone(const QString& zone, QWidget* root) { _zones.emplace_back(zone, root); }

QString Columns::_vung_cua(const QObject* obj) const {
    // Walks up from the object through its parents; the first ancestor that is a zone root wins,
    // and zones are tried in the order they were added.
    for (const QObject* o = obj; o; o = o->parent())
        for (const auto& [zone, root] : _zones)
            if (root && root == o) return zone;
    return {};
}

void Columns::_dat_vung(const QString& zone) { _vung = zone; }

void Columns::set_column(QWidget* column, bool on) {
    if (!column || !_right) return;
    // The right column shows while any of its direct children other than splitter handles is not
    // hidden.
    column->setVisible(on);
    // The right column shows while any of its tiers does.
    bool any = false;
    for (QWidget* tier : _right->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!tier->isHidden() && tier->inherits("QSplitterHandle") == false) any = true;
    _right->setVisible(any);
    _fit_body();
}

void Columns::_fit_body() {
    // Example: width 1200 with the right column shown at 416 gives {0, 784, 416}.
    if (!_body || _body->count() < 3) return;
    const int total = _body->width();
    if (total <= 0) return;
    const int right = (_right && !_right->isHidden()) ? _right_w : 0;
    _body->setSizes({0, std::max(0, total - right), right});
}

// ---- Menus, updates ---------------------------------------------------------------------------

void Menus::_build_menubar(QMainWindow*) {}
void Menus::_install_shortcuts(QMainWindow*) {}
void Menus::open_prefs(const QString&) {}

bool UpdateFlow::due() {
    // All three must hold, and the setting defaults to true. Because && short-circuits, the update
    // functions are not called once the setting is off.
    return settings::get_bool("auto_update_check", true) && update::enabled() && update::check_due();
}

void UpdateFlow::check_update(bool) {}

}  // namespace morvane::ui
