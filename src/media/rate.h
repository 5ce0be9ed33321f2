#pragma once
// The true frame rate of a source, read off its frame time table.
//
// Containers can state a rate their time stamps contradict: a Matroska or FLV
// file with a 1/1000 time base may state 1000 fps (average) and 60 fps (base)
// for frames 1/30 s apart, and slow-motion phone files state one rate while
// holding stretches at another. The table is what the frames really do.
#include <cstdint>
#include <vector>

namespace morvane::media {

// The rate the table shows, in frames per second: from the typical interval
// between neighbouring entries (the median, refined by the mean of the
// intervals near it, which evens out the rounding of a coarse time base),
// snapped to a common rate (30000/1001, 25, 60, ...) within 0.5 %. 0 when the
// table has fewer than two distinct entries or the time base is not positive.
double table_fps(const std::vector<std::int64_t>& sorted_table, int tb_num, int tb_den);

// The rate to use: the stated one when it is positive and within 1 % of the
// table's, else the table's; the stated one when the table gives none.
double true_fps(double stated, double from_table);

// The common rate nearest `fps` within 0.5 %, else `fps`.
double snap_fps(double fps);

}  // namespace morvane::media
