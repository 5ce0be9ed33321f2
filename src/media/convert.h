#pragma once
// Decoded frame → QImage that owns its pixels.
#include "common/ffmpeg.h"

#include <QImage>

namespace morvane::media {

// Converts `frame` to 24-bit RGB at out_w × out_h (source size when 0) with
// FFmpeg's scaler. `cache` keeps the scaler between calls with the same shape.
// The QImage is Format_RGB888 and owns its pixels; its rows are padded to 4
// bytes, which sws_scale is given as the destination stride.
QImage frame_to_rgb(const AVFrame* frame, int out_w, int out_h, av::SwsPtr& cache,
                    int sws_flags = SWS_BICUBIC);

}  // namespace morvane::media
