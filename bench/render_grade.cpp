// render() of a 1920x1080 frame: colour only, colour + saturation, rotation +
// zoom, each at 1280x720 and at source size, against a plain deep copy of the
// same frame measured in the same run (alternating, median of the rounds).
//
// Usage: bench_render_grade [rounds]
#include "benchutil.h"

#include "render/grade.h"

#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using morvane::render::Grade;

// A deterministic frame with gradients and fine detail, so that nothing is
// uniform enough to be special-cased by the painter.
QImage frame(QImage::Format format) {
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) row[x] = qRgb((x * 255) / 1919, (y * 255) / 1079, ((x ^ y) * 7) & 0xff);
    }
    return format == QImage::Format_RGB32 ? img : img.convertToFormat(format);
}

struct Timing {
    double median_ns = 0, best_ns = 0;          // one call of the measured function
    double ref_median_ns = 0, ref_best_ns = 0;  // one call of the reference
};

// Runs fn and ref alternately `rounds` times each: median and best of both.
Timing timed(const std::function<void()>& fn, const std::function<void()>& ref, int rounds) {
    std::vector<double> a, b;
    fn();  // warm-up (table cache, first allocations)
    ref();
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        ref();
        b.push_back(static_cast<double>(t.nsecsElapsed()));
        t.restart();
        fn();
        a.push_back(static_cast<double>(t.nsecsElapsed()));
    }
    return {benchutil::median(a), *std::min_element(a.begin(), a.end()), benchutil::median(b),
            *std::min_element(b.begin(), b.end())};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 25;

    Grade colour;
    colour.exposure = 20;
    colour.contrast = 15;
    colour.temp = -10;
    Grade colour_sat = colour;
    colour_sat.saturation = -35;
    Grade geom;
    geom.rotate = 12;
    geom.zoom = 130;

    struct Case {
        const char* name;
        const Grade* grade;
    };
    const Case cases[] = {{"colour only", &colour}, {"colour + saturation", &colour_sat}, {"rotation + zoom", &geom}};
    const std::pair<int, int> sizes[] = {{1280, 720}, {0, 0}};

    std::printf("render() of a 1920x1080 frame, median of %d alternating rounds\n", rounds);
    std::printf(
        "ratio = time of one render() / time of one deep copy of the same source frame;\n"
        "median of the rounds, and in brackets the best round (less disturbed by other load)\n\n");
    std::printf("| source | case | output | render ns/out px | copy ns/src px | ratio |\n");
    std::printf("|---|---|---|---:|---:|---:|\n");
    for (const auto format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        const QImage src = frame(format);
        const char* fmt_name = format == QImage::Format_RGB32 ? "RGB32" : "RGB888";
        volatile qint64 sink = 0;
        for (const Case& c : cases) {
            for (auto [w, h] : sizes) {
                const int ow = w ? w : src.width(), oh = h ? h : src.height();
                const Timing t = timed([&] { sink = sink + morvane::render::render(src, *c.grade, w, h).cacheKey(); },
                                       [&] { sink = sink + src.copy().cacheKey(); }, rounds);
                const double out_px = double(ow) * oh, src_px = double(src.width()) * src.height();
                std::printf("| %s | %s | %dx%d | %.2f (%.2f) | %.2f (%.2f) | %.2f (%.2f) |\n", fmt_name, c.name, ow, oh,
                            t.median_ns / out_px, t.best_ns / out_px, t.ref_median_ns / src_px, t.ref_best_ns / src_px,
                            t.median_ns / t.ref_median_ns, t.best_ns / t.ref_best_ns);
            }
        }
    }
    return 0;
}
