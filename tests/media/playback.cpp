// The preview decode engine: exact frames, seek collapsing, stepping without
// a container seek, frame numbering, end of stream and scrub mode.
#include "media/playback.h"

#include "playback_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace playback_test;
using morvane::media::_decode_size;
using morvane::media::FrameTable;
using morvane::media::probe_pts;

namespace {

struct Clip {
    QString path;
    FrameTable table;
    double fps;
    int w, h;
};

Clip gop_clip() {
    const QString p = gop250_clip();
    return {p, probe_pts(p), 25.0, 320, 240};
}

Clip real_clip() {
    const QString p = fixtures::media(QStringLiteral("h264_1080x720_30f.mp4"));
    return {p, probe_pts(p), 30000.0 / 1001.0, 1080, 720};
}

void expect_exact(const Clip& clip, const std::vector<int>& targets) {
    ASSERT_FALSE(clip.table.empty());
    const std::set<int> keep(targets.begin(), targets.end());
    const auto ref = decode_sequential(clip.path, clip.w, clip.h, keep);
    ASSERT_EQ(ref.size(), keep.size());

    PlaybackEngine e(clip.path, clip.table, clip.fps, clip.w, clip.h);
    e.start();
    for (int n : targets) {
        const int gen = e.seek(n);
        const auto f = wait_frame(e, gen);
        ASSERT_TRUE(f) << "no frame for " << n;
        EXPECT_EQ(f->index, n);
        EXPECT_EQ(f->image.format(), QImage::Format_RGB888);
        EXPECT_TRUE(f->image == ref.at(n)) << "frame " << n << " differs from the sequential decode";
    }
}

}  // namespace

// Backward and forward jumps, the first and last frames, and the frames on
// both sides of a key frame (250 in the generated clip).
TEST(PlaybackExact, GeneratedClipWithLongKeyFrameInterval) {
    const Clip clip = gop_clip();
    ASSERT_EQ(clip.table.size(), 300u);
    expect_exact(clip, {299, 0, 249, 250, 251, 1, 124, 248, 298, 3, 200, 252});
}

TEST(PlaybackExact, RealClipWithBFrames) {
    const Clip clip = real_clip();
    ASSERT_EQ(clip.table.size(), 30u);
    expect_exact(clip, {29, 0, 14, 1, 28, 7, 15, 22, 2});
}

// The engine's first picture, when it is a key frame shown still, comes from
// a decoder drained right after that frame; the frames after it still come
// exact, stepped to one by one or played on: on clips with B-frames, a long
// key-frame interval, and one key frame under a clock that starts late.
TEST(PlaybackExact, FirstPictureOnAKeyFrameThenStepsAndPlay) {
    struct Case {
        const char* name;
        std::function<Clip()> clip;
        int first;               // a key frame
        std::vector<int> steps;  // seeks after it, while paused
    };
    const Case cases[] = {
        {"B-frames", real_clip, 0, {1, 2, 3}},
        {"long key-frame interval", gop_clip, 250, {251, 252, 249}},
        {"one key frame, late clock",
         [] {
             const QString p = fixtures::media(QStringLiteral("hevc_854x480_offset_start.ts"));
             return Clip{p, probe_pts(p), 30.0, 854, 480};
         },
         0,
         {1, 2}},
    };
    constexpr int PLAYED = 4;  // frames taken while playing on from the first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip clip = c.clip();
        ASSERT_FALSE(clip.table.empty());
        std::set<int> want(c.steps.begin(), c.steps.end());
        for (int n = c.first; n <= c.first + PLAYED; ++n) want.insert(n);
        const auto ref = decode_sequential(clip.path, clip.w, clip.h, want);
        for (bool play : {false, true}) {
            SCOPED_TRACE(play ? "playing on" : "stepping");
            PlaybackEngine e(clip.path, clip.table, clip.fps, clip.w, clip.h);
            e.start();
            auto f = wait_frame(e, e.seek(c.first));
            ASSERT_TRUE(f);
            EXPECT_EQ(f->index, c.first);
            EXPECT_TRUE(f->image == ref.at(c.first)) << "the first picture";
            if (play) {
                const int gen = e.play();
                for (int n = c.first + 1; n <= c.first + PLAYED; ++n) {
                    f = wait_frame(e, gen);
                    ASSERT_TRUE(f) << n;
                    EXPECT_EQ(f->index, n);
                    EXPECT_TRUE(f->image == ref.at(n)) << "frame " << n;
                }
            } else {
                for (int n : c.steps) {
                    f = wait_frame(e, e.seek(n));
                    ASSERT_TRUE(f) << n;
                    EXPECT_EQ(f->index, n);
                    EXPECT_TRUE(f->image == ref.at(n)) << "frame " << n;
                }
            }
        }
    }
}

