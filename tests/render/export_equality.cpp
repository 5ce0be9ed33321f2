// The job's own palette stage (palette counted on a worker, frames mapped by
// PaletteMapper beside the encoder) writes the very bytes that the graph's
// paletteuse writes, on real clips of every kind the export meets: B-frames,
// odd source sizes, a stream clock that starts late, the three presets,
// reverse, speed changes, a graded export; with a second core and with one;
// in one pass and, under a memory budget the frames pass, in two (reversed:
// with the frames past the budget on disk).
#include "encoder_testing.h"
#include "render/encoder.h"

#include "common/ffmpeg.h"
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

using namespace morvane::render;

namespace {

[[maybe_unused]] const bool quiet = (morvane::av::quiet_log(), true);

using encoder_testing::expect_well_reported;
using encoder_testing::listen;
using encoder_testing::Report;

struct Case {
    const char* name;
    std::function<QString()> clip;
    double start, duration;
    const char* preset;  // the preset's size (from the source), rate and quality
    double speed = 1.0;
    bool reverse = false;
    int quality = 0;      // when not 0, replaces the preset's quality (and so its dither)
    bool graded = false;  // a colour and framing adjustment: the two-graph path
    bool skips = false;   // some frames are left undecoded (B-frames the frame rate drops)
};

QString real(const char* name) { return fixtures::media(QString::fromLatin1(name)); }

const Case CASES[] = {
    {"real_1080x720_fhd", [] { return real("h264_1080x720_30f.mp4"); }, 0.0, 1.0, "fhd"},
    {"real_1080x720_hd", [] { return real("h264_1080x720_30f.mp4"); }, 0.0, 1.0, "hd", 1.0, false, 0, false, true},
    {"real_1080x720_sd", [] { return real("h264_1080x720_30f.mp4"); }, 0.1, 0.9, "sd", 1.0, false, 0, false, true},
    {"bframes_mid_range_reverse", fixtures::h264_bframes_gop12, 0.52, 1.2, "hd", 1.0, true, 0, false, true},
    {"bframes_sd_from_mid_gop", fixtures::h264_bframes_gop12, 0.7, 1.0, "sd", 1.0, false, 0, false, true},
    {"bframes_speed_150_fhd", fixtures::h264_bframes_gop12, 0.3, 1.5, "fhd", 1.5},
    {"vp9_odd_161x121", [] { return real("vp9_161x121_odd.webm"); }, 0.0, 2.0, "fhd"},
    {"hevc_late_clock_speed_half", [] { return real("hevc_854x480_offset_start.ts"); }, 0.2, 0.8, "sd", 0.5},
    {"mpeg4_quality_40_reverse", [] { return real("mpeg4_960x400.avi"); }, 0.5, 1.0, "hd", 1.0, true, 40},
    {"av1_speed_2", [] { return real("av1_1080x720.mp4"); }, 0.0, 2.0, "sd", 2.0},
    {"graded_sierra", [] { return real("h264_480x360_1s.mp4"); }, 0.0, 1.0, "fhd", 1.0, false, 0, true},
    {"graded_bayer_reverse", [] { return real("h264_480x360_1s.mp4"); }, 0.1, 0.8, "sd", 1.0, true, 0, true},
};

struct Tuning {
    const char* what;
    ExportTuning tuning;
};

class ExportEquality : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ASSERT_TRUE(_dir.isValid()); }

    QByteArray export_bytes(const QString& src, const Settings& s, const std::optional<Grade>& grade, const Tuning& t,
                            int* skipped = nullptr, int* passes = nullptr, bool* spilled = nullptr) {
        const QString dst = _dir.filePath(QString::fromLatin1(t.what) + QStringLiteral(".gif"));
        const Case& c = GetParam();
        const auto job = grade ? std::make_unique<ExportThread>(src, dst, c.start, c.duration, s, *grade)
                               : std::make_unique<ExportThread>(src, dst, c.start, c.duration, s);
        job->set_tuning(t.tuning);
        Report r;
        QObject context;
        listen(*job, r, &context);
        job->run();
        if (skipped) *skipped = job->frames_skipped();
        if (passes) *passes = job->passes();
        if (spilled) *spilled = job->spilled();
        expect_well_reported(r);
        EXPECT_EQ(r.done, 1) << t.what << ": " << r.failure.toStdString();
        QFile f(dst);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

    QTemporaryDir _dir;
};

TEST_P(ExportEquality, OwnPaletteStageWritesTheGraphsBytes) {
    const Case& c = GetParam();
    const QString src = c.clip();
    ASSERT_FALSE(src.isEmpty());
    const QMap<QString, QString> p = fixtures::ffprobe_video(src);
    const int src_w = p.value(QStringLiteral("width")).toInt(), src_h = p.value(QStringLiteral("height")).toInt();
    ASSERT_GT(src_w, 0);
    Settings s = preset_by_key(QString::fromLatin1(c.preset)).settings(src_w, src_h);
    s.speed = c.speed;
    s.reverse = c.reverse;
    if (c.quality) s.quality = c.quality;
    std::optional<Grade> grade;
    if (c.graded) {
        Grade g;
        g.exposure = 20;
        g.saturation = 35;
        g.temp = -25;
        g.rotate = 7;
        g.zoom = 115;
        grade = g;
        ASSERT_FALSE(g.flat());
    }

    // The definition: paletteuse in the graph, every frame decoded.
    const QByteArray want = export_bytes(src, s, grade, {"paletteuse", {false, 1, false}});
    ASSERT_GT(want.size(), 800) << "the reference GIF is too small to prove anything";
    // A budget that no frame fits reads the range twice from the first frame;
    // one of three frames keeps three and then switches to a second pass.
    const std::size_t frame_bytes = std::size_t((s.width * 4 + 63) & ~63) * std::size_t(s.height);
    const Tuning tunings[] = {
        {"own_two_cores", {true, 2}},
        {"own_one_core", {true, 1}},
        {"two_passes_two_cores", {true, 2, true, 1}},
        {"two_passes_after_three_frames_one_core", {true, 1, true, 3 * frame_bytes}},
    };
    for (const Tuning& t : tunings) {
        SCOPED_TRACE(t.what);
        int skipped = 0, passes = 0;
        bool spilled = false;
        const QByteArray got = export_bytes(src, s, grade, t, &skipped, &passes, &spilled);
        // Reversed, the frames past the budget wait on disk instead of a second reading.
        const bool bounded = t.tuning.frame_memory != 0;
        EXPECT_EQ(passes, bounded && !c.reverse ? 2 : 1);
        EXPECT_EQ(spilled, bounded && c.reverse);
        if (c.skips) {
            EXPECT_GT(skipped, 0) << "no frame was left undecoded";
        }
        ASSERT_EQ(got.size(), want.size());
        // The first byte that differs, if any, names where the files part.
        qsizetype at = 0;
        while (at < got.size() && got[at] == want[at]) ++at;
        EXPECT_EQ(at, want.size()) << "first difference at byte " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, ExportEquality, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
