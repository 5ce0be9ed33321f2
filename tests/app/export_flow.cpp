// Copy GIF, Board and Export GIF in the real window with a real clip: the
// preview GIF and when it is reused, the named copies, the immediate cancel,
// the range handed to the render, the export names, the failures and their
// dialogs, the frame grab, and (under Xvfb) the real X11 clipboard.
#include "export_support.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "common/textfmt.h"
#include "render/estimate.h"
#include "render/fit_run.h"
#include "settings/i18n.h"
#include "ui/app/adjust_column.h"
#include "ui/app/board_flow.h"
#include "ui/app/playback.h"
#include "ui/app/trim_history.h"
#include "ui/board/board.h"
#include "ui/widgets/value_controls.h"

using namespace app_test;
using morvane::i18n::t;
namespace render = morvane::render;
namespace settings = morvane::settings;

namespace {

// Reads a whole file for byte-for-byte comparisons. A missing or unreadable file gives an empty
// array, so two missing files compare equal; tests that need a real file check its existence or
// emptiness separately.
QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Wraps the fixture so the clip fits the `std::function<QString()>` column of the range table
// below, next to `fixtures::h264_gop250_1080p`, which is passed the same way.
QString code_vfr() { return fixtures::frame_code_vfr(); }
QString code_late() { return fixtures::frame_code_late(); }

}  // namespace

// ---- Copy and the preview ----------------------------------------------------------

TEST_F(FlowTest, CopyTwiceRendersOnceAndNamesTheSecondCopyApart) {
    // Kept in `src` so the expected cache name can be built from the same path the session opened.
    const QString src = fixtures::h264_short_640();
    open_clip(*w, src);
    // The first Copy has no preview to reuse, so it has to start a render; the checks below see
    // the busy state straight after the click, before any event processing.
    col().btn_copy->click();
    // The render runs: Copy GIF is its Cancel button, the others wait, the pill shows.
    ASSERT_TRUE(busy);
    EXPECT_EQ(col().btn_copy->text(), t("dl.cancel"));
    EXPECT_TRUE(col().btn_copy->hint().isEmpty());
    EXPECT_TRUE(col().btn_copy->isEnabled());
    EXPECT_FALSE(col().btn_export->isEnabled());
    EXPECT_FALSE(col().btn_board->isEnabled());
    EXPECT_TRUE(w->overlays().pill()->isVisible());
    EXPECT_EQ(w->overlays().pill()->task_label()->text(), t("pill.working"));
    EXPECT_EQ(clears, 1);  // the stale clipboard is emptied before the render

    // The expected name is built with `suggest_name` from the source path and the current
    // settings, then looked up in the cache folder. That is the name the first copy is expected to
    // get.
    ASSERT_TRUE(wait_idle());
    const QString first = cache(render::suggest_name(src, w->session().st));
    ASSERT_EQ(on_clipboard, QStringList{first});
    // The named copy and the preview must hold the same bytes, because the clipboard file is taken
    // from the preview and not rendered again.
    EXPECT_EQ(bytes_of(first), bytes_of(flow().preview_path()));
    EXPECT_EQ(w->session().clip_file, first);
    EXPECT_TRUE(flow()._preview_fresh());
    EXPECT_FALSE(w->overlays().pill()->isVisible());
    EXPECT_EQ(col().btn_copy->text(), t("act.copy"));
    EXPECT_FALSE(col().btn_copy->hint().isEmpty());
    EXPECT_EQ(toast_text(), t("msg.copied"));
    // The readout now shows the real size, without the "~" of an estimate.
    EXPECT_EQ(col().readout["est"]->text(), morvane::human_size(QFileInfo(flow().preview_path()).size()));
    // Checks that the copied file is a readable GIF that loops forever, since no loop setting has
    // been changed yet.
    const fixtures::GifInfo gif = fixtures::gif_info(first);
    EXPECT_TRUE(gif.ok) << gif.text.toStdString();
    EXPECT_TRUE(gif.loops_forever);

    // Nothing changed: no render, no emptied clipboard, a second file.
    const QString second = morvane::unique_path(first);
    col().btn_copy->click();
    // The preview is still fresh, so the second Copy finishes at once without a render, and the
    // clipboard count stays at the one clear done before the first render.
    EXPECT_FALSE(busy);
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(second.endsWith(QStringLiteral("_2.gif"))) << second.toStdString();
    ASSERT_EQ(on_clipboard, (QStringList{first, second}));
    // The first copy must survive the second, so a paste of the earlier clipboard contents still
    // finds its file.
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(bytes_of(second), bytes_of(first));
    EXPECT_EQ(w->session().clip_file, second);
}

