#pragma once
// Decoded frame → QImage that owns its pixels.
#include "common/ffmpeg.h"

#include <QImage>
#include <cstddef>
#include <vector>

namespace morvane::media {

// Keeps the pixel buffers of converted images for reuse: an image comes back
// into use once every copy handed out has been dropped (on any thread). Saves
// the fresh pages a large new image costs on every frame. One pool belongs to
// one thread, the one that converts.
class RgbPool {
public:
    explicit RgbPool(std::size_t keep) : _keep(keep) {}
    // A Format_RGB888 image of w × h that nobody else holds, with the spare
    // space behind its pixels that the scaler needs; null when out of memory.
    QImage take(int w, int h);

private:
    std::size_t _keep;            // at most this many buffers kept
    std::vector<QImage> _images;  // the kept buffers, each maybe still held elsewhere
};

// Converts `frame` to 24-bit RGB at out_w × out_h (source size when 0) with
// FFmpeg's scaler. `cache` keeps the scaler between calls with the same shape.
// The QImage is Format_RGB888 and owns its pixels; its rows are padded to 4
// bytes, which sws_scale is given as the destination stride.
QImage frame_to_rgb(const AVFrame* frame, int out_w, int out_h, av::SwsPtr& cache, int sws_flags = SWS_BICUBIC);

// The same, into a buffer from `pool`.
QImage frame_to_rgb(const AVFrame* frame, int out_w, int out_h, av::SwsPtr& cache, RgbPool& pool,
                    int sws_flags = SWS_BICUBIC);

}  // namespace morvane::media