// A transport stream is sought by decode time stamps: a seek to a frame shown
// just before a key frame can land on that key frame, after the target. The
// engine then jumps again from further back.
TEST(PlaybackExact, TransportStreamFramesBeforeKeyFrames) {
    const QString p = x264_clip(QStringLiteral("playback_gop25_320x240.ts"), 4, 25);
    const Clip clip{p, probe_pts(p), 25.0, 320, 240};
    ASSERT_EQ(clip.table.size(), 100u);
    expect_exact(clip, {99, 24, 49, 50, 23, 74, 0, 75, 98, 26});
}

// HEVC in a transport stream whose clock starts at 1.47 s, with a single key
// frame at the start: a seek by the clock lands on frames that need earlier
// ones, so decoding must begin at the key frame itself.
TEST(PlaybackExact, TransportStreamWithOneKeyFrameAndLateClock) {
    const QString p = fixtures::media(QStringLiteral("hevc_854x480_offset_start.ts"));
    const Clip clip{p, probe_pts(p), 30.0, 854, 480};
    ASSERT_EQ(clip.table.size(), 30u);
    expect_exact(clip, {29, 5, 12, 0, 20, 1, 28});
}

TEST(PlaybackSeek, PendingSeeksCollapseIntoTheLast) {
    const Clip clip = gop_clip();
    const auto ref = decode_sequential(clip.path, clip.w, clip.h, {150});
    PlaybackEngine e(clip.path, clip.table, clip.fps, clip.w, clip.h);
    // Queued before the thread runs: faster than any engine reacts.
    e.seek(40);
    e.seek(90);
    const int last = e.seek(150);
    e.start();
    const auto f = wait_frame(e, last);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 150);
    EXPECT_TRUE(f->image == ref.at(150));
    EXPECT_EQ(e.container_seeks(), 1);
}

TEST(PlaybackSeek, StepForwardReusesTheDecoder) {
    const Clip clip = gop_clip();
    const auto ref = decode_sequential(clip.path, clip.w, clip.h, {10, 11, 12});
    PlaybackEngine e(clip.path, clip.table, clip.fps, clip.w, clip.h);
    e.start();
    auto f = wait_frame(e, e.seek(10));
    ASSERT_TRUE(f);
    const int seeks = e.container_seeks();
    for (int n : {11, 12}) {
        f = wait_frame(e, e.seek(n));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->index, n);
        EXPECT_TRUE(f->image == ref.at(n));
    }
    EXPECT_EQ(e.container_seeks(), seeks);
    // Stepping back needs a jump.
    f = wait_frame(e, e.seek(11));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 11);
    EXPECT_EQ(e.container_seeks(), seeks + 1);
}

