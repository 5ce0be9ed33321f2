#pragma once
// The export's palette, counted while the frames arrive (PaletteCounter,
// which writes what `palettegen` writes): on a worker thread, so that
// counting the colours of one frame overlaps the decoding and scaling of the
// next, or on the caller's thread where the machine has one core. The frames
// it is given are references to the export's own frames (no copy); the
// counter only reads them.
#include "common/ffmpeg.h"
#include "render/palette_count.h"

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
    // A palette of `max_colors` entries (4..256, the transparent one
    // included) from RGB32 frames of one size. `stop` is the job's cancel
    // flag, read between frames; it must outlive the builder. Throws
    // MediaError for a count out of range.
    // `pixels`: about how many pixels the frames will hold in all.
    PaletteBuilder(int max_colors, std::size_t pixels, const std::atomic<bool>& stop, bool threaded);
    // Ends the worker and waits for it: at most the frame it is counting (or
    // the palette it is computing).
    ~PaletteBuilder();
    PaletteBuilder(const PaletteBuilder&) = delete;
    PaletteBuilder& operator=(const PaletteBuilder&) = delete;

    // Counts `frame` (RGB32, in the order the GIF shows the frames). The
    // builder keeps its own reference. Inline, throws MediaError for a frame
    // that does not fit; threaded, a failure comes out of palette().
    // With a queue limit, waits while that many frames are still to count
    // (until the worker takes one, ends, or the stop flag is seen).
    void add(const AVFrame* frame);
    // At most `frames` frames wait for the worker from now on (0: no limit,
    // the default). Where the export keeps every frame anyway the queue may
    // grow; where it drops each frame once counted, the queue is all that
    // holds them.
    void limit_queue(std::size_t frames);
    // The end of the frames: waits for the palette and answers its 256
    // entries (0xAARRGGBB, in the palette frame's order). Answers nothing once
    // the stop flag is seen. Throws MediaError when a frame did not fit or
    // none came. Called once.
    std::optional<std::array<std::uint32_t, 256>> palette();

private:
    void _count(av::FramePtr frame);  // counts it and keeps it as the previous frame
    void _work();

    const std::atomic<bool>& _stop;
    const bool _threaded;
    // Used only by the worker (threaded) or by the caller (inline), never by both:
    PaletteCounter _counter;
    av::FramePtr _prev;  // the frame counted last, which the next is compared with

    std::mutex _lock;
    std::condition_variable _wake;   // a frame or the end for the worker; the palette for the caller
    std::condition_variable _taken;  // the worker took a frame or ended (a limited queue)
    // Guarded by _lock:
    std::deque<av::FramePtr> _queue;  // frames not yet counted
    bool _ended = false;              // the caller has sent the end
    bool _quit = false;               // the owner is going away
    bool _finished = false;           // the worker has ended (palette or error set)
    std::size_t _limit = 0;           // frames the queue may hold, 0 any number
    std::array<std::uint32_t, 256> _result{};
    std::exception_ptr _error;

    std::thread _worker;  // started last, joined by the destructor
};

}  // namespace morvane::render
