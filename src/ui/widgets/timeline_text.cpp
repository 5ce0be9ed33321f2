/*
 * Turns times and frame numbers into the workspace's "m:ss" or "h:mm:ss" text and picks the
 * ruler's marks for a view. time_text does all the formatting; frame_time, clock_text and
 * frame_stamp first turn a frame into seconds through a checked rate. ruler_marks tries the steps
 * from steps_for, finest first, and keeps the first whose spacing and widest label fit. It then
 * places the label boxes left to right and drops any that crowd the one before.
 */
#include "ui/widgets/timeline_text.h"

#include "common/textfmt.h"
#include "settings/i18n.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace morvane::ui {

namespace {

// A NaN, infinite, zero or negative rate becomes 25, so the divisions by the rate never meet zero.
double rate_or_25(double fps) { return std::isfinite(fps) && fps > 0 ? fps : 25.0; }

// Beyond any clip's length; keeps the conversions to whole numbers defined.
constexpr double MAX_SECONDS = 1e10;

// A step of the ruler: `major` units (frames or seconds) between labelled
// marks, `ratio` minor marks to a major one.
struct Step {
    bool frames;
    long long major;
    double ratio;
};

// Steps come finest first, and ruler_marks depends on that order. Frame steps stay only while they
// span at most half a second: at 25 fps, 1, 2, 5 and 10 frames stay (10/25 = 0.4) and 20 goes
// (0.8). Second steps are always added, so the list always ends with 86400 s.
std::vector<Step> steps_for(double fps) {
    std::vector<Step> steps;
    // Frame steps up to half a second; from a second up, marks sit on whole seconds.
    for (const auto& [f, r] : {std::pair{1LL, 1.0},
                               {2LL, 2.0},
                               {5LL, 5.0},
                               {10LL, 5.0},
                               {20LL, 4.0},
                               {30LL, 3.0},
                               {60LL, 6.0},
                               {120LL, 4.0}})
        if (f / fps <= 0.5) steps.push_back({true, f, r});
    for (const auto& [s, r] : {std::pair{1LL, 5.0},
                               {2LL, 4.0},
                               {5LL, 5.0},
                               {10LL, 5.0},
                               {15LL, 3.0},
                               {30LL, 3.0},
                               {60LL, 6.0},
                               {120LL, 4.0},
                               {300LL, 5.0},
                               {600LL, 5.0},
                               {900LL, 3.0},
                               {1800LL, 6.0},
                               {3600LL, 6.0},
                               {7200LL, 4.0},
                               {18000LL, 5.0},
                               {36000LL, 5.0},
                               {86400LL, 4.0}})
        steps.push_back({false, s, r});
    return steps;
}

}  // namespace

QString time_text(double seconds, int decimals, QChar mark) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // The cap keeps seconds × scale well inside long long: 1e10 × 10^6 = 1e16.
    seconds = std::min(seconds, MAX_SECONDS);
    decimals = std::clamp(decimals, 0, 6);
    long long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // Counts units of the last shown digit: 2.6 s with 2 decimals is 260 units, split into whole 2
    // and part 60.
    const long long units = round_even(seconds * double(scale));
    const long long whole = units / scale, part = units % scale;
    // 3723 s gives h = 1, m = 2, s = 3, read "1:02:03"; without hours the minutes are not padded,
    // so 62 s reads "1:02".
    const long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    QString text = QString::fromStdString(h ? fmt::format("{}:{:02}:{:02}", h, m, s) : fmt::format("{}:{:02}", m, s));
    if (decimals > 0) text += mark + QString::fromStdString(fmt::format("{:0{}}", part, decimals));
    return text;
}

// Two digits give only 100 steps a second, so at more than 100 fps two neighbouring frames could
// show the same time.
int frame_decimals(double fps) { return rate_or_25(fps) > 100 ? 3 : 2; }

QString frame_time(long long frame, double fps, QChar mark) {
    const double rate = rate_or_25(fps);
    return time_text(double(std::max(0LL, frame)) / rate, frame_decimals(rate), mark);
}

