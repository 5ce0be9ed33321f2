// Long files: a 3 s range at the end and at the start of generated long
// clips (a 12 s 1080p H.264 clip looped to two hours by stream copy, as MP4,
// MKV and TS, and a 10 s 4K clip looped to twenty minutes), exported by
// `morvane --export --from --to` against the ffmpeg command running the same
// graph with -ss before -i (it seeks straight there). The table shows the
// median wall time of each over alternating runs, their ratio (goal at the
// end: at most 1.0), and the peak memory of each process.
//
// Usage: bench_long_files [runs]   (3 by default; the clips are made once, a few GB, in the bench cache)
#include "export_reference.h"

#include "common/ffmpeg.h"
#include "media/media.h"
#include "render/encoder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>

using namespace morvane;

namespace {

// `src` played `loops` + 1 times, by stream copy, in `container`'s format.
QString looped(const QString& name, const QString& src, int loops) {
    return benchutil::clip(name, {QStringLiteral("-stream_loop"), QString::number(loops), QStringLiteral("-i"), src,
                                  QStringLiteral("-c"), QStringLiteral("copy")});
}

QString clip_4k_10s() {
    return benchutil::clip(
        QStringLiteral("h264_2160p_10s.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=3840x2160:rate=30:duration=10"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-g"),
         QStringLiteral("60"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3;
    av::quiet_log();
    QTemporaryDir home;  // the program reads the settings: keep away from the real home
    qputenv("HOME", home.path().toUtf8());
    QTemporaryDir work;
    const QString hd = benchutil::clip_1080p_gop250();
    const QString uhd = clip_4k_10s();
    if (hd.isEmpty() || uhd.isEmpty()) {
        std::fprintf(stderr, "could not generate the benchmark clips\n");
        return 1;
    }
    const struct {
        const char* what;
        QString path;
    } clips[] = {
        {"1080p H.264, 2 h, MP4", looped(QStringLiteral("long_2h.mp4"), hd, 599)},
        {"1080p H.264, 2 h, MKV", looped(QStringLiteral("long_2h.mkv"), hd, 599)},
        {"1080p H.264, 2 h, TS", looped(QStringLiteral("long_2h.ts"), hd, 599)},
        {"2160p H.264, 20 min, MP4", looped(QStringLiteral("long_20min_4k.mp4"), uhd, 119)},
    };
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "Long files: a 3 s range exported at the preset \"sd\", whole process, median of %d alternating runs; "
        "ratio = morvane --export / ffmpeg -ss … -i (goal at the end ≤ 1.0); cores %d; load average at the "
        "start %.2f %.2f %.2f\n\n",
        runs, QThread::idealThreadCount(), load[0], load[1], load[2]);
    std::printf("| clip | range | morvane --export | ffmpeg | ratio | our peak | ffmpeg peak | load |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const auto& c : clips) {
        if (c.path.isEmpty()) {
            std::printf("| %s | could not be made | | | | | | |\n", c.what);
            continue;
        }
        const media::MediaInfo info = media::probe(c.path);
        const render::Settings s = render::preset_by_key(QStringLiteral("sd")).settings(info.width, info.height);
        for (const bool at_end : {true, false}) {
            const double start = at_end ? std::max(0.0, info.duration - 4.0) : 1.0;
            const double duration = 3.0;
            const QString ours = QDir(work.path()).filePath(QStringLiteral("ours.gif"));
            const QString theirs = QDir(work.path()).filePath(QStringLiteral("theirs.gif"));
            std::vector<double> a, b;
            long pa = 0, pb = 0;
            auto one = [&](bool mine) {
                const benchutil::Measured m =
                    mine ? benchutil::measure_command(
                               QStringLiteral(MORVANE_EXE),
                               {QStringLiteral("--export"), c.path, QStringLiteral("-o"), ours, QStringLiteral("-y"),
                                QStringLiteral("--quiet"), QStringLiteral("--preset"), QStringLiteral("sd"),
                                QStringLiteral("--from"), QString::number(start, 'f', 3), QStringLiteral("--to"),
                                QString::number(start + duration, 'f', 3)})
                         : benchutil::measure_command(QStringLiteral("ffmpeg"),
                                                      benchutil::reference_command(c.path, theirs, start, duration, s));
                (mine ? a : b).push_back(m.seconds);
                long& peak = mine ? pa : pb;
                peak = std::max(peak, m.peak_kib);
            };
            for (int i = 0; i < runs; ++i) {
                one(i % 2 == 0);
                one(i % 2 != 0);
            }
            const double ma = benchutil::median(a), mb = benchutil::median(b);
            double row_load[1] = {0};
            getloadavg(row_load, 1);
            std::printf("| %s | %s (%.0f s) | %.2f s | %.2f s | %.2f | %ld MiB | %ld MiB | %.2f |\n", c.what,
                        at_end ? "end" : "start", start, ma, mb, mb > 0 ? ma / mb : 0.0, pa / 1024, pb / 1024,
                        row_load[0]);
            std::fflush(stdout);
        }
    }
    return 0;
}
