#pragma once
// The table pass of the colour stage eight pixels at a time, on processors
// that can gather eight table entries in one instruction. The caller finishes
// whatever is left of a row with its own loop.
#include <cstdint>

namespace morvane::render::wide {

// True when this processor runs the eight-pixel pass (checked once).
bool available();

// Applies the three word tables ([0] blue, [1] green, [2] red, each entry
// already in its place in a 0xAARRGGBB word) to the first pixels of one row
// of n pixels, writing Format_RGB32 words to dst. `step` is 4 for
// Format_RGB32 sources (the fourth byte is carried over) and 3 for
// Format_RGB888 ones (the fourth byte becomes 0xff). Answers how many pixels
// it wrote: a multiple of eight, never reading past the row's last pixel, and
// 0 when the processor cannot run it.
int lookup_row(const std::uint8_t* src, int step, std::uint32_t* dst, int n, const std::uint32_t* blue,
               const std::uint32_t* green, const std::uint32_t* red);

}  // namespace morvane::render::wide
