#pragma once
// The colour lookup tables of the adjustment renderer and their process-wide
// cache, shared by the GUI thread and export threads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace morvane::render {

struct Grade;

// Three 256-entry tables in the byte order of a Format_RGB32 pixel in memory
// (little-endian): [0] blue, [1] green, [2] red.
struct ColourTables {
    std::array<std::array<std::uint8_t, 256>, 3> bgr{};
    // The same entries already moved to their place in a 0xAARRGGBB pixel
    // word, so that applying the tables is three loads and two ORs a pixel.
    std::array<std::array<std::uint32_t, 256>, 3> word{};
    const std::array<std::uint8_t, 256>& blue() const { return bgr[0]; }
    const std::array<std::uint8_t, 256>& green() const { return bgr[1]; }
    const std::array<std::uint8_t, 256>& red() const { return bgr[2]; }
};

// The tables of the six tone and balance values, computed in single precision.
ColourTables compute_tables(int exposure, int contrast, int highlight, int shadow, int temp, int tint);

// The cached tables for a record's six tone and balance values; computed and
// stored on a miss. When the cache already holds more than 32 entries it is
// emptied before a new entry is stored, so it never holds more than 33.
std::shared_ptr<const ColourTables> colour_tables(const Grade& grade);

// Largest number of entries the cache ever holds.
inline constexpr std::size_t LUT_CACHE_MAX = 33;

// Entries held now, and emptying the cache (for tests and benchmarks).
std::size_t lut_cache_size();
void clear_lut_cache();

}  // namespace morvane::render
