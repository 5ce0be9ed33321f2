#pragma once
// How much memory the frames of one export may hold while they wait for the
// palette. A range whose frames fit is rendered in one pass, its frames kept
// until the palette exists; a longer one is decoded twice (once to count the
// palette, once to map and write), so that memory stays within the budget
// plus a fixed amount whatever the range's length. A reversed range cannot be
// read last first, so past the budget its frames wait compressed on disk
// instead. Every way gives the same bytes.
#include <cstddef>
#include <limits>

namespace morvane::render {

// The settings key of the budget, in MiB, and its default.
inline constexpr const char* FRAME_MEMORY_KEY = "frame_memory_mb";
inline constexpr long long FRAME_MEMORY_DEFAULT_MB = 1024;
// No budget: every range in one pass.
inline constexpr std::size_t NO_FRAME_LIMIT = std::numeric_limits<std::size_t>::max();

// The budget in bytes for a setting of `setting_mb` MiB on a machine of
// `physical_bytes` (0 when unknown): the setting (the default when it is 0
// or less), and never more than a quarter of the physical memory.
std::size_t frame_memory_budget(long long setting_mb, std::size_t physical_bytes);

// This machine's physical memory in bytes; 0 when the system does not say.
std::size_t physical_memory_bytes();

// The budget of the settings on this machine. Any thread.
std::size_t frame_memory_budget();

}  // namespace morvane::render
