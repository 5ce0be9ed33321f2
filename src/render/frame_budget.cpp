/*
 * Turns the frame-memory setting into a byte budget. The no-argument form reads the setting as a
 * whole number of MiB and asks the system for its physical memory. The two-argument form combines
 * them, capping the budget at a quarter of physical memory when that is known.
 */
#include "render/frame_budget.h"

#include "settings/settings.h"

#include <unistd.h>
#include <algorithm>
#include <cmath>

namespace morvane::render {

std::size_t frame_memory_budget(long long setting_mb, std::size_t physical_bytes) {
    const long long mb = setting_mb > 0 ? setting_mb : FRAME_MEMORY_DEFAULT_MB;
    // Past what a size_t holds is no budget at all.
    const std::size_t wanted = static_cast<unsigned long long>(mb) > (NO_FRAME_LIMIT >> 20)
                                   ? NO_FRAME_LIMIT
                                   : static_cast<std::size_t>(mb) << 20;
    // With 8 GiB of memory and the default 1024 MiB, the cap is 2 GiB, so the budget stays 1 GiB.
    // With 2 GiB of memory, the 512 MiB cap wins.
    return physical_bytes > 0 ? std::min(wanted, physical_bytes / 4) : wanted;
}

std::size_t physical_memory_bytes() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
#endif
    return 0;
}

std::size_t frame_memory_budget() {
    const double mb = settings::get_number(FRAME_MEMORY_KEY, double(FRAME_MEMORY_DEFAULT_MB));
    // NaN, infinities and values too large for a long long fall back to the default. A fraction is
    // cut toward zero.
    const long long whole = std::isfinite(mb) && mb < 9.0e15 ? static_cast<long long>(mb) : FRAME_MEMORY_DEFAULT_MB;
    return frame_memory_budget(whole, physical_memory_bytes());
}

}  // namespace morvane::render
