#include "media/scan.h"

#include "common/error.h"
#include "common/ffmpeg.h"
#include "media/decoder.h"

#include <algorithm>
#include <cmath>
#include <functional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace morvane::media {

namespace {

// An input open on its first video stream, its stream info read, with the
// description and the clock taken from it.
struct Opened {
    av::VideoInput v;
    ClipScan scan;
};

Opened open_scan(const QString& path, const std::atomic<bool>* cancel) {
    Opened o{open_clip(path, cancel), {}};
    const AVStream* st = o.v.fmt->streams[o.v.stream];
    o.scan.info = describe(path, o.v.fmt.get(), o.v.stream);
    o.scan.clock_zero = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    return o;
}

// Where the reading stops. Entries before `stop_before` are complete once a
// key frame has been read after the condition held: frames decoded before a
// key frame show before it (a key frame's leading pictures of an open group
// come after it in decode order, but show after the key frame before it).
struct Collector {
    FrameTable pts;
    std::int64_t keep_from = INT64_MIN;  // entries before it are dropped (the part before the first key frame)
    std::int64_t stop_before = INT64_MAX;
    bool ended = false;   // the end of the file was reached
    bool failed = false;  // a read error: the table is given up, as the whole table's read does
};

// Reads packets of `idx` into `c` until `enough` holds and two key frames have
// followed (the first of them bounds the complete part), or the file ends.
// With `from_key`, packets before the first key frame read are dropped (a
// seek may land a little before it).
void collect(AVFormatContext* fmt, int idx, Collector& c, bool from_key,
             const std::function<bool(const FrameTable&)>& enough) {
    av::PacketPtr pkt = av::make_packet();
    bool seen_key = !from_key;
    std::int64_t first_key_after = AV_NOPTS_VALUE;
    for (;;) {
        const int rc = av::read_packet(fmt, pkt.get());
        if (rc == AVERROR_EOF) {
            c.ended = true;
            break;
        }
        if (rc < 0) {
            c.failed = true;
            break;
        }
        const bool ours = pkt->stream_index == idx && pkt->pts != AV_NOPTS_VALUE;
        const bool key = ours && (pkt->flags & AV_PKT_FLAG_KEY);
        if (ours && !seen_key && key) {
            seen_key = true;
            c.keep_from = pkt->pts;
        }
        if (ours && seen_key) {
            if (key && enough(c.pts)) {
                if (first_key_after == AV_NOPTS_VALUE) {
                    first_key_after = pkt->pts;
                } else {
                    c.stop_before = first_key_after;
                    av_packet_unref(pkt.get());
                    break;
                }
            }
            c.pts.push_back(pkt->pts);
        }
        av_packet_unref(pkt.get());
    }
    if (c.failed) c.pts.clear();
    std::sort(c.pts.begin(), c.pts.end());
    const auto lo = std::lower_bound(c.pts.begin(), c.pts.end(), c.keep_from);
    const auto hi = std::lower_bound(c.pts.begin(), c.pts.end(), c.stop_before);
    c.pts = FrameTable(lo, hi);
}

}  // namespace

ClipScan scan_whole(const QString& path, const std::atomic<bool>* cancel) {
    Opened o = open_scan(path, cancel);
    Collector c;
    collect(o.v.fmt.get(), o.v.stream, c, false, [](const FrameTable&) { return false; });
    o.scan.table = std::move(c.pts);
    return std::move(o.scan);
}

ClipScan scan_to_frame(const QString& path, long long last, const std::atomic<bool>* cancel) {
    Opened o = open_scan(path, cancel);
    Collector c;
    const auto need = static_cast<std::size_t>(std::max(0LL, last) + 2);
    collect(o.v.fmt.get(), o.v.stream, c, false, [need](const FrameTable& t) { return t.size() >= need; });
    o.scan.table = std::move(c.pts);
    o.scan.to_end = c.ended;
    return std::move(o.scan);
}

ClipScan scan_around(const QString& path, double from, double to, const std::atomic<bool>* cancel) {
    Opened o = open_scan(path, cancel);
    AVFormatContext* fmt = o.v.fmt.get();
    const int idx = o.v.stream;
    const AVRational tb = fmt->streams[idx]->time_base;
    const double tick = av_q2d(tb);
    const std::int64_t zero = o.scan.clock_zero;
    const auto stamp = [&](double seconds) { return zero + static_cast<std::int64_t>(std::floor(seconds / tick)); };
    const std::int64_t first = stamp(std::max(0.0, from));
    // No end given (or one past any stamp): read to the end of the file.
    const std::int64_t last = std::isfinite(to) && to / tick < 9e15 ? stamp(std::max(from, to)) : INT64_MAX;
    const auto enough = [last](const FrameTable& t) {
        return std::any_of(t.rbegin(), t.rend(), [last](std::int64_t p) { return p > last; });
    };
    // Each try seeks further back, until the first key frame read is at or
    // before the range's first frame; near the start the file is read from it.
    bool moved = false;
    for (const double back : {2.0, 8.0, 32.0, 128.0}) {
        const double at = from - back;
        Collector c;
        if (at <= 0.0 || avformat_seek_file(fmt, idx, INT64_MIN, stamp(at), stamp(at), 0) < 0) break;
        moved = true;
        collect(fmt, idx, c, true, enough);
        if (c.failed) break;
        if (c.keep_from == INT64_MIN || c.keep_from > first) continue;  // landed after the range's start
        o.scan.table = std::move(c.pts);
        o.scan.from_start = false;
        o.scan.to_end = c.ended;
        return std::move(o.scan);
    }
    // From the start: back to the beginning of the file and read on.
    if (moved) {  // a seek found nothing usable (rare): the file anew, from its first packet
        o.v = av::open_video(path, cancel);
        fmt = o.v.fmt.get();
    }
    Collector c;
    collect(fmt, o.v.stream, c, false, enough);
    o.scan.table = std::move(c.pts);
    o.scan.from_start = true;
    o.scan.to_end = c.ended;
    return std::move(o.scan);
}

}  // namespace morvane::media