// Each row changes one input and then puts it back, checking that the preview key is restored but
// the preview is still treated as stale. Freshness is not just equality of keys, so the next Copy
// renders again.
TEST_F(FlowTest, ASettingChangedAndChangedBackStillRendersAgain) {
    struct Row {
        const char* what;
        std::function<void(MainWindow&)> change;
        std::function<void(MainWindow&)> back;
    };
    // `back` empty: picking the preset again restores every value.
    const Row rows[] = {
        {"quality", [](MainWindow& m) { m.settings_column().q_row->slider->setValue(40); }, {}},
        {"frame rate", [](MainWindow& m) { m.settings_column().fps_row->slider->setValue(0); }, {}},
        {"size", [](MainWindow& m) { m.settings_column().dim_combo->setCurrentIndex(2); }, {}},
        {"width typed",
         [](MainWindow& m) {
             // The field text is set and then `editingFinished` is emitted by hand, which is how a
             // typed width reaches the settings column.
             m.settings_column().w_edit->setText(QStringLiteral("300"));
             m.settings_column().w_edit->setModified(true);  // typed, not written
             emit m.settings_column().w_edit->editingFinished();
         },
         {}},
        {"best quality box", [](MainWindow& m) { m.settings_column().chk_best->click(); },
         [](MainWindow& m) { m.settings_column().chk_best->click(); }},
        {"loop row", [](MainWindow& m) { m.settings_column().loop_combo->setCurrentIndex(3); },
         [](MainWindow& m) { m.settings_column().loop_combo->setCurrentIndex(0); }},
        {"bounce box", [](MainWindow& m) { m.settings_column().chk_bounce->click(); },
         [](MainWindow& m) { m.settings_column().chk_bounce->click(); }},
        {"reverse, reported by playback",
         [](MainWindow& m) {
             // Reverse has no control in the settings column. The row flips the session value and
             // raises the playback's change signal, as the playback does after the user reverses.
             m.session().st.reverse = !m.session().st.reverse;
             emit m.playback().gifChanged();
         },
         [](MainWindow& m) {
             m.session().st.reverse = !m.session().st.reverse;
             emit m.playback().gifChanged();
         }},
        {"IN, reported by the trim controller",
         [](MainWindow& m) {
             // The range is set through the trim history and then announced with its signal. The
             // row changes IN only, keeping OUT at the session's current value.
             m.history().set_range(3, m.session().out_f);
             emit m.history().gifChanged();
         },
         [](MainWindow& m) {
             m.history().set_range(0, m.session().out_f);
             emit m.history().gifChanged();
         }},
        {"adjustment, reported by the adjust column",
         [](MainWindow& m) {
             // The grade value is set directly and announced through the adjust column's signal.
             // `reset` in the back step returns every adjustment to its default, not just
             // exposure.
             m.session().grade.set(QStringLiteral("exposure"), 40);
             emit m.adjust_column().gifChanged();
         },
         [](MainWindow& m) {
             m.session().grade.reset();
             emit m.adjust_column().gifChanged();
         }},
    };
    // The loop reuses one open clip. Each row first picks the preset and copies, so every row
    // starts from a fresh preview of the same settings.
    open_clip(*w, fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Start from the preset, with a fresh preview of it.
        pick_preset(col(), QStringLiteral("sd"));
        ASSERT_TRUE(copy_and_wait());
        ASSERT_TRUE(flow()._preview_fresh());
        // The key before the change is kept so the restored state can be compared with it exactly.
        const ui::PreviewKey before = flow()._preview_key();
        row.change(*w);
        EXPECT_FALSE(flow()._preview_fresh());
        if (row.back) {
            row.back(*w);
        } else {
            pick_preset(col(), QStringLiteral("sd"));
        }
        // The restored inputs must give back the very same key. If they did not, the freshness
        // check below would pass for the wrong reason.
        ASSERT_EQ(flow()._preview_key(), before);
        EXPECT_FALSE(flow()._preview_fresh());
        // A stale preview shows the formula estimate, which the readout marks with a leading `~ `.
        EXPECT_TRUE(col().readout["est"]->text().startsWith(QStringLiteral("~ ")));
        col().btn_copy->click();
        EXPECT_TRUE(busy);
        ASSERT_TRUE(wait_idle());
    }
}

