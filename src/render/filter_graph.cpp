/*
 * Wraps the FFmpeg filter-graph calls the export uses so that each failure is thrown as
 * MediaError. A graph is allocated, filters are added by name with option text or, for the buffer
 * source, from typed parameters, then linked output pad to input pad and ended by a sink held to
 * one pixel format. Each helper hands back the filter context, which belongs to its graph.
 */
#include "render/filter_graph.h"

namespace morvane::render {

av::GraphPtr new_graph() {
    av::GraphPtr g(avfilter_graph_alloc());
    if (!g) throw MediaError(QStringLiteral("out of memory"));
    return g;
}

AVFilterContext* add_filter(AVFilterGraph* g, const char* filter, const char* name, const QString& args) {
    const AVFilter* f = avfilter_get_by_name(filter);
    if (!f) throw MediaError(QStringLiteral("filter %1 is missing").arg(QString::fromLatin1(filter)));
    AVFilterContext* ctx = nullptr;
    const QByteArray a = args.toUtf8();
    // A null QString passes no option text at all, while an empty one passes an empty string; `a`
    // must outlive the call because constData points into it.
    av::check(avfilter_graph_create_filter(&ctx, f, name, args.isNull() ? nullptr : a.constData(), nullptr, g), filter);
    return ctx;
}

void link(AVFilterContext* a, unsigned out, AVFilterContext* b, unsigned in) {
    av::check(avfilter_link(a, out, b, in), "link");
}

AVFilterContext* add_buffer_source(AVFilterGraph* g, int w, int h, int format, AVRational tb, AVRational sar,
                                   AVRational frame_rate, const char* name) {
    const AVFilter* f = avfilter_get_by_name("buffer");
    AVFilterContext* ctx = avfilter_graph_alloc_filter(g, f, name);
    if (!ctx) throw MediaError(QStringLiteral("out of memory"));
    AVBufferSrcParameters* par = av_buffersrc_parameters_alloc();
    if (!par) throw MediaError(QStringLiteral("out of memory"));
    par->format = format;
    par->width = w;
    par->height = h;
    par->time_base = tb;
    par->sample_aspect_ratio = sar.num > 0 ? sar : AVRational{1, 1};
    par->frame_rate = frame_rate;
    const int rc = av_buffersrc_parameters_set(ctx, par);
    // The parameters are freed before rc is checked, so a throw from av::check does not leak them.
    av_free(par);
    av::check(rc, "buffer");
    // Initialised with no option string, since every option was already set through par.
    av::check(avfilter_init_str(ctx, nullptr), "buffer");
    return ctx;
}

AVFilterContext* add_sink(AVFilterGraph* g, const char* name, AVPixelFormat format) {
    AVFilterContext* sink = add_filter(g, "buffersink", name, QString());
    // AV_PIX_FMT_NONE ends the list, and the same value is given to av_opt_set_int_list as its
    // terminator.
    const AVPixelFormat formats[] = {format, AV_PIX_FMT_NONE};
    av::check(av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN), "buffersink");
    return sink;
}

}  // namespace morvane::render
