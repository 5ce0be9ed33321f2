#include "common/ffmpeg.h"

#include "common/filename.h"
#include "common/textfmt.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cerrno>

namespace morvane::av {

namespace {

// What an input's interrupt callback looks at. Owned by the input: freed by
// InputCloser after the input is closed. Only the thread that reads the input
// touches it, apart from the cancel flag (an atomic of the caller's).
struct ReadGuard {
    const CancelFlag* cancel = nullptr;
    const AVFormatContext* fmt = nullptr;
    std::int64_t since = -1;      // byte position when the running read_packet began; -1 outside one
    std::int64_t last = -1;       // byte position at the previous look within the running read
    std::int64_t scanned = 0;     // bytes gone through by the running read, seeks left out
    bool stalled = false;         // the running read went past STALL_BYTES without a packet
    std::int64_t dead_from = -1;  // byte position where a stall ended a read; -1 when none
};

// The most one read of a scanning demuxer moves the position: a bigger step
// is a seek, or a large packet read in one go, and neither is a dead stretch.
constexpr std::int64_t SCAN_STEP_BYTES = std::int64_t(1) << 20;

int interrupt(void* opaque) {
    auto* g = static_cast<ReadGuard*>(opaque);
    if (g->cancel && g->cancel->load(std::memory_order_relaxed)) return 1;
    if (g->since >= 0 && g->fmt->pb) {
        // A demuxer that seeks inside its read (MP4 goes to the sample's
        // offset) moves the position in one jump: that is not a stretch gone
        // through. Scanning for a sync mark moves it a buffer at a time.
        const std::int64_t pos = g->fmt->pb->pos;
        const std::int64_t step = pos - g->last;
        g->last = pos;
        if (step > 0 && step <= SCAN_STEP_BYTES) g->scanned += step;
        if (g->scanned > STALL_BYTES) {
            g->stalled = true;
            return 1;
        }
    }
    return 0;
}

ReadGuard* guard_of(const AVFormatContext* fmt) {
    if (!fmt || fmt->interrupt_callback.callback != &interrupt) return nullptr;
    return static_cast<ReadGuard*>(fmt->interrupt_callback.opaque);
}

}  // namespace

void InputCloser::operator()(AVFormatContext* p) const noexcept {
    ReadGuard* g = guard_of(p);
    avformat_close_input(&p);
    delete g;
}

QString not_a_file_text() {
    return QStringLiteral("not a regular file (a folder, pipe or device cannot be read as a video)");
}

QByteArray input_url(const QString& path) {
    // Made absolute by hand: QFileInfo would pass the name through Qt's own
    // conversion, which loses the bytes decode_name kept.
    const QString abs = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    return QByteArrayLiteral("file:") + encode_name(abs);
}

InputPtr open_input(const QString& path, AVDictionary** options, const CancelFlag* cancel, bool stream_info) {
    // Looked at before opening: opening a named pipe without a writer, or a
    // device, blocks inside the kernel where no interrupt reaches.
    const FileStat st = stat_file(path);
    if (st.kind == FileKind::Missing) throw MediaError(error_text(AVERROR(st.error ? st.error : ENOENT)));
    if (st.kind != FileKind::Regular) throw MediaError(not_a_file_text());

    auto guard = std::make_unique<ReadGuard>();
    guard->cancel = cancel;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) throw MediaError(QStringLiteral("out of memory"));
    guard->fmt = raw;
    raw->interrupt_callback.callback = &interrupt;
    raw->interrupt_callback.opaque = guard.get();
    // Local files only, also for the files a container names (playlists,
    // references): a path is never an address.
    raw->protocol_whitelist = av_strdup("file");
    const QByteArray url = input_url(path);
    const int rc = avformat_open_input(&raw, url.constData(), nullptr, options);  // frees raw on failure
    if (rc < 0) throw MediaError(error_text(rc));
    InputPtr fmt(raw);
    guard.release();  // owned by the input from here on
    if (stream_info) check(avformat_find_stream_info(fmt.get(), nullptr));
    return fmt;
}

int read_packet(AVFormatContext* fmt, AVPacket* pkt) {
    ReadGuard* g = guard_of(fmt);
    if (g) {
        const std::int64_t pos = fmt->pb ? fmt->pb->pos : -1;
        // Still at or past a dead stretch found before (no seek back since).
        if (g->dead_from >= 0 && pos >= g->dead_from) return AVERROR_EOF;
        g->since = pos;
        g->last = pos;
        g->scanned = 0;
        g->stalled = false;
    }
    // "Try again" from a demuxer that found no sync mark in what it scanned:
    // read on; the guard ends a long stretch. Without a byte position to
    // watch, a bounded number of tries.
    int rc = 0;
    for (int tries = 0;; ++tries) {
        rc = av_read_frame(fmt, pkt);
        if (rc != AVERROR(EAGAIN)) break;
        if ((!g || g->since < 0) && tries >= 10000) break;
    }
    if (g) {
        // A demuxer stopped by the guard still hands over what it held (the
        // last frame of a transport stream): that packet counts, and the next
        // read ends at once.
        if (g->stalled) g->dead_from = fmt->pb ? fmt->pb->pos : 0;
        const bool stalled = g->stalled;
        g->since = -1;
        g->stalled = false;
        if (stalled && rc < 0) return AVERROR_EOF;
    }
    return rc == AVERROR(EAGAIN) ? AVERROR_EOF : rc;
}

namespace {

// Text files that FFmpeg renders as pictures (a .txt opens as ANSI art): no video.
bool text_as_picture(AVCodecID id) {
    return id == AV_CODEC_ID_ANSI || id == AV_CODEC_ID_BINTEXT || id == AV_CODEC_ID_XBIN || id == AV_CODEC_ID_IDF;
}

}  // namespace