// A seek ahead that no key frame separates from where decoding stands decodes
// on (playback that fell behind catches up without starting the group of
// pictures again); past a key frame, or backwards, it jumps. Every frame is
// the exact one either way.
TEST(PlaybackSeek, AheadInsideAGroupDecodesOn) {
    const Clip clip = gop_clip();  // key frames at 0 and 250
    const struct {
        int to;
        int jumps;  // container seeks this step adds
    } steps[] = {{10, 1}, {60, 0}, {61, 0}, {200, 0}, {240, 0}, {260, 1}, {290, 0}, {270, 1}, {299, 0}};
    std::set<int> want;
    for (const auto& st : steps) want.insert(st.to);
    const auto ref = decode_sequential(clip.path, clip.w, clip.h, want);
    PlaybackEngine e(clip.path, clip.table, clip.fps, clip.w, clip.h);
    e.start();
    for (const auto& st : steps) {
        const int seeks = e.container_seeks();
        const auto f = wait_frame(e, e.seek(st.to));
        ASSERT_TRUE(f) << st.to;
        EXPECT_EQ(f->index, st.to);
        EXPECT_TRUE(f->image == ref.at(st.to)) << "frame " << st.to;
        EXPECT_EQ(e.container_seeks() - seeks, st.jumps) << "to " << st.to;
    }
}

// The same on a clip with B-frames, and while playing: a jump ahead of the
// playing position lands on the exact frame and plays on in order from it.
TEST(PlaybackSeek, AheadWhilePlayingWithBFrames) {
    const Clip clip = real_clip();
    const auto ref = decode_sequential(clip.path, clip.w, clip.h, {3, 17, 18, 19});
    PlaybackEngine e(clip.path, clip.table, clip.fps, clip.w, clip.h);
    e.start();
    ASSERT_TRUE(wait_frame(e, e.seek(3)));
    const int gen = e.seek(17, true);
    for (int n : {17, 18, 19}) {
        const auto f = wait_frame(e, gen);
        ASSERT_TRUE(f) << n;
        EXPECT_EQ(f->index, n);
        EXPECT_TRUE(f->image == ref.at(n)) << "frame " << n;
    }
}

// Back to the first frame in one jump on every container, whichever way it
// comes back to its start (Matroska and AVI by time, a transport stream by
// bytes).
TEST(PlaybackSeek, FirstFrameInOneJump) {
    for (const char* name :
         {"vp9_161x121_odd.webm", "mpeg4_960x400.avi", "hevc_854x480_offset_start.ts", "h264_1080x720_30f.mp4"}) {
        const QString path = fixtures::media(QString::fromLatin1(name));
        const auto ref = decode_sequential(path, 64, 36, {0});
        PlaybackEngine e(path, probe_pts(path), 25.0, 64, 36);
        e.start();
        ASSERT_TRUE(wait_frame(e, e.seek(20))) << name;
        const int seeks = e.container_seeks();
        const auto f = wait_frame(e, e.seek(0));
        ASSERT_TRUE(f) << name;
        EXPECT_EQ(f->index, 0) << name;
        EXPECT_TRUE(f->image == ref.at(0)) << name;
        EXPECT_EQ(e.container_seeks(), seeks + 1) << name;
    }
}

TEST(PlaybackSeek, BeyondTheTableDeliversTheLastFrame) {
    const Clip clip = real_clip();
    const auto ref = decode_sequential(clip.path, clip.w, clip.h, {29});
    PlaybackEngine e(clip.path, clip.table, clip.fps, clip.w, clip.h);
    e.start();
    for (int n : {30, 5000}) {
        const auto f = wait_frame(e, e.seek(n));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->index, 29);
        EXPECT_TRUE(f->image == ref.at(29));
    }
    const auto f = wait_frame(e, e.seek(-3));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 0);
}

