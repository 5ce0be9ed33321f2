// The whole command-line export, start-up included: `morvane --export`
// against the ffmpeg command running the identical filter graph on the same
// range, for each preset, on the 1080p clip of the export benchmark. Runs
// alternate between the two; the table shows the median of each and their
// ratio (ours / command).
//
// Usage: bench_export_command   (the morvane program of the same build)
#include "export_reference.h"

#include "media/media.h"
#include "render/encoder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace morvane;

namespace {

constexpr int RUNS = 7;

double time_ours(const QString& src, const QString& dst, double start, double duration, const QString& preset) {
    return benchutil::time_command(
        QStringLiteral(MORVANE_EXE),
        {QStringLiteral("--export"), src, QStringLiteral("-o"), dst, QStringLiteral("-y"), QStringLiteral("--quiet"),
         QStringLiteral("--from"), QString::number(start, 'f', 6), QStringLiteral("--to"),
         QString::number(start + duration, 'f', 6), QStringLiteral("--preset"), preset});
}

}  // namespace

int main() {
    // Both the presets' texts and the program read the settings: keep away from the real home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QTemporaryDir work;
    const QString clip = benchutil::clip_1080p_gop250();
    if (clip.isEmpty()) {
        std::fprintf(stderr, "could not generate the benchmark clip\n");
        return 1;
    }
    const media::MediaInfo info = media::probe(clip);
    const double start = 4.0, duration = 2.0;  // mid-GOP: 4 s after the only key frame before it

    std::printf("Command-line export, whole process, median of %d alternating runs; ratio = morvane --export / "
                "ffmpeg command (goal ≤ 1.0)\n\n",
                RUNS);
    std::printf("| clip | range | preset | morvane --export | ffmpeg | ratio | our GIF | ffmpeg GIF |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const render::Preset& p : render::PRESETS()) {
        const render::Settings s = p.settings(info.width, info.height);
        const QString ours = QDir(work.path()).filePath(QStringLiteral("ours_%1.gif").arg(p.key));
        const QString theirs = QDir(work.path()).filePath(QStringLiteral("ffmpeg_%1.gif").arg(p.key));
        benchutil::export_row(
            info.name, start, duration, p.key, s, RUNS, [&] { return time_ours(clip, ours, start, duration, p.key); },
            [&] {
                return benchutil::time_command(QStringLiteral("ffmpeg"),
                                               benchutil::reference_command(clip, theirs, start, duration, s));
            },
            ours, theirs);
    }
    return 0;
}
