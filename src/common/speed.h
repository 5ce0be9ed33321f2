#pragma once
// Whether a playback speed factor changes anything: the export adds its speed
// filter and the suggested file name its "_{pct}pc" part only then, and the
// window marks a changed speed the same way.
#include <cmath>

namespace morvane {

// False for 1 and for anything within a millionth of it (a slider's 100 %
// read back through a division).
inline bool speed_changed(double speed) { return std::abs(speed - 1.0) > 0.000001; }

}  // namespace morvane
