// PaletteCounter against FFmpeg's own `palettegen` (stats_mode=diff): the
// same 256 words in the same order, on real clips and on small hand-made
// frames that reach its corner cases (fewer colours than entries, repeated
// frames, colours that differ only in alpha, long runs of ties along the
// sorted channel); and its refusals.
#include "render/palette_count.h"

#include "palette_clips.h"
#include "palette_reference.h"

#include "common/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace morvane::render;
using palette_reference::Clip;

namespace {

[[maybe_unused]] const bool quiet = (morvane::av::quiet_log(), true);

std::array<std::uint32_t, 256> counted(const Clip& clip, int max_colors) {
    PaletteCounter c(max_colors);
    for (const auto& f : clip.frames)
        c.add(reinterpret_cast<const std::uint8_t*>(f.data()), std::ptrdiff_t{clip.width} * 4, clip.width, clip.height);
    return c.palette();
}

std::array<std::uint32_t, 256> filter(const Clip& clip, int max_colors) {
    return palette_reference::palettegen(clip, QStringLiteral("stats_mode=diff:max_colors=%1").arg(max_colors));
}

// The first entry where two palettes part, or "" when they are equal.
std::string first_difference(const std::array<std::uint32_t, 256>& got, const std::array<std::uint32_t, 256>& want) {
    for (int i = 0; i < 256; ++i)
        if (got[std::size_t(i)] != want[std::size_t(i)])
            return "entry " + std::to_string(i) + ": " + std::to_string(got[std::size_t(i)]) + " instead of " +
                   std::to_string(want[std::size_t(i)]);
    return {};
}

// The export's colour counts: fhd (q90), hd (q70), sd (q55), the lowest quality (q10).
const int COUNTS[] = {233, 186, 152, 47};

class CountClip : public ::testing::TestWithParam<palette_clips::ClipCase> {};

TEST_P(CountClip, PaletteMatchesTheFilterAtEveryColourCount) {
    const palette_clips::ClipCase& c = GetParam();
    const QString path = c.path();
    ASSERT_FALSE(path.isEmpty());
    const Clip clip = palette_reference::decode(path, c.filters, c.max_frames);
    ASSERT_GT(clip.frames.size(), 2u);
    for (const int n : COUNTS) {
        SCOPED_TRACE(n);
        EXPECT_EQ(first_difference(counted(clip, n), filter(clip, n)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, CountClip, ::testing::ValuesIn(palette_clips::CLIPS),
                         [](const ::testing::TestParamInfo<palette_clips::ClipCase>& i) {
                             return std::string(i.param.name);
                         });

std::uint32_t next_random(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Frames of 40x30 whose pixels are drawn by `pixel(frame, x, y)`.
Clip frames(int count, const std::function<std::uint32_t(int, int, int)>& pixel) {
    Clip clip;
    clip.width = 40;
    clip.height = 30;
    for (int f = 0; f < count; ++f) {
        std::vector<std::uint32_t> px(40 * 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) px[std::size_t(y * 40 + x)] = pixel(f, x, y);
        clip.frames.push_back(std::move(px));
    }
    return clip;
}

struct HandCase {
    const char* name;
    std::function<Clip()> clip;
};

const HandCase HAND[] = {
    // Three colours for up to 256 entries: the palette is padded with the last colour.
    {"three_colours",
     [] {
         return frames(2, [](int f, int x, int) {
             return x < 10 ? 0xff102030u : x < 25 + f ? 0xffa0b0c0u : 0xff00ff00u;
         });
     }},
    // One colour, the same frame again and again: later frames add nothing.
    {"one_colour_repeated", [] { return frames(4, [](int, int, int) { return 0xff336699u; }); }},
    // Every frame the same noise: only the first one counts.
    {"repeated_noise",
     [] {
         return frames(3, [](int, int x, int y) {
             std::uint32_t s = std::uint32_t(y * 40 + x) * 2654435761u;
             return 0xff000000u | next_random(s);
         });
     }},
    // Few levels per channel in many combinations: long runs of equal keys
    // along every channel, where the quicksort's order decides the cut.
    {"ties_on_every_channel",
     [] {
         return frames(5, [](int f, int x, int y) {
             std::uint32_t s = std::uint32_t((f * 30 + y) * 40 + x) * 2246822519u + 7;
             const std::uint32_t r = (next_random(s) % 4) * 60, g = (next_random(s) % 3) * 90,
                                 b = (next_random(s) % 5) * 50;
             return 0xff000000u | r << 16 | g << 8 | b;
         });
     }},
    // Colours that differ only in alpha are counted apart, as the filter counts them.
    {"alpha_only_differences",
     [] {
         return frames(3, [](int f, int x, int y) {
             const std::uint32_t a = ((x + y + f) % 3) * 0x7f000000u;
             return a | std::uint32_t(x * 6) << 16 | std::uint32_t(y * 8) << 8 | std::uint32_t(f * 40);
         });
     }},
    // A moving block over a still noisy background: later frames count only the block's edges.
    {"moving_block",
     [] {
         return frames(8, [](int f, int x, int y) {
             if (x >= 3 * f && x < 3 * f + 9 && y >= 5 && y < 20) return 0xffe0400au + std::uint32_t(f);
             std::uint32_t s = std::uint32_t(y * 40 + x) * 2654435761u + 11;
             return 0xff000000u | next_random(s);
         });
     }},
};

class CountHand : public ::testing::TestWithParam<HandCase> {};

TEST_P(CountHand, PaletteMatchesTheFilter) {
    const Clip clip = GetParam().clip();
    for (const int n : {256, 186, 16, 4}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(first_difference(counted(clip, n), filter(clip, n)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, CountHand, ::testing::ValuesIn(HAND),
                         [](const ::testing::TestParamInfo<HandCase>& i) { return std::string(i.param.name); });

TEST(PaletteCount, PaddedRowsAreReadAsTheirPixelsOnly) {
    const Clip clip = HAND[3].clip();
    // The same frames with rows 48 words apart, the padding full of a colour found nowhere else.
    PaletteCounter padded(186);
    std::vector<std::vector<std::uint32_t>> keep;
    for (const auto& f : clip.frames) {
        std::vector<std::uint32_t> rows(48 * 30, 0xff123456u);
        for (int y = 0; y < 30; ++y) std::copy_n(f.begin() + y * 40, 40, rows.begin() + y * 48);
        keep.push_back(std::move(rows));
        padded.add(reinterpret_cast<const std::uint8_t*>(keep.back().data()), 48 * 4, 40, 30);
    }
    EXPECT_EQ(first_difference(padded.palette(), filter(clip, 186)), "");
}

TEST(PaletteCount, RefusesWhatItCannotCount) {
    EXPECT_THROW(PaletteCounter(3), morvane::MediaError);
    EXPECT_THROW(PaletteCounter(257), morvane::MediaError);
    EXPECT_NO_THROW(PaletteCounter(4));

    PaletteCounter c(16);
    EXPECT_TRUE(c.empty());
    EXPECT_THROW(c.palette(), morvane::MediaError) << "no frame, no palette";

    std::vector<std::uint32_t> px(8 * 4, 0xff000000u);
    const auto* data = reinterpret_cast<const std::uint8_t*>(px.data());
    EXPECT_THROW(c.add(data, 8 * 4, 0, 4), morvane::MediaError);
    EXPECT_THROW(c.add(data, 7 * 4, 8, 4), morvane::MediaError) << "rows shorter than the width";
    EXPECT_THROW(c.add(data, 8 * 4 + 2, 8, 4), morvane::MediaError) << "rows not whole words apart";
    c.add(data, 8 * 4, 8, 4);
    EXPECT_EQ(c.colours(), 1u);
    EXPECT_THROW(c.add(data, 4 * 4, 4, 4), morvane::MediaError) << "a frame of another size";
}

}  // namespace
