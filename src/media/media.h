#pragma once
// Probing a video and reading its frame time table; single full-size frames.
// Free functions only: each call opens and closes its own input, so any thread
// may call them.
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvane::media {

struct MediaInfo {
    QString path;     // exactly as passed to probe
    QString name;     // file-name part of path
    int width = 0;
    int height = 0;
    double fps = 25.0;
    QString codec;    // decoder short name: "h264", "hevc", "prores"
    QString profile;  // FFmpeg's profile name, "HQ" for ProRes
    QString pix_fmt;  // "yuv420p"
    double duration = 0.0;  // seconds; 0 when unknown
    std::int64_t size_bytes = 0;

    QString codec_label() const;
    double aspect() const;
    QString spec_line() const;
};

// Frame time table: presentation time stamps of the first video stream, in its
// time base, ascending. Entry i is frame i.
using FrameTable = std::vector<std::int64_t>;

// Throws MediaError when the file cannot be opened or has no video stream
// ("File không có video stream.").
MediaInfo probe(const QString& path);

// Packet headers only, never decodes. Any error gives an empty table.
FrameTable probe_pts(const QString& path);

// The table's length, else round(duration × fps) (at least 1), else 1.
int frame_count(const MediaInfo& info, const FrameTable& table);

// Frame `index` at source size as Format_RGB888 owning its pixels; nullopt on any error.
std::optional<QImage> frame_image(const QString& path, const FrameTable& table, int index,
                                  double fps = 25.0);

}  // namespace morvane::media
