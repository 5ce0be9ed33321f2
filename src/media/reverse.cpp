/*
 * Plans and runs the reverse-playback cache. plan() shrinks the image size and trims the frame
 * count to fit the byte budget. The constructor keeps the frames nearest OUT. run() then decodes
 * forwards from the first kept frame and stores upright RGB images until the range ends or the
 * list fills. Other threads read only slots below count(), which store() raises after each slot is
 * written.
 */
#include "media/reverse.h"

#include "common/ffmpeg.h"
#include "media/convert.h"
#include "media/decoder.h"
#include "media/orient.h"

#include <algorithm>
#include <exception>

namespace morvane::media {

ReversePlan plan(int width, int height, int frames, std::int64_t budget) {
    std::int64_t w = std::max(2, width);
    std::int64_t h = std::max(2, height);
    const std::int64_t n = frames;
    // With the header's (960, 540, 250): 960×540×3×250 = 388,800,000 exceeds the budget, so the
    // first step gives 720×405. That totals 218,700,000, which fits.
    while (w > reverse::MIN_WIDTH && w * h * 3 * n > budget) {
        w = w * 3 / 4;  // whole part of w × 0.75
        h = h * 3 / 4;
    }
    // Rounds both sides down to even, so 405 becomes 404.
    w -= w % 2;
    h -= h % 2;
    // This is how many frames of the final size fit. For 302×170 that is 367,001,600 / 154,020 =
    // 2382. keep stays between 1 and the range's frame count.
    const std::int64_t fit = budget / std::max<std::int64_t>(1, w * h * 3);
    const std::int64_t keep = std::max<std::int64_t>(1, std::min<std::int64_t>(n, fit));
    return {static_cast<int>(w), static_cast<int>(h), static_cast<int>(keep)};
}

ReverseCache::ReverseCache(QString path, FrameTable table, double fps, int first, int last, int width, int height,
                           std::int64_t budget)
    : ReverseSignals("morvane-reverse"),
      _path(std::move(path)),
      _table(std::move(table)),
      _fps(fps > 0.0 ? fps : 25.0),
      _last(last) {
    const ReversePlan p = plan(width, height, last - first + 1, budget);
    _width = std::max(2, p.width);
    _height = std::max(2, p.height);
    // Drops frames from the range's start. IN 0, OUT 2999 and keep 2382 give _first 618 and
    // _dropped 618.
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
    // Relaxed is enough here. The release store below publishes the filled slot before the raised
    // count.
    const int n = _count.load(std::memory_order_relaxed);  // only this thread writes it
    if (static_cast<size_t>(n) >= _images.size()) return false;
    _images[static_cast<size_t>(n)] = std::move(img);
    _count.store(n + 1, std::memory_order_release);
    return true;
}

void ReverseCache::run() {
    const int total = static_cast<int>(_images.size());
    try {
        Decoder d(_path, &_stop);
        // A failing seek is not fatal: decoding goes on from where the demuxer stands.
        if (_first >= 0 && static_cast<size_t>(_first) < _table.size())
            d.seek(_table[static_cast<size_t>(_first)]);
        else  // no table entry: by time, on the stream's own clock
            d.seek_seconds(std::max(0, _first) / _fps);

        av::FramePtr frame = av::make_frame();
        av::SwsPtr sws;
        const Orientation turn = orientation_of(d.stream());
        // With an empty list nothing is decoded and ready(0) follows.
        while (total > 0 && !_stop.load() && d.next(frame.get()) == Decoder::Next::Frame) {
            const std::int64_t ts = frame_time(frame.get());
            // The clip frame of a decoded time stamp: the nearest table entry;
            // without one, counted from the first frame kept.
            const int n = (ts != AV_NOPTS_VALUE && !_table.empty()) ? nearest_frame(_table, ts) : _first + count();
            // The seek can land on a key frame before the first kept frame; those frames are
            // decoded but not stored.
            if (n < _first) continue;
            if (n > _last) break;
            QImage img = upright_rgb(frame.get(), {_width, _height}, turn, sws);
            av_frame_unref(frame.get());
            if (img.isNull()) throw MediaError(QStringLiteral("cannot convert a frame to RGB"));
            if (!store(std::move(img))) break;  // the list is full: the range is complete
            const int done = count();
            if (done % 5 == 0 || done == total) emit progress(done, total);
        }
    } catch (const std::exception& e) {
        // A cancel can surface as an exception; it is reported as neither failure nor ready.
        if (!_stop.load()) emit failed(failure_text(e));
        return;
    }
    if (!_stop.load()) emit ready(count());
}

}  // namespace morvane::media
