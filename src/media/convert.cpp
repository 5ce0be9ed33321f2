#include "media/convert.h"

namespace morvane::media {

QImage frame_to_rgb(const AVFrame* frame, int out_w, int out_h, av::SwsPtr& cache, int sws_flags) {
    if (!frame || frame->width <= 0 || frame->height <= 0) return {};
    if (out_w <= 0 || out_h <= 0) {
        out_w = frame->width;
        out_h = frame->height;
    }
    SwsContext* ctx = sws_getCachedContext(cache.release(), frame->width, frame->height,
                                           static_cast<AVPixelFormat>(frame->format), out_w, out_h,
                                           AV_PIX_FMT_RGB24, sws_flags, nullptr, nullptr, nullptr);
    cache.reset(ctx);
    if (!ctx) return {};
    // The scaler's vector code writes whole blocks of pixels, up to a few
    // dozen bytes past the end of a row whose width is not a multiple of the
    // block (1080 wide, unscaled, runs 24 bytes past the last row). Rows are
    // written in order, so only the last one can spill out of the picture: the
    // buffer gets a spare row and a margin behind it, and the image owns the
    // buffer through its cleanup function.
    const qsizetype stride = (static_cast<qsizetype>(out_w) * 3 + 3) & ~qsizetype(3);
    const size_t bytes = static_cast<size_t>(stride) * (static_cast<size_t>(out_h) + 1) + 256;
    auto* buf = static_cast<uchar*>(av_malloc(bytes));
    if (!buf) return {};
    QImage img(buf, out_w, out_h, stride, QImage::Format_RGB888, av_free, buf);
    if (img.isNull()) {
        av_free(buf);
        return {};
    }
    uint8_t* dst[4] = {buf, nullptr, nullptr, nullptr};
    int dst_stride[4] = {static_cast<int>(stride), 0, 0, 0};
    const int rows = sws_scale(ctx, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
    if (rows <= 0) return {};
    return img;
}

}  // namespace morvane::media