TEST(PlaybackPlay, PlaysOnInOrderAndPauseKeepsThePosition) {
    const Clip clip = gop_clip();
    PlaybackEngine e(clip.path, clip.table, clip.fps, clip.w, clip.h);
    e.start();
    const int gen = e.seek(20, true);
    int expected = 20;
    for (int i = 0; i < 10; ++i) {
        const auto f = wait_frame(e, gen);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->index, expected++);
    }
    e.pause();
    // Frames decoded before the pause took effect keep their order; taking
    // them as they come leaves the engine room, so none is dropped.
    ASSERT_FALSE(wait_until(
        [&] {
            while (auto f = e.frames().try_get()) EXPECT_EQ(f->index, expected++);
            return false;
        },
        300));
    const int seeks = e.container_seeks();
    const int gen2 = e.play();
    EXPECT_EQ(gen2, gen);
    for (int i = 0; i < 5; ++i) {
        const auto f = wait_frame(e, gen2);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->index, expected++);
    }
    EXPECT_EQ(e.container_seeks(), seeks);
}

// The engine reuses picture buffers; frames the window still holds must
// never change under it.
TEST(PlaybackPlay, HeldFramesStayIntact) {
    const Clip clip = gop_clip();
    std::set<int> want;
    for (int i = 0; i < 16; ++i) want.insert(i);
    const auto ref = decode_sequential(clip.path, clip.w, clip.h, want);
    PlaybackEngine e(clip.path, clip.table, clip.fps, clip.w, clip.h);
    e.start();
    const int gen = e.seek(0, true);
    std::vector<PlaybackFrame> held;
    for (int i = 0; i < 16; ++i) {
        auto f = wait_frame(e, gen);
        ASSERT_TRUE(f);
        if (i % 2 == 0) held.push_back(std::move(*f));  // every other frame dropped at once
    }
    e.pause();
    for (const PlaybackFrame& f : held) EXPECT_TRUE(f.image == ref.at(f.index)) << "frame " << f.index;
}

TEST(PlaybackPlay, EndOfStreamSetsEofAndPlayFindsItAgain) {
    const QString path = fixtures::h264_short_640();
    const FrameTable table = probe_pts(path);
    ASSERT_EQ(table.size(), 15u);
    PlaybackEngine e(path, table, 25.0, 640, 360);
    e.start();
    const int gen = e.play();  // from frame 0: nothing was decoded yet
    std::vector<int> seen;
    ASSERT_TRUE(wait_until([&] {
        while (auto f = e.frames().try_get()) seen.push_back(f->index);
        return e.eof() && e.frames().empty();
    }));
    EXPECT_EQ(gen, 0);
    ASSERT_EQ(seen.size(), 15u);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);

    // The stream stays exhausted: eof comes back and no frame arrives.
    e.play();
    ASSERT_TRUE(wait_until([&] { return e.eof(); }));
    EXPECT_TRUE(e.frames().empty());

    // A seek after the end brings the stream back.
    const auto f = wait_frame(e, e.seek(14));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 14);
}

TEST(PlaybackScrub, KeyFrameAtHalfSizeThenExactFrameAtFullSize) {
    const Clip clip = gop_clip();
    PlaybackEngine e(clip.path, clip.table, clip.fps, clip.w, clip.h);
    ASSERT_EQ(e.scrub_w(), 160);
    ASSERT_EQ(e.scrub_h(), 120);
    const auto half = decode_sequential(clip.path, 160, 120, {0, 250});
    const auto full = decode_sequential(clip.path, clip.w, clip.h, {200, 270});
    e.start();

    e.set_scrub(true);
    auto f = wait_frame(e, e.seek(200));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 0);
    EXPECT_EQ(f->image.size(), QSize(160, 120));
    EXPECT_TRUE(f->image == half.at(0));
    f = wait_frame(e, e.seek(270));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 250);
    EXPECT_TRUE(f->image == half.at(250));

    e.set_scrub(false);
    for (int n : {200, 270}) {
        f = wait_frame(e, e.seek(n));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->index, n);
        EXPECT_EQ(f->image.size(), QSize(320, 240));
        EXPECT_TRUE(f->image == full.at(n));
    }
}

