#pragma once
// The export's palette, built by `palettegen` in a graph of its own while the
// frames arrive: on a worker thread, so that counting the colours of one
// frame overlaps the decoding and scaling of the next, or on the caller's
// thread where the machine has one core. The frames it is given are
// references to the export's own frames (no copy); `palettegen` only reads
// them.
#include "common/ffmpeg.h"

#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace morvane::render {

class PaletteBuilder {
public:
    // Frames of `width` x `height` RGB32 pixels with aspect `sar`;
    // `options` is palettegen's option text ("stats_mode=diff:max_colors=186").
    // `stop` is the job's cancel flag, read between frames; it must outlive
    // the builder. Throws MediaError when the graph cannot be built.
    PaletteBuilder(int width, int height, AVRational sar, const QString& options, const std::atomic<bool>& stop,
                   bool threaded);
    // Ends the worker and waits for it: at most the frame it is counting (or
    // the palette it is computing).
    ~PaletteBuilder();
    PaletteBuilder(const PaletteBuilder&) = delete;
    PaletteBuilder& operator=(const PaletteBuilder&) = delete;

    // Counts `frame` (RGB32, in the order the GIF shows the frames). The
    // builder keeps its own reference. Inline, throws MediaError as the
    // filter fails; threaded, a failure comes out of palette().
    void add(const AVFrame* frame);
    // The end of the frames: waits for the palette and answers its 256
    // entries (0xAARRGGBB, in the palette frame's order). Answers nothing once
    // the stop flag is seen. Throws MediaError when the filter failed or gave
    // no palette. Called once.
    std::optional<std::array<std::uint32_t, 256>> palette();

private:
    void _push(AVFrame* frame);      // into the graph (null: its end)
    std::array<std::uint32_t, 256> _take();
    void _work();

    const std::atomic<bool>& _stop;
    const bool _threaded;
    // The graph: built by the constructor, then used only by the worker
    // (threaded) or by the caller (inline), never by both.
    av::GraphPtr _graph;
    AVFilterContext* _src = nullptr;   // owned by _graph
    AVFilterContext* _sink = nullptr;  // owned by _graph

    std::mutex _lock;
    std::condition_variable _wake;     // a frame or the end for the worker; the palette for the caller
    // Guarded by _lock:
    std::deque<av::FramePtr> _queue;   // frames not yet counted
    bool _ended = false;               // the caller has sent the end
    bool _quit = false;                // the owner is going away
    bool _finished = false;            // the worker has ended (palette or error set)
    std::array<std::uint32_t, 256> _result{};
    std::exception_ptr _error;

    std::thread _worker;               // started last, joined by the destructor
};

}  // namespace morvane::render
