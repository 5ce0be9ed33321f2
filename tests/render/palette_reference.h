#pragma once
// FFmpeg's own palette filters run through libavfilter, the reference that
// render::PaletteMapper is held to: frames of a clip decoded and filtered to
// RGB32, the palette `palettegen` builds from them, and the indexes and
// palette `paletteuse` writes for them. Shared by the palette mapping tests
// and its benchmark; throws MediaError when FFmpeg fails.
#include "common/ffmpeg.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace palette_reference {

namespace av = morvane::av;
using morvane::MediaError;

// Frames of one size, each packed: width x height words 0xAARRGGBB.
struct Clip {
    int width = 0, height = 0;
    std::vector<std::vector<std::uint32_t>> frames;
};

// What paletteuse wrote for one frame: packed indexes and the frame's palette.
struct Mapped {
    std::vector<std::uint8_t> indexes;
    std::array<std::uint32_t, 256> palette{};
};

inline av::FramePtr rgb32_frame(const std::vector<std::uint32_t>& pixels, int w, int h, std::int64_t pts) {
    av::FramePtr f = av::make_frame();
    f->format = AV_PIX_FMT_RGB32;
    f->width = w;
    f->height = h;
    f->pts = pts;
    av::check(av_frame_get_buffer(f.get(), 0), "frame");
    for (int y = 0; y < h; ++y)
        std::memcpy(f->data[0] + std::ptrdiff_t{y} * f->linesize[0], pixels.data() + std::ptrdiff_t{y} * w,
                    std::size_t(w) * 4);
    return f;
}

inline std::vector<std::uint32_t> packed(const AVFrame* f) {
    std::vector<std::uint32_t> out(std::size_t(f->width) * std::size_t(f->height));
    for (int y = 0; y < f->height; ++y)
        std::memcpy(out.data() + std::ptrdiff_t{y} * f->width, f->data[0] + std::ptrdiff_t{y} * f->linesize[0],
                    std::size_t(f->width) * 4);
    return out;
}

inline AVFilterContext* make_filter(AVFilterGraph* g, const char* filter, const char* name, const QString& args) {
    AVFilterContext* ctx = nullptr;
    const QByteArray a = args.toUtf8();
    av::check(avfilter_graph_create_filter(&ctx, avfilter_get_by_name(filter), name,
                                           args.isEmpty() ? nullptr : a.constData(), nullptr, g),
              filter);
    return ctx;
}

inline AVFilterContext* rgb32_source(AVFilterGraph* g, const char* name, int w, int h) {
    return make_filter(g, "buffer", name,
                       QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/25:pixel_aspect=1/1")
                           .arg(w)
                           .arg(h)
                           .arg(int(AV_PIX_FMT_RGB32)));
}

// Pulls every frame the sink has ready (all of them once the graph has seen
// the end of its inputs) and hands each to `take`.
template <class Take>
void drain(AVFilterContext* sink, Take take) {
    for (;;) {
        av::FramePtr f = av::make_frame();
        const int rc = av_buffersink_get_frame(sink, f.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
        av::check(rc, "buffersink");
        take(f.get());
    }
}

// Every frame of the first video stream of `path`, through `filters` (a
// filter chain such as "fps=12.5,scale=540:360:flags=lanczos", or "null"),
// converted to RGB32 as the palette filters take it. At most `max_frames`.
inline Clip decode(const QString& path, const QString& filters, int max_frames = 1 << 30) {
    av::VideoInput v = av::open_video(path);
    const AVStream* st = v.fmt->streams[v.stream];
    av::CodecPtr dec = av::open_decoder(v.fmt.get(), v.stream);
    av::GraphPtr g(avfilter_graph_alloc());
    if (!g) throw MediaError(QStringLiteral("out of memory"));
    AVRational sar = dec->sample_aspect_ratio.num > 0 ? dec->sample_aspect_ratio : AVRational{1, 1};
    AVFilterContext* src =
        make_filter(g.get(), "buffer", "in",
                    QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7:frame_rate=%8/%9")
                        .arg(dec->width)
                        .arg(dec->height)
                        .arg(int(dec->pix_fmt))
                        .arg(st->time_base.num)
                        .arg(st->time_base.den)
                        .arg(sar.num)
                        .arg(sar.den)
                        .arg(st->avg_frame_rate.num)
                        .arg(std::max(1, st->avg_frame_rate.den)));
    AVFilterContext* sink = make_filter(g.get(), "buffersink", "out", QString());
    {
        av::InOutPtr outs(avfilter_inout_alloc()), ins(avfilter_inout_alloc());
        if (!outs || !ins) throw MediaError(QStringLiteral("out of memory"));
        outs->name = av_strdup("in");
        outs->filter_ctx = src;
        ins->name = av_strdup("out");
        ins->filter_ctx = sink;
        AVFilterInOut* o = outs.release();
        AVFilterInOut* i = ins.release();
        const QByteArray chain = (filters + QStringLiteral(",format=bgra")).toUtf8();
        const int rc = avfilter_graph_parse_ptr(g.get(), chain.constData(), &i, &o, nullptr);
        avfilter_inout_free(&i);
        avfilter_inout_free(&o);
        av::check(rc, "filter chain");
    }
    av::check(avfilter_graph_config(g.get(), nullptr), "filter graph");

    Clip clip;
    auto take = [&](AVFrame* f) {
        if (int(clip.frames.size()) >= max_frames) return;
        clip.width = f->width;
        clip.height = f->height;
        clip.frames.push_back(packed(f));
    };
    av::FramePtr frame = av::make_frame();
    auto receive = [&] {
        for (;;) {
            const int rc = avcodec_receive_frame(dec.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            av::check(rc, "decoder");
            frame->pts = frame->best_effort_timestamp;
            av::check(av_buffersrc_add_frame(src, frame.get()), "buffer");
            drain(sink, take);
        }
    };
    av::PacketPtr pkt = av::make_packet();
    while (int(clip.frames.size()) < max_frames && av_read_frame(v.fmt.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == v.stream) {
            const int rc = avcodec_send_packet(dec.get(), pkt.get());
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) av::check(rc, "decoder");
        }
        av_packet_unref(pkt.get());
        receive();
    }
    avcodec_send_packet(dec.get(), nullptr);
    receive();
    av::check(av_buffersrc_add_frame(src, nullptr), "buffer");
    drain(sink, take);
    return clip;
}

// The palette `palettegen` builds from the frames with `options`
// ("stats_mode=diff:max_colors=186").
inline std::array<std::uint32_t, 256> palettegen(const Clip& clip, const QString& options) {
    av::GraphPtr g(avfilter_graph_alloc());
    if (!g) throw MediaError(QStringLiteral("out of memory"));
    AVFilterContext* src = rgb32_source(g.get(), "in", clip.width, clip.height);
    AVFilterContext* gen = make_filter(g.get(), "palettegen", "gen", options);
    AVFilterContext* sink = make_filter(g.get(), "buffersink", "out", QString());
    av::check(avfilter_link(src, 0, gen, 0), "link");
    av::check(avfilter_link(gen, 0, sink, 0), "link");
    av::check(avfilter_graph_config(g.get(), nullptr), "filter graph");
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
        av::FramePtr f = rgb32_frame(clip.frames[i], clip.width, clip.height, std::int64_t(i));
        av::check(av_buffersrc_add_frame(src, f.get()), "buffer");
    }
    av::check(av_buffersrc_add_frame(src, nullptr), "buffer");
    std::array<std::uint32_t, 256> palette{};
    bool got = false;
    drain(sink, [&](AVFrame* f) {
        const std::vector<std::uint32_t> p = packed(f);
        std::copy(p.begin(), p.begin() + 256, palette.begin());
        got = true;
    });
    if (!got) throw MediaError(QStringLiteral("palettegen gave no palette"));
    return palette;
}

