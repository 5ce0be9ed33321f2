// Copy GIF in the real window: from the click on Copy GIF to the named GIF on
// the clipboard, for a 3-second range of a 1080p clip at the "hd" preset,
// against ExportThread alone on the same range started and awaited the same
// way (its own thread, its done report through the event loop). Runs
// alternate which goes first, and each starts only once no job thread is
// left: a job reports done before its thread has let go of its memory and
// its decoder, and a run started meanwhile shares the machine with that
// teardown (which is how the bare job once looked slower than the window).
// The table gives the medians and their ratio (the window's own overhead),
// and how long a job's thread goes on after its done report. Then a second
// Copy with nothing changed, which must start no render, against the first.
//
// Usage: bench_window_copy [runs]   (offscreen unless QT_QPA_PLATFORM is set)
#include "benchutil.h"

#include <sys/resource.h>
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/job.h"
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

// Runs the event loop until `done` answers true. The loop sleeps between
// events as the program's own does (processEvents with a time limit never
// waits, and a polling loop would take a core from the job); a 2 ms timer
// looks at `done`, which may change on another thread.
void spin_until(const std::function<bool()>& done) {
    if (done()) return;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    look.start(2);
    loop.exec();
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
    s.reset_range();
    s.clip_name = info.name;
    w.timeline()->set_clip(s.total, info.fps, info.aspect());
    w.settings_column()._fill_dim_combo();
    w.settings_column()._pick_preset(QStringLiteral("hd"));
    w.history().set_range(IN, OUT);
    w.settings_column()._sync_readout();
}

// Processor time so far, user and system: of the whole process (every
// thread), or of the calling thread alone.
double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What one timed run took: wall time (-1: it failed), processor time of the
// process and of the GUI thread.
struct Took {
    double wall = -1, cpu = 0, gui_cpu = 0;
};

// Times `body` (answers false on failure).
Took timed(const std::function<bool()>& body) {
    const double c0 = cpu_seconds(RUSAGE_SELF), g0 = cpu_seconds(RUSAGE_THREAD);
    QElapsedTimer t;
    t.start();
    const bool ok = body();
    Took r;
    r.wall = ok ? t.nsecsElapsed() / 1e9 : -1;
    r.cpu = cpu_seconds(RUSAGE_SELF) - c0;
    r.gui_cpu = cpu_seconds(RUSAGE_THREAD) - g0;
    return r;
}

// Click to the named copy on the clipboard; fails when it did not get there.
Took time_copy(ui::MainWindow& w, bool* rendered) {
    ui::ExportFlow& f = w.exports();
    const QString before = w.session().clip_file;
    return timed([&] {
        w.settings_column().btn_copy->click();
        *rendered = f._busy();
        spin_until([&] { return !f._busy(); });
        const QString now = w.session().clip_file;
        return !now.isEmpty() && now != before && clipboard::current_file() == QFileInfo(now).absoluteFilePath();
    });
}

Took time_thread(ui::MainWindow& w, const QString& dst) {
    const ui::ClipSession& s = w.session();
    const render::RenderRange r = render::render_range(s.pts, render::stream_clock(s.info->path), IN, OUT, s.info->fps);
    return timed([&] {
        auto job = make_shared_job<render::ExportThread>(s.info->path, dst, r.start, r.duration, s.st, s.grade);
        bool ended = false, ok = false;
        // Received on this thread, as the window receives its job's reports.
        QObject context;
        QObject::connect(job.get(), &render::ExportThread::done, &context,
                         [&](const QString&, qint64) { ended = ok = true; });
        QObject::connect(job.get(), &render::ExportThread::failed, &context, [&](const QString& text) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(text));
            ended = true;
        });
        job->start();
        spin_until([&] { return ended; });
        return ok;
    });
}

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits, processing events, until no job thread is left (at most 30 s);
// answers how long that took.
double settle() {
    QElapsedTimer t;
    t.start();
    spin_until([&] { return running_jobs() == 0 || t.elapsed() > 30000; });
    return t.nsecsElapsed() / 1e9;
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

    std::vector<double> ours, ref, again, tail, our_cpu, ref_cpu, our_gui, ref_gui;
    int renders_again = 0;
    bool same_bytes = true;
    // A stale preview: Copy renders.
    auto copy = [&](int i) {
        w.exports()._invalidate_preview();
        bool rendered = false;
        const Took a = time_copy(w, &rendered);
        if (a.wall < 0 || !rendered) {
            std::fprintf(stderr, "copy %d did not reach the clipboard\n", i);
            return false;
        }
        ours.push_back(a.wall);
        our_cpu.push_back(a.cpu);
        our_gui.push_back(a.gui_cpu);
        tail.push_back(settle());
        return true;
    };
    auto bare = [&] {
        const Took b = time_thread(w, ref_dst);
        if (b.wall < 0) return false;
        ref.push_back(b.wall);
        ref_cpu.push_back(b.cpu);
        ref_gui.push_back(b.gui_cpu);
        tail.push_back(settle());
        return true;
    };
    settle();
    for (int i = 0; i < runs; ++i) {
        const bool ok = i % 2 == 0 ? copy(i) && bare() : bare() && copy(i);
        if (!ok) return 1;
        // The same work: the GIF on the clipboard holds the bare job's bytes.
        same_bytes = same_bytes && bytes_of(w.session().clip_file) == bytes_of(ref_dst) && !bytes_of(ref_dst).isEmpty();
        // Nothing changed: no render.
        bool rendered = false;
        const Took c = time_copy(w, &rendered);
        if (c.wall < 0) return 1;
        renders_again += rendered ? 1 : 0;
        again.push_back(c.wall);
        settle();
    }
    const double mo = benchutil::median(ours), mr = benchutil::median(ref), ma = benchutil::median(again);
    const double co = benchutil::median(our_cpu), cr = benchutil::median(ref_cpu);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "%d alternating runs, each started with no job thread left; cpu = processor time of the whole "
        "process, gui = of the GUI thread; load average %.2f %.2f %.2f\n\n",
        runs, load[0], load[1], load[2]);
    std::printf(
        "| case | ours (s) | reference (s) | ratio | our cpu | reference cpu | cpu ratio | our gui | reference gui "
        "| same GIF |\n|---|---|---|---|---|---|---|---|---|---|\n");
    std::printf(
        "| Copy GIF, click to clipboard, 3 s of 1080p at hd vs ExportThread alone | %.3f | %.3f | %.3f | %.3f | "
        "%.3f | %.3f | %.3f | %.3f | %s |\n",
        mo, mr, mo / mr, co, cr, co / cr, benchutil::median(our_gui), benchutil::median(ref_gui),
        same_bytes ? "yes" : "NO");
    std::printf("| second Copy, nothing changed (renders: %d of %d) vs first Copy | %.4f | %.3f | %.4f | | | | | | |\n",
                renders_again, runs, ma, mo, ma / mo);
    std::printf("| a job's thread after its done report (median) | %.3f | | | | | | | | |\n", benchutil::median(tail));
    std::printf("\nruns in order (ours, reference):");
    for (std::size_t i = 0; i < ours.size(); ++i) std::printf(" %.3f/%.3f", ours[i], ref[i]);
    std::printf("\n");
    w.close();
    return 0;
}