QString clock_text(long long frame, double fps, QChar mark) {
    const long long f = std::max(0LL, frame);
    return frame_time(f, fps, mark) + QStringLiteral("  ·  ") + i18n::t("clock.frame", {{"n", f}});
}

QString frame_stamp(long long frame, double fps, QChar mark) {
    const long long f = std::max(0LL, frame);
    return frame_time(f, fps, mark) + QStringLiteral(" (%1)").arg(f);
}

std::vector<RulerMark> ruler_marks(const RulerView& v) {
    const double fps = rate_or_25(v.fps);
    // Fewer than two visible frames would divide by zero in px_per_frame; the negated test also
    // rejects a NaN strip width, and with no text_width no label can be measured.
    if (v.view_len <= 1 || !(v.strip_width > 0) || !v.text_width) return {};
    const double px_per_frame = v.strip_width / (v.view_len - 1);
    const double first = v.view_start, last = v.view_start + v.view_len - 1;
    const auto x_of = [&](double frame) { return v.strip_left + (frame - first) * px_per_frame; };

    // The marks of one step: minor index k, major when k is a multiple of the ratio.
    const auto marks_of = [&](const Step& st) {
        std::vector<RulerMark> marks;
        // A 10-frame step with ratio 5 gives a minor mark every 2 frames, and k = 5, on frame 10,
        // is major.
        const double minor = st.major / st.ratio;          // in the step's units
        const double unit_frames = st.frames ? 1.0 : fps;  // frames per unit
        const double lo = first / unit_frames, hi = last / unit_frames;
        // k0 and k1 bound the minor indices within first … last; the 1e-9 slack keeps a mark that
        // lands exactly on an edge despite rounding error.
        const auto k0 = static_cast<long long>(std::ceil(lo / minor - 1e-9));
        const auto k1 = static_cast<long long>(std::floor(hi / minor + 1e-9));
        const long long ratio = std::llround(st.ratio);
        for (long long k = k0; k <= k1; ++k) {
            RulerMark m;
            const double units = double(k) * minor;
            const double frame = units * unit_frames;
            m.x = x_of(frame);
            m.time = st.frames ? frame / fps : units;
            m.major = k % ratio == 0;
            if (m.major)
                m.text = st.frames ? frame_time(std::llround(frame), fps, v.mark) : time_text(units, 0, v.mark);
            marks.push_back(std::move(m));
        }
        return marks;
    };

    const std::vector<Step> steps = steps_for(fps);
    std::vector<RulerMark> marks;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& st = steps[i];
        // The px between major marks. At 1000 px over 251 frames at 25 fps (4 px a frame), a
        // 10-frame step is 40 px and is skipped, while 1 s is 100 px and is tried.
        const double step_px = double(st.major) * (st.frames ? 1.0 : fps) * px_per_frame;
        const bool coarsest = i + 1 == steps.size();
        if (step_px < RULER_MIN_PX && !coarsest) continue;
        marks = marks_of(st);
        double widest = 0;
        for (const RulerMark& m : marks)
            if (m.major) widest = std::max(widest, v.text_width(m.text));
        // Stops at the first step whose widest label plus the gap fits in one major spacing;
        // otherwise marks is rebuilt for the next coarser step. The coarsest step is kept even if
        // it does not fit.
        if (widest + RULER_GAP <= step_px || coarsest) break;
    }

    // Boxes centred on the marks, pushed inside at the ends; a label that
    // would still come too near the one before it is left out.
    double right = -1e18;
    for (RulerMark& m : marks) {
        if (m.text.isEmpty()) continue;
        const double w = v.text_width(m.text);
        double left = m.x - w / 2;
        left = std::max(0.0, std::min(left, v.width - w));
        // right starts far to the left, so the first label is always kept; each later one needs
        // half the gap clear of the last kept box. A dropped label keeps its mark and its major
        // flag.
        if (left < right + RULER_GAP / 2) {
            m.text.clear();
            continue;
        }
        m.label_left = left;
        m.label_right = left + w;
        right = m.label_right;
    }
    return marks;
}

}  // namespace morvane::ui
