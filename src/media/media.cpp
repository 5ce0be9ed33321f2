#include "media/media.h"

#include "common/ffmpeg.h"
#include "common/filename.h"
#include "common/textfmt.h"
#include "media/convert.h"
#include "media/decoder.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cmath>

namespace morvane::media {

QString MediaInfo::codec_label() const {
    const QString c = codec;
    if (c == QStringLiteral("prores")) {
        const QString p = profile.trimmed().toLower();
        QString suffix;
        if (p.isEmpty() || p == QStringLiteral("standard") || p == QStringLiteral("sd"))
            suffix = QStringLiteral("422");
        else if (p == QStringLiteral("proxy"))
            suffix = QStringLiteral("422 Proxy");
        else if (p == QStringLiteral("lt"))
            suffix = QStringLiteral("422 LT");
        else if (p == QStringLiteral("hq"))
            suffix = QStringLiteral("422 HQ");
        else if (p == QStringLiteral("4444"))
            suffix = QStringLiteral("4444");
        else if (p == QStringLiteral("4444 xq") || p == QStringLiteral("xq"))
            suffix = QStringLiteral("4444 XQ");
        else
            suffix = profile.trimmed();
        return QStringLiteral("ProRes ") + suffix;
    }
    static const std::pair<const char*, const char*> names[] = {
        {"h264", "H.264"}, {"hevc", "H.265"},  {"mpeg4", "MPEG-4"}, {"vp9", "VP9"},
        {"av1", "AV1"},    {"dnxhd", "DNxHD"}, {"mjpeg", "MJPEG"},
    };
    for (const auto& [k, v] : names)
        if (c == QLatin1String(k)) return QString::fromLatin1(v);
    if (c.isEmpty()) return QStringLiteral("?");
    return c.toUpper();
}

double MediaInfo::aspect() const {
    if (height == 0) return 16.0 / 9.0;
    return static_cast<double>(width) / height;
}

QString MediaInfo::spec_line(QChar mark) const {
    const double mib = static_cast<double>(size_bytes) / 1048576.0;
    QString size;
    if (mib >= 1024.0)
        size = vn(QString::number(mib / 1024.0, 'f', 2), mark) + QStringLiteral(" GB");
    else if (mib >= 1.0)
        size = QString::number(static_cast<long long>(mib)) + QStringLiteral(" MB");
    else
        size = human_size(size_bytes, mark);  // a small file in KB, never "0 MB"
    const QString sep = QStringLiteral("  ·  ");
    return QStringLiteral("%1×%2").arg(width).arg(height) + sep + vn(shortest4(fps), mark) + QStringLiteral(" fps") +
           sep + codec_label() + sep + size;
}

MediaInfo probe(const QString& path, const av::CancelFlag* cancel) {
    auto [fmt, idx] = open_clip(path, cancel);
    return describe(path, fmt.get(), idx);
}

MediaInfo describe(const QString& path, const AVFormatContext* fmt, int idx) {
    const AVStream* st = fmt->streams[idx];
    const AVCodecParameters* par = st->codecpar;

    MediaInfo info;
    info.path = path;
    info.name = QFileInfo(path).fileName();
    info.coded_width = par->width;
    info.coded_height = par->height;
    info.orientation = orientation_of(st);
    const QSize shown = info.orientation.display_size(QSize(par->width, par->height));
    info.width = shown.width();
    info.height = shown.height();
    info.time_base_num = st->time_base.num;
    info.time_base_den = st->time_base.den;
    if (st->avg_frame_rate.num != 0 && st->avg_frame_rate.den != 0) info.fps = av_q2d(st->avg_frame_rate);

    if (st->duration != AV_NOPTS_VALUE && st->time_base.num != 0 && st->time_base.den != 0)
        info.duration = static_cast<double>(st->duration) * av_q2d(st->time_base);
    else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        info.duration = static_cast<double>(fmt->duration) / AV_TIME_BASE;

    // The codec's own short name ("h264", "av1"), which is the native decoder's
    // name; a wrapped decoder's name ("libdav1d") would say nothing to a user.
    const AVCodec* dec = avcodec_find_decoder(par->codec_id);
    if (dec && par->codec_id != AV_CODEC_ID_NONE) info.codec = QString::fromLatin1(avcodec_get_name(par->codec_id));
    if (par->profile != FF_PROFILE_UNKNOWN) {
        const char* p = dec ? av_get_profile_name(dec, par->profile) : nullptr;
        if (!p) p = avcodec_profile_name(par->codec_id, par->profile);
        if (p) info.profile = QString::fromUtf8(p);
    }
    if (const char* pf = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)))
        info.pix_fmt = QString::fromLatin1(pf);

    info.size_bytes = stat_file(path).size;  // 0 when the path vanished meanwhile
    return info;
}

