// Paint cost of the two big widgets, each against a plain QPainter run of the
// same images in the same invocation (alternating, median of the rounds):
//  - the timeline with 80 thumbnail tiles, veil, range, badge and ruler,
//    against drawing the same 80 tiles into the same cells alone, once with
//    only the playhead moving between paints, once with the range moving by
//    a frame (a trim drag: the range and its marks repainted over the kept
//    ground) and once with the proxy's veil moving (everything repainted);
//  - the video view holding a 1600x900 frame with a non-flat adjustment
//    (applied on intake, not in paint), against one drawImage of the
//    adjusted frame into the same letterbox rectangle.
// Widgets paint into an offscreen image, so no window system is needed.
//
// Usage: bench_paint_widgets [rounds]
#include "benchutil.h"

#include "render/grade.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/video_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using morvane::ui::Timeline;
using morvane::ui::VideoView;

// Deterministic picture with detail everywhere, so that no painter fast path
// for uniform areas applies.
QImage picture(int w, int h, int seed) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb((x * 255 / std::max(1, w - 1) + seed * 13) & 0xff, (y * 255 / std::max(1, h - 1)) & 0xff,
                          ((x ^ y) * 7 + seed) & 0xff);
    }
    return img;
}

struct Timing {
    double median_ns = 0, best_ns = 0, ref_median_ns = 0, ref_best_ns = 0;
};

Timing timed(const std::function<void()>& fn, const std::function<void()>& ref, int rounds) {
    std::vector<double> a, b;
    fn();
    ref();
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        ref();
        b.push_back(double(t.nsecsElapsed()));
        t.restart();
        fn();
        a.push_back(double(t.nsecsElapsed()));
    }
    return {benchutil::median(a), *std::min_element(a.begin(), a.end()), benchutil::median(b),
            *std::min_element(b.begin(), b.end())};
}

void row(const char* what, const Timing& t, double goal) {
    const double ratio = t.median_ns / t.ref_median_ns;
    std::printf("| %s | %.3f (%.3f) | %.3f (%.3f) | %.2f (%.2f) | %.1f | %s |\n", what, t.median_ns / 1e6,
                t.best_ns / 1e6, t.ref_median_ns / 1e6, t.ref_best_ns / 1e6, ratio, t.best_ns / t.ref_best_ns, goal,
                ratio <= goal ? "met" : "missed");
}

enum class Change { playhead, range, veil };

// What changes between paints: the playhead, as in playback and scrubbing;
// the range, as in a trim drag; or the veil, as while the proxy builds, which
// repaints the ground and everything on it.
Timing bench_timeline(int rounds, Change change) {
    Timeline tl;
    tl.resize(1432, tl.height());  // a 1400 px strip
    tl.set_clip(2500, 25, 16.0 / 9);
    tl.mark_thumbs(80);
    for (int k = 0; k < 80; ++k) tl.set_thumb(k, picture(110, 62, k));
    tl.set_trim(400, 2100);
    tl.set_pos(1300);
    tl.set_build(0.6);
    tl.set_speed(1.5, true);

    QImage canvas(tl.size(), QImage::Format_ARGB32_Premultiplied);
    const QRectF s = tl.strip_rect();
    const double step = tl.tile_step(80), per_frame = s.width() / tl.view_len();
    int turn = 0;
    auto ours = [&] {
        ++turn;
        if (change == Change::range)
            tl.set_trim(400 + turn % 2, 2100);
        else if (change == Change::veil)
            tl.set_build(turn % 2 ? 0.61 : 0.6);
        else
            tl.set_pos(1300 + turn % 50);
        canvas.fill(Qt::transparent);
        tl.render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
    };
    // The same 80 tiles into the same cells, nothing else.
    auto tiles = [&] {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const auto& [k, img] : tl.thumbs()) {
            const double w = step * per_frame + 1;
            const double fit = std::max(w / img.width(), s.height() / img.height());
            const double sw = std::min<double>(img.width(), w / fit),
                         sh = std::min<double>(img.height(), s.height() / fit);
            p.drawImage(QRectF(s.left() + k * step * per_frame, s.top(), w, s.height()), img,
                        QRectF((img.width() - sw) / 2, (img.height() - sh) / 2, sw, sh));
        }
    };
    return timed(ours, tiles, rounds);
}

std::pair<Timing, Timing> bench_view(int rounds) {
    morvane::render::Grade g;
    g.exposure = 20;
    g.contrast = 15;
    g.temp = -10;
    g.saturation = -25;
    VideoView v;
    v.resize(1280, 760);  // letterbox 1280 x 720 with bars above and below
    v.set_grade(g);
    const QImage frame = picture(1600, 900, 1);
    v.set_image(frame);

    QImage canvas(v.size(), QImage::Format_ARGB32_Premultiplied);
    const QRectF box = v.image_rect();
    const QImage& adjusted = v.image();
    auto ours = [&] { v.render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags()); };
    auto plain = [&] {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, adjusted);
    };
    const Timing paint = timed(ours, plain, rounds);
    // Intake of a new frame (the adjustment runs here), for scale.
    const Timing intake = timed([&] { v.set_image(frame); }, plain, rounds);
    return {paint, intake};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 41;

    std::printf("Widget paint, median of %d alternating rounds, ms per paint; in brackets the best round\n", rounds);
    std::printf("ratio = ours / reference; goal = the most the ratio may be\n\n");
    std::printf("| case | ours ms | reference ms | ratio | goal | |\n|---|---:|---:|---:|---:|---|\n");
    row("timeline, playhead moved / the 80 tiles alone", bench_timeline(rounds, Change::playhead), 2.0);
    row("timeline, range moved a frame / the 80 tiles alone", bench_timeline(rounds, Change::range), 2.0);
    row("timeline, veil moved: all repainted / the 80 tiles alone", bench_timeline(rounds, Change::veil), 2.0);
    const auto [paint, intake] = bench_view(rounds);
    row("view, 1600x900 graded frame at 1280x720 / one drawImage", paint, 1.5);
    std::printf(
        "\nFor scale, not a goal: intake of a new 1600x900 frame with that adjustment, %.3f ms "
        "(%.1f plain draws)\n",
        intake.median_ns / 1e6, intake.median_ns / intake.ref_median_ns);
    return 0;
}
