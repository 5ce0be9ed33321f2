/*
 * Converts between frame numbers and seconds. It uses the per-frame time stamps of a FrameTable
 * and the stream's time base when both are at hand, and a plain frame rate otherwise (25 when none
 * is given). stream_clock reads the time base and start time of a file's video stream.
 * render_range turns an in/out frame range into a start and a duration. frame_at turns a time back
 * into a frame number.
 */
#include "render/range.h"

#include "common/error.h"
#include "common/ffmpeg.h"

#include <algorithm>
#include <cmath>

namespace morvane::render {

std::optional<StreamClock> stream_clock(const QString& path) {
    try {
        const av::VideoInput v = av::open_video(path);
        const AVStream* st = v.fmt->streams[v.stream];
        if (st->time_base.num <= 0 || st->time_base.den <= 0) return std::nullopt;
        // A stream without a start time counts from stamp 0.
        return StreamClock{st->time_base.num, st->time_base.den, st->start_time != AV_NOPTS_VALUE ? st->start_time : 0};
    } catch (const Error&) {
        return std::nullopt;
    }
}

RenderRange render_range(const media::FrameTable& table, const std::optional<StreamClock>& clock, int in, int out,
                         double fps) {
    in = std::max(0, in);
    // A negative in becomes 0, and an out before in becomes in, so the range holds at least one
    // frame.
    out = std::max(in, out);
    const double rate = fps > 0.0 ? fps : 25.0;
    const auto n = static_cast<long long>(table.size());
    // The frame-rate fallback: in 10, out 19 at 25 fps gives a start of 0.4 s and a duration of
    // 0.4 s.
    if (!clock || out >= n) return {in / rate, (out - in + 1) / rate};

    const double tb = static_cast<double>(clock->tb_num) / clock->tb_den;
    const std::int64_t first = table[static_cast<size_t>(in)];
    // The last frame lasts one frame interval, in whole ticks (at least one).
    const std::int64_t end =
        out + 1 < n ? table[static_cast<size_t>(out) + 1]
                    : table[static_cast<size_t>(out)] + std::max<std::int64_t>(1, std::llround(1.0 / rate / tb));
    // The start is measured from the clock's zero, and the duration from stamp to stamp.
    return {static_cast<double>(first - clock->zero) * tb, static_cast<double>(end - first) * tb};
}

int frame_at(const media::FrameTable& table, const std::optional<StreamClock>& clock, double seconds, double fps,
             bool before) {
    const double rate = fps > 0.0 ? fps : 25.0;
    // A billionth of a second: a time typed as decimals still meets the stamp it names.
    constexpr double slack = 1e-9;
    const double at = before ? seconds - slack : seconds + slack;
    if (table.empty() || !clock) {
        const double f = std::floor(at * rate);
        // The clamp keeps the cast within int range.
        return static_cast<int>(std::clamp(f, 0.0, 2e9));
    }
    const double tb = static_cast<double>(clock->tb_num) / clock->tb_den;
    auto time_of = [&](std::int64_t ts) { return static_cast<double>(ts - clock->zero) * tb; };
    // A time past the last frame's end maps to the frame count, one past the last index.
    if (at >= time_of(table.back()) + 1.0 / rate) return static_cast<int>(table.size());
    // The table is ascending: the first stamp later than `at`, minus one.
    const auto it =
        std::upper_bound(table.begin(), table.end(), at, [&](double t, std::int64_t ts) { return t < time_of(ts); });
    // For stamps at 0, 0.04 and 0.08 s, a time of 0.05 s finds index 2 and gives frame 1; a time
    // before the first stamp gives 0.
    return std::max(0, static_cast<int>(it - table.begin()) - 1);
}

}  // namespace morvane::render
