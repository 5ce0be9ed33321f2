/*
 * Copies RGB32 frames into large blocks and hands each copy out as an FFmpeg frame whose buffer
 * holds a reference on its block. keep fills the current block slot by slot and starts a fresh one
 * when it is full. Each frame's free callback drops its reference, and the destructor drops the
 * store's; whichever comes last deletes the block.
 */
#include "render/frame_store.h"

#include "common/error.h"

#include "render/large_pages.h"

#include <algorithm>
#include <atomic>
#include <new>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace morvane::render {

namespace {
constexpr std::size_t BLOCK_TARGET = std::size_t{32} << 20;  // about this much per block
}

// A block and its count of references: the store's while it fills it, and one
// per frame in it. The last one to let go unmaps it.
struct FrameStore::Block {
    LargePages pages;
    std::atomic<int> refs{1};

    static void release(Block* b) {
        // fetch_sub returns the count before the decrement, so only the caller that takes it from
        // 1 to 0 deletes. acq_rel orders every earlier use of the block before that delete.
        if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete b;
    }
    static void free_frame(void* opaque, std::uint8_t*) { release(static_cast<Block*>(opaque)); }
};

void expect_rgb32(const AVFrame* frame, int width, int height, const char* who) {
    if (frame->format != AV_PIX_FMT_RGB32 || frame->width != width || frame->height != height)
        throw MediaError(QStringLiteral("%1: a frame of %2x%3 in %4 instead of %5x%6 RGB32")
                             .arg(QString::fromLatin1(who))
                             .arg(frame->width)
                             .arg(frame->height)
                             .arg(QString::fromLatin1(av_get_pix_fmt_name(AVPixelFormat(frame->format))))
                             .arg(width)
                             .arg(height));
}

FrameStore::FrameStore(int width, int height)
    : _width(width),
      _height(height),
      _linesize((std::max(width, 1) * 4 + 63) & ~63),
      _frame_bytes(std::size_t(_linesize) * std::size_t(std::max(height, 1))) {
    // The row length is rounded up to 64 bytes: a width of 1000 gives 4000 bytes, stored as 4032.
    if (width <= 0 || height <= 0)
        throw MediaError(QStringLiteral("frame store: frame size %1x%2").arg(width).arg(height));
    // For 1920x1080, a row is 7680 bytes and a frame 8294400, so the 32 MiB target holds 4 frames.
    // A frame larger than the target still gets a block of its own.
    _per_block = static_cast<int>(std::max<std::size_t>(1, BLOCK_TARGET / _frame_bytes));
    const std::size_t bytes = _frame_bytes * std::size_t(_per_block);
    _block_bytes = LargePages::round_up(bytes);
}

FrameStore::~FrameStore() {
    if (_block) Block::release(_block);
}

av::FramePtr FrameStore::keep(const AVFrame* frame) {
    expect_rgb32(frame, _width, _height, "frame store");
    if (!_block || _used == _per_block) {
        auto fresh = new Block{LargePages(_block_bytes)};
        // The store's reference on the full block is dropped only once the new block exists. A
        // failed allocation therefore leaves the old block held.
        if (_block) Block::release(_block);
        _block = fresh;
        _used = 0;
    }
    std::uint8_t* data = _block->pages.data() + _frame_bytes * std::size_t(_used);
    av::FramePtr out = av::make_frame();
    out->buf[0] = av_buffer_create(data, _frame_bytes, &Block::free_frame, _block, 0);
    if (!out->buf[0]) throw std::bad_alloc();
    // The count rises only after av_buffer_create succeeded, since a failed call never runs
    // free_frame.
    _block->refs.fetch_add(1, std::memory_order_relaxed);
    ++_used;
    out->data[0] = data;
    out->linesize[0] = _linesize;
    out->format = frame->format;
    out->width = _width;
    out->height = _height;
    av::check(av_frame_copy_props(out.get(), frame), "frame");
    av_image_copy_plane(data, _linesize, frame->data[0], frame->linesize[0], _width * 4, _height);
    return out;
}

}  // namespace morvane::render
