#pragma once
// The writing stage of an export as a two-stage pipeline: the palette mapping
// of the frames on a worker thread, while the thread that owns the GIF
// encoder and the output takes the mapped frames in order and encodes them.
// Both stages are sequential by nature (the mapping compares each frame with
// the one before, the encoder each picture with the last), so running them
// side by side keeps the result exact for every dither mode.
//
// With an ordered dither each pixel's index depends on its colour and place
// alone, so the worker maps the upper half of each frame while a helper maps
// the lower half with a mapper of its own: the mapping, the longer stage,
// then takes both cores' spare time.
//
// Meant to take the place of `paletteuse` in the export: the graph's split
// then ends in a frame sink (RGB32) and `palettegen`'s own sink; the frames
// wait in a queue, as they wait inside the filter, until the palette exists
// at the end of input.
#include "common/ffmpeg.h"
#include "render/palette_map.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace morvane::render {

// A PAL8 frame of `in` (RGB32): the mapper's indexes and palette, and the
// input's properties (time stamp, aspect). Throws MediaError for a frame in
// another pixel format.
av::FramePtr map_frame(PaletteMapper& mapper, const AVFrame* in);

class PalettePipeline {
public:
    // `frames`: RGB32 frames of one stream in order (ownership passes), the
    // whole stream: no push() follows. `palette`: the 256 words of the
    // palette frame. `stop` is the job's cancel flag, read by both stages; it
    // must outlive the pipeline. `threaded` false maps each frame in next()
    // on the calling thread (a machine with one core). At most `depth`
    // mapped frames wait for the encoder. Throws MediaError for an unusable
    // palette.
    PalettePipeline(std::deque<av::FramePtr> frames, const std::uint32_t* palette, const PaletteMapOptions& options,
                    const std::atomic<bool>& stop, bool threaded, int depth = 3);
    // A pipeline that takes its frames as they come, by push(), until close().
    PalettePipeline(const std::uint32_t* palette, const PaletteMapOptions& options, const std::atomic<bool>& stop,
                    bool threaded, int depth = 3);
    // Ends the worker and waits for it: at most the frame it is mapping.
    ~PalettePipeline();
    PalettePipeline(const PalettePipeline&) = delete;
    PalettePipeline& operator=(const PalettePipeline&) = delete;

    // The next frame of the stream (a frame pipeline only, before close()).
    // The pipeline keeps a reference; nothing waits here. The caller bounds
    // what is in flight: it takes a mapped frame with next() whenever
    // in_flight() passes what it means to hold.
    void push(const AVFrame* frame);
    // No frame follows.
    void close();
    // Frames pushed (or given) and not yet taken by next().
    std::size_t in_flight() const { return _in_flight; }

    // The next mapped frame, in order; null after the last one (the stream
    // closed), or once the stop flag is seen (the caller tests its flag).
    // Call it only while in_flight() is above 0 or after close(): on an open
    // stream it waits for the frame. Rethrows, in order, an error the
    // mapping met (the frames before it come out first).
    av::FramePtr next();

private:
    PalettePipeline(std::deque<av::FramePtr> frames, bool closed, const std::uint32_t* palette,
                    const PaletteMapOptions& options, const std::atomic<bool>& stop, bool threaded, int depth);
    void _work();

    av::FramePtr _map_halves(const AVFrame* in);  // the worker's, ordered dither: both halves at once

    PaletteMapper _mapper;                  // the worker's alone while it runs; the caller's when not threaded
    std::unique_ptr<PaletteMapper> _lower;  // ordered dither, threaded: the lower halves, one frame at a time
    const std::atomic<bool>& _stop;
    const bool _threaded;
    const std::size_t _depth;
    bool _broken = false;        // not threaded: the mapping failed (caller's thread only)
    std::size_t _in_flight = 0;  // the caller's thread only

    std::mutex _lock;
    std::condition_variable _filled;  // a frame, an error or the end is ready
    std::condition_variable _space;   // the encoder took a frame, a frame came, or the worker must end
    // Guarded by _lock (not threaded: the caller's alone):
    std::deque<av::FramePtr> _frames;  // frames still to map
    bool _closed = false;              // no frame follows those in _frames
    std::deque<av::FramePtr> _ready;   // mapped frames, in order
    std::exception_ptr _error;         // the mapping's failure, after the frames before it
    bool _finished = false;            // the worker has ended
    bool _quit = false;                // the owner is going away

    std::thread _worker;  // started last, joined by the destructor
};

}  // namespace morvane::render
