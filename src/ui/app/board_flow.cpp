/*
 * Keeps the run's list of board GIFs and carries out the panel's requests on it. add_clip accepts
 * only files of the cache folder, moves a repeated path to the end and evicts the oldest entries
 * beyond MAX_ITEMS, deleting their files. Remove and clear go through _forget, which also empties
 * the system clipboard or forgets _s.clip_file when either points at the doomed file. The panel is
 * refilled from _clips after each change, right away or when it is next opened.
 */
#include "ui/app/board_flow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QToolButton>
#include <algorithm>

#include "common/file_replace.h"
#include "common/textfmt.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/app/cleanup.h"
#include "ui/app/session.h"
#include "ui/board/board.h"
#include "ui/clipboard/clipboard.h"
#include "ui/widgets/shared_widgets.h"

namespace morvane::ui {

namespace {

// An empty path stays empty instead of being resolved against the working directory.
QString absolute(const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath(); }

bool same_file(const QString& a, const QString& b) {
    // Both sides are made absolute, so a relative and an absolute spelling of one file compare
    // equal; an empty path never matches anything.
    return !a.isEmpty() && !b.isEmpty() && absolute(a) == absolute(b);
}

}  // namespace

BoardFlow::BoardFlow(ClipSession& s, QToolButton* board_toggle, QWidget* window, QObject* parent)
    : QObject(parent), _s(s), _board_toggle(board_toggle), _window(window) {
    // The default asks with the save dialog, filtered to GIF files.
    ask_save_path = [](QWidget* parent, const QString& start) {
        return QFileDialog::getSaveFileName(parent, i18n::t("dlg.save_gif"), start, QStringLiteral("GIF (*.gif)"));
    };
}

void BoardFlow::set_panel(board::ClipboardPanel* panel) { _panel = panel; }

board::ClipboardPanel* BoardFlow::panel() const { return _panel; }

void BoardFlow::add_clip(const QString& path, const QString& spec) {
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile()) return;
    // Eviction deletes files: only the cache folder's own may be recorded.
    if (!lies_in(fi.absoluteFilePath(), settings::folders().CACHE_DIR)) return;
    const QString abs = fi.absoluteFilePath();
    // Dropping any older entry for the same file before appending makes a re-added GIF move to the
    // end instead of appearing twice.
    std::erase_if(_clips, [&](const board::Clip& c) { return same_file(c.path, abs); });
    _clips.push_back(board::Clip{abs, fi.fileName(), fi.size(), spec});
    // With MAX_ITEMS entries already kept, adding a new path gives MAX_ITEMS + 1 entries, so one
    // pass of the loop drops the front (oldest) entry.
    while (_clips.size() > static_cast<std::size_t>(board::MAX_ITEMS)) {
        // Copied by value because the erase on the next line destroys the entry the reference
        // points into.
        const QString old = _clips.front().path;
        _clips.erase(_clips.begin());
        if (_panel) _panel->stop_clip(old);
        // The clipboard's file stays: a paste must still find it.
        if (!same_file(old, _s.clip_file)) QFile::remove(old);
    }
    _refill_if_visible();
}

void BoardFlow::_open_board() {
    if (!_panel) return;
    // Raised while the toggle is switched on below, so _on_board_toggled does not refill the panel
    // a second time.
    _opening = true;
    _panel->refill(_clips);
    if (_board_toggle)
        _board_toggle->setChecked(true);
    else
        _panel->show();
    _opening = false;
}

void BoardFlow::_on_board_toggled(bool on) {
    // Only switching on refills; switching off leaves the panel's contents alone.
    if (on && !_opening && _panel) _panel->refill(_clips);
}

void BoardFlow::_board_copy(const board::Clip& clip) {
    const clipboard::Result r = clipboard::copy_gif(clip.path);
    if (!r.ok) {
        alert(_window.data(), i18n::t("dyn.copy_failed", {{"err", r.error}}));
        return;
    }
    // Recording the copied file makes add_clip's eviction keep it on disk.
    _s.clip_file = absolute(clip.path);
    _toast(i18n::t("dyn.recopied", {{"name", clip.name}}));
}

void BoardFlow::_board_save(const board::Clip& clip) {
    // Starts in the output folder under the clip's name, made unique so the suggestion does not
    // overwrite an existing file.
    const QString start = unique_path(QDir(settings::out_dir()).filePath(clip.name));
    const QString dst = ask_save_path ? ask_save_path(_window.data(), start) : QString();
    if (dst.isEmpty()) return;
    // Saved exactly as typed: no ".gif" is added to a name without it.
    const QString err = copy_into_place(clip.path, dst);  // keeps the old file on failure
    if (!err.isEmpty()) {
        alert(_window.data(), i18n::t("dyn.write_failed", {{"err", err}}));
        return;
    }
    // Remembered only after a successful copy.
    settings::remember_dir(dst);
    _toast(i18n::t("dyn.saved", {{"name", QFileInfo(dst).fileName()}}));
}

void BoardFlow::_board_remove(const board::Clip& clip) {
    _forget(clip.path, clipboard::current_file());
    if (_panel) _panel->refill(_clips);
}

void BoardFlow::_board_clear() {
    const QString on_clipboard = clipboard::current_file();
    while (!_clips.empty()) _forget(_clips.front().path, on_clipboard);
    if (_panel) _panel->refill(_clips);
    _toast(i18n::t("msg.board_cleared"));
}

void BoardFlow::_forget(QString path, const QString& on_clipboard) {
    // `path` is a copy: the entry it may come from goes first.
    std::erase_if(_clips, [&](const board::Clip& c) { return same_file(c.path, path); });
    if (_panel) _panel->stop_clip(path);
    // A paste must not offer a file that is about to go.
    if (same_file(path, on_clipboard)) clipboard::clear();
    // Once cleared, add_clip no longer spares this path when evicting.
    if (same_file(path, _s.clip_file)) _s.clip_file.clear();
    QFile::remove(path);
}

void BoardFlow::_refill_if_visible() {
    // A hidden panel is left stale; _open_board and _on_board_toggled refill it when it is shown.
    if (_panel && !_panel->isHidden()) _panel->refill(_clips);
}

void BoardFlow::_toast(const QString& text) { emit notice(text); }

}  // namespace morvane::ui