// Compares a plain copy with one shaped by the loop row and bounce, using the image count of the
// first as the baseline.
TEST_F(FlowTest, TheLoopRowAndBounceShapeTheCopiedGif) {
    open_clip(*w, fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")));
    pick_preset(col(), QStringLiteral("sd"));
    ASSERT_TRUE(copy_and_wait());
    const fixtures::GifInfo plain = fixtures::gif_info(flow().preview_path());
    ASSERT_TRUE(plain.ok) << plain.text.toStdString();
    ASSERT_GT(plain.images, 2);
    EXPECT_TRUE(plain.loops_forever);
    // Three plays and bounce: the file says "play twice more", and the
    // range runs forward and back without repeating the turning frames.
    col().loop_combo->setCurrentIndex(col().loop_combo->findData(3));
    // With bounce on, a range of n images plays forward and then back without its two end frames.
    // For n = 10 that is 10 + 8 = 18 images, which is the `2 * n - 2` checked below. Three plays
    // are stored as a loop count of two repeats.
    col().chk_bounce->click();
    ASSERT_TRUE(copy_and_wait());
    const fixtures::GifInfo shaped = fixtures::gif_info(flow().preview_path());
    ASSERT_TRUE(shaped.ok) << shaped.text.toStdString();
    EXPECT_FALSE(shaped.loops_forever);
    EXPECT_TRUE(shaped.text.contains(QStringLiteral("loop count 2"))) << shaped.text.toStdString();
    EXPECT_EQ(shaped.images, 2 * plain.images - 2);
    // Both settings are written back to their plain values at the end, so the shaped loop does not
    // carry into later tests that read the same settings.
    settings::set("gif_loop", 0);
    settings::set("gif_bounce", false);
}

TEST_F(FlowTest, TheReadoutMeasuresAStaleGifAndWarnsAboveTheLimit) {
    open_clip(*w, fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")));
    pick_preset(col(), QStringLiteral("sd"));
    // The spy collects every measured size the flow reports. The last one is compared with the
    // readout after the measuring job ends.
    QSignalSpy measured(&flow(), &ui::ExportFlow::estimateChanged);
    QLabel* est = col().readout["est"];
    // Each change shows the formula at once; changes in a row are measured
    // once they pause, and a change cancels the estimate of the one before.
    col().q_row->slider->setValue(40);
    EXPECT_TRUE(est->text().startsWith(QStringLiteral("~ "))) << est->text().toStdString();
    // A second change straight after the first leaves a measurement pending, but no job has
    // started yet. Starting one only once the changes pause is what the `estimate_job` checks rely
    // on.
    col().q_row->slider->setValue(45);
    EXPECT_TRUE(flow().estimate_pending());
    EXPECT_FALSE(flow().estimate_job());  // nothing measured while the changes go on
    ASSERT_TRUE(fixtures::wait_until([&] { return bool(flow().estimate_job()); }, 10000));
    // The job kept here must carry quality 45, the value left when the changes paused, not the 40
    // before it.
    const std::shared_ptr<render::EstimateJob> first = flow().estimate_job();
    EXPECT_EQ(first->request().settings.quality, 45);
    // A new change cancels the running measurement and drops it from the flow. The readout goes
    // back to the formula until the next pause starts a new job.
    col().q_row->slider->setValue(50);
    EXPECT_TRUE(first->cancelled());
    EXPECT_FALSE(flow().estimate_job());
    EXPECT_TRUE(est->text().startsWith(QStringLiteral("~ ")));
    ASSERT_TRUE(fixtures::wait_until([&] { return bool(flow().estimate_job()); }, 10000));
    EXPECT_NE(flow().estimate_job(), first);
    // Waits for the new job to finish and leave, which is when `estimateChanged` has reported its
    // size.
    ASSERT_TRUE(fixtures::wait_until([&] { return !flow().estimate_job(); }, 180000));
    ASSERT_FALSE(measured.isEmpty());
    const qint64 bytes = measured.last().at(0).toLongLong();
    ASSERT_GT(bytes, 0);
    EXPECT_EQ(est->text(), t("side.est_measured", {{"size", morvane::human_size(bytes)}}));

    // Above the warning size: the warning tone, and Copy GIF says why.
    const QString plain_tip = col().btn_copy->toolTip();
    // Sets the warning limit to half the measured size, in MiB, so the measured GIF is twice the
    // limit. For 2 MiB measured the limit becomes 1 MiB.
    settings::set("size_warn_mb", double(bytes) / 1048576.0 / 2);
    // The readout is resynced by hand so the new limit takes effect without another setting
    // change.
    col()._sync_readout();
    EXPECT_EQ(est->property("tone").toString(), QStringLiteral("warn"));
    EXPECT_TRUE(col().btn_copy->toolTip().startsWith(plain_tip));
    EXPECT_TRUE(col().btn_copy->toolTip().contains(morvane::human_size(bytes)))
        << col().btn_copy->toolTip().toStdString();
    // A limit well above the measured size brings back the plain tone and the plain tooltip.
    settings::set("size_warn_mb", 25);
    col()._sync_readout();
    EXPECT_TRUE(est->property("tone").toString().isEmpty());
    EXPECT_EQ(col().btn_copy->toolTip(), plain_tip);

    // A fresh preview shows its real size, whatever was measured.
    ASSERT_TRUE(copy_and_wait());
    EXPECT_EQ(est->text(), morvane::human_size(QFileInfo(flow().preview_path()).size()));
}

TEST_F(FlowTest, FitUnderALimitCopiesAGifWithinItOrNothing) {
    open_clip(*w, fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")));
    pick_preset(col(), QStringLiteral("sd"));
    // Reads the combo's item data: zero means no fit limit, so the first copy is the plain preview
    // whose size sets the scale for the limits below.
    EXPECT_EQ(col().fit_combo->currentData().toDouble(), 0.0);  // off by default
    ASSERT_TRUE(copy_and_wait());
    const qint64 plain = QFileInfo(flow().preview_path()).size();
    ASSERT_GT(plain, 4000);
    // Types into the combo's editable field and sends `editingFinished`, which is what applies a
    // typed limit.
    auto type_limit = [&](const QString& text) {
        col().fit_combo->lineEdit()->setText(text);
        emit col().fit_combo->lineEdit()->editingFinished();  // Return in the field
    };

    // Half the plain GIF's size: the copy is a GIF of its own under the
    // limit, and the readout names the settings it took.
    const qint64 half_kb = plain / 2000;
    type_limit(QStringLiteral("%1 KB").arg(half_kb));
    EXPECT_DOUBLE_EQ(settings::get_number("fit_limit_mb", 0), double(half_kb) / 1000);
    const int copies = int(on_clipboard.size());
    // The pill spy checks that progress is reported while the fit makes its renders, and that it
    // ends at 100.
    QSignalSpy pill(&flow(), &ui::ExportFlow::progress);
    ASSERT_TRUE(copy_and_wait());
    ASSERT_EQ(on_clipboard.size(), copies + 1);
    // The pill follows the fit's renders.
    ASSERT_GE(pill.size(), 2);
    EXPECT_EQ(pill.last().at(0).toInt(), 100);
    const QString fitted = on_clipboard.last();
    // The fitted GIF is a file of its own, so the preview stays the plain render of the current
    // settings.
    EXPECT_NE(fitted, flow().preview_path());
    EXPECT_LE(QFileInfo(fitted).size(), half_kb * 1000);
    const fixtures::GifInfo gif = fixtures::gif_info(fitted);
    ASSERT_TRUE(gif.ok) << gif.text.toStdString();
    const QString note = col().fit_note->text();
    EXPECT_TRUE(col().fit_note->isVisibleTo(&col()));
    // The note is checked against its translated prefix, built with an empty settings value, and
    // then for the fitted GIF's own size in width×height form.
    EXPECT_TRUE(note.startsWith(t("side.fit_chosen", {{"settings", QString()}}))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("%1×%2").arg(gif.width).arg(gif.height))) << note.toStdString();

    // A limit no GIF of the clip fits under: nothing copied, nothing left
    // in the cache, and the readout and the toast say so.
    type_limit(QStringLiteral("2KB"));
    const QStringList cached = QDir(morvane::settings::folders().CACHE_DIR).entryList(QDir::Files);
    ASSERT_TRUE(copy_and_wait());
    EXPECT_EQ(on_clipboard.size(), copies + 1);
    const QString cannot = t("side.fit_cannot", {{"limit", morvane::human_size(2000)}});
    EXPECT_EQ(col().fit_note->text(), cannot);
    EXPECT_EQ(toast_text(), cannot);
    EXPECT_EQ(QDir(morvane::settings::folders().CACHE_DIR).entryList(QDir::Files), cached);

    // Export under the impossible limit writes nothing either; text that is
    // no size leaves the limit as it was; Off turns the fit off.
    QTemporaryDir dir;
    answer_path = dir.filePath(QStringLiteral("fit.gif"));
    col().btn_export->click();
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(QFileInfo::exists(answer_path));
    // Text that is not a size leaves the earlier 2 KB limit, which is stored as 0.002. Choosing
    // the first item and emitting `activated` then sets the limit to zero.
    type_limit(QStringLiteral("lots"));
    EXPECT_DOUBLE_EQ(settings::get_number("fit_limit_mb", 0), 0.002);
    col().fit_combo->setCurrentIndex(0);
    emit col().fit_combo->activated(0);
    EXPECT_EQ(settings::get_number("fit_limit_mb", -1), 0);
}

// A fit limit is set before Export, so Export starts a fit job rather than a plain render. That
// job is cancelled twice over, once from the button and once by shutting the flow down.
TEST_F(FlowTest, ACancelledFitWritesNothingAndShutdownStopsIt) {
    open_clip(*w, fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")));
    settings::set("fit_limit_mb", 0.05);
    QTemporaryDir dir;
    answer_path = dir.filePath(QStringLiteral("fit.gif"));
    col().btn_export->click();
    // The job pointer is held here so its end can be awaited after the flow has let it go.
    const std::shared_ptr<render::FitJob> job = flow().fit_job();
    ASSERT_TRUE(job);
    EXPECT_TRUE(busy);
    col().btn_copy->click();  // Copy GIF is Cancel while it runs
    EXPECT_FALSE(busy);
    EXPECT_EQ(toast_text(), t("msg.cancelled"));
    // The cancelled job still runs to its own end. Only after it finishes can the test be sure the
    // destination was never written.
    ASSERT_TRUE(fixtures::wait_until([&] { return job->finished(); }, 180000));
    EXPECT_FALSE(QFileInfo::exists(answer_path));

    col().btn_export->click();
    const std::shared_ptr<render::FitJob> second = flow().fit_job();
    ASSERT_TRUE(second);
    // Shutdown must drop the fit job and ask it to cancel. The file check after it has finished
    // shows a shut-down fit leaves no output.
    flow().shutdown();
    EXPECT_FALSE(flow().fit_job());
    EXPECT_TRUE(second->cancelled());
    ASSERT_TRUE(fixtures::wait_until([&] { return second->finished(); }, 180000));
    EXPECT_FALSE(QFileInfo::exists(answer_path));
    // Clears the limit so later tests copy and export without a fit.
    settings::set("fit_limit_mb", 0);
}

// ---- Cancel ---------------------------------------------------------------------------

TEST_F(FlowTest, AnyFootActionDuringARenderCancelsItAtOnce) {
    // Each row is one of the three foot actions, fired while a Copy render is running. A long
    // 1080p clip at the hd preset keeps the render busy long enough for the action to land in the
    // middle of it.
    struct Row {
        const char* what;
        std::function<void(ui::ExportFlow&, ui::SettingsColumn&)> act;
    };
    const Row rows[] = {
        {"Copy GIF button", [](ui::ExportFlow&, ui::SettingsColumn& c) { c.btn_copy->click(); }},
        {"export command", [](ui::ExportFlow& f, ui::SettingsColumn&) { f.export_gif(); }},
        {"board", [](ui::ExportFlow& f, ui::SettingsColumn&) { f.show_board(); }},
    };
    open_clip(*w, fixtures::h264_gop250_1080p());
    pick_preset(col(), QStringLiteral("hd"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        col().btn_copy->click();
        ASSERT_TRUE(busy);
        // Kept before the action, because the flow lets go of the job when it cancels.
        const std::shared_ptr<render::ExportThread> job = flow().export_thread();
        row.act(flow(), col());
        // Idle at once, without waiting for the job.
        EXPECT_FALSE(busy);
        EXPECT_TRUE(job->cancel_requested());
        // The cancelled job must be in the flow's left-behind list. The flow keeps it there while
        // it winds down after the window has gone idle.
        EXPECT_NE(std::find(flow().left_behind().begin(), flow().left_behind().end(), job), flow().left_behind().end());
        EXPECT_EQ(toast_text(), t("msg.cancelled"));
        EXPECT_EQ(col().btn_copy->text(), t("act.copy"));
        EXPECT_TRUE(col().btn_export->isEnabled());
        EXPECT_FALSE(w->overlays().pill()->isVisible());
        EXPECT_FALSE(flow()._preview_fresh());
        // No save dialog opens even for the export row, so a cancel takes the place of the action
        // instead of being followed by it.
        EXPECT_TRUE(asked.isEmpty());
        // The job ends on its own, reaches nothing in the window and leaves no preview.
        ASSERT_TRUE(fixtures::wait_until([&] { return job->finished(); }, 180000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(on_clipboard.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(flow().preview_path()));
        EXPECT_EQ(toast_text(), t("msg.cancelled"));
    }
}

// Cancels a long reversed render at its palette stage and then copies a short range at once. This
// checks that the old job, which ends later, does not overwrite the new preview.
TEST_F(FlowTest, ACancelDuringReversedPaletteBuildingLeavesTheNextPreviewAlone) {
    open_clip(*w, fixtures::h264_gop250_1080p());
    pick_preset(col(), QStringLiteral("sd"));
    // A 125-frame reversed range keeps the first render busy long enough for its palette stage to
    // be seen.
    w->history().set_range(0, 124);
    w->session().st.reverse = true;
    emit w->playback().gifChanged();
    col().btn_copy->click();
    ASSERT_TRUE(busy);
    const std::shared_ptr<render::ExportThread> old = flow().export_thread();
    bool building = false;
    // Any stage message counts as the palette stage, since a reversed range reports it before
    // frames are written.
    QObject::connect(old.get(), &render::ExportThread::stage, [&](const QString&) { building = true; });
    ASSERT_TRUE(fixtures::wait_until([&] { return building || old->finished(); }, 180000));
    ASSERT_FALSE(old->finished()) << "the reversed range ended before its palette stage was seen";

    col().btn_copy->click();  // cancel
    ASSERT_FALSE(busy);
    // A new copy at once, of a short range.
    w->history().set_range(0, 4);
    emit w->history().gifChanged();
    col().btn_copy->click();
    ASSERT_TRUE(busy);
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(flow()._preview_fresh());
    const QByteArray made = bytes_of(flow().preview_path());
    ASSERT_FALSE(made.isEmpty());
    // Waits for the old job only after the new preview is made. Its late end must leave the bytes
    // and the freshness of that preview as they are.
    ASSERT_TRUE(fixtures::wait_until([&] { return old->finished(); }, 180000));
    QCoreApplication::processEvents();
    EXPECT_EQ(bytes_of(flow().preview_path()), made);
    EXPECT_TRUE(flow()._preview_fresh());
    const fixtures::GifInfo gif = fixtures::gif_info(flow().preview_path());
    EXPECT_TRUE(gif.ok) << gif.text.toStdString();
    EXPECT_LE(gif.images, 5);
    EXPECT_EQ(on_clipboard.size(), 1);
}

// ---- The range on the source's clock -------------------------------------------------------

TEST_F(FlowTest, TheRenderTakesTheMarkedRangeOnTheSourceClock) {
    // Each row gives a clip, a marked range and the start and length expected on the source's
    // clock. For 25 fps from zero, frames 50 to 99 start at 50 / 25 = 2.0 s and last 50 frames,
    // also 2.0 s.
    struct Row {
        const char* what;
        std::function<QString()> clip;
        int in, out;
        double start, duration;
    };
    // The late clip's start of 0.2 for frame 5 shows the start is counted from the clip's first
    // frame, not from its clock. The 40 ms row's length is 11 frames × 0.04 = 0.44 s.
    const Row rows[] = {
        {"25 fps from zero", fixtures::h264_gop250_1080p, 50, 99, 2.0, 2.0},
        {"clock starting at 10 s", code_late, 5, 9, 0.2, 0.2},
        {"variable rate, 80 ms part", code_vfr, 2, 9, 0.16, 0.64},
        {"variable rate, 40 ms part", code_vfr, 20, 30, 1.52, 0.44},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        open_clip(*w, row.clip());
        w->history().set_range(row.in, row.out);
        emit w->history().gifChanged();
        col().btn_copy->click();
        ASSERT_TRUE(busy);
        // Read from the job straight after the click, before the second click cancels it. That
        // cancel keeps each row from waiting for a full render.
        EXPECT_NEAR(flow().export_thread()->start_seconds(), row.start, 1e-6);
        EXPECT_NEAR(flow().export_thread()->duration(), row.duration, 1e-6);
        EXPECT_EQ(flow().export_thread()->source(), row.clip());
        col().btn_copy->click();  // a second press cancels the render
    }
}

TEST_F(FlowTest, AVariableRateGifBeginsAndEndsOnTheMarkedFrames) {
    struct Row {
        int in, out;
    };
    const Row rows[] = {{2, 9}, {20, 30}, {14, 21}};
    open_clip(*w, code_vfr());
    // The slider position gives 25 fps, confirmed on the next line. The GIF rate must be set
    // before the ranges are copied.
    col().fps_row->slider->setValue(6);  // 25 fps
    ASSERT_EQ(w->session().st.fps, 25.0);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.in << ".." << row.out);
        w->history().set_range(row.in, row.out);
        emit w->history().gifChanged();
        ASSERT_TRUE(copy_and_wait());
        const int gw = w->session().st.width, gh = w->session().st.height;
        // Decodes the preview at the session's GIF size. The first and last pictures must show the
        // frame numbers of IN and OUT, proving the variable-rate range neither starts early nor
        // runs late.
        const auto frames = fixtures::decode_frames(flow().preview_path(), QStringLiteral("rgb24"), gw, gh);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(fixtures::frame_code_number(frames.front(), gw, gh), row.in);
        EXPECT_EQ(fixtures::frame_code_number(frames.back(), gw, gh), row.out);
    }
}

// ---- Export ---------------------------------------------------------------------------

TEST_F(FlowTest, ExportOfAFreshPreviewCopiesTheFileWithoutARender) {
    const QString src = fixtures::h264_short_640();
    open_clip(*w, src);
    // Copying first makes the preview fresh, so the Export that follows copies its file instead of
    // rendering.
    ASSERT_TRUE(copy_and_wait());
    QTemporaryDir out;
    answer_path = QDir(out.path()).filePath(QStringLiteral("mine.gif"));
    // The dialog's suggested path is the GIF folder joined with the same suggested name Copy uses.
    const QString start = QDir(settings::gif_dir()).filePath(render::suggest_name(src, w->session().st));
    col().btn_export->click();
    EXPECT_FALSE(busy);
    EXPECT_FALSE(w->overlays().pill()->isVisible());
    // Each recorded dialog call holds its title, suggested path and filter, in that order.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0][0], t("dlg.save_gif"));
    EXPECT_EQ(asked[0][1], start);
    EXPECT_EQ(asked[0][2], QStringLiteral("GIF (*.gif)"));
    EXPECT_EQ(bytes_of(answer_path), bytes_of(flow().preview_path()));
    EXPECT_EQ(toast_text(), t("dyn.exported", {{"size", morvane::human_size(QFileInfo(answer_path).size())}}));
    // The chosen folder becomes the save folder.
    EXPECT_EQ(QDir(settings::out_dir()).canonicalPath(), QDir(out.path()).canonicalPath());
}

TEST_F(FlowTest, ExportNamesTheFileAsTyped) {
    struct Row {
        const char* typed;
        const char* existing;  // a file already there, or nullptr
        const char* written;
    };
    // The table covers names without a suffix, with suffixes in either case, and with a foreign
    // suffix. It also covers an existing file: its name is kept only when the dialog was answered
    // with that same name.
    const Row rows[] = {
        {"clip", nullptr, "clip.gif"},
        {"clip.GIF", nullptr, "clip.GIF"},
        {"clip.gif", nullptr, "clip.gif"},
        {"clip.tar", nullptr, "clip.tar.gif"},
        // The dialog confirmed the name as typed, not the completed one.
        {"clip", "clip.gif", "clip_2.gif"},
        // The dialog confirmed replacing this one.
        {"clip.gif", "clip.gif", "clip.gif"},
    };
    open_clip(*w, fixtures::h264_short_640());
    ASSERT_TRUE(copy_and_wait());
    const QByteArray gif = bytes_of(flow().preview_path());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        QTemporaryDir out;
        // The existing file holds "keep" so a later check can prove it was left alone when the
        // export went to another name.
        if (row.existing) fixtures::write_file(QDir(out.path()).filePath(QString::fromUtf8(row.existing)), "keep");
        answer_path = QDir(out.path()).filePath(QString::fromUtf8(row.typed));
        flow().export_gif();
        EXPECT_EQ(bytes_of(QDir(out.path()).filePath(QString::fromUtf8(row.written))), gif);
        if (row.existing && QString::fromUtf8(row.existing) != QString::fromUtf8(row.written)) {
            EXPECT_EQ(bytes_of(QDir(out.path()).filePath(QString::fromUtf8(row.existing))), "keep");
        }
        QStringList files = QDir(out.path()).entryList(QDir::Files);
        // Two files are expected only when the existing file and the written one differ. Otherwise
        // the export replaced it and one file is left.
        EXPECT_EQ(files.size(),
                  row.existing && QString::fromUtf8(row.existing) != QString::fromUtf8(row.written) ? 2 : 1)
            << files.join(' ').toStdString();
    }
}

TEST_F(FlowTest, ExportWithAStalePreviewRendersStraightIntoTheDestination) {
    open_clip(*w, fixtures::h264_short_640());
    QTemporaryDir out;
    answer_path = QDir(out.path()).filePath(QStringLiteral("final.gif"));
    // No Copy has been made, so the preview is stale and Export renders. The render's destination
    // is the chosen path itself, not the cache.
    col().btn_export->click();
    ASSERT_TRUE(busy);
    EXPECT_EQ(flow().export_thread()->destination(), answer_path);
    ASSERT_TRUE(wait_idle());
    const fixtures::GifInfo gif = fixtures::gif_info(answer_path);
    EXPECT_TRUE(gif.ok) << gif.text.toStdString();
    EXPECT_EQ(gif.height, w->session().st.height);
    EXPECT_EQ(toast_text(), t("dyn.exported", {{"size", morvane::human_size(QFileInfo(answer_path).size())}}));
    // A final render does not feed the preview cache, and touches no clipboard.
    EXPECT_FALSE(flow()._preview_fresh());
    EXPECT_TRUE(on_clipboard.isEmpty());
    EXPECT_EQ(clears, 0);
}

TEST_F(FlowTest, ExportOverAnExistingGifKeepsItWhenTheRenderIsCancelled) {
    open_clip(*w, fixtures::h264_gop250_1080p());
    QTemporaryDir out;
    answer_path = QDir(out.path()).filePath(QStringLiteral("final.gif"));
    const QByteArray earlier(50000, 'g');
    fixtures::write_file(answer_path, earlier);
    col().btn_export->click();
    ASSERT_TRUE(busy);
    const std::shared_ptr<render::ExportThread> job = flow().export_thread();
    // Its first progress: the render has its output open by then.
    ASSERT_TRUE(fixtures::wait_until(
        [&] {
            // Events are processed inside the wait so the render's signals arrive. A second entry
            // in the folder, hidden files included, means the render has opened an output of its
            // own beside the existing file.
            QCoreApplication::processEvents();
            return QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size() > 1 || job->finished();
        },
        180000));
    EXPECT_EQ(bytes_of(answer_path), earlier);  // untouched while the render runs
    flow().export_gif();                        // a second Ctrl+E cancels
    EXPECT_FALSE(busy);
    ASSERT_TRUE(fixtures::wait_until([&] { return job->finished(); }, 180000));
    QCoreApplication::processEvents();
    EXPECT_EQ(bytes_of(answer_path), earlier);
    // After the cancel, only the original name is left in the folder, so the render's own output
    // is gone.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("final.gif")});
}

// ---- Failures ---------------------------------------------------------------------------

TEST_F(FlowTest, ARefusedClipboardShowsItsDialogAndKeepsThePreview) {
    AlertRecorder alerts;
    open_clip(*w, fixtures::h264_short_640());
    // The clipboard answer is set before the copy so the clipboard refuses the file, with the
    // error text the clipboard module gives for a refusal.
    clipboard_answer = {false, morvane::clipboard::error_text(morvane::clipboard::ERR_REFUSED)};
    ASSERT_TRUE(copy_and_wait());
    ASSERT_EQ(alerts.texts, QStringList{t("dyn.clip_failed", {{"err", clipboard_answer.error}})});
    EXPECT_TRUE(flow()._preview_fresh());
    ASSERT_EQ(on_clipboard.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(on_clipboard[0]));  // the named copy stays
    // The session's clipboard file stays empty because the clipboard refused it, though the named
    // copy was made and recorded.
    EXPECT_TRUE(w->session().clip_file.isEmpty());
    EXPECT_NE(toast_text(), t("msg.copied"));
}

// The clipboard holds a file of its own, never the preview GIF itself: the
// next render puts a new GIF in the preview's place, and a paste must still
// give the one that was copied. When no such file can be made, the copy says
// so and the clipboard is left alone.
TEST_F(FlowTest, TheClipboardNeverHoldsThePreviewTheNextRenderReplaces) {
    open_clip(*w, fixtures::h264_short_640());
    ASSERT_TRUE(copy_and_wait());
    ASSERT_EQ(on_clipboard.size(), 1);
    const QString first = on_clipboard[0];
    EXPECT_NE(QFileInfo(first).absoluteFilePath(), QFileInfo(flow().preview_path()).absoluteFilePath());
    const QByteArray copied = bytes_of(first);

    // A quality change makes the preview stale, so the second copy renders a new preview over the
    // old one, while the first clipboard file must keep its bytes.
    col().q_row->slider->setValue(40);
    ASSERT_TRUE(copy_and_wait());
    ASSERT_EQ(on_clipboard.size(), 2);
    EXPECT_NE(bytes_of(flow().preview_path()), copied) << "the change made another GIF";
    EXPECT_EQ(bytes_of(first), copied) << "the earlier copy is whole";

    // A preview that cannot be linked or copied (a folder in its place,
    // which permissions cannot refuse to the root user): the copy fails in words.
    AlertRecorder alerts;
    const QString folder = morvane::settings::folders().CACHE_DIR;
    ASSERT_TRUE(QFile::remove(flow().preview_path()));
    // A folder is put where the preview file was, so making the named copy from it fails even for
    // a root user.
    ASSERT_TRUE(QDir().mkdir(flow().preview_path()));
    col().btn_copy->click();  // the preview counts as fresh: no render
    // Removes the folder straight after the click, so later tests find the preview path free
    // again.
    QDir().rmdir(flow().preview_path());
    ASSERT_EQ(alerts.texts.size(), 1);
    // The alert is checked against its translated head with an empty error, since the system's
    // error text after it varies.
    const QString head = t("cache.copy_failed", {{"folder", QDir::toNativeSeparators(folder)}, {"err", QString()}});
    EXPECT_TRUE(alerts.texts[0].startsWith(head)) << alerts.texts[0].toStdString();
    EXPECT_EQ(on_clipboard.size(), 2) << "nothing new on the clipboard, least of all the preview";
    // The failed copy leaves the session pointing at the earlier clipboard file.
    EXPECT_EQ(w->session().clip_file, on_clipboard[1]);
}

TEST_F(FlowTest, AnUnwritableDestinationShowsItsDialogAndWritesNothing) {
    struct Row {
        const char* what;
        bool fresh;  // a fresh preview is copied; a stale one is rendered
    };
    const Row rows[] = {{"copy of the fresh preview", true}, {"render", false}};
    open_clip(*w, fixtures::h264_short_640());
    QTemporaryDir out;
    // `blocker` is a plain file. A path inside it cannot be made into a folder, so both the copy
    // and the render fail to write.
    const QString blocker = fixtures::write_file(QDir(out.path()).filePath(QStringLiteral("file")), "x");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AlertRecorder alerts;
        if (row.fresh) {
            ASSERT_TRUE(copy_and_wait());
        } else {
            // Emitting the trim signal alone is enough to mark the preview stale, so the export
            // renders instead of copying.
            emit w->history().gifChanged();  // an edit makes the preview stale
        }
        // A folder that cannot exist: its parent is a file.
        answer_path = QDir(blocker).filePath(QStringLiteral("out.gif"));
        flow().export_gif();
        ASSERT_TRUE(wait_idle());
        ASSERT_EQ(alerts.texts.size(), 1);
        if (row.fresh) {
            EXPECT_TRUE(alerts.texts[0].startsWith(t("dyn.write_failed", {{"err", QString()}})))
                << alerts.texts[0].toStdString();
            // Longer than the bare head means the system's error text was appended after it.
            EXPECT_GT(alerts.texts[0].size(), t("dyn.write_failed", {{"err", QString()}}).size());
        } else {
            // Said in words, with the system's text below as detail.
            const QString head = t("fail.cannot_write", {{"folder", QDir::toNativeSeparators(blocker)}});
            // The render failure puts the translated reason first, then a blank line and the
            // system's file error as detail.
            EXPECT_TRUE(alerts.texts[0].startsWith(head + QStringLiteral("\n\nFileError: ")))
                << alerts.texts[0].toStdString();
            EXPECT_FALSE(w->overlays().pill()->isVisible());
            EXPECT_EQ(col().btn_copy->text(), t("act.copy"));
        }
        // The folder must still hold only the blocker file, hidden files included, after either
        // path fails.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file")});
    }
}

TEST_F(FlowTest, WithoutAClipEveryActionSaysSo) {
    struct Row {
        const char* what;
        std::function<void(ui::ExportFlow&)> act;
        int clears;
        bool board;
    };
    // Each row sets the number of clipboard clears it expects and whether the board opens. No row
    // clears the clipboard, since nothing is built without a clip.
    const Row rows[] = {
        // Nothing is built, so the user's clipboard is left as it is.
        {"copy", [](ui::ExportFlow& f) { f.copy_gif(); }, 0, false},
        {"export", [](ui::ExportFlow& f) { f.export_gif(); }, 0, false},
        {"grab", [](ui::ExportFlow& f) { f.capture_frame(); }, 0, false},
        {"board", [](ui::ExportFlow& f) { f.show_board(); }, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The counters and the toast are reset for each row, so one row's messages cannot pass for
        // another's.
        clears = 0;
        w->overlays().toast_label()->clear();
        QSignalSpy opened(&flow(), &ui::ExportFlow::boardAsked);
        row.act(flow());
        EXPECT_FALSE(busy);
        EXPECT_EQ(clears, row.clears);
        EXPECT_TRUE(asked.isEmpty());
        // Board without a clip only opens the board to look at it.
        EXPECT_EQ(opened.count(), row.board ? 1 : 0);
        EXPECT_EQ(toast_text(), row.board ? QString() : t("msg.no_file"));
    }
}

// ---- Board ---------------------------------------------------------------------------

TEST(BoardSpec, DescribesTheCopiedGif) {
    struct Row {
        int height;
        double fps;
        double speed;
        bool reverse;
        int frames;
        double clip_fps;
        const char* want;
    };
    // Speed divides the length: 80 frames at a 25 fps clip is 3.2 s, and at speed 2 it is 1.6 s.
    // In the last row the speed counts as 0.05 and the rate as 25, so 25 frames give 1 s / 0.05 =
    // 20.0 s.
    const Row rows[] = {
        // Numbers with the interface language's decimal mark for ".".
        {720, 12.5, 1.0, false, 80, 25.0, "720p · 12.5 fps · 3.2 s"},
        {720, 12.5, 2.0, false, 80, 25.0, "720p · 12.5 fps · 1.6 s"},
        {480, 10, 1.0, true, 30, 30.0, "480p · 10 fps · 1.0 s · reversed"},
        // Speeds below 0.05 count as 0.05; a clip without a rate counts 25 fps.
        {360, 5, 0.01, false, 25, 0.0, "360p · 5 fps · 20.0 s"},
    };
    for (const Row& r : rows) {
        render::Settings st;
        st.height = r.height;
        st.fps = r.fps;
        st.speed = r.speed;
        st.reverse = r.reverse;
        // The expected text is passed through `vn` and the reverse tag is swapped for its
        // translation, so the table can be written once for any interface language.
        QString want = morvane::vn(QString::fromUtf8(r.want));
        want.replace(QStringLiteral("reversed"), t("misc.reverse_tag"));
        EXPECT_EQ(ui::board_spec(st, r.frames, r.clip_fps), want) << r.want;
    }
}

TEST_F(FlowTest, BoardCopiesRecordsTheCopyAndThenOpens) {
    open_clip(*w, fixtures::h264_short_640());
    // `order` logs the two signals as they arrive, proving the copy is recorded before the board
    // is asked to open.
    QStringList order;
    QObject::connect(&flow(), &ui::ExportFlow::clipRecorded, [&](const QString& path, const QString& spec) {
        order << QStringLiteral("recorded ") + QFileInfo(path).fileName();
        // The spec sent with the recording must match the board spec built from the session's
        // settings, its selected frame count and the clip's rate.
        EXPECT_EQ(spec, ui::board_spec(w->session().st, w->session().sel_frames(), w->session().info->fps));
    });
    QObject::connect(&flow(), &ui::ExportFlow::boardAsked, [&] { order << QStringLiteral("opened"); });
    col().btn_board->click();
    ASSERT_TRUE(busy);
    // Board starts a render first, so neither signal has come yet. Both arrive once the render
    // finishes.
    EXPECT_TRUE(order.isEmpty());  // the board opens once the GIF is ready
    ASSERT_TRUE(wait_idle());
    const QString name = render::suggest_name(w->session().info->path, w->session().st);
    EXPECT_EQ(order, (QStringList{QStringLiteral("recorded ") + name, QStringLiteral("opened")}));
    ASSERT_FALSE(w->board().clips().empty());
    EXPECT_EQ(w->board().clips().back().path, cache(name));
    EXPECT_TRUE(chrome().board_toggle->isChecked());

    // A refused clipboard records nothing, and the board still opens.
    order.clear();
    // A later Board with the clipboard refusing gives a single alert. The board still opens, but
    // no copy is recorded.
    clipboard_answer = {false, QStringLiteral("no")};
    AlertRecorder alerts;
    col().btn_board->click();
    EXPECT_EQ(order, QStringList{QStringLiteral("opened")});
    EXPECT_EQ(alerts.texts.size(), 1);
}

TEST_F(FlowTest, TheTwentySixthBoardEntryEvictsTheOldestUnlessTheClipboardHoldsIt) {
    struct Row {
        const char* what;
        bool clipboard_holds_oldest;
    };
    const Row rows[] = {{"clipboard holds the newest", false}, {"clipboard holds the oldest", true}};
    open_clip(*w, fixtures::h264_short_640());
    ASSERT_TRUE(copy_and_wait());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QStringList made;
        // Twenty-five calls of the finishing step fill the board, each adding a new named copy.
        // The clipboard's last entry after each call is the file just made.
        for (int i = 0; i < 25; ++i) {
            flow()._finish_gif(true);  // Board with a fresh preview, the board left closed
            made << on_clipboard.back();
        }
        ASSERT_EQ(w->board().clips().size(), 25u);
        ASSERT_EQ(w->board().clips().front().path, made.front());
        // The 26th, recorded while the clipboard holds the newest or the oldest file.
        const QString extra = morvane::unique_path(made.back());
        ASSERT_TRUE(QFile::copy(flow().preview_path(), extra));
        // Pointing the session's clipboard file at the oldest copy is what must keep that file on
        // disk when its board entry is evicted.
        w->session().clip_file = row.clipboard_holds_oldest ? made.front() : extra;
        // Recording the 26th keeps the board at 25 entries. The oldest entry leaves, and the
        // second oldest becomes the front.
        flow()._remember_clip(extra);
        ASSERT_EQ(w->board().clips().size(), 25u);
        EXPECT_EQ(w->board().clips().front().path, made[1]);
        EXPECT_EQ(w->board().clips().back().path, extra);
        EXPECT_EQ(QFileInfo::exists(made.front()), row.clipboard_holds_oldest);
        EXPECT_TRUE(QFileInfo::exists(made[1]));
        // Clears the clipboard file and removes every entry through the panel's signal, so the
        // second row starts from an empty board.
        w->session().clip_file.clear();
        while (!w->board().clips().empty()) emit w->board().panel()->remove(w->board().clips().front());
    }
}

// ---- The frame grab ---------------------------------------------------------------------

TEST_F(FlowTest, CaptureFrameSavesTheAdjustedFrameWhereTheUserSays) {
    struct Row {
        // An empty name answers the dialog with an empty path, which counts as dismissing it.
        const char* typed;  // relative to a fresh folder; "" dismisses the dialog
        const char* written;
        const char* format;  // what the file holds; nullptr: nothing written
        bool fails;
    };
    const Row rows[] = {
        {"shot", "shot.png", "png", false},
        {"shot.jpg", "shot.jpg", "jpg", false},
        {"", nullptr, nullptr, false},
        {"file/shot.png", nullptr, nullptr, true},  // "file" is a file, not a folder
    };
    const QString src = fixtures::h264_short_640();
    open_clip(*w, src);
    // Frame 13 is set directly so the frame number in the suggested name is known.
    w->session().current_frame = 13;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        QTemporaryDir out;
        // A file named "file" is made in each fresh folder, so the failing row's "file/shot.png"
        // cannot be written.
        fixtures::write_file(QDir(out.path()).filePath(QStringLiteral("file")), "x");
        AlertRecorder alerts;
        asked.clear();
        w->overlays().toast_label()->clear();
        answer_path = *row.typed ? QDir(out.path()).filePath(QString::fromUtf8(row.typed)) : QString();
        flow().capture_frame();
        // The frame is decoded on a worker: the dialog comes when it is there.
        ASSERT_TRUE(fixtures::wait_until([&] { return !asked.isEmpty(); }, 30000));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0][0], t("dlg.save_image"));
        // The frame number in the name: the next frame of the same second gets another name.
        EXPECT_EQ(QFileInfo(asked[0][1]).fileName(),
                  QFileInfo(src).completeBaseName() +
                      QStringLiteral("_00-00-00_f%1.png")
                          .arg(13, QString::number(w->session().total - 1).size(), 10, QChar(u'0')));
        EXPECT_EQ(asked[0][2], QStringLiteral("PNG (*.png);;JPEG (*.jpg)"));
        if (row.fails) {
            EXPECT_EQ(alerts.texts, QStringList{t("dyn.png_failed", {{"path", answer_path}})});
            continue;
        }
        EXPECT_TRUE(alerts.texts.isEmpty());
        if (!row.written) {
            EXPECT_EQ(toast_text(), QString());
            continue;
        }
        const QString path = QDir(out.path()).filePath(QString::fromUtf8(row.written));
        QImage saved;
        ASSERT_TRUE(saved.load(path)) << path.toStdString();
        EXPECT_EQ(saved.size(), QSize(640, 360));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(4);
        // The first four bytes tell the formats apart: a PNG starts with its signature, a JPEG
        // does not.
        EXPECT_EQ(std::string(row.format) == "png", head.startsWith("\x89PNG"));
        EXPECT_GT(w->video_view()->flash_strength(), 0.0);
        EXPECT_EQ(toast_text(), t("dyn.grabbed", {{"w", 640}, {"h", 360}, {"name", QString::fromUtf8(row.written)}}));
    }
}

