// IN..OUT of the timeline on the render's clock, and seconds back to frames.
#include "render/range.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using morvane::media::FrameTable;
using morvane::render::frame_at;
using morvane::render::render_range;
using morvane::render::RenderRange;
using morvane::render::StreamClock;

const StreamClock TB25{1, 25, 0};    // one tick per frame at 25 fps
const StreamClock LATE{1, 25, 250};  // the same, clock starting at 10 s
const StreamClock MS{1, 1000, 0};    // milliseconds
// Each stamp is in clock ticks, so with TB25 stamp n is n / 25 s and frame 2 sits at 0.08 s.
// CFR_LATE adds 250 ticks, and LATE's start of 250 cancels them, so both tables give the same
// seconds.
const FrameTable CFR = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const FrameTable CFR_LATE = {250, 251, 252, 253, 254, 255, 256, 257, 258, 259};
// 80 ms frames, then 40 ms frames
const FrameTable VFR = {0, 80, 160, 240, 280, 320, 360};

// in and out are frame indices. fps is used only when the table or the clock cannot be used. want
// holds the expected start and duration in seconds.
struct RangeCase {
    const char* name;
    FrameTable table;
    std::optional<StreamClock> clock;
    int in, out;
    double fps;
    RenderRange want;
};

// With VFR on MS, IN 1 starts at its 80 ms stamp and OUT 4 ends at frame 5's 320 ms stamp, giving
// {0.08, 0.24}. With fps 0, 25 is counted instead: 25 / 25 = 1.0 s start and (49 − 25 + 1) / 25 =
// 1.0 s duration.
TEST(RenderRange, MapsInAndOutOntoTheStreamClock) {
    const RangeCase cases[] = {
        {"constant rate from zero agrees with IN / fps", CFR, TB25, 2, 4, 25, {0.08, 0.12}},
        {"a late clock counts from its start", CFR_LATE, LATE, 2, 4, 25, {0.08, 0.12}},
        {"variable rate: IN's stamp to the stamp after OUT", VFR, MS, 1, 4, 20, {0.08, 0.24}},
        {"one frame", VFR, MS, 3, 3, 20, {0.24, 0.04}},
        {"the last frame lasts one frame interval", VFR, MS, 5, 6, 25, {0.32, 0.08}},
        {"OUT before IN is IN", VFR, MS, 4, 2, 25, {0.28, 0.04}},
        // Without a usable table: IN / fps for (OUT - IN + 1) / fps.
        {"no table", {}, TB25, 50, 99, 25, {2.0, 2.0}},
        {"no clock", VFR, std::nullopt, 1, 4, 20, {0.05, 0.2}},
        {"OUT past the table", CFR, TB25, 8, 12, 25, {0.32, 0.2}},
        {"no frame rate counts 25", {}, std::nullopt, 25, 49, 0, {1.0, 1.0}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Results are doubles built from tick ratios, so they are compared within 1e-9 rather than
        // exactly.
        const RenderRange r = render_range(c.table, c.clock, c.in, c.out, c.fps);
        EXPECT_NEAR(r.start, c.want.start, 1e-9);
        EXPECT_NEAR(r.duration, c.want.duration, 1e-9);
    }
}

// before asks for the frame strictly before the one whose stamp the time lands on. want may be one
// past the last index when the time is past the end.
struct AtCase {
    const char* name;
    FrameTable table;
    std::optional<StreamClock> clock;
    double seconds;
    bool before;
    int want;
};

// On VFR, 0.30 s falls between the 280 and 320 ms stamps and gives frame 4. 0.40 s is where frame
// 6 (360 ms, lasting 40 ms) ends, so the answer is 7, one past the table. 0.12 − 1e-12 still gives
// frame 3, so a time a rounding short of a stamp counts as on it.
TEST(RenderRange, FrameOnScreenAtATime) {
    const AtCase cases[] = {
        {"exactly on a stamp", VFR, MS, 0.24, false, 3},
        {"between stamps: the earlier frame", VFR, MS, 0.30, false, 4},
        {"strictly before a stamp", VFR, MS, 0.24, true, 2},
        {"zero", VFR, MS, 0.0, false, 0},
        {"before the first frame", VFR, MS, 0.0, true, 0},
        {"within the last frame", VFR, MS, 0.39, false, 6},
        {"past the last frame's end", VFR, MS, 0.40, false, 7},
        {"a late clock counts from its start", CFR_LATE, LATE, 0.2, false, 5},
        {"a decimal that misses the stamp by a rounding", CFR, TB25, 0.12 - 1e-12, false, 3},
        {"no table: counted at fps", {}, std::nullopt, 1.0, false, 25},
        {"no table, before", {}, std::nullopt, 1.0, true, 24},
    };
    for (const AtCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fps argument is fixed at 25 here; it matters only in the cases without a table,
        // where 1.0 s gives frame 25, or 24 when before is set.
        EXPECT_EQ(frame_at(c.table, c.clock, c.seconds, 25, c.before), c.want);
    }
}

}  // namespace
