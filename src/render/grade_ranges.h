#pragma once
// The range each adjustment takes, in whole units of its field: the adjust
// column offers exactly these, and the export command accepts exactly these.
#include <array>
#include <string_view>

#include "render/grade.h"

namespace morvane::render {

struct GradeRange {
    const char* field;  // Grade field name
    int lower;
    int upper;
};

// Every adjustment, in the order the export command lists them.
inline constexpr std::array<GradeRange, GRADE_FIELDS> GRADE_RANGES{{
    {"exposure", -100, 100},
    {"contrast", -100, 100},
    {"highlight", -100, 100},
    {"shadow", -100, 100},
    {"temp", -100, 100},
    {"tint", -100, 100},
    {"saturation", -100, 100},
    {"zoom", 25, 400},
    {"off_x", -100, 100},
    {"off_y", -100, 100},
    {"rotate", -180, 180},
    {"crop_l", 0, 95},
    {"crop_r", 0, 95},
    {"crop_t", 0, 95},
    {"crop_b", 0, 95},
}};

// The range of `field`, or nullptr when no adjustment has that name.
constexpr const GradeRange* grade_range(std::string_view field) {
    for (const GradeRange& r : GRADE_RANGES)
        if (field == r.field) return &r;
    return nullptr;
}

}  // namespace morvane::render
