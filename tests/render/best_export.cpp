// The Best path: our GIF writer and its LZW coder read back by independent
// readers (the ffmpeg command, gifsicle), and Best exports: frame count,
// delays, loop, no stale pixel left by transparency, tiny frames for a still
// clip, the quality target, cancellation.
#include "encoder_testing.h"
#include "render/best_gif.h"
#include "render/encoder.h"
#include "render/gif_writer.h"

#include "common/ffmpeg.h"
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <random>

using namespace morvane::render;
namespace av = morvane::av;

namespace {

using encoder_testing::Report;
using encoder_testing::settings;

const QString home = encoder_testing::home_isolated;

// A palette of `n` distinct colours spread over the cube.
GifPalette spread(int n) {
    GifPalette p(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        p[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 37 % 256),
                                          static_cast<std::uint8_t>(i * 91 % 256), static_cast<std::uint8_t>(255 - i)};
    return p;
}

QByteArray rgb_of(const std::vector<std::uint8_t>& idx, const GifPalette& p) {
    QByteArray out;
    for (std::uint8_t i : idx) {
        const GifColor& c = p[i];
        out.append(char(c.r)).append(char(c.g)).append(char(c.b));
    }
    return out;
}

// One frame of indexes written with our writer, as the ffmpeg command decodes it.
QByteArray write_and_decode(const QString& path, std::vector<std::uint8_t>& idx, int w, int h, const GifPalette& p,
                            int lossy) {
    GifWriter out(path);
    out.begin(w, h, {});
    out.frame(GifRect{0, 0, w, h}, idx.data(), w, p, -1, 10, lossy);
    out.finish();
    const auto frames = fixtures::decode_frames(path, QStringLiteral("rgb24"), w, h);
    return frames.size() == 1 ? frames.front() : QByteArray();
}

struct LzwCase {
    const char* what;
    int w, h, colors;
    bool noise;  // random indexes (every code width, dictionary clears) or runs
};

// Exact coding: whatever the table size, picture size and content, the
// decoder gets back every index (runs and noise make the dictionary fill
// and clear; 1x1 and two colours are the smallest cases).
TEST(GifWriter, LosslessCodingDecodesToTheSameIndexes) {
    const LzwCase cases[] = {
        {"one pixel", 1, 1, 2, false},
        {"two colours, runs", 33, 7, 2, false},
        {"16 colours, noise", 64, 40, 16, true},
        {"256 colours, noise", 320, 200, 256, true},
        {"200 colours, runs", 300, 100, 200, false},
    };
    QTemporaryDir dir;
    std::mt19937 rng(7);
    for (const LzwCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> idx(static_cast<std::size_t>(c.w) * c.h);
        for (std::size_t i = 0; i < idx.size(); ++i)
            idx[i] = static_cast<std::uint8_t>(c.noise ? rng() % c.colors : (i / 13) % c.colors);
        const std::vector<std::uint8_t> want = idx;
        const GifPalette p = spread(c.colors);
        const QByteArray got = write_and_decode(dir.filePath(QStringLiteral("x.gif")), idx, c.w, c.h, p, 0);
        EXPECT_EQ(idx, want) << "exact coding changed the caller's indexes";
        EXPECT_EQ(got, rgb_of(want, p));
    }
}

// Lossy coding: the file says exactly what the coder wrote back into the
// buffer, every substitute is within the distance, the transparent index is
// never traded, and a smooth picture shrinks.
TEST(GifWriter, LossyCodingWritesBackWhatTheDecoderShows) {
    const int w = 256, h = 64;
    GifPalette p(256);
    for (int i = 0; i < 256; ++i)
        p[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};  // a grey ramp
    std::mt19937 rng(3);
    std::vector<std::uint8_t> src(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)  // a ramp with a little noise, and a transparent column
            src[std::size_t(y) * w + x] = x == 100 ? 0 : std::uint8_t(std::clamp<int>(x + int(rng() % 5) - 2, 1, 255));
    std::vector<std::uint8_t> exact = src, lossy = src;
    const std::size_t exact_bytes = lzw_encode(exact.data(), w, w, h, 256, &p, 0, 0).size();
    const int limit = 2 * 4 * 4 + 4 * 4 * 4 + 4 * 4;  // 4 grey levels in the coder's weighting
    const std::size_t lossy_bytes = lzw_encode(lossy.data(), w, w, h, 256, &p, limit, 0).size();
    EXPECT_LT(lossy_bytes, exact_bytes * 9 / 10);
    int changed = 0;
    for (std::size_t i = 0; i < src.size(); ++i) {
        if (lossy[i] == src[i]) continue;
        ++changed;
        EXPECT_LE(std::abs(int(lossy[i]) - int(src[i])), 4) << "at " << i;
        EXPECT_NE(src[i], 0) << "the transparent index was traded at " << i;
        EXPECT_NE(lossy[i], 0) << "a colour became transparent at " << i;
    }
    EXPECT_GT(changed, 0);
    QTemporaryDir dir;
    std::vector<std::uint8_t> again = src;
    const QByteArray got = write_and_decode(dir.filePath(QStringLiteral("l.gif")), again, w, h, p, limit);
    EXPECT_EQ(again, lossy) << "the same input codes the same way";
    EXPECT_EQ(got, rgb_of(lossy, p));
}

// ------------------------------------------------------------- exports

Settings best(int w, int h, double fps, int quality) {
    Settings s = settings(w, h, fps, quality);
    s.best = true;
    return s;
}

using BestExport = encoder_testing::ExportTest;

// 160x90, 12.5 fps, 2 s: a blue-grey gradient with a white box that jumps
// 20 pixels right on every frame, so each frame uncovers what the last one
// covered (where a stale pixel would show).
QString moving_box() {
    return fixtures::generated(
        QStringLiteral("best_moving_box_s1.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral(
             "gradients=s=160x90:c0=0x203060:c1=0x90a0c0:x0=0:y0=0:x1=160:y1=90:r=12.5:d=2:speed=0.00001:seed=1,"
             "drawbox=x='mod(250*t,140)':y=30:w=20:h=20:color=white:t=fill,format=yuv444p"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-qp"), QStringLiteral("0"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv444p")});
}

