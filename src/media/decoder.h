#pragma once
// One way to read frames: the video stream of one input, its packets sent to
// its decoder and the decoded frames taken out, for every reader in the core
// (single frames, thumbnails, the reverse cache, the proxy, the preview
// engine, the GIF export). Also the two other loops they share: the nearest
// frame-table entry of a time stamp, and encoding frames into an output.
//
// The rule, the same for every reader:
// - End of file: the decoder is drained (it is sent the end of the stream)
//   and every frame it still holds is delivered; then next() answers End.
// - Packets are read with av::read_packet: a read that answers
//   AVERROR(EAGAIN) has no packet ready yet (a transport stream padded with
//   zeros answers so while it searches for its next sync byte) and is
//   retried there; a long dead stretch counts as end of file.
// - A read error while the file's bytes are at their end counts as end of
//   file (some demuxers report their end as an I/O error).
// - A read stopped by the cancel flag the input was opened with
//   (AVERROR_EXIT) makes next() answer Stopped.
// - Any other read error, in the middle of the file, ends reading with
//   MediaError "read: {text}". Readers that report (export, reverse cache,
//   proxy) fail with it; best-effort readers (single frames, thumbnails, the
//   preview) take it as the end of what they can show.
// - A packet the decoder rejects as damaged (AVERROR_INVALIDDATA, when sent
//   or when its frame is taken) is skipped: the decoder picks up again at the
//   next picture it can decode. Any other decoder error ends decoding with
//   MediaError "decode: {text}".
//
// A Decoder belongs to one thread.
#include "common/ffmpeg.h"
#include "media/media.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

namespace morvane::media {

class Decoder {
public:
    enum class Next { Frame, End, Stopped };

    // Opens `path` on its first video stream, every other stream discarded, and
    // a decoder for it (`threads` 0: FFmpeg chooses). `cancel`, when given,
    // is the job's flag: once set, reads end at once. Throws MediaError as
    // av::open_video and av::open_decoder do.
    explicit Decoder(const QString& path, const av::CancelFlag* cancel = nullptr, int threads = 0,
                     int thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE);
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    AVFormatContext* input() const { return _in.get(); }
    AVStream* stream() const { return _in->streams[_stream]; }
    int stream_index() const { return _stream; }
    AVCodecContext* codec() const { return _dec.get(); }
    // The stream's first time stamp (its clock's zero): start_time, else 0.
    std::int64_t start() const;

    // A new decoding sequence from the key frame at or before `ts` (stream
    // time base), whose packet is decoded first. A seek that finds no key
    // frame is not fatal: decoding goes on from where the demuxer stands.
    // Answers whether a key frame was reached.
    bool seek(std::int64_t ts);
    // The same for `seconds` counted from the stream's first time stamp.
    bool seek_seconds(double seconds);
    // After a seek made directly on input(): forgets the decoder's frames,
    // the packet in hand and the end of the input.
    void restart();
    // The packet slot: a packet left in it is sent before the next read.
    AVPacket* packet() const { return _pkt.get(); }

    // The next frame into `frame` (which is unreferenced first). Stopped when
    // `stop` (set_stop) is raised before a packet is read; End after the last
    // frame. Throws MediaError under the rule above.
    Next next(AVFrame* frame);

    // Asked before every packet is read; answering true makes next() answer
    // Stopped. Not set: never stops.
    void set_stop(std::function<bool()> stop) { _stopping = std::move(stop); }
    // Called with every packet of the stream just before it is sent to the
    // decoder and just after; for the preview's frame skipping and its early
    // end of a scrub sequence.
    void set_packet_hooks(std::function<void(const AVPacket&)> before, std::function<void(const AVPacket&)> after);
    // Sends the end of the stream now: the decoder gives out what it holds,
    // then next() answers End until restart() or seek().
    void end_input();
    bool draining() const { return _draining; }

private:
    av::InputPtr _in;
    int _stream = -1;
    av::CodecPtr _dec;
    av::PacketPtr _pkt;
    bool _draining = false;
    std::function<bool()> _stopping;
    std::function<void(const AVPacket&)> _before_send;
    std::function<void(const AVPacket&)> _after_send;
};

// Opens `path` as a clip on its first video stream, every other stream
// discarded, its stream info read: what probe and the command line's scan
// open. Throws OpenError (common/open_error.h) for each fault it can name
// before decoding: nothing there, no permission, not a regular file, zero
// bytes, bytes of no media format, no video stream, a still image, an
// encrypted stream, a codec without a decoder, a stream without a picture
// size, a file whose header is damaged. A cancel throws MediaError.
av::VideoInput open_clip(const QString& path, const av::CancelFlag* cancel = nullptr);

// Decodes the first picture of `path` the way the preview does, giving up
// after a bounded number of packets without one. Throws OpenError Encrypted
// when the stream's packets are encrypted, Undecodable (with the decoder's
// reason, if it gave one) when no picture comes out. Answers quietly when
// `cancel` is raised.
void check_first_picture(const QString& path, const av::CancelFlag* cancel = nullptr);

// The index of the table entry nearest to `ts`, a tie going to the later one;
// past the end of the table, the last entry. `table` is not empty.
int nearest_frame(const FrameTable& table, std::int64_t ts);

// A frame's time stamp: its pts, else the decoder's best effort.
inline std::int64_t frame_time(const AVFrame* f) {
    return f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
}

// Sends `frame` (null: the end of the stream) to `enc` and writes every
// packet it gives into `out` as stream `ost`, time stamps rescaled from the
// encoder's time base. `duration`, when not 0, is set on every packet (in
// the encoder's time base) before rescaling. Throws MediaError "encode: …" or
// "write: …" (`what` names the encoder in the messages when given).
void encode_and_write(AVCodecContext* enc, AVFormatContext* out, AVStream* ost, const AVFrame* frame, AVPacket* pkt,
                      std::int64_t duration = 0, const char* what = "encode");

// For tests: every Decoder of the process reads its packets through `read`
// instead of av_read_frame (null: back to av_read_frame). Any thread.
using ReadPacket = int (*)(AVFormatContext*, AVPacket*);
void set_read_packet_for_tests(ReadPacket read);

}  // namespace morvane::media
