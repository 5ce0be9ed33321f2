#include "render/gif_cost.h"

#include <numeric>

namespace morvane::render {

long long GifCost::total() const { return std::accumulate(images.begin(), images.end(), fixed); }

namespace {

// A reader over the bytes that answers false instead of running past the end.
struct Cursor {
    const unsigned char* p;
    long long size;
    long long at = 0;
    bool take(long long n) {
        if (n < 0 || at + n > size) return false;
        at += n;
        return true;
    }
    std::optional<unsigned char> byte() {
        if (at >= size) return std::nullopt;
        return p[at++];
    }
    // A chain of data sub-blocks up to its zero-length terminator.
    bool sub_blocks() {
        for (;;) {
            const auto n = byte();
            if (!n) return false;
            if (*n == 0) return true;
            if (!take(*n)) return false;
        }
    }
};

long long table_bytes(unsigned char packed) { return (packed & 0x80) ? 3LL << ((packed & 0x07) + 1) : 0; }

}  // namespace

std::optional<GifCost> gif_cost(const QByteArray& gif) {
    Cursor c{reinterpret_cast<const unsigned char*>(gif.constData()), gif.size()};
    if (gif.size() < 13 || !(gif.startsWith("GIF87a") || gif.startsWith("GIF89a"))) return std::nullopt;
    c.at = 10;
    const unsigned char screen_flags = *c.byte();
    c.take(2);  // background colour index, aspect
    if (!c.take(table_bytes(screen_flags))) return std::nullopt;
    GifCost cost;
    long long pending_from = -1;  // where a graphic control extension for the next image began
    long long fixed_end = c.at;   // the fixed part so far
    for (;;) {
        const long long block_at = c.at;
        const auto kind = c.byte();
        if (!kind) return std::nullopt;
        if (*kind == 0x3B) {  // trailer
            cost.fixed += fixed_end + 1;
            return cost;
        }
        if (*kind == 0x21) {  // extension: label, sub-blocks
            const auto label = c.byte();
            if (!label || !c.sub_blocks()) return std::nullopt;
            if (*label == 0xF9) {
                if (pending_from < 0) pending_from = block_at;
            } else if (cost.images.empty()) {
                fixed_end += c.at - block_at;  // an application or comment block before the images
            } else {
                cost.images.back() += c.at - block_at;
            }
            continue;
        }
        if (*kind != 0x2C) return std::nullopt;
        if (!c.take(8)) return std::nullopt;  // position and size
        const auto flags = c.byte();
        if (!flags || !c.take(table_bytes(*flags))) return std::nullopt;
        if (!c.take(1) || !c.sub_blocks()) return std::nullopt;  // LZW minimum code size, data
        const long long from = pending_from >= 0 ? pending_from : block_at;
        pending_from = -1;
        cost.images.push_back(c.at - from);
    }
}

}  // namespace morvane::render