// A scrub frame is shown alone, without the frames after it being decoded:
// whatever comes next (a step to the following frame, or play) is still exact.
TEST(PlaybackScrub, ExactFramesAfterAScrubFrame) {
    const Clip clip = gop_clip();
    const auto ref = decode_sequential(clip.path, clip.w, clip.h, {1, 2, 251, 252});
    PlaybackEngine e(clip.path, clip.table, clip.fps, clip.w, clip.h);
    e.start();

    e.set_scrub(true);
    ASSERT_TRUE(wait_frame(e, e.seek(120)));  // delivers frame 0
    e.set_scrub(false);
    auto f = wait_frame(e, e.seek(1));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 1);
    EXPECT_TRUE(f->image == ref.at(1));

    e.set_scrub(true);
    ASSERT_TRUE(wait_frame(e, e.seek(280)));  // delivers frame 250
    e.set_scrub(false);
    const int gen = e.play();
    for (int n : {251, 252}) {
        f = wait_frame(e, gen);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->index, n);
        EXPECT_TRUE(f->image == ref.at(n));
    }
}

// While scrubbing every frame that arrives is worth showing, so a new seek
// keeps what waits in the queue; an exact seek clears it.
TEST(PlaybackScrub, QueueKeptWhileScrubbingClearedAfter) {
    const Clip clip = gop_clip();
    PlaybackEngine e(clip.path, clip.table, clip.fps, clip.w, clip.h);
    e.start();
    e.set_scrub(true);
    e.seek(100);
    ASSERT_TRUE(wait_until([&] { return e.frames().size() == 1; }));
    e.seek(260);
    ASSERT_TRUE(wait_until([&] { return e.frames().size() == 2; }));
    e.set_scrub(false);
    const int gen = e.seek(20);
    // 2 waiting, then cleared by the seek, then its frame alone.
    ASSERT_TRUE(wait_until([&] { return e.frames().size() == 1; }));
    const auto f = e.frames().try_get();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->generation, gen);
    EXPECT_EQ(f->index, 20);
}

// Frame numbers come from the nearest table entry; a stamp exactly halfway
// between two entries belongs to the later one. The table is shifted against
// the file's real stamps so that every decoded stamp lands where wanted.
TEST(PlaybackNumbering, NearestTableEntryTieToTheLater) {
    const Clip clip = gop_clip();
    ASSERT_GE(clip.table.size(), 2u);
    const std::int64_t step = clip.table[1] - clip.table[0];
    ASSERT_EQ(step % 2, 0);
    const std::int64_t half = step / 2;
    struct Case {
        std::int64_t shift;  // added to every entry
        int delivered;       // real frame that gets number 41
    };
    const Case cases[] = {
        {-half, 40},      // real 40 lies halfway between entries 40 and 41: the later
        {half, 41},       // real 41 lies halfway between entries 40 and 41: the later
        {-half + 1, 41},  // real 40 is just nearer entry 40
        {-half - 1, 40},  // real 40 is just nearer entry 41
    };
    const auto ref = decode_sequential(clip.path, 64, 48, {40, 41});
    for (const Case& c : cases) {
        FrameTable t = clip.table;
        for (auto& v : t) v += c.shift;
        PlaybackEngine e(clip.path, t, clip.fps, 64, 48);
        e.start();
        const auto f = wait_frame(e, e.seek(41));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->index, 41) << "shift " << c.shift;
        EXPECT_TRUE(f->image == ref.at(c.delivered)) << "shift " << c.shift;
    }
    // A stamp past the end of the table is the last entry.
    FrameTable t(clip.table.begin(), clip.table.begin() + 10);
    PlaybackEngine e(clip.path, t, clip.fps, 64, 48);
    e.start();
    const int gen = e.seek(9, true);
    auto f = wait_frame(e, gen);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 9);
    f = wait_frame(e, gen);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 9);
}

