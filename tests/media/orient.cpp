// Display rotation and the true frame rate: the mapping from a stream's side
// data to a turn, the probe's sizes and rate, and single frames, checked
// against the ffmpeg command's own upright decode of generated clips.
#include "media/orient.h"
#include "media/media.h"
#include "media/rate.h"

#include "common/ffmpeg.h"
#include "fixtures/fixtures.h"
#include "fixtures/oriented.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

using morvane::media::frame_image;
using morvane::media::FrameTable;
using morvane::media::MediaInfo;
using morvane::media::Orientation;
using morvane::media::orientation_filters;
using morvane::media::orientation_from_matrix;
using morvane::media::orientation_from_tag;
using morvane::media::probe;
using morvane::media::probe_pts;
using morvane::media::settle_fps;
using morvane::media::turn_upright;

namespace {

std::string name_of(Orientation o) { return std::to_string(o.turns * 90) + (o.mirror ? " mirrored" : ""); }

// ---------------------------------------------------------------- the mapping

// A display matrix turning by `cw` degrees clockwise (scaled by `scale`,
// shifted by a translation that plays no part), its first column negated when
// `mirror`: the form phones and FFmpeg's muxers write.
void matrix(std::int32_t m[9], double cw, bool mirror, double scale = 1.0) {
    const double r = cw * std::numbers::pi / 180.0;
    const double c = std::cos(r) * scale, s = std::sin(r) * scale;
    const double fm[9] = {mirror ? -c : c, s, 0, mirror ? s : -s, c, 0, 1280, 720, 1};
    for (int i = 0; i < 9; ++i) m[i] = std::int32_t(std::lround(fm[i] * (i % 3 == 2 ? (1 << 30) : 65536)));
}

TEST(Orientation, FromDisplayMatrix) {
    struct Case {
        double cw;
        bool mirror;
        double scale;
        Orientation want;
    };
    const Case cases[] = {
        {0, false, 1, {0, false}},
        {90, false, 1, {1, false}},
        {180, false, 1, {2, false}},
        {270, false, 1, {3, false}},
        {-90, false, 1, {3, false}},
        {0, true, 1, {0, true}},  // front camera: left-right flip
        {90, true, 1, {1, true}},
        {180, true, 1, {2, true}},  // upside-down flip
        {270, true, 1, {3, true}},
        // Other angles: the nearest quarter turn.
        {30, false, 1, {0, false}},
        {44, false, 1, {0, false}},
        {46, false, 1, {1, false}},
        {100, false, 1, {1, false}},
        {224, false, 1, {2, false}},
        {226, false, 1, {3, false}},
        {359, false, 1, {0, false}},
        {80, true, 1, {1, true}},
        {190, true, 1, {2, true}},
        // Scale is no turn.
        {90, false, 2.5, {1, false}},
        {180, true, 0.5, {2, true}},
    };
    for (const Case& c : cases) {
        std::int32_t m[9];
        matrix(m, c.cw, c.mirror, c.scale);
        const Orientation got = orientation_from_matrix(m);
        EXPECT_EQ(got, c.want) << c.cw << (c.mirror ? " mirrored" : "") << " gave " << name_of(got);
    }
    const std::int32_t zero[9] = {};
    EXPECT_TRUE(orientation_from_matrix(zero).upright());
}

TEST(Orientation, FromRotateTag) {
    struct Case {
        const char* tag;
        int turns;
    };
    const Case cases[] = {{"90", 1},   {"180", 2},  {"270", 3},  {"-90", 3}, {"0", 0},   {"450", 1},
                          {" 90 ", 1}, {"45.1", 1}, {"44.9", 0}, {"", 0},    {"abc", 0}, {"90deg", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(orientation_from_tag(QString::fromLatin1(c.tag)), (Orientation{c.turns, false})) << c.tag;
}

// turn_upright (for pictures) and add_orientation (for filter graphs) are
// the same turn: an RGB picture with a different colour on every pixel goes
// through both, for all eight orientations. A matrix written for an
// orientation (a proxy carries its source's turn so) reads back as the same.
QImage through_filters(const QImage& in, Orientation o) {
    using namespace morvane::av;
    GraphPtr graph(avfilter_graph_alloc());
    AVFilterContext *src = nullptr, *sink = nullptr;
    const QByteArray args = QStringLiteral("video_size=%1x%2:pix_fmt=rgb24:time_base=1/25:pixel_aspect=1/1")
                                .arg(in.width())
                                .arg(in.height())
                                .toLatin1();
    check(avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args.constData(), nullptr,
                                       graph.get()));
    check(
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph.get()));
    check(avfilter_link(morvane::media::add_orientation(graph.get(), src, o), 0, sink, 0));
    check(avfilter_graph_config(graph.get(), nullptr));
    FramePtr f = make_frame();
    f->width = in.width();
    f->height = in.height();
    f->format = AV_PIX_FMT_RGB24;
    check(av_frame_get_buffer(f.get(), 0));
    for (int y = 0; y < in.height(); ++y)
        std::memcpy(f->data[0] + y * f->linesize[0], in.constScanLine(y), in.width() * 3);
    check(av_buffersrc_add_frame(src, f.get()));
    check(av_buffersrc_add_frame(src, nullptr));
    FramePtr out = make_frame();
    check(av_buffersink_get_frame(sink, out.get()));
    QImage img(out->width, out->height, QImage::Format_RGB888);
    for (int y = 0; y < out->height; ++y)
        std::memcpy(img.scanLine(y), out->data[0] + y * out->linesize[0], out->width * 3);
    return img;
}

TEST(Orientation, PicturesFiltersAndMatricesTurnAlike) {
    QImage pic(5, 3, QImage::Format_RGB888);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) pic.setPixel(x, y, qRgb(40 * x, 60 * y, 7 + x + 5 * y));
    for (int turns = 0; turns < 4; ++turns) {
        for (bool mirror : {false, true}) {
            const Orientation o{turns, mirror};
            SCOPED_TRACE(name_of(o));
            const QImage mine = turn_upright(pic, o);
            EXPECT_EQ(mine.format(), QImage::Format_RGB888);
            EXPECT_EQ(mine.size(), o.display_size(pic.size()));
            EXPECT_EQ(mine, through_filters(pic, o));
            EXPECT_EQ(orientation_filters(o).isEmpty(), o.upright());
            std::int32_t m[9];
            morvane::media::orientation_matrix(o, m);
            EXPECT_EQ(orientation_from_matrix(m), o);
        }
    }
}

