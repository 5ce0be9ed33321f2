// Reuse of picture buffers by the preview engine's converter: a buffer comes
// back only once nobody holds its image, and then under a new cache key. And
// conversions that fill every pixel of a row, whatever its width.
#include "media/convert.h"

#include <gtest/gtest.h>
#include <cstring>
#include <thread>

using morvane::media::RgbPool;
namespace av = morvane::av;

TEST(RgbPool, ReusesOnlyBuffersNobodyHolds) {
    RgbPool pool(3);
    QImage a = pool.take(4, 2);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.format(), QImage::Format_RGB888);
    EXPECT_EQ(a.size(), QSize(4, 2));
    const uchar* a_pixels = a.constBits();
    const qint64 a_key = a.cacheKey();

    QImage b = pool.take(4, 2);  // a is still held
    EXPECT_NE(b.constBits(), a_pixels);

    // Dropped on another thread, like the window drops a shown frame.
    std::thread([img = std::move(a)]() mutable { img = QImage(); }).join();
    QImage c = pool.take(4, 2);
    EXPECT_EQ(c.constBits(), a_pixels);
    EXPECT_NE(c.cacheKey(), a_key);

    // A copy kept elsewhere holds the buffer too.
    const QImage kept = c;
    c = QImage();
    EXPECT_NE(pool.take(4, 2).constBits(), a_pixels);
}

TEST(RgbPool, OtherSizeAndFullPoolStillGiveImages) {
    RgbPool pool(2);
    std::vector<QImage> held;
    for (int i = 0; i < 4; ++i) held.push_back(pool.take(6, 4));  // beyond what the pool keeps
    for (const QImage& img : held) EXPECT_EQ(img.size(), QSize(6, 4));
    held.clear();
    const QImage other = pool.take(8, 2);
    EXPECT_EQ(other.size(), QSize(8, 2));
    EXPECT_GE(other.bytesPerLine(), 24);
}

// An unscaled YUV to RGB conversion whose width is no multiple of 8 (854, the
// common 480p width, and 30) fills every pixel of every row. The buffer comes
// back from the pool full of a marker, so a pixel the converter skipped still
// shows the marker.
TEST(FrameToRgb, UnscaledConversionFillsWholeRows) {
    for (const int w : {854, 30, 16}) {
        av::FramePtr f = av::make_frame();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = w;
        f->height = 6;
        ASSERT_GE(av_frame_get_buffer(f.get(), 0), 0);
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < (p ? 3 : 6); ++y)
                std::memset(f->data[p] + y * f->linesize[p], p ? 128 : 180, static_cast<size_t>(p ? (w + 1) / 2 : w));

        RgbPool pool(2);
        QImage dirty = pool.take(w, 6);
        uchar* bits = const_cast<uchar*>(dirty.constBits());
        std::memset(bits, 0x55, static_cast<size_t>(dirty.bytesPerLine()) * 6);
        const uchar* buffer = dirty.constBits();
        dirty = QImage();

        av::SwsPtr sws;
        const QImage img = morvane::media::frame_to_rgb(f.get(), 0, 0, sws, pool);
        ASSERT_EQ(img.size(), QSize(w, 6));
        ASSERT_EQ(img.constBits(), buffer) << "the marked buffer is reused";
        const QRgb first = img.pixel(0, 0);
        EXPECT_NE(first, qRgb(0x55, 0x55, 0x55));
        int wrong = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < w; ++x) wrong += img.pixel(x, y) != first;
        EXPECT_EQ(wrong, 0) << w << " wide";
    }
}
