/*
 * Reads one video stream through FFmpeg and works out why a clip will not open. Decoder owns the
 * input, the codec context and a single packet slot. next() pulls frames from the decoder, and
 * whenever the decoder asks for more, it reads one packet (or uses the one a seek left in the
 * slot), drops packets of other streams and sends the rest, draining at end of input. open_clip
 * checks the file on disk, then the container, then the chosen stream, and throws the first
 * OpenError that fits. check_first_picture runs a Decoder to its first frame, with hooks that
 * count packets and watch for encryption.
 */
#include "media/decoder.h"

#include "common/filename.h"
#include "common/open_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace morvane::media {

namespace {

// Atomic so a test can swap the reader while decoders run on other threads; the release store in
// set_read_packet_for_tests pairs with the acquire load below.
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
    // Needs the opened input and the stream index, so `_in` and `_stream` are set first.
    _dec = av::open_decoder(_in.get(), _stream, threads, thread_type);
    _pkt = av::make_packet();
}

std::int64_t Decoder::start() const {
    const AVStream* st = stream();
    return st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
}

bool Decoder::seek(std::int64_t ts) {
    // Flushing first keeps frames buffered from the old position, and any packet left in the slot,
    // from coming out after the jump.
    restart();
    return av::seek_key(_in.get(), _stream, ts, _pkt.get());
}

bool Decoder::seek_seconds(double seconds) {
    // Negative seconds clamp to 0. Example: 2.5 s is 2,500,000 µs, which in a 1/90000 time base is
    // 225000 ticks, then offset by start().
    const auto us = static_cast<std::int64_t>(std::max(0.0, seconds) * AV_TIME_BASE);
    return seek(av_rescale_q(us, AV_TIME_BASE_Q, stream()->time_base) + start());
}

void Decoder::restart() {
    av_packet_unref(_pkt.get());
    avcodec_flush_buffers(_dec.get());
    // Cleared so next() reads packets again instead of answering End.
    _draining = false;
}

void Decoder::set_packet_hooks(std::function<void(const AVPacket&)> before,
                               std::function<void(const AVPacket&)> after) {
    _before_send = std::move(before);
    _after_send = std::move(after);
}

void Decoder::end_input() {
    // The flag makes repeated calls send the end-of-stream packet only once.
    if (_draining) return;
    _draining = true;
    const int rc = avcodec_send_packet(_dec.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF) av::check(rc, "decode");
}

Decoder::Next Decoder::next(AVFrame* frame) {
    // Releases the frame's previous buffers before the decoder writes into it.
    av_frame_unref(frame);
    for (;;) {
        const int r = avcodec_receive_frame(_dec.get(), frame);
        if (r == 0) return Next::Frame;
        if (r == AVERROR_EOF) return Next::End;
        // Retries the receive without reading, since the decoder may hold further frames.
        if (r == AVERROR_INVALIDDATA) continue;  // a damaged picture: skipped
        if (r != AVERROR(EAGAIN)) av::check(r, "decode");
        // Draining and still asking for input: no frame can come any more.
        if (_draining) return Next::End;  // nothing more will come
        // Asked between packets only, so a stop never cuts a packet in half.
        if (_stopping && _stopping()) return Next::Stopped;

        // The key frame a seek landed on is already in the slot.
        const int rc = _pkt->data ? 0 : read(_in.get(), _pkt.get());
        if (rc == AVERROR_EXIT) return Next::Stopped;
        if (rc < 0) {
            // An EOF, or any error while the byte stream is at its end, counts as end of file.
            // end_input then lets the loop drain the frames still held before it answers End.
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
        // The hooks see the packet before it is released just below.
        if (_after_send) _after_send(*_pkt);
        av_packet_unref(_pkt.get());
        if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA) av::check(s, "decode");
    }
}

// ---- Opening a clip, and why it fails -----------------------------------------------------------

