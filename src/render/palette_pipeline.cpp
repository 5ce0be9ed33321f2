/*
 * Turns RGB32 frames into PAL8 frames with a PaletteMapper and, when threaded, runs the mapping on
 * a worker thread that feeds a bounded queue which the encoder's thread drains through next().
 * Frames enter _frames either all at once from the constructor or one at a time through push()
 * until close(). The worker takes them in order, maps them (ordered dither splits each frame into
 * two halves across two mappers), and parks each result in _ready, pausing while _ready holds
 * _depth frames. _lock guards both queues and the flags; _space wakes the worker and _filled wakes
 * next(). Without threading, next() maps the front frame itself on the caller's thread.
 */
#include "render/palette_pipeline.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <utility>

namespace morvane::render {

namespace {

// An empty PAL8 frame for `in` (RGB32), with its properties.
av::FramePtr pal8_frame(const AVFrame* in) {
    if (in->format != AV_PIX_FMT_RGB32)
        throw MediaError(QStringLiteral("palette mapping: a frame in %1 instead of RGB32")
                             .arg(QString::fromLatin1(av_get_pix_fmt_name(AVPixelFormat(in->format)))));
    av::FramePtr out = av::make_frame();
    out->format = AV_PIX_FMT_PAL8;
    out->width = in->width;
    out->height = in->height;
    // For PAL8 this also allocates the palette plane in data[1], which the callers fill after
    // mapping.
    av::check(av_frame_get_buffer(out.get(), 0), "frame");
    av::check(av_frame_copy_props(out.get(), in), "frame");
    return out;
}

}  // namespace

av::FramePtr map_frame(PaletteMapper& mapper, const AVFrame* in) {
    av::FramePtr out = pal8_frame(in);
    mapper.map(in->data[0], in->linesize[0], out->data[0], out->linesize[0], in->width, in->height);
    // 256 entries of 4 bytes each, copied once the indexes are written.
    std::memcpy(out->data[1], mapper.palette().data(), 256 * 4);
    return out;
}

av::FramePtr PalettePipeline::_map_halves(const AVFrame* in) {
    av::FramePtr out = pal8_frame(in);
    // The upper half gets rows [0, half) and the lower gets [half, height); for height 5 that is 2
    // rows and 3 rows.
    const int half = in->height / 2;
    // The lambda captures `in` and `out` by reference. Every path reaches lower.get() before they
    // go out of scope, because a failure in the upper half is caught rather than thrown past it.
    std::future<void> lower = std::async(std::launch::async, [&] {
        _lower->map_rows(in->data[0], in->linesize[0], out->data[0], out->linesize[0], in->width, half, in->height);
    });
    std::exception_ptr upper_error;
    try {
        _mapper.map_rows(in->data[0], in->linesize[0], out->data[0], out->linesize[0], in->width, 0, half);
    } catch (...) {
        upper_error = std::current_exception();
    }
    lower.get();  // waits for the helper in any case; rethrows its failure
    if (upper_error) std::rethrow_exception(upper_error);
    // _lower was built from the same palette and options, so one palette serves both halves.
    std::memcpy(out->data[1], _mapper.palette().data(), 256 * 4);
    return out;
}

PalettePipeline::PalettePipeline(std::deque<av::FramePtr> frames, const std::uint32_t* palette,
                                 const PaletteMapOptions& options, const std::atomic<bool>& stop, bool threaded,
                                 int depth)
    : PalettePipeline(std::move(frames), true, palette, options, stop, threaded, depth) {}

PalettePipeline::PalettePipeline(const std::uint32_t* palette, const PaletteMapOptions& options,
                                 const std::atomic<bool>& stop, bool threaded, int depth)
    : PalettePipeline(std::deque<av::FramePtr>{}, false, palette, options, stop, threaded, depth) {}

PalettePipeline::PalettePipeline(std::deque<av::FramePtr> frames, bool closed, const std::uint32_t* palette,
                                 const PaletteMapOptions& options, const std::atomic<bool>& stop, bool threaded,
                                 int depth)
    : _mapper(palette, options),
      _stop(stop),
      _threaded(threaded),
      _depth(static_cast<std::size_t>(std::max(1, depth))),
      _in_flight(frames.size()),
      _frames(std::move(frames)),
      _closed(closed) {
    // The second mapper exists only when halves can be mapped apart, that is threaded with the
    // ordered dither.
    if (_threaded && _mapper.stateless()) _lower = std::make_unique<PaletteMapper>(palette, options);
    // Started after every member is set, since the worker reads them at once.
    if (_threaded) _worker = std::thread([this] { _work(); });
}

PalettePipeline::~PalettePipeline() {
    // Not threaded: no worker to stop.
    if (!_worker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(_lock);
        // Set under the lock so the worker's wait predicate cannot miss it; the worker waits only
        // on _space, hence the notify below.
        _quit = true;
    }
    _space.notify_all();
    _worker.join();
}

void PalettePipeline::push(const AVFrame* frame) {
    av::FramePtr ref = av::make_frame();
    // A new reference to the caller's buffers, so the caller may release its own frame.
    av::check(av_frame_ref(ref.get(), frame), "frame");
    {
        std::lock_guard<std::mutex> lock(_lock);
        _frames.push_back(std::move(ref));
    }
    // A plain counter, changed only on the caller's thread.
    ++_in_flight;
    _space.notify_all();
}

void PalettePipeline::close() {
    {
        std::lock_guard<std::mutex> lock(_lock);
        _closed = true;
    }
    _space.notify_all();
}

void PalettePipeline::_work() {
    try {
        for (;;) {
            av::FramePtr in;
            {
                std::unique_lock<std::mutex> lock(_lock);
                _space.wait(lock, [this] { return _quit || _stop.load() || !_frames.empty() || _closed; });
                if (_quit || _stop.load() || _frames.empty()) break;  // the last case: closed, all mapped
                in = std::move(_frames.front());
                _frames.pop_front();
            }
            // The RGB frame goes as soon as it is mapped.
            av::FramePtr mapped = _lower ? _map_halves(in.get()) : map_frame(_mapper, in.get());
            in.reset();
            std::unique_lock<std::mutex> lock(_lock);
            // Back-pressure: at most _depth mapped frames wait for the encoder.
            _space.wait(lock, [this] { return _quit || _stop.load() || _ready.size() < _depth; });
            if (_quit || _stop.load()) break;
            _ready.push_back(std::move(mapped));
            lock.unlock();
            _filled.notify_one();
        }
    } catch (...) {
        // Frames already in _ready still come out first, because next() drains _ready before it
        // looks at _error.
        std::lock_guard<std::mutex> lock(_lock);
        _error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(_lock);
        // Set on every way out of the loop, so next() never waits forever.
        _finished = true;
    }
    _filled.notify_one();
}

av::FramePtr PalettePipeline::next() {
    if (!_threaded) {
        // After a failure nothing more is mapped, so later calls return null.
        if (_stop.load() || _frames.empty() || _broken) return nullptr;
        try {
            av::FramePtr mapped = map_frame(_mapper, _frames.front().get());
            _frames.pop_front();
            --_in_flight;
            return mapped;
        } catch (...) {
            _broken = true;  // nothing comes after a failure, as on the worker
            throw;
        }
    }
    std::unique_lock<std::mutex> lock(_lock);
    // The worker tests the stop flag between frames, so it ends within one
    // frame's mapping of a cancel and wakes this wait with _finished.
    _filled.wait(lock, [this] { return !_ready.empty() || _finished; });
    // The stop flag wins even over frames that are ready.
    if (_stop.load()) return nullptr;
    if (!_ready.empty()) {
        av::FramePtr f = std::move(_ready.front());
        _ready.pop_front();
        lock.unlock();
        --_in_flight;
        _space.notify_all();
        return f;
    }
    // The error is cleared as it is thrown, so it is raised once; the next call finds _finished
    // with nothing ready and returns null.
    if (_error) std::rethrow_exception(std::exchange(_error, nullptr));
    return nullptr;
}

}  // namespace morvane::render
