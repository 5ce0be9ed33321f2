#pragma once
// Helpers for the preview decode engine tests: an independent sequential
// decode of a clip, and waiting for the engine's answer to a command.
#include "common/ffmpeg.h"
#include "fixtures/fixtures.h"
#include "media/convert.h"
#include "media/playback.h"

#include <QStringList>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace playback_test {

using morvane::media::PlaybackEngine;
using morvane::media::PlaybackFrame;

// A 320×240, 25 fps H.264 clip of `secs` seconds with B-frames and a key
// frame every `gop` frames, in the container that `name` ends with.
inline QString x264_clip(const QString& name, int secs, int gop) {
    return fixtures::generated(
        name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("testsrc2=size=320x240:rate=25:duration=%1").arg(secs), QStringLiteral("-c:v"),
               QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-g"),
               QString::number(gop), QStringLiteral("-keyint_min"), QString::number(gop),
               QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-bf"), QStringLiteral("2"),
               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

// 12 s (300 frames), key frames at 0 and 250.
inline QString gop250_clip() { return x264_clip(QStringLiteral("playback_gop250_320x240.mp4"), 12, 250); }

// Frames `keep` of `path`, decoded one after the other from the start and
// converted at w × h with the same scaler the engine uses. Numbered in the
// order the decoder shows them.
inline std::map<int, QImage> decode_sequential(const QString& path, int w, int h, const std::set<int>& keep) {
    namespace av = morvane::av;
    std::map<int, QImage> out;
    av::InputPtr fmt = av::open_input(path);
    const int idx = av::first_video_stream(fmt.get());
    av::CodecPtr dec = av::open_decoder(fmt.get(), idx);
    av::PacketPtr pkt = av::make_packet();
    av::FramePtr frame = av::make_frame();
    av::SwsPtr sws;
    int n = 0;
    bool flushing = false;
    for (;;) {
        if (!flushing) {
            if (av_read_frame(fmt.get(), pkt.get()) < 0) {
                flushing = true;
                avcodec_send_packet(dec.get(), nullptr);
            } else {
                if (pkt->stream_index == idx) avcodec_send_packet(dec.get(), pkt.get());
                av_packet_unref(pkt.get());
            }
        }
        for (;;) {
            const int r = avcodec_receive_frame(dec.get(), frame.get());
            if (r == AVERROR(EAGAIN) && !flushing) break;
            if (r < 0) return out;
            if (keep.count(n)) out[n] = morvane::media::frame_to_rgb(frame.get(), w, h, sws);
            ++n;
            av_frame_unref(frame.get());
        }
    }
}

// The next frame of generation `gen`, skipping entries of other generations;
// nothing when none arrives within a generous guard time (a hang, not a speed test).
inline std::optional<PlaybackFrame> wait_frame(PlaybackEngine& e, int gen, int guard_ms = 60000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
    while (std::chrono::steady_clock::now() < until) {
        if (auto f = e.frames().get(std::chrono::milliseconds(50)))
            if (f->generation == gen) return f;
    }
    return std::nullopt;
}

// Polls `cond` until it holds or the guard time passes.
template <class Cond>
bool wait_until(Cond cond, int guard_ms = 60000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace playback_test
