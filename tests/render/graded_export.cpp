// Exports with an adjustment record: the GIF itself, read back by independent
// readers (gifsicle, ffprobe, an ffmpeg decode), against render() of the same
// source frames.
#include "encoder_testing.h"
#include "render/encoder.h"
#include "render/grade.h"

#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace morvane::render;

namespace {

constexpr int SRC_W = 320, SRC_H = 180, SRC_FPS = 10, SRC_FRAMES = 10;

// 320x180 (16:9), 10 fps, 1 s: bright, colourful and moving everywhere (green
// never below 150, so no source pixel is dark), every frame a key frame. Red
// and blue stay within 48..208: colours near pure green can be dithered onto
// the palette's reserved transparent entry, which would read as black here.
QString bright_clip() {
    return fixtures::generated(
        QStringLiteral("graded_bright_v2_320x180.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("nullsrc=s=320x180:r=10:d=1,format=gbrp,"
                        "geq=r='128+80*sin(X/17+N/2)':g='190+40*cos(Y/11)':b='128+80*cos((X+Y)/23-N/3)'"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-qp"), QStringLiteral("4"),
         QStringLiteral("-g"), QStringLiteral("1"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

Settings make(int w, int h, double fps = SRC_FPS, int quality = 100, double speed = 1.0, bool reverse = false) {
    return encoder_testing::settings(w, h, fps, quality, speed, reverse);
}

using encoder_testing::Report;

// Runs the job on this thread; `hook` may connect extra handlers first. The
// graded path owes the same reports as the plain one: one ending, progress
// that never goes back and reaches 100 only with success.
Report run(ExportThread& job, const std::function<void(ExportThread&)>& hook = {}) {
    Report r;
    QObject ctx;
    encoder_testing::listen(job, r, &ctx);
    if (hook) hook(job);
    job.run();
    encoder_testing::expect_well_reported(r);
    return r;
}

// Frames of a file decoded by the ffmpeg command, at w x h, as RGB888 images.
std::vector<QImage> decode(const QString& path, int w, int h) {
    std::vector<QImage> frames;
    for (const QByteArray& bytes : fixtures::decode_frames(path, QStringLiteral("rgb24"), w, h)) {
        QImage img(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), bytes.constData() + qsizetype(y) * w * 3, size_t(w) * 3);
        frames.push_back(img);
    }
    return frames;
}

// What gifsicle and ffprobe read in the file.
struct Readers {
    int images = -1, width = -1, height = -1;
    bool loops_forever = false;
    int probe_w = -1, probe_h = -1, probe_frames = -1;
};

Readers read_gif(const QString& path) {
    const fixtures::GifInfo g = fixtures::gif_info(path);
    EXPECT_TRUE(g.ok) << g.text.toStdString();
    const QMap<QString, QString> p = fixtures::ffprobe_video(path);
    EXPECT_FALSE(p.isEmpty()) << "ffprobe could not read " << path.toStdString();
    Readers out;
    out.images = g.images;
    out.width = g.width;
    out.height = g.height;
    out.loops_forever = g.loops_forever;
    out.probe_w = p.value(QStringLiteral("width"), QStringLiteral("-1")).toInt();
    out.probe_h = p.value(QStringLiteral("height"), QStringLiteral("-1")).toInt();
    out.probe_frames = p.value(QStringLiteral("nb_read_frames"), QStringLiteral("-1")).toInt();
    return out;
}

// Both readers agree on the size, the looping and the number of frames,
// which the ffmpeg decode of the file also gives; answers that number.
int expect_readers(const QString& path, int w, int h, const std::vector<QImage>& decoded) {
    SCOPED_TRACE(path.toStdString());
    const Readers r = read_gif(path);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
    EXPECT_EQ(r.probe_w, w);
    EXPECT_EQ(r.probe_h, h);
    EXPECT_TRUE(r.loops_forever);
    EXPECT_GE(r.images, SRC_FRAMES - 1);  // the whole second, give or take the last frame
    EXPECT_LE(r.images, SRC_FRAMES);
    EXPECT_EQ(r.probe_frames, r.images);
    EXPECT_EQ(int(decoded.size()), r.images);
    return r.images;
}

int brightness(QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}); }

// Mean absolute channel difference between two images of the same size,
// taken over the means of 4x4 blocks so that dither noise averages out.
double mean_diff(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    constexpr int B = 4;
    double sum = 0;
    int blocks = 0;
    for (int by = 0; by + B <= x.height(); by += B)
        for (int bx = 0; bx + B <= x.width(); bx += B, ++blocks)
            for (int c = 0; c < 3; ++c) {
                int sx = 0, sy = 0;
                for (int row = by; row < by + B; ++row)
                    for (int col = bx; col < bx + B; ++col) {
                        sx += x.constScanLine(row)[col * 3 + c];
                        sy += y.constScanLine(row)[col * 3 + c];
                    }
                sum += std::abs(sx - sy) / double(B * B);
            }
    return sum / (blocks * 3.0);
}

class GradedExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        src = bright_clip();
        ASSERT_FALSE(src.isEmpty());
    }
    QString dest(const QString& name) const { return dir.filePath(name); }