// ---- The real X11 clipboard ---------------------------------------------------------------

namespace {
// The child test runs only when this variable is set, and the parent test skips itself when it is
// set. So one binary serves as both parent and child.
const char* CHILD_ENV = "MORVANE_X11_CLIPBOARD_CHILD";
}

// Runs in the child under Xvfb: the window's Copy GIF with the real bridge,
// then xclip reads the clipboard while the window keeps serving it.
TEST_F(WindowTest, X11ClipboardChild) {
    // Without the variable the test is skipped, so an ordinary run never touches the desktop
    // clipboard.
    if (!qEnvironmentVariableIsSet(CHILD_ENV)) GTEST_SKIP() << "runs only as the child of X11Clipboard";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    open_clip(*w, fixtures::h264_short_640());
    // This is a plain window test without the flow fixture, so it follows the busy state with a
    // flag of its own.
    bool busy = false;
    QObject::connect(&w->exports(), &morvane::ui::ExportFlow::busyChanged, w.get(), [&](bool b) { busy = b; });
    w->settings_column().btn_copy->click();
    ASSERT_TRUE(fixtures::wait_until([&] { return !busy; }, 180000));
    const QString file = w->session().clip_file;
    ASSERT_FALSE(file.isEmpty());
    QProcess xclip;
    // xclip reads the clipboard's URI list while this process keeps serving it, so the wait below
    // polls the process state instead of blocking.
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QStringLiteral("text/uri-list"), QStringLiteral("-o")});
    ASSERT_TRUE(fixtures::wait_until([&] { return xclip.state() == QProcess::NotRunning; }, 30000));
    const QString got = QString::fromUtf8(xclip.readAllStandardOutput()).trimmed();
    // The clipboard must hold the session's clipboard file as a single local URI, and that file
    // must decode as a GIF.
    EXPECT_EQ(got, QUrl::fromLocalFile(file).toString()) << xclip.readAllStandardError().toStdString();
    EXPECT_TRUE(fixtures::gif_info(QUrl(got).toLocalFile()).ok);
}

