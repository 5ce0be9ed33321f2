// One export, from the source to the GIF, on the export job's own thread:
//
//   decoder (media::Decoder)      -> filter graph (setpts, fps, scale, turn;   job thread
//                                    graded: rate graph, render(), 2nd graph)
//   -> frame store (waiting frames, FrameStore; past the memory budget the    job thread
//      range is read twice, or spilled to disk when reversed)
//   -> palette builder (counts the colours of every frame)                    a worker, or the job thread
//   -> palette pipeline (maps each frame to the palette)                      a worker, or the job thread
//   -> GIF encoder and muxer -> part file, renamed over the destination       job thread
//   (the Best path: the held frames to BestGif and our own GifWriter)
//
// encode() runs the stages in order: open the source, build the graphs, open
// the output, read the range (twice past the budget), finish.
#include "render/encoder.h"

#include "common/error.h"
#include "common/ffmpeg.h"
#include "common/job_destination.h"
#include "common/speed.h"
#include "common/textfmt.h"
#include "media/convert.h"
#include "media/decoder.h"
#include "media/orient.h"
#include "render/best_gif.h"
#include "render/filter_graph.h"
#include "render/frame_budget.h"
#include "render/frame_spill.h"
#include "render/frame_store.h"
#include "render/palette_builder.h"
#include "render/palette_pipeline.h"
#include "settings/i18n.h"
#include "settings/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace morvane::render {

// ---------------------------------------------------------------- Settings

int Settings::colors() const {
    const long long c = round_even(24.0 + 232.0 * quality / 100.0);
    return static_cast<int>(std::clamp<long long>(c, 24, 256));
}

QString Settings::dither() const {
    if (quality >= 85) return QStringLiteral("sierra2_4a");
    if (quality >= 55) return QStringLiteral("bayer:bayer_scale=3");
    return QStringLiteral("bayer:bayer_scale=5");
}

long long Settings::estimate_bytes(double seconds) const {
    const long long frames = std::max<long long>(1, round_even(seconds / std::max(0.05, speed) * fps));
    const QString d = dither();
    double bpp = 0.15 + 0.25 * colors() / 256.0;
    if (d == QStringLiteral("sierra2_4a")) bpp += 0.03;
    if (d.endsWith(QStringLiteral("=3"))) bpp += 0.01;
    return static_cast<long long>(static_cast<double>(static_cast<long long>(width) * height * frames) * bpp);
}

// ----------------------------------------------------------------- Presets

int even(double n) {
    long long v = round_even(n);
    if (v % 2 != 0) v -= 1;
    return static_cast<int>(std::max<long long>(2, v));
}

QString Preset::spec() const { return QStringLiteral("%1p · %2 fps").arg(height).arg(shown(fps)); }

std::pair<int, int> Preset::out_size(int src_w, int src_h) const {
    if (src_w <= 0 || src_h <= 0) return {0, 0};
    const int h = std::min(height, src_h);
    return {even(static_cast<double>(src_w) * h / src_h), even(h)};
}

Settings Preset::settings(int src_w, int src_h) const {
    Settings s;
    s.fps = fps;
    s.quality = quality;
    const auto [w, h] = out_size(src_w, src_h);
    s.width = w;
    s.height = h;
    s.speed = 1.0;
    s.reverse = false;
    return s;
}

const std::vector<Preset>& PRESETS() {
    static const std::vector<Preset> presets = {
        {QStringLiteral("fhd"), "preset.high", 25.0, 1080, 90, "preset.high_note"},
        {QStringLiteral("hd"), "preset.medium", 12.5, 720, 70, "preset.medium_note"},
        {QStringLiteral("sd"), "preset.low", 12.5, 480, 55, "preset.low_note"},
    };
    return presets;
}

int nearest_fps_index(double fps) {
    int best = 0;
    for (int i = 1; i < static_cast<int>(FPS_STEPS.size()); ++i)
        if (std::abs(FPS_STEPS[i] - fps) < std::abs(FPS_STEPS[best] - fps)) best = i;
    return best;
}

const Preset& preset_by_key(const QString& key) {
    for (const Preset& p : PRESETS())
        if (p.key == key) return p;
    return PRESETS().front();
}

QString default_preset_key(const QString& stored) {
    for (const Preset& p : PRESETS())
        if (p.key == stored) return stored;
    return PRESETS().back().key;
}

QString suggest_name(const QString& src_path, const Settings& s) {
    const QString stem = QFileInfo(src_path).completeBaseName();
    QString tail;
    if (speed_changed(s.speed)) tail += QStringLiteral("_%1pc").arg(shortest(s.speed * 100.0));
    if (s.reverse) tail += QStringLiteral("_rev");
    return QStringLiteral("%1_%2p%3%4.gif").arg(stem).arg(s.height).arg(shortest(s.fps), tail);
}

// ------------------------------------------------------------ ExportThread

ExportThread::ExportThread(QString src_path, QString dst_path, double start, double duration, const Settings& settings,
                           QObject* parent)
    : ExportThread(std::move(src_path), std::move(dst_path), start, duration, settings, Grade{}, parent) {}

ExportThread::ExportThread(QString src_path, QString dst_path, double start, double duration, const Settings& settings,
                           const Grade& grade, QObject* parent)
    : Job("morvane-export", parent),
      _src(std::move(src_path)),
      _dst(std::move(dst_path)),
      _start(start),
      _duration(std::max(0.02, duration)),
      _settings(settings),
      _grade(grade.flat() ? std::nullopt : std::optional<Grade>(grade.copy())),
      _out_w(grade.out_size(settings.width, settings.height).first),
      _out_h(grade.out_size(settings.width, settings.height).second) {}

