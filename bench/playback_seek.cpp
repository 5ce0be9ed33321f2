// Preview decode engine: exact-seek latency against the plain decode floor,
// the cost of a one-frame step, and the frame rate of scrubbing.
//
// For every random target the engine's time from `seek` to the frame's
// arrival in `frames` is measured, and right after it, in the same run, the
// floor: a plain decode loop on its own input that seeks to the key frame at
// or before the target and decodes up to the target (same decoder threading
// as the engine, no conversion). Ours and the floor alternate target by
// target, so both see the same machine load.
//
// The engine also converts every frame to RGB, which the floor does not; the
// last column sets ours against the floor plus that conversion.
//
// Usage: bench_playback_seek [targets (default 60)] [video files measured as well]
#include "benchutil.h"
#include "common/ffmpeg.h"
#include "media/convert.h"
#include "media/playback.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

using morvane::media::FrameTable;
using morvane::media::PlaybackEngine;
namespace av = morvane::av;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

QStringList moving_1080p() {
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=12")};
}

QString gop250_clip() {
    QStringList a = moving_1080p();
    a << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
      << QStringLiteral("-g") << QStringLiteral("250") << QStringLiteral("-keyint_min") << QStringLiteral("250")
      << QStringLiteral("-sc_threshold") << QStringLiteral("0") << QStringLiteral("-bf") << QStringLiteral("2")
      << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    return benchutil::clip(QStringLiteral("h264_gop250_1080p.mp4"), a);
}

QString allintra_clip() {
    QStringList a = moving_1080p();
    a << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
      << QStringLiteral("-g") << QStringLiteral("1") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    return benchutil::clip(QStringLiteral("h264_allintra_1080p.mp4"), a);
}

// The floor: seek to the key frame at or before a time stamp, decode up to it.
class PlainDecoder {
public:
    explicit PlainDecoder(const QString& path) {
        fmt = av::open_input(path);
        idx = av::first_video_stream(fmt.get());
        dec = av::open_decoder(fmt.get(), idx, 0, FF_THREAD_SLICE);
        pkt = av::make_packet();
        frame = av::make_frame();
    }