// ---------------------------------------------------------------- clips

// A stream's display matrix wins over its rotate tag; the tag serves alone.
TEST(Orientation, OfAStream) {
    using namespace morvane::av;
    struct Case {
        const char* tag;   // nullptr: none
        double matrix_cw;  // < 0: no matrix
        Orientation want;
    };
    const Case cases[] = {
        {nullptr, -1, {0, false}}, {"90", -1, {1, false}},     {"270", -1, {3, false}},
        {"90", 180, {2, false}},   {nullptr, 270, {3, false}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> fmt(avformat_alloc_context(),
                                                                         avformat_free_context);
        AVStream* st = avformat_new_stream(fmt.get(), nullptr);
        ASSERT_NE(st, nullptr);
        if (c.tag) av_dict_set(&st->metadata, "rotate", c.tag, 0);
        if (c.matrix_cw >= 0) {
            auto* m = reinterpret_cast<std::int32_t*>(
                av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
            ASSERT_NE(m, nullptr);
            matrix(m, c.matrix_cw, false);
        }
        EXPECT_EQ(morvane::media::orientation_of(st), c.want) << (c.tag ? c.tag : "-") << " / " << c.matrix_cw;
    }
    EXPECT_TRUE(morvane::media::orientation_of(nullptr).upright());
}

using fixtures::TURNED_CLIPS;

Orientation want_of(const fixtures::TurnedClip& t) { return {t.turns, t.mirror}; }

// The reference: the ffmpeg command's own upright decode.
QImage reference(const QString& path, int n) { return fixtures::ffmpeg_frame(path, n); }

TEST(Orientation, ProbeShowsTheUprightSize) {
    for (const fixtures::TurnedClip& t : TURNED_CLIPS) {
        SCOPED_TRACE(t.name);
        const QString path = t.path();
        ASSERT_FALSE(path.isEmpty());
        const QImage ref = reference(path, 0);
        ASSERT_FALSE(ref.isNull());
        EXPECT_EQ(fixtures::red_corner(ref), t.corner) << "the fixture is not turned as the row says";
        const MediaInfo m = probe(path);
        EXPECT_EQ(m.orientation, want_of(t)) << name_of(m.orientation);
        EXPECT_EQ(QSize(m.width, m.height), ref.size());
        EXPECT_EQ(QSize(m.coded_width, m.coded_height), QSize(96, 64));
        EXPECT_DOUBLE_EQ(m.aspect(), double(ref.width()) / ref.height());
        EXPECT_TRUE(m.spec_line().startsWith(QStringLiteral("%1×%2").arg(ref.width()).arg(ref.height())));
    }
}

TEST(Orientation, FrameImageIsUpright) {
    for (const fixtures::TurnedClip& t : TURNED_CLIPS) {
        SCOPED_TRACE(t.name);
        const QString path = t.path();
        ASSERT_FALSE(path.isEmpty());
        const FrameTable table = probe_pts(path);
        for (int n : {0, 7}) {
            const auto img = frame_image(path, table, n, 25.0);
            ASSERT_TRUE(img.has_value());
            EXPECT_EQ(img->format(), QImage::Format_RGB888);
            EXPECT_EQ(fixtures::red_corner(*img), t.corner);
            EXPECT_LT(fixtures::image_diff(*img, reference(path, n)), 3.0) << "frame " << n;
        }
    }
}

// ---------------------------------------------------------------- frame rate

// A table of `n` stamps `step` apart (a list of steps repeats).
FrameTable stamps(int n, std::initializer_list<std::int64_t> steps, std::int64_t start = 0) {
    FrameTable t;
    std::int64_t at = start;
    const std::vector<std::int64_t> s(steps);
    for (int i = 0; i < n; ++i) {
        t.push_back(at);
        at += s[size_t(i) % s.size()];
    }
    return t;
}

TEST(FrameRate, FromTheTable) {
    struct Case {
        const char* what;
        FrameTable table;
        int tb_num, tb_den;
        double fps;
    };
    FrameTable dup = stamps(30, {1001});
    dup.insert(dup.begin() + 5, dup[5]);  // a duplicate stamp is no interval
    FrameTable holds = stamps(60, {40});
    for (int i = 0; i < 10; ++i) holds.push_back(holds.back() + 400);  // a few long holds
    const Case cases[] = {
        {"30 fps in milliseconds", stamps(60, {33, 33, 34}), 1, 1000, 30},
        {"29.97 fps in milliseconds", stamps(300, {33, 34, 33, 34, 33, 34, 33, 34, 33, 34, 33, 34, 33, 34, 33, 33}), 1,
         1000, 30000.0 / 1001},
        {"29.97 fps in its own time base", stamps(30, {1001}), 1, 30000, 30000.0 / 1001},
        {"23.976 fps in an AVI's frame time base", stamps(30, {1}), 1001, 24000, 24000.0 / 1001},
        {"25 fps in 90 kHz", stamps(50, {3600}, 126000), 1, 90000, 25},
        {"12.5 fps is no common rate and stays", stamps(20, {80}), 1, 1000, 12.5},
        {"duplicates", dup, 1, 30000, 30000.0 / 1001},
        {"holds do not move the rate", holds, 1, 1000, 25},
        {"one entry", stamps(1, {1}), 1, 1000, 0},
        {"all the same", FrameTable(5, 7), 1, 1000, 0},
        {"no time base", stamps(30, {1}), 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(morvane::media::table_fps(c.table, c.tb_num, c.tb_den), c.fps, 1e-9) << c.what;
}

TEST(FrameRate, StatedRateStaysWhenItAgrees) {
    struct Case {
        double stated, table, fps;
    };
    const Case cases[] = {
        {29.917, 30000.0 / 1001, 29.917},  // within 1 %: the file's own words
        {30, 30000.0 / 1001, 30},
        {1000, 30, 30},  // Matroska's 1000 fps for 30 fps frames
        {60, 30, 30},
        {20, 30, 30},
        {25, 0, 25},  // no table rate
        {0, 24, 24},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(morvane::media::true_fps(c.stated, c.table), c.fps) << c.stated << " vs " << c.table;
}

// Clips whose container states another rate than their frames keep: a
// Matroska file stating 1000 fps for 30 fps frames, and a variable-rate clip that holds its last
// frames. Clean files keep exactly what they state.
TEST(FrameRate, ProbeAndTableGiveTheTrueRate) {
    const QString mkv1000 = fixtures::mkv_stating_1000fps();
    const QString mkv30 = fixtures::mkv_30fps();
    ASSERT_FALSE(mkv1000.isEmpty());
    // 45 frames 1/30 s apart, then 15 held for 1/10 s each: 20 fps on average.
    const QString vfr = fixtures::generated(
        QStringLiteral("rate_vfr.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=96x64:rate=30:duration=2,setpts='(if(lt(N,45),N,45+(N-45)*3))/30/TB'"),
         QStringLiteral("-frames:v"), QStringLiteral("60"), QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    ASSERT_FALSE(vfr.isEmpty());

    struct Case {
        QString path;
        double stated;  // what the container says (probe)
        double fps;     // after the table (settle_fps)
        const char* shown;
    };
    const Case cases[] = {
        {mkv1000, 1000, 30, "30 fps"},
        {vfr, 60 / 2.8, 30, "30 fps"},  // 60 frames over 2.8 s
        {mkv30, 30, 30, "30 fps"},
        {fixtures::media(QStringLiteral("h264_480x360_1s.mp4")), 29.917, 29.917, "29.92 fps"},
        {fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")), 30000.0 / 1001, 30000.0 / 1001, "29.97 fps"},
        {fixtures::media(QStringLiteral("mpeg4_960x400.avi")), 24000.0 / 1001, 24000.0 / 1001, "23.98 fps"},
        {fixtures::media(QStringLiteral("vp9_161x121_odd.webm")), 29.97, 29.97, "29.97 fps"},
        {fixtures::media(QStringLiteral("hevc_854x480_offset_start.ts")), 30, 30, "30 fps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QFileInfo(c.path).fileName().toStdString());
        MediaInfo m = probe(c.path);
        EXPECT_NEAR(m.fps, c.stated, 1e-6);
        settle_fps(m, probe_pts(c.path));
        EXPECT_NEAR(m.fps, c.fps, 1e-6);
        EXPECT_TRUE(m.spec_line().contains(QStringLiteral("  ·  ") + QString::fromLatin1(c.shown)))
            << m.spec_line().toStdString();
    }
}

}  // namespace
