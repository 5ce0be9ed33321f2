// Palette mapping: our PaletteMapper against FFmpeg's paletteuse filter on the
// same frames, with the palette palettegen builds for them, for each preset
// (its size, frame rate, palette size and dither). Each round maps every
// frame once with a fresh mapper and once through a fresh filter graph (its
// frames made beforehand, outside the clock); rounds alternate which goes
// first. The table shows the median time per frame of each, their ratio
// (ours / filter) and whether every frame's indexes and palette were equal.
//
// Usage: bench_palette_map [rounds] [video ...]   (a real-content 1080p clip
// built from the repository's 1080x720 H.264 file, played forward and back,
// and a synthetic 1080p clip are always measured)
#include "export_reference.h"

#include "../tests/render/palette_reference.h"
#include "common/error.h"
#include "render/encoder.h"
#include "render/palette_map.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace morvane;

namespace {

constexpr int MAX_FRAMES = 40;

struct Round {
    double ours_s = 0, filter_s = 0;
    bool equal = true;
};

Round round_trip(const palette_reference::Clip& clip, const std::array<std::uint32_t, 256>& palette,
                 const render::Settings& s, bool ours_first) {
    Round r;
    const render::PaletteMapOptions options = *render::PaletteMapOptions::from_dither(s.dither());
    std::vector<std::vector<std::uint8_t>> ours(clip.frames.size());
    std::vector<std::array<std::uint32_t, 256>> ours_palette(clip.frames.size());
    auto run_ours = [&] {
        QElapsedTimer t;
        t.start();
        render::PaletteMapper mapper(palette.data(), options);
        for (std::size_t i = 0; i < clip.frames.size(); ++i) {
            ours[i].resize(std::size_t(clip.width) * std::size_t(clip.height));
            mapper.map(reinterpret_cast<const std::uint8_t*>(clip.frames[i].data()), std::ptrdiff_t{clip.width} * 4,
                       ours[i].data(), clip.width, clip.width, clip.height);
            ours_palette[i] = mapper.palette();
        }
        r.ours_s = t.nsecsElapsed() / 1e9;
    };
    std::vector<palette_reference::Mapped> theirs;
    auto run_filter = [&] {
        palette_reference::PaletteUse use(clip.width, clip.height, palette,
                                          QStringLiteral("dither=%1:diff_mode=rectangle").arg(s.dither()));
        std::vector<av::FramePtr> frames = use.prepare(clip);
        QElapsedTimer t;
        t.start();
        use.run(std::move(frames), [&](AVFrame* f) {
            palette_reference::Mapped m;
            m.indexes.resize(std::size_t(f->width) * std::size_t(f->height));
            for (int y = 0; y < f->height; ++y)
                std::memcpy(m.indexes.data() + std::ptrdiff_t{y} * f->width,
                            f->data[0] + std::ptrdiff_t{y} * f->linesize[0], std::size_t(f->width));
            std::memcpy(m.palette.data(), f->data[1], 1024);
            theirs.push_back(std::move(m));
        });
        r.filter_s = t.nsecsElapsed() / 1e9;
    };
    if (ours_first) {
        run_ours();
        run_filter();
    } else {
        run_filter();
        run_ours();
    }
    r.equal = theirs.size() == ours.size();
    for (std::size_t i = 0; r.equal && i < ours.size(); ++i)
        r.equal = ours[i] == theirs[i].indexes && ours_palette[i] == theirs[i].palette;
    return r;
}

void measure(const QString& name, const QString& path, int rounds) {
    const palette_reference::Clip probe = palette_reference::decode(path, QStringLiteral("null"), 1);
    for (const render::Preset& p : render::PRESETS()) {
        const render::Settings s = p.settings(probe.width, probe.height);
        const palette_reference::Clip clip = palette_reference::decode(
            path, QStringLiteral("fps=%1,scale=%2:%3:flags=lanczos").arg(s.fps).arg(s.width).arg(s.height), MAX_FRAMES);
        const auto palette =
            palette_reference::palettegen(clip, QStringLiteral("stats_mode=diff:max_colors=%1").arg(s.colors()));
        std::vector<double> ours, filter;
        bool equal = true;
        round_trip(clip, palette, s, true);  // warm-up: page faults, library code
        for (int i = 0; i < rounds; ++i) {
            const Round r = round_trip(clip, palette, s, i % 2 == 0);
            ours.push_back(r.ours_s);
            filter.push_back(r.filter_s);
            equal = equal && r.equal;
        }
        const double n = double(clip.frames.size());
        const double mo = benchutil::median(ours), mf = benchutil::median(filter);
        std::printf("| %s | %s %dx%d q%d %s | %zu | %.2f ms | %.2f ms | %.2f | %s |\n", qPrintable(name),
                    qPrintable(p.key), s.width, s.height, s.quality, qPrintable(s.dither()), clip.frames.size(),
                    mo / n * 1e3, mf / n * 1e3, mo / mf, equal ? "equal" : "DIFFERENT");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The presets' texts read the settings file: keep away from the real home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    av::quiet_log();
    int first_path = 1;
    int rounds = 7;
    if (argc > 1 && std::atoi(argv[1]) > 0) {
        rounds = std::max(3, std::atoi(argv[1]));
        first_path = 2;
    }

    const QString data = QStringLiteral(MORVANE_TEST_DATA);
    const QString real = benchutil::clip_real_1080p(data);
    const QString synthetic = benchutil::clip(
        QStringLiteral("synthetic_1080p_4s.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=4"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-bf"),
         QStringLiteral("2"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    if (real.isEmpty() || synthetic.isEmpty()) {
        std::fprintf(stderr, "could not generate the benchmark clips\n");
        return 1;
    }

    std::printf(
        "Palette mapping per frame (first %d frames of each export), median of %d alternating rounds;\n"
        "ratio = ours / paletteuse filter\n\n",
        MAX_FRAMES, rounds);
    std::printf("| clip | preset | frames | ours | filter | ratio | output |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    try {
        measure(QStringLiteral("real 1620x1080"), real, rounds);
        measure(QStringLiteral("synthetic 1920x1080"), synthetic, rounds);
        for (int i = first_path; i < argc; ++i) {
            const QString path = QString::fromLocal8Bit(argv[i]);
            measure(QFileInfo(path).fileName(), path, rounds);
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.report()));
        return 1;
    }
    return 0;
}
