// Background media jobs:
//  - proxy build throughput for a 1080p and a 4K H.264 clip, against the ffmpeg
//    command running the same transcode (libx264, every frame a key frame,
//    crf 20, preset veryfast, 960 wide, the same thread count), alternating
//    runs, median;
//  - exact-seek latency on the finished proxy through the preview decode
//    engine, against a plain seek-and-decode loop on the same file (the floor);
//  - time to deliver 40 thumbnails of a 1080p long-GOP clip, against a plain
//    loop doing the same seeks and decodes without the job around it.
//
// Usage: bench_media_jobs [rounds]
#include "benchutil.h"

#include "common/ffmpeg.h"
#include "common/threads.h"
#include "media/convert.h"
#include "media/media.h"
#include "media/playback.h"
#include "media/proxy.h"
#include "media/thumbs.h"

#include <sys/resource.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace morvane;
using namespace morvane::media;

namespace {

// Makes (or reuses, under `name`, via benchutil::clip) a 25 fps testsrc2 H.264 clip whose key
// frames come only every `gop` frames: -keyint_min equals -g and -sc_threshold 0 stops scene cuts
// adding more. With gop 250 a 12 s clip of 300 frames has key frames at 0 s and 10 s. Two B-frames
// make packet order differ from presentation order.
QString h264_clip(const QString& name, const QString& size, int secs, int gop) {
    return benchutil::clip(
        name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(secs), QStringLiteral("-c:v"),
               QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-g"),
               QString::number(gop), QStringLiteral("-keyint_min"), QString::number(gop),
               QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-bf"), QStringLiteral("2"),
               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

// Processor seconds (user + system) used so far by this process or by its
// finished children. Less disturbed by other load on the machine than wall time.
double cpu_seconds(int who) {
    // `who` is RUSAGE_SELF or RUSAGE_CHILDREN; callers use only the difference between two
    // readings.
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// A default-constructed Timing, as in `return {}`, marks a failed run; callers test wall < 0.
struct Timing {
    double wall = -1;  // seconds, -1 when the run failed
    double cpu = -1;
};

// One in-process proxy build.
Timing build_once(const QString& src, const QString& dst, int total) {
    // Removing the previous round's output keeps a leftover file from being taken for this round's
    // result.
    QFile::remove(dst);
    // RUSAGE_SELF counts every thread of this process, so the polling loop below is included along
    // with the build.
    const double cpu0 = cpu_seconds(RUSAGE_SELF);
    auto b = make_shared_job<ProxyBuilder>(src, dst, total);
    bool ok = false;
    // A direct connection runs the lambda on the emitting thread. main never enters the event
    // loop, so a queued call would never arrive. ok is read only after finished() is true.
    QObject::connect(
        b.get(), &ProxySignals::ready, b.get(), [&ok] { ok = true; }, Qt::DirectConnection);
    QElapsedTimer t;
    t.start();
    b->start();
    while (!b->finished()) QThread::msleep(2);
    const double s = t.nsecsElapsed() / 1e9;
    // Without ready the build counts as failed and both fields stay -1.
    if (!ok) return {};
    return {s, cpu_seconds(RUSAGE_SELF) - cpu0};
}

Timing ffmpeg_once(const QString& src, const QString& dst, int threads) {
    QFile::remove(dst);
    const QString n = QString::number(threads);
    // The reference's processor time is the change in the waited-for children's total around the
    // command.
    const double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
    // -threads appears twice: before -i it sets the decoder's thread count, after it the
    // encoder's, both matching worker_threads(). -g 1 makes every frame a key frame, and
    // scale=960:-2 keeps the aspect ratio with an even height.
    const double wall = benchutil::time_command(QStringLiteral("ffmpeg"), {QStringLiteral("-y"),
                                                                           QStringLiteral("-hide_banner"),
                                                                           QStringLiteral("-loglevel"),
                                                                           QStringLiteral("error"),
                                                                           QStringLiteral("-threads"),
                                                                           n,
                                                                           QStringLiteral("-i"),
                                                                           src,
                                                                           QStringLiteral("-an"),
                                                                           QStringLiteral("-vf"),
                                                                           QStringLiteral("scale=960:-2"),
                                                                           QStringLiteral("-c:v"),
                                                                           QStringLiteral("libx264"),
                                                                           QStringLiteral("-g"),
                                                                           QStringLiteral("1"),
                                                                           QStringLiteral("-crf"),
                                                                           QStringLiteral("20"),
                                                                           QStringLiteral("-preset"),
                                                                           QStringLiteral("veryfast"),
                                                                           QStringLiteral("-threads"),
                                                                           n,
                                                                           QStringLiteral("-pix_fmt"),
                                                                           QStringLiteral("yuv420p"),
                                                                           QStringLiteral("-f"),
                                                                           QStringLiteral("mov"),
                                                                           dst});
    if (wall < 0) return {};
    return {wall, cpu_seconds(RUSAGE_CHILDREN) - cpu0};
}

// The frame count is computed once. It serves as the builder's total and converts times to
// throughput, e.g. 300 frames in a median 2.00 s print as 150.0 fps. Each round times the command,
// then our build. One failed round abandons the row with a "failed" line.
void proxy_row(const char* label, const QString& src, int rounds, const QString& proxy_out) {
    const int frames = frame_count(probe(src), probe_pts(src));
    // The reference file goes in the current directory and is removed after the rounds. proxy_out
    // is kept because seek_row reads it.
    const QString ref_out = QDir::current().absoluteFilePath(QStringLiteral("bench-ref.mov"));
    std::vector<double> ours, ref, ours_cpu, ref_cpu;
    for (int i = 0; i < rounds; ++i) {
        const Timing r = ffmpeg_once(src, ref_out, worker_threads());
        const Timing o = build_once(src, proxy_out, frames);
        if (r.wall < 0 || o.wall < 0) {
            std::printf("| proxy build, %s | failed | | | |\n", label);
            return;
        }
        ref.push_back(r.wall);
        ref_cpu.push_back(r.cpu);
        ours.push_back(o.wall);
        ours_cpu.push_back(o.cpu);
    }
    QFile::remove(ref_out);
    // Each column's median is taken on its own, so the ratio is a ratio of medians, not a median
    // of per-round ratios.
    const double o = benchutil::median(ours), r = benchutil::median(ref);
    const double oc = benchutil::median(ours_cpu), rc = benchutil::median(ref_cpu);
    std::printf("| proxy build, %s (%d frames), wall | %.1f fps (%.2f s) | %.1f fps (%.2f s) | %.2f | ≤ 1.0 |\n", label,
                frames, frames / o, o, frames / r, r, o / r);
    std::printf("| proxy build, %s, processor time | %.2f s | %.2f s | %.2f | ≤ 1.0 |\n", label, oc, rc, oc / rc);
}

// The plain floor of one exact seek: seek to the key frame at or before the
// entry, decode up to the frame, convert it to RGB.
struct PlainSeeker {
    explicit PlainSeeker(const QString& path, const FrameTable& table) : table(table) {
        in = av::open_input(path);
        idx = av::first_video_stream(in.get());
        // Slice threading hands back each frame once its packet is decoded, with no
        // frame-threading delay, which keeps this floor tight.
        dec = av::open_decoder(in.get(), idx, 0, FF_THREAD_SLICE);
        pkt = av::make_packet();
        frame = av::make_frame();
    }
    // `i` indexes the frame table; its entry is the target pts. Flushing discards frames left from
    // the previous seek. The loop drains decoded frames before reading another packet and stops at
    // the first frame whose pts reaches the target.
    void seek(int i, int w, int h) {
        const std::int64_t target = table[static_cast<size_t>(i)];
        av_seek_frame(in.get(), idx, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(dec.get());
        for (;;) {
            while (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
                if (frame->pts >= target) {
                    // Adding the converted width to sink makes the conversion's result used.
                    sink += frame_to_rgb(frame.get(), w, h, sws).width();
                    av_frame_unref(frame.get());
                    return;
                }
                av_frame_unref(frame.get());
            }
            // At end of input without a matching frame the seek returns with nothing converted.
            if (av_read_frame(in.get(), pkt.get()) < 0) return;
            if (pkt->stream_index == idx) avcodec_send_packet(dec.get(), pkt.get());
            av_packet_unref(pkt.get());
        }
    }
    // Only a reference is held, so the caller's table must outlive the seeker.
    const FrameTable& table;
    av::InputPtr in;
    int idx = -1;
    av::CodecPtr dec;
    av::PacketPtr pkt;
    av::FramePtr frame;
    av::SwsPtr sws;
    long long sink = 0;
};

// The 80 targets come from a fixed seed (7), giving the same sequence on every run, uniform over
// all frame indices. Each target is timed first through the engine, then through the plain seeker
// at the engine's output size.
void seek_row(const QString& proxy, double fps) {
    const FrameTable table = probe_pts(proxy);
    const MediaInfo info = probe(proxy);
    // Fewer than two entries, for instance when the proxy file is absent, is reported as no proxy.
    if (table.size() < 2) {
        std::printf("| exact seek on the proxy | no proxy | | | |\n");
        return;
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(table.size()) - 1);
    std::vector<int> targets;
    for (int i = 0; i < 80; ++i) targets.push_back(pick(rng));

    PlaybackEngine engine(proxy, table, fps, info.width, info.height);
    engine.start();
    PlainSeeker plain(proxy, table);
    std::vector<double> ours, ref;
    bool warm = false;
    for (int target : targets) {
        QElapsedTimer t;
        t.start();
        const int gen = engine.seek(target);
        bool got = false;
        // Frames of older generations are drained and ignored. A seek still unanswered after 5000
        // ms is left out of ours, but its plain time is kept, so the two columns can differ in
        // count.
        while (!got && t.elapsed() < 5000) {
            while (auto f = engine.frames().try_get())
                if (f->generation == gen) got = true;
            if (!got) QThread::usleep(100);
        }
        const double ms = t.nsecsElapsed() / 1e6;
        t.restart();
        plain.seek(target, engine.out_w(), engine.out_h());
        const double ref_ms = t.nsecsElapsed() / 1e6;
        if (!warm) {  // the first seek includes opening the file
            warm = true;
            continue;
        }
        if (got) ours.push_back(ms);
        ref.push_back(ref_ms);
    }
    engine.shutdown();
    // After shutdown the engine gets up to 400 × 5 ms = 2 s to finish before it is destroyed.
    for (int i = 0; i < 400 && !engine.finished(); ++i) QThread::msleep(5);
    const double o = benchutil::median(ours), r = benchutil::median(ref);
    // The p90 is taken over the engine's times only.
    std::printf("| exact seek on the proxy, median of %zu (p90 %.2f ms) | %.2f ms | %.2f ms | %.2f | < 10 ms |\n",
                ours.size(), benchutil::percentile(ours, 90), o, r, o / r);
}

void thumbs_row(const QString& src, int rounds) {
    const MediaInfo info = probe(src);
    std::vector<ThumbJob> jobs;
    // Thumbnail k sits at the middle of the k-th of 40 equal slices: (k + 0.5) · duration / 40. A
    // 12 s clip gives 0.15 s, 0.45 s, … 11.85 s.
    for (int k = 0; k < 40; ++k) jobs.push_back({k, (k + 0.5) * info.duration / 40});
    std::vector<double> ours, ref;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        // Plain loop: the same seeks, one decoded frame each, same decoder threads.
        {
            av::InputPtr in = av::open_input(src);
            const int idx = av::first_video_stream(in.get());
            av::CodecPtr dec = av::open_decoder(in.get(), idx, worker_threads());
            av::PacketPtr pkt = av::make_packet();
            av::FramePtr frame = av::make_frame();
            av::SwsPtr sws;
            const int tw = tile_width(info.width, info.height, 62);
            for (const ThumbJob& j : jobs) {
                // With stream index -1 the timestamp is in AV_TIME_BASE units (microseconds): 0.15
                // s becomes 150000.
                av_seek_frame(in.get(), -1, static_cast<std::int64_t>(j.secs * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(dec.get());
                bool got = false;
                while (!got) {
                    // The first frame decoded after the seek is taken, whatever its pts.
                    if (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
                        frame_to_rgb(frame.get(), tw, 62, sws);
                        got = true;
                    } else if (av_read_frame(in.get(), pkt.get()) >= 0) {
                        if (pkt->stream_index == idx) avcodec_send_packet(dec.get(), pkt.get());
                        av_packet_unref(pkt.get());
                    } else {
                        // If the input ends before any frame arrives, this job is given up and the
                        // loop moves to the next.
                        break;
                    }
                }
            }
        }
        ref.push_back(t.nsecsElapsed() / 1e6);

        int delivered = 0;
        auto thumbs = make_shared_job<ThumbThread>(src, 62, jobs);
        QObject::connect(
            thumbs.get(), &ThumbThread::ready, thumbs.get(), [&delivered] { ++delivered; }, Qt::DirectConnection);
        t.restart();
        thumbs->start();
        while (!thumbs->finished()) QThread::usleep(200);
        // A round that delivered fewer than 40 thumbnails is left out of ours, while every
        // reference round is kept.
        if (delivered == 40) ours.push_back(t.nsecsElapsed() / 1e6);
    }
    const double o = benchutil::median(ours), r = benchutil::median(ref);
    std::printf("| 40 thumbnails, 1080p long-GOP H.264 | %.0f ms | %.0f ms | %.2f | |\n", o, r, o / r);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    // A non-numeric argument makes atoi return 0, which is raised to 1 round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    // At 25 fps the 1080p clip has a key frame every 10 s; the 4 s 2160p clip has one every 4 s.
    const QString hd = h264_clip(QStringLiteral("jobs_1080p_gop250.mp4"), QStringLiteral("1920x1080"), 12, 250);
    const QString uhd = h264_clip(QStringLiteral("jobs_2160p_gop100.mp4"), QStringLiteral("3840x2160"), 4, 100);
    if (hd.isEmpty() || uhd.isEmpty()) {
        std::fprintf(stderr, "could not generate the clips\n");
        return 1;
    }
    const QString proxy_hd = QDir::current().absoluteFilePath(QStringLiteral("bench-proxy-1080p.mov"));
    const QString proxy_uhd = QDir::current().absoluteFilePath(QStringLiteral("bench-proxy-2160p.mov"));

    std::printf("Background media jobs; %d alternating rounds, median; worker threads %d of %d processors\n", rounds,
                worker_threads(), QThread::idealThreadCount());
    std::printf("ratio = our time / reference time (lower is better)\n\n");
    std::printf("| measure | ours | reference | ratio | goal |\n");
    std::printf("|---|---:|---:|---:|---|\n");
    proxy_row("1080p H.264", hd, rounds, proxy_hd);
    proxy_row("2160p H.264", uhd, rounds, proxy_uhd);
    // The engine is given the source clip's fps, probed from hd.
    seek_row(proxy_hd, probe(hd).fps);
    // The thumbnail row always runs at least 3 rounds.
    thumbs_row(hd, std::max(3, rounds));
    std::printf(
        "\nreferences: proxy build = ffmpeg command, same transcode and thread count; exact seek = "
        "plain seek + decode + RGB loop on the same proxy; thumbnails = plain loop of the same seeks\n");

    // The proxies are removed only here, after seek_row has used proxy_hd.
    QFile::remove(proxy_hd);
    QFile::remove(proxy_uhd);
    return 0;
}
