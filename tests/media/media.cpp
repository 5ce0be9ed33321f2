// Probing, the frame time table and single frames, checked against ffprobe and
// an independent decode by the ffmpeg command.
#include "media/media.h"

#include "common/error.h"
#include "common/open_error.h"
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>

using morvane::media::frame_count;
using morvane::media::frame_image;
using morvane::media::FrameTable;
using morvane::media::MediaInfo;
using morvane::media::probe;
using morvane::media::probe_pts;

namespace {

// Turns a UTF-8 literal into a QString, so the case tables can hold plain char pointers even for
// the "×" and "·" in the expected spec lines.
QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// ---------------------------------------------------------------- derived values

TEST(MediaInfo, CodecLabel) {
    // Each row pairs the codec and profile fields that probe would fill in with the label expected
    // back. ProRes profiles are matched without regard to letter case or surrounding spaces (" hq
    // " gives HQ). An unknown profile is kept as written but trimmed. Other codecs get a fixed
    // name or the codec in capitals, and an empty codec gives "?".
    struct Case {
        const char* codec;
        const char* profile;
        const char* label;
    };
    const Case cases[] = {
        {"prores", "Proxy", "ProRes 422 Proxy"},
        {"prores", "LT", "ProRes 422 LT"},
        {"prores", "Standard", "ProRes 422"},
        {"prores", "SD", "ProRes 422"},
        {"prores", " hq ", "ProRes 422 HQ"},
        {"prores", "HQ", "ProRes 422 HQ"},
        {"prores", "4444", "ProRes 4444"},
        {"prores", "4444 XQ", "ProRes 4444 XQ"},
        {"prores", "XQ", "ProRes 4444 XQ"},
        {"prores", "", "ProRes 422"},
        {"prores", " Raw Thing ", "ProRes Raw Thing"},  // unknown profile: its own letter case, trimmed
        {"h264", "High", "H.264"},
        {"hevc", "Main", "H.265"},
        {"mpeg4", "", "MPEG-4"},
        {"vp9", "", "VP9"},
        {"av1", "", "AV1"},
        {"dnxhd", "", "DNxHD"},
        {"mjpeg", "", "MJPEG"},
        {"theora", "", "THEORA"},
        {"h263p", "", "H263P"},
        {"", "", "?"},
    };
    // A fresh MediaInfo per row, so no field set by an earlier row can leak into the next label.
    for (const Case& c : cases) {
        MediaInfo m;
        m.codec = s(c.codec);
        m.profile = s(c.profile);
        // The profile is printed in quotes so that leading and trailing spaces show up in a
        // failure message.
        EXPECT_EQ(m.codec_label(), s(c.label)) << c.codec << " / '" << c.profile << "'";
    }
}

TEST(MediaInfo, Aspect) {
    MediaInfo m;
    // A default MediaInfo has height 0, so aspect falls back to 16:9 rather than dividing by zero.
    EXPECT_DOUBLE_EQ(m.aspect(), 16.0 / 9.0);  // height 0
    m.width = 1080;
    m.height = 1920;
    // Width over height, so a portrait 1080×1920 gives 1080 / 1920 = 0.5625.
    EXPECT_DOUBLE_EQ(m.aspect(), 0.5625);
    m.width = 161;
    m.height = 121;
    EXPECT_DOUBLE_EQ(m.aspect(), 161.0 / 121.0);
}

TEST(MediaInfo, SpecLine) {
    struct Case {
        int w, h;
        double fps;
        const char* codec;
        long long bytes;
        const char* line;
        // The decimal mark handed to spec_line; rows marked ',' check that both the fps and the GB
        // figures use it.
        char mark = '.';
    };
    // The byte rows pin down the size thresholds. Below 1 MiB the size is shown in rounded KB
    // (500000 / 1024 = 488.3 gives 488, and 1048575 gives 1024 KB). From 1 MiB it is whole MB (5
    // MiB + 1 byte gives 5 MB). From 1 GiB it is GB with two decimals. Rates lose trailing zeros:
    // 25 stays 25, 12.5 stays 12.5, and 119.88 shows as 119.9.
    const Case cases[] = {
        {1920, 1080, 30000.0 / 1001, "h264", 3LL << 30, "1920×1080  ·  29.97 fps  ·  H.264  ·  3.00 GB"},
        {1920, 1080, 30000.0 / 1001, "h264", 3LL << 30, "1920×1080  ·  29,97 fps  ·  H.264  ·  3,00 GB", ','},
        // Under 1 MiB in KB, never "0 MB".
        {640, 360, 25, "hevc", 500000, "640×360  ·  25 fps  ·  H.265  ·  488 KB"},
        {640, 360, 25, "hevc", 1048575, "640×360  ·  25 fps  ·  H.265  ·  1024 KB"},
        {640, 360, 25, "hevc", 1048576, "640×360  ·  25 fps  ·  H.265  ·  1 MB"},
        {640, 360, 24000.0 / 1001, "vp9", 1024LL * 1048576 - 1, "640×360  ·  23.98 fps  ·  VP9  ·  1023 MB"},
        {640, 360, 12.5, "vp9", 1024LL * 1048576, "640×360  ·  12.5 fps  ·  VP9  ·  1.00 GB"},
        {3840, 2160, 120000.0 / 1001, "prores", 5 * 1048576 + 1, "3840×2160  ·  119.9 fps  ·  ProRes 422  ·  5 MB"},
        {640, 360, 12.5, "vp9", 2048, "640×360  ·  12,5 fps  ·  VP9  ·  2 KB", ','},
        {0, 0, 25, "", 0, "0×0  ·  25 fps  ·  ?  ·  0 KB"},
    };
    for (const Case& c : cases) {
        MediaInfo m;
        m.width = c.w;
        m.height = c.h;
        m.fps = c.fps;
        m.codec = s(c.codec);
        m.size_bytes = c.bytes;
        EXPECT_EQ(m.spec_line(QLatin1Char(c.mark)), s(c.line));
    }
}

// The expectations in this table only hold if a non-empty table decides the count by its size.
// Otherwise duration × fps is rounded half to even, kept at least 1 and capped at INT_MAX, with
// NaN and negative products also giving 1.
TEST(MediaInfo, FrameCount) {
    struct Case {
        double duration, fps;
        size_t table;
        int count;
    };
    // The saturation row is 4294967295 / 25 × 1001 s at 25 fps, about 4.3e12 frames, well past
    // INT_MAX.
    const Case cases[] = {
        {0.5, 25, 0, 12},  // 12.5 goes to the even neighbour
        {1.5, 25, 0, 38},  // 37.5 goes to 38
        {0.0, 25, 0, 1},   // nothing known
        {2.0, 0.0, 0, 1},  // no rate
        {0.01, 25, 0, 1},  // rounds to 0, at least 1
        {10.0, 25, 7, 7},  // a table always wins
        // A header can state anything: the count saturates, never wraps.
        {4294967295.0 / 25 * 1001, 25, 0, 2147483647},
        {1e308, 1e308, 0, 2147483647},  // the product is infinite
        {-4.0, 25, 0, 1},
        {std::nan(""), 25, 0, 1},
    };
    for (const Case& c : cases) {
        MediaInfo m;
        m.duration = c.duration;
        m.fps = c.fps;
        // Builds a table of c.table zero stamps; only its size matters to frame_count.
        const FrameTable t(c.table, 0);
        EXPECT_EQ(frame_count(m, t), c.count) << c.duration << " s at " << c.fps << " fps";
    }
}

// ---------------------------------------------------------------- probe

struct Shared {
    // One expected probe result per shared fixture, with duration in seconds.
    const char* file;
    int w, h;
    double fps;
    const char* label;
    double duration;
};

// Also checks that path is stored as given, name is the bare file name, and size_bytes equals the
// size on disk.
TEST(Probe, SharedMedia) {
    const Shared cases[] = {
        {"h264_1080x720_30f.mp4", 1080, 720, 30000.0 / 1001, "H.264", 1.001},
        {"h264_480x360_1s.mp4", 480, 360, 29.917, "H.264", 1.0028},
        {"av1_1080x720.mp4", 1080, 720, 30000.0 / 1001, "AV1", 1.001},
        {"vp9_161x121_odd.webm", 161, 121, 29.97, "VP9", 1.001},  // stream states no duration: the container's
        {"mpeg4_960x400.avi", 960, 400, 24000.0 / 1001, "MPEG-4", 4.0874},
        {"hevc_854x480_offset_start.ts", 854, 480, 30, "H.265", 1.0},
    };
    for (const Shared& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = fixtures::media(s(c.file));
        MediaInfo m;
        // ASSERT leaves the whole test, so a throwing fixture also skips the fixtures after it.
        ASSERT_NO_THROW(m = probe(path));
        EXPECT_EQ(m.path, path);
        EXPECT_EQ(m.name, s(c.file));
        EXPECT_EQ(m.width, c.w);
        EXPECT_EQ(m.height, c.h);
        // A tolerance of 1e-6 means rates such as 30000/1001 must come out as the exact ratio, not
        // a rounded decimal.
        EXPECT_NEAR(m.fps, c.fps, 1e-6);
        EXPECT_EQ(m.codec_label(), s(c.label)) << "decoder " << m.codec.toStdString();
        EXPECT_EQ(m.pix_fmt, QStringLiteral("yuv420p"));
        EXPECT_NEAR(m.duration, c.duration, 1e-3);
        EXPECT_EQ(m.size_bytes, QFileInfo(path).size());
    }
}

// Both inputs must be refused with NoVideo: an Opus-only file, and audio whose only video stream
// is a cover picture. probe_pts sits outside the try, so it has to return an empty table rather
// than throw.
TEST(Probe, AudioOnlyIsRefused) {
    // A cover picture is a video stream by type only.
    for (const QString& p : {fixtures::media(QStringLiteral("audio_only_opus.mp4")), fixtures::audio_with_cover()}) {
        try {
            probe(p);
            ADD_FAILURE() << "accepted " << p.toStdString();
        } catch (const morvane::OpenError& e) {
            EXPECT_EQ(e.problem(), morvane::OpenProblem::NoVideo) << p.toStdString();
        }
        EXPECT_TRUE(probe_pts(p).empty()) << p.toStdString();
    }
}

// A file that cannot be decoded fails with a typed error carrying a message,
// never a crash or a silent half-record.
TEST(Probe, UnreadableInputsFailWithAMessage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty initializer writes a zero-byte file.
    const QString empty = fixtures::write_file(dir.filePath(QStringLiteral("empty.mp4")), {});
    const QString text =
        fixtures::write_file(dir.filePath(QStringLiteral("notes.mp4")),
                             "This is not a video.\nJust some words in a file that claims to be one.\n");
    // Four ways to fail: a path that does not exist, zero bytes, text with a video extension, and
    // a truncated MP4.
    const QStringList paths = {dir.filePath(QStringLiteral("missing.mp4")), empty, text, fixtures::truncated_mp4()};
    for (const QString& p : paths) {
        SCOPED_TRACE(p.toStdString());
        try {
            probe(p);
            ADD_FAILURE() << "probe accepted it";
        } catch (const morvane::Error& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        // The table and frame calls must fail quietly, with an empty table and nullopt, given an
        // empty table and index 0.
        EXPECT_TRUE(probe_pts(p).empty());
        EXPECT_FALSE(frame_image(p, {}, 0).has_value());
    }
}

TEST(Probe, ProResProfiles) {
    const char* labels[] = {"ProRes 422 Proxy", "ProRes 422 LT", "ProRes 422",
                            "ProRes 422 HQ",    "ProRes 4444",   "ProRes 4444 XQ"};
    // The profile number p doubles as the index into labels, so the two orders must agree.
    for (int p = 0; p < 6; ++p) {
        const QString clip = fixtures::prores(p);
        ASSERT_FALSE(clip.isEmpty());
        const MediaInfo m = probe(clip);
        EXPECT_EQ(m.codec, QStringLiteral("prores"));
        EXPECT_EQ(m.codec_label(), s(labels[p])) << "profile " << p << " named " << m.profile.toStdString();
    }
}

// ---------------------------------------------------------------- frame table

// Packet time stamps of the first video stream as ffprobe reports them, in file order.
std::vector<long long> ffprobe_pts(const QString& path) {
    // Logs errors only, picks the first video stream, prints each packet's pts, and uses CSV
    // without the section prefix, giving one value per line.
    const auto r = fixtures::run(QStringLiteral("ffprobe"),
                                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                  QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pts"),
                                  QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    std::vector<long long> v;
    for (const QByteArray& line : r.out.split('\n')) {
        // Only the first field counts.
        const QByteArray t = line.split(',').front().trimmed();  // MPEG-TS rows end in a comma
        bool ok = false;
        const long long n = t.toLongLong(&ok);
        // Lines that do not parse as a number, such as the empty one after the final newline, are
        // skipped.
        if (ok) v.push_back(n);
    }
    return v;
}

TEST(FrameTable, PresentationOrderMatchesFfprobe) {
    for (const char* f : {"h264_1080x720_30f.mp4", "h264_480x360_1s.mp4", "av1_1080x720.mp4", "vp9_161x121_odd.webm",
                          "mpeg4_960x400.avi", "hevc_854x480_offset_start.ts"}) {
        SCOPED_TRACE(f);
        const QString path = fixtures::media(s(f));
        auto want = ffprobe_pts(path);
        ASSERT_FALSE(want.empty());
        // Packets come in decode order; sorting gives presentation order, which is what probe_pts
        // must return.
        std::sort(want.begin(), want.end());
        const FrameTable got = probe_pts(path);
        EXPECT_EQ(std::vector<long long>(got.begin(), got.end()), want);
    }
}

TEST(FrameTable, BFramesArriveOutOfOrderAndComeOutSorted) {
    const QString path = fixtures::media(QStringLiteral("h264_1080x720_30f.mp4"));
    const auto raw = ffprobe_pts(path);
    // A precondition: if the raw stamps were already sorted, the sorting check below would prove
    // nothing.
    ASSERT_FALSE(std::is_sorted(raw.begin(), raw.end())) << "the clip lost its B-frames";
    const FrameTable t = probe_pts(path);
    EXPECT_EQ(t.size(), 30u);
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    // The .ts clock starts late: the table keeps the stream's own stamps.
    const FrameTable ts = probe_pts(fixtures::media(QStringLiteral("hevc_854x480_offset_start.ts")));
    ASSERT_FALSE(ts.empty());
    // The first entry is compared unshifted, in the stream's own time base, so the table is not
    // rebased to zero.
    EXPECT_EQ(ts.front(), 132000);
}

TEST(FrameTable, PacketsWithoutTimeStampsGiveAnEmptyTable) {
    // A raw stream whose packets carry no stamps. Probe still finds the size, but reports duration
    // 0, so frame_count with an empty table drops to its minimum of 1.
    const QString raw = fixtures::h264_nodur();
    ASSERT_FALSE(raw.isEmpty());
    EXPECT_TRUE(probe_pts(raw).empty());
    const MediaInfo m = probe(raw);
    EXPECT_EQ(m.width, 320);
    EXPECT_EQ(m.duration, 0.0);
    EXPECT_EQ(frame_count(m, {}), 1);
}

// ---------------------------------------------------------------- single frames

// Frame n (presentation order) decoded by the ffmpeg command, as packed RGB24.
QByteArray reference_frame(const QString& path, int n) {
    // The select filter keeps only decoded frame n, with the comma escaped for the filter syntax.
    // Passthrough stops frames from being duplicated or dropped, one frame is written, and the
    // output is raw RGB24 on stdout.
    const auto r = fixtures::run(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
         path, QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(n), QStringLiteral("-fps_mode"),
         QStringLiteral("passthrough"), QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
         QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    return r.out;
}

// Mean absolute difference per channel between an image and packed RGB24 bytes
// of the same size; a large value when the sizes differ.
double mean_diff(const QImage& img, const QByteArray& ref) {
    const int w = img.width(), h = img.height();
    // The sentinel 1e9 makes any format or size mismatch fail every comparison against SAME_FRAME.
    if (img.format() != QImage::Format_RGB888 || ref.size() != qsizetype(w) * h * 3) return 1e9;
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* a = img.constScanLine(y);
        // Reference rows are packed at w × 3 bytes, but QImage rows are padded to 4 bytes. For
        // width 161 that is 483 bytes against 484, so each image row is read through constScanLine
        // rather than by one flat offset.
        const auto* b = reinterpret_cast<const uchar*>(ref.constData()) + qsizetype(y) * w * 3;
        for (int x = 0; x < w * 3; ++x) sum += std::abs(int(a[x]) - int(b[x]));
    }
    // Averaged over every channel sample, so identical pictures give 0 and a one-step difference
    // everywhere gives 1.
    return sum / (double(w) * h * 3);
}

// Close enough for two scalers' rounding, far from any neighbouring frame.
constexpr double SAME_FRAME = 2.0;

TEST(FrameImage, EqualsAnIndependentDecode) {
    struct Case {
        QString path;
        int index;
    };
    const QString bf = fixtures::h264_bframes_gop12();
    ASSERT_FALSE(bf.isEmpty());
    const Case cases[] = {
        {bf, 0},
        {bf, 13},
        {bf, 22},
        {bf, 49},  // B-frames; 13 and 22 sit mid-GOP
        {fixtures::media(QStringLiteral("mpeg4_960x400.avi")), 40},
        {fixtures::media(QStringLiteral("vp9_161x121_odd.webm")), 5},  // odd sides
        // The first frame: going back to the start by bytes finds no key frame
        // in Matroska and lands far inside an AVI.
        {fixtures::media(QStringLiteral("mpeg4_960x400.avi")), 0},
        {fixtures::media(QStringLiteral("vp9_161x121_odd.webm")), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 #%2").arg(QFileInfo(c.path).fileName()).arg(c.index).toStdString());
        const FrameTable t = probe_pts(c.path);
        ASSERT_GT(t.size(), size_t(c.index));
        // frame_image takes the presentation-ordered table, the index and the probed rate, so each
        // case probes the file twice.
        const auto img = frame_image(c.path, t, c.index, probe(c.path).fps);
        ASSERT_TRUE(img.has_value());
        EXPECT_EQ(img->format(), QImage::Format_RGB888);
        const double self = mean_diff(*img, reference_frame(c.path, c.index));
        EXPECT_LT(self, SAME_FRAME);
        // The frame is closer to its own reference than to its neighbour's.
        if (c.index > 0) {
            // Guards against frame_image handing back the adjacent frame, which could still fall
            // under SAME_FRAME when the two frames barely differ.
            EXPECT_LT(self, mean_diff(*img, reference_frame(c.path, c.index - 1)));
        }
    }
}

TEST(FrameImage, MidGopInTransportStreamDecodesFromTheKeyFrame) {
    const QString ts = fixtures::media(QStringLiteral("hevc_854x480_offset_start.ts"));
    const FrameTable t = probe_pts(ts);
    // Indexes 0, 9, 17 and 29 cover the first frame, mid-GOP frames and the last frame of the 30.
    ASSERT_EQ(t.size(), 30u);
    for (int index : {0, 9, 17, 29}) {
        const auto img = frame_image(ts, t, index, 30.0);
        ASSERT_TRUE(img.has_value()) << index;
        EXPECT_LT(mean_diff(*img, reference_frame(ts, index)), SAME_FRAME) << index;
    }
}

TEST(FrameImage, BeyondTheTableFallsBackToTheKeyFrameBeforeTheEstimate) {
    // Key frames every 12 frames at 25 fps. Frame 30 is estimated at 1.2 s;
    // the key frame at or before it is frame 24.
    const QString bf = fixtures::h264_bframes_gop12();
    ASSERT_FALSE(bf.isEmpty());
    const FrameTable full = probe_pts(bf);
    // The full table is only used to make a 10-entry prefix; at 50 frames, index 30 would lie
    // inside it.
    ASSERT_EQ(full.size(), 50u);
    const QByteArray key24 = reference_frame(bf, 24);
    // An empty table and one cut short at 10 entries both lack entry 30, so both must take the
    // estimate path and give the same picture.
    for (const FrameTable& t : {FrameTable{}, FrameTable(full.begin(), full.begin() + 10)}) {
        SCOPED_TRACE(t.size());
        const auto img = frame_image(bf, t, 30, 25.0);
        ASSERT_TRUE(img.has_value());
        EXPECT_LT(mean_diff(*img, key24), SAME_FRAME);
    }
    // fps 0 counts as 25.
    const auto img = frame_image(bf, {}, 30, 0.0);
    ASSERT_TRUE(img.has_value());
    EXPECT_LT(mean_diff(*img, key24), SAME_FRAME);
}

}  // namespace
