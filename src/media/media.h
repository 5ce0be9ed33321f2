#pragma once
// Probing a video and reading its frame time table; single full-size frames.
// Free functions only: each call opens and closes its own input, so any thread
// may call them.
#include "common/textfmt.h"
#include "media/orient.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct AVFormatContext;

namespace morvane::media {

struct MediaInfo {
    QString path;   // exactly as passed to probe
    QString name;   // file-name part of path
    int width = 0;  // the upright picture's size, as players show it
    int height = 0;
    double fps = 25.0;      // the stated rate; settle_fps puts the frame table's in when they disagree
    QString codec;          // decoder short name: "h264", "hevc", "prores"
    QString profile;        // FFmpeg's profile name, "HQ" for ProRes
    QString pix_fmt;        // "yuv420p"
    double duration = 0.0;  // seconds; 0 when unknown
    std::int64_t size_bytes = 0;
    // For the decoders: the pictures as stored and how to turn them upright
    // (width × height is coded_width × coded_height turned by orientation).
    int coded_width = 0;
    int coded_height = 0;
    Orientation orientation;
    // The first video stream's time base, the frame table's unit; 0/0 when unknown.
    int time_base_num = 0;
    int time_base_den = 0;

    QString codec_label() const;
    double aspect() const;
    // "1920×1080  ·  29.97 fps  ·  H.264  ·  3.00 GB", numbers with `mark`;
    // sizes under 1 MiB in KB.
    QString spec_line(QChar mark = decimal_mark()) const;
};

// Frame time table: presentation time stamps of the first video stream, in its
// time base, ascending. Entry i is frame i.
using FrameTable = std::vector<std::int64_t>;

// Throws OpenError (a MediaError, common/open_error.h) saying why when the
// file cannot be opened as a clip (open_clip in media/decoder.h), MediaError
// on a cancel.
// `cancel`: when set (on any thread) the open ends at once.
MediaInfo probe(const QString& path, const std::atomic<bool>* cancel = nullptr);

// The description of stream `idx` of an input already opened with its stream
// info read (what probe answers for `path`).
MediaInfo describe(const QString& path, const AVFormatContext* fmt, int idx);

// Packet headers only, never decodes. Any error gives an empty table. The
// table ends at the last packet found: a long stretch without one (a tail of
// zeros) counts as the end of the file. `cancel`: when set (on any thread)
// the read ends at once with an empty table.
FrameTable probe_pts(const QString& path, const std::atomic<bool>* cancel = nullptr);

// How many table entries to reserve for a stream that states `stated_frames`
// frames in a file of `file_bytes` bytes: never more than the file can hold,
// nor more than a bounded amount.
std::size_t table_reserve(std::int64_t stated_frames, std::int64_t file_bytes);

// Puts the frame table's own rate into `info.fps` when the stated rate
// disagrees with it (a Matroska file with a 1/1000 time base can state 1000
// fps for frames 1/30 s apart); keeps the stated rate when they agree. See
// media/rate.h.
void settle_fps(MediaInfo& info, const FrameTable& table);

// The table's length, else round(duration × fps) (at least 1, at most
// INT_MAX), else 1.
int frame_count(const MediaInfo& info, const FrameTable& table);

// Frame `index` at source size, turned upright, as Format_RGB888 owning its
// pixels; nullopt on any error.
std::optional<QImage> frame_image(const QString& path, const FrameTable& table, int index, double fps = 25.0);

}  // namespace morvane::media
