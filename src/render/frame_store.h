#pragma once
// The memory of the frames an export holds until its palette exists: every
// GIF frame, at GIF size, in RGB32 (hundreds of megabytes for a few seconds
// of full HD). Left to the filter graph, each held frame is a fresh buffer
// the graph zeroes and the system maps page by page as it is first written;
// on Linux that first touch of 4 KiB pages costs about as much as decoding.
// The store copies each frame into large blocks that the system may back
// with 2 MiB pages (where it offers them), so the graph's own buffers go
// back to its pool and are used again.
#include "common/ffmpeg.h"

#include <cstddef>

namespace morvane::render {

// Throws MediaError, naming `who`, unless `frame` is RGB32 of `width` x `height`.
void expect_rgb32(const AVFrame* frame, int width, int height, const char* who);

class FrameStore {
public:
    // Frames of `width` x `height` RGB32 pixels. Throws MediaError for a size
    // of 0 or less.
    FrameStore(int width, int height);
    ~FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    // A copy of `frame` (its pixels and properties) in the store's memory.
    // The copy holds a reference on its block: a block goes back to the
    // system once the store and every frame in it are gone, in any order and
    // on any thread. Throws MediaError for a frame of another size or format.
    av::FramePtr keep(const AVFrame* frame);

    // The size of one block, for tests: a whole number of 2 MiB pages.
    std::size_t block_bytes() const { return _block_bytes; }
    int frames_per_block() const { return _per_block; }
    int width() const { return _width; }
    int height() const { return _height; }
    // The memory of one frame in the store.
    std::size_t frame_bytes() const { return _frame_bytes; }

private:
    struct Block;

    const int _width;
    const int _height;
    const int _linesize;  // bytes per row, a multiple of 64
    const std::size_t _frame_bytes;
    int _per_block = 1;
    std::size_t _block_bytes = 0;
    Block* _block = nullptr;  // the block being filled (the store's reference), or none
    int _used = 0;            // frames already in _block
};

}  // namespace morvane::render
