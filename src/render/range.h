#pragma once
// The IN..OUT range of the timeline on the render's clock.
//
// The timeline numbers frames by the frame time table; a render compares
// decoded time stamps with a start and a duration in seconds on the stream's
// own clock (time stamp minus the stream's start, times its time base). For a
// source that starts at zero with a constant rate, IN ÷ fps is the same thing;
// for one whose clock starts late or whose rate varies it is not, so the
// range is taken from the table's own stamps.
#include "media/media.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace morvane::render {

// A video stream's clock: its time base and the time stamp at which the
// render counts zero (the stream's start time, what ExportThread subtracts).
struct StreamClock {
    int tb_num = 1;
    int tb_den = 25;
    std::int64_t zero = 0;
};

// The first video stream's clock; nullopt when the file cannot be opened or
// has no video stream.
std::optional<StreamClock> stream_clock(const QString& path);

struct RenderRange {
    double start = 0.0;     // seconds on the stream's clock
    double duration = 0.0;  // seconds
    friend bool operator==(const RenderRange&, const RenderRange&) = default;
};

// IN and OUT are frame numbers, both included (OUT below IN is taken as IN).
// With a table that holds both and a clock: start at IN's stamp, end where
// frame OUT ends (the next frame's stamp, or OUT's stamp plus one frame
// interval 1 ÷ fps for the table's last frame). Otherwise start = IN ÷ fps
// and duration = (OUT − IN + 1) ÷ fps, with 25 for an fps of 0 or less.
RenderRange render_range(const media::FrameTable& table, const std::optional<StreamClock>& clock, int in, int out,
                         double fps);

// The frame on screen at `seconds` on the stream's clock: the last frame whose
// time is at most `seconds` (with `before`, strictly before it), 0 when none
// is. Past the end of the last frame (its time plus 1 ÷ fps) it answers the
// frame count, one past the last frame. Without a table or clock frames are
// counted at fps from zero.
int frame_at(const media::FrameTable& table, const std::optional<StreamClock>& clock, double seconds, double fps,
             bool before = false);

}  // namespace morvane::render
