#pragma once
// Fit under a limit: the settings a GIF takes so that its file stays under
// a size, and the search that finds them with at most three renders.
//
// The ladder goes from the user's own settings down, one change at a time:
// first the size, through the size chooser's steps below the current
// height (the frame rate and quality kept), then, at the smallest size, the
// frame rate through the lower rate steps, then the quality. Each rung
// shapes a smaller GIF than the one before it.
#include "render/encoder.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace morvane::render {

// The size chooser's heights, largest first.
inline constexpr std::array<int, 6> SIZE_STEPS{2160, 1440, 1080, 720, 480, 360};
// The quality steps of the last rungs, highest first.
inline constexpr std::array<int, 5> QUALITY_STEPS{70, 55, 40, 25, 10};
// Renders a fit may take before it gives up.
inline constexpr int FIT_RENDERS = 3;

// The user's settings first, then every step down (see above). The width of
// a smaller size keeps the user's width-to-height shape; speed, reverse,
// loop and bounce never change.
std::vector<Settings> fit_ladder(const Settings& user);

enum class FitOutcome { fitted, cannot_fit, cancelled };

struct FitResult {
    FitOutcome outcome = FitOutcome::cannot_fit;
    int index = -1;       // fitted: the rung rendered last, under the limit
    long long bytes = 0;  // fitted: its real size; cannot fit: the smallest size met (estimated or real)
    int renders = 0;
    int estimates = 0;
};

// The search over a ladder of `rungs`, pure: `estimate(i)` answers the
// estimated size of rung i, `render(i)` renders it and answers its real
// size; either answers nothing when it was stopped (the search then ends as
// cancelled). Estimates are taken to fall along the ladder.
//
// It picks the highest rung whose estimate is within `limit` (one estimate
// when the user's own settings fit), renders it and keeps it when the real
// size is within the limit. When over, it corrects the estimates by the
// error just measured (real ÷ estimated, never below 1 once over) and picks
// again below that rung, at most FIT_RENDERS renders in all. Nothing within
// the limit, by estimate or after the last render: cannot fit (the caller
// keeps none of the renders).
FitResult fit_search(long long limit, int rungs, const std::function<std::optional<long long>(int)>& estimate,
                     const std::function<std::optional<long long>(int)>& render);

// A size as typed: a number (a decimal point or comma) and a unit, "8MB",
// "500 KB", "1.5mb", "25MiB"; KB, MB and GB count in thousands (so that a
// GIF under "8MB" is under the limit however a service counts), KiB, MiB
// and GiB in 1024s, B in bytes; a bare number counts in MB. Nothing for
// text that is no such size or a size below one byte.
std::optional<long long> parse_size_limit(const QString& text);

}  // namespace morvane::render
