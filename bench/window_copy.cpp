// Copy GIF in the real window: from the click on Copy GIF to the named GIF on
// the clipboard, for a 3-second range of a 1080p clip at the "hd" preset,
// against ExportThread alone on the same range started and awaited the same
// way (its own thread, its done report through the event loop). Runs
// alternate; the table gives the medians and their ratio (the window's own
// overhead). Then a second Copy with nothing changed, which must start no
// render, against the first Copy.
//
// Usage: bench_window_copy [runs]   (offscreen unless QT_QPA_PLATFORM is set)
#include "benchutil.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/threads.h"
#include "media/media.h"
#include "render/encoder.h"
#include "render/range.h"
#include "ui/app/export_flow.h"
#include "ui/app/mainwindow.h"
#include "ui/app/settings_column.h"
#include "ui/clipboard/clipboard.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/timeline.h"

using namespace morvane;

namespace {

constexpr int IN = 25;
constexpr int OUT = 99;  // 75 frames at 25 fps: 3 s

// Processes events until `done` answers true.
void spin_until(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void open_clip(ui::MainWindow& w, const QString& path) {
    ui::ClipSession& s = w.session();
    media::MediaInfo info = media::probe(path);
    media::FrameTable table = media::probe_pts(path);
    media::settle_fps(info, table);
    s.total = media::frame_count(info, table);
    s.info = info;
    s.pts = table;
    s.view_pts = table;
    s.clip_name = info.name;
    w.timeline()->set_clip(s.total, info.fps, info.aspect());
    w.settings_column()._fill_dim_combo();
    w.settings_column()._pick_preset(QStringLiteral("hd"));
    w.timeline()->set_trim(IN, OUT);
    w.settings_column()._sync_readout();
}

// Click to the named copy on the clipboard; -1 when it did not get there.
double time_copy(ui::MainWindow& w, bool expect_render, bool* rendered) {
    ui::ExportFlow& f = w.exports();
    const QString before = w.session().clip_file;
    QElapsedTimer t;
    t.start();
    w.settings_column().btn_copy->click();
    *rendered = f._busy();
    spin_until([&] { return !f._busy(); });
    const double secs = t.nsecsElapsed() / 1e9;
    const QString now = w.session().clip_file;
    if (now.isEmpty() || now == before || clipboard::current_file() != QFileInfo(now).absoluteFilePath()) return -1;
    (void)expect_render;
    return secs;
}

double time_thread(ui::MainWindow& w, const QString& dst) {
    const ui::ClipSession& s = w.session();
    const render::RenderRange r = render::render_range(s.pts, render::stream_clock(s.info->path), IN, OUT, s.info->fps);
    QElapsedTimer t;
    t.start();
    auto job = make_shared_job<render::ExportThread>(s.info->path, dst, r.start, r.duration, s.st, s.grade);
    bool ended = false, ok = false;
    QObject::connect(job.get(), &render::ExportThread::done, [&](const QString&, qint64) { ended = ok = true; });
    QObject::connect(job.get(), &render::ExportThread::failed, [&](const QString& text) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(text));
        ended = true;
    });
    job->start();
    spin_until([&] { return ended; });
    const double secs = t.nsecsElapsed() / 1e9;
    return ok ? secs : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) qunsetenv(v);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString src = benchutil::clip(
        QStringLiteral("window_copy_1080p.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=s=1920x1080:r=25:d=6"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
         QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    if (src.isEmpty()) {
        std::fprintf(stderr, "could not generate the clip\n");
        return 1;
    }
    ui::MainWindow w;
    w.show();
    QCoreApplication::processEvents();
    open_clip(w, src);
    const QString ref_dst = QDir(home.path()).filePath(QStringLiteral("reference.gif"));

    std::vector<double> ours, ref, again;
    int renders_again = 0;
    for (int i = 0; i < runs; ++i) {
        // A stale preview: Copy renders.
        w.exports()._invalidate_preview();
        bool rendered = false;
        const double a = time_copy(w, true, &rendered);
        if (a < 0 || !rendered) {
            std::fprintf(stderr, "copy %d did not reach the clipboard\n", i);
            return 1;
        }
        ours.push_back(a);
        const double b = time_thread(w, ref_dst);
        if (b < 0) return 1;
        ref.push_back(b);
        // Nothing changed: no render.
        const double c = time_copy(w, false, &rendered);
        if (c < 0) return 1;
        renders_again += rendered ? 1 : 0;
        again.push_back(c);
    }
    const double mo = benchutil::median(ours), mr = benchutil::median(ref), ma = benchutil::median(again);
    std::printf("| case | ours (s) | reference (s) | ratio |\n|---|---|---|---|\n");
    std::printf("| Copy GIF, click to clipboard, 3 s of 1080p at hd vs ExportThread alone | %.3f | %.3f | %.3f |\n", mo,
                mr, mo / mr);
    std::printf("| second Copy, nothing changed (renders: %d of %d) vs first Copy | %.4f | %.3f | %.4f |\n",
                renders_again, runs, ma, mo, ma / mo);
    w.close();
    return 0;
}
