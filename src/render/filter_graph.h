#pragma once
// Building blocks of the export's filter graphs: a filter added by name with
// its option text, a link, a buffer source from typed parameters, a sink that
// takes one pixel format. Each throws MediaError with FFmpeg's text.
#include "common/ffmpeg.h"

#include <QString>

namespace morvane::render {

av::GraphPtr new_graph();
AVFilterContext* add_filter(AVFilterGraph* g, const char* filter, const char* name, const QString& args);
void link(AVFilterContext* a, unsigned out, AVFilterContext* b, unsigned in);
// A buffer source named `name` configured from typed parameters (an aspect
// of 0 is taken as square pixels).
AVFilterContext* add_buffer_source(AVFilterGraph* g, int w, int h, int format, AVRational tb, AVRational sar,
                                   AVRational frame_rate, const char* name = "in");
// A buffer sink that takes frames in `format` only: the graph converts to it.
AVFilterContext* add_sink(AVFilterGraph* g, const char* name, AVPixelFormat format);

}  // namespace morvane::render
