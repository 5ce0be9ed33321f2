#include "render/best_gif.h"

#include "common/error.h"
#include "render/encoder.h"

#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

namespace morvane::render {

BestTuning BestTuning::for_quality(int quality) {
    const int q = std::clamp(quality, 10, 100);
    BestTuning t;
    // The quantizer's own scale runs steeper than the slider: at its 55 a
    // grey picture keeps 16 shades. Half the slider's way from 50 keeps
    // gradients smooth at every setting (77 at 55, 95 at 90).
    t.quality = 50 + q / 2;
    const int off = 100 - q;  // how far the slider is from its top
    // Still: 1 at 100, 2 at 90, 4 at 70. A pixel that close to the frame
    // (as shown, or as it was when drawn) stays as it is: the eye does not
    // see it, and every still pixel costs next to nothing.
    t.still = 1 + off / 10;
    // Lossy coding: off at 100; 200 at 90 (about 5 levels of green), then
    // 20 more a step: 600 at 70, 1800 at 10.
    t.lossy = off <= 10 ? 2 * off * off : 200 + 20 * (off - 10);
    // Dithering: light (0.3 at 100, 0.2 at 90, none from 70 down). The
    // quantizer's palettes are close enough that stronger dithering adds
    // more noise (and bytes) than it takes banding away.
    t.dither = static_cast<float>(std::clamp(0.2 + (q - 90) * 0.01, 0.0, 0.3));
    return t;
}

namespace {

struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
    void operator()(liq_histogram* p) const { liq_histogram_destroy(p); }
};
using AttrPtr = std::unique_ptr<liq_attr, LiqDeleter>;
using ImagePtr = std::unique_ptr<liq_image, LiqDeleter>;
using ResultPtr = std::unique_ptr<liq_result, LiqDeleter>;
using HistogramPtr = std::unique_ptr<liq_histogram, LiqDeleter>;

int keep_going(float, void* stop) { return static_cast<const std::atomic<bool>*>(stop)->load() ? 0 : 1; }

void check(liq_error e, const std::atomic<bool>& stop, const char* what) {
    if (e == LIQ_OK) return;
    if (e == LIQ_ABORTED || stop.load()) throw Cancelled{};
    if (e == LIQ_OUT_OF_MEMORY) throw MediaError(QStringLiteral("out of memory while quantizing (%1)").arg(what));
    throw MediaError(QStringLiteral("the quantizer failed (%1, code %2)").arg(what).arg(int(e)));
}

template <typename T>
T* made(T* p, const char* what) {
    if (!p) throw MediaError(QStringLiteral("the quantizer could not start (%1)").arg(what));
    return p;
}

// An RGB32 frame as RGBA colours, row after row.
void to_rgba(const AVFrame* f, std::vector<liq_color>& out) {
    const bool bgra = f->format == AV_PIX_FMT_BGRA;
    if (!bgra && f->format != AV_PIX_FMT_RGBA)
        throw MediaError(QStringLiteral("Best quality: a frame in %1 instead of RGB32")
                             .arg(QString::fromLatin1(av_get_pix_fmt_name(AVPixelFormat(f->format)))));
    out.resize(static_cast<std::size_t>(f->width) * static_cast<std::size_t>(f->height));
    for (int y = 0; y < f->height; ++y) {
        const std::uint8_t* s = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
        liq_color* d = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(f->width);
        for (int x = 0; x < f->width; ++x, s += 4) {
            d[x].r = bgra ? s[2] : s[0];
            d[x].g = s[1];
            d[x].b = bgra ? s[0] : s[2];
            d[x].a = 255;
        }
    }
}

bool near(const liq_color& a, const liq_color& b, int tol) {
    return std::abs(int(a.r) - int(b.r)) <= tol && std::abs(int(a.g) - int(b.g)) <= tol &&
           std::abs(int(a.b) - int(b.b)) <= tol;
}

int transparent_of(const liq_palette& p) {
    for (unsigned i = 0; i < p.count; ++i)
        if (p.entries[i].a == 0) return static_cast<int>(i);
    return -1;
}

GifPalette gif_palette(const liq_palette& p) {
    GifPalette out(std::max(1u, p.count));
    for (unsigned i = 0; i < p.count; ++i) out[i] = {p.entries[i].r, p.entries[i].g, p.entries[i].b};
    return out;
}

// The quantizer's settings for one GIF.
AttrPtr make_attr(const BestTuning& t, const std::atomic<bool>& stop) {
    AttrPtr a(made(liq_attr_create(), "settings"));
    check(liq_set_max_colors(a.get(), 256), stop, "colours");
    check(liq_set_quality(a.get(), 0, t.quality), stop, "quality");
    check(liq_set_speed(a.get(), t.speed), stop, "speed");
    liq_attr_set_progress_callback(a.get(), keep_going, const_cast<std::atomic<bool>*>(&stop));
    return a;
}

// The smallest rectangle holding every pixel of `a` (w x h) that differs
// from both `b` and `b2` by more than `tol`; empty when none does.
GifRect changed_rect(const liq_color* a, const liq_color* b, const liq_color* b2, int w, int h, int tol) {
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * w;
        const liq_color* s = a + row;
        const liq_color* c = b + row;
        const liq_color* c2 = b2 + row;
        for (int x = 0; x < w; ++x) {
            if (near(s[x], c[x], tol) || near(s[x], c2[x], tol)) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    return x1 < 0 ? GifRect{} : GifRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The image the quantizer sees for `rect` of a frame drawn over `under`:
// pixels within the tolerance of `reference` (what they were when last
// drawn) take the colour beneath exactly (`still` marks them), and what is
// beneath is the image's background.
struct Layered {
    std::vector<liq_color> input, under;
    std::vector<std::uint8_t> still;
    ImagePtr image;
};

void layer(Layered& l, const liq_attr* attr, const liq_color* frame, const liq_color* under, const liq_color* reference,
           int w, const GifRect& rect, int tol, const std::atomic<bool>& stop) {
    const std::size_t n = static_cast<std::size_t>(rect.w) * static_cast<std::size_t>(rect.h);
    l.image.reset();
    l.input.resize(n);
    l.still.assign(n, 0);
    l.under.resize(under ? n : 0);
    for (int y = 0; y < rect.h; ++y) {
        const std::size_t row = static_cast<std::size_t>(rect.y + y) * w + rect.x;
        for (int x = 0; x < rect.w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * rect.w + x;
            const liq_color s = frame[row + x];
            if (!under) {
                l.input[i] = s;
                continue;
            }
            const liq_color c = under[row + x];
            l.under[i] = c;
            const bool still = near(s, c, tol) || near(s, reference[row + x], tol);
            l.still[i] = still ? 1 : 0;
            l.input[i] = still ? c : s;
        }
    }
    l.image.reset(made(liq_image_create_rgba(attr, l.input.data(), rect.w, rect.h, 0), "image"));
    if (under) {
        // The image owns its background from here on.
        liq_image* bg = made(liq_image_create_rgba(attr, l.under.data(), rect.w, rect.h, 0), "image");
        check(liq_image_set_background(l.image.get(), bg), stop, "background");
        check(liq_image_add_fixed_color(l.image.get(), liq_color{0, 0, 0, 0}), stop, "palette");
    }
}

ResultPtr quantize(liq_image* image, liq_attr* attr, float dither, const std::atomic<bool>& stop) {
    liq_result* r = nullptr;
    check(liq_image_quantize(image, attr, &r), stop, "palette");
    ResultPtr res(r);
    check(liq_set_dithering_level(res.get(), dither), stop, "dither");
    liq_result_set_progress_callback(res.get(), keep_going, const_cast<std::atomic<bool>*>(&stop));
    return res;
}

// A result whose palette is exactly `pal`, which remapping leaves as it is
// (the colours are fixed): as many as there are bands of a frame to remap
// side by side, each band with its own result.
ResultPtr fixed_palette(const liq_attr* attr, const liq_palette& pal, float dither, const std::atomic<bool>& stop) {
    const AttrPtr a(made(liq_attr_copy(attr), "settings"));
    check(liq_set_max_colors(a.get(), static_cast<int>(std::max(2u, pal.count))), stop, "colours");
    const HistogramPtr h(made(liq_histogram_create(a.get()), "histogram"));
    std::vector<liq_histogram_entry> entries;
    for (unsigned i = 0; i < pal.count; ++i) entries.push_back({pal.entries[i], 1});
    check(liq_histogram_add_colors(h.get(), a.get(), entries.data(), static_cast<int>(entries.size()), 0), stop,
          "histogram");
    for (unsigned i = 0; i < pal.count; ++i)
        check(liq_histogram_add_fixed_color(h.get(), pal.entries[i], 0), stop, "histogram");
    liq_result* r = nullptr;
    check(liq_histogram_quantize(h.get(), a.get(), &r), stop, "palette");
    ResultPtr res(r);
    check(liq_set_dithering_level(res.get(), dither), stop, "dither");
    liq_result_set_progress_callback(res.get(), keep_going, const_cast<std::atomic<bool>*>(&stop));
    return res;
}

bool same_palette(const liq_palette& a, const liq_palette& b) {
    if (a.count != b.count) return false;
    for (unsigned i = 0; i < a.count; ++i)
        if (std::memcmp(&a.entries[i], &b.entries[i], sizeof(liq_color)) != 0) return false;
    return true;
}

// The quantizer parallelises some of its steps itself; the frames here are
// shared among threads of our own, so each keeps to its one thread.
void one_thread() { omp_set_num_threads(1); }

}  // namespace

BestGif::BestGif(int width, int height, int quality, AVRational rate, const std::atomic<bool>& stop, int threads,
                 PaletteChoice choice)
    : _w(width),
      _h(height),
      _tuning(BestTuning::for_quality(quality)),
      _rate(rate),
      _stop(stop),
      _threads(std::max(1, threads)),
      _choice(choice) {}

BestReport BestGif::write(std::deque<av::FramePtr>& queue, GifWriter& out, const std::function<void()>& written) {
    BestReport report;
    report.frames = static_cast<int>(queue.size());
    if (queue.empty()) return report;
    one_thread();
    // Indexed from here on; each frame is let go once nothing needs it.
    std::vector<av::FramePtr> frames(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
    queue.clear();
    const std::size_t count = frames.size();
    const AttrPtr attr = make_attr(_tuning, _stop);
    auto run_async = [this](auto fn) {
        return std::async(_threads > 1 ? std::launch::async : std::launch::deferred, [fn] {
            one_thread();
            return fn();
        });
    };

    // Palette choice, by measurement on a sample of frames: each with its
    // own palette, and all of them with one from their histogram.
    auto new_histogram = [&] {
        HistogramPtr h(made(liq_histogram_create(attr.get()), "histogram"));
        check(liq_histogram_add_fixed_color(h.get(), liq_color{0, 0, 0, 0}, 0), _stop, "histogram");
        return h;
    };
    auto add_to = [&](liq_histogram* h, const AVFrame* f) {
        if (_stop.load()) throw Cancelled{};
        std::vector<liq_color> rgba;
        to_rgba(f, rgba);
        const ImagePtr img(made(liq_image_create_rgba(attr.get(), rgba.data(), _w, _h, 0), "image"));
        check(liq_histogram_add_image(h, attr.get(), img.get()), _stop, "histogram");
    };
    bool use_shared = _choice == PaletteChoice::shared;
    if (_choice == PaletteChoice::automatic) {
        const std::size_t samples = std::min<std::size_t>(count, 4);
        std::vector<std::future<double>> own;
        const HistogramPtr sample = new_histogram();
        for (std::size_t s = 0; s < samples; ++s) {
            const AVFrame* f = frames[samples == 1 ? 0 : s * (count - 1) / (samples - 1)].get();
            own.push_back(run_async([&, f] {
                const AttrPtr a(made(liq_attr_copy(attr.get()), "settings"));
                std::vector<liq_color> rgba;
                to_rgba(f, rgba);
                const ImagePtr img(made(liq_image_create_rgba(a.get(), rgba.data(), _w, _h, 0), "image"));
                liq_result* r = nullptr;
                check(liq_image_quantize(img.get(), a.get(), &r), _stop, "palette");
                const ResultPtr res(r);
                return double(liq_get_quantization_quality(res.get()));
            }));
            add_to(sample.get(), f);
        }
        double sum = 0;
        for (auto& q : own) sum += q.get();
        liq_result* r = nullptr;
        check(liq_histogram_quantize(sample.get(), attr.get(), &r), _stop, "palette");
        const ResultPtr trial(r);
        report.shared_quality = liq_get_quantization_quality(trial.get());
        report.per_frame_quality = sum / static_cast<double>(samples);
        use_shared = report.shared_quality >= report.per_frame_quality;
    }
    ResultPtr shared;
    if (use_shared) {
        const HistogramPtr hist = new_histogram();
        for (const av::FramePtr& f : frames) add_to(hist.get(), f.get());
        liq_result* r = nullptr;
        check(liq_histogram_quantize(hist.get(), attr.get(), &r), _stop, "palette");
        shared.reset(r);
        check(liq_set_dithering_level(shared.get(), _tuning.dither), _stop, "dither");
        liq_result_set_progress_callback(shared.get(), keep_going, const_cast<std::atomic<bool>*>(&_stop));
    }
    report.shared = use_shared;

    // Ahead of the writing, on the other threads: each frame read and, with
    // palettes per frame, quantized against the frame before it (the
    // writing compares with the canvas, which lies within the tolerance of
    // that frame nearly everywhere). The writing remaps with that palette.
    struct Ahead {
        std::vector<liq_color> rgba;
        ResultPtr palette;  // empty with the shared palette, or when nothing moved
    };
    auto prepare = [&](std::size_t k) {
        return run_async([&, k] {
            Ahead a;
            to_rgba(frames[k].get(), a.rgba);
            if (shared) return a;
            const AttrPtr at(made(liq_attr_copy(attr.get()), "settings"));
            Layered l;
            if (k == 0) {
                layer(l, at.get(), a.rgba.data(), nullptr, nullptr, _w, GifRect{0, 0, _w, _h}, _tuning.still, _stop);
            } else {
                std::vector<liq_color> before;
                to_rgba(frames[k - 1].get(), before);
                const GifRect rect = changed_rect(a.rgba.data(), before.data(), before.data(), _w, _h, _tuning.still);
                if (rect.empty()) return a;
                layer(l, at.get(), a.rgba.data(), before.data(), before.data(), _w, rect, _tuning.still, _stop);
            }
            a.palette = quantize(l.image.get(), at.get(), _tuning.dither, _stop);
            return a;
        });
    };
    std::deque<std::future<Ahead>> ahead;
    std::size_t queued = 0;
    const std::size_t depth = static_cast<std::size_t>(std::max(1, _threads - 1));
    // Whatever happens below, the workers end before the frames they read.
    struct Drain {
        std::deque<std::future<Ahead>>& q;
        ~Drain() {
            for (auto& f : q)
                if (f.valid()) f.wait();
        }
    } drain{ahead};

    const GifPalette global = shared ? gif_palette(*liq_get_palette(shared.get())) : GifPalette{};
    const int global_clear = shared ? transparent_of(*liq_get_palette(shared.get())) : -1;
    out.begin(_w, _h, global);

    // What a viewer shows now, and for each of its pixels the frame's colour
    // when it was drawn. A pixel counts as still while the frame stays within
    // the tolerance of that colour: comparing with the canvas instead would
    // send the quantization's error again in every frame, and comparing
    // with the frame before would let a slow drift pass unseen for ever.
    std::vector<liq_color> canvas(static_cast<std::size_t>(_w) * static_cast<std::size_t>(_h));
    std::vector<liq_color> drawn(canvas.size());
    std::vector<std::uint8_t> idx;
    Layered l;
    const auto at = [&](std::size_t n) {
        return static_cast<long long>(std::nearbyint(double(n) * 100.0 * _rate.den / _rate.num));
    };
    for (std::size_t k = 0; k < count; ++k) {
        while (queued < count && ahead.size() < depth + 1) ahead.push_back(prepare(queued++));
        if (_stop.load()) throw Cancelled{};
        Ahead a = ahead.front().get();
        ahead.pop_front();
        if (k > 0) frames[k - 1].reset();  // no worker reads it any more
        const int delay = static_cast<int>(at(k + 1) - at(k));

        const GifRect rect = k == 0 ? GifRect{0, 0, _w, _h}
                                    : changed_rect(a.rgba.data(), canvas.data(), drawn.data(), _w, _h, _tuning.still);
        if (rect.empty()) {
            // Nothing moved: one transparent pixel holds the frame's time.
            std::uint8_t px = static_cast<std::uint8_t>(std::max(0, global_clear));
            out.frame(GifRect{0, 0, 1, 1}, &px, 1, shared ? GifPalette{} : GifPalette(2), std::max(0, global_clear),
                      delay);
            written();
            continue;
        }
        layer(l, attr.get(), a.rgba.data(), k == 0 ? nullptr : canvas.data(), k == 0 ? nullptr : drawn.data(), _w, rect,
              _tuning.still, _stop);
        if (!shared && !a.palette) a.palette = quantize(l.image.get(), attr.get(), _tuning.dither, _stop);
        liq_result* res = shared ? shared.get() : a.palette.get();
        const std::size_t n = l.input.size();
        idx.resize(n);
        // Tall rectangles are remapped in bands side by side, each band with
        // a result of its own holding the same fixed palette; error
        // diffusion starts afresh at each band's top.
        const int bands = std::clamp(rect.h / 96, 1, _threads);
        bool banded = false;
        std::vector<ResultPtr> band_results(static_cast<std::size_t>(bands));
        if (bands > 1) {
            const liq_palette p = *liq_get_palette(res);
            std::vector<std::future<void>> jobs;
            for (int b = 0; b < bands; ++b) {
                const int y0 = rect.h * b / bands, y1 = rect.h * (b + 1) / bands;
                jobs.push_back(run_async([&, b, y0, y1] {
                    const std::size_t off = static_cast<std::size_t>(y0) * rect.w;
                    const AttrPtr at(made(liq_attr_copy(attr.get()), "settings"));
                    ResultPtr& mine = band_results[static_cast<std::size_t>(b)];
                    mine = fixed_palette(at.get(), p, _tuning.dither, _stop);
                    const ImagePtr img(
                        made(liq_image_create_rgba(at.get(), l.input.data() + off, rect.w, y1 - y0, 0), "image"));
                    if (k > 0) {
                        liq_image* bg =
                            made(liq_image_create_rgba(at.get(), l.under.data() + off, rect.w, y1 - y0, 0), "image");
                        check(liq_image_set_background(img.get(), bg), _stop, "background");
                    }
                    check(liq_write_remapped_image(mine.get(), img.get(), idx.data() + off,
                                                   static_cast<std::size_t>(y1 - y0) * rect.w),
                          _stop, "remap");
                }));
            }
            std::exception_ptr error;
            for (auto& j : jobs) {
                try {
                    j.get();
                } catch (...) {
                    if (!error) error = std::current_exception();
                }
            }
            if (error) std::rethrow_exception(error);
            // Every band must have been given the same palette.
            banded = true;
            for (const ResultPtr& b : band_results)
                banded = banded && same_palette(*liq_get_palette(b.get()), *liq_get_palette(band_results[0].get()));
            if (banded) res = band_results[0].get();
        }
        if (!banded) check(liq_write_remapped_image(res, l.image.get(), idx.data(), idx.size()), _stop, "remap");
        const liq_palette& pal = *liq_get_palette(res);
        const int t = k > 0 ? transparent_of(pal) : -1;
        if (t >= 0)
            for (std::size_t i = 0; i < n; ++i)
                if (l.still[i]) idx[i] = static_cast<std::uint8_t>(t);

        // The rectangle of what the frame really draws.
        GifRect draw{0, 0, rect.w, rect.h};
        if (t >= 0) {
            int x0 = rect.w, y0 = rect.h, x1 = -1, y1 = -1;
            for (int y = 0; y < rect.h; ++y) {
                const std::uint8_t* row = idx.data() + static_cast<std::size_t>(y) * rect.w;
                for (int x = 0; x < rect.w; ++x)
                    if (row[x] != t) {
                        x0 = std::min(x0, x);
                        x1 = std::max(x1, x);
                        y0 = std::min(y0, y);
                        y1 = std::max(y1, y);
                    }
            }
            draw = x1 < 0 ? GifRect{0, 0, 1, 1} : GifRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        }
        std::uint8_t* first = idx.data() + static_cast<std::size_t>(draw.y) * rect.w + draw.x;
        const GifPalette table = shared ? GifPalette{} : gif_palette(pal);
        const GifPalette& colors = shared ? global : table;
        out.frame(GifRect{rect.x + draw.x, rect.y + draw.y, draw.w, draw.h}, first, rect.w, table, t, delay,
                  _tuning.lossy);
        // The canvas now shows what was written (lossy substitutes included).
        for (int y = 0; y < draw.h; ++y) {
            const std::uint8_t* row = first + static_cast<std::size_t>(y) * rect.w;
            const std::size_t at_row = static_cast<std::size_t>(rect.y + draw.y + y) * _w + rect.x + draw.x;
            liq_color* c = canvas.data() + at_row;
            liq_color* d = drawn.data() + at_row;
            const liq_color* f = a.rgba.data() + at_row;
            for (int x = 0; x < draw.w; ++x) {
                if (row[x] == t) continue;
                const GifColor& g = colors[row[x]];
                c[x] = {g.r, g.g, g.b, 255};
                d[x] = f[x];
            }
        }
        written();
    }
    return report;
}

}  // namespace morvane::render
