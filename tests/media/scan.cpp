// One open of a clip for the command line: the whole table as the table read
// gives it, the part through a frame, and the part around a stretch of time
// found by seeking, in a container with an index (MP4) and one without (TS),
// and at the clip's start and end.
#include "media/scan.h"

#include "common/error.h"
#include "common/ffmpeg.h"
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace morvane::media;

namespace {

// 40 s at 25 fps, a key frame every 12 frames, B-frames: long enough that a
// range near its end is reached by seeking.
QString long_clip(const char* container) {
    QStringList extra;
    if (QLatin1String(container) == QLatin1String("ts")) extra << QStringLiteral("-f") << QStringLiteral("mpegts");
    return fixtures::frame_code(QStringLiteral("code_long_40s.%1").arg(QLatin1String(container)), 1000, extra);
}

// Where `part` lies in `whole` as one unbroken run; -1 when it does not.
long long run_at(const FrameTable& whole, const FrameTable& part) {
    if (part.empty()) return -1;
    const auto it = std::search(whole.begin(), whole.end(), part.begin(), part.end());
    return it == whole.end() ? -1 : it - whole.begin();
}

double seconds_of(const ClipScan& c, std::int64_t ts) {
    return static_cast<double>(ts - c.clock_zero) * c.info.time_base_num / c.info.time_base_den;
}

TEST(Scan, WholeTableIsTheTableRead) {
    for (const char* container : {"mp4", "ts"}) {
        SCOPED_TRACE(container);
        const QString clip = long_clip(container);
        ASSERT_FALSE(clip.isEmpty());
        const ClipScan s = scan_whole(clip);
        EXPECT_EQ(s.table, probe_pts(clip));
        EXPECT_EQ(s.table.size(), 1000u);
        EXPECT_TRUE(s.from_start && s.to_end);
        const MediaInfo info = probe(clip);
        EXPECT_EQ(s.info.width, info.width);
        EXPECT_EQ(s.info.fps, info.fps);
    }
}

TEST(Scan, ThroughAFrameIsTheTablesStart) {
    const QString clip = long_clip("mp4");
    const FrameTable whole = probe_pts(clip);
    for (const long long last : {0LL, 11LL, 12LL, 500LL, 997LL, 998LL, 999LL, 5000LL}) {
        SCOPED_TRACE(last);
        const ClipScan s = scan_to_frame(clip, last);
        EXPECT_TRUE(s.from_start);
        EXPECT_EQ(run_at(whole, s.table), 0);
        // Frame `last` and the one after it (its end), or the whole clip.
        EXPECT_GE(static_cast<long long>(s.table.size()), std::min<long long>(last + 2, 1000));
        // Two groups of pictures past it at most (the reading stops at the second key frame).
        if (last + 2 + 2 * 12 < 1000) {
            EXPECT_LE(static_cast<long long>(s.table.size()), last + 2 + 2 * 12) << "read on too far";
        }
        EXPECT_EQ(s.to_end, s.table.size() == 1000u);
    }
}

TEST(Scan, AroundATimeHoldsItsFramesExactly) {
    struct Range {
        double from, to;
        bool from_start;  // near the start: read from the first frame
    };
    const Range ranges[] = {{0.0, 1.0, true},     {1.5, 2.0, true},
                            {20.0, 23.0, false},  {20.03, 20.05, false},
                            {36.5, 39.96, false}, {37.0, std::numeric_limits<double>::infinity(), false}};
    for (const char* container : {"mp4", "ts"}) {
        const QString clip = long_clip(container);
        const ClipScan all = scan_whole(clip);
        for (const Range& r : ranges) {
            SCOPED_TRACE(std::string(container) + " " + std::to_string(r.from) + "…" + std::to_string(r.to));
            const ClipScan s = scan_around(clip, r.from, r.to);
            ASSERT_FALSE(s.table.empty());
            const long long at = run_at(all.table, s.table);
            ASSERT_GE(at, 0) << "not an unbroken run of the clip's frames";
            EXPECT_EQ(s.from_start, r.from_start);
            if (s.from_start) {
                EXPECT_EQ(at, 0);
            }
            // The frame on screen at `from`, and one past `to` unless the clip ends first.
            EXPECT_LE(seconds_of(s, s.table.front()), r.from + 1e-9);
            if (s.to_end) {
                EXPECT_EQ(at + static_cast<long long>(s.table.size()), 1000);
            } else {
                EXPECT_GT(seconds_of(s, s.table.back()), r.to);
            }
            // Far less than the whole file for a range well inside it.
            if (!s.from_start && std::isfinite(r.to)) {
                EXPECT_LT(s.table.size(), 400u);
            }
        }
    }
}

// An MP4 demuxer seeks inside its packet read, so the read position jumps
// to the sample's offset in one step: more than the dead-stretch limit of
// bytes before the range must not read as a dead stretch. Raw pictures make
// the file large quickly: 320x240 at 115200 bytes a frame, 800 frames, 92 MB.
TEST(Scan, AJumpFarIntoABigFileIsASeekNotADeadStretch) {
    const QString clip =
        fixtures::generated(QStringLiteral("raw_92mb.mov"),
                            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc2=size=320x240:rate=25:duration=32"), QStringLiteral("-c:v"),
                             QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    ASSERT_FALSE(clip.isEmpty());
    ASSERT_GT(QFileInfo(clip).size(), morvane::av::STALL_BYTES + (16 << 20));
    const ClipScan all = scan_whole(clip);
    ASSERT_EQ(all.table.size(), 800u);
    const ClipScan s = scan_around(clip, 30.0, 31.0);
    EXPECT_FALSE(s.from_start) << "read from the file's start instead of seeking";
    EXPECT_LT(s.table.size(), 200u);
    const long long at = run_at(all.table, s.table);
    ASSERT_GE(at, 0);
    EXPECT_LE(seconds_of(s, s.table.front()), 30.0);

    // The decoder's seek lands there too, and the packets read on.
    morvane::av::VideoInput v = morvane::av::open_video(clip);
    morvane::av::PacketPtr pkt = morvane::av::make_packet();
    ASSERT_TRUE(morvane::av::seek_key(v.fmt.get(), v.stream, all.table[790], pkt.get()));
    EXPECT_EQ(pkt->pts, all.table[790]);
    av_packet_unref(pkt.get());
    int after = 0;
    while (morvane::av::read_packet(v.fmt.get(), pkt.get()) >= 0) {
        ++after;
        av_packet_unref(pkt.get());
    }
    EXPECT_EQ(after, 9);
}

TEST(Scan, UnopenableFilesFailAsTheProbeDoes) {
    const QString missing = QStringLiteral("/no/such/clip.mp4");
    EXPECT_THROW(scan_whole(missing), morvane::MediaError);
    EXPECT_THROW(scan_around(fixtures::media(QStringLiteral("audio_only_opus.mp4")), 0, 1), morvane::MediaError);
    EXPECT_THROW(scan_to_frame(missing, 3), morvane::MediaError);
}

}  // namespace