// Without a table the container is sought by time and frames are numbered
// from their time stamps, then counted on.
TEST(PlaybackNumbering, WithoutTableFromTimeStamps) {
    const Clip clip = gop_clip();
    const auto ref = decode_sequential(clip.path, clip.w, clip.h, {137, 138, 260});
    PlaybackEngine e(clip.path, {}, clip.fps, clip.w, clip.h);
    e.start();
    auto f = wait_frame(e, e.seek(260));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 260);
    EXPECT_TRUE(f->image == ref.at(260));
    const int gen = e.seek(137, true);
    for (int n : {137, 138}) {
        f = wait_frame(e, gen);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->index, n);
        EXPECT_TRUE(f->image == ref.at(n));
    }
}

TEST(PlaybackNumbering, StreamWithoutTimeStampsCountsFromZero) {
    const QString path = fixtures::h264_nodur();
    ASSERT_TRUE(probe_pts(path).empty());
    PlaybackEngine e(path, {}, 25.0, 320, 240);
    e.start();
    const int gen = e.play();
    for (int i = 0; i < 8; ++i) {
        const auto f = wait_frame(e, gen);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->index, i);
    }
    // Such a stream cannot be sought by time: the engine counts from the
    // first frame up to the one asked for.
    const auto ref = decode_sequential(path, 320, 240, {30});
    const auto f = wait_frame(e, e.seek(30));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->index, 30);
    EXPECT_TRUE(f->image == ref.at(30));
}

TEST(PlaybackSize, OutputAndScrubSizesAreEven) {
    struct Case {
        int w, h, ow, oh, sw, sh;
    };
    const Case cases[] = {
        {961, 541, 960, 540, 480, 270},
        {1920, 1080, 1920, 1080, 960, 540},
        {6, 5, 6, 4, 2, 2},
        {1, 0, 2, 2, 2, 2},
        {-4, 3, 2, 2, 2, 2},
    };
    for (const Case& c : cases) {
        PlaybackEngine e(QStringLiteral("unused"), {}, 25.0, c.w, c.h);
        EXPECT_EQ(e.out_w(), c.ow) << c.w;
        EXPECT_EQ(e.out_h(), c.oh) << c.h;
        EXPECT_EQ(e.scrub_w(), c.sw) << c.w;
        EXPECT_EQ(e.scrub_h(), c.sh) << c.h;
    }
}

TEST(PlaybackSize, DeliveredFramesHaveTheEvenedSize) {
    const QString path = fixtures::media(QStringLiteral("vp9_161x121_odd.webm"));
    PlaybackEngine e(path, probe_pts(path), 30.0, 161, 121);
    e.start();
    const auto f = wait_frame(e, e.seek(3));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->image.size(), QSize(160, 120));
}

TEST(PlaybackSize, DecodeSizeFollowsTheViewWithinBounds) {
    struct Case {
        int view;
        double dpr;
        int sw, sh;
        int w, h;
    };
    const Case cases[] = {
        {1200, 1.0, 1920, 1080, 1200, 675},   // follows the view
        {1200, 2.0, 3840, 2160, 1920, 1080},  // physical pixels, capped at 1920
        {500, 1.0, 1920, 1080, 960, 540},     // never below 960
        {0, 1.0, 1920, 1080, 960, 540},       // unknown view width counts as 960
        {1200, 0.0, 1920, 1080, 1200, 675},   // no ratio reported: 1
        {1200, 2.0, 640, 360, 640, 360},      // never wider than the source
        {1000, 1.25, 1920, 800, 1250, 520},   // other aspect: 1250 / 2.4 = 520.8
        {1200, 1.0, 0, 0, 1200, 675},         // unknown source: 1920 wide, 16:9
        {1001, 1.5, 1920, 1080, 1501, 844},   // 1501.5 wanted: whole pixels
        {1200, 1.0, 1080, 1920, 1080, 1920},  // portrait
    };
    for (const Case& c : cases) {
        const auto [w, h] = _decode_size(c.view, c.dpr, c.sw, c.sh);
        EXPECT_EQ(w, c.w) << c.view << " " << c.dpr << " " << c.sw;
        EXPECT_EQ(h, c.h) << c.view << " " << c.dpr << " " << c.sw;
    }
}
