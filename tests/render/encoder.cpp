// Export parameters, their derived values, the presets and the name rules.
#include "render/encoder.h"
#include "encoder_testing.h"

#include "common/textfmt.h"
#include "settings/i18n.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace morvane::render;

namespace {

using encoder_testing::settings;

// Pins the defaults of a plain Settings, then the palette size that colors() derives from quality
// alone (the size and rate are fixed).
TEST(Settings, DefaultsAndColors) {
    const Settings d;
    EXPECT_EQ(d.fps, 25.0);
    EXPECT_EQ(d.width, 1920);
    EXPECT_EQ(d.height, 1080);
    EXPECT_EQ(d.quality, 80);
    EXPECT_EQ(d.speed, 1.0);
    EXPECT_FALSE(d.reverse);

    // The pairs fit 24 + 2.32 × quality, rounded, with quality held to 0..100. For example, 55
    // gives 24 + 127.6 = 151.6, so 152. Likewise −20 acts as 0 (24) and 150 acts as 100 (256).
    const std::pair<int, int> cases[] = {{10, 47},   {55, 152}, {70, 186}, {90, 233},
                                         {100, 256}, {0, 24},   {-20, 24}, {150, 256}};
    for (const auto& [q, colors] : cases) EXPECT_EQ(settings(2, 2, 25, q).colors(), colors) << "quality " << q;
}

// Each threshold is checked from both sides. 85 and up use sierra2_4a error diffusion, 55 to 84
// use a Bayer scale of 3, and anything below 55 uses a scale of 5.
TEST(Settings, DitherThresholds) {
    const std::pair<int, const char*> cases[] = {{100, "sierra2_4a"},         {85, "sierra2_4a"},
                                                 {84, "bayer:bayer_scale=3"}, {55, "bayer:bayer_scale=3"},
                                                 {54, "bayer:bayer_scale=5"}, {10, "bayer:bayer_scale=5"}};
    for (const auto& [q, d] : cases) EXPECT_EQ(settings(2, 2, 25, q).dither(), QString::fromLatin1(d)) << q;
}

// The estimate depends on size, frame rate, quality, speed and length together. Each case below
// varies some of these against the others.
TEST(Settings, EstimateBytes) {
    struct Case {
        Settings s;
        double seconds;
        long long bytes;
    };
    const Case cases[] = {
        {settings(852, 480, 12.5, 55), 4, 6306930},        // 152 colours, 0.3084375 B/px, 50 frames
        {settings(1920, 1080, 25, 90, 1.5), 2, 27887409},  // 233 colours, sierra, 33 frames
        {settings(100, 100, 12.5, 10), 1, 23507},          // 12.5 frames go to 12
        {settings(100, 100, 10, 85, 0.01), 1, 791640},     // speed below 0.05 counts as 0.05
        {settings(100, 100, 10, 84), 0, 3738},             // at least one frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.s.estimate_bytes(c.seconds), c.bytes) << c.s.width << "x" << c.s.height << " q" << c.s.quality;
}

// The preset table holds exactly three entries in this order, and every title and note key must
// resolve in the message table.
TEST(Presets, TableAndTexts) {
    const auto& p = PRESETS();
    ASSERT_EQ(p.size(), 3u);
    struct Want {
        const char* key;
        double fps;
        int height, quality;
        const char* spec;
        const char* title;
        const char* note;
    };
    const Want want[] = {
        {"fhd", 25, 1080, 90, "1080p · 25 fps", "preset.high", "preset.high_note"},
        // With the interface language's decimal mark for ".".
        {"hd", 12.5, 720, 70, "720p · 12.5 fps", "preset.medium", "preset.medium_note"},
        {"sd", 12.5, 480, 55, "480p · 12.5 fps", "preset.low", "preset.low_note"},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].key);
        EXPECT_EQ(p[i].key, QString::fromLatin1(want[i].key));
        EXPECT_EQ(p[i].fps, want[i].fps);
        EXPECT_EQ(p[i].height, want[i].height);
        EXPECT_EQ(p[i].quality, want[i].quality);
        // spec() is compared through vn, so the interface language's decimal mark in "12.5 fps"
        // does not fail the match.
        EXPECT_EQ(p[i].spec(), morvane::vn(QString::fromUtf8(want[i].spec)));
        EXPECT_STREQ(p[i].title_key, want[i].title);
        EXPECT_STREQ(p[i].note_key, want[i].note);
        // A lookup that returns its own key unchanged counts as a missing translation.
        EXPECT_NE(morvane::i18n::t(p[i].title_key), QString::fromLatin1(want[i].title))
            << "the message table lacks the key";
        EXPECT_NE(morvane::i18n::t(p[i].note_key), QString::fromLatin1(want[i].note))
            << "the message table lacks the key";
    }
}

