// Fit under a limit: the ladder of settings below the user's, the search
// over it as a pure function of estimated and real sizes, and the sizes a
// limit may be typed in.
#include "render/fit.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace morvane::render;

namespace {

std::string describe(const Settings& s) {
    char b[64];
    std::snprintf(b, sizeof b, "%dx%d@%g/q%d", s.width, s.height, s.fps, s.quality);
    return b;
}

}  // namespace

// The expected ladder shows the order: the user's own settings, then smaller sizes down to 360
// rows, then lower frame rates down to 5, then lower quality down to 10. Each step changes one
// value and keeps the ones reached before.
TEST(FitLadder, SizeThenRateThenQualityFromTheUsersOwn) {
    Settings user = PRESETS()[0].settings(1920, 1080);  // 1920x1080, 25 fps, quality 90
    user.speed = 1.5;
    user.reverse = true;
    user.loop = 3;
    user.bounce = true;
    // The loop below checks that every rung carries speed, reverse, loop and bounce unchanged from
    // the user's settings.
    const std::vector<Settings> ladder = fit_ladder(user);
    std::vector<std::string> got;
    for (const Settings& s : ladder) {
        got.push_back(describe(s));
        EXPECT_EQ(s.speed, 1.5);
        EXPECT_TRUE(s.reverse);
        EXPECT_EQ(s.loop, 3);
        EXPECT_TRUE(s.bounce);
    }
    const std::vector<std::string> want = {"1920x1080@25/q90", "1280x720@25/q90", "852x480@25/q90",   "640x360@25/q90",
                                           "640x360@20/q90",   "640x360@15/q90",  "640x360@12.5/q90", "640x360@10/q90",
                                           "640x360@8/q90",    "640x360@5/q90",   "640x360@5/q70",    "640x360@5/q55",
                                           "640x360@5/q40",    "640x360@5/q25",   "640x360@5/q10"};
    EXPECT_EQ(got, want);
}

// Only values below the user's own appear. Rows go 720, 480, 360 with the width kept at 9:16
// (270x480, 202x360), frame rates continue below 12.5 and quality continues below 55.
TEST(FitLadder, StartsBelowTheCurrentSizeAndKeepsAPortraitShape) {
    Settings user;
    user.width = 406;  // 9:16
    user.height = 720;
    user.fps = 12.5;
    user.quality = 55;
    std::vector<std::string> got;
    for (const Settings& s : fit_ladder(user)) got.push_back(describe(s));
    const std::vector<std::string> want = {"406x720@12.5/q55", "270x480@12.5/q55", "202x360@12.5/q55",
                                           "202x360@10/q55",   "202x360@8/q55",    "202x360@5/q55",
                                           "202x360@5/q40",    "202x360@5/q25",    "202x360@5/q10"};
    EXPECT_EQ(got, want);
}

// Rungs a case expects never to be rendered hold 0 in reals; the rendered list checks that they
// are not asked for.
struct SearchCase {
    const char* name;
    long long limit;
    std::vector<long long> estimates;  // per rung; -1: stopped while estimating it
    std::vector<long long> reals;      // per rung; -1: stopped while rendering it
    FitOutcome outcome;
    int index;                  // fitted: the rung kept
    long long bytes;            // fitted: its real size; cannot fit: the smallest size met
    std::vector<int> rendered;  // the rungs rendered, in order
};

class FitSearch : public ::testing::TestWithParam<SearchCase> {};

// In highest_rung_under_the_limit, rung 4's estimate of 990 is the first under 1000. It alone is
// rendered, its 980 fits, and the search ends with index 4 and 980 bytes.
TEST_P(FitSearch, PicksRendersAndStops) {
    const SearchCase& c = GetParam();
    std::vector<int> rendered;
    std::vector<int> estimated;
    // fit_search receives the limit, the rung count and two callbacks, one that estimates a rung
    // and one that renders it. A -1 in the table makes the callback answer nullopt, standing for a
    // stop.
    const auto r = fit_search(
        c.limit, int(c.estimates.size()),
        [&](int i) -> std::optional<long long> {
            estimated.push_back(i);
            if (c.estimates[size_t(i)] < 0) return std::nullopt;
            return c.estimates[size_t(i)];
        },
        [&](int i) -> std::optional<long long> {
            rendered.push_back(i);
            if (c.reals[size_t(i)] < 0) return std::nullopt;
            return c.reals[size_t(i)];
        });
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(rendered, c.rendered);
    // A render stopped with nullopt stays in rendered but is not counted in renders; only rungs
    // with a real size are.
    EXPECT_EQ(r.renders,
              int(std::count_if(rendered.begin(), rendered.end(), [&](int i) { return c.reals[size_t(i)] >= 0; })));
    // three_renders_over_cannot_fit gives up after its third render over the limit, with rungs
    // still below.
    EXPECT_LE(int(rendered.size()), FIT_RENDERS);
    // Each rung is estimated once at most.
    std::vector<int> once = estimated;
    // After sorting, adjacent_find reaching the end means no rung index repeats, so none was
    // estimated twice.
    std::sort(once.begin(), once.end());
    EXPECT_EQ(std::adjacent_find(once.begin(), once.end()), once.end());
    // index and the limit bound are checked only for a fitted result, since the other outcomes
    // keep no rung.
    if (c.outcome == FitOutcome::fitted) {
        EXPECT_EQ(r.index, c.index);
        EXPECT_LE(r.bytes, c.limit);  // never over the limit
    }
    // For cannot_fit, bytes is the smallest size met. In three_renders_over_cannot_fit the reals
    // 1050, 1001 and 1010 give 1001. With no render it is the smallest estimate, 200. In
    // last_rung_over_after_the_error it is 600 scaled by 1980 ÷ 990, which is 1200.
    if (c.outcome != FitOutcome::cancelled) {
        EXPECT_EQ(r.bytes, c.bytes);
    }
}