ExportThread::~ExportThread() = default;

int ExportThread::expected_frames() const {
    return static_cast<int>(
        std::max<long long>(1, round_even(_duration / std::max(0.05, _settings.speed) * _settings.fps)));
}

int bounce_frames(int n) { return n < 3 ? n : 2 * n - 2; }

int ExportThread::shown_frames() const {
    return _settings.bounce ? bounce_frames(expected_frames()) : expected_frames();
}

void ExportThread::emit_progress(int pct) {
    if (pct == _last_progress) return;
    _last_progress = pct;
    emit progress(pct);
}

// Everything FFmpeg holds during one run. Members are released in reverse
// order of declaration; the output is closed explicitly where the file's
// fate is decided (finished, abandoned on cancel, or failed).
struct ExportThread::Run {
    DestinationClaim* claim = nullptr;   // the job's claim on its destination (run())
    QString part;                        // the file being written, renamed over the destination when complete
    std::unique_ptr<media::Decoder> in;  // the source, its video stream and decoder
    AVRational in_tb{0, 1};
    std::int64_t stream_start = 0;  // the stream's first time stamp (its clock's zero)
    // The graph that ends in the palette stage: the whole plain graph, or
    // the second graph of the graded path.
    av::GraphPtr graph;
    AVFilterContext* src = nullptr;   // owned by graph
    AVFilterContext* sink = nullptr;  // owned by graph
    // Graded path only: the first graph (speed and frame rate) and the frames
    // that pass between the two graphs through render().
    av::GraphPtr pre_graph;
    AVFilterContext* pre_src = nullptr;   // owned by pre_graph
    AVFilterContext* pre_sink = nullptr;  // owned by pre_graph
    av::FramePtr pre_frame = av::make_frame();
    av::FramePtr baked = av::make_frame();
    av::SwsPtr to_rgb;
    std::int64_t baked_us = 0;  // running input stamp of baked frames, 1/1000000 s
    av::OutputPtr out;
    bool header_written = false;  // the muxer holds state that only its trailer frees
    av::CodecPtr enc;
    AVStream* out_stream = nullptr;  // owned by out
    AVRational rate{25, 1};
    AVRational pixel_aspect{0, 1};  // the GIF's pixel shape (0: not stated)
    av::FramePtr frame = av::make_frame();
    av::FramePtr filtered = av::make_frame();
    av::PacketPtr out_pkt = av::make_packet();
    // The job's own mapping (empty when the graph's paletteuse maps): the
    // frames wait here, as they would inside the filter, for the palette.
    std::optional<PaletteMapOptions> mapping;
    // The frames wait for the end of input in the store: the job maps them
    // itself, or the Best path writes them.
    bool hold = false;
    std::unique_ptr<GifWriter> gif;     // the Best path's output (in place of `out`)
    bool threaded = false;              // a second core: the palette and the mapping on workers
    std::unique_ptr<FrameStore> store;  // the memory of the waiting frames
    std::deque<av::FramePtr> waiting;
    // What the palette stage does with its frames (own mapping only): keep
    // them for the palette (one pass), count them only (the first of two
    // passes), map and write them as they come (the second), or put them on
    // disk (reversed, past the budget).
    Pass pass = Pass::one;
    // Reversed with the job's own mapping: the frames come first to last and
    // are counted and mapped last first, from the store or from the spill.
    bool reversing = false;
    std::unique_ptr<FrameSpill> spill;
    std::size_t budget = NO_FRAME_LIMIT;  // bytes the waiting frames may take
    long long counted = 0;                // frames given to the palette
    std::int64_t anchor = 0;              // the GIF frame grid's zero (open_source)
    // Last, so that their workers end first when a run is abandoned.
    std::unique_ptr<PaletteBuilder> palette;
    std::unique_ptr<PalettePipeline> pipeline;
};

