#include "media/rate.h"

#include "media/media.h"

#include <algorithm>
#include <cmath>

namespace morvane::media {

namespace {

constexpr double SNAP = 0.005;  // relative distance to a common rate that counts as that rate
constexpr double AGREE = 0.01;  // relative distance at which stated and table rates agree

}  // namespace

double snap_fps(double fps) {
    if (!(fps > 0.0) || !std::isfinite(fps)) return fps;
    double best = fps, best_err = SNAP;
    auto consider = [&](double c) {
        const double err = std::abs(fps - c) / c;
        if (err <= best_err) best = c, best_err = err;
    };
    // The NTSC family: a whole rate slowed by 1000/1001.
    for (int k : {24, 30, 48, 60, 120, 240}) consider(k * 1000.0 / 1001.0);
    const double whole = std::nearbyint(fps);
    if (whole >= 1.0) consider(whole);
    return best;
}

double table_fps(const std::vector<std::int64_t>& t, int tb_num, int tb_den) {
    if (tb_num <= 0 || tb_den <= 0 || t.size() < 2) return 0.0;
    std::vector<std::int64_t> steps;
    steps.reserve(t.size() - 1);
    for (size_t i = 1; i < t.size(); ++i)
        if (t[i] > t[i - 1]) steps.push_back(t[i] - t[i - 1]);
    if (steps.empty()) return 0.0;
    auto mid = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), mid, steps.end());
    const double median = static_cast<double>(*mid);
    // The intervals within a quarter of the median are the typical frame
    // step; their mean is finer than the time base (33 and 34 ms steps
    // average to 29.97 fps), and holds and gaps stay out of it.
    double sum = 0;
    std::int64_t n = 0;
    for (std::int64_t s : steps) {
        if (std::abs(static_cast<double>(s) - median) <= median / 4) {
            sum += static_cast<double>(s);
            ++n;
        }
    }
    const double step_seconds = sum / static_cast<double>(n) * tb_num / tb_den;
    if (!(step_seconds > 0.0)) return 0.0;
    return snap_fps(1.0 / step_seconds);
}

double true_fps(double stated, double from_table) {
    if (!(from_table > 0.0) || !std::isfinite(from_table)) return stated;
    if (stated > 0.0 && std::abs(stated - from_table) <= AGREE * from_table) return stated;
    return from_table;
}

void settle_fps(MediaInfo& info, const FrameTable& table) {
    info.fps = true_fps(info.fps, table_fps(table, info.time_base_num, info.time_base_den));
}

}  // namespace morvane::media
