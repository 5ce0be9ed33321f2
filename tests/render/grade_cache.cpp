// The colour lookup-table cache: its bound, reuse, and use from several threads.
#include "render/grade.h"
#include "render/grade_lut.h"

#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <thread>
#include <vector>

using morvane::render::clear_lut_cache;
using morvane::render::colour_tables;
using morvane::render::compute_tables;
using morvane::render::Grade;
using morvane::render::lut_cache_size;

namespace {

Grade with_exposure(int e) {
    Grade g;
    g.exposure = e;
    return g;
}

class LutCache : public ::testing::Test {
protected:
    void SetUp() override { clear_lut_cache(); }
    void TearDown() override { clear_lut_cache(); }
};

TEST_F(LutCache, HoldsAtMost33AndThe34thEmptiesItFirst) {
    for (int i = 1; i <= 33; ++i) {
        colour_tables(with_exposure(i));
        EXPECT_EQ(lut_cache_size(), static_cast<std::size_t>(i));
    }
    // Known combinations are reused and do not empty the cache.
    const auto again = colour_tables(with_exposure(7));
    EXPECT_EQ(lut_cache_size(), 33u);
    EXPECT_EQ(again, colour_tables(with_exposure(7)));
    // The 34th distinct combination empties it first, then is stored.
    const auto fresh = colour_tables(with_exposure(34));
    EXPECT_EQ(lut_cache_size(), 1u);
    EXPECT_EQ(fresh, colour_tables(with_exposure(34)));
    EXPECT_EQ(lut_cache_size(), 1u);
    // Tables still held by a caller survive the emptying.
    EXPECT_EQ(again->red()[100], compute_tables(7, 0, 0, 0, 0, 0).red()[100]);
}

TEST_F(LutCache, KeyedBySixToneValuesNotSaturationOrGeometry) {
    Grade g;
    g.temp = 20;
    const auto first = colour_tables(g);
    g.saturation = -60;
    g.zoom = 200;
    g.rotate = 45;
    g.crop_l = 10;
    EXPECT_EQ(colour_tables(g), first);
    EXPECT_EQ(lut_cache_size(), 1u);
    // Each of the six values selects its own entry.
    for (int field = 0; field < 6; ++field) {
        Grade h;
        int* members[] = {&h.exposure, &h.contrast, &h.highlight, &h.shadow, &h.temp, &h.tint};
        *members[field] = 5;
        colour_tables(h);
    }
    EXPECT_EQ(lut_cache_size(), 7u);
}

TEST_F(LutCache, RenderingFillsTheCacheWithinItsBound) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(qRgb(90, 120, 200));
    for (int i = 0; i < 80; ++i) {
        Grade g;
        g.contrast = i - 40;
        g.saturation = 10;
        (void)morvane::render::render(img, g);
        EXPECT_LE(lut_cache_size(), morvane::render::LUT_CACHE_MAX);
    }
}

TEST_F(LutCache, SeveralThreadsAtOnce) {
    // Threads ask for overlapping and distinct combinations while the cache is
    // emptied again and again; every answer must be the right tables.
    constexpr int threads = 6, rounds = 150;
    std::atomic<int> wrong{0}, over{0};
    QImage img(16, 4, QImage::Format_RGB32);
    img.fill(qRgb(128, 64, 200));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                Grade g;
                g.exposure = (t * 37 + i * 11) % 201 - 100;
                g.tint = (i % 3) * 10;
                const auto tables = colour_tables(g);
                const auto expect = compute_tables(g.exposure, 0, 0, 0, 0, g.tint);
                if (tables->bgr != expect.bgr) ++wrong;
                if (lut_cache_size() > morvane::render::LUT_CACHE_MAX) ++over;
                const QImage out = morvane::render::paint_colour(img, g);
                if (out.pixel(3, 2) != qRgb(expect.red()[128], expect.green()[64], expect.blue()[200])) ++wrong;
            }
        });
    for (auto& th : pool) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(over.load(), 0);
    EXPECT_LE(lut_cache_size(), morvane::render::LUT_CACHE_MAX);
}

}  // namespace