// Sizes in KB for reading; a ladder of 8 rungs, each smaller than the last.
INSTANTIATE_TEST_SUITE_P(
    Table, FitSearch,
    ::testing::Values(SearchCase{"users_own_fits",
                                 1000,
                                 {900, 600, 400, 300, 200, 150, 100, 80},
                                 {950, 0, 0, 0, 0, 0, 0, 0},
                                 FitOutcome::fitted,
                                 0,
                                 950,
                                 {0}},
                      SearchCase{"highest_rung_under_the_limit",
                                 1000,
                                 {5000, 3000, 1800, 1100, 990, 700, 400, 200},
                                 {0, 0, 0, 0, 980, 0, 0, 0},
                                 FitOutcome::fitted,
                                 4,
                                 980,
                                 {4}},
                      SearchCase{"over_once_steps_down_by_the_error_measured",
                                 1000,
                                 {5000, 3000, 1800, 1100, 990, 800, 700, 200},
                                 // 990 estimated came to 1300 (×1.31): 800 → 1051 is over too, 700 → 919 fits
                                 {0, 0, 0, 0, 1300, 0, 880, 0},
                                 FitOutcome::fitted,
                                 6,
                                 880,
                                 {4, 6}},
                      SearchCase{"third_render_fits",
                                 1000,
                                 {1000, 950, 900, 880, 800, 760, 500, 300},
                                 // ×1.05, then ×1.16 (1100 ÷ 950): 880 → 1019 is over, 800 → 926 fits
                                 {1050, 1100, 0, 0, 990, 0, 0, 0},
                                 FitOutcome::fitted,
                                 4,
                                 990,
                                 {0, 1, 4}},
                      SearchCase{"three_renders_over_cannot_fit",
                                 1000,
                                 {1000, 950, 900, 850, 800, 700, 600, 500},
                                 {1050, 1001, 1010, 0, 0, 0, 0, 0},
                                 FitOutcome::cannot_fit,
                                 -1,
                                 1001,
                                 {0, 1, 2}},
                      SearchCase{"nothing_fits_by_estimate_no_render",
                                 100,
                                 {5000, 3000, 1800, 1100, 990, 700, 400, 200},
                                 {0, 0, 0, 0, 0, 0, 0, 0},
                                 FitOutcome::cannot_fit,
                                 -1,
                                 200,
                                 {}},
                      SearchCase{"last_rung_over_after_the_error",
                                 1000,
                                 {5000, 3000, 1800, 1100, 990, 800, 700, 600},
                                 // ×2 after the first render: even 600 → 1200
                                 {0, 0, 0, 0, 1980, 0, 0, 0},
                                 FitOutcome::cannot_fit,
                                 -1,
                                 1200,
                                 {4}},
                      SearchCase{"stopped_while_estimating",
                                 1000,
                                 {5000, 3000, 1800, -1, 990, 700, 400, 200},
                                 {0, 0, 0, 0, 0, 0, 0, 0},
                                 FitOutcome::cancelled,
                                 -1,
                                 0,
                                 {}},
                      SearchCase{"stopped_while_rendering",
                                 1000,
                                 {900, 600, 400, 300, 200, 150, 100, 80},
                                 {-1, 0, 0, 0, 0, 0, 0, 0},
                                 FitOutcome::cancelled,
                                 -1,
                                 0,
                                 {0}}),
    [](const ::testing::TestParamInfo<SearchCase>& i) { return std::string(i.param.name); });

TEST(FitSearchSingleRung, FitsOrNot) {
    // one(e) builds a callback that answers e for any rung index.
    auto one = [](long long e) { return [e](int) -> std::optional<long long> { return e; }; };
    // With a single rung, the estimate of 5 is under 10, so it is rendered. A real 9 fits; a real
    // 11 leaves nothing lower to try, so the search ends as cannot_fit after one render.
    EXPECT_EQ(fit_search(10, 1, one(5), one(9)).outcome, FitOutcome::fitted);
    const FitResult over = fit_search(10, 1, one(5), one(11));
    EXPECT_EQ(over.outcome, FitOutcome::cannot_fit);
    EXPECT_EQ(over.renders, 1);
}

// KB, MB and GB count in powers of 1000, while KiB and MiB count in 1024s, so 8MiB is 8 × 1048576
// = 8388608. Units ignore case, a comma reads as a decimal point, surrounding spaces are dropped,
// and a bare number or a lone M counts as megabytes.
TEST(SizeLimit, ReadsTypedSizes) {
    struct Case {
        const char* text;
        std::optional<long long> bytes;
    };
    // Refused: empty text, a unit alone, a negative or zero size, TB, trailing characters after
    // the unit, words, and a size under one byte such as 0.0001B.
    const Case cases[] = {
        {"8MB", 8000000},        {"8 MB", 8000000},      {"500KB", 500000},
        {"500kb", 500000},       {"1.5MB", 1500000},     {"2,5MB", 2500000},
        {"25", 25000000},        {"8MiB", 8388608},      {"500KiB", 512000},
        {"1GB", 1000000000},     {"1200B", 1200},        {" 10M ", 10000000},
        {"0.5KB", 500},          {"", std::nullopt},     {"MB", std::nullopt},
        {"-8MB", std::nullopt},  {"8TB", std::nullopt},  {"0MB", std::nullopt},
        {"eight", std::nullopt}, {"8MB5", std::nullopt}, {"0.0001B", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_size_limit(QString::fromLatin1(c.text)), c.bytes) << c.text;
}