    // Exports the whole clip; answers the path on success.
    QString export_gif(const QString& name, const Settings& s, const Grade* grade) {
        const QString out = dest(name);
        auto job = grade ? std::make_unique<ExportThread>(src, out, 0.0, 1.0, s, *grade)
                         : std::make_unique<ExportThread>(src, out, 0.0, 1.0, s);
        const Report o = run(*job);
        EXPECT_EQ(o.done, 1) << o.failure.toStdString();
        return out;
    }

    QTemporaryDir dir;
    QString src;
};

TEST_F(GradedExport, SaturationMinus100UsesOnlyGreyEntries) {
    Grade g;
    g.saturation = -100;
    const Settings s = make(160, 90);
    const QString graded = export_gif(QStringLiteral("grey.gif"), s, &g);
    const auto frames = decode(graded, 160, 90);
    const int n = expect_readers(graded, 160, 90, frames);
    for (const QImage& f : frames)
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x) {
                const QRgb p = f.pixel(x, y);
                ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p))
                    << "colour " << qRed(p) << "," << qGreen(p) << "," << qBlue(p) << " at " << x << "," << y;
            }
    // The same export without the record is colourful: the check above means something.
    const auto plain = decode(export_gif(QStringLiteral("colour.gif"), s, nullptr), 160, 90);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(int(plain.size()), n) << "the two paths give different frame counts";
    const QRgb p = plain[0].pixel(80, 45);
    EXPECT_FALSE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
}

