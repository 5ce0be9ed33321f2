// The whole command-line export, start-up included: `morvane --export`
// against the ffmpeg command running the identical filter graph on the same
// range, for each preset, on a real-content 1080p clip (built from the
// repository's 1080x720 file) and on the synthetic 1080p clip. Runs alternate
// between the two; the table shows the median wall time of each and their
// ratio (ours / command), the median processor time of each (all threads,
// user and system: steadier than wall time on a loaded machine) and its
// ratio, the peak memory of each process and its ratio, and
// whether our GIF holds the bytes (every one) that the plain graph
// (paletteuse in the graph, every frame decoded, run in a child process) and
// the ffmpeg command write for the same range. The export command takes
// --from and --to to whole frames; the ffmpeg command, which cuts by time, is
// given the range they come to. Before the first row's identities are shown,
// a copy of our GIF with one byte changed must read "NO".
//
// Usage: bench_export_command [runs [seconds [presets]]]   (the morvane program of the same build;
// 7 runs of 5 s ranges of every preset by default; presets comma-separated, "hd,sd")
#include "export_reference.h"

#include "common/ffmpeg.h"
#include "media/media.h"
#include "render/encoder.h"
#include "render/range.h"

#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace morvane;

namespace {

QStringList our_args(const QString& src, const QString& dst, double start, double duration, const QString& preset) {
    return {QStringLiteral("--export"), src,
            QStringLiteral("-o"),       dst,
            QStringLiteral("-y"),       QStringLiteral("--quiet"),
            QStringLiteral("--from"),   QString::number(start, 'f', 6),
            QStringLiteral("--to"),     QString::number(start + duration, 'f', 6),
            QStringLiteral("--preset"), preset};
}

// snapped_range worked out in a child process, so that this process stays
// small (a program it starts inherits its peak memory); nullopt when it fails.
std::optional<render::RenderRange> snapped_range_aside(const QString& src, double from, double to) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        try {
            const render::RenderRange r = benchutil::snapped_range(src, from, to);
            const double out[2] = {r.start, r.duration};
            _exit(write(fds[1], out, sizeof out) == ssize_t(sizeof out) ? 0 : 1);
        } catch (...) {
            _exit(1);
        }
    }
    close(fds[1]);
    double got[2] = {0, 0};
    const bool read_all = child > 0 && read(fds[0], got, sizeof got) == ssize_t(sizeof got);
    close(fds[0]);
    int status = 1;
    const bool ended =
        child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!read_all || !ended) return std::nullopt;
    return render::RenderRange{got[0], got[1]};
}

// The plain graph's GIF of the same job (`range`, already to whole frames),
// written in this process.
bool plain_graph_gif(const QString& src, const QString& dst, const render::RenderRange& range,
                     const render::Settings& s) {
    render::ExportThread job(src, dst, range.start, range.duration, s);
    job.set_tuning({false, 1, false});
    bool ok = false;
    QObject::connect(&job, &render::ExportThread::done, [&ok] { ok = true; });
    job.run();
    return ok;
}

