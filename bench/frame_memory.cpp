// Memory and time of a long 1080p export at the High preset: the job under
// the default frame budget (a range past it is read twice), the same job with
// no budget (every frame held until the palette exists, one pass), and the
// ffmpeg command running the identical graph (which also holds every frame).
// Each run is a process of its own, measured as a whole: wall time and peak
// resident memory (from wait4). Runs alternate; the table shows medians, the
// ratios of the two-pass time to the one-pass time and to the command's, and
// whether both of our GIFs hold the same bytes.
//
// A run that would hold more than a share of the memory available at its
// start (every frame of the range at GIF size, RGB32; 60 % by default) is
// skipped and said so: on a shared machine it would push others out.
//
// Usage: bench_frame_memory [runs [ranges [share]]]   (3 runs; ranges in
// seconds, comma-separated, "10,20,60" by default; share 0.6)
#include "export_reference.h"

#include "common/ffmpeg.h"
#include "media/media.h"
#include "render/encoder.h"
#include "render/frame_budget.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace morvane;

namespace {

// 1920x1080, 25 fps, 62 s of moving content, H.264 with a key frame every 2 s.
QString clip_1080p_62s() {
    return benchutil::clip(QStringLiteral("h264_1080p_62s.mp4"),
                           {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=62"), QStringLiteral("-c:v"),
                            QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                            QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-bf"), QStringLiteral("2"),
                            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

long long available_bytes() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long kib = 0;
    std::string unit;
    while (in >> key >> kib >> unit)
        if (key == "MemAvailable:") return kib * 1024;
    return 0;
}

// Our job in a forked child with `budget` (0: the settings' default).
benchutil::Measured measure_ours(const QString& src, const QString& dst, double start, double duration,
                                 const render::Settings& s, std::size_t budget, int& passes) {
    const QString figures = dst + QStringLiteral(".passes");
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        render::ExportThread job(src, dst, start, duration, s);
        render::ExportTuning t;
        t.frame_memory = budget;
        job.set_tuning(t);
        bool ok = false;
        QObject::connect(&job, &render::ExportThread::done, [&ok] { ok = true; });
        QObject::connect(&job, &render::ExportThread::failed,
                         [](const QString& text) { std::fprintf(stderr, "export failed: %s\n", qPrintable(text)); });
        job.run();
        std::ofstream(figures.toStdString()) << job.passes() << '\n';
        std::fflush(nullptr);
        _exit(ok ? 0 : 1);
    }
    benchutil::Measured m;
    if (pid < 0) return m;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid) return m;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    m.peak_kib = use.ru_maxrss;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        m.seconds = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
    std::ifstream(figures.toStdString()) >> passes;
    return m;
}

struct Series {
    std::vector<double> seconds;
    long peak_kib = 0;
    bool skipped = false;
    bool failed = false;
    void add(const benchutil::Measured& m) {
        seconds.push_back(m.seconds);
        peak_kib = std::max(peak_kib, m.peak_kib);
        failed = failed || m.seconds < 0;
    }
    QString time() const {
        if (skipped) return QStringLiteral("skipped");
        if (failed) return QStringLiteral("failed");
        return QStringLiteral("%1 s").arg(benchutil::median(seconds), 0, 'f', 2);
    }
    QString peak() const {
        return skipped || failed ? QStringLiteral("–") : QStringLiteral("%1 MiB").arg(peak_kib / 1024);
    }
    bool usable() const { return !skipped && !failed && !seconds.empty(); }
};

QString ratio(const Series& a, const Series& b) {
    if (!a.usable() || !b.usable()) return QStringLiteral("–");
    return QString::number(benchutil::median(a.seconds) / benchutil::median(b.seconds), 'f', 2);
}

}  // namespace