// Geometry reaches the GIF: the frame keeps its size and what falls outside the
// picture or the crop window is black (source pixels are never dark).
struct FrameCase {
    const char* name;
    std::function<void(Grade&)> setup;
    QRect inside;  // bright in every frame
    std::vector<QRect> black;
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class GradedFraming : public GradedExport, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(GradedFraming, BlackOutsideAndSizeKept) {
    const FrameCase& c = GetParam();
    Grade g;
    c.setup(g);
    const QString gif = export_gif(QStringLiteral("%1.gif").arg(QLatin1String(c.name)), make(SRC_W, SRC_H), &g);
    const auto frames = decode(gif, SRC_W, SRC_H);
    expect_readers(gif, SRC_W, SRC_H, frames);
    ASSERT_FALSE(frames.empty());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        for (const QRect& r : c.black)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    ASSERT_LE(brightness(frames[i].pixel(x, y)), 24) << "not black at " << x << "," << y;
        // Error diffusion may throw an odd lone pixel far off (FFmpeg's
        // paletteuse does on smooth gradients); the picture itself must fill
        // the window.
        int dark = 0;
        for (int y = c.inside.top(); y <= c.inside.bottom(); ++y)
            for (int x = c.inside.left(); x <= c.inside.right(); ++x)
                if (brightness(frames[i].pixel(x, y)) < 100) ++dark;
        EXPECT_LE(dark, c.inside.width() * c.inside.height() / 1000) << "dark pixels inside the picture";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GradedFraming,
                         ::testing::Values(
                             // Turned clockwise, the picture stands 180 wide in the middle of the
                             // 320x180 frame (x 70..250); both sides and so all four corners are black.
                             FrameCase{"rotate_90",
                                       [](Grade& g) { g.rotate = 90; },
                                       QRect(80, 0, 160, 180),
                                       {QRect(0, 0, 64, 180), QRect(256, 0, 64, 180)}},
                             // Window x 80..240, y 18..144 of the unchanged 320x180 frame.
                             FrameCase{"crop",
                                       [](Grade& g) {
                                           g.crop_l = 25;
                                           g.crop_r = 25;
                                           g.crop_t = 10;
                                           g.crop_b = 20;
                                       },
                                       QRect(84, 22, 152, 118),
                                       {QRect(0, 0, 76, 180), QRect(244, 0, 76, 180), QRect(0, 0, 320, 14),
                                        QRect(0, 148, 320, 32)}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Trimmed to the crop, the GIF's frame is the crop window: sized on the
// cropped picture (a preset never enlarges it), bright to its edges, and each
// frame is render() of its source frame at that size.
TEST_F(GradedExport, ATrimmedCropGivesAGifOfTheCropsSize) {
    Grade g;
    g.crop_l = 25;
    g.crop_r = 25;
    g.crop_t = 10;
    g.crop_b = 20;
    g.trim_to_crop = true;
    const auto [pw, ph] = g.picture_size(SRC_W, SRC_H);
    ASSERT_EQ(std::make_pair(pw, ph), std::make_pair(160, 126));
    Settings s = preset_by_key(QStringLiteral("hd")).settings(pw, ph);
    ASSERT_EQ(std::make_pair(s.width, s.height), std::make_pair(160, 126));
    s.quality = 100;
    s.fps = SRC_FPS;
    const QString gif = export_gif(QStringLiteral("trimmed.gif"), s, &g);
    const auto got = decode(gif, 160, 126);
    const int n = expect_readers(gif, 160, 126, got);
    const auto source = decode(src, SRC_W, SRC_H);
    ASSERT_EQ(int(source.size()), SRC_FRAMES);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_LT(mean_diff(got[i], render(source[i], g, 160, 126)), 2.5);
        int dark = 0;
        for (int y = 0; y < 126; ++y)
            for (int x = 0; x < 160; ++x)
                if (brightness(got[i].pixel(x, y)) < 100) ++dark;
        EXPECT_LE(dark, 160 * 126 / 1000) << "dark pixels in a trimmed frame";
    }
    // Off, the same crop and a size chosen on the whole frame keep the frame
    // (GradedFraming's "crop" shows its black surround).
    g.trim_to_crop = false;
    EXPECT_EQ(g.picture_size(SRC_W, SRC_H), std::make_pair(SRC_W, SRC_H));
    ExportThread framed(src, dest(QStringLiteral("framed.gif")), 0.0, 1.0, make(SRC_W, SRC_H), g);
    EXPECT_EQ(std::make_pair(framed.out_width(), framed.out_height()), std::make_pair(SRC_W, SRC_H));
}

// The GIF's frames are render() of the source frames, up to palette and
// dither error; the order follows `reverse`.
struct LookCase {
    const char* name;
    bool reverse;
};
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }
class GradedLook : public GradedExport, public ::testing::WithParamInterface<LookCase> {};

TEST_P(GradedLook, FramesLookLikeRenderOfTheSourceFrames) {
    const LookCase c = GetParam();
    Grade g;
    g.rotate = 20;
    g.zoom = 130;
    g.off_x = 10;
    g.crop_l = 10;
    g.crop_b = 15;
    g.exposure = 25;
    g.temp = 40;
    g.saturation = 30;
    const int w = 160, h = 90;
    const QString gif = export_gif(QStringLiteral("look.gif"), make(w, h, SRC_FPS, 100, 1.0, c.reverse), &g);
    const auto got = decode(gif, w, h);
    const int n = expect_readers(gif, w, h, got);
    const auto source = decode(src, SRC_W, SRC_H);
    ASSERT_EQ(int(source.size()), SRC_FRAMES);
    ASSERT_GT(n, 2);

    Grade other = g;  // a visibly different record, for scale
    other.rotate = 26;
    other.temp = 0;
    for (int i = 0; i < n; ++i) {
        const int k = c.reverse ? n - 1 - i : i;  // GIF frame i shows source frame k
        const QImage& src_frame = source[k];
        const QImage want = render(src_frame, g, w, h);
        const double d = mean_diff(got[i], want);
        // Palette and dither error only (about 1 here; a 6 degree turn gives about 16).
        EXPECT_LT(d, 2.5) << "frame " << i;
        EXPECT_GT(mean_diff(got[i], render(src_frame, other, w, h)), d + 8.0) << "frame " << i;
        // The neighbouring source frame does not fit as well: the order is right.
        const QImage& neighbour = source[k == 0 ? 1 : k - 1];
        EXPECT_GT(mean_diff(got[i], render(neighbour, g, w, h)), d + 8.0) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GradedLook, ::testing::Values(LookCase{"forward", false}, LookCase{"reverse", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GradedExport, FlatRecordWritesTheSameBytesAsNone) {
    const Settings settings[] = {make(160, 90, 12.5, 55), make(128, 72, 5, 90, 1.5, true)};
    int n = 0;
    for (const Settings& s : settings) {
        const Grade flat;
        const QString a = export_gif(QStringLiteral("none%1.gif").arg(n), s, nullptr);
        const QString b = export_gif(QStringLiteral("flat%1.gif").arg(n), s, &flat);
        QFile fa(a), fb(b);
        ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        const QByteArray ba = fa.readAll(), bb = fb.readAll();
        EXPECT_FALSE(ba.isEmpty());
        EXPECT_TRUE(ba == bb) << "settings " << n;
        ++n;
    }
}

TEST_F(GradedExport, TheJobKeepsTheRecordItWasGiven) {
    Grade g;
    g.saturation = -100;
    const QString out = dest(QStringLiteral("copy.gif"));
    ExportThread job(src, out, 0.0, 1.0, make(160, 90), g);
    // Edits after the job was made do not reach it.
    g.saturation = 100;
    g.rotate = 90;
    ASSERT_TRUE(job.grade().has_value());
    EXPECT_EQ(job.grade()->saturation, -100);
    EXPECT_EQ(job.grade()->rotate, 0);
    EXPECT_EQ(job.out_width(), 160);
    EXPECT_EQ(job.out_height(), 90);
    ASSERT_EQ(run(job).done, 1);
    const auto frames = decode(out, 160, 90);
    ASSERT_FALSE(frames.empty());
    const QRgb centre = frames[0].pixel(80, 45), corner = frames[0].pixel(2, 2);
    EXPECT_TRUE(qRed(centre) == qGreen(centre) && qGreen(centre) == qBlue(centre));
    EXPECT_GT(brightness(corner), 100) << "the later rotation reached the job";

    // A record that was flat when the job was made keeps the job on the plain path.
    Grade flat;
    ExportThread plain(src, dest(QStringLiteral("plain.gif")), 0.0, 1.0, make(160, 90), flat);
    flat.saturation = -100;
    EXPECT_FALSE(plain.grade().has_value());
}

TEST_F(GradedExport, SpeedAndRateGiveAsManyFramesAsThePlainPath) {
    Grade g;
    g.exposure = -20;
    const Settings s = make(160, 90, 12.5, 70, 2.0);
    const Readers plain = read_gif(export_gif(QStringLiteral("plain.gif"), s, nullptr));
    const Readers graded = read_gif(export_gif(QStringLiteral("graded.gif"), s, &g));
    EXPECT_GT(plain.images, 1);
    EXPECT_EQ(graded.images, plain.images);
}

// Cancelling at each stage of a graded export leaves no file behind.
TEST_F(GradedExport, CancelLeavesNoFile) {
    Grade g;
    g.rotate = 45;
    g.contrast = 20;
    struct When {
        const char* name;
        std::function<void(ExportThread&)> hook;
    };
    const When whens[] = {
        {"before start", [](ExportThread& j) { j.cancel(); }},
        {"while feeding",
         [](ExportThread& j) {
             QObject::connect(&j, &ExportThread::progress, &j, [&j](int p) {
                 if (p >= 3) j.cancel();
             });
         }},
        {"at the palette stage",
         [](ExportThread& j) { QObject::connect(&j, &ExportThread::stage, &j, [&j](const QString&) { j.cancel(); }); }},
        {"while writing",
         [](ExportThread& j) {
             QObject::connect(&j, &ExportThread::progress, &j, [&j](int p) {
                 if (p > FEED_SHARE) j.cancel();
             });
         }},
    };
    for (const When& w : whens) {
        SCOPED_TRACE(w.name);
        const QString out = dest(QStringLiteral("cancel.gif"));
        ExportThread job(src, out, 0.0, 1.0, make(SRC_W, SRC_H), g);
        const Report o = run(job, w.hook);
        EXPECT_EQ(o.cancelled, 1);
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST_F(GradedExport, FailureBeforeWritingKeepsAnExistingFile) {
    // The job never opened its destination, so whatever was there stays.
    const QString out = dest(QStringLiteral("earlier.gif"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier GIF");
    old.close();
    Grade g;
    g.rotate = 10;
    ExportThread job(dest(QStringLiteral("missing.mp4")), out, 0.0, 1.0, make(160, 90), g);
    const Report o = run(job);
    EXPECT_EQ(o.failed, 1);
    EXPECT_TRUE(o.failure.startsWith(QStringLiteral("MediaError: "))) << o.failure.toStdString();
    EXPECT_EQ(QFileInfo(out).size(), 14);
}

}  // namespace
