// The two-stage writing pipeline: mapped frames come out in order and equal
// to what the paletteuse filter writes, on a worker thread or inline, given
// all at once or pushed one by one; a stop
// ends it within a frame; a mapping error reaches the encoder's side after
// the frames before it; dropping it half-way neither hangs nor leaks.
#include "render/palette_pipeline.h"

#include "fixtures/fixtures.h"
#include "palette_reference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

using morvane::MediaError;
using morvane::render::PaletteMapOptions;
using morvane::render::PalettePipeline;
namespace av = morvane::av;

namespace {

// Calls av::quiet_log once, during static initialisation and before any test runs; the comma
// expression gives the call a bool to initialise.
[[maybe_unused]] const bool quiet = (av::quiet_log(), true);

struct Source {
    palette_reference::Clip clip;
    std::array<std::uint32_t, 256> palette{};
};

// Decodes the clip and builds its palette once, on first use, and shares them with every test: at
// most 16 frames, scaled to 270x180 with lanczos, with a palette of at most 186 colours from
// palettegen in diff mode.
const Source& source() {
    static const Source s = [] {
        Source s;
        s.clip = palette_reference::decode(fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")),
                                           QStringLiteral("scale=270:180:flags=lanczos"), 16);
        s.palette = palette_reference::palettegen(s.clip, QStringLiteral("stats_mode=diff:max_colors=186"));
        return s;
    }();
    return s;
}

std::deque<av::FramePtr> frames_of(const palette_reference::Clip& clip) {
    std::deque<av::FramePtr> frames;
    for (std::size_t i = 0; i < clip.frames.size(); ++i)
        frames.push_back(palette_reference::rgb32_frame(clip.frames[i], clip.width, clip.height, std::int64_t(i) * 3));
    return frames;
}

struct Mode {
    const char* name;
    bool threaded;
    const char* dither;
};

class PipelineOutput : public ::testing::TestWithParam<Mode> {};

// Given all at once, or pushed one by one with a mapped frame taken whenever
// more than two are in flight (as the second pass of an export feeds it).
TEST_P(PipelineOutput, FramesComeOutInOrderAsTheFilterWritesThem) {
    const Source& s = source();
    ASSERT_GE(s.clip.frames.size(), 8u);
    const QString dither = QString::fromLatin1(GetParam().dither);
    // The reference output comes from FFmpeg's paletteuse with the same dither and
    // diff_mode=rectangle.
    const auto want =
        palette_reference::paletteuse(s.clip, s.palette, QStringLiteral("dither=%1:diff_mode=rectangle").arg(dither));
    // from_dither is dereferenced unchecked, so every dither string in MODES must be one it
    // accepts.
    const PaletteMapOptions options = *PaletteMapOptions::from_dither(dither);
    std::atomic<bool> stop{false};
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "pushed one by one" : "given at once");
        std::vector<av::FramePtr> got;
        // Returns false once next yields a null frame, so a missing frame fails the assertion
        // instead of being stored.
        auto take = [&](PalettePipeline& pipe) {
            av::FramePtr f = pipe.next();
            if (!f) return false;
            got.push_back(std::move(f));
            return true;
        };
        if (!streamed) {
            PalettePipeline pipe(frames_of(s.clip), s.palette.data(), options, stop, GetParam().threaded, 2);
            for (std::size_t i = 0; i < want.size(); ++i) ASSERT_TRUE(take(pipe)) << "frame " << i << " missing";
            // Once as many frames as the reference are taken, nothing is in flight, and the end
            // stays the end on repeated calls.
            EXPECT_EQ(pipe.in_flight(), 0u);
            EXPECT_FALSE(pipe.next()) << "a frame after the last";
            EXPECT_FALSE(pipe.next());
        } else {
            PalettePipeline pipe(s.palette.data(), options, stop, GetParam().threaded, 2);
            for (const av::FramePtr& f : frames_of(s.clip)) {
                pipe.push(f.get());
                while (pipe.in_flight() > 2) ASSERT_TRUE(take(pipe));
            }
            // After close, the frames still in flight are drained, and only then must next report
            // the end.
            pipe.close();
            while (pipe.in_flight() > 0) ASSERT_TRUE(take(pipe));
            EXPECT_FALSE(pipe.next()) << "a frame after the last";
        }
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            const AVFrame* f = got[i].get();
            EXPECT_EQ(f->format, AV_PIX_FMT_PAL8);
            EXPECT_EQ(f->pts, std::int64_t(i) * 3) << "properties of the input frame kept";
            // Plane 1 holds the PAL8 palette: 256 words of 4 bytes, so 1024 bytes.
            EXPECT_EQ(std::memcmp(f->data[1], want[i].palette.data(), 1024), 0) << "frame " << i;
            // Compares row by row, because linesize[0] may exceed the width while the reference
            // indexes are packed at exactly width bytes per row.
            for (int y = 0; y < f->height; ++y)
                ASSERT_EQ(std::memcmp(f->data[0] + std::ptrdiff_t{y} * f->linesize[0],
                                      want[i].indexes.data() + std::ptrdiff_t{y} * f->width, std::size_t(f->width)),
                          0)
                    << "frame " << i << " row " << y;
        }
    }
}

