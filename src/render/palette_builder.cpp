#include "render/palette_builder.h"

#include "render/filter_graph.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace morvane::render {

PaletteBuilder::PaletteBuilder(int width, int height, AVRational sar, const QString& options,
                               const std::atomic<bool>& stop, bool threaded)
    : _stop(stop), _threaded(threaded) {
    _graph = new_graph();
    AVFilterGraph* g = _graph.get();
    // The frames keep the export graph's time stamps; palettegen reads only
    // their pixels, so the time base is any.
    _src = add_buffer_source(g, width, height, AV_PIX_FMT_RGB32, AVRational{1, 1000000}, sar, AVRational{0, 1});
    AVFilterContext* gen = add_filter(g, "palettegen", "palettegen", options);
    _sink = add_sink(g, "palette", AV_PIX_FMT_RGB32);
    link(_src, 0, gen, 0);
    link(gen, 0, _sink, 0);
    av::check(avfilter_graph_config(g, nullptr), "filter graph");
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

void PaletteBuilder::_push(AVFrame* frame) {
    // KEEP_REF: the graph takes a reference of its own; `frame` stays the caller's.
    av::check(av_buffersrc_add_frame_flags(_src, frame, frame ? AV_BUFFERSRC_FLAG_KEEP_REF : 0), "palette input");
}

std::array<std::uint32_t, 256> PaletteBuilder::_take() {
    av::FramePtr f = av::make_frame();
    const int rc = av_buffersink_get_frame(_sink, f.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) throw MediaError(QStringLiteral("palettegen gave no palette"));
    av::check(rc, "palette output");
    if (f->format != AV_PIX_FMT_RGB32 || f->width * f->height != 256)
        throw MediaError(QStringLiteral("palettegen gave a palette of another form"));
    std::array<std::uint32_t, 256> palette{};
    for (int y = 0; y < f->height; ++y)
        std::memcpy(palette.data() + std::ptrdiff_t{y} * f->width, f->data[0] + std::ptrdiff_t{y} * f->linesize[0],
                    std::size_t(f->width) * 4);
    return palette;
}

void PaletteBuilder::add(const AVFrame* frame) {
    if (!_threaded) {
        _push(const_cast<AVFrame*>(frame));  // KEEP_REF: read only
        return;
    }
    av::FramePtr ref = av::make_frame();
    av::check(av_frame_ref(ref.get(), frame), "frame");
    {
        std::lock_guard<std::mutex> lock(_lock);
        _queue.push_back(std::move(ref));
    }
    _wake.notify_all();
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
                    _push(nullptr);
                    const std::array<std::uint32_t, 256> palette = _take();
                    lock.lock();
                    _result = palette;
                    break;
                }
                f = std::move(_queue.front());
                _queue.pop_front();
            }
            _push(f.get());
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
}

std::optional<std::array<std::uint32_t, 256>> PaletteBuilder::palette() {
    if (!_threaded) {
        if (_stop.load()) return std::nullopt;
        _push(nullptr);
        return _take();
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
