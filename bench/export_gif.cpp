// GIF export: our in-process ExportThread against the ffmpeg command running
// the identical filter graph on the same range, for each preset. Runs
// alternate between the two; the table shows the median of each and their
// ratio (ours / command), and both GIFs' sizes.
//
// Usage: bench_export_gif [video ...]   (a generated 1080p H.264 clip with a
// 250-frame key-frame interval is always measured first)
#include "benchutil.h"

#include "common/error.h"
#include "common/textfmt.h"
#include "media/media.h"
#include "render/encoder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace morvane;

namespace {

constexpr int RUNS = 5;

// The graph ExportThread builds, as an ffmpeg -filter_complex text.
QString graph(const render::Settings& s) {
    QString g = QStringLiteral("[0:v]");
    if (std::abs(s.speed - 1.0) > 0.000001) g += QStringLiteral("setpts=PTS/%1,").arg(shortest(s.speed));
    g += QStringLiteral("fps=%1,scale=%2:%3:flags=lanczos,").arg(shortest(s.fps)).arg(s.width).arg(s.height);
    if (s.reverse) g += QStringLiteral("reverse,");
    g += QStringLiteral("split[a][b];[b]palettegen=stats_mode=diff:max_colors=%1[p];"
                        "[a][p]paletteuse=dither=%2:diff_mode=rectangle")
             .arg(s.colors())
             .arg(s.dither());
    return g;
}

double time_ours(const QString& src, const QString& dst, double start, double duration, const render::Settings& s) {
    render::ExportThread job(src, dst, start, duration, s);
    bool ok = false;
    QObject::connect(&job, &render::ExportThread::done, [&ok](const QString&, qint64) { ok = true; });
    QObject::connect(&job, &render::ExportThread::failed, [](const QString& text) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(text));
    });
    QElapsedTimer t;
    t.start();
    job.run();
    const double secs = t.nsecsElapsed() / 1e9;
    return ok ? secs : -1;
}

double time_command(const QString& src, const QString& dst, double start, double duration, const render::Settings& s) {
    return benchutil::time_command(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-ss"), QString::number(start, 'f', 6), QStringLiteral("-t"), QString::number(duration, 'f', 6),
         QStringLiteral("-i"), src, QStringLiteral("-an"), QStringLiteral("-filter_complex"), graph(s),
         QStringLiteral("-loop"), QStringLiteral("0"), dst});
}

QString kib(const QString& path) { return QStringLiteral("%1 KiB").arg(QFileInfo(path).size() / 1024); }

void measure(const QString& src, double start, double duration, const QString& work) {
    const media::MediaInfo info = media::probe(src);
    for (const render::Preset& p : render::PRESETS()) {
        const render::Settings s = p.settings(info.width, info.height);
        const QString ours = QDir(work).filePath(QStringLiteral("ours_%1.gif").arg(p.key));
        const QString theirs = QDir(work).filePath(QStringLiteral("ffmpeg_%1.gif").arg(p.key));
        std::vector<double> a, b;
        for (int i = 0; i < RUNS; ++i) {
            // Alternate which goes first, so neither always meets a warm cache.
            if (i % 2 == 0) {
                a.push_back(time_ours(src, ours, start, duration, s));
                b.push_back(time_command(src, theirs, start, duration, s));
            } else {
                b.push_back(time_command(src, theirs, start, duration, s));
                a.push_back(time_ours(src, ours, start, duration, s));
            }
        }
        const bool failed = std::count(a.begin(), a.end(), -1.0) + std::count(b.begin(), b.end(), -1.0) > 0;
        const double ma = benchutil::median(a), mb = benchutil::median(b);
        std::printf("| %s | %.1f–%.1f s | %s %dx%d @ %s fps q%d | %.3f s | %.3f s | %s | %s | %s |\n",
                    qPrintable(info.name), start, start + duration, qPrintable(p.key), s.width, s.height,
                    qPrintable(shortest(s.fps)), s.quality, ma, mb,
                    failed ? "failed" : qPrintable(QString::number(ma / mb, 'f', 2)), qPrintable(kib(ours)),
                    qPrintable(kib(theirs)));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The presets' texts read the settings file: keep away from the real home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QTemporaryDir work;

    const QString clip = benchutil::clip(
        QStringLiteral("h264_1080p_gop250_12s.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=12"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-g"),
         QStringLiteral("250"), QStringLiteral("-keyint_min"), QStringLiteral("250"),
         QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-bf"), QStringLiteral("2"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    if (clip.isEmpty()) {
        std::fprintf(stderr, "could not generate the benchmark clip\n");
        return 1;
    }

    std::printf("GIF export, median of %d alternating runs each; ratio = ours / ffmpeg command (goal ≤ 1.0)\n\n", RUNS);
    std::printf("| clip | range | preset | ours | ffmpeg | ratio | our GIF | ffmpeg GIF |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    // Mid-GOP: the range starts 4 s after the only key frame before it.
    measure(clip, 4.0, 2.0, work.path());
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        try {
            const media::MediaInfo info = media::probe(path);
            const double d = info.duration > 0 ? info.duration : 2.0;
            const double start = std::min(1.0, d / 4);
            measure(path, start, std::min(2.0, d - start), work.path());
        } catch (const Error& e) {
            std::fprintf(stderr, "%s: %s\n", argv[i], qPrintable(e.report()));
        }
    }
    return 0;
}