int main(int argc, char** argv) {
    // bench/run passes video files to every benchmark: only numbers count.
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3;
    std::vector<double> ranges;
    if (argc > 2)
        for (const QString& r : QString::fromLatin1(argv[2]).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (r.toDouble() > 0) ranges.push_back(std::min(60.0, r.toDouble()));
    if (ranges.empty()) ranges = {10, 20, 60};
    const double share = argc > 3 && std::atof(argv[3]) > 0 ? std::min(0.9, std::atof(argv[3])) : 0.6;
    av::quiet_log();
    // The job reads the settings (its budget): keep away from the real home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) qunsetenv(v);
    QTemporaryDir work;
    const QString clip = clip_1080p_62s();
    if (clip.isEmpty()) {
        std::fprintf(stderr, "could not generate the benchmark clip\n");
        return 1;
    }
    const media::MediaInfo info = media::probe(clip);
    const render::Settings s = render::preset_by_key(QStringLiteral("fhd")).settings(info.width, info.height);
    const std::size_t frame_bytes = std::size_t((s.width * 4 + 63) & ~63) * std::size_t(s.height);

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "Long-range export at the High preset (%dx%d @ %s fps q%d), whole process each, median of %d "
        "alternating runs; default budget %zu MiB; peak = maximum resident memory of the process; "
        "two-pass ratio = default budget / no budget (and / ffmpeg command); cores %d; load average at "
        "the start %.2f %.2f %.2f\n\n",
        s.width, s.height, qPrintable(shortest(s.fps)), s.quality, runs, render::frame_memory_budget() >> 20,
        QThread::idealThreadCount(), load[0], load[1], load[2]);
    std::printf(
        "| range | frames held in one pass | default budget | passes | its peak | no budget | its peak | "
        "ffmpeg | its peak | two-pass / one-pass | two-pass / ffmpeg | same GIF |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    const double start = 1.0;  // mid-GOP
    for (const double duration : ranges) {
        const QString bounded = QDir(work.path()).filePath(QStringLiteral("bounded.gif"));
        const QString whole = QDir(work.path()).filePath(QStringLiteral("whole.gif"));
        const QString theirs = QDir(work.path()).filePath(QStringLiteral("ffmpeg.gif"));
        const double held = double(frame_bytes) * (duration * s.fps + 1);
        Series a, b, c;
        int passes = 0, unused = 0;
        // Where holding every frame would not fit, the one-pass runs stay out.
        auto fits = [&] { return held < share * double(available_bytes()); };
        for (int i = 0; i < runs; ++i) {
            auto ours = [&] { a.add(measure_ours(clip, bounded, start, duration, s, 0, passes)); };
            auto one = [&] {
                if (!fits()) {
                    b.skipped = true;
                    return;
                }
                b.add(measure_ours(clip, whole, start, duration, s, render::NO_FRAME_LIMIT, unused));
            };
            auto command = [&] {
                if (!fits()) {
                    c.skipped = true;
                    return;
                }
                c.add(benchutil::measure_command(QStringLiteral("ffmpeg"),
                                                 benchutil::reference_command(clip, theirs, start, duration, s)));
            };
            if (i % 2 == 0) {
                ours(), one(), command();
            } else {
                command(), one(), ours();
            }
        }
        const QString same = b.usable() ? benchutil::same_gif(bounded, whole) : QStringLiteral("–");
        std::printf("| %.0f s | %.1f GiB | %s | %d | %s | %s | %s | %s | %s | %s | %s | %s |\n", duration,
                    held / double(1LL << 30), qPrintable(a.time()), passes, qPrintable(a.peak()), qPrintable(b.time()),
                    qPrintable(b.peak()), qPrintable(c.time()), qPrintable(c.peak()), qPrintable(ratio(a, b)),
                    qPrintable(ratio(a, c)), qPrintable(same));
        std::fflush(stdout);
        for (const QString& f : {bounded, whole, theirs}) QFile::remove(f);
    }
    getloadavg(load, 3);
    std::printf("\nload average at the end %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