FrameTable probe_pts(const QString& path, const av::CancelFlag* cancel) {
    try {
        // No stream-info pass: it decodes frames, and the packet loop needs
        // only the stream list, which the container header already gives.
        av::InputPtr fmt = av::open_input(path, nullptr, cancel, false);
        int idx = av::first_video_stream(fmt.get());
        if (idx < 0) {
            // Some containers declare their streams only after a look at the data.
            if (avformat_find_stream_info(fmt.get(), nullptr) < 0) return {};
            idx = av::first_video_stream(fmt.get());
            if (idx < 0) return {};
        }
        av::keep_only(fmt.get(), idx);

        FrameTable table;
        table.reserve(table_reserve(fmt->streams[idx]->nb_frames, avio_size(fmt->pb)));
        av::PacketPtr pkt = av::make_packet();
        for (;;) {
            // A dead stretch (a tail of zeros) ends the table like the end of
            // the file: the frames found so far are the clip.
            const int rc = av::read_packet(fmt.get(), pkt.get());
            if (rc == AVERROR_EOF) break;
            if (rc < 0) return {};
            if (pkt->stream_index == idx && pkt->pts != AV_NOPTS_VALUE) table.push_back(pkt->pts);
            av_packet_unref(pkt.get());
        }
        std::sort(table.begin(), table.end());
        return table;
    } catch (...) {
        return {};
    }
}

std::size_t table_reserve(std::int64_t stated_frames, std::int64_t file_bytes) {
    // The stated count is a header field anyone can write: a packet takes
    // some bytes of the file, so the file's size bounds it, and the table
    // grows on its own past what is reserved.
    constexpr std::int64_t MIN_PACKET_BYTES = 16;
    constexpr std::int64_t MOST = std::int64_t(1) << 20;
    if (stated_frames <= 0) return 0;
    std::int64_t n = std::min(stated_frames, MOST);
    n = std::min(n, std::max<std::int64_t>(0, file_bytes) / MIN_PACKET_BYTES);
    return static_cast<std::size_t>(n);
}

int frame_count(const MediaInfo& info, const FrameTable& table) {
    if (!table.empty()) return static_cast<int>(std::min<std::size_t>(table.size(), INT_MAX));
    // A header can state any duration: the count saturates instead of
    // wrapping round to a negative number (an infinite product included).
    if (info.duration > 0.0 && info.fps > 0.0)
        return static_cast<int>(std::clamp(std::nearbyint(info.duration * info.fps), 1.0, double(INT_MAX)));
    return 1;
}

std::optional<QImage> frame_image(const QString& path, const FrameTable& table, int index, double fps) {
    try {
        Decoder d(path);
        const bool has_entry = index >= 0 && static_cast<size_t>(index) < table.size();
        const std::int64_t target = has_entry ? table[static_cast<size_t>(index)] : AV_NOPTS_VALUE;
        // A failed seek decodes from wherever the demuxer stands.
        if (has_entry)
            d.seek(target);
        else  // the time estimate, on the stream's own clock
            d.seek_seconds(std::max(0, index) / (fps == 0.0 ? 25.0 : fps));

        av::FramePtr frame = av::make_frame();
        av::SwsPtr sws;
        while (d.next(frame.get()) == Decoder::Next::Frame) {
            const std::int64_t ts = frame_time(frame.get());
            if (has_entry && ts != AV_NOPTS_VALUE && ts < target) continue;
            QImage img = frame_to_rgb(frame.get(), 0, 0, sws);
            if (img.isNull()) return std::nullopt;
            return turn_upright(img, orientation_of(d.stream()));
        }
        return std::nullopt;  // the end of the stream before a result
    } catch (...) {
        return std::nullopt;  // best effort: any error gives nothing
    }
}

}  // namespace morvane::media
