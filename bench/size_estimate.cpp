// The size estimate against the real GIF: for each clip of tests/data and a
// few generated 1080p clips (calm, noisy, fast motion, a still), each preset
// and ranges of 1 s, 5 s and the whole clip, the estimate's size beside the
// real export's (goal: estimate ÷ real within 0.8–1.25) and the estimate's
// time beside the full render's (goal: at most a tenth, and about half a
// second for 1080p). Each pair runs alternately, median of the runs.
//
// Usage: bench_size_estimate [runs=1] [video ...]
#include "benchutil.h"

#include "media/media.h"
#include "render/estimate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace morvane;

namespace {

struct Clip {
    QString name;
    QString path;
};

std::vector<Clip> clips(int argc, char** argv) {
    std::vector<Clip> c;
    // A key frame every second, as cameras and phones write them; one clip
    // with the encoder's default interval (250 frames, longer than the
    // clip) shows the worst case, where every run decodes from the start.
    auto make = [&](const char* name, const QString& src, const QString& vf, int gop, int seconds = 8) {
        QStringList a{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), src};
        if (!vf.isEmpty()) a << QStringLiteral("-vf") << vf;
        a << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt")
          << QStringLiteral("yuv420p") << QStringLiteral("-g") << QString::number(gop) << QStringLiteral("-t")
          << QString::number(seconds);
        const QString p = benchutil::clip(QString::fromLatin1(name) + QStringLiteral(".mp4"), a);
        if (!p.isEmpty()) c.push_back({QString::fromLatin1(name), p});
    };
    const QString src = QStringLiteral("testsrc2=size=1920x1080:rate=25");
    make("calm_1080p", src, {}, 25);
    make("noisy_1080p", src, QStringLiteral("noise=alls=24:allf=t"), 25);
    make("fast_1080p", QStringLiteral("testsrc=size=1920x1080:rate=25"),
         QStringLiteral("scroll=horizontal=0.013:vertical=0.007"), 25);
    make("still_1080p", QStringLiteral("smptehdbars=size=1920x1080:rate=25"), {}, 25);
    make("calm_1080p_gop250", src, {}, 250);
    // A minute: the sample's runs stop growing (at most six), so its cost
    // falls to a small share of the render.
    make("calm_1080p_60s", src, {}, 25, 60);
    const QDir data(QStringLiteral(MORVANE_TEST_DATA));
    for (const QString& f : data.entryList(QDir::Files, QDir::Name)) {
        if (f.endsWith(QStringLiteral(".md")) || f.startsWith(QStringLiteral("audio_only"))) continue;
        c.push_back({QFileInfo(f).completeBaseName(), data.filePath(f)});
    }
    for (int i = 2; i < argc; ++i)
        c.push_back({QFileInfo(QString::fromLocal8Bit(argv[i])).fileName(), QString::fromLocal8Bit(argv[i])});
    return c;
}

struct Timed {
    double secs = -1;
    double cpu = 0;  // processor time of every thread of the process
    long long bytes = 0;
};

double cpu_now() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

Timed real_render(const render::EstimateRequest& rq, const QString& dst) {
    render::ExportThread job(rq.source, dst, rq.start, rq.duration, rq.settings, rq.grade);
    render::RenderStop stop;
    QElapsedTimer t;
    t.start();
    const double c0 = cpu_now();
    const render::RenderOutcome o = render::run_render(job, stop);
    Timed r;
    r.cpu = cpu_now() - c0;
    if (!o.ok()) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(o.failure));
        return r;
    }
    r.secs = t.nsecsElapsed() / 1e9;
    r.bytes = o.bytes;
    QFile::remove(dst);
    return r;
}