namespace {

QString palettegen_options(const Settings& s) {
    return QStringLiteral("stats_mode=diff:max_colors=%1").arg(s.colors());
}

// setpts and fps after `last`; answers the fps filter. The GIF's frame grid
// is anchored on the range itself: setpts puts time stamp `anchor` at zero
// and applies the speed (it is left out when neither changes anything).
// Forward, `anchor` is the range's first frame and GIF frame k shows the
// source frame on screen at k ÷ rate ("up" rounding holds each frame until
// the next GIF frame time), so the first picture is the range's first frame,
// not the one after it. Reversed, `anchor` is the range's end and the grid
// counts back from it: GIF frame −k shows the frame on screen just before
// −(k − 1) ÷ rate ("down" rounding), so the reversed GIF opens on the range's
// last frame.
AVFilterContext* add_rate(AVFilterGraph* g, AVFilterContext* last, const Settings& s, std::int64_t anchor) {
    if (speed_changed(s.speed) || anchor != 0) {
        const QString shifted = anchor != 0 ? QStringLiteral("PTS-%1").arg(anchor) : QStringLiteral("PTS");
        const QString expr =
            speed_changed(s.speed) ? QStringLiteral("(%1)/%2").arg(shifted, shortest(s.speed)) : shifted;
        AVFilterContext* f = add_filter(g, "setpts", "speed", expr);
        link(last, 0, f, 0);
        last = f;
    }
    AVFilterContext* f = add_filter(
        g, "fps", "rate",
        shortest(s.fps) + (s.reverse ? QStringLiteral(":round=down") : QStringLiteral(":round=up:start_time=0")));
    link(last, 0, f, 0);
    return f;
}

// After `last`: reverse (only when asked and the graph maps), then the
// writing stage; answers the buffer sink. With `own_mapping` the sink takes the RGB32 frames, which
// the job maps itself (the palette is counted in a graph of its own);
// otherwise split into palettegen and paletteuse as the definition goes.
// `hold`: the frames leave the graph in RGB32 for the job to keep (its own
// mapping, the Best path); `job_reverses`: with its own mapping the job
// reverses the frames itself (take), where it can hold them within its
// budget or spill them to disk.
AVFilterContext* add_palette_stage(AVFilterGraph* g, AVFilterContext* last, const Settings& s, bool hold,
                                   bool job_reverses) {
    const bool own_mapping = hold;
    if (s.reverse && !job_reverses) {
        AVFilterContext* f = add_filter(g, "reverse", "reverse", QString());
        link(last, 0, f, 0);
        last = f;
    }
    if (own_mapping) {
        // RGB32 is what both palettegen and paletteuse take: the graph
        // converts to it at the same place either way.
        AVFilterContext* sink = add_sink(g, "out", AV_PIX_FMT_RGB32);
        link(last, 0, sink, 0);
        return sink;
    }
    // Every dither a preset or the quality gives has its own mapping, so the
    // paletteuse form runs only as the tests' reference (ExportTuning::own_mapping
    // false), which the own mapping must equal byte for byte.
    AVFilterContext* split = add_filter(g, "split", "split", QStringLiteral("2"));
    AVFilterContext* pgen = add_filter(g, "palettegen", "palettegen", palettegen_options(s));
    AVFilterContext* puse =
        add_filter(g, "paletteuse", "paletteuse", QStringLiteral("dither=%1:diff_mode=rectangle").arg(s.dither()));
    AVFilterContext* sink = add_filter(g, "buffersink", "out", QString());
    link(last, 0, split, 0);
    link(split, 0, puse, 0);
    link(split, 1, pgen, 0);
    link(pgen, 0, puse, 1);
    link(puse, 0, sink, 0);
    return sink;
}

// The shape of the GIF's pixels, which the encoder states in the screen
// descriptor's aspect byte: the source's own (`source`), carried through the
// graph to the GIF's size and upright turn as the scale and transpose filters
// carry it (`carried`, the shape the graph's end reports), and none (0) for a
// source that states none. The ffmpeg command's GIF says the same.
AVRational gif_pixel_aspect(AVRational source, AVRational carried) {
    if (source.num <= 0 || source.den <= 0 || carried.num <= 0 || carried.den <= 0) return {0, 1};
    return carried;
}

}  // namespace

void ExportThread::run() {
    DestinationClaim claim(_dst, _stop);
    Run r;
    r.claim = &claim;
    bool stopped = false;  // a cancellation was seen
    QString failure;
    try {
        encode(r);
    } catch (const Cancelled&) {
        stopped = true;
    } catch (const Error& e) {
        failure = e.report();
    } catch (const std::exception& e) {
        failure = QStringLiteral("Error: ") + QString::fromLocal8Bit(e.what());
    }
    if (stopped || !failure.isEmpty()) {
        // The workers first: each ends within one frame.
        r.pipeline.reset();
        r.palette.reset();
        // A failure while the cancel flag is set counts as cancelled.
        stopped = stopped || _stop.load();
        // Once cancelled, write nothing more: another job may already be
        // writing this path, so bytes still in the output buffer are dropped,
        // not flushed, and the output goes without encoder flush or trailer.
        if (stopped && r.out && r.out->pb) av::discard_unwritten(r.out->pb);
        // The GIF muxer frees the frame it holds back only in its trailer,
        // which goes to memory here: the file is removed anyway.
        if (r.header_written && r.out) av::end_into_memory(r.out.get());
        r.out.reset();
        if (r.gif) r.gif->abandon();
        r.gif.reset();
        r.in.reset();
        // A job that never opened its destination leaves whatever is there (an
        // earlier GIF the user chose to replace, say) untouched.
        claim.abandon();
        if (stopped)
            emit cancelled();
        else
            emit failed(failure);
        return;
    }
    // Once in place the new GIF stays, even when a cancel arrives now: the
    // file it replaced is gone, and removing this one would lose both.
    emit_progress(100);
    emit done(_dst, QFileInfo(_dst).size());
}

namespace {
// The failure of a range from which not one frame could be taken.
QString no_frames_text() { return i18n::t("enc.no_frames"); }
}  // namespace

