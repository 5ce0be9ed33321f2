// The Best quality table: for each clip, the default path ("hd": 720p, 12.5
// fps, quality 70) against Best at quality 90 and 70 at the same size and
// rate, each a whole `morvane --export` process. Per row: file size, median
// wall time and processor time, peak memory, and luma SSIM and luma PSNR
// against the source frames scaled the same way (the ffmpeg command's ssim
// and psnr filters on YUV: an independent reader). The time reference, run
// in the same invocation, is the ffmpeg command writing the same frames as
// PNG files: the first step of a workflow that quantizes every frame from
// PNG files, and only a part of its time.
//
// Clips: an animated-film-like 1080p clip (flat areas, gradients, a detailed
// moving object, encoder noise), a noisy clip, a calm clip, and real content
// built from the repository's test media; 5 s each, or the whole clip.
//
// Usage: bench_best_quality [runs]   (3 runs by default)
#include "export_reference.h"

#include "common/ffmpeg.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>

using namespace morvane;

namespace {

// Source range and output size of one clip: start and duration select the part of the source to
// export, and width and height are the GIF's size, used to scale the reference frames in looks and
// in the PNG-frames command.
struct Clip {
    const char* name;
    QString path;
    double start, duration;
    int width, height;  // the GIF's
};

QString film_like() {
    return benchutil::clip(
        QStringLiteral("film_like_1080p_s1.mp4"),
        {QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral(
             "gradients=s=1920x1080:c0=0x2050a0:c1=0xf0c080:x0=0:y0=0:x1=1920:y1=1080:speed=0.005:r=24:d=6:seed=1"),
         QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("mandelbrot=s=720x720:r=24"),
         QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("color=c=0x3a7a30:s=1920x360:r=24:d=6"),
         QStringLiteral("-filter_complex"),
         QStringLiteral(
             "[0][2]overlay=0:720[bg];[1]format=rgba,geq=r='r(X,Y)':a='if(lt(hypot(X-360,Y-360),340),255,0)'[m];"
             "[bg][m]overlay=x='100+t*180':y='200+40*sin(t*2)':shortest=1,"
             "drawbox=x=1400:y=600:w=300:h=300:color=0xc03030:t=fill,format=yuv420p"),
         QStringLiteral("-t"),
         QStringLiteral("6"),
         QStringLiteral("-c:v"),
         QStringLiteral("libx264"),
         QStringLiteral("-crf"),
         QStringLiteral("17"),
         QStringLiteral("-preset"),
         QStringLiteral("fast")});
}

// A 5 s clip, measured whole from 0 s; empty path when generation fails.
QString noisy() {
    return benchutil::clip(QStringLiteral("noisy_1080p.mp4"),
                           {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc2=s=1920x1080:r=25:d=5,noise=alls=24:allf=t+u,format=yuv420p"),
                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-crf"),
                            QStringLiteral("18"), QStringLiteral("-preset"), QStringLiteral("veryfast")});
}

QString calm() {
    return benchutil::clip(QStringLiteral("calm_1080p_s1.mp4"),
                           {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("gradients=s=1920x1080:c0=0x304050:c1=0xd0c0a0:speed=0.002:r=25:d=5:seed=1,"
                                           "drawbox=x='200+40*t':y=400:w=240:h=240:color=0xe0e0e0:t=fill,"
                                           "format=yuv420p"),
                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-crf"),
                            QStringLiteral("18"), QStringLiteral("-preset"), QStringLiteral("veryfast")});
}

// A value left at -1 means ffmpeg printed no matching summary line.
struct Looks {
    double ssim = -1, psnr = -1;
};

// Luma SSIM and PSNR of `gif` against [start, start + duration) of `src`
// on the GIF's frame grid, scaled as the export scales.
Looks looks(const QString& gif, const QString& src, double start, double duration, int w, int h) {
    // Source frames are cut with -ss/-t on the second input, restarted at time 0 and put on the
    // same 12.5 fps grid, rounding up from start_time 0, as the export does. Both sides then pass
    // through bgra to yuv444p, so that both are compared in the same pixel format, and are split
    // because ssim and psnr each use up their inputs.
    const QString ref = QStringLiteral(
                            "[1:v]setpts=PTS-STARTPTS,fps=12.5:round=up:start_time=0,"
                            "scale=%1:%2:flags=lanczos,format=bgra,format=yuv444p,split[r1][r2];"
                            "[0:v]format=bgra,format=yuv444p,split[g1][g2];[g1][r1]ssim;[g2][r2]psnr")
                            .arg(w)
                            .arg(h);
    // No start check: if ffmpeg cannot run, stderr is empty and both values stay -1.
    QProcess p;
    p.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), gif, QStringLiteral("-ss"),
         QString::number(start, 'f', 6), QStringLiteral("-t"), QString::number(duration, 'f', 6), QStringLiteral("-i"),
         src, QStringLiteral("-lavfi"), ref, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    p.waitForFinished(-1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    Looks l;
    // ffmpeg writes both summary lines to stderr; the PSNR character class also admits "inf",
    // which ffmpeg prints for identical frames.
    const auto s = QRegularExpression(QStringLiteral("SSIM Y:([0-9.]+)")).match(err);
    const auto q = QRegularExpression(QStringLiteral("PSNR y:([0-9.inf]+)")).match(err);
    if (s.hasMatch()) l.ssim = s.captured(1).toDouble();
    if (q.hasMatch()) l.psnr = q.captured(1).toDouble();
    return l;
}

// wall and cpu get one entry per successful run, and peak keeps the largest resident memory in KiB
// across runs.
struct Row {
    Row(QString n, QStringList e) : name(std::move(n)), extra(std::move(e)) {}
    QString name;
    QStringList extra;  // after the common arguments
    std::vector<double> wall, cpu;
    long peak = 0;
};

// -1 when getloadavg cannot report the 1-minute average.
double load_average() {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
    // A missing, zero, negative or non-numeric argument gives 3 runs.
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3;
    av::quiet_log();
    QTemporaryDir home;
    // Child processes inherit this environment, so morvane reads and writes its settings under the
    // temporary folder and not the real home.
    qputenv("HOME", home.path().toUtf8());
    QTemporaryDir work;
    const QString data = QStringLiteral(MORVANE_TEST_DATA);
    // Each width keeps the source's aspect at height 720, for example 1620x1080 to 1080x720; the
    // last clip is 4 s long and is exported whole at 960x400.
    const Clip clips[] = {
        {"animated-film-like 1080p", film_like(), 0.5, 5.0, 1280, 720},
        {"noisy 1080p", noisy(), 0.0, 5.0, 1280, 720},
        {"calm 1080p", calm(), 0.0, 5.0, 1280, 720},
        {"real 1620x1080", benchutil::clip_real_1080p(data), 0.0, 5.0, 1080, 720},
        {"real 960x400 (whole)", QDir(data).filePath(QStringLiteral("mpeg4_960x400.avi")), 0.0, 4.0, 960, 400},
    };
    std::printf("Best quality against the default path; %d runs each, alternating; median times.\n", runs);
    std::printf("load average at start: %.2f (%d cores)\n\n", load_average(), QThread::idealThreadCount());
    std::printf("%-26s %-12s %10s %8s %8s %8s %9s %9s\n", "clip", "path", "size MB", "wall s", "cpu s", "peak MB",
                "luma SSIM", "luma PSNR");
    for (const Clip& c : clips) {
        // An empty path means benchutil::clip failed; the row is skipped rather than ending the
        // program.
        if (c.path.isEmpty() || !QFileInfo::exists(c.path)) {
            std::printf("%-26s (could not be made)\n", c.name);
            continue;
        }
        // Only the height is passed to --height, so the export works out the width itself, while
        // c.width is used for the reference scale.
        const QString size = QStringLiteral("%1").arg(c.height);
        // "PNG frames" has no extra arguments; it is told apart by its name below, not by its
        // arguments.
        std::vector<Row> rows = {
            {QStringLiteral("default hd"), {}},
            {QStringLiteral("Best 90"), {QStringLiteral("--best"), QStringLiteral("--quality"), QStringLiteral("90")}},
            {QStringLiteral("Best 70"), {QStringLiteral("--best"), QStringLiteral("--quality"), QStringLiteral("70")}},
            {QStringLiteral("PNG frames"), {}},
        };
        const QString png_dir = work.filePath(QStringLiteral("png"));
        for (int run = 0; run < runs; ++run) {
            for (std::size_t k = 0; k < rows.size(); ++k) {
                // Rotating the start index changes the order on each run: run 0 measures rows
                // 0,1,2,3, run 1 measures 1,2,3,0, and so on, so no path always runs first against
                // a cold cache.
                Row& r = rows[(k + static_cast<std::size_t>(run)) % rows.size()];
                benchutil::Measured m;
                if (r.name == QStringLiteral("PNG frames")) {
                    // Emptied before each run so that every run writes new files rather than
                    // overwriting the last run's.
                    QDir(png_dir).removeRecursively();
                    QDir().mkpath(png_dir);
                    m = benchutil::measure_command(
                        QStringLiteral("ffmpeg"),
                        {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-ss"), QString::number(c.start, 'f', 6), QStringLiteral("-t"),
                         QString::number(c.duration, 'f', 6), QStringLiteral("-i"), c.path, QStringLiteral("-vf"),
                         QStringLiteral("setpts=PTS-STARTPTS,fps=12.5:round=up:start_time=0,scale=%1:%2:flags=lanczos")
                             .arg(c.width)
                             .arg(c.height),
                         QDir(png_dir).filePath(QStringLiteral("f%04d.png"))});
                } else {
                    // Each GIF is named after its row and overwritten on every run; the size and
                    // quality figures come from the last run's file.
                    QStringList args{QStringLiteral("--export"), c.path,
                                     QStringLiteral("-o"),       work.filePath(r.name + QStringLiteral(".gif")),
                                     QStringLiteral("-y"),       QStringLiteral("--quiet"),
                                     QStringLiteral("--from"),   QString::number(c.start, 'f', 6),
                                     QStringLiteral("--to"),     QString::number(c.start + c.duration, 'f', 6),
                                     QStringLiteral("--preset"), QStringLiteral("hd"),
                                     QStringLiteral("--height"), size};
                    m = benchutil::measure_command(QStringLiteral(MORVANE_EXE), args + r.extra);
                }
                // Failed runs are dropped, so medians cover only successful runs; if all runs
                // fail, median returns 0.
                if (m.seconds < 0) continue;
                r.wall.push_back(m.seconds);
                r.cpu.push_back(m.cpu_seconds);
                r.peak = std::max(r.peak, m.peak_kib);
            }
        }
        // Quality is measured after all timing, so the ssim and psnr passes are not timed and do
        // not compete with the measured runs.
        for (const Row& r : rows) {
            const bool png = r.name == QStringLiteral("PNG frames");
            const QString gif = work.filePath(r.name + QStringLiteral(".gif"));
            const Looks l = png ? Looks{} : looks(gif, c.path, c.start, c.duration, c.width, c.height);
            // Megabytes of 1e6 bytes; a missing GIF reads as size 0.
            const double mb = png ? 0 : double(QFileInfo(gif).size()) / 1e6;
            // The peak is divided by 1024 from KiB, so the printed figure is in MiB.
            std::printf("%-26s %-12s %10s %8.2f %8.2f %8.0f %9s %9s\n", c.name, qPrintable(r.name),
                        png ? "-" : qPrintable(QString::number(mb, 'f', 3)), benchutil::median(r.wall),
                        benchutil::median(r.cpu), double(r.peak) / 1024.0,
                        png ? "-" : qPrintable(QString::number(l.ssim, 'f', 4)),
                        png ? "-" : qPrintable(QString::number(l.psnr, 'f', 2)));
        }
        std::printf("\n");
    }
    // Printed beside the starting figure so that a load change during the runs shows.
    std::printf("load average at end: %.2f\n", load_average());
    // Fixed figures, not measured here: 4.57 MB / 4.79 MB ≈ 0.954.
    std::printf(
        "Targets from the issue's real 1080p animated film (not in this repository): luma SSIM 0.993 and\n"
        "PSNR 46.2 dB at no more than 4.57 MB where the default path makes 4.79 MB (0.954 of its size).\n");
    return 0;
}
