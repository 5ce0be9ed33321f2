// PaletteMapper against FFmpeg's paletteuse filter: the same indexes and the
// same palette, frame by frame, on real and generated clips with the palettes
// palettegen builds for the export's quality steps, and on hand-made palettes
// full of ties, repeats and transparent entries.
#include "render/palette_map.h"

#include "common/error.h"
#include "fixtures/fixtures.h"
#include "palette_clips.h"
#include "palette_reference.h"
#include "render/encoder.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using morvane::MediaError;
using morvane::render::PaletteDither;
using morvane::render::PaletteMapOptions;
using morvane::render::PaletteMapper;
using morvane::render::Settings;
using palette_reference::Clip;
using Palette = std::array<std::uint32_t, 256>;

namespace {

// FFmpeg's log shows errors only: palettegen warns of every repeated colour.
[[maybe_unused]] const bool quiet = (morvane::av::quiet_log(), true);

// Maps every frame of `clip` with a fresh mapper and compares each with what
// the filter wrote; answers a description of the first difference, or "".
std::string compare_with_filter(const Clip& clip, const Palette& palette, const PaletteMapOptions& options,
                                const QString& filter_options) {
    const std::vector<palette_reference::Mapped> want = palette_reference::paletteuse(clip, palette, filter_options);
    if (want.size() != clip.frames.size())
        return "the filter gave " + std::to_string(want.size()) + " frames for " + std::to_string(clip.frames.size());
    PaletteMapper mapper(palette.data(), options);
    std::vector<std::uint8_t> got(std::size_t(clip.width) * std::size_t(clip.height));
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
        mapper.map(reinterpret_cast<const std::uint8_t*>(clip.frames[i].data()), std::ptrdiff_t{clip.width} * 4,
                   got.data(), clip.width, clip.width, clip.height);
        if (mapper.palette() != want[i].palette) return "frame " + std::to_string(i) + ": the palettes differ";
        for (std::size_t p = 0; p < got.size(); ++p)
            if (got[p] != want[i].indexes[p])
                return "frame " + std::to_string(i) + " pixel (" + std::to_string(p % clip.width) + ", " +
                       std::to_string(p / clip.width) + "): index " + std::to_string(got[p]) + ", the filter wrote " +
                       std::to_string(want[i].indexes[p]);
    }
    return {};
}

// ---------------------------------------------------------------------------
// Clips: the export's quality steps on real and generated content.

// The export's quality steps: "fhd" (90), "hd" (70), "sd" (55), and a low
// one (30) for the coarsest Bayer pattern; then the error diffusion without
// the difference rectangle.
struct Step {
    int quality;
    bool rectangle;
};
const Step STEPS[] = {{90, true}, {70, true}, {55, true}, {30, true}, {90, false}};

class ClipEquality : public ::testing::TestWithParam<palette_clips::ClipCase> {};