struct Row {
    std::vector<double> ours, theirs;        // wall time
    std::vector<double> our_cpu, their_cpu;  // processor time
    long our_peak = 0, their_peak = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // bench/run passes video files to every benchmark: only numbers count.
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 7;
    const double seconds = argc > 2 && std::atof(argv[2]) > 0 ? std::min(5.0, std::atof(argv[2])) : 5.0;
    // Optional: the presets to measure, comma-separated ("hd,sd"); all of them by default.
    const QStringList only =
        argc > 3 ? QString::fromLatin1(argv[3]).split(QLatin1Char(','), Qt::SkipEmptyParts) : QStringList();
    av::quiet_log();
    // Both the presets' texts and the program read the settings: keep away from the real home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QTemporaryDir work;
    const QString real = benchutil::clip_real_1080p(QStringLiteral(MORVANE_TEST_DATA));
    const QString synthetic = benchutil::clip_1080p_gop250();
    if (real.isEmpty() || synthetic.isEmpty()) {
        std::fprintf(stderr, "could not generate the benchmark clips\n");
        return 1;
    }
    struct Clip {
        QString path;
        double start, duration;
    };
    // Real: from 0.5 s, mid-GOP. Synthetic: from 4 s, 4 s after the only key frame before it.
    const Clip clips[] = {{real, 0.5, seconds}, {synthetic, 4.0, seconds}};

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "Command-line export, whole process, median of %d alternating runs; ratio = morvane --export / "
        "ffmpeg command (goal ≤ 0.6); peak = maximum resident memory of the process; cores %d; load "
        "average at the start %.2f %.2f %.2f; load = 1-minute load average after the row\n\n",
        runs, QThread::idealThreadCount(), load[0], load[1], load[2]);
    std::printf(
        "| clip | range | preset | morvane --export | ffmpeg | ratio | our cpu | ffmpeg cpu | cpu ratio | our peak | "
        "ffmpeg peak | peak ratio | = plain graph | = ffmpeg's GIF | load |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    bool identity_checked = false;
    for (const Clip& c : clips) {
        const media::MediaInfo info = media::probe(c.path);
        // The ffmpeg command cuts by time: it is given the range that
        // --from and --to come to, the frame on screen at --from first.
        const std::optional<render::RenderRange> range = snapped_range_aside(c.path, c.start, c.start + c.duration);
        if (!range) {
            std::fprintf(stderr, "could not read the frame table of %s\n", qPrintable(c.path));
            return 1;
        }
        for (const render::Preset& p : render::PRESETS()) {
            if (!only.isEmpty() && !only.contains(p.key)) continue;
            const render::Settings s = p.settings(info.width, info.height);
            const QString ours = QDir(work.path()).filePath(QStringLiteral("ours_%1.gif").arg(p.key));
            const QString theirs = QDir(work.path()).filePath(QStringLiteral("ffmpeg_%1.gif").arg(p.key));
            const QString plain = QDir(work.path()).filePath(QStringLiteral("plain_%1.gif").arg(p.key));
            Row row;
            auto one = [&](bool mine) {
                const benchutil::Measured m =
                    mine ? benchutil::measure_command(QStringLiteral(MORVANE_EXE),
                                                      our_args(c.path, ours, c.start, c.duration, p.key))
                         : benchutil::measure_command(
                               QStringLiteral("ffmpeg"),
                               benchutil::reference_command(c.path, theirs, range->start, range->duration, s));
                (mine ? row.ours : row.theirs).push_back(m.seconds);
                (mine ? row.our_cpu : row.their_cpu).push_back(m.cpu_seconds);
                long& peak = mine ? row.our_peak : row.their_peak;
                peak = std::max(peak, m.peak_kib);
            };
            for (int i = 0; i < runs; ++i) {
                one(i % 2 == 0);
                one(i % 2 != 0);
            }
            const bool failed = std::count(row.ours.begin(), row.ours.end(), -1.0) +
                                    std::count(row.theirs.begin(), row.theirs.end(), -1.0) >
                                0;
            const double a = benchutil::median(row.ours), b = benchutil::median(row.theirs);
            const double ca = benchutil::median(row.our_cpu), cb = benchutil::median(row.their_cpu);
            double row_load[1] = {0};
            getloadavg(row_load, 1);
            // In a child process, so that this process stays small: a program
            // it starts inherits its peak memory.
            const pid_t child = fork();
            if (child == 0) _exit(plain_graph_gif(c.path, plain, *range, s) ? 0 : 1);
            int status = 1;
            const bool made =
                child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            const QString equal = made ? benchutil::same_gif(ours, plain) : QStringLiteral("no reference");
            // Once, on a GIF of ours: a GIF that differs in one byte reads "NO".
            if (!identity_checked && QFileInfo::exists(ours)) {
                if (!benchutil::identity_check_works(ours, work.path())) return 1;
                identity_checked = true;
            }
            std::printf(
                "| %s | %.1f–%.1f s (frames %.3f–%.3f s) | %s %dx%d @ %s fps q%d | %.3f s | %.3f s | %s | %.3f s | "
                "%.3f s | %.2f | "
                "%ld MiB | %ld MiB | %.2f | %s | %s | %.2f |\n",
                qPrintable(info.name), c.start, c.start + c.duration, range->start, range->start + range->duration,
                qPrintable(p.key), s.width, s.height, qPrintable(shortest(s.fps)), s.quality, a, b,
                failed ? "failed" : qPrintable(QString::number(a / b, 'f', 2)), ca, cb, ca / std::max(1e-9, cb),
                row.our_peak / 1024, row.their_peak / 1024, double(row.our_peak) / double(std::max(1L, row.their_peak)),
                qPrintable(equal), qPrintable(benchutil::same_gif(ours, theirs)), row_load[0]);
            std::fflush(stdout);
        }
    }
    getloadavg(load, 3);
    std::printf("\nload average at the end %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
