#pragma once
// What the GIF export benchmarks compare against: the 1080p clip they
// generate, and the filter graph ExportThread builds, written as an ffmpeg
// -filter_complex text for the ffmpeg command.
#include "benchutil.h"

#include "common/textfmt.h"
#include "media/media.h"
#include "render/encoder.h"
#include "render/range.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

namespace benchutil {

// 1920x1080, 25 fps, 12 s, H.264 with a 250-frame key-frame interval and B-frames.
inline QString clip_1080p_gop250() {
    return clip(QStringLiteral("h264_1080p_gop250_12s.mp4"),
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=12"), QStringLiteral("-c:v"),
                 QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-g"),
                 QStringLiteral("250"), QStringLiteral("-keyint_min"), QStringLiteral("250"),
                 QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-bf"), QStringLiteral("2"),
                 QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

// A real-content 1080p clip: the repository's 1080x720 H.264 file
// (`test_data`: its folder) scaled to 1620x1080 and played forward and back
// three times (6 s), H.264 with B-frames.
inline QString clip_real_1080p(const QString& test_data) {
    return clip(QStringLiteral("real_1080p_forward_back.mp4"),
                {QStringLiteral("-i"), QDir(test_data).filePath(QStringLiteral("h264_1080x720_30f.mp4")),
                 QStringLiteral("-filter_complex"),
                 QStringLiteral("[0:v]scale=1620:1080:flags=lanczos,split[a][b];[b]reverse[r];[a][r]concat=n=2:v=1:a=0,"
                                "loop=loop=2:size=60"),
                 QStringLiteral("-an"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                 QStringLiteral("veryfast"), QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-pix_fmt"),
                 QStringLiteral("yuv420p")});
}

// The range as the export command takes --from and --to: to whole frames
// (the frame on screen at `from`, through the last frame starting before
// `to`). The ffmpeg command cuts by time and is given this range.
inline morvane::render::RenderRange snapped_range(const QString& src, double from, double to) {
    morvane::media::MediaInfo info = morvane::media::probe(src);
    const morvane::media::FrameTable table = morvane::media::probe_pts(src);
    morvane::media::settle_fps(info, table);
    const std::optional<morvane::render::StreamClock> clock = morvane::render::stream_clock(src);
    const int count = morvane::media::frame_count(info, table);
    const int in = morvane::render::frame_at(table, clock, from, info.fps);
    const int out = std::min(count - 1, morvane::render::frame_at(table, clock, to, info.fps, true));
    return morvane::render::render_range(table, clock, in, out, info.fps);
}

// One run of a program as a whole process: its wall time, its processor
// time and its peak resident memory (the child's own, from wait4).
struct Measured {
    double seconds = -1;     // -1: it failed
    double cpu_seconds = 0;  // processor time, user and system, of all its threads
    long peak_kib = 0;
};

inline Measured measure_command(const QString& program, const QStringList& args) {
    std::vector<QByteArray> bytes{program.toLocal8Bit()};
    for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = 0;
    // Its standard output (a result line) stays out of the table.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return {};
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid) return {};
    clock_gettime(CLOCK_MONOTONIC, &t1);
    Measured m;
    m.peak_kib = use.ru_maxrss;
    m.cpu_seconds =
        double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        m.seconds = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
    return m;
}

// Whether two GIFs hold the same bytes, every one of them; "missing" when
// either cannot be read.
inline QString same_gif(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return QStringLiteral("missing");
    return fa.readAll() == fb.readAll() ? QStringLiteral("yes") : QStringLiteral("NO");
}

// Makes sure that same_gif can answer "NO": copies of `gif` (in `folder`)
// with one byte changed, the screen descriptor's aspect byte (offset 12) or
// the last image's data before the trailer, must each read as different.
// Answers false, with a line on stderr, when one does not.
inline bool identity_check_works(const QString& gif, const QString& folder) {
    QFile f(gif);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 14) return false;
    bool ok = same_gif(gif, gif) == QStringLiteral("yes");
    const QString changed = QDir(folder).filePath(QStringLiteral("changed_%1").arg(QFileInfo(gif).fileName()));
    for (const qsizetype at : {qsizetype(12), bytes.size() - 2}) {
        QByteArray other = bytes;
        other[at] = char(other[at] ^ 0x01);
        QFile out(changed);
        if (!out.open(QIODevice::WriteOnly) || out.write(other) != other.size()) return false;
        out.close();
        if (same_gif(gif, changed) != QStringLiteral("NO")) {
            std::fprintf(stderr, "the identity check misses a change at byte %lld\n", static_cast<long long>(at));
            ok = false;
        }
    }
    QFile::remove(changed);
    return ok;
}

// The graph of ExportThread for a range of `duration` seconds that the
// ffmpeg command has cut with -ss/-t: the frame grid anchored at the range's
// first frame (its last frame's end when reversed), frames held until the
// next GIF frame time.
inline QString reference_graph(const morvane::render::Settings& s, double duration) {
    const bool speed = std::abs(s.speed - 1.0) > 0.000001;
    QString shift = s.reverse ? QStringLiteral("PTS-STARTPTS-%1/TB").arg(QString::number(duration, 'f', 6))
                              : QStringLiteral("PTS-STARTPTS");
    if (speed) shift = QStringLiteral("(%1)/%2").arg(shift, morvane::shortest(s.speed));
    QString g = QStringLiteral("[0:v]setpts=%1,fps=%2:%3,scale=%4:%5:flags=lanczos,")
                    .arg(shift, morvane::shortest(s.fps),
                         s.reverse ? QStringLiteral("round=down") : QStringLiteral("round=up:start_time=0"))
                    .arg(s.width)
                    .arg(s.height);
    if (s.reverse) g += QStringLiteral("reverse,");
    g += QStringLiteral(
             "split[a][b];[b]palettegen=stats_mode=diff:max_colors=%1[p];"
             "[a][p]paletteuse=dither=%2:diff_mode=rectangle")
             .arg(s.colors())
             .arg(s.dither());
    return g;
}

// The ffmpeg command writing `dst` from [start, start + duration) of `src`.
inline QStringList reference_command(const QString& src, const QString& dst, double start, double duration,
                                     const morvane::render::Settings& s) {
    return {QStringLiteral("-y"),         QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),  QStringLiteral("error"),
            QStringLiteral("-ss"),        QString::number(start, 'f', 6),
            QStringLiteral("-t"),         QString::number(duration, 'f', 6),
            QStringLiteral("-i"),         src,
            QStringLiteral("-an"),        QStringLiteral("-filter_complex"),
            reference_graph(s, duration), QStringLiteral("-loop"),
            QStringLiteral("0"),          dst};
}

// Times `ours` and `theirs` (each answers seconds, or -1 on failure) `runs`
// times, alternating which goes first so that neither always meets a warm
// cache, and prints one table row: clip, range, preset, both medians, their
// ratio, both GIFs' sizes and whether they hold the same bytes.
inline void export_row(const QString& clip_name, double start, double duration, const QString& preset,
                       const morvane::render::Settings& s, int runs, const std::function<double()>& ours,
                       const std::function<double()>& theirs, const QString& our_gif, const QString& their_gif) {
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            a.push_back(ours());
            b.push_back(theirs());
        } else {
            b.push_back(theirs());
            a.push_back(ours());
        }
    }
    const bool failed = std::count(a.begin(), a.end(), -1.0) + std::count(b.begin(), b.end(), -1.0) > 0;
    const double ma = median(a), mb = median(b);
    const auto kib = [](const QString& path) { return QStringLiteral("%1 KiB").arg(QFileInfo(path).size() / 1024); };
    std::printf("| %s | %.3f–%.3f s | %s %dx%d @ %s fps q%d | %.3f s | %.3f s | %s | %s | %s | %s |\n",
                qPrintable(clip_name), start, start + duration, qPrintable(preset), s.width, s.height,
                qPrintable(morvane::shortest(s.fps)), s.quality, ma, mb,
                failed ? "failed" : qPrintable(QString::number(ma / mb, 'f', 2)), qPrintable(kib(our_gif)),
                qPrintable(kib(their_gif)), qPrintable(same_gif(our_gif, their_gif)));
    std::fflush(stdout);
}

}  // namespace benchutil
