#include "media/convert.h"

#include <algorithm>
#include <atomic>

namespace morvane::media {

namespace {

// The scaler's vector code writes whole blocks of pixels, up to a few dozen
// bytes past the end of a row whose width is not a multiple of the block
// (1080 wide, unscaled, runs 24 bytes past the last row). Rows are written in
// order, so only the last one can spill out of the picture: the buffer gets a
// spare row and a margin behind it, and the image owns the buffer through its
// cleanup function.
// Rows are as long as a whole number of 16-pixel blocks: the unscaled YUV to
// RGB converter rounds a row up to 8 pixels and, when that does not fit the
// row's stride, leaves the last block of every row unwritten (an 854-wide
// picture lost its last 6 columns).
QImage padded_image(int w, int h) {
    const qsizetype stride = ((static_cast<qsizetype>(w) + 15) & ~qsizetype(15)) * 3;
    const size_t bytes = static_cast<size_t>(stride) * (static_cast<size_t>(h) + 1) + 256;
    auto* buf = static_cast<uchar*>(av_malloc(bytes));
    if (!buf) return {};
    QImage img(buf, w, h, stride, QImage::Format_RGB888, av_free, buf);
    if (img.isNull()) av_free(buf);
    return img;
}

QImage convert(const AVFrame* frame, int out_w, int out_h, av::SwsPtr& cache, RgbPool* pool, int sws_flags) {
    if (!frame || frame->width <= 0 || frame->height <= 0) return {};
    if (out_w <= 0 || out_h <= 0) {
        out_w = frame->width;
        out_h = frame->height;
    }
    SwsContext* ctx =
        sws_getCachedContext(cache.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                             out_w, out_h, AV_PIX_FMT_RGB24, sws_flags, nullptr, nullptr, nullptr);
    cache.reset(ctx);
    if (!ctx) return {};
    QImage img = pool ? pool->take(out_w, out_h) : padded_image(out_w, out_h);
    if (img.isNull()) return {};
    // constBits: the image is not shared (fresh, or given back by every
    // holder), and the non-const bits() of an image over an outside buffer
    // would copy it.
    uint8_t* dst[4] = {const_cast<uint8_t*>(img.constBits()), nullptr, nullptr, nullptr};
    int dst_stride[4] = {static_cast<int>(img.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(ctx, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
    if (rows <= 0) return {};
    return img;
}

}  // namespace

QImage RgbPool::take(int w, int h) {
    const QSize size(w, h);
    for (std::size_t i = 0; i < _images.size();) {
        if (!_images[i].isDetached()) {  // still held elsewhere
            ++i;
            continue;
        }
        // The last other holder let go with a release; see its reads of the
        // pixels as done before writing over them.
        std::atomic_thread_fence(std::memory_order_acquire);
        QImage img = std::move(_images[i]);
        _images.erase(_images.begin() + static_cast<std::ptrdiff_t>(i));
        if (img.size() != size) continue;  // another size: of no more use
        // Held by nobody else, so this copies nothing; it gives the image a
        // new cache key, so no cache takes the new pixels for the old ones.
        img.bits();
        _images.push_back(img);
        return img;
    }
    QImage img = padded_image(w, h);
    if (!img.isNull() && _images.size() < _keep) _images.push_back(img);
    return img;
}

QImage frame_to_rgb(const AVFrame* frame, int out_w, int out_h, av::SwsPtr& cache, int sws_flags) {
    return convert(frame, out_w, out_h, cache, nullptr, sws_flags);
}

QImage frame_to_rgb(const AVFrame* frame, int out_w, int out_h, av::SwsPtr& cache, RgbPool& pool, int sws_flags) {
    return convert(frame, out_w, out_h, cache, &pool, sws_flags);
}

}  // namespace morvane::media
