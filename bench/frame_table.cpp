// Frame time table: probe_pts against `ffprobe -select_streams v:0
// -show_entries packet=pts` on the same file. Runs alternate; the table shows
// the median of each and how many times faster probe_pts is (goal ≥ 5×).
//
// Usage: bench_frame_table [video ...]   (a generated 10-minute 640x360 clip
// with B-frames is always measured first)
#include "benchutil.h"

#include "media/media.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

using namespace morvane;

namespace {

constexpr int RUNS = 5;

const QStringList ffprobe_args = {
    QStringLiteral("-v"),  QStringLiteral("error"),         QStringLiteral("-select_streams"),
    QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pts"),
    QStringLiteral("-of"), QStringLiteral("csv=p=0")};

// Runs ffprobe, reading its output as it comes; the wall time, or -1 on failure.
double time_ffprobe(const QString& path, qsizetype* rows) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("ffprobe"), ffprobe_args + QStringList{path});
    if (!p.waitForStarted(10000)) return -1;
    QByteArray out;
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(-1);
        out += p.readAllStandardOutput();
    }
    out += p.readAllStandardOutput();
    const double secs = t.nsecsElapsed() / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
    *rows = out.count('\n');
    return secs;
}

void measure(const QString& path) {
    std::vector<double> ours, theirs;
    size_t frames = 0;
    qsizetype rows = 0;
    for (int i = 0; i < RUNS; ++i) {
        auto run_ours = [&] {
            QElapsedTimer t;
            t.start();
            frames = media::probe_pts(path).size();
            ours.push_back(t.nsecsElapsed() / 1e9);
        };
        if (i % 2 == 0) run_ours();
        theirs.push_back(time_ffprobe(path, &rows));
        if (i % 2 == 1) run_ours();
    }
    const double a = benchutil::median(ours), b = benchutil::median(theirs);
    std::printf("| %s | %zu | %lld | %.3f s | %.3f s | %.1f× |\n", qPrintable(QFileInfo(path).fileName()), frames,
                static_cast<long long>(rows), a, b, a > 0 ? b / a : 0.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // 10 minutes, small frames so that generating it stays quick; B-frames, so
    // packet order differs from presentation order.
    const QString clip =
        benchutil::clip(QStringLiteral("h264_640x360_10min.mp4"),
                        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=640x360:rate=25:duration=600"), QStringLiteral("-c:v"),
                         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("superfast"),
                         QStringLiteral("-crf"), QStringLiteral("35"), QStringLiteral("-bf"), QStringLiteral("2"),
                         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    if (clip.isEmpty()) {
        std::fprintf(stderr, "could not generate the benchmark clip\n");
        return 1;
    }
    std::printf("Frame time table, median of %d alternating runs each; speed-up = ffprobe / probe_pts (goal ≥ 5×)\n\n",
                RUNS);
    std::printf("| clip | probe_pts frames | ffprobe rows | probe_pts | ffprobe | speed-up |\n");
    std::printf("|---|---|---|---|---|---|\n");
    measure(clip);
    for (int i = 1; i < argc; ++i) measure(QString::fromLocal8Bit(argv[i]));
    return 0;
}