// A paletteuse graph fed with ready frames: `prepare` makes the frames (owned
// by the caller until `run` hands them over), `run` pushes them and the
// palette and collects what comes out. Split in two so that a benchmark can
// time the filter alone.
class PaletteUse {
public:
    PaletteUse(int w, int h, const std::array<std::uint32_t, 256>& palette, const QString& options)
        : _w(w), _h(h), _palette(palette) {
        _graph.reset(avfilter_graph_alloc());
        if (!_graph) throw MediaError(QStringLiteral("out of memory"));
        AVFilterGraph* g = _graph.get();
        _src = rgb32_source(g, "in", w, h);
        _pal = rgb32_source(g, "pal", 16, 16);
        AVFilterContext* use = make_filter(g, "paletteuse", "use", options);
        _sink = make_filter(g, "buffersink", "out", QString());
        av::check(avfilter_link(_src, 0, use, 0), "link");
        av::check(avfilter_link(_pal, 0, use, 1), "link");
        av::check(avfilter_link(use, 0, _sink, 0), "link");
        av::check(avfilter_graph_config(g, nullptr), "filter graph");
    }

    std::vector<av::FramePtr> prepare(const Clip& clip) const {
        std::vector<av::FramePtr> frames;
        for (std::size_t i = 0; i < clip.frames.size(); ++i)
            frames.push_back(rgb32_frame(clip.frames[i], _w, _h, std::int64_t(i)));
        return frames;
    }

    // Runs the frames through the filter; `take` receives each output frame.
    template <class Take>
    void run(std::vector<av::FramePtr> frames, Take take) {
        av::FramePtr pal = rgb32_frame(std::vector<std::uint32_t>(_palette.begin(), _palette.end()), 16, 16, 0);
        av::check(av_buffersrc_add_frame(_pal, pal.get()), "buffer");
        av::check(av_buffersrc_add_frame(_pal, nullptr), "buffer");
        for (av::FramePtr& f : frames) {
            av::check(av_buffersrc_add_frame(_src, f.get()), "buffer");
            drain(_sink, take);
        }
        av::check(av_buffersrc_add_frame(_src, nullptr), "buffer");
        drain(_sink, take);
    }

private:
    int _w, _h;
    std::array<std::uint32_t, 256> _palette;
    av::GraphPtr _graph;
    AVFilterContext* _src = nullptr;
    AVFilterContext* _pal = nullptr;
    AVFilterContext* _sink = nullptr;
};

// Runs the frames through `paletteuse` with `options`
// ("dither=bayer:bayer_scale=3:diff_mode=rectangle").
inline std::vector<Mapped> paletteuse(const Clip& clip, const std::array<std::uint32_t, 256>& palette,
                                      const QString& options) {
    PaletteUse use(clip.width, clip.height, palette, options);
    std::vector<Mapped> out;
    use.run(use.prepare(clip), [&](AVFrame* f) {
        Mapped m;
        m.indexes.resize(std::size_t(f->width) * std::size_t(f->height));
        for (int y = 0; y < f->height; ++y)
            std::memcpy(m.indexes.data() + std::ptrdiff_t{y} * f->width,
                        f->data[0] + std::ptrdiff_t{y} * f->linesize[0], std::size_t(f->width));
        std::memcpy(m.palette.data(), f->data[1], 1024);
        out.push_back(std::move(m));
    });
    return out;
}

}  // namespace palette_reference