Timed estimated(const render::EstimateRequest& rq, bool& exact) {
    render::RenderStop stop;
    QElapsedTimer t;
    t.start();
    const double c0 = cpu_now();
    const render::SizeEstimate e = render::estimate_size(rq, stop);
    Timed r;
    r.cpu = cpu_now() - c0;
    if (!e.ok()) {
        std::fprintf(stderr, "estimate failed: %s\n", qPrintable(e.failure));
        return r;
    }
    r.secs = t.nsecsElapsed() / 1e9;
    r.bytes = e.bytes;
    exact = e.exact;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    QTemporaryDir tmp;
    const QString dst = QDir(tmp.path()).filePath(QStringLiteral("real.gif"));
    std::printf("%-20s %-4s %-6s %10s %10s %6s %8s %8s %6s %8s %8s %6s\n", "clip", "pre", "range", "real", "estimate",
                "e/r", "est s", "real s", "cost", "est cpu", "real cpu", "cost");
    int inside = 0, total = 0;
    double worst_lo = 9, worst_hi = 0, worst_cost = 0, worst_1080_secs = 0;
    // MORVANE_BENCH_ONLY: a part of the clip names, to measure a few rows.
    const QString only = qEnvironmentVariable("MORVANE_BENCH_ONLY");
    for (const Clip& c : clips(argc, argv)) {
        if (!only.isEmpty() && !c.name.contains(only)) continue;
        media::MediaInfo info;
        try {
            info = media::probe(c.path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(c.name), e.what());
            continue;
        }
        const double whole = info.duration > 0 ? info.duration : 1.0;
        for (const render::Preset& p : render::PRESETS()) {
            // 1 s, 5 s and the whole clip, each once (a clip of exactly 1 s
            // has one row).
            std::vector<double> ranges;
            for (const double range : {1.0, 5.0})
                if (range < whole - 1e-6) ranges.push_back(range);
            ranges.push_back(whole);
            for (const double range : ranges) {
                render::EstimateRequest rq{
                    c.path, 0.0, std::min(range, whole), p.settings(info.width, info.height), {}};
                std::vector<double> ts_est, ts_real, cpu_est, cpu_real;
                Timed r, e;
                bool exact = false;
                for (int i = 0; i < runs; ++i) {
                    e = estimated(rq, exact);
                    r = real_render(rq, dst);
                    ts_est.push_back(e.secs);
                    ts_real.push_back(r.secs);
                    cpu_est.push_back(e.cpu);
                    cpu_real.push_back(r.cpu);
                }
                if (r.secs < 0 || e.secs < 0) continue;
                const double ratio = static_cast<double>(e.bytes) / std::max(1LL, r.bytes);
                const double est_s = benchutil::median(ts_est), real_s = benchutil::median(ts_real);
                const double cost = est_s / real_s;
                const double est_c = benchutil::median(cpu_est), real_c = benchutil::median(cpu_real);
                char label[16];
                std::snprintf(label, sizeof label, range == whole ? "%.1fs*" : "%.0fs", range);
                std::printf("%-20s %-4s %-6s %10lld %10lld %6.2f %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f%s\n",
                            qPrintable(c.name), qPrintable(p.key), label, r.bytes, e.bytes, ratio, est_s, real_s, cost,
                            est_c, real_c, est_c / std::max(1e-9, real_c), exact ? "  (whole)" : "");
                std::fflush(stdout);
                ++total;
                if (ratio >= 0.8 && ratio <= 1.25) ++inside;
                worst_lo = std::min(worst_lo, ratio);
                worst_hi = std::max(worst_hi, ratio);
                if (!exact && whole >= 5.0 && range >= 5.0) worst_cost = std::max(worst_cost, cost);
                if (info.height >= 1080) worst_1080_secs = std::max(worst_1080_secs, est_s);
            }
        }
    }
    std::printf(
        "\n%d of %d within 0.8–1.25 (lowest %.2f, highest %.2f); sampled estimates of ranges of 5 s or "
        "more cost at most %.2f of the full render (wall time); the longest 1080p estimate took %.3f s\n",
        inside, total, worst_lo, worst_hi, worst_cost, worst_1080_secs);
    return 0;
}
