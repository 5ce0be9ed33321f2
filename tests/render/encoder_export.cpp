// ExportThread: the GIFs it writes, read back with gifsicle, ffprobe and an
// ffmpeg decode; its reports; cancellation and the destination registry.
#include "encoder_testing.h"
#include "render/encoder.h"

#include "common/threads.h"
#include "fixtures/child.h"
#include "fixtures/fixtures.h"
#include "render/grade.h"
#include "settings/i18n.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <csignal>
#include <functional>
#include <memory>

using namespace morvane::render;
using fixtures::GifInfo;

namespace {

using encoder_testing::expect_well_reported;
using encoder_testing::listen;
using encoder_testing::Report;
using encoder_testing::settings;

// 64x48, 10 fps, 2 s: frame N is black with a white bar at x = 3N, so a GIF
// frame tells which source frame it came from, and every frame uses the same
// two colours. Key frame every 5, B-frames.
QString bar_steps() {
    return fixtures::generated(
        QStringLiteral("bar_steps_10fps.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("nullsrc=s=64x48:r=10:d=2,geq=lum='if(between(X,3*N,3*N+2),235,16)':cb=128:cr=128,"
                        "format=yuv420p"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-qp"), QStringLiteral("0"),
         QStringLiteral("-g"), QStringLiteral("5"), QStringLiteral("-bf"), QStringLiteral("2"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

using Export = encoder_testing::ExportTest;

// The GIF as independent readers see it: loops forever, one palette, the
// expected size, frame count and frame delays.
void expect_gif(const QString& path, int w, int h, double fps, int frames, int slack = 1) {
    SCOPED_TRACE(path.toStdString());
    const GifInfo g = fixtures::gif_info(path);
    ASSERT_TRUE(g.ok) << g.text.toStdString();
    EXPECT_TRUE(g.loops_forever);
    EXPECT_GT(g.global_colors, 0) << "no global palette";
    EXPECT_EQ(g.local_tables, 0) << "frames carry palettes of their own";
    EXPECT_EQ(g.width, w);
    EXPECT_EQ(g.height, h);
    EXPECT_NEAR(g.images, frames, slack);
    if (g.images == 1) return;  // a still image needs no delay
    ASSERT_EQ(int(g.delays.size()), g.images);
    double total = 0;
    for (double d : g.delays) {
        EXPECT_NEAR(d, 1.0 / fps, 0.0101);  // delays are whole centiseconds
        total += d;
    }
    EXPECT_NEAR(total / g.images, 1.0 / fps, 0.006);

    const auto p = fixtures::ffprobe_video(path);
    EXPECT_EQ(p.value(QStringLiteral("codec_name")), QStringLiteral("gif"));
    EXPECT_EQ(p.value(QStringLiteral("width")).toInt(), w);
    EXPECT_EQ(p.value(QStringLiteral("height")).toInt(), h);
    EXPECT_EQ(p.value(QStringLiteral("nb_read_frames")).toInt(), g.images);
}

// For each GIF frame, the source frame it shows (nearest by mean difference).
std::vector<int> shown_frames(const QString& gif, const QString& src, int w, int h) {
    const auto in = fixtures::decode_frames(src, QStringLiteral("rgb24"), w, h);
    const auto out = fixtures::decode_frames(gif, QStringLiteral("rgb24"), w, h);
    std::vector<int> seq;
    for (const QByteArray& f : out) {
        int best = -1;
        double best_d = 1e18;
        for (size_t i = 0; i < in.size(); ++i) {
            const double d = fixtures::mean_abs_diff(f, in[i]);
            if (d < best_d) best_d = d, best = int(i);
        }
        EXPECT_LT(best_d, 4.0) << "a GIF frame matches no source frame";
        seq.push_back(best);
    }
    return seq;
}

// ---------------------------------------------------------------- output

TEST_F(Export, GifsReadBackByIndependentReaders) {
    struct Case {
        QString src;
        double start, duration;
        Settings s;
        const char* rate;  // ffprobe's frame rate of the GIF, when the period is whole centiseconds
    };
    const QString bf = fixtures::h264_bframes_gop12();
    ASSERT_FALSE(bf.isEmpty());
    const Case cases[] = {
        // the --selftest export of a B-frame clip: the "sd" preset
        {fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")), 0, 1.0,
         preset_by_key(QStringLiteral("sd")).settings(1080, 720), "25/2"},
        // odd source sides, even output
        {fixtures::media(QStringLiteral("vp9_161x121_odd.webm")), 0, 1.0,
         preset_by_key(QStringLiteral("hd")).settings(161, 121), "25/2"},
        // mid-GOP start, error-diffusion dither
        {bf, 0.4, 0.8, settings(160, 120, 25, 90), "25/1"},
        {fixtures::media(QStringLiteral("mpeg4_960x400.avi")), 1.0, 0.5, settings(320, 134, 30, 100), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QFileInfo(c.src).fileName().toStdString());
        QFile::remove(dest());
        const Report r = run(c.src, dest(), c.start, c.duration, c.s);
        ASSERT_EQ(r.done, 1) << r.failure.toStdString();
        EXPECT_EQ(r.path, dest());
        EXPECT_EQ(r.size, QFileInfo(dest()).size());
        EXPECT_EQ(r.stages, QStringList{morvane::i18n::t("dyn.building")});
        const ExportThread probe_job(c.src, dest(), c.start, c.duration, c.s);
        expect_gif(dest(), c.s.width, c.s.height, c.s.fps, probe_job.expected_frames());
        if (c.rate) {
            EXPECT_EQ(fixtures::ffprobe_video(dest()).value(QStringLiteral("r_frame_rate")),
                      QString::fromLatin1(c.rate));
        }
    }
}

// The screen descriptor's aspect byte (offset 12) states the shape of the
// GIF's pixels as the ffmpeg command writes it: (sar × 64) − 15 in whole
// steps, the source's shape carried through the scale to the GIF's size, and
// 0 when the source states no shape. Both paths write it.
TEST_F(Export, AspectByteStatesThePixelShapeAsTheFfmpegCommandDoes) {
    struct Case {
        const char* sar;  // the source's, as setsar takes it ("0": none stated)
        int w, h;         // the GIF's size, from a 64x48 source
        int byte;         // worked out by hand
    };
    const Case cases[] = {
        {"1/1", 64, 48, 49},    // square: 64 − 15
        {"0", 64, 48, 0},       // unknown: not stated
        {"4/3", 64, 48, 70},    // 85.33 − 15, whole part
        {"10/11", 64, 48, 43},  // 58.18 − 15
        {"1/1", 64, 36, 33},    // squeezed to 16:9: 3/4 × 64 − 15
        {"4/3", 32, 24, 70},    // halved both ways: the shape stays
    };
    // The byte, or -1 when the file is shorter than a GIF's header.
    const auto aspect_byte = [](const QString& gif) {
        QFile f(gif);
        const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(13) : QByteArray();
        return head.size() == 13 ? int(quint8(head[12])) : -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("sar ") + c.sar + " to " + std::to_string(c.w) + "x" + std::to_string(c.h));
        const QString sar = QString::fromLatin1(c.sar);
        const QString src = fixtures::generated(
            QStringLiteral("sar_%1.mp4").arg(QString(sar).replace(QLatin1Char('/'), QLatin1Char('_'))),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=s=64x48:r=10:d=0.5,setsar=%1").arg(sar), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
        ASSERT_FALSE(src.isEmpty());
        const Settings s = settings(c.w, c.h, 10, 55);
        Grade g;
        g.exposure = 1;  // not flat: the graded path
        for (bool graded : {false, true}) {
            SCOPED_TRACE(graded ? "graded" : "plain");
            const QString out = dest(QStringLiteral("aspect_%1.gif").arg(graded));
            Report r;
            QObject context;
            const auto job = graded ? std::make_unique<ExportThread>(src, out, 0.0, 0.3, s, g)
                                    : std::make_unique<ExportThread>(src, out, 0.0, 0.3, s);
            listen(*job, r, &context);
            job->run();
            ASSERT_EQ(r.done, 1) << r.failure.toStdString();
            EXPECT_EQ(aspect_byte(out), c.byte);
        }
        // The ffmpeg command's GIF of the same scale says the same.
        const QString theirs = dest(QStringLiteral("aspect_ffmpeg.gif"));
        const fixtures::Run ff = fixtures::run(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"), src,
             QStringLiteral("-vf"), QStringLiteral("scale=%1:%2").arg(c.w).arg(c.h), theirs});
        ASSERT_EQ(ff.code, 0) << ff.err.constData();
        EXPECT_EQ(aspect_byte(theirs), c.byte);
    }
}

// Which source frames land in the GIF: the range edges (the frame on screen at
// the start opens the GIF; a frame starting before the end is fed), reverse, a
// range past the end.
struct RangeCase {
    const char* what;
    double start, duration;
    bool reverse;
    std::vector<int> frames;
};
const RangeCase RANGES[] = {
    {"from 0", 0.0, 0.3, false, {0, 1, 2}},
    // frame 3 (0.30 s) is still on screen at the start 0.33 s: it opens the GIF;
    // frame 6 (0.60 s) starts before the end 0.63 s but no GIF frame lands on it
    {"half-frame edges", 0.33, 0.30, false, {3, 4, 5}},
    {"past the last frame", 1.6, 5.0, false, {16, 17, 18, 19}},
    {"reverse", 0.0, 0.5, true, {4, 3, 2, 1, 0}},
};

// Exactly the frames of the range, the last one included: end of input must
// tell the frame-rate filter when the last frame ends, or that frame's period
// is lost (and a one-frame range comes out empty).
TEST_F(Export, RangeEdgesReverseAndTheLastFrame) {
    const QString src = bar_steps();
    ASSERT_FALSE(src.isEmpty());
    for (const RangeCase& c : RANGES) {
        SCOPED_TRACE(c.what);
        QFile::remove(dest());
        const Report r = run(src, dest(), c.start, c.duration, settings(64, 48, 10, 90, 1.0, c.reverse));
        ASSERT_EQ(r.done, 1) << r.failure.toStdString();
        expect_gif(dest(), 64, 48, 10, int(c.frames.size()), 0);
        EXPECT_EQ(shown_frames(dest(), src, 64, 48), c.frames);
    }
    {
        SCOPED_TRACE("one source frame");
        // 0 s becomes 0.02 s: on a 29.97 fps source that holds frame 0 only.
        QFile::remove(dest());
        const Report r =
            run(fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")), dest(), 0.0, 0.0, settings(108, 72, 12.5));
        ASSERT_EQ(r.done, 1) << r.failure.toStdString();
        expect_gif(dest(), 108, 72, 12.5, 1, 0);
    }
    {
        SCOPED_TRACE("30 %: the last frame keeps its slowed-down period");
        QFile::remove(dest());
        const Report r = run(src, dest(), 0.0, 0.3, settings(64, 48, 10, 90, 0.3));
        ASSERT_EQ(r.done, 1) << r.failure.toStdString();
        const auto seq = shown_frames(dest(), src, 64, 48);
        EXPECT_NEAR(int(seq.size()), 10, 1);
        EXPECT_EQ(seq.back(), 2);
    }
}

TEST_F(Export, SpeedChangesTheTimelineBeforeTheFrameRate) {
    const QString src = bar_steps();
    ASSERT_FALSE(src.isEmpty());
    {
        SCOPED_TRACE("150 %");
        // 0.9 s of source in 0.6 s of GIF: frames that skip ahead.
        const Report r = run(src, dest(), 0.0, 0.9, settings(64, 48, 10, 90, 1.5));
        ASSERT_EQ(r.done, 1) << r.failure.toStdString();
        const auto seq = shown_frames(dest(), src, 64, 48);
        ASSERT_GE(seq.size(), 5u);
        EXPECT_LE(seq.size(), 7u);
        EXPECT_EQ(seq.front(), 0);
        EXPECT_GE(seq.back(), 6);
        EXPECT_LE(seq.back(), 8);
        EXPECT_TRUE(std::adjacent_find(seq.begin(), seq.end(), std::greater_equal<int>()) == seq.end())
            << "frames repeat or go back";
    }
    {
        SCOPED_TRACE("30 %");
        // 0.3 s of source slowed down: each frame shown several times.
        QFile::remove(dest());
        const Report r = run(src, dest(), 0.0, 0.3, settings(64, 48, 10, 90, 0.3));
        ASSERT_EQ(r.done, 1) << r.failure.toStdString();
        const auto seq = shown_frames(dest(), src, 64, 48);
        ASSERT_GE(seq.size(), 6u);
        EXPECT_EQ(seq.front(), 0);
        EXPECT_TRUE(std::is_sorted(seq.begin(), seq.end()));
        EXPECT_LE(seq.back(), 2);
        EXPECT_GE(std::count(seq.begin(), seq.end(), 0), 3);
        EXPECT_GE(std::count(seq.begin(), seq.end(), 1), 3);
    }
}

TEST_F(Export, StreamClockStartingLateCountsFromItsFirstFrame) {
    // The .ts clip's first frame is at 1.47 s; a range from 0 is its first second.
    const QString ts = fixtures::media(QStringLiteral("hevc_854x480_offset_start.ts"));
    const Report r = run(ts, dest(), 0.0, 1.0, settings(214, 120, 12.5));
    ASSERT_EQ(r.done, 1) << r.failure.toStdString();
    expect_gif(dest(), 214, 120, 12.5, 12);
    const auto in = fixtures::decode_frames(ts, QStringLiteral("rgb24"), 214, 120);
    const auto out = fixtures::decode_frames(dest(), QStringLiteral("rgb24"), 214, 120);
    ASSERT_EQ(in.size(), 30u);
    ASSERT_FALSE(out.empty());
    // Roughly: a palette and a dither stand between them.
    EXPECT_LT(fixtures::mean_abs_diff(out.front(), in.front()), 12.0);
    EXPECT_LT(fixtures::mean_abs_diff(out.back(), in[29]), 12.0);
}

// MPEG-TS indexes every time stamp as a key frame: a seek by time alone lands
// on frames that cannot be decoded without their references.
TEST_F(Export, TransportStreamStartingMidClip) {
    // A range from 0.8 s of the .ts clip (one key frame, at its start) must
    // begin with the frame at 0.8 s, decoded from that key frame.
    const QString ts = fixtures::media(QStringLiteral("hevc_854x480_offset_start.ts"));
    const Report r = run(ts, dest(), 0.8, 0.2, settings(214, 120, 10));
    ASSERT_EQ(r.done, 1) << r.failure.toStdString();
    const auto in = fixtures::decode_frames(ts, QStringLiteral("rgb24"), 214, 120);
    const auto out = fixtures::decode_frames(dest(), QStringLiteral("rgb24"), 214, 120);
    ASSERT_EQ(in.size(), 30u);
    ASSERT_FALSE(out.empty());
    EXPECT_LT(fixtures::mean_abs_diff(out.front(), in[24]), 12.0);
}

// Frames without time stamps must not reach the frame-rate filter without one:
// it discards them all.
TEST_F(Export, SourceWithoutTimeStampsExportsFromItsStart) {
    // A raw H.264 stream: no container duration, no packet time stamps.
    const QString raw = fixtures::h264_nodur();
    ASSERT_FALSE(raw.isEmpty());
    const Report r = run(raw, dest(), 0.0, 1.0, settings(160, 120, 12.5));
    ASSERT_EQ(r.done, 1) << r.failure.toStdString();
    expect_gif(dest(), 160, 120, 12.5, 12);
}

// ---------------------------------------------------------------- failures

TEST_F(Export, UnwritableDestinationFailsAndLeavesNothing) {
    const QString src = bar_steps();
    ASSERT_FALSE(src.isEmpty());
    QFile blocker(dest(QStringLiteral("plain.txt")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        QString dst;
        const char* text;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("no-such-folder/out.gif")), "FileError: No such file or directory"},
        {dir.filePath(QStringLiteral("plain.txt/out.gif")), "FileError: Not a directory"},
    };
    for (const Case& c : cases) {
        const Report r = run(src, c.dst, 0.0, 0.5, settings(64, 48, 10));
        EXPECT_EQ(r.failed, 1);
        EXPECT_EQ(r.failure, QString::fromUtf8(c.text));
        EXPECT_TRUE(r.stages.isEmpty());
    }
    if (geteuid() != 0) {  // root writes anywhere
        const QString ro = dir.filePath(QStringLiteral("read-only"));
        ASSERT_TRUE(QDir().mkpath(ro));
        QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner);
        const Report r = run(src, QDir(ro).filePath(QStringLiteral("out.gif")), 0.0, 0.5, settings(64, 48, 10));
        EXPECT_EQ(r.failed, 1);
        EXPECT_EQ(r.failure, QStringLiteral("FileError: Permission denied"));
        EXPECT_TRUE(QDir(ro).entryList(QDir::Files).isEmpty());
        QFile::setPermissions(ro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(files_left(), QStringList{QStringLiteral("plain.txt")});
}

TEST_F(Export, UnreadableSourcesFailWithTheirMessage) {
    QFile text(dest(QStringLiteral("notes.mp4")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a video at all\n");
    text.close();
    struct Case {
        QString src;
        QString text;  // the whole report, or its start when it ends in ": "
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.mp4")), "MediaError: No such file or directory"},
        {text.fileName(), "MediaError: "},
        {fixtures::write_file(dir.filePath(QStringLiteral("empty.mp4")), {}), "MediaError: "},
        {fixtures::media(QStringLiteral("audio_only_opus.mp4")),
         QStringLiteral("MediaError: ") + morvane::i18n::t("media.no_video")},
        {fixtures::truncated_mp4(), "MediaError: "},
        // Listed, but not one frame decodes: said in words, not as the
        // filter's complaint about a picture of unknown format.
        {fixtures::undecodable_mp4(), QStringLiteral("MediaError: ") + morvane::i18n::t("enc.no_frames")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src.toStdString());
        const Report r = run(c.src, dest(), 0.0, 1.0, settings(64, 48, 10));
        ASSERT_EQ(r.failed, 1);
        const QString& want = c.text;
        if (want.endsWith(QStringLiteral(": "))) {
            EXPECT_TRUE(r.failure.startsWith(want)) << r.failure.toStdString();
            EXPECT_GT(r.failure.size(), want.size());
        } else {
            EXPECT_EQ(r.failure, want);
        }
        EXPECT_FALSE(QFileInfo::exists(dest()));
    }
}

TEST_F(Export, FailureBeforeWritingKeepsAnExistingFile) {
    // The job never opened the destination: whatever is there stays.
    QFile old(dest());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier GIF");
    old.close();
    const Report r = run(dir.filePath(QStringLiteral("missing.mp4")), dest(), 0.0, 1.0, settings(64, 48, 10));
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(QFileInfo(dest()).size(), 14);
}

// A job that fails after it was asked to stop ends as cancelled, silently:
// the window has already let go of it and shows nothing for it.
TEST_F(Export, FailureAfterCancelIsReportedAsCancelled) {
    const QString src = bar_steps();
    ASSERT_FALSE(src.isEmpty());
    QFile old(dest());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier GIF");
    old.close();
    struct Case {
        const char* what;
        QString src, dst;
    };
    const Case cases[] = {
        {"source missing", dir.filePath(QStringLiteral("missing.mp4")), dest()},
        {"destination folder missing", src, dir.filePath(QStringLiteral("no-such-folder/out.gif"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Report r = run(c.src, c.dst, 0.0, 1.0, settings(64, 48, 10), [](ExportThread& j) { j.cancel(); });
        EXPECT_EQ(r.cancelled, 1);
        EXPECT_EQ(r.failed, 0) << r.failure.toStdString();
    }
    // Neither job opened its destination: the earlier file is still there.
    EXPECT_EQ(files_left(), QStringList{QStringLiteral("out.gif")});
    EXPECT_EQ(QFileInfo(dest()).size(), 14);
}

TEST_F(Export, RangeAfterTheLastFrameFailsCleanly) {
    const QString src = bar_steps();
    ASSERT_FALSE(src.isEmpty());
    const Report r = run(src, dest(), 10.0, 1.0, settings(64, 48, 10));
    EXPECT_EQ(r.failed, 1);
    EXPECT_TRUE(r.failure.startsWith(QStringLiteral("MediaError: "))) << r.failure.toStdString();
    // Said in words, not as the muxer's complaint about an empty file.
    EXPECT_FALSE(r.failure.contains(QStringLiteral("Invalid argument"))) << r.failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dest()));
}

// ---------------------------------------------------------------- cancellation

// The moments a job can be cancelled at, each as a hook on the job's reports.
struct CancelMoment {
    const char* what;
    std::function<void(ExportThread&)> hook;
};
const std::vector<CancelMoment>& cancel_moments() {
    static const std::vector<CancelMoment> moments = {
        {"while feeding",
         [](ExportThread& j) { QObject::connect(&j, &ExportThread::progress, [&j](int) { j.cancel(); }); }},
        {"while the palette is built",
         [](ExportThread& j) { QObject::connect(&j, &ExportThread::stage, [&j] { j.cancel(); }); }},
        {"while writing",
         [](ExportThread& j) {
             QObject::connect(&j, &ExportThread::progress, [&j](int p) {
                 if (p > FEED_SHARE) j.cancel();
             });
         }},
    };
    return moments;
}

TEST_F(Export, CancelAtEachStageLeavesNoFile) {
    const QString src = bar_steps();
    ASSERT_FALSE(src.isEmpty());
    const std::vector<CancelMoment>& cases = cancel_moments();
    // The palette stage with its workers, all on the job's thread, and the
    // graph's paletteuse; under a budget no frame fits, in two passes: a
    // cancel while feeding stops the first, one while writing the second.
    const std::pair<const char*, ExportTuning> tunings[] = {
        {"own mapping, two cores", {true, 2}},
        {"own mapping, one core", {true, 1}},
        {"paletteuse", {false, 1}},
        {"two passes, two cores", {true, 2, true, 1}},
        {"two passes, one core", {true, 1, true, 1}},
    };
    for (const auto& [how, tuning] : tunings)
        for (const CancelMoment& c : cases) {
            SCOPED_TRACE(std::string(how) + ", " + c.what);
            int passes = 0, reports_after_cancel = 0;
            bool cancelling = false;
            const Report r = run(src, dest(), 0.0, 1.5, settings(64, 48, 10), [&](ExportThread& j) {
                j.set_tuning(tuning);
                // Registered first: sees the reports that follow the cancel.
                QObject::connect(&j, &ExportThread::progress, [&] { reports_after_cancel += cancelling; });
                c.hook(j);
                QObject::connect(&j, &ExportThread::progress, [&] { cancelling = j.cancel_requested(); });
                QObject::connect(&j, &ExportThread::cancelled, [&] { passes = j.passes(); });
            });
            EXPECT_EQ(r.cancelled, 1);
            EXPECT_TRUE(r.failure.isEmpty());
            EXPECT_EQ(files_left(), QStringList());
            EXPECT_EQ(reports_after_cancel, 0) << "the job went on after the cancel";
            if (tuning.frame_memory != 0) {
                EXPECT_EQ(passes, std::string(c.what) == "while writing" ? 2 : 1);
            }
        }
}

// An earlier GIF the user chose to replace stays whole, byte for byte, until
// the new one is complete: the job writes beside it and renames into place.
TEST_F(Export, ReplacedFileStaysWholeUntilTheNewGifIsComplete) {
    const QString src = bar_steps();
    ASSERT_FALSE(src.isEmpty());
    const QByteArray earlier(20000, 'g');  // larger than the write limit below
    auto put_earlier = [&] {
        QFile old(dest());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(old.write(earlier), earlier.size());
    };
    auto contents = [&] {
        QFile f(dest());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const CancelMoment& c : cancel_moments()) {
        SCOPED_TRACE(c.what);
        put_earlier();
        const Report r = run(src, dest(), 0.0, 1.5, settings(64, 48, 10), c.hook);
        EXPECT_EQ(r.cancelled, 1);
        EXPECT_EQ(contents(), earlier);
        EXPECT_EQ(files_left(), QStringList{QStringLiteral("out.gif")});
    }
    {
        // A write that fails part way (a full disk): in a child whose files
        // may not grow past 4 KiB, far less than this GIF needs.
        SCOPED_TRACE("write fails");
        put_earlier();
        const QString big = fixtures::media(QStringLiteral("h264_480x360_1s.mp4"));
        const int code = fixtures::in_child(
            [&] {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{4096, 4096};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
                Report r;
                ExportThread job(big, dest(), 0.0, 1.0, settings(480, 360, 10));
                QObject context;
                listen(job, r, &context);
                job.run();
                // The system's own words reach the report (the window explains them).
                return r.failed == 1 && r.failure.contains(QStringLiteral("File too large")) ? 0 : 11;
            },
            60000);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(contents(), earlier);
        EXPECT_EQ(files_left(), QStringList{QStringLiteral("out.gif")});
    }
    {
        SCOPED_TRACE("finished");
        put_earlier();
        const Report r = run(src, dest(), 0.0, 1.5, settings(64, 48, 10));
        ASSERT_EQ(r.done, 1) << r.failure.toStdString();
        EXPECT_EQ(QFileInfo(dest()).size(), r.size);
        expect_gif(dest(), 64, 48, 10, 15);
        EXPECT_EQ(files_left(), QStringList{QStringLiteral("out.gif")});
    }
}

TEST_F(Export, CancelledJobLeavesTheNextJobsFileAlone) {
    // Job A is cancelled; job B starts on the same path at once and finishes
    // while A is still inside its step. When A ends, B's GIF must be intact:
    // A neither deletes it nor writes anything more into it.
    const QString src = bar_steps();
    ASSERT_FALSE(src.isEmpty());
    struct Moment {
        const char* what;
        bool writing;  // A has written frames already (else: its palette stage begins)
    };
    for (const Moment m : {Moment{"as the palette stage begins", false}, Moment{"while writing", true}}) {
        SCOPED_TRACE(m.what);
        QFile::remove(dest());
        Report b;
        auto second = [&b, this, src] {
            ExportThread job(src, dest(), 0.5, 0.5, settings(32, 24, 5));
            QObject context;
            listen(job, b, &context);
            job.run();
        };
        const Report a = run(src, dest(), 0.0, 1.5, settings(64, 48, 10), [&](ExportThread& job) {
            if (m.writing)
                QObject::connect(&job, &ExportThread::progress, [&job, second](int p) {
                    if (p > FEED_SHARE && !job.cancel_requested()) job.cancel(), second();
                });
            else
                QObject::connect(&job, &ExportThread::stage, [&job, second] { job.cancel(), second(); });
        });
        EXPECT_EQ(a.cancelled, 1);
        expect_well_reported(b);
        ASSERT_EQ(b.done, 1) << b.failure.toStdString();
        ASSERT_TRUE(QFileInfo::exists(dest()));
        EXPECT_EQ(QFileInfo(dest()).size(), b.size);
        expect_gif(dest(), 32, 24, 5, 2);
    }
}

// ---------------------------------------------------------------- thread

TEST_F(Export, StartRunsOnItsOwnThreadAndReportsToTheCaller) {
    fixtures::ensure_app();
    const QString src = bar_steps();
    ASSERT_FALSE(src.isEmpty());
    Report r;
    QObject context;  // lives on this thread: the reports are queued here
    std::string thread_name;
    bool on_caller_thread = true;
    {
        auto job = morvane::make_shared_job<ExportThread>(src, dest(), 0.2, 1.0, settings(64, 48, 10));
        listen(*job, r, &context);
        QObject::connect(
            job.get(), &ExportThread::stage, job.get(),
            [&] {
                char name[32] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                thread_name = name;
            },
            Qt::DirectConnection);
        QObject::connect(job.get(), &ExportThread::done, &context,
                         [&] { on_caller_thread = QThread::currentThread() == context.thread(); });
        job->start();
    }  // the caller lets go at once; the job keeps itself alive
    ASSERT_TRUE(fixtures::wait_until([&] { return r.endings() > 0; }));
    expect_well_reported(r);
    ASSERT_EQ(r.done, 1) << r.failure.toStdString();
    EXPECT_EQ(thread_name, "morvane-export");
    EXPECT_TRUE(on_caller_thread);
    expect_gif(dest(), 64, 48, 10, 10, 0);
}

TEST_F(Export, StartWithoutSharedOwnershipFailsInsteadOfThrowing) {
    ExportThread job(bar_steps(), dest(), 0.0, 1.0, settings(64, 48, 10));
    Report r;
    listen(job, r, &job, Qt::DirectConnection);
    job.start();
    EXPECT_EQ(r.failed, 1);
    EXPECT_TRUE(r.failure.startsWith(QStringLiteral("Error: "))) << r.failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dest()));
}

}  // namespace