TEST(X11Clipboard, CopyGifPutsTheFileOnTheRealClipboard) {
    if (qEnvironmentVariableIsSet(CHILD_ENV)) GTEST_SKIP();
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    if (xvfb.isEmpty() || xclip.isEmpty()) GTEST_SKIP() << "needs Xvfb and xclip (apt-get install xvfb xclip)";
    // A display number nobody uses.
    int display = 0;
    // Scans display numbers from 91 up to 139 for one with neither an X socket nor a lock file
    // under /tmp.
    for (int n = 91; n < 140 && !display; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            display = n;
    ASSERT_NE(display, 0);
    QProcess server;
    server.start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(10000));
    // The server counts as up once its socket file appears. Until then the child could not
    // connect.
    const bool up = fixtures::wait_until(
        [&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); }, 20000);
    fixtures::Run child;
    // Reruns this test binary, filtered to the child test, against the new display with the xcb
    // platform and the child variable set.
    if (up)
        child = fixtures::run(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--gtest_filter=WindowTest.X11ClipboardChild")}, 300000, {},
                              {QStringLiteral("DISPLAY=:%1").arg(display), QStringLiteral("QT_QPA_PLATFORM=xcb"),
                               QStringLiteral("%1=1").arg(QString::fromLatin1(CHILD_ENV))});
    // The server is stopped before any assertion, so a failed start or a failed child still leaves
    // no Xvfb running.
    server.terminate();
    server.waitForFinished(10000);
    ASSERT_TRUE(up) << "Xvfb did not start";
    EXPECT_EQ(child.code, 0) << child.out.toStdString() << child.err.toStdString();
    // The child must report one passed test and no skip. A child that skipped would also exit with
    // code zero.
    EXPECT_TRUE(child.out.contains("[  PASSED  ] 1 test")) << child.out.toStdString();
    EXPECT_FALSE(child.out.contains("SKIPPED")) << child.out.toStdString();
}

MORVANE_WIDGETS_TEST_MAIN
