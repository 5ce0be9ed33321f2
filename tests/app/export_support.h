#pragma once
// The real window with a clip open, for the tests of the settings column and
// the export flow: the clip is opened the way loading does it (probe, frame
// table, timeline, size chooser, preset), and the flow's dialogs and the
// clipboard are replaced by recorders.
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "window_support.h"

#include "media/media.h"
#include "render/fit_run.h"
#include "settings/settings.h"
#include "ui/app/export_flow.h"
#include "ui/app/overlays.h"
#include "ui/app/settings_column.h"

namespace app_test {

namespace ui = morvane::ui;

// Picks the preset `key` as a press on its card does.
inline void pick_preset(ui::SettingsColumn& col, const QString& key) {
    for (ui::PresetCard* card : col.cards)
        if (card->preset().key == key) return void(emit card->picked(key));
    ADD_FAILURE() << "no preset card " << key.toStdString();
}

// Opens `path` in the window: the session filled from the probe and the frame
// table, the timeline set to the whole clip, the size chooser rebuilt and the
// current preset (or the default one) applied.
inline void open_clip(MainWindow& w, const QString& path) {
    ui::ClipSession& s = w.session();
    morvane::media::MediaInfo info = morvane::media::probe(path);
    morvane::media::FrameTable table = morvane::media::probe_pts(path);
    morvane::media::settle_fps(info, table);
    s.total = morvane::media::frame_count(info, table);
    s.info = info;
    s.pts = table;
    s.view_pts = table;
    s.current_frame = 0;
    s.reset_range();  // the whole clip, as a load selects it
    s.clip_name = info.name;
    w.timeline()->set_clip(s.total, info.fps, info.aspect());
    ui::SettingsColumn* col = &w.settings_column();
    col->_fill_dim_combo();
    col->_pick_preset(s.preset_key.isEmpty() ? ui::SettingsColumn::_preset_default() : s.preset_key);
}

class FlowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ui::ExportFlow& f = flow();
        f.put_on_clipboard = [this](const QString& path) {
            on_clipboard << path;
            return clipboard_answer;
        };
        f.clear_clipboard = [this] { ++clears; };
        QObject::connect(&f, &ui::ExportFlow::busyChanged, w.get(), [this](bool b) { busy = b; });
        f.ask_save_path = [this](QWidget*, const QString& title, const QString& start, const QString& filter) {
            asked << QStringList{title, start, filter};
            return answer_path;
        };
    }
    void TearDown() override {
        // Jobs cut loose end on their own; wait for them so that no test's
        // files are written while the next test runs.
        std::vector<std::shared_ptr<morvane::Job>> jobs(flow().left_behind().begin(), flow().left_behind().end());
        jobs.insert(jobs.end(), flow().fit_left_behind().begin(), flow().fit_left_behind().end());
        if (flow().export_thread()) jobs.push_back(flow().export_thread());
        if (flow().fit_job()) jobs.push_back(flow().fit_job());
        flow().shutdown();
        for (const auto& j : jobs) fixtures::wait_until([&] { return j->finished(); }, 180000);
        WindowTest::TearDown();
        const QString cache = morvane::settings::folders().CACHE_DIR;
        for (const QString& f : QDir(cache).entryList(QDir::Files)) QFile::remove(QDir(cache).filePath(f));
    }

    ui::ExportFlow& flow() { return w->exports(); }
    ui::SettingsColumn& col() { return w->settings_column(); }
    QString toast_text() const { return w->overlays().toast_label()->text(); }
    bool toast_shown() const { return w->overlays().toast_label()->isVisible(); }
    QString cache(const QString& name) const { return QDir(morvane::settings::folders().CACHE_DIR).filePath(name); }

    // Waits until no render runs (a deadline against a hang, not a speed check).
    bool wait_idle(int ms = 180000) {
        return fixtures::wait_until([&] { return !busy; }, ms);
    }
    // Copy GIF as the button does, then waits for the render it started.
    bool copy_and_wait() {
        col().btn_copy->click();
        return wait_idle();
    }

    bool busy = false;  // what the flow last reported by busyChanged: a render or a fit runs
    QStringList on_clipboard;
    morvane::clipboard::Result clipboard_answer{true, {}};
    int clears = 0;
    QList<QStringList> asked;  // title, start, filter of each save dialog
    QString answer_path;       // what the save dialog answers
};

}  // namespace app_test