// Each threading mode is tried with error diffusion and with ordered dithering; the two bayer runs
// use different scales.
const Mode MODES[] = {{"threaded_sierra", true, "sierra2_4a"},
                      {"threaded_bayer", true, "bayer:bayer_scale=3"},
                      {"inline_sierra", false, "sierra2_4a"},
                      {"inline_bayer", false, "bayer:bayer_scale=5"}};
// The Mode name becomes the test's suffix in its reported name.
INSTANTIATE_TEST_SUITE_P(Modes, PipelineOutput, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

TEST(PipelineStop, StopEndsTheFramesAndDroppingHalfWayReturns) {
    const Source& s = source();
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "threaded" : "inline");
        std::atomic<bool> stop{false};
        PalettePipeline pipe(frames_of(s.clip), s.palette.data(), {}, stop, threaded, 2);
        ASSERT_TRUE(pipe.next());
        ASSERT_TRUE(pipe.next());
        // Stop is raised between calls, after two frames. The very next call must return null,
        // whether or not the worker has mapped more.
        stop = true;
        EXPECT_FALSE(pipe.next()) << "a frame after the stop";
    }
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "dropped, threaded" : "dropped, inline");
        std::atomic<bool> stop{false};
        PalettePipeline pipe(frames_of(s.clip), s.palette.data(), {}, stop, threaded, 1);
        ASSERT_TRUE(pipe.next());
        // Leaving now: the worker waits with a full queue and must end.
    }
}

TEST(PipelineErrors, BadFrameFailsAfterTheFramesBeforeIt) {
    const Source& s = source();
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "threaded" : "inline");
        std::deque<av::FramePtr> frames = frames_of(s.clip);
        // The fourth frame is swapped for a GRAY8 frame of the same size with a real buffer, so
        // only its format is unsuitable for mapping.
        av::FramePtr grey = av::make_frame();
        grey->format = AV_PIX_FMT_GRAY8;
        grey->width = s.clip.width;
        grey->height = s.clip.height;
        ASSERT_GE(av_frame_get_buffer(grey.get(), 0), 0);
        frames[3] = std::move(grey);
        std::atomic<bool> stop{false};
        PalettePipeline pipe(std::move(frames), s.palette.data(), {}, stop, threaded, 2);
        // Frames 0 to 2 must arrive before the error shows. Once next has thrown, it must keep
        // returning null.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(pipe.next()) << "frame " << i;
        EXPECT_THROW(pipe.next(), MediaError);
        EXPECT_FALSE(pipe.next()) << "nothing after the failure";
    }
    std::atomic<bool> stop{false};
    std::array<std::uint32_t, 256> transparent{};
    // Construction itself must throw MediaError when given no frames and a palette of all-zero
    // words.
    EXPECT_THROW(PalettePipeline({}, transparent.data(), {}, stop, true), MediaError);
}

}  // namespace
