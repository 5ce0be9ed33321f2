#include "render/palette_builder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace morvane::render {

PaletteBuilder::PaletteBuilder(int max_colors, std::size_t pixels, const std::atomic<bool>& stop, bool threaded)
    : _stop(stop), _threaded(threaded), _counter(max_colors, pixels) {
    if (_threaded) _worker = std::thread([this] { _work(); });
}

PaletteBuilder::~PaletteBuilder() {
    if (!_worker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(_lock);
        _quit = true;
    }
    _wake.notify_all();
    _worker.join();
}

void PaletteBuilder::_count(av::FramePtr frame) {
    if (frame->format != AV_PIX_FMT_RGB32)
        throw MediaError(QStringLiteral("palette: a frame in %1 instead of RGB32")
                             .arg(QString::fromLatin1(av_get_pix_fmt_name(AVPixelFormat(frame->format)))));
    _counter.add(frame->data[0], frame->linesize[0], frame->width, frame->height);
    _prev = std::move(frame);  // the next frame is compared with this one
}

void PaletteBuilder::add(const AVFrame* frame) {
    av::FramePtr ref = av::make_frame();
    av::check(av_frame_ref(ref.get(), frame), "frame");
    if (!_threaded) {
        _count(std::move(ref));
        return;
    }
    {
        std::unique_lock<std::mutex> lock(_lock);
        // Nothing wakes this wait when the stop flag is set: look at it every
        // few milliseconds (a frame left uncounted on a stop is of no use).
        while (_limit != 0 && _queue.size() >= _limit && !_finished && !_quit) {
            if (_stop.load()) return;
            _taken.wait_for(lock, std::chrono::milliseconds(5));
        }
        _queue.push_back(std::move(ref));
    }
    _wake.notify_all();
}

void PaletteBuilder::limit_queue(std::size_t frames) {
    std::lock_guard<std::mutex> lock(_lock);
    _limit = frames;
}

void PaletteBuilder::_work() {
    try {
        for (;;) {
            av::FramePtr f;
            {
                std::unique_lock<std::mutex> lock(_lock);
                _wake.wait(lock, [this] { return _quit || _stop.load() || !_queue.empty() || _ended; });
                if (_quit || _stop.load()) break;
                if (_queue.empty()) {  // the end, every frame counted
                    lock.unlock();
                    const std::array<std::uint32_t, 256> palette = _counter.palette();
                    lock.lock();
                    _result = palette;
                    break;
                }
                f = std::move(_queue.front());
                _queue.pop_front();
            }
            _taken.notify_all();
            _count(std::move(f));
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(_lock);
        _error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(_lock);
        _finished = true;
        _queue.clear();
    }
    _wake.notify_all();
    _taken.notify_all();
}

std::optional<std::array<std::uint32_t, 256>> PaletteBuilder::palette() {
    if (!_threaded) {
        if (_stop.load()) return std::nullopt;
        return _counter.palette();
    }
    std::unique_lock<std::mutex> lock(_lock);
    _ended = true;
    _wake.notify_all();
    // The worker tests the stop flag between frames, but nothing wakes this
    // wait when the flag is set: look at it every few milliseconds.
    while (!_finished) {
        if (_stop.load()) return std::nullopt;
        _wake.wait_for(lock, std::chrono::milliseconds(5));
    }
    if (_stop.load()) return std::nullopt;
    if (_error) std::rethrow_exception(std::exchange(_error, nullptr));
    return _result;
}

}  // namespace morvane::render