// The GIF as independent readers see it: frame count, size, delays, loop.
TEST_F(BestExport, DecodesToTheRightFramesSizeAndDelays) {
    struct Case {
        const char* what;
        QString src;
        double start, duration;
        Settings s;
    };
    const Case cases[] = {
        {"12.5 fps", moving_box(), 0, 2.0, best(160, 90, 12.5, 90)},
        {"30 fps: delays of 3 and 4 hundredths", moving_box(), 0.4, 1.0, best(160, 90, 30, 100)},
        {"real clip, odd sides, quality 40", fixtures::media(QStringLiteral("vp9_161x121_odd.webm")), 0, 1.0,
         best(160, 120, 10, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.src.isEmpty());
        QFile::remove(dest());
        const Report r = run(c.src, dest(), c.start, c.duration, c.s);
        ASSERT_EQ(r.done, 1) << r.failure.toStdString();
        EXPECT_EQ(r.size, QFileInfo(dest()).size());
        const int frames = ExportThread(c.src, dest(), c.start, c.duration, c.s).expected_frames();
        const fixtures::GifInfo g = fixtures::gif_info(dest());
        ASSERT_TRUE(g.ok) << g.text.toStdString();
        EXPECT_TRUE(g.loops_forever);
        EXPECT_EQ(g.width, c.s.width);
        EXPECT_EQ(g.height, c.s.height);
        EXPECT_EQ(g.images, frames);
        ASSERT_EQ(int(g.delays.size()), g.images);
        double total = 0;
        for (double d : g.delays) {
            EXPECT_NEAR(d, 1.0 / c.s.fps, 0.0101);
            total += d;
        }
        // Rounded to hundredths without drifting: the whole lasts what it should.
        EXPECT_NEAR(total, frames / c.s.fps, 0.0101);
        const auto p = fixtures::ffprobe_video(dest());
        EXPECT_EQ(p.value(QStringLiteral("nb_read_frames")).toInt(), frames);
        EXPECT_EQ(p.value(QStringLiteral("width")).toInt(), c.s.width);
    }
}

// Every decoded frame is its source frame within the quality's reach: a
// pixel left transparent where the picture changed (the box's old place)
// would be off by the box's whole contrast. Higher quality comes closer.
TEST_F(BestExport, NoStalePixelAndHigherQualityComesCloser) {
    const QString src = moving_box();
    ASSERT_FALSE(src.isEmpty());
    const auto want = fixtures::decode_frames(src, QStringLiteral("rgb24"), 160, 90);
    ASSERT_EQ(want.size(), 25u);
    double last_mean = 1e9;
    for (int quality : {40, 70, 100}) {
        SCOPED_TRACE(quality);
        QFile::remove(dest());
        const Report r = run(src, dest(), 0, 2.0, best(160, 90, 12.5, quality));
        ASSERT_EQ(r.done, 1) << r.failure.toStdString();
        const auto got = fixtures::decode_frames(dest(), QStringLiteral("rgb24"), 160, 90);
        ASSERT_EQ(got.size(), want.size());
        double sum = 0;
        for (std::size_t f = 0; f < got.size(); ++f) {
            int worst = 0;
            for (qsizetype i = 0; i < got[f].size(); ++i)
                worst = std::max(worst, std::abs(int(uchar(got[f][i])) - int(uchar(want[f][i]))));
            EXPECT_LT(worst, 80) << "frame " << f << " holds a pixel far from its source";
            sum += fixtures::mean_abs_diff(got[f], want[f]);
        }
        const double mean = sum / double(got.size());
        EXPECT_LT(mean, last_mean) << "quality " << quality << " is not closer than the one below it";
        last_mean = mean;
    }
    EXPECT_LT(last_mean, 1.5);
}

// A still clip: after the first frame every frame is a few bytes.
TEST_F(BestExport, StillClipMakesTinyLaterFrames) {
    const QString still = fixtures::generated(
        QStringLiteral("best_still.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=s=160x90:r=25:d=3,trim=end_frame=1,loop=loop=-1:size=1,trim=duration=3,"
                        "format=yuv420p"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-qp"), QStringLiteral("0")});
    ASSERT_FALSE(still.isEmpty());
    qint64 sizes[2] = {0, 0};
    const double durations[2] = {0.4, 2.4};
    for (int i = 0; i < 2; ++i) {
        QFile::remove(dest());
        const Report r = run(still, dest(), 0, durations[i], best(160, 90, 10, 80));
        ASSERT_EQ(r.done, 1) << r.failure.toStdString();
        sizes[i] = r.size;
    }
    // 20 more frames.
    EXPECT_LT(sizes[1] - sizes[0], 20 * 40) << sizes[0] << " then " << sizes[1];
}

// A cancel at any moment of the writing leaves nothing behind.
TEST_F(BestExport, CancelLeavesNothing) {
    const QString src = moving_box();
    for (int at : {0, 15, 60}) {  // as the palette stage begins; a few frames written; most of them
        SCOPED_TRACE(at);
        const Report r = run(src, dest(), 0, 2.0, best(160, 90, 12.5, 90), [at](ExportThread& job) {
            if (at == 0)
                QObject::connect(
                    &job, &ExportThread::stage, &job, [&job] { job.cancel(); }, Qt::DirectConnection);
            else
                QObject::connect(
                    &job, &ExportThread::progress, &job,
                    [&job, at](int p) {
                        if (p >= at) job.cancel();
                    },
                    Qt::DirectConnection);
        });
        EXPECT_EQ(r.cancelled, 1);
        EXPECT_TRUE(files_left().isEmpty()) << files_left().join(u' ').toStdString();
    }
}

// The palette choice, forced each way and measured: both write the same
// frames and stay close to the source.
TEST(BestGifPalettes, SharedAndPerFrameBothWriteEveryFrame) {
    // Two frames, 64x32: a red-green ramp, then the same with a blue square.
    auto frame = [](bool square) {
        av::FramePtr f = av::make_frame();
        f->format = AV_PIX_FMT_RGB32;
        f->width = 64;
        f->height = 32;
        EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
        for (int y = 0; y < 32; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(f->data[0] + y * f->linesize[0]);
            for (int x = 0; x < 64; ++x) {
                const bool in = square && x >= 20 && x < 30 && y >= 10 && y < 20;
                row[x] = in ? 0xff0000ffu : 0xff000000u | std::uint32_t(x * 4) << 16 | std::uint32_t(y * 8) << 8;
            }
        }
        return f;
    };
    QTemporaryDir dir;
    for (PaletteChoice choice : {PaletteChoice::shared, PaletteChoice::per_frame, PaletteChoice::automatic}) {
        SCOPED_TRACE(int(choice));
        std::deque<av::FramePtr> frames;
        frames.push_back(frame(false));
        frames.push_back(frame(true));
        const std::atomic<bool> stop{false};
        const QString path = dir.filePath(QStringLiteral("p.gif"));
        GifWriter out(path);
        int written = 0;
        const BestReport rep =
            BestGif(64, 32, 90, AVRational{10, 1}, stop, 2, choice).write(frames, out, [&] { ++written; });
        out.finish();
        EXPECT_EQ(written, 2);
        EXPECT_TRUE(frames.empty());
        if (choice != PaletteChoice::automatic) {
            EXPECT_EQ(rep.shared, choice == PaletteChoice::shared);
        } else {
            EXPECT_GE(rep.shared_quality, 0);
            EXPECT_GE(rep.per_frame_quality, 0);
        }
        const fixtures::GifInfo g = fixtures::gif_info(path);
        ASSERT_TRUE(g.ok) << g.text.toStdString();
        EXPECT_EQ(g.images, 2);
        EXPECT_EQ(g.global_colors > 0, rep.shared);
        const auto got = fixtures::decode_frames(path, QStringLiteral("rgb24"), 64, 32);
        ASSERT_EQ(got.size(), 2u);
        // The square's middle is blue in the second frame only.
        const qsizetype at = (15 * 64 + 25) * 3;
        EXPECT_GT(uchar(got[1][at + 2]), 200);
        EXPECT_LT(uchar(got[0][at + 2]), 60);
    }
}

}  // namespace
