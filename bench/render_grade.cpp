// render() of a 1920x1080 frame: colour only, colour + saturation, rotation +
// zoom, each at 1280x720 and at source size, against a plain deep copy of the
// same frame measured in the same run (alternating, median of the rounds).
//
// Usage: bench_render_grade [rounds]
#include "benchutil.h"

#include "render/grade.h"

#include <QElapsedTimer>
#include <QImage>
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
        for (int x = 0; x < img.width(); ++x)
            row[x] = qRgb((x * 255) / 1919, (y * 255) / 1079, ((x ^ y) * 7) & 0xff);
    }
    return format == QImage::Format_RGB32 ? img : img.convertToFormat(format);
}

// Nanoseconds of one call of fn, as the median over `rounds` runs; each run of
// fn alternates with a run of ref, whose median lands in ref_ns.
double timed(const std::function<void()>& fn, const std::function<void()>& ref, int rounds,
             double& ref_ns) {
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
    ref_ns = benchutil::median(b);
    return benchutil::median(a);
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
    const Case cases[] = {{"colour only", &colour}, {"colour + saturation", &colour_sat},
                          {"rotation + zoom", &geom}};
    const std::pair<int, int> sizes[] = {{1280, 720}, {0, 0}};

    std::printf("render() of a 1920x1080 frame, median of %d alternating rounds\n", rounds);
    std::printf("ratio = time of one render() / time of one deep copy of the same source frame\n\n");
    std::printf("| source | case | output | render ns/out px | copy ns/px | ratio |\n");
    std::printf("|---|---|---|---:|---:|---:|\n");
    for (const auto format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        const QImage src = frame(format);
        const char* fmt_name = format == QImage::Format_RGB32 ? "RGB32" : "RGB888";
        volatile qint64 sink = 0;
        for (const Case& c : cases) {
            for (auto [w, h] : sizes) {
                const int ow = w ? w : src.width(), oh = h ? h : src.height();
                double copy_ns = 0;
                const double ns = timed(
                    [&] { sink = sink + morvane::render::render(src, *c.grade, w, h).cacheKey(); },
                    [&] { sink = sink + src.copy().cacheKey(); }, rounds, copy_ns);
                std::printf("| %s | %s | %dx%d | %.3f | %.3f | %.2f |\n", fmt_name, c.name, ow, oh,
                            ns / (double(ow) * oh), copy_ns / (double(src.width()) * src.height()),
                            ns / copy_ns);
            }
        }
    }
    return 0;
}
