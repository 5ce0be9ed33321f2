#include "common/ffmpeg.h"

#include <QStringList>

namespace morvane::av {

InputPtr open_input(const QString& path, AVDictionary** options) {
    AVFormatContext* raw = nullptr;
    const QByteArray utf8 = path.toUtf8();
    int rc = avformat_open_input(&raw, utf8.constData(), nullptr, options);
    if (rc < 0) throw MediaError(error_text(rc));
    InputPtr fmt(raw);
    check(avformat_find_stream_info(fmt.get(), nullptr));
    return fmt;
}

int first_video_stream(const AVFormatContext* fmt) {
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(fmt->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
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

void quiet_log() { av_log_set_level(AV_LOG_ERROR); }

QString library_versions() {
    const QStringList parts = {ver("avformat", avformat_version()), ver("avcodec", avcodec_version()),
                               ver("avfilter", avfilter_version()), ver("swscale", swscale_version()),
                               ver("avutil", avutil_version())};
    return parts.join(QStringLiteral(", "));
}

}  // namespace morvane::av