void ExportThread::encode(Run& r) {
    auto check_cancel = [this] {
        if (_stop.load()) throw Cancelled{};
    };

    // 1. Source and decoder; how the palette stage runs (see ExportTuning).
    //    Bounce shows the held frames a second time, backwards, so it always
    //    takes the job's own mapping (the frames wait in the job, not the
    //    graph); the Best path holds its frames and quantizes them itself.
    _passes = 1;
    _spilled = false;
    open_source(r);
    if (!_settings.best && (_tuning.own_mapping || _settings.bounce))
        r.mapping = PaletteMapOptions::from_dither(_settings.dither());
    if (_settings.bounce && !_settings.best && !r.mapping)
        throw MediaError(QStringLiteral("bounce needs an ordered or sierra2_4a dither"));
    r.hold = r.mapping.has_value() || _settings.best;
    r.reversing = r.mapping && _settings.reverse;
    r.threaded = (_tuning.cores > 0 ? _tuning.cores : QThread::idealThreadCount()) > 1;

    // 2. The filter graph(s), configured once before any frame is pushed.
    build_graphs(r);
    if (r.hold) {
        const int w = av_buffersink_get_w(r.sink), h = av_buffersink_get_h(r.sink);
        r.store = std::make_unique<FrameStore>(w, h);
        // Frames are kept until they would pass the budget; from there on
        // they are only counted and the range is read twice (take).
        r.budget = _tuning.frame_memory != 0 ? _tuning.frame_memory : frame_memory_budget();
        if (r.mapping)
            r.palette = std::make_unique<PaletteBuilder>(
                _settings.colors(), std::size_t(w) * std::size_t(h) * std::size_t(expected_frames()), _stop,
                r.threaded);
    }

    // 3. Output rate as a fraction with a denominator of at most 1000.
    r.rate = av_d2q(_settings.fps, 1000);
    if (r.rate.num <= 0 || r.rate.den <= 0) throw MediaError(QStringLiteral("invalid frame rate"));

    // 4. The destination: gif muxer with the settings' loop count, one pal8
    //    stream; on the Best path our own writer (the screen is written with
    //    the palette). Either writes a part file of the job's own beside the
    //    destination, renamed over it only once complete (step 10).
    if (_settings.best) {
        r.part = r.claim->part_path();
        r.claim->writing(r.part);
        r.gif = std::make_unique<GifWriter>(r.part, std::clamp(_settings.loop, -1, 65535));
    } else {
        AVFormatContext* oc = nullptr;
        const QByteArray dst8 = _dst.toUtf8();
        av::check(avformat_alloc_output_context2(&oc, nullptr, "gif", dst8.constData()), "gif muxer");
        r.out.reset(oc);
        const AVCodec* gif = avcodec_find_encoder(AV_CODEC_ID_GIF);
        if (!gif) throw MediaError(QStringLiteral("the GIF encoder is missing"));
        r.out_stream = avformat_new_stream(oc, nullptr);
        if (!r.out_stream) throw MediaError(QStringLiteral("out of memory"));
        r.enc.reset(avcodec_alloc_context3(gif));
        if (!r.enc) throw MediaError(QStringLiteral("out of memory"));
        r.enc->width = _out_w;
        r.enc->height = _out_h;
        r.enc->pix_fmt = AV_PIX_FMT_PAL8;
        r.enc->time_base = av_inv_q(r.rate);
        r.enc->framerate = r.rate;
        r.enc->sample_aspect_ratio = r.pixel_aspect;
        r.out_stream->sample_aspect_ratio = r.pixel_aspect;
        av::check(avcodec_open2(r.enc.get(), gif, nullptr), "gif encoder");
        av::check(avcodec_parameters_from_context(r.out_stream->codecpar, r.enc.get()));
        r.out_stream->time_base = r.enc->time_base;
        r.part = r.claim->part_path();
        r.claim->writing(r.part);
        const QByteArray part8 = r.part.toUtf8();
        const int rc = avio_open(&oc->pb, part8.constData(), AVIO_FLAG_WRITE);
        if (rc < 0) throw FileError(av::error_text(rc));
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "loop", QByteArray::number(std::clamp(_settings.loop, -1, 65535)).constData(), 0);
        const int hr = avformat_write_header(oc, &opts);
        av_dict_free(&opts);
        av::check(hr, "gif header");
        r.header_written = true;
    }

    read_range(r, true);
    if (r.pass == Pass::count) {
        // The second pass: the palette of every frame counted, the source read
        // again from the start, each frame mapped and written as it comes.
        if (r.counted == 0) throw MediaError(no_frames_text());
        const std::optional<std::array<std::uint32_t, 256>> palette = r.palette->palette();
        if (!palette || _stop.load()) throw Cancelled{};
        r.palette.reset();
        r.pipeline = std::make_unique<PalettePipeline>(palette->data(), *r.mapping, _stop, r.threaded);
        r.pass = Pass::write;
        _passes = 2;
        r.src = r.sink = r.pre_src = r.pre_sink = nullptr;
        r.graph.reset();
        r.pre_graph.reset();
        r.in.reset();
        open_source(r);
        build_graphs(r);
        read_range(r, false);
    }
    if (_written == 0) throw MediaError(no_frames_text());

    // 10. Finish the file.
    check_cancel();
    if (r.gif) {
        r.gif->finish();
        r.gif.reset();
    } else {
        // One frame period on every packet: the muxer's delay for the last frame.
        media::encode_and_write(r.enc.get(), r.out.get(), r.out_stream, nullptr, r.out_pkt.get(), 1, "gif encoder");
        const int trailer_rc = av_write_trailer(r.out.get());
        r.header_written = false;  // the trailer ran, whatever it answered: it is not run again
        av::check(trailer_rc, "write");
        const int close_rc = avio_closep(&r.out->pb);
        r.out.reset();
        if (close_rc < 0) throw FileError(av::error_text(close_rc));
    }
    r.in.reset();
    QString rename_error;
    if (!r.claim->commit(r.part, _stop, rename_error)) {
        if (rename_error.isEmpty()) throw Cancelled{};
        throw FileError(rename_error);
    }
}

// The source and its decoder (automatic frame and slice threads), at its start.
void ExportThread::open_source(Run& r) {
    r.in = std::make_unique<media::Decoder>(_src, &_stop, _tuning.decode_threads);
    AVStream* st = r.in->stream();
    r.in_tb = st->time_base;
    r.stream_start = r.in->start();
    // The zero of the GIF's frame grid as a time stamp: the range's start, or
    // its end for a reversed GIF (see add_rate).
    r.anchor = r.stream_start + std::llround((_settings.reverse ? _start + _duration : _start) / av_q2d(r.in_tb));
    const AVCodecContext* dec = r.in->codec();
    // A stream whose pictures could not be read even once while probing has
    // no known picture format: no frame of any range will decode.
    if (dec->pix_fmt == AV_PIX_FMT_NONE || dec->width <= 0 || dec->height <= 0) throw MediaError(no_frames_text());
}