    // Milliseconds from the seek to the decoded frame showing at `pts`.
    double seek_decode(std::int64_t pts) {
        const auto t0 = Clock::now();
        av_seek_frame(fmt.get(), idx, pts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(dec.get());
        while (next() && frame->pts < pts) {}
        return ms_since(t0);
    }
    // Milliseconds to decode the next frame.
    double decode_one() {
        const auto t0 = Clock::now();
        next();
        return ms_since(t0);
    }
    double convert(int w, int h) {
        const auto t0 = Clock::now();
        const QImage img = morvane::media::frame_to_rgb(frame.get(), w, h, sws);
        return img.isNull() ? -1 : ms_since(t0);
    }

private:
    bool next() {
        for (;;) {
            const int r = avcodec_receive_frame(dec.get(), frame.get());
            if (r == 0) return true;
            if (r != AVERROR(EAGAIN)) return false;
            if (av_read_frame(fmt.get(), pkt.get()) < 0) {
                avcodec_send_packet(dec.get(), nullptr);
                continue;
            }
            if (pkt->stream_index == idx) avcodec_send_packet(dec.get(), pkt.get());
            av_packet_unref(pkt.get());
        }
    }

    av::InputPtr fmt;
    int idx = -1;
    av::CodecPtr dec;
    av::PacketPtr pkt;
    av::FramePtr frame;
    av::SwsPtr sws;
};

// Milliseconds until a frame of generation `gen` arrives; -1 when none comes.
double wait_frame(PlaybackEngine& e, int gen, Clock::time_point t0, int* index = nullptr) {
    while (ms_since(t0) < 60000) {
        if (auto f = e.frames().get(std::chrono::milliseconds(100))) {
            if (f->generation != gen) continue;
            const double ms = ms_since(t0);
            if (index) *index = f->index;
            return ms;
        }
    }
    return -1;
}

struct Row {
    QString what;
    std::vector<double> ours, ref;
    QString ref_name;
    double convert_ms = 0;  // median RGB conversion, inside ours
};

void print_row(const Row& r) {
    const double om = benchutil::median(r.ours), rm = benchutil::median(r.ref);
    std::printf("| %s | %.1f | %.1f | %s | %.1f | %.1f | %.2f | %.2f |\n", qPrintable(r.what), om,
                benchutil::percentile(r.ours, 95), qPrintable(r.ref_name), rm, benchutil::percentile(r.ref, 95),
                rm > 0 ? om / rm : 0.0, rm > 0 ? om / (rm + r.convert_ms) : 0.0);
}

void run_clip(const QString& label, const QString& path, int targets, std::vector<Row>& rows,
              std::vector<QString>& notes) {
    const FrameTable table = morvane::media::probe_pts(path);
    if (table.size() < 2) {
        std::fprintf(stderr, "no frame table for %s\n", qPrintable(path));
        return;
    }
    morvane::media::MediaInfo info;
    try {
        info = morvane::media::probe(path);
    } catch (...) {
        return;
    }
    const int w = info.width > 0 ? info.width : 1920, h = info.height > 0 ? info.height : 1080;
    const int count = static_cast<int>(table.size());
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> pick(0, count - 2);

    PlaybackEngine e(path, table, info.fps, w, h);
    e.start();
    PlainDecoder plain(path);
    wait_frame(e, e.seek(0), Clock::now());  // opened and warm
    plain.seek_decode(table[0]);

    Row seek{label + QStringLiteral(": exact seek (ms)"), {}, {}, QStringLiteral("decode from key frame")};
    Row step{label + QStringLiteral(": step +1 frame (ms)"), {}, {}, QStringLiteral("decode 1 frame")};
    std::vector<double> convert;
    int wrong = 0;
    for (int i = 0; i < targets; ++i) {
        const int n = pick(rng);
        auto t0 = Clock::now();
        int got = -1;
        seek.ours.push_back(wait_frame(e, e.seek(n), t0, &got));
        if (got != n) ++wrong;
        t0 = Clock::now();
        step.ours.push_back(wait_frame(e, e.seek(n + 1), t0, &got));
        if (got != n + 1) ++wrong;
        seek.ref.push_back(plain.seek_decode(table[static_cast<size_t>(n)]));
        convert.push_back(plain.convert(e.out_w(), e.out_h()));
        step.ref.push_back(plain.decode_one());
    }
    seek.convert_ms = step.convert_ms = benchutil::median(convert);
    rows.push_back(seek);
    rows.push_back(step);
    notes.push_back(QStringLiteral("%1: %2 targets, %3 container seeks by the engine, %4 wrong frames; "
                                   "RGB conversion at %5x%6 (inside ours) median %7 ms")
                        .arg(label)
                        .arg(targets)
                        .arg(e.container_seeks())
                        .arg(wrong)
                        .arg(e.out_w())
                        .arg(e.out_h())
                        .arg(seek.convert_ms, 0, 'f', 1));

    // Scrubbing: a seek every 30 ms for 3 s, frames counted as they arrive.
    e.set_scrub(true);
    int arrived = 0, sent = 0;
    const auto t0 = Clock::now();
    auto next_seek = t0;
    while (ms_since(t0) < 3000) {
        if (Clock::now() >= next_seek) {
            e.seek(pick(rng));
            ++sent;
            next_seek += std::chrono::milliseconds(30);
        }
        while (e.frames().try_get()) ++arrived;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double secs = ms_since(t0) / 1000.0;
    e.set_scrub(false);
    notes.push_back(QStringLiteral("%1: scrubbing, %2 seeks/s sent, %3 frames/s arrived at %4x%5")
                        .arg(label)
                        .arg(sent / secs, 0, 'f', 1)
                        .arg(arrived / secs, 0, 'f', 1)
                        .arg(e.scrub_w())
                        .arg(e.scrub_h()));
}

}  // namespace

int main(int argc, char** argv) {
    int targets = 60;
    QStringList extra;
    for (int i = 1; i < argc; ++i) {
        bool number = false;
        const int n = QString::fromLocal8Bit(argv[i]).toInt(&number);
        if (number)
            targets = std::max(1, n);
        else
            extra << QString::fromLocal8Bit(argv[i]);
    }
    const QString gop = gop250_clip();
    const QString intra = allintra_clip();
    if (gop.isEmpty() || intra.isEmpty()) {
        std::fprintf(stderr, "could not generate the clips (is ffmpeg installed?)\n");
        return 1;
    }
    std::vector<Row> rows;
    std::vector<QString> notes;
    run_clip(QStringLiteral("1080p H.264, key frame every 250"), gop, targets, rows, notes);
    run_clip(QStringLiteral("1080p H.264, all intra"), intra, targets, rows, notes);
    for (const QString& path : extra) run_clip(QFileInfo(path).fileName(), path, targets, rows, notes);

    std::printf(
        "| measure | ours median | ours p95 | reference | ref median | ref p95 | ratio | ratio to ref + RGB |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows) print_row(r);
    std::printf("\n");
    for (const QString& n : notes) std::printf("- %s\n", qPrintable(n));
    return 0;
}
