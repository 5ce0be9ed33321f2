#include "media/thumbs.h"

#include "common/ffmpeg.h"
#include "media/convert.h"
#include "media/proxy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace morvane::media {

namespace {

// The first frame the decoder delivers from where the demuxer stands, starting
// with `pkt` when it already holds a packet; false at the end of the stream or
// on any error.
bool first_frame(AVFormatContext* in, int idx, AVCodecContext* dec, AVPacket* pkt, AVFrame* frame) {
    bool flushing = false;
    for (;;) {
        const int r = avcodec_receive_frame(dec, frame);
        if (r == 0) return true;
        if (r != AVERROR(EAGAIN) || flushing) return false;
        const int rc = pkt->data ? 0 : av_read_frame(in, pkt);
        if (rc < 0) {
            flushing = true;
            if (avcodec_send_packet(dec, nullptr) < 0) return false;
            continue;
        }
        if (pkt->stream_index == idx) {
            const int s = avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            if (s < 0 && s != AVERROR(EAGAIN)) return false;
        } else {
            av_packet_unref(pkt);
        }
    }
}

}  // namespace

int tile_width(int width, int height, int tile_h) {
    const double aspect = height == 0 ? 16.0 / 9.0 : static_cast<double>(width) / height;
    int w = std::max(2, static_cast<int>(std::nearbyint(tile_h * aspect)));
    return w - (w % 2);
}

ThumbThread::ThumbThread(QString path, int height, std::vector<ThumbJob> jobs)
    : Job("morvane-thumbs"),
      _path(std::move(path)),
      _height(std::max(MIN_HEIGHT, height)),
      _jobs(std::move(jobs)) {}

void ThumbThread::run() {
    av::InputPtr in;
    int idx = -1;
    av::CodecPtr dec;
    try {
        av::VideoInput v = av::open_video(_path);
        in = std::move(v.fmt);
        idx = v.stream;
        dec = av::open_decoder(in.get(), idx, worker_threads());
    } catch (...) {
        return;  // unreadable file: the strip stays empty, nothing is reported
    }
    const AVCodecParameters* par = in->streams[idx]->codecpar;
    const int tile_w = tile_width(par->width, par->height, _height);
    const AVStream* st = in->streams[idx];
    const std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;

    av::PacketPtr pkt;
    av::FramePtr frame;
    try {
        pkt = av::make_packet();
        frame = av::make_frame();
    } catch (...) {
        return;
    }
    av::SwsPtr sws;
    for (const ThumbJob& job : _jobs) {
        if (_stop.load()) return;
        // Job times count from the clip's first frame; the container's clock
        // may start later than 0.
        const auto us = static_cast<std::int64_t>(std::max(0.0, job.secs) * AV_TIME_BASE);
        const std::int64_t ts = av_rescale_q(us, AV_TIME_BASE_Q, st->time_base) + start;
        if (!av::seek_key(in.get(), idx, ts, pkt.get())) continue;
        avcodec_flush_buffers(dec.get());
        if (!first_frame(in.get(), idx, dec.get(), pkt.get(), frame.get())) continue;
        QImage img = frame_to_rgb(frame.get(), tile_w, _height, sws);
        av_frame_unref(frame.get());
        if (img.isNull()) continue;
        if (_stop.load()) return;
        emit ready(job.tile, img);
    }
}

}  // namespace morvane::media
