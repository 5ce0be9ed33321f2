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
    QImage img(out_w, out_h, QImage::Format_RGB888);
    if (img.isNull()) return {};
    uint8_t* dst[4] = {img.bits(), nullptr, nullptr, nullptr};
    int stride[4] = {static_cast<int>(img.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(ctx, frame->data, frame->linesize, 0, frame->height, dst, stride);
    if (rows <= 0) return {};
    return img;
}

}  // namespace morvane::media
