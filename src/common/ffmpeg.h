#pragma once
// FFmpeg in one place: the C headers, RAII owners for every FFmpeg object we
// hold, and the translation of error codes into MediaError.
//
// Minimum: FFmpeg 5.1 (libavcodec 59.37, libavformat 59.27, libavfilter 8.44).
// Version differences are kept in this header only.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "common/error.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

namespace morvane::av {

struct InputCloser {  // also frees the read guard open_input attached
    void operator()(AVFormatContext* p) const noexcept;
};
struct OutputCloser {  // an output context; closes its AVIOContext when it owns one
    void operator()(AVFormatContext* p) const noexcept {
        if (!p) return;
        if (p->pb && !(p->oformat->flags & AVFMT_NOFILE)) avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* p) const noexcept { avcodec_free_context(&p); }
};
struct FrameFree {
    void operator()(AVFrame* p) const noexcept { av_frame_free(&p); }
};
struct PacketFree {
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct GraphFree {
    void operator()(AVFilterGraph* p) const noexcept { avfilter_graph_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* p) const noexcept { sws_freeContext(p); }
};
struct InOutFree {
    void operator()(AVFilterInOut* p) const noexcept { avfilter_inout_free(&p); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutFree>;

inline FramePtr make_frame() {
    FramePtr f(av_frame_alloc());
    if (!f) throw MediaError(QStringLiteral("out of memory"));
    return f;
}
inline PacketPtr make_packet() {
    PacketPtr p(av_packet_alloc());
    if (!p) throw MediaError(QStringLiteral("out of memory"));
    return p;
}

// av_strerror's text for an error code.
inline QString error_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// Throws MediaError for a negative code; returns the code otherwise.
// EAGAIN and EOF are normal flow: callers test them before calling this.
inline int check(int code, const char* what = nullptr) {
    if (code < 0) {
        QString msg = error_text(code);
        if (what) msg = QString::fromUtf8(what) + QStringLiteral(": ") + msg;
        throw MediaError(msg);
    }
    return code;
}

// A job's cancel flag, set on any thread. An input opened with one ends every
// open, read and seek at once (AVERROR_EXIT) once it is set.
using CancelFlag = std::atomic<bool>;

// The address FFmpeg is given for a local path: the file protocol named
// explicitly and the absolute path in the file system's own encoding, so a
// name such as "clip:1.mp4" or "file:name.mp4", or one that is not valid
// UTF-8, is always that file and never an address.
QByteArray input_url(const QString& path);

// Opens the local file `path` for reading (local files only: no other
// protocol is allowed, also not for files the container refers to) and, when
// `stream_info` is set, reads the stream info. Refuses anything that is not a
// regular file before opening it: a named pipe or a device would block in the
// open call. Throws MediaError with FFmpeg's message, or the system's for a
// path that cannot be looked up, on failure.
InputPtr open_input(const QString& path, AVDictionary** options = nullptr, const CancelFlag* cancel = nullptr,
                    bool stream_info = true);

// The message for a path that names a folder, a pipe, a socket or a device.
QString not_a_file_text();

// Packet reads that give up on a dead stretch: a single read that goes
// through this many bytes without finding a packet of any kept stream (the
// zero tail of a damaged file, scanned for a sync mark) ends as the end of the
// input.
constexpr std::int64_t STALL_BYTES = std::int64_t(64) << 20;

// av_read_frame for an input from open_input: AVERROR(EAGAIN) ("try again")
// is retried, and a dead stretch longer than STALL_BYTES answers AVERROR_EOF.
// A cancel answers AVERROR_EXIT.
int read_packet(AVFormatContext* fmt, AVPacket* pkt);

// The index of the first video stream, or -1.
int first_video_stream(const AVFormatContext* fmt);

// Discards every stream but `keep`, so the demuxer skips their packets.
void keep_only(AVFormatContext* fmt, int keep);

// An input opened on its first video stream, every other stream discarded.
struct VideoInput {
    InputPtr fmt;
    int stream = -1;
};
// Throws MediaError with FFmpeg's message when the file cannot be opened, and
// the message table's "media.no_video" (NO_VIDEO_EN in English) when it has no
// video.
inline constexpr char NO_VIDEO_EN[] = "This file has no video, only sound.";
VideoInput open_video(const QString& path, const CancelFlag* cancel = nullptr);

// A decoder for stream `index` of `fmt`, opened. `threads`: 0 lets FFmpeg choose;
// `thread_type`: FF_THREAD_FRAME | FF_THREAD_SLICE or one of them.
CodecPtr open_decoder(const AVFormatContext* fmt, int index, int threads = 0,
                      int thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE);

// Positions the input at a key frame of stream `index` at or before `ts` (in
// the stream's time base) and hands that key frame's packet back in `first`:
// the caller decodes it before reading on. Containers that seek by time
// stamp alone (MPEG-TS, streams without an index) land on any packet, so the
// packets before the next key frame are dropped, and when that key frame lies
// past `ts` the seek steps further back, doubling the step, down to the
// stream's start. Returns false when no key frame could be reached; the input
// is then at its start or wherever the container left it.
bool seek_key(AVFormatContext* fmt, int index, std::int64_t ts, AVPacket* first);

// Drops the bytes an output context still holds in its buffer, so that
// closing it writes nothing more to the file.
inline void discard_unwritten(AVIOContext* pb) {
    if (!pb) return;
    pb->buf_ptr = pb->buffer;
    pb->buf_ptr_max = pb->buffer;
}

// Ends an output whose header was written without touching its file: the
// trailer (and whatever the muxer still holds) is written to a buffer in
// memory that is thrown away, so the muxer frees its own state. The file's
// I/O context is put back in place, for the caller to close.
void end_into_memory(AVFormatContext* out);

// FFmpeg's own log prints errors only (no banner lines from decoders and filters).
void quiet_log();

// Versions of the media libraries, for diagnostics ("avformat 59.27.100, ...").
QString library_versions();

}  // namespace morvane::av
