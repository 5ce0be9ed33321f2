/*
 * Owns one large zero-filled block. On Linux it maps one extra 2 MiB page so the usable start can
 * be moved up to a 2 MiB boundary; elsewhere it uses av_mallocz. The type is move-only and frees
 * the whole raw allocation on destruction or move assignment.
 */
#include "render/large_pages.h"

#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#else
extern "C" {
#include <libavutil/mem.h>
}
#endif

namespace morvane::render {

namespace {
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
}

// Whole 2 MiB pages: 3 MiB gives 4 MiB, 0 gives 0.
std::size_t LargePages::round_up(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }

LargePages::LargePages(std::size_t bytes, bool large) : _bytes(bytes) {
#ifdef __linux__
    // The extra page leaves room to slide the start forward. For example, a mapping 1 MiB past a
    // boundary moves up 1 MiB and still holds round_up(bytes).
    _raw_bytes = round_up(bytes) + HUGE_PAGE;
    _raw = mmap(nullptr, _raw_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (_raw == MAP_FAILED) {
        _raw = nullptr;
        throw std::bad_alloc();
    }
    const auto at = reinterpret_cast<std::uintptr_t>(_raw);
    _data = reinterpret_cast<std::uint8_t*>((at + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
    // Advice only: where large pages are off, the block is mapped as usual.
    if (large) madvise(_data, round_up(bytes), MADV_HUGEPAGE);
#else
    (void)large;
    _raw = av_mallocz(bytes);
    if (!_raw) throw std::bad_alloc();
    _raw_bytes = bytes;
    _data = static_cast<std::uint8_t*>(_raw);
#endif
}

LargePages::~LargePages() { _release(); }

// Leaves the source empty, so its destructor releases nothing.
LargePages::LargePages(LargePages&& other) noexcept
    : _raw(std::exchange(other._raw, nullptr)),
      _raw_bytes(std::exchange(other._raw_bytes, 0)),
      _data(std::exchange(other._data, nullptr)),
      _bytes(std::exchange(other._bytes, 0)) {}

LargePages& LargePages::operator=(LargePages&& other) noexcept {
    if (this != &other) {
        _release();
        _raw = std::exchange(other._raw, nullptr);
        _raw_bytes = std::exchange(other._raw_bytes, 0);
        _data = std::exchange(other._data, nullptr);
        _bytes = std::exchange(other._bytes, 0);
    }
    return *this;
}

void LargePages::_release() {
    if (!_raw) return;
#ifdef __linux__
    // Unmaps the whole raw mapping, including the alignment slack before _data.
    munmap(_raw, _raw_bytes);
#else
    av_free(_raw);
#endif
    _raw = nullptr;
}

}  // namespace morvane::render
