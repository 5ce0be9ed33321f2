#pragma once
// One open of a clip that answers its description, its stream's clock and its
// frame time table: the whole table, the part up to a frame number, or only
// the part around a stretch of time. The command-line export uses it so that
// its cost follows the range asked for, not the file's length: a range near
// the end of a two-hour file is found through the container's index (or, in
// a file without one, the demuxer's search by time stamp) instead of reading
// every packet before it.
//
// Packet headers only, never a decode beyond the stream info's. Throws
// MediaError as probe does when the file cannot be opened or has no video.
#include "media/media.h"

#include <atomic>
#include <cstdint>

namespace morvane::media {

struct ClipScan {
    MediaInfo info;
    std::int64_t clock_zero = 0;  // the stream's start time, in its time base (0 when unknown)
    // Ascending time stamps. With `from_start`, entry i is frame i of the
    // clip; otherwise the entries are exact (every frame between the first and
    // the last entry is there) but their numbers are not the clip's.
    FrameTable table;
    bool from_start = true;
    bool to_end = true;  // the last entry is the clip's last frame
};

// The whole frame table.
ClipScan scan_whole(const QString& path, const std::atomic<bool>* cancel = nullptr);

// The table from the clip's start through frame `last` + 1 at least (so that
// frame `last` has an end), or to the end of the clip when it is shorter.
ClipScan scan_to_frame(const QString& path, long long last, const std::atomic<bool>* cancel = nullptr);

// The frames on screen from `from` to `to` seconds on the stream's clock, with
// the frame before `from`'s and at least one after `to`'s: from the key frame
// at or before `from`, found by seeking, to past `to`. A range that starts
// within a few seconds of the clip's start is read from the start
// (`from_start`).
ClipScan scan_around(const QString& path, double from, double to, const std::atomic<bool>* cancel = nullptr);

}  // namespace morvane::media