void ExportThread::build_graphs(Run& r) {
    // Frames leave the graph upright: the output size is the upright one.
    AVStream* st = r.in->stream();
    const AVCodecContext* dec = r.in->codec();
    const std::int64_t anchor = r.anchor;
    const media::Orientation turn = media::orientation_of(st);
    if (!_grade) {
        r.graph = new_graph();
        AVFilterGraph* g = r.graph.get();
        r.src = add_buffer_source(g, dec->width, dec->height, dec->pix_fmt, st->time_base, dec->sample_aspect_ratio,
                                  st->avg_frame_rate);
        AVFilterContext* last = add_rate(g, r.src, _settings, anchor);
        // Scaled in the stored shape, then turned: the turn moves the fewest
        // pixels there, after the rate filter has dropped what the GIF skips.
        const QSize stored = turn.display_size(QSize(_out_w, _out_h));
        AVFilterContext* size = add_filter(
            g, "scale", "size", QStringLiteral("%1:%2:flags=lanczos").arg(stored.width()).arg(stored.height()));
        link(last, 0, size, 0);
        r.sink = add_palette_stage(g, media::add_orientation(g, size, turn), _settings, r.hold, r.reversing);
        av::check(avfilter_graph_config(g, nullptr), "filter graph");
        r.pixel_aspect = gif_pixel_aspect(dec->sample_aspect_ratio, av_buffersink_get_sample_aspect_ratio(r.sink));
    } else {
        // First graph: speed, frame rate and the upright turn; frames leave it
        // at the source's upright size.
        r.pre_graph = new_graph();
        AVFilterGraph* pre = r.pre_graph.get();
        r.pre_src = add_buffer_source(pre, dec->width, dec->height, dec->pix_fmt, st->time_base,
                                      dec->sample_aspect_ratio, st->avg_frame_rate);
        r.pre_sink = add_filter(pre, "buffersink", "pre_out", QString());
        link(media::add_orientation(pre, add_rate(pre, r.pre_src, _settings, anchor), turn), 0, r.pre_sink, 0);
        av::check(avfilter_graph_config(pre, nullptr), "filter graph");
        // render() takes the whole upright frame to the GIF's size, as a scale
        // would; a trimmed crop, only its window.
        const AVRational upright = av_buffersink_get_sample_aspect_ratio(r.pre_sink);
        const Grade::Box box = _grade->crop_box();
        const AVRational window = _grade->trims() ? av_d2q(box.w / box.h, 1 << 20) : AVRational{1, 1};
        r.pixel_aspect = gif_pixel_aspect(dec->sample_aspect_ratio,
                                          av_mul_q(av_mul_q(AVRational{_out_h * av_buffersink_get_w(r.pre_sink),
                                                                       _out_w * av_buffersink_get_h(r.pre_sink)},
                                                            upright),
                                                   window));
        // Second graph: the rendered frames, at GIF size, to the palette stage.
        r.graph = new_graph();
        AVFilterGraph* g = r.graph.get();
        r.src = add_buffer_source(g, _out_w, _out_h, AV_PIX_FMT_RGB24, AVRational{1, 1000000}, AVRational{1, 1},
                                  AVRational{0, 1});
        r.sink = add_palette_stage(g, r.src, _settings, r.hold, r.reversing);
        av::check(avfilter_graph_config(g, nullptr), "filter graph");
    }
}

