#pragma once
// How a stored picture is turned upright for display.
//
// Phones store portrait video as landscape pictures plus a display rotation:
// a display matrix on the stream, or, in files from older tools, a "rotate"
// tag. One function reads either into an Orientation; every decoder turns its
// pictures with it, so the whole program sees the clip the way players show it.
#include "common/ffmpeg.h"
#include "media/convert.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

namespace morvane::media {

// First `turns` quarter turns clockwise, then, when `mirror`, a flip from left
// to right. The eight values are every way a picture can be turned and
// flipped onto its own grid.
struct Orientation {
    int turns = 0;        // 0..3
    bool mirror = false;  // applied after the turns

    bool upright() const { return turns == 0 && !mirror; }  // nothing to do
    bool swaps() const { return turns % 2 != 0; }           // width and height trade places
    QSize display_size(QSize coded) const { return swaps() ? coded.transposed() : coded; }
    bool operator==(const Orientation&) const = default;
};

// From a display matrix as FFmpeg lays it out (3×3, 16.16 fixed point, the
// side data AV_PKT_DATA_DISPLAYMATRIX). An angle between the quarter turns
// counts as the nearest one; a matrix with a negative determinant is mirrored.
// A matrix that maps nothing (zero scale) is upright.
Orientation orientation_from_matrix(const std::int32_t matrix[9]);

// From the old "rotate" tag: degrees clockwise, any whole or decimal number,
// the nearest quarter turn; text that is no number is upright.
Orientation orientation_from_tag(const QString& degrees);

// The stream's orientation: its display matrix when it has one, else its
// "rotate" tag, else upright.
Orientation orientation_of(const AVStream* stream);

// `image` turned upright (a new image that owns its pixels, in the same
// format); the image itself when nothing is to be done.
QImage turn_upright(const QImage& image, Orientation o);

// The same as a filter chain for a filter graph ("transpose=clock",
// "hflip,vflip", ...); empty when nothing is to be done.
QString orientation_filters(Orientation o);

// Adds those filters after `last` in `graph`, linked in order; answers the
// last of them (`last` itself when nothing is to be done). Throws MediaError.
AVFilterContext* add_orientation(AVFilterGraph* graph, AVFilterContext* last, Orientation o);

// A display matrix that orientation_from_matrix reads back as `o`, for an
// output stream that carries the turn instead of applying it.
void orientation_matrix(Orientation o, std::int32_t matrix[9]);

// `frame` converted to 24-bit RGB (frame_to_rgb) and turned upright. `out`:
// the upright size wanted; empty for the picture's own size. The picture is
// scaled before it is turned, so the scaler works on the stored shape.
QImage upright_rgb(const AVFrame* frame, QSize out, Orientation o, av::SwsPtr& cache, RgbPool* pool = nullptr,
                   int sws_flags = SWS_BICUBIC);

}  // namespace morvane::media
