// GIF export: our in-process ExportThread against the ffmpeg command running
// the identical filter graph on the same range, for each preset. Runs
// alternate between the two; the table shows the median of each and their
// ratio (ours / command), both GIFs' sizes and whether they hold the same
// bytes (every one). Ranges are taken to whole frames first.
//
// Usage: bench_export_gif [video ...]   (a generated 1080p H.264 clip with a
// 250-frame key-frame interval is always measured first)
#include "export_reference.h"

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

double time_ours(const QString& src, const QString& dst, double start, double duration, const render::Settings& s) {
    render::ExportThread job(src, dst, start, duration, s);
    bool ok = false;
    QObject::connect(&job, &render::ExportThread::done, [&ok](const QString&, qint64) { ok = true; });
    QObject::connect(&job, &render::ExportThread::failed,
                     [](const QString& text) { std::fprintf(stderr, "export failed: %s\n", qPrintable(text)); });
    QElapsedTimer t;
    t.start();
    job.run();
    const double secs = t.nsecsElapsed() / 1e9;
    return ok ? secs : -1;
}

double time_command(const QString& src, const QString& dst, double start, double duration, const render::Settings& s) {
    return benchutil::time_command(QStringLiteral("ffmpeg"),
                                   benchutil::reference_command(src, dst, start, duration, s));
}

// [from, to) taken to whole frames, as the export command takes them, so
// that the ffmpeg command, which cuts by time, starts on the same frame.
void measure(const QString& src, double from, double to, const QString& work) {
    const media::MediaInfo info = media::probe(src);
    const render::RenderRange range = benchutil::snapped_range(src, from, to);
    const double start = range.start, duration = range.duration;
    for (const render::Preset& p : render::PRESETS()) {
        const render::Settings s = p.settings(info.width, info.height);
        const QString ours = QDir(work).filePath(QStringLiteral("ours_%1.gif").arg(p.key));
        const QString theirs = QDir(work).filePath(QStringLiteral("ffmpeg_%1.gif").arg(p.key));
        benchutil::export_row(
            info.name, start, duration, p.key, s, RUNS, [&] { return time_ours(src, ours, start, duration, s); },
            [&] { return time_command(src, theirs, start, duration, s); }, ours, theirs);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The presets' texts read the settings file: keep away from the real home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QTemporaryDir work;

    const QString clip = benchutil::clip_1080p_gop250();
    if (clip.isEmpty()) {
        std::fprintf(stderr, "could not generate the benchmark clip\n");
        return 1;
    }

    std::printf("GIF export, median of %d alternating runs each; ratio = ours / ffmpeg command (goal ≤ 1.0)\n\n", RUNS);
    std::printf("| clip | range | preset | ours | ffmpeg | ratio | our GIF | ffmpeg GIF | same bytes |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    // Mid-GOP: the range starts 4 s after the only key frame before it.
    measure(clip, 4.0, 6.0, work.path());
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        try {
            const media::MediaInfo info = media::probe(path);
            const double d = info.duration > 0 ? info.duration : 2.0;
            const double start = std::min(1.0, d / 4);
            measure(path, start, start + std::min(2.0, d - start), work.path());
        } catch (const Error& e) {
            std::fprintf(stderr, "%s: %s\n", argv[i], qPrintable(e.report()));
        }
    }
    return 0;
}