TEST_P(ClipEquality, IndexesAndPaletteMatchTheFilterAtEveryQualityStep) {
    const palette_clips::ClipCase& c = GetParam();
    const QString path = c.path();
    ASSERT_FALSE(path.isEmpty());
    const Clip clip = palette_reference::decode(path, c.filters, c.max_frames);
    ASSERT_GE(clip.frames.size(), 2u) << "too few frames decoded";
    for (const Step& step : STEPS) {
        Settings s;
        s.quality = step.quality;
        SCOPED_TRACE("quality " + std::to_string(step.quality) + ", dither " + s.dither().toStdString() +
                     (step.rectangle ? ", rectangle" : ", whole frames"));
        const Palette palette =
            palette_reference::palettegen(clip, QStringLiteral("stats_mode=diff:max_colors=%1").arg(s.colors()));
        std::optional<PaletteMapOptions> options = PaletteMapOptions::from_dither(s.dither());
        ASSERT_TRUE(options.has_value());
        options->diff_rectangle = step.rectangle;
        const QString filter_options = QStringLiteral("dither=%1").arg(s.dither()) +
                                       (step.rectangle ? QStringLiteral(":diff_mode=rectangle") : QString());
        EXPECT_EQ(compare_with_filter(clip, palette, *options, filter_options), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, ClipEquality, ::testing::ValuesIn(palette_clips::CLIPS),
                         [](const ::testing::TestParamInfo<palette_clips::ClipCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Hand-made palettes: ties between equally near colours, repeated entries,
// transparent entries and translucent pixels.

std::uint32_t next_random(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Three frames: pseudo-random pixels whose channels sit on and between the
// levels of `levels` (so that many colours lie at equal distances from two
// palette entries), with every `translucent_every`-th pixel's alpha below the
// threshold (0 for none); the second frame changes a block, the third repeats it.
Clip tie_frames(int w, int h, int translucent_every) {
    Clip clip;
    clip.width = w;
    clip.height = h;
    std::uint32_t state = 12345;
    std::vector<std::uint32_t> f(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < f.size(); ++i) {
        const std::uint32_t v = next_random(state);
        auto ch = [&](int shift) { return ((v >> shift) & 0x7) * 32 + ((v >> (shift + 3)) & 1) * 16; };
        const std::uint32_t alpha =
            translucent_every && i % std::size_t(translucent_every) == 0 ? (v >> 20 & 1 ? 0x7f : 0x00) : 0xff;
        f[i] = alpha << 24 | std::uint32_t(ch(0)) << 16 | std::uint32_t(ch(4)) << 8 | std::uint32_t(ch(8) & 0xff);
    }
    clip.frames.push_back(f);
    for (int y = h / 3; y < h / 2; ++y)
        for (int x = w / 4; x < w / 2; ++x) f[std::size_t(y) * w + x] ^= 0x00203040;
    clip.frames.push_back(f);
    clip.frames.push_back(f);
    return clip;
}

Palette grid_palette() {  // 5 levels per channel, shuffled, padded with its last colour
    Palette p{};
    const int levels[] = {0, 64, 128, 192, 255};
    int n = 0;
    for (int r : levels)
        for (int g : levels)
            for (int b : levels)
                p[n++] = 0xff000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
    std::uint32_t state = 99;
    for (int i = n - 1; i > 0; --i) std::swap(p[i], p[next_random(state) % std::uint32_t(i + 1)]);
    for (int i = n; i < 256; ++i) p[i] = p[n - 1];
    return p;
}

Palette grey_palette() {  // greys, every one present twice, in descending order
    Palette p{};
    for (int i = 0; i < 256; ++i) p[i] = 0xff000000u | 0x010101u * std::uint32_t(255 - (i / 2) * 2);
    return p;
}

Palette few_colours() {  // four colours repeated over the whole palette
    const std::uint32_t colours[] = {0xff102030, 0xff807060, 0xff20a0f0, 0xffe0e0e0};
    Palette p{};
    for (int i = 0; i < 256; ++i) p[i] = colours[(i * 7) % 4];
    return p;
}

struct PaletteCase {
    const char* name;
    std::function<Palette()> palette;
    int translucent_every;
};

const PaletteCase PALETTES[] = {
    // palettegen's layout: the transparent entry last.
    {"grid_transparent_last",
     [] {
         Palette p = grid_palette();
         p[255] = 0x0000ff00;
         return p;
     },
     5},
    {"grid_no_transparent", [] { return grid_palette(); }, 7},
    // A transparent entry in the middle: the filter keeps answering its old
    // place although the entry has moved to the end.
    {"grid_transparent_middle",
     [] {
         Palette p = grid_palette();
         p[17] = 0x00336699;
         return p;
     },
     3},
    {"greys_repeated", [] { return grey_palette(); }, 0},
    {"few_colours_repeated", [] { return few_colours(); }, 0},
    // Entries that differ only in alpha: the sort keeps their order, the
    // translucent one (above the threshold) takes no part in the search.
    {"same_colour_other_alpha",
     [] {
         Palette p = grid_palette();
         p[3] = 0x80000000u | (p[40] & 0xffffffu);
         p[200] = 0xc0000000u | (p[7] & 0xffffffu);
         return p;
     },
     4},
};

class HandPalette : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(HandPalette, EveryDitherMatchesTheFilter) {
    const Clip clip = tie_frames(67, 41, GetParam().translucent_every);
    const Palette palette = GetParam().palette();
    {
        SCOPED_TRACE("sierra2_4a");
        EXPECT_EQ(compare_with_filter(clip, palette, {PaletteDither::sierra2_4a, 2, true, 128},
                                      QStringLiteral("dither=sierra2_4a:diff_mode=rectangle")),
                  "");
    }
    for (int scale = 0; scale <= 5; ++scale) {
        SCOPED_TRACE("bayer_scale " + std::to_string(scale));
        EXPECT_EQ(compare_with_filter(clip, palette, {PaletteDither::bayer, scale, true, 128},
                                      QStringLiteral("dither=bayer:bayer_scale=%1:diff_mode=rectangle").arg(scale)),
                  "");
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, HandPalette, ::testing::ValuesIn(PALETTES),
                         [](const ::testing::TestParamInfo<PaletteCase>& info) {
                             return std::string(info.param.name);
                         });

// The alpha threshold is an option of the filter; a different one moves
// which pixels and entries count as transparent.
// With an ordered dither any rows of any frame, mapped on their own by
// another mapper and in any order, hold what map() writes for the whole
// sequence (its difference rectangle included); error diffusion refuses.
TEST(PaletteMapRows, RowsMappedApartEqualTheWholeSequence) {
    const Clip clip = tie_frames(67, 41, 5);
    Palette palette = grid_palette();
    palette[255] = 0x0000ff00;
    for (const int scale : {0, 3, 5}) {
        SCOPED_TRACE(scale);
        const PaletteMapOptions options{PaletteDither::bayer, scale, true, 128};
        PaletteMapper whole(palette.data(), options), rows(palette.data(), options);
        EXPECT_TRUE(rows.stateless());
        std::vector<std::uint8_t> want(std::size_t(clip.width) * std::size_t(clip.height));
        std::vector<std::uint8_t> got(want.size());
        for (std::size_t i = 0; i < clip.frames.size(); ++i) {
            const auto* src = reinterpret_cast<const std::uint8_t*>(clip.frames[i].data());
            whole.map(src, std::ptrdiff_t{clip.width} * 4, want.data(), clip.width, clip.width, clip.height);
            for (const auto& [y0, y1] : {std::pair{27, 41}, std::pair{0, 13}, std::pair{13, 27}})
                rows.map_rows(src, std::ptrdiff_t{clip.width} * 4, got.data(), clip.width, clip.width, y0, y1);
            ASSERT_EQ(got, want) << "frame " << i;
        }
    }
    PaletteMapper diffusion(palette.data(), {PaletteDither::sierra2_4a, 2, true, 128});
    EXPECT_FALSE(diffusion.stateless());
    std::vector<std::uint32_t> px(8 * 4, 0xff000000u);
    std::vector<std::uint8_t> out(8 * 4);
    EXPECT_THROW(diffusion.map_rows(reinterpret_cast<const std::uint8_t*>(px.data()), 32, out.data(), 8, 8, 0, 4),
                 MediaError);
}

TEST(PaletteMapThreshold, OtherThresholdsMatchTheFilter) {
    const Clip clip = tie_frames(40, 30, 3);
    Palette palette = grid_palette();
    palette[255] = 0x40aabbcc;  // transparent below a threshold of 65 and above
    for (int threshold : {0, 64, 127, 200, 255}) {
        SCOPED_TRACE("alpha_threshold " + std::to_string(threshold));
        EXPECT_EQ(compare_with_filter(
                      clip, palette, {PaletteDither::sierra2_4a, 2, true, threshold},
                      QStringLiteral("dither=sierra2_4a:diff_mode=rectangle:alpha_threshold=%1").arg(threshold)),
                  "");
    }
}

// ---------------------------------------------------------------------------
// Behaviour of the mapper itself.

TEST(PaletteMapOptions, FromDitherText) {
    struct Row {
        const char* text;
        bool ok;
        PaletteDither dither;
        int scale;
    };
    const Row rows[] = {
        {"sierra2_4a", true, PaletteDither::sierra2_4a, 2},
        {"bayer", true, PaletteDither::bayer, 2},  // the filter's default scale
        {"bayer:bayer_scale=3", true, PaletteDither::bayer, 3},
        {"bayer:bayer_scale=5", true, PaletteDither::bayer, 5},
        {"bayer:bayer_scale=0", true, PaletteDither::bayer, 0},
        {"bayer:bayer_scale=6", false, {}, 0},
        {"bayer:bayer_scale=-1", false, {}, 0},
        {"bayer:bayer_scale=x", false, {}, 0},
        {"bayer:other=3", false, {}, 0},
        {"sierra2_4a:bayer_scale=3", false, {}, 0},
        {"floyd_steinberg", false, {}, 0},
        {"sierra2", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto o = PaletteMapOptions::from_dither(QString::fromLatin1(row.text));
        ASSERT_EQ(o.has_value(), row.ok);
        if (!row.ok) continue;
        EXPECT_EQ(o->dither, row.dither);
        EXPECT_EQ(o->bayer_scale, row.scale);
        EXPECT_TRUE(o->diff_rectangle);
        EXPECT_EQ(o->alpha_threshold, 128);
    }
    // Every quality the interface offers gives a dither the mapper takes.
    for (int q = 10; q <= 100; ++q) {
        Settings s;
        s.quality = q;
        EXPECT_TRUE(PaletteMapOptions::from_dither(s.dither()).has_value()) << q;
    }
}

TEST(PaletteMapErrors, UnusablePaletteOrOptionsOrFrameAreRefused) {
    Palette transparent{};
    transparent.fill(0x00ff00ff);
    EXPECT_THROW(PaletteMapper(transparent.data(), {}), MediaError);
    Palette translucent{};  // above the threshold but not opaque: no searchable entry either
    translucent.fill(0xc0123456);
    EXPECT_THROW(PaletteMapper(translucent.data(), {}), MediaError);

    const Palette grid = grid_palette();
    EXPECT_THROW(PaletteMapper(grid.data(), {PaletteDither::bayer, 6, true, 128}), MediaError);
    EXPECT_THROW(PaletteMapper(grid.data(), {PaletteDither::bayer, -1, true, 128}), MediaError);
    EXPECT_THROW(PaletteMapper(grid.data(), {PaletteDither::bayer, 2, true, 256}), MediaError);

    PaletteMapper mapper(grid.data(), {});
    std::vector<std::uint32_t> src(16 * 4, 0xff808080);
    std::vector<std::uint8_t> dst(16 * 4);
    auto* s = reinterpret_cast<const std::uint8_t*>(src.data());
    EXPECT_THROW(mapper.map(s, 64, dst.data(), 16, 0, 4), MediaError);
    EXPECT_THROW(mapper.map(s, 64, dst.data(), 16, 16, -1), MediaError);
    EXPECT_THROW(mapper.map(s, 60, dst.data(), 16, 16, 4), MediaError);  // source rows too short
    EXPECT_THROW(mapper.map(s, 66, dst.data(), 16, 8, 4), MediaError);   // not whole pixels
    EXPECT_THROW(mapper.map(s, 64, dst.data(), 15, 16, 4), MediaError);  // index rows too short
    // The mapper still works after refusing.
    mapper.map(s, 64, dst.data(), 16, 16, 4);
    const std::uint32_t grey = mapper.palette()[dst[0]];
    EXPECT_EQ(grey & 0xffffff, 0x808080u);
}

// Padded rows on both sides give the indexes of packed rows, the source is
// left as given (the error diffusion works on its own rows), and a frame of
// another size starts afresh, as a new mapper would.
TEST(PaletteMapFrames, PaddedRowsSourceUntouchedAndSizeChange) {
    const Clip clip =
        palette_reference::decode(fixtures::media(QStringLiteral("vp9_161x121_odd.webm")), QStringLiteral("null"), 6);
    ASSERT_GE(clip.frames.size(), 3u);
    const Palette palette = palette_reference::palettegen(clip, QStringLiteral("stats_mode=diff:max_colors=233"));
    const auto want =
        palette_reference::paletteuse(clip, palette, QStringLiteral("dither=sierra2_4a:diff_mode=rectangle"));
    ASSERT_EQ(want.size(), clip.frames.size());

    const int w = clip.width, h = clip.height, src_pad = 7, dst_pad = 13;
    PaletteMapper mapper(palette.data(), {});
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
        std::vector<std::uint32_t> src(std::size_t(w + src_pad) * h, 0xdeadbeef);
        for (int y = 0; y < h; ++y)
            std::copy_n(clip.frames[i].begin() + std::ptrdiff_t{y} * w, w,
                        src.begin() + std::ptrdiff_t{y} * (w + src_pad));
        const std::vector<std::uint32_t> before = src;
        std::vector<std::uint8_t> dst(std::size_t(w + dst_pad) * h, 0xaa);
        mapper.map(reinterpret_cast<const std::uint8_t*>(src.data()), std::ptrdiff_t{w + src_pad} * 4, dst.data(),
                   w + dst_pad, w, h);
        EXPECT_EQ(src, before) << "frame " << i << ": the source was modified";
        for (int y = 0; y < h; ++y) {
            ASSERT_TRUE(std::equal(dst.begin() + std::ptrdiff_t{y} * (w + dst_pad),
                                   dst.begin() + std::ptrdiff_t{y} * (w + dst_pad) + w,
                                   want[i].indexes.begin() + std::ptrdiff_t{y} * w))
                << "frame " << i << " row " << y;
            EXPECT_EQ(dst[std::size_t(y) * (w + dst_pad) + w], 0xaa) << "padding written, row " << y;
        }
    }

    // A smaller frame after those: the same indexes as a fresh mapper gives
    // (no rectangle from the frames of the other size).
    const int sw = 40, sh = 30;
    std::vector<std::uint32_t> small(std::size_t(sw) * sh);
    for (int y = 0; y < sh; ++y)
        std::copy_n(clip.frames.back().begin() + std::ptrdiff_t{y} * w, sw, small.begin() + std::ptrdiff_t{y} * sw);
    std::vector<std::uint8_t> after_change(small.size()), fresh(small.size());
    mapper.map(reinterpret_cast<const std::uint8_t*>(small.data()), sw * 4, after_change.data(), sw, sw, sh);
    PaletteMapper(palette.data(), {})
        .map(reinterpret_cast<const std::uint8_t*>(small.data()), sw * 4, fresh.data(), sw, sw, sh);
    EXPECT_EQ(after_change, fresh);
}

}  // namespace