// Reads the range from the source just opened through the graphs just built,
// to the end of input: every frame the palette stage is given goes where the
// pass says (take). `first`: the one pass, or the first of two; a second
// pass neither reports reading progress nor the stage, which the first did.
void ExportThread::read_range(Run& r, bool first) {
    auto check_cancel = [this] {
        if (_stop.load()) throw Cancelled{};
    };
    _skipped = 0;
    r.baked_us = 0;

    // 5. Seek to the key frame at or before start - 0.5 s (the tuning's lead,
    //    on the stream's clock). The key frame's packet, when the seek hands
    //    one back, is decoded first.
    const double seek_to = std::max(0.0, _start - std::max(0.0, _tuning.seek_lead));
    if (seek_to > 0.0) r.in->seek_seconds(seek_to);

    // 6. The window of frames to take.
    AVStream* st = r.in->stream();
    const double end = _start + _duration;
    const AVRational src_rate =
        st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : AVRational{25, 1};
    // Half a millisecond: room for the rounding of a range's ends into
    // seconds and back, and far shorter than any real frame, so a range whose
    // ends are the frame table's own stamps takes exactly its frames, however
    // short the first or the last one is.
    constexpr double eps = 0.0005;
    const double tb = av_q2d(r.in_tb);
    // One source frame in stream ticks: numbers frames that carry no time stamp
    // and gives the last frame of the range its period.
    const std::int64_t frame_ticks = std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(src_rate), r.in_tb));
    std::int64_t next_synth = r.stream_start;
    std::int64_t first_fed = AV_NOPTS_VALUE;
    std::int64_t last_fed = AV_NOPTS_VALUE;
    std::int64_t stopped_at = AV_NOPTS_VALUE;  // the first frame at or after the range's end
    // The latest frame that starts at or before the range's start: it is on
    // screen at the start (and so the range's first frame) unless a later one
    // also starts by then. Held until the next frame tells which.
    av::FramePtr held = av::make_frame();
    bool holding = false;
    const std::int64_t start_ts = r.stream_start + std::llround(_start / tb);

    auto feed = [&](AVFrame* f) {
        if (first_fed == AV_NOPTS_VALUE) first_fed = f->pts;
        last_fed = f->pts;
        const double at = static_cast<double>(f->pts - r.stream_start) * tb;
        if (_grade) {
            av::check(av_buffersrc_add_frame_flags(r.pre_src, f, 0), "filter input");
            pass_graded(r);
        } else {
            av::check(av_buffersrc_add_frame_flags(r.src, f, 0), "filter input");
        }
        drain(r, false);
        if (!first) return;  // the writing reports progress on a second pass
        const int pct = std::clamp(static_cast<int>((at - _start) / _duration * FEED_SHARE), 0, FEED_SHARE);
        emit_progress(pct);
    };

    // Frames nothing will show are not decoded when no other frame refers to
    // them (see skippable_frame); the decoder is told packet by packet.
    std::set<std::int64_t> seen;  // time stamps of the stream's packets read so far
    const std::int64_t anchor = r.anchor;
    const double speed = speed_changed(_settings.speed) ? _settings.speed : 1.0;
    const AVRational gif_tb = av_inv_q(r.rate);
    const auto rounding = _settings.reverse ? AV_ROUND_DOWN : AV_ROUND_UP;
    // The GIF frame-grid step of a source time stamp as the frame-rate filter
    // computes it, widened by the tick that setpts' truncation may take.
    const auto grid = [&](std::int64_t pts, bool upper) {
        const double t = static_cast<double>(pts - anchor) / speed;
        const auto ticks = static_cast<std::int64_t>(upper ? std::ceil(t) + 1 : std::floor(t) - 1);
        return av_rescale_q_rnd(ticks, r.in_tb, gif_tb, rounding);
    };
    r.in->set_packet_hooks(
        [&](const AVPacket& pkt) {
            bool skip = false;
            if (_tuning.skip_unseen && pkt.pts != AV_NOPTS_VALUE) {
                const auto later = seen.upper_bound(pkt.pts);
                if (later != seen.end()) {
                    const double at = static_cast<double>(pkt.pts - r.stream_start) * tb;
                    const double next_at = static_cast<double>(*later - r.stream_start) * tb;
                    // Before the range: a later frame still before its start
                    // takes this one's place as the frame on screen there.
                    const bool replaced = next_at <= _start + eps;
                    // Inside it: a later frame that will be fed falls on the
                    // same GIF frame or an earlier one, so the frame-rate
                    // filter drops this one. Never the first frame fed, which
                    // the filter may repeat back to the grid's start.
                    const bool dropped = at > _start + eps && next_at < end - eps &&
                                         (holding || first_fed != AV_NOPTS_VALUE) &&
                                         grid(*later, true) <= grid(pkt.pts, false);
                    skip = replaced || dropped;
                }
                seen.insert(pkt.pts);
            }
            r.in->codec()->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            if (skip) ++_skipped;
        },
        {});

    // 7. Decode and feed, under the one reading rule (media/decoder.h).
    r.in->set_stop([this] { return _stop.load(); });
    while (r.in->next(r.frame.get()) == media::Decoder::Next::Frame) {
        check_cancel();
        AVFrame* f = r.frame.get();
        if (f->pts == AV_NOPTS_VALUE) f->pts = f->best_effort_timestamp;
        // A stream without time stamps is counted at its frame rate from its
        // start, so its range is still a range (and the frame-rate filter
        // still sees time move).
        if (f->pts == AV_NOPTS_VALUE) f->pts = next_synth;
        next_synth = f->pts + frame_ticks;
        const double at = static_cast<double>(f->pts - r.stream_start) * tb;
        if (at <= _start + eps) {
            av_frame_unref(held.get());
            av_frame_move_ref(held.get(), f);
            holding = true;
            continue;
        }
        if (holding) {
            holding = false;
            feed(held.get());
        }
        if (at >= end - eps) {
            stopped_at = f->pts;
            av_frame_unref(f);
            break;
        }
        feed(f);
    }
    // The stream ended on a frame held at the start: it belongs to the range
    // while it is still on screen there (one average interval).
    if (holding && held->pts + frame_ticks > start_ts) feed(held.get());
    av_frame_unref(held.get());

    check_cancel();

    // 8-9. Palette and writing.
    if (first) emit stage(QString::fromLatin1(STAGE_PALETTE));
    // End of input carries the time at which the last frame ends, so the
    // frame-rate filter gives that frame its period instead of dropping it.
    // When a frame at or after the range's end stopped the reading, the last
    // frame lasts until that frame: on a variable-rate clip it may be far
    // longer than the average interval. When the stream ran out, its last
    // frame is given one average interval. Either way not past the range's
    // end, and never less than one GIF frame after the first frame.
    std::int64_t end_ts = AV_NOPTS_VALUE;
    if (last_fed != AV_NOPTS_VALUE) {
        const std::int64_t range_end = r.stream_start + static_cast<std::int64_t>(std::llround(end / tb));
        const std::int64_t one_gif_frame =
            static_cast<std::int64_t>(std::ceil(std::max(0.05, _settings.speed) / _settings.fps / tb));
        const std::int64_t last_ends =
            stopped_at != AV_NOPTS_VALUE ? std::max(stopped_at, last_fed + 1) : last_fed + frame_ticks;
        end_ts = std::max(std::min(last_ends, range_end), first_fed + one_gif_frame);
    }
    AVFilterContext* rate_in = _grade ? r.pre_src : r.src;
    if (end_ts != AV_NOPTS_VALUE)
        av::check(av_buffersrc_close(rate_in, end_ts, 0), "filter end");
    else
        av::check(av_buffersrc_add_frame_flags(rate_in, nullptr, 0), "filter end");
    if (_grade) {
        pass_graded(r);
        av::check(av_buffersrc_add_frame_flags(r.src, nullptr, 0), "filter end");
    }
    drain(r, true);
}

