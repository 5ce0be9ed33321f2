#pragma once
// Large blocks of memory that the system may back with 2 MiB pages: on
// Linux an anonymous mapping aligned to 2 MiB and marked for large pages
// (the first touch of hundreds of megabytes in 4 KiB pages costs about as
// much as decoding them); elsewhere FFmpeg's allocator. Pages are zero until
// written, and only the pages written take memory.
#include <cstddef>
#include <cstdint>

namespace morvane::render {

class LargePages {
public:
    LargePages() = default;
    // `bytes` of zeroed memory; throws std::bad_alloc when the system refuses.
    // With `large` false the block takes the system's usual pages: where only
    // a few scattered bytes of a big block will be written, a 2 MiB page
    // would take 2 MiB of memory for each of them.
    explicit LargePages(std::size_t bytes, bool large = true);
    ~LargePages();
    LargePages(LargePages&& other) noexcept;
    LargePages& operator=(LargePages&& other) noexcept;
    LargePages(const LargePages&) = delete;
    LargePages& operator=(const LargePages&) = delete;

    std::uint8_t* data() const { return _data; }
    std::size_t size() const { return _bytes; }

    // A whole number of 2 MiB pages holding `bytes`.
    static std::size_t round_up(std::size_t bytes);

private:
    void _release();

    void* _raw = nullptr;
    std::size_t _raw_bytes = 0;
    std::uint8_t* _data = nullptr;
    std::size_t _bytes = 0;
};

}  // namespace morvane::render
