#include "media/reverse.h"

#include "common/ffmpeg.h"
#include "media/convert.h"

#include <algorithm>
#include <exception>

namespace morvane::media {

namespace {

// The clip frame of a decoded time stamp: the nearest table entry, a tie going
// to the later one; beyond the end, the last entry. The table is not empty.
int nearest_frame(const FrameTable& table, std::int64_t ts) {
    const auto it = std::lower_bound(table.begin(), table.end(), ts);
    if (it == table.end()) return static_cast<int>(table.size()) - 1;
    const int i = static_cast<int>(it - table.begin());
    if (i > 0 && ts - table[static_cast<size_t>(i - 1)] < *it - ts) return i - 1;
    return i;
}

}  // namespace

ReversePlan plan(int width, int height, int frames, std::int64_t budget) {
    std::int64_t w = std::max(2, width);
    std::int64_t h = std::max(2, height);
    const std::int64_t n = frames;
    while (w > reverse::MIN_WIDTH && w * h * 3 * n > budget) {
        w = w * 3 / 4;  // whole part of w × 0.75
        h = h * 3 / 4;
    }
    w -= w % 2;
    h -= h % 2;
    const std::int64_t fit = budget / std::max<std::int64_t>(1, w * h * 3);
    const std::int64_t keep = std::max<std::int64_t>(1, std::min<std::int64_t>(n, fit));
    return {static_cast<int>(w), static_cast<int>(h), static_cast<int>(keep)};
}

ReverseCache::ReverseCache(QString path, FrameTable table, double fps, int first, int last, int width,
                           int height, std::int64_t budget)
    : ReverseSignals("morvane-reverse"),
      _path(std::move(path)),
      _table(std::move(table)),
      _fps(fps > 0.0 ? fps : 25.0),
      _last(last) {
    const ReversePlan p = plan(width, height, last - first + 1, budget);
    _width = std::max(2, p.width);
    _height = std::max(2, p.height);
    _first = std::max(first, last - p.keep + 1);
    _dropped = _first - first;
    _images.resize(static_cast<size_t>(std::max(0, last - _first + 1)));
}

int ReverseCache::clamp_index(int index) const { return std::clamp(index, 0, std::max(0, count() - 1)); }

int ReverseCache::index_of(int frame) const { return clamp_index(frame - _first); }

int ReverseCache::frame_at(int index) const { return _first + clamp_index(index); }

QImage ReverseCache::image(int index) const {
    const int n = count();
    if (n == 0) return {};
    return _images[static_cast<size_t>(std::clamp(index, 0, n - 1))];
}

bool ReverseCache::store(QImage img) {
    const int n = _count.load(std::memory_order_relaxed);  // only this thread writes it
    if (static_cast<size_t>(n) >= _images.size()) return false;
    _images[static_cast<size_t>(n)] = std::move(img);
    _count.store(n + 1, std::memory_order_release);
    return true;
}

void ReverseCache::run() {
    const int total = static_cast<int>(_images.size());
    try {
        auto [in, idx] = av::open_video(_path);
        av::CodecPtr dec = av::open_decoder(in.get(), idx);

        av::PacketPtr pkt = av::make_packet();  // starts with the key frame the seek landed on
        const AVStream* st = in->streams[idx];
        if (_first >= 0 && static_cast<size_t>(_first) < _table.size()) {
            av::seek_key(in.get(), idx, _table[static_cast<size_t>(_first)], pkt.get());
        } else {
            // No table entry: by time, on the stream's own clock.
            const auto us = static_cast<std::int64_t>(std::max(0, _first) / _fps * AV_TIME_BASE);
            std::int64_t ts = av_rescale_q(us, AV_TIME_BASE_Q, st->time_base);
            if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
            av::seek_key(in.get(), idx, ts, pkt.get());
        }
        // A failing seek is not fatal: decoding goes on from where the demuxer stands.

        av::FramePtr frame = av::make_frame();
        av::SwsPtr sws;
        bool more = total > 0;

        // Stores every frame the decoder has ready; false when the range is complete.
        auto drain = [&]() -> bool {
            for (;;) {
                const int rc = avcodec_receive_frame(dec.get(), frame.get());
                if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
                av::check(rc, "decode");
                if (_stop.load()) return false;
                const std::int64_t ts =
                    frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
                const int n = (ts != AV_NOPTS_VALUE && !_table.empty()) ? nearest_frame(_table, ts)
                                                                          : _first + count();
                if (n < _first) {
                    av_frame_unref(frame.get());
                    continue;
                }
                if (n > _last) return false;
                QImage img = frame_to_rgb(frame.get(), _width, _height, sws);
                av_frame_unref(frame.get());
                if (img.isNull()) throw MediaError(QStringLiteral("cannot convert a frame to RGB"));
                if (!store(std::move(img))) return false;
                const int done = count();
                if (done % 5 == 0 || done == total) emit progress(done, total);
            }
        };

        while (more) {
            const int rc = pkt->data ? 0 : av_read_frame(in.get(), pkt.get());
            if (rc == AVERROR_EOF) break;
            av::check(rc, "read");
            if (pkt->stream_index != idx) {
                av_packet_unref(pkt.get());
                continue;
            }
            const int s = avcodec_send_packet(dec.get(), pkt.get());
            av_packet_unref(pkt.get());
            if (s < 0 && s != AVERROR(EAGAIN)) av::check(s, "decode");
            more = drain();
        }
        if (more) {
            av::check(avcodec_send_packet(dec.get(), nullptr), "decode");
            drain();
        }
    } catch (const std::exception& e) {
        if (!_stop.load()) emit failed(failure_text(e));
        return;
    }
    if (!_stop.load()) emit ready(count());
}

}  // namespace morvane::media