void ExportThread::drain(Run& r, bool counting) {
    for (;;) {
        if (_stop.load()) throw Cancelled{};
        const int rc = av_buffersink_get_frame(r.sink, r.filtered.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        av::check(rc, "filter output");
        if (_stop.load()) {
            av_frame_unref(r.filtered.get());
            throw Cancelled{};
        }
        if (r.mapping) {
            take(r, r.filtered.get());
            av_frame_unref(r.filtered.get());
            continue;
        }
        if (r.hold) {  // the Best path: every frame kept, quantized at the end
            // Kept in the store's memory; the graph's buffer goes back to its pool.
            r.waiting.push_back(r.store->keep(r.filtered.get()));
            av_frame_unref(r.filtered.get());
            check_whole_range(r);
            continue;
        }
        write_frame(r, r.filtered.get(), counting);
        av_frame_unref(r.filtered.get());
    }
    if (!counting || !r.hold) return;
    if (_settings.best) {
        write_best(r);
        return;
    }
    if (r.pass == Pass::one) {
        if (r.reversing) {  // every frame is here: count them last first
            std::reverse(r.waiting.begin(), r.waiting.end());
            for (const av::FramePtr& f : r.waiting) {
                if (_stop.load()) throw Cancelled{};
                r.palette->add(f.get());
                ++r.counted;
            }
        }
        write_mapped(r);
    }
    if (r.pass == Pass::write) {
        r.pipeline->close();
        write_rest(r);
    }
    if (r.pass == Pass::spill) write_spilled(r);
}

namespace {
// Frames the palette worker may have still to count on a pass that keeps
// none, and frames given to the mapping and not yet written on a second
// pass: what they hold is the fixed part of a render's memory.
constexpr std::size_t COUNT_QUEUE = 4;
constexpr std::size_t MAP_IN_FLIGHT = 4;
}  // namespace

// Bounce and the Best path need every frame of the range at once: past the
// memory budget they are refused with an out-of-memory failure (which the
// window and the command line explain: a shorter range or a smaller size).
void ExportThread::check_whole_range(const Run& r) const {
    if (!_settings.bounce && !_settings.best) return;
    if (double(r.waiting.size()) * double(r.store->frame_bytes()) <= double(r.budget)) return;
    throw MediaError(
        QStringLiteral("out of memory: the range's frames pass the memory budget of %1 MiB").arg(r.budget >> 20));
}

// One frame of the palette stage (RGB32, in GIF order), as the pass goes.
void ExportThread::take(Run& r, const AVFrame* frame) {
    switch (r.pass) {
        case Pass::one: {
            // Counted now (reversed: at the end), mapped once the palette exists.
            // Kept in the store's memory; the graph's buffer goes back to its pool.
            av::FramePtr f = r.store->keep(frame);
            if (!r.reversing) {
                r.palette->add(f.get());
                ++r.counted;
            }
            r.waiting.push_back(std::move(f));
            // Past the budget: the frames kept so far are counted already; they
            // go, and the range is read a second time to map and write them.
            // Reversed, they wait on disk instead.
            if (double(r.waiting.size()) * double(r.store->frame_bytes()) > double(r.budget)) {
                check_whole_range(r);  // bounce shows them all twice: no second pass
                if (r.reversing)
                    spill_waiting(r);
                else
                    count_only(r);
            }
            break;
        }
        case Pass::spill:
            r.spill->put(frame);
            break;
        case Pass::count:
            r.palette->add(frame);
            ++r.counted;
            break;
        case Pass::write:
            r.pipeline->push(frame);
            write_over(r, MAP_IN_FLIGHT);
            break;
    }
}

// From now on the frames are only counted, and the range read a second time.
void ExportThread::count_only(Run& r) {
    r.pass = Pass::count;
    r.waiting.clear();
    r.store.reset();  // its blocks go once the palette worker has counted their frames
    r.palette->limit_queue(COUNT_QUEUE);
}

// Reversed, past the budget: the frames kept so far, and all that follow,
// wait compressed in a file of the cache folder.
void ExportThread::spill_waiting(Run& r) {
    r.spill = std::make_unique<FrameSpill>(settings::folders().CACHE_DIR, r.store->width(), r.store->height());
    for (const av::FramePtr& f : r.waiting) {
        if (_stop.load()) throw Cancelled{};
        r.spill->put(f.get());
    }
    r.waiting.clear();
    r.store.reset();
    r.pass = Pass::spill;
    _spilled = true;
    r.palette->limit_queue(COUNT_QUEUE);
}

// The end of spilled frames: read back last first to count the palette, and
// last first again to map and write them.
void ExportThread::write_spilled(Run& r) {
    const std::size_t n = r.spill->size();
    for (std::size_t i = n; i-- > 0;) {
        if (_stop.load()) throw Cancelled{};
        const av::FramePtr f = r.spill->get(i);
        r.palette->add(f.get());
        ++r.counted;
    }
    const std::optional<std::array<std::uint32_t, 256>> palette = r.palette->palette();
    if (!palette || _stop.load()) throw Cancelled{};
    r.palette.reset();
    r.pipeline = std::make_unique<PalettePipeline>(palette->data(), *r.mapping, _stop, r.threaded);
    for (std::size_t i = n; i-- > 0;) {
        if (_stop.load()) throw Cancelled{};
        const av::FramePtr f = r.spill->get(i);
        r.pipeline->push(f.get());
        write_over(r, MAP_IN_FLIGHT);
    }
    r.pipeline->close();
    write_rest(r);
    r.spill.reset();
}

// Writes mapped frames until no more than `most` are in flight.
void ExportThread::write_over(Run& r, std::size_t most) {
    while (r.pipeline->in_flight() > most) {
        if (_stop.load()) throw Cancelled{};
        const av::FramePtr f = r.pipeline->next();
        if (_stop.load()) throw Cancelled{};
        if (!f) throw MediaError(QStringLiteral("palette mapping: a frame went missing"));
        write_frame(r, f.get(), true);
    }
}

namespace {

// Bounce: the held frames again, backwards, without repeating the turning
// frames. The way back shares their pixels: no second decode, no copy.
template <class Frames>
void add_way_back(Frames& frames) {
    const std::size_t n = frames.size();
    for (std::size_t i = n >= 3 ? n - 1 : 0; i-- > 1;) {
        AVFrame* back = av_frame_clone(frames[i].get());
        if (!back) throw MediaError(QStringLiteral("out of memory"));
        frames.emplace_back(back);
    }
}

}  // namespace

// The end of the frames on the Best path: every waiting frame quantized and
// written by our own writer.
void ExportThread::write_best(Run& r) {
    if (r.waiting.empty()) return;  // no frame: the caller reports it
    if (_settings.bounce) add_way_back(r.waiting);
    const int cores = _tuning.cores > 0 ? _tuning.cores : QThread::idealThreadCount();
    BestGif best(_out_w, _out_h, _settings.quality, r.rate, _stop, r.threaded ? std::min(cores, 8) : 1);
    best.write(r.waiting, *r.gif, [this] { count_written(); });
}

// The end of the frames: the palette, then every waiting frame mapped (on
// a worker beside the encoder when there is a second core) and written.
void ExportThread::write_mapped(Run& r) {
    if (r.waiting.empty()) return;  // no frame, no palette: the caller reports it
    const std::optional<std::array<std::uint32_t, 256>> palette = r.palette->palette();
    if (!palette || _stop.load()) throw Cancelled{};
    r.palette.reset();
    if (_settings.bounce) add_way_back(r.waiting);
    r.pipeline =
        std::make_unique<PalettePipeline>(std::move(r.waiting), palette->data(), *r.mapping, _stop, r.threaded);
    write_rest(r);
}

// Every frame the pipeline still has, written in order.
void ExportThread::write_rest(Run& r) {
    for (;;) {
        if (_stop.load()) throw Cancelled{};
        const av::FramePtr f = r.pipeline->next();
        if (_stop.load()) throw Cancelled{};
        if (!f) break;
        write_frame(r, f.get(), true);
    }
    r.pipeline.reset();
}

// Encodes and writes one GIF frame, one frame period after the last.
void ExportThread::write_frame(Run& r, AVFrame* frame, bool counting) {
    frame->pts = _next_pts++;
    // One frame period on every packet: the muxer's delay for the last frame.
    media::encode_and_write(r.enc.get(), r.out.get(), r.out_stream, frame, r.out_pkt.get(), 1, "gif encoder");
    if (counting) count_written();
}

void ExportThread::count_written() {
    ++_written;
    const int pct =
        FEED_SHARE + static_cast<int>(std::min(89.0, static_cast<double>(_written) / shown_frames() * 90.0));
    _last_progress = pct;
    emit progress(pct);
}

// Graded path: every frame the first graph has ready goes through render()
// and into the second graph.
void ExportThread::pass_graded(Run& r) {
    for (;;) {
        if (_stop.load()) throw Cancelled{};
        const int rc = av_buffersink_get_frame(r.pre_sink, r.pre_frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
        av::check(rc, "filter output");
        if (_stop.load()) throw Cancelled{};
        bake(r, r.pre_frame.get());
        av_frame_unref(r.pre_frame.get());
    }
}

// One frame through the shared renderer: to 24-bit RGB at its own size,
// render() to the GIF size, back into a new RGB24 frame for the palette stage.
void ExportThread::bake(Run& r, AVFrame* frame) {
    const QImage rgb = media::frame_to_rgb(frame, 0, 0, r.to_rgb);
    if (rgb.isNull()) throw MediaError(QStringLiteral("a frame could not be converted to RGB"));
    QImage img = render(rgb, *_grade, _out_w, _out_h);
    if (img.format() != QImage::Format_RGB888) img = img.convertToFormat(QImage::Format_RGB888);
    if (img.width() != _out_w || img.height() != _out_h)
        throw MediaError(QStringLiteral("out of memory while rendering a frame"));

    AVFrame* b = r.baked.get();
    av_frame_unref(b);
    b->format = AV_PIX_FMT_RGB24;
    b->width = _out_w;
    b->height = _out_h;
    av::check(av_frame_get_buffer(b, 0), "frame");
    const std::size_t row = static_cast<std::size_t>(_out_w) * 3;  // image rows may be longer
    for (int y = 0; y < _out_h; ++y)
        std::memcpy(b->data[0] + static_cast<std::ptrdiff_t>(y) * b->linesize[0], img.constScanLine(y), row);
    b->pts = r.baked_us;
    r.baked_us += 1000;  // 1 ms apart: only the order matters, the drain renumbers
    av::check(av_buffersrc_add_frame_flags(r.src, b, 0), "filter input");
}

}  // namespace morvane::render
