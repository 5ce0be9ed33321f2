// Reuse of picture buffers by the preview engine's converter: a buffer comes
// back only once nobody holds its image, and then under a new cache key.
#include "media/convert.h"

#include <gtest/gtest.h>
#include <thread>

using morvane::media::RgbPool;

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