int first_video_stream(const AVFormatContext* fmt) {
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            !text_as_picture(st->codecpar->codec_id))
            return static_cast<int>(i);
    }
    return -1;
}

void keep_only(AVFormatContext* fmt, int keep) {
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != keep) fmt->streams[i]->discard = AVDISCARD_ALL;
}

VideoInput open_video(const QString& path, const CancelFlag* cancel) {
    VideoInput v;
    v.fmt = open_input(path, nullptr, cancel);
    v.stream = first_video_stream(v.fmt.get());
    if (v.stream < 0) throw MediaError(ui_text("media.no_video", NO_VIDEO_EN));
    keep_only(v.fmt.get(), v.stream);
    return v;
}

CodecPtr open_decoder(const AVFormatContext* fmt, int index, int threads, int thread_type) {
    const AVStream* st = fmt->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) throw MediaError(QStringLiteral("no decoder for this video codec"));
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) throw MediaError(QStringLiteral("out of memory"));
    check(avcodec_parameters_to_context(ctx.get(), st->codecpar));
    ctx->pkt_timebase = st->time_base;
    ctx->thread_count = threads;
    ctx->thread_type = thread_type;
    check(avcodec_open2(ctx.get(), codec, nullptr));
    return ctx;
}

static QString ver(const char* name, unsigned v) {
    return QStringLiteral("%1 %2.%3.%4")
        .arg(QString::fromLatin1(name))
        .arg(AV_VERSION_MAJOR(v))
        .arg(AV_VERSION_MINOR(v))
        .arg(AV_VERSION_MICRO(v));
}

namespace {

enum class Landing { Key, PastTarget, Nothing };

// Reads on to the first key-frame packet of stream `index`, dropping what
// comes before it. Leaves that packet in `pkt`.
Landing land(AVFormatContext* fmt, int index, std::int64_t ts, AVPacket* pkt) {
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == index && (pkt->flags & AV_PKT_FLAG_KEY)) {
            if (pkt->pts != AV_NOPTS_VALUE && pkt->pts > ts) {
                av_packet_unref(pkt);
                return Landing::PastTarget;
            }
            return Landing::Key;
        }
        av_packet_unref(pkt);
    }
    return Landing::Nothing;
}

// Back to the stream's first key frame by time, its packet in `first`. Only
// a landing on a key frame at the stream's start counts: a transport stream
// sought by its clock can land inside the stream, where the byte rewind below
// serves instead.
bool first_key_by_time(AVFormatContext* fmt, int index, std::int64_t start, AVPacket* first) {
    if (av_seek_frame(fmt, index, start, AVSEEK_FLAG_BACKWARD) < 0) return false;
    while (av_read_frame(fmt, first) >= 0) {
        if (first->stream_index != index) {
            av_packet_unref(first);
            continue;
        }
        if ((first->flags & AV_PKT_FLAG_KEY) && (first->pts == AV_NOPTS_VALUE || first->pts <= start)) return true;
        av_packet_unref(first);
        return false;
    }
    return false;
}

// Back to the very start of the input.
bool rewind_input(AVFormatContext* fmt, int index, std::int64_t first) {
    if (!(fmt->iformat->flags & AVFMT_NO_BYTE_SEEK) && av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE) >= 0) return true;
    if (avformat_seek_file(fmt, index, INT64_MIN, first, first, 0) >= 0) return true;
    return av_seek_frame(fmt, index, first, AVSEEK_FLAG_BACKWARD) >= 0;
}

}  // namespace

bool seek_key(AVFormatContext* fmt, int index, std::int64_t ts, AVPacket* first) {
    av_packet_unref(first);
    const AVStream* st = fmt->streams[index];
    const std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    std::int64_t step = std::max<std::int64_t>(1, av_rescale_q(AV_TIME_BASE, AV_TIME_BASE_Q, st->time_base));
    std::int64_t target = std::max(ts, start);
    for (int tries = 0; tries < 8 && target > start; ++tries) {
        if (av_seek_frame(fmt, index, target, AVSEEK_FLAG_BACKWARD) < 0) break;
        if (land(fmt, index, ts, first) == Landing::Key) return true;
        target = std::max(start, target - step);
        step *= 2;
    }
    // From the start of the stream: its first key frame is where decoding
    // begins. By time first: after a byte rewind a Matroska input finds no key
    // frame at all (it reads on to its end) and an AVI input lands far inside.
    if (first_key_by_time(fmt, index, start, first)) return true;
    if (!rewind_input(fmt, index, start)) return false;
    return land(fmt, index, INT64_MAX, first) == Landing::Key;
}

void end_into_memory(AVFormatContext* out) {
    if (!out) return;
    AVIOContext* file = out->pb;
    AVIOContext* scratch = nullptr;
    if (avio_open_dyn_buf(&scratch) < 0) return;  // out of memory: the state stays with the muxer
    out->pb = scratch;
    av_write_trailer(out);
    out->pb = file;
    std::uint8_t* bytes = nullptr;
    avio_close_dyn_buf(scratch, &bytes);
    av_free(bytes);
}

void quiet_log() { av_log_set_level(AV_LOG_ERROR); }

QString library_versions() {
    const QStringList parts = {ver("avformat", avformat_version()), ver("avcodec", avcodec_version()),
                               ver("avfilter", avfilter_version()), ver("swscale", swscale_version()),
                               ver("avutil", avutil_version())};
    return parts.join(QStringLiteral(", "));
}

}  // namespace morvane::av