namespace {

// How many packets check_first_picture sends without a picture before it
// gives up: more than a long group of pictures that a stream cut in its
// middle starts with, far fewer than a long damaged file holds.
constexpr int FIRST_PICTURE_PACKETS = 1000;

// Whether the first bytes of `path` are of a format FFmpeg tells by its
// contents alone (the name's ending left out): a file that has one but does
// not open is damaged; one that has none is no media file at all.
bool known_format(const QString& path) {
    constexpr std::size_t PROBE_BYTES = std::size_t(1) << 20;
    std::FILE* f = std::fopen(encode_name(path).constData(), "rb");
    if (!f) return false;
    // The zeroed padding past the data lets FFmpeg's probers read slightly beyond buf_size. An
    // empty or short file gives got = 0 or less than 1 MiB, and that count alone is reported.
    std::vector<unsigned char> buf(PROBE_BYTES + AVPROBE_PADDING_SIZE, 0);
    const std::size_t got = std::fread(buf.data(), 1, PROBE_BYTES, f);
    std::fclose(f);
    AVProbeData pd{};
    // An empty name, so only the contents can score.
    pd.filename = "";
    pd.buf = buf.data();
    pd.buf_size = static_cast<int>(got);
    int score = 0;
    const AVInputFormat* fmt = av_probe_input_format3(&pd, 1, &score);
    return fmt && score >= AVPROBE_SCORE_RETRY;
}

// A single picture read through one of FFmpeg's image demuxers.
bool still_image(const AVFormatContext* fmt) {
    const QLatin1String name(fmt->iformat->name);
    return name == QLatin1String("image2") || name.endsWith(QLatin1String("_pipe"));
}

// The stream says its pictures are encrypted: Matroska and WebM name the
// key, MP4 carries the protection's set-up.
bool encrypted_stream(const AVStream* st) {
    if (av_dict_get(st->metadata, "enc_key_id", nullptr, 0)) return true;
    return av_stream_get_side_data(st, AV_PKT_DATA_ENCRYPTION_INIT_INFO, nullptr) != nullptr;
}

bool cancelled(const av::CancelFlag* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace

av::VideoInput open_clip(const QString& path, const av::CancelFlag* cancel) {
    const FileStat st = stat_file(path);
    if (st.kind == FileKind::Missing) {
        const int err = st.error ? st.error : ENOENT;
        // A stat failure with no error code counts as ENOENT; only EACCES maps to NoPermission.
        throw OpenError(err == EACCES ? OpenProblem::NoPermission : OpenProblem::Missing, av::error_text(AVERROR(err)));
    }
    if (st.kind != FileKind::Regular) throw OpenError(OpenProblem::NotAFile, QString());
    if (st.size == 0) throw OpenError(OpenProblem::Empty, QString());

    av::VideoInput v;
    try {
        v.fmt = av::open_input(path, nullptr, cancel, false);
    } catch (const MediaError& e) {
        // A cancel rethrows the MediaError as it is, so the caller sees a cancel rather than a
        // fault in the clip.
        if (cancelled(cancel)) throw;
        // Only the message survives from open_input, so the errno is recognised by comparing
        // texts.
        if (e.message() == av::error_text(AVERROR(EACCES))) throw OpenError(OpenProblem::NoPermission, e.message());
        if (e.message() == av::error_text(AVERROR(ENOENT))) throw OpenError(OpenProblem::Missing, e.message());
        // A format recognised from the bytes that still failed to open is damaged; an unrecognised
        // one is not media at all.
        throw OpenError(known_format(path) ? OpenProblem::Undecodable : OpenProblem::NotMedia, e.message());
    }
    AVFormatContext* fmt = v.fmt.get();
    if (const int rc = avformat_find_stream_info(fmt, nullptr); rc < 0) {
        if (cancelled(cancel)) throw MediaError(av::error_text(rc));
        throw OpenError(OpenProblem::Undecodable, av::error_text(rc));
    }
    v.stream = av::first_video_stream(fmt);
    if (v.stream < 0) {
        // A video stream that is no attached cover is text FFmpeg would draw.
        bool text = false;
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const AVStream* s = fmt->streams[i];
            // When no usable video stream was chosen but a non-cover video stream exists, the file
            // is reported as NotMedia; audio only or a cover only gives NoVideo.
            text = text ||
                   (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC));
        }
        throw OpenError(text ? OpenProblem::NotMedia : OpenProblem::NoVideo, QString());
    }
    const AVStream* s = fmt->streams[v.stream];
    const AVCodecID id = s->codecpar->codec_id;
    const QString codec = QString::fromLatin1(avcodec_get_name(id));
    // The order sets which problem a file with several gets, and each of these carries the codec
    // name.
    if (still_image(fmt)) throw OpenError(OpenProblem::StillImage, QString(), codec);
    if (encrypted_stream(s)) throw OpenError(OpenProblem::Encrypted, QString(), codec);
    if (id == AV_CODEC_ID_NONE || !avcodec_find_decoder(id)) throw OpenError(OpenProblem::NoDecoder, QString(), codec);
    if (s->codecpar->width <= 0 || s->codecpar->height <= 0)
        throw OpenError(OpenProblem::Undecodable, QStringLiteral("the video stream states no picture size"), codec);
    av::keep_only(fmt, v.stream);
    return v;
}

