#pragma once
// Number forms shared by every area.
#include <QString>
#include <cmath>

namespace morvane {

// "Shortest form" of a number: 25, 12.5, 29.97 (fmt's {:g}).
QString shortest(double v);
// At most four significant digits in shortest form: 29.97, 23.98, 119.9.
QString shortest4(double v);
// Nearest whole number, a half going to the even neighbour (12.5 -> 12).
inline long long round_even(double v) { return static_cast<long long>(std::nearbyint(v)); }

}  // namespace morvane
