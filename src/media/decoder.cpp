#include "media/decoder.h"

#include <algorithm>

namespace morvane::media {

namespace {

std::atomic<ReadPacket> g_read{nullptr};  // tests only; null: av::read_packet

int read(AVFormatContext* fmt, AVPacket* pkt) {
    const ReadPacket r = g_read.load(std::memory_order_acquire);
    return r ? r(fmt, pkt) : av::read_packet(fmt, pkt);
}

}  // namespace

void set_read_packet_for_tests(ReadPacket read) { g_read.store(read, std::memory_order_release); }

Decoder::Decoder(const QString& path, const av::CancelFlag* cancel, int threads, int thread_type) {
    av::VideoInput v = av::open_video(path, cancel);
    _in = std::move(v.fmt);
    _stream = v.stream;
    _dec = av::open_decoder(_in.get(), _stream, threads, thread_type);
    _pkt = av::make_packet();
}

std::int64_t Decoder::start() const {
    const AVStream* st = stream();
    return st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
}

bool Decoder::seek(std::int64_t ts) {
    restart();
    return av::seek_key(_in.get(), _stream, ts, _pkt.get());
}

bool Decoder::seek_seconds(double seconds) {
    const auto us = static_cast<std::int64_t>(std::max(0.0, seconds) * AV_TIME_BASE);
    return seek(av_rescale_q(us, AV_TIME_BASE_Q, stream()->time_base) + start());
}

void Decoder::restart() {
    av_packet_unref(_pkt.get());
    avcodec_flush_buffers(_dec.get());
    _draining = false;
}

void Decoder::set_packet_hooks(std::function<void(const AVPacket&)> before,
                               std::function<void(const AVPacket&)> after) {
    _before_send = std::move(before);
    _after_send = std::move(after);
}

void Decoder::end_input() {
    if (_draining) return;
    _draining = true;
    const int rc = avcodec_send_packet(_dec.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF) av::check(rc, "decode");
}

Decoder::Next Decoder::next(AVFrame* frame) {
    av_frame_unref(frame);
    for (;;) {
        const int r = avcodec_receive_frame(_dec.get(), frame);
        if (r == 0) return Next::Frame;
        if (r == AVERROR_EOF) return Next::End;
        if (r == AVERROR_INVALIDDATA) continue;  // a damaged picture: skipped
        if (r != AVERROR(EAGAIN)) av::check(r, "decode");
        if (_draining) return Next::End;  // nothing more will come
        if (_stopping && _stopping()) return Next::Stopped;

        // The key frame a seek landed on is already in the slot.
        const int rc = _pkt->data ? 0 : read(_in.get(), _pkt.get());
        if (rc == AVERROR_EXIT) return Next::Stopped;
        if (rc < 0) {
            if (rc != AVERROR_EOF && !(_in->pb && avio_feof(_in->pb))) av::check(rc, "read");
            end_input();
            continue;
        }
        if (_pkt->stream_index != _stream) {
            av_packet_unref(_pkt.get());
            continue;
        }
        if (_before_send) _before_send(*_pkt);
        const int s = avcodec_send_packet(_dec.get(), _pkt.get());
        if (_after_send) _after_send(*_pkt);
        av_packet_unref(_pkt.get());
        if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA) av::check(s, "decode");
    }
}

int nearest_frame(const FrameTable& table, std::int64_t ts) {
    const auto it = std::lower_bound(table.begin(), table.end(), ts);
    if (it == table.end()) return static_cast<int>(table.size()) - 1;
    const auto i = it - table.begin();
    if (i > 0 && ts - table[static_cast<std::size_t>(i - 1)] < *it - ts) return static_cast<int>(i - 1);
    return static_cast<int>(i);
}

void encode_and_write(AVCodecContext* enc, AVFormatContext* out, AVStream* ost, const AVFrame* frame,
                      AVPacket* pkt, std::int64_t duration, const char* what) {
    int rc = avcodec_send_frame(enc, frame);
    if (rc < 0 && rc != AVERROR_EOF) av::check(rc, what);
    for (;;) {
        rc = avcodec_receive_packet(enc, pkt);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
        av::check(rc, what);
        if (duration != 0) pkt->duration = duration;
        av_packet_rescale_ts(pkt, enc->time_base, ost->time_base);
        pkt->stream_index = ost->index;
        av::check(av_interleaved_write_frame(out, pkt), "write");  // takes the packet's data
    }
}

}  // namespace morvane::media