void check_first_picture(const QString& path, const av::CancelFlag* cancel) {
    bool encrypted = false;
    int packets = 0;
    QString reason;
    try {
        Decoder d(path, cancel, 1, FF_THREAD_SLICE);
        d.set_packet_hooks(
            [&](const AVPacket& p) {
                ++packets;
                // Any packet with encryption side data marks the stream; together with the stop
                // below, this ends reading at the first such packet.
                encrypted = encrypted || av_packet_get_side_data(&p, AV_PKT_DATA_ENCRYPTION_INFO, nullptr);
            },
            nullptr);
        // Stops after FIRST_PICTURE_PACKETS packets without a picture, or at the first encrypted
        // one.
        d.set_stop([&] { return encrypted || packets >= FIRST_PICTURE_PACKETS; });
        av::FramePtr frame = av::make_frame();
        // A picture from an encrypted stream still counts as failure.
        if (d.next(frame.get()) == Decoder::Next::Frame && !encrypted) return;
    } catch (const OpenError&) {
        // OpenErrors from opening pass through unchanged, while other Errors only supply the
        // Undecodable reason.
        throw;
    } catch (const Error& e) {
        reason = e.message();
    }
    // A cancelled check returns quietly, even after a failure.
    if (cancelled(cancel)) return;
    if (encrypted) throw OpenError(OpenProblem::Encrypted, QString());
    throw OpenError(OpenProblem::Undecodable, reason);
}

int nearest_frame(const FrameTable& table, std::int64_t ts) {
    const auto it = std::lower_bound(table.begin(), table.end(), ts);
    if (it == table.end()) return static_cast<int>(table.size()) - 1;
    const auto i = it - table.begin();
    // Example: table {0, 100, 200}. At ts 140, lower_bound finds 200 at index 2; 40 < 60 gives 1.
    // At ts 150, 50 < 50 is false, so the tie goes to 2. At ts 250 the end gives 2.
    if (i > 0 && ts - table[static_cast<std::size_t>(i - 1)] < *it - ts) return static_cast<int>(i - 1);
    return static_cast<int>(i);
}

void encode_and_write(AVCodecContext* enc, AVFormatContext* out, AVStream* ost, const AVFrame* frame, AVPacket* pkt,
                      std::int64_t duration, const char* what) {
    int rc = avcodec_send_frame(enc, frame);
    // AVERROR_EOF (an encoder already sent the end of the stream) is tolerated, and the loop still
    // collects any packets left.
    if (rc < 0 && rc != AVERROR_EOF) av::check(rc, what);
    for (;;) {
        rc = avcodec_receive_packet(enc, pkt);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
        av::check(rc, what);
        // Set before the rescale, so the duration is converted along with pts and dts.
        if (duration != 0) pkt->duration = duration;
        av_packet_rescale_ts(pkt, enc->time_base, ost->time_base);
        pkt->stream_index = ost->index;
        av::check(av_interleaved_write_frame(out, pkt), "write");  // takes the packet's data
    }
}

}  // namespace morvane::media