// The height goes to the preset's and the width keeps the source's shape; both become even, and
// neither grows past the source. For example, a portrait 1080×1920 under hd gives 1080 × 720 /
// 1920 = 405, which is odd, so 404. A side of zero or less yields {0, 0}.
TEST(Presets, OutSize) {
    struct Case {
        const char* key;
        int src_w, src_h;
        std::pair<int, int> out;
    };
    const Case cases[] = {
        {"hd", 1080, 1920, {404, 720}},   // portrait: 405 is odd, goes down
        {"fhd", 1280, 720, {1280, 720}},  // never enlarged
        {"sd", 1920, 1080, {852, 480}},   // 853.3 -> 853 -> 852
        {"hd", 1920, 804, {1718, 720}},   // 2.39:1 keeps its shape
        {"sd", 161, 121, {160, 120}},     // odd small source
        {"fhd", 3840, 2160, {1920, 1080}}, {"sd", 0, 1080, {0, 0}}, {"sd", 1920, -1, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preset_by_key(QString::fromLatin1(c.key)).out_size(c.src_w, c.src_h), c.out)
            << c.key << " " << c.src_w << "x" << c.src_h;
}

// settings() takes its size from out_size and its fps and quality from the preset, and leaves
// speed and reverse at their defaults.
TEST(Presets, Settings) {
    const Settings s = preset_by_key(QStringLiteral("hd")).settings(1080, 1920);
    EXPECT_EQ(s.width, 404);
    EXPECT_EQ(s.height, 720);
    EXPECT_EQ(s.fps, 12.5);
    EXPECT_EQ(s.quality, 70);
    EXPECT_EQ(s.speed, 1.0);
    EXPECT_FALSE(s.reverse);
}

// Matching is exact and case-sensitive: "HD", an unknown key and the empty string all fall back to
// the first entry, fhd.
TEST(Presets, ByKeyFallsBackToTheFirst) {
    EXPECT_EQ(preset_by_key(QStringLiteral("hd")).key, QStringLiteral("hd"));
    EXPECT_EQ(preset_by_key(QStringLiteral("sd")).key, QStringLiteral("sd"));
    for (const QString& k : {QStringLiteral("HD"), QStringLiteral("uhd"), QString()})
        EXPECT_EQ(preset_by_key(k).key, QStringLiteral("fhd")) << k.toStdString();
}

// even() rounds to the nearest whole number, steps an odd result down, and never returns less than
// 2. So 853.3 becomes 853 and then 852, while 853.5 becomes 854 and stays there.
TEST(Numbers, Even) {
    const std::pair<double, int> cases[] = {{853.3, 852}, {853.5, 854}, {852.5, 852}, {12.5, 12}, {405, 404},
                                            {720, 720},   {3, 2},       {1, 2},       {0, 2},     {-7, 2}};
    for (const auto& [n, e] : cases) EXPECT_EQ(even(n), e) << n;
}

TEST(Numbers, NearestFpsIndex) {
    // FPS_STEPS: 5, 8, 10, 12.5, 15, 20, 25, 30
    const std::pair<double, int> cases[] = {
        {24, 6},   {11.25, 2},  // tie between 10 and 12.5: the lower index
        {27.5, 6}, {6.5, 0},   {12.5, 3}, {29.97, 7}, {23.976, 6}, {120, 7}, {0, 0}, {-3, 0},
    };
    for (const auto& [fps, i] : cases) EXPECT_EQ(nearest_fps_index(fps), i) << fps;
}

// Names take the form base_HEIGHTpFPS. A speed other than 1 adds a whole percentage and reverse
// adds _rev, while 1.0000001 still counts as 1. Only the last extension and the folders are
// dropped.
TEST(Names, SuggestName) {
    struct Case {
        const char* src;
        Settings s;
        const char* name;
    };
    const Case cases[] = {
        {"clip.mov", settings(852, 480, 12.5, 55), "clip_480p12.5.gif"},
        {"clip.mov", settings(1280, 720, 12.5, 70, 1.5, true), "clip_720p12.5_150pc_rev.gif"},
        {"clip.mov", settings(1920, 1080, 25, 90, 0.3), "clip_1080p25_30pc.gif"},
        {"clip.mov", settings(1920, 1080, 25, 90, 1.0000001), "clip_1080p25.gif"},
        {"clip.mov", settings(640, 360, 30, 90, 2.0), "clip_360p30_200pc.gif"},
        {"clip.mov", settings(640, 360, 10, 90, 0.5, true), "clip_360p10_50pc_rev.gif"},
        {"/footage/day.2/take.final.mp4", settings(640, 360, 8, 90), "take.final_360p8.gif"},
        {"/footage/noext", settings(640, 360, 5, 90), "noext_360p5.gif"},
        {"/footage/Phim tháng 6.mp4", settings(640, 360, 15, 90), "Phim tháng 6_360p15.gif"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(suggest_name(QString::fromUtf8(c.src), c.s), QString::fromUtf8(c.name)) << c.src;
}

// Only constructs the jobs and never runs them: duration() and expected_frames() are fixed at
// construction.
TEST(Job, DurationFloorAndExpectedFrames) {
    struct Case {
        double duration;
        Settings s;
        double kept;
        int frames;
    };
    // Frames are duration × fps ÷ speed, rounded with ties to even. So 12.5 gives 12 but 37.5
    // gives 38, and 2 s at 25 fps and 150 % gives 33.3, so 33. Durations under 0.02 s are raised
    // to 0.02 s.
    const Case cases[] = {
        {1.0, settings(2, 2, 12.5, 55), 1.0, 12},  // 12.5 goes to 12
        {3.0, settings(2, 2, 12.5, 55), 3.0, 38},  // 37.5 goes to 38
        {0.0, settings(2, 2, 12.5, 55), 0.02, 1},  // raised to 0.02 s, at least one frame
        {-4.0, settings(2, 2, 25, 55), 0.02, 1},         {0.019, settings(2, 2, 30, 55), 0.02, 1},
        {1.0, settings(2, 2, 12.5, 55, 0.01), 1.0, 250},  // speed below 0.05 counts as 0.05
        {2.0, settings(2, 2, 25, 55, 1.5), 2.0, 33},
    };
    for (const Case& c : cases) {
        const ExportThread job(QStringLiteral("in.mp4"), QStringLiteral("out.gif"), 0.0, c.duration, c.s);
        EXPECT_DOUBLE_EQ(job.duration(), c.kept) << c.duration;
        EXPECT_EQ(job.expected_frames(), c.frames) << c.duration << " s";
    }
}

}  // namespace
