#pragma once
// The export's palette, counted and cut exactly as FFmpeg 5.1's `palettegen`
// does with "stats_mode=diff" (and the transparent entry reserved), in a
// fraction of its time: the same 256 words come out in the same order.
//
// The rules it must keep to be exact:
// - The first frame counts every pixel. Each later one counts, where its
//   pixel differs from the same place of the frame before, the colour that
//   frame had there (the filter's own rule: the last frame's new colours are
//   never counted). Colours are whole 0xAARRGGBB words.
// - The colours enter the median cut in the order of the filter's hash
//   table: by bucket (the low 5 bits of red, green and blue), and within a
//   bucket in the order they were first met.
// - A box is cut along its widest channel (green wins a tie, then red, then
//   blue), sorted by that channel alone with FFmpeg's quicksort unless it is
//   sorted by it already, at the first colour past half its weight (keeping
//   one colour on each side); its colour is the weighted mean, truncated.
// - The next box to cut is the first one, of two colours or more, with the
//   largest weighted squared distance to its colour, until there are
//   max_colors − 1 boxes.
// - The boxes' colours sorted ascending fill the palette, the last one
//   repeated up to entry 254; entry 255 is transparent green.
//
// Where the filter scans hash buckets one entry at a time, this counter keeps
// a table indexed directly by the opaque colour (64 MiB, in large pages where
// the system offers them); colours with alpha, which the export never makes,
// take a small map.
#include "render/large_pages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace morvane::render {

class PaletteCounter {
public:
    // `max_colors`: 4..256 (as the filter takes it), the entries of the palette, the transparent one
    // included. Throws MediaError outside that range.
    // `pixels`: about how many pixels will be counted, which decides whether
    // the table takes large pages (worth it only where most of it is written).
    explicit PaletteCounter(int max_colors, std::size_t pixels = std::size_t(-1));

    // Counts one frame of `width` x `height` RGB32 pixels (rows `linesize`
    // bytes apart, a multiple of 4). Every frame has the first frame's size;
    // the previous frame must stay readable until the next call (the caller
    // keeps it: the export holds its frames until they are mapped). Throws
    // MediaError for another size or a line size that does not fit.
    void add(const std::uint8_t* data, std::ptrdiff_t linesize, int width, int height);

    // Whether any colour was counted (the filter gives no palette otherwise).
    bool empty() const { return _colours.empty(); }
    // Distinct colours counted so far.
    std::size_t colours() const { return _colours.size(); }

    // The palette's 256 entries, 0xAARRGGBB, in the palette frame's order.
    // Throws MediaError when nothing was counted. Called once.
    std::array<std::uint32_t, 256> palette();

private:
    void _count(std::uint32_t colour, std::uint32_t n);

    const int _max_colors;
    LargePages _opaque;                                       // 2^24 counts of opaque colours, by 0xRRGGBB
    std::unordered_map<std::uint32_t, std::uint64_t> _other;  // colours with alpha, and counts past 2^32 − 1
    std::vector<std::uint32_t> _colours;                      // in the order first met
    // The previous frame: where it is, and its size.
    const std::uint8_t* _prev = nullptr;
    std::ptrdiff_t _prev_linesize = 0;
    int _width = 0, _height = 0;
};

}  // namespace morvane::render
