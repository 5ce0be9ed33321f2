#pragma once
// The "Best" writing stage of an export: palettes from libimagequant, its
// dithering, and a GIF of our own making in which whatever stays still
// between frames is left to the frame before.
//
// Each frame is compared with what a viewer shows at that moment (the
// canvas: every earlier frame drawn in turn). Pixels within the quality's
// tolerance of the canvas are written transparent, and the frame covers only
// the rectangle of the pixels it does change. The quantizer remaps the frame
// knowing the canvas beneath it, so where the canvas already is the better
// match it too leaves the pixel transparent, and its dithering does not run
// over still areas (no crawling noise from frame to frame).
//
// Palettes: one per frame (a local colour table) where that pays, or one
// for the whole GIF built from a histogram of every frame. The choice is
// made per GIF by measurement: a histogram palette of a sample of frames is
// compared with the palettes of the same frames each on its own (the
// quantizer's 0–100 quality of each); when the shared one is at least as
// good it is taken: it saves a table per frame, and the lossy coder's
// substitutes, found among the same colours in every frame, stay steadier.
//
// The LZW coder is lossy below quality 100 (see gif_writer.h).
#include "common/ffmpeg.h"
#include "render/gif_writer.h"

#include <atomic>
#include <deque>
#include <functional>

namespace morvane::render {

enum class PaletteChoice { automatic, shared, per_frame };

// What the quality slider (10..100) means in Best mode.
struct BestTuning {
    int quality = 95;     // the quantizer's target quality (its own 0..100 scale)
    int still = 1;        // largest channel difference from the canvas still counted as unchanged
    int lossy = 0;        // the LZW coder's largest substitute distance (0: exact)
    float dither = 1.0f;  // the quantizer's dithering level
    // The quantizer's speed (1 slowest .. 10; its default is 4): fewer
    // refinement passes over the palette and a lighter mapping. 6, measured
    // on the quality bench: 1.7 times less processor time than 4 for luma
    // SSIM within 0.0004 and PSNR within 0.3 dB; 8 halves it again but
    // loses up to 0.8 dB.
    int speed = 6;
    static BestTuning for_quality(int quality);
};

struct BestReport {
    bool shared = false;         // one palette for the GIF
    double shared_quality = -1;  // the measured quality of each choice on the sample (-1: not measured)
    double per_frame_quality = -1;
    int frames = 0;
};

class BestGif {
public:
    // Frames of `width` x `height`; `rate` the GIF's frame rate (delays are
    // rounded to hundredths of a second without drifting). `stop` is the
    // job's cancel flag, read between and inside the quantizer's steps.
    // `threads`: how many threads the work may use (1: the caller's alone).
    BestGif(int width, int height, int quality, AVRational rate, const std::atomic<bool>& stop, int threads,
            PaletteChoice choice = PaletteChoice::automatic);

    // Writes the GIF of `frames` (RGB32, in order; each is let go once
    // written) to `out`, calling `written` after each frame. Throws
    // MediaError when the quantizer fails, FileError when writing does, and
    // Cancelled when the flag is seen.
    BestReport write(std::deque<av::FramePtr>& frames, GifWriter& out, const std::function<void()>& written);

private:
    const int _w, _h;
    const BestTuning _tuning;
    const AVRational _rate;
    const std::atomic<bool>& _stop;
    const int _threads;
    const PaletteChoice _choice;
};

}  // namespace morvane::render
