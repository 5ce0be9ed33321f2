// The renderer: colour maths at chosen pixels, the geometry stage, and which
// records answer the input image itself.
#include "render/grade.h"
#include "render/grade_lut.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using morvane::render::Grade;
using morvane::render::paint_colour;
using morvane::render::paint_geom;
using morvane::render::render;

namespace {

// A 256 x 1 grey ramp: pixel i is (i, i, i), so recolouring it reads out the tables.
QImage ramp() {
    QImage img(256, 1, QImage::Format_RGB32);
    for (int i = 0; i < 256; ++i) img.setPixel(i, 0, qRgb(i, i, i));
    return img;
}

// 320 x 180 (16:9): the top-left quadrant red, the rest white.
QImage quadrants() {
    QImage img(320, 180, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x) img.setPixel(x, y, qRgb(255, 0, 0));
    return img;
}

bool same_pixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    const QImage ca = a.convertToFormat(QImage::Format_RGB32);
    const QImage cb = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < ca.height(); ++y)
        for (int x = 0; x < ca.width(); ++x)
            if (ca.pixel(x, y) != cb.pixel(x, y)) return false;
    return true;
}

// ---- colour tables ------------------------------------------------------------

struct TableCase {
    const char* name;
    int exposure, contrast, highlight, shadow, temp, tint;
    int entry;
    int b, g, r;  // expected table entries, worked out by hand from the formulas
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class ColourTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(ColourTables, EntryMatchesTheFormulas) {
    const TableCase c = GetParam();
    Grade g;
    g.exposure = c.exposure;
    g.contrast = c.contrast;
    g.highlight = c.highlight;
    g.shadow = c.shadow;
    g.temp = c.temp;
    g.tint = c.tint;
    const auto t = morvane::render::compute_tables(c.exposure, c.contrast, c.highlight, c.shadow, c.temp, c.tint);
    EXPECT_EQ(t.blue()[c.entry], c.b);
    EXPECT_EQ(t.green()[c.entry], c.g);
    EXPECT_EQ(t.red()[c.entry], c.r);
    // The renderer applies exactly these entries to a grey pixel of that value.
    const QImage out = paint_colour(ramp(), g);
    ASSERT_EQ(out.format(), QImage::Format_RGB32);
    const QRgb px = out.pixel(c.entry, 0);
    EXPECT_EQ(qBlue(px), c.b);
    EXPECT_EQ(qGreen(px), c.g);
    EXPECT_EQ(qRed(px), c.r);
}

INSTANTIATE_TEST_SUITE_P(HandWorked, ColourTables,
                         ::testing::Values(
                             // 2^1.5 = 2.83: 128/255 * 2.83 > 1, clamped.
                             TableCase{"exposure_up_128", 100, 0, 0, 0, 0, 0, 128, 255, 255, 255},
                             TableCase{"exposure_up_64", 100, 0, 0, 0, 0, 0, 64, 181, 181, 181},
                             TableCase{"exposure_up_0", 100, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             TableCase{"exposure_down_255", -100, 0, 0, 0, 0, 0, 255, 90, 90, 90},
                             TableCase{"exposure_down_128", -100, 0, 0, 0, 0, 0, 128, 45, 45, 45},
                             // (64/255 - 0.5) * 1.5 + 0.5 = 0.1265 -> 32.25 + 0.5
                             TableCase{"contrast_up_64", 0, 50, 0, 0, 0, 0, 64, 32, 32, 32},
                             TableCase{"contrast_up_200", 0, 50, 0, 0, 0, 0, 200, 236, 236, 236},
                             TableCase{"contrast_flat_0", 0, -100, 0, 0, 0, 0, 0, 128, 128, 128},
                             TableCase{"contrast_flat_255", 0, -100, 0, 0, 0, 0, 255, 128, 128, 128},
                             TableCase{"highlight_keeps_128", 0, 0, 100, 0, 0, 0, 128, 128, 128, 128},
                             TableCase{"highlight_keeps_64", 0, 0, 100, 0, 0, 0, 64, 64, 64, 64},
                             TableCase{"highlight_191", 0, 0, 100, 0, 0, 0, 191, 235, 235, 235},
                             TableCase{"highlight_200", 0, 0, 100, 0, 0, 0, 200, 254, 254, 254},
                             TableCase{"shadow_0", 0, 0, 0, 100, 0, 0, 0, 89, 89, 89},
                             TableCase{"shadow_keeps_127", 0, 0, 0, 100, 0, 0, 127, 127, 127, 127},
                             TableCase{"temp_200", 0, 0, 0, 0, 100, 0, 200, 150, 200, 250},
                             TableCase{"temp_100", 0, 0, 0, 0, 100, 0, 100, 75, 100, 125},
                             TableCase{"tint_200", 0, 0, 0, 0, 0, 100, 200, 220, 160, 220},
                             TableCase{"tint_green_100", 0, 0, 0, 0, 0, -100, 100, 90, 120, 90},
                             // 64/255 * 2.83 = 0.7099; (0.7099 - 0.5) * 2 + 0.5 = 0.9198 -> 234.54 + 0.5
                             TableCase{"exposure_contrast_64", 100, 100, 0, 0, 0, 0, 64, 235, 235, 235},
                             // All six at once, entry 77 (steps in order, then the gains 1.195, 0.91, 0.895).
                             TableCase{"all_six_77", -50, 20, -40, 30, -60, 45, 77, 63, 48, 47}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColourTables, HighlightLeavesTheLowerHalfAlone) {
    const auto t = morvane::render::compute_tables(0, 0, 100, 0, 0, 0);
    for (int i = 0; i <= 128; ++i) EXPECT_EQ(t.red()[i], i) << i;
    const auto s = morvane::render::compute_tables(0, 0, 0, -100, 0, 0);
    for (int i = 128; i <= 255; ++i) EXPECT_EQ(s.green()[i], i) << i;
}

TEST(ColourTables, GainsOfTempAndTint) {
    // Entry 255 reads the gains times 255 (clamped) + 0.5, truncated.
    const auto warm = morvane::render::compute_tables(0, 0, 0, 0, 100, 0);
    EXPECT_EQ(warm.red()[255], 255);    // 1.25
    EXPECT_EQ(warm.green()[255], 255);  // 1.0
    EXPECT_EQ(warm.blue()[255], 191);   // 0.75 * 255 = 191.25
    const auto magenta = morvane::render::compute_tables(0, 0, 0, 0, 0, 100);
    EXPECT_EQ(magenta.green()[255], 204);  // 0.8 * 255 = 204
    EXPECT_EQ(magenta.red()[100], 110);    // 1.1 * 100
    EXPECT_EQ(magenta.blue()[100], 110);
}

// ---- saturation -----------------------------------------------------------------

struct SatCase {
    const char* name;
    int temp, saturation;
    int r, g, b;              // input pixel
    int out_r, out_g, out_b;  // by hand: luma = .2126 R + .7152 G + .0722 B, mixed, truncated
};
void PrintTo(const SatCase& c, std::ostream* os) { *os << c.name; }

class Saturation : public ::testing::TestWithParam<SatCase> {};

TEST_P(Saturation, PixelMatchesTheFormula) {
    const SatCase c = GetParam();
    Grade g;
    g.temp = c.temp;
    g.saturation = c.saturation;
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(qRgb(c.r, c.g, c.b));
    const QImage out = paint_colour(img, g);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const QRgb px = out.pixel(x, y);
            EXPECT_EQ(qRed(px), c.out_r);
            EXPECT_EQ(qGreen(px), c.out_g);
            EXPECT_EQ(qBlue(px), c.out_b);
        }
}

INSTANTIATE_TEST_SUITE_P(HandWorked, Saturation,
                         ::testing::Values(
                             // luma 117.65, fraction dropped in all three channels
                             SatCase{"grey", 0, -100, 200, 100, 50, 117, 117, 117},
                             SatCase{"pure_red_grey", 0, -100, 255, 0, 0, 54, 54, 54},
                             // 117.65 + (200 - 117.65) * 1.5 = 241.18 ...
                             SatCase{"more", 0, 50, 200, 100, 50, 241, 91, 16},
                             SatCase{"less", 0, -40, 10, 20, 30, 13, 19, 25},
                             // 61.02 + 188.98 * 2 > 255 and 61.02 - 51.02 * 2 < 0: clamped
                             SatCase{"clamped", 0, 100, 250, 10, 10, 255, 0, 0},
                             // Tables first (200 -> r 250, g 200, b 150), then luma of that: 207.02
                             SatCase{"after_tables", 100, -100, 200, 200, 200, 207, 207, 207}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Saturation, WideRowsKeepEveryPixelInPlace) {
    // Rows longer than the renderer's working runs, in both directly read
    // formats: three colours cycle along the row, each with its own grey.
    const QRgb in[3] = {qRgb(200, 100, 50), qRgb(255, 0, 0), qRgb(10, 20, 30)};
    const int grey[3] = {117, 54, 18};  // Rec. 709 luma, fraction dropped
    Grade g;
    g.saturation = -100;
    for (const auto format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        QImage img(151, 3, format);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, in[(x + y) % 3]);
        const QImage out = paint_colour(img, g);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const int v = grey[(x + y) % 3];
                ASSERT_EQ(out.pixel(x, y), qRgb(v, v, v)) << x << "," << y << " format " << format;
            }
    }
}

// ---- pixel layout -----------------------------------------------------------------

TEST(PaintColour, RowsFollowBytesPerLineAndTheFourthByteIsKept) {
    // A 3 x 2 RGB32 image in a buffer with 8 spare bytes per row.
    const int w = 3, h = 2, bpl = w * 4 + 8;
    std::vector<uchar> buf(bpl * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar* p = buf.data() + y * bpl + x * 4;
            const QRgb v = qRgba(200, 100, 50, 0x7F);  // blue, green, red, fourth in memory
            std::memcpy(p, &v, 4);
        }
    const QImage src(buf.data(), w, h, bpl, QImage::Format_RGB32);
    Grade g;
    g.temp = 100;
    g.saturation = -100;
    const QImage out = paint_colour(src, g);
    ASSERT_EQ(out.size(), QSize(w, h));
    // Tables of temp +100 first, then the luma of the looked-up values.
    const auto t = morvane::render::compute_tables(0, 0, 0, 0, 100, 0);
    const float luma = 0.2126f * t.red()[200] + 0.7152f * t.green()[100] + 0.0722f * t.blue()[50];
    for (int y = 0; y < h; ++y) {
        const uchar* row = out.constBits() + y * out.bytesPerLine();
        for (int x = 0; x < w; ++x) {
            QRgb v;
            std::memcpy(&v, row + x * 4, 4);
            EXPECT_EQ(qRed(v), static_cast<int>(luma));
            EXPECT_EQ(qGreen(v), static_cast<int>(luma));
            EXPECT_EQ(qBlue(v), static_cast<int>(luma));
            EXPECT_EQ(qAlpha(v), 0x7F) << "fourth byte changed";
        }
    }
    // The input buffer, padding included, is untouched.
    for (int y = 0; y < h; ++y)
        for (int i = w * 4; i < bpl; ++i) EXPECT_EQ(buf[y * bpl + i], 0xEE);
    QRgb first;
    std::memcpy(&first, buf.data(), 4);
    EXPECT_EQ(first, qRgba(200, 100, 50, 0x7F));
}

TEST(PaintColour, OtherFormatsAreConvertedToRgb32) {
    // RGB888 with an odd width: 9 bytes of pixels in a 12-byte row.
    QImage src(3, 2, QImage::Format_RGB888);
    src.fill(QColor(200, 100, 50));
    Grade g;
    g.tint = 100;
    const QImage out = paint_colour(src, g);
    ASSERT_EQ(out.format(), QImage::Format_RGB32);
    const auto t = morvane::render::compute_tables(0, 0, 0, 0, 0, 100);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(out.pixel(x, y), qRgb(t.red()[200], t.green()[100], t.blue()[50]));
    EXPECT_EQ(src.pixel(0, 0), qRgb(200, 100, 50));

    // A format read through a conversion: 8-bit grey.
    QImage grey(5, 2, QImage::Format_Grayscale8);
    grey.fill(QColor(100, 100, 100));
    const QImage grey_out = paint_colour(grey, g);
    ASSERT_EQ(grey_out.format(), QImage::Format_RGB32);
    EXPECT_EQ(grey_out.pixel(4, 1), qRgb(t.red()[100], t.green()[100], t.blue()[100]));
}

// Every pixel of a row, whatever its position: rows of several widths around
// the eight-pixel blocks of the wide pass, with spare bytes after each row,
// pixels that differ in every channel and fourth bytes that must survive.
struct RowCase {
    const char* name;
    QImage::Format format;
    int width;
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }
class TableRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(TableRows, EveryPixelTakesItsTableEntries) {
    const RowCase& c = GetParam();
    const int h = 3;
    const int px = c.format == QImage::Format_RGB32 ? 4 : 3;
    const int bpl = (c.width * px + 3) / 4 * 4 + 8;
    std::vector<uchar> buf(static_cast<std::size_t>(bpl) * h, 0xEE);
    std::uint32_t seed = 12345;
    for (uchar& b : buf) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uchar>(seed >> 16);
    }
    const std::vector<uchar> before = buf;
    const QImage src(buf.data(), c.width, h, bpl, c.format);
    Grade g;
    g.temp = 60;
    g.contrast = 35;
    g.shadow = -20;
    const QImage out = paint_colour(src, g);
    ASSERT_EQ(out.format(), QImage::Format_RGB32);
    ASSERT_EQ(out.size(), QSize(c.width, h));
    const auto t = morvane::render::compute_tables(0, 35, 0, -20, 60, 0);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < c.width; ++x) {
            const uchar* p = buf.data() + y * bpl + x * px;
            const int r = c.format == QImage::Format_RGB32 ? p[2] : p[0];
            const int gr = p[1];
            const int b = c.format == QImage::Format_RGB32 ? p[0] : p[2];
            const int fourth = c.format == QImage::Format_RGB32 ? p[3] : 0xff;
            QRgb v;
            std::memcpy(&v, out.constBits() + y * out.bytesPerLine() + x * 4, 4);
            if (v != qRgba(t.red()[r], t.green()[gr], t.blue()[b], fourth) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(buf, before) << "the source changed";
}

INSTANTIATE_TEST_SUITE_P(
    Widths, TableRows,
    ::testing::Values(RowCase{"rgb32_1", QImage::Format_RGB32, 1}, RowCase{"rgb32_8", QImage::Format_RGB32, 8},
                      RowCase{"rgb32_9", QImage::Format_RGB32, 9}, RowCase{"rgb32_37", QImage::Format_RGB32, 37},
                      RowCase{"rgb888_8", QImage::Format_RGB888, 8}, RowCase{"rgb888_9", QImage::Format_RGB888, 9},
                      RowCase{"rgb888_16", QImage::Format_RGB888, 16}, RowCase{"rgb888_17", QImage::Format_RGB888, 17},
                      RowCase{"rgb888_41", QImage::Format_RGB888, 41}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- flat records and the input image ------------------------------------------------

TEST(Render, FlatRecordAnswersTheInputItself) {
    const QImage src = quadrants();
    const Grade flat;
    for (auto [w, h] : {std::pair{0, 0}, std::pair{160, 90}, std::pair{640, 360}}) {
        const QImage out = render(src, flat, w, h);
        EXPECT_EQ(out.cacheKey(), src.cacheKey()) << w << "x" << h;
        EXPECT_EQ(out.constBits(), src.constBits());
        EXPECT_EQ(out.size(), src.size());
    }
    EXPECT_EQ(paint_colour(src, flat).cacheKey(), src.cacheKey());
    EXPECT_EQ(paint_geom(src, flat).cacheKey(), src.cacheKey());
    EXPECT_EQ(paint_geom(src, flat, 320, 180).cacheKey(), src.cacheKey());
    // Flat geometry at another size is painted, not answered as is.
    const QImage half = paint_geom(src, flat, 160, 90);
    EXPECT_NE(half.cacheKey(), src.cacheKey());
    EXPECT_EQ(half.size(), QSize(160, 90));
}

TEST(Render, StagesRunOnlyWhenNeeded) {
    const QImage src = quadrants();
    Grade colour;
    colour.saturation = -100;
    // Colour only at source size: exactly the colour stage.
    EXPECT_TRUE(same_pixels(render(src, colour), paint_colour(src, colour)));
    // Colour only with a size change: scaled first, then recoloured.
    const QImage small = render(src, colour, 160, 90);
    EXPECT_EQ(small.size(), QSize(160, 90));
    EXPECT_TRUE(same_pixels(small, paint_colour(paint_geom(src, colour, 160, 90), colour)));
    // Geometry only: the painted image, not recoloured.
    Grade geom;
    geom.rotate = 180;
    EXPECT_TRUE(same_pixels(render(src, geom), paint_geom(src, geom)));
    EXPECT_EQ(paint_colour(src, geom).cacheKey(), src.cacheKey());
}

TEST(Render, NeverChangesTheInput) {
    const QImage src = quadrants();
    const QImage before = src.copy();
    Grade g;
    g.exposure = 50;
    g.saturation = 30;
    g.rotate = 33;
    g.zoom = 150;
    g.crop_l = 20;
    (void)render(src, g);
    (void)render(src, g, 100, 56);
    (void)paint_colour(src, g);
    EXPECT_TRUE(same_pixels(src, before));
}

TEST(Render, EmptyImageGivesAnEmptyImage) {
    Grade g;
    g.exposure = 10;
    g.rotate = 45;
    EXPECT_TRUE(render(QImage(), g).isNull());
    EXPECT_TRUE(render(QImage(), g, 64, 36).isNull());
    EXPECT_TRUE(paint_colour(QImage(), g).isNull());
    EXPECT_TRUE(paint_geom(QImage(), g, 64, 36).isNull());
}

// ---- geometry -----------------------------------------------------------------------

enum class Want { black, red, white, grey54 };

struct Probe {
    int x, y;
    Want want;
};

struct GeomCase {
    const char* name;
    std::function<void(Grade&)> setup;
    int out_w, out_h;  // 0: source size
    std::vector<Probe> probes;
};

void PrintTo(const GeomCase& c, std::ostream* os) { *os << c.name; }

QRgb wanted(Want w) {
    switch (w) {
        case Want::black:
            return qRgb(0, 0, 0);
        case Want::red:
            return qRgb(255, 0, 0);
        case Want::white:
            return qRgb(255, 255, 255);
        case Want::grey54:
            return qRgb(54, 54, 54);
    }
    return 0;
}

class Geometry : public ::testing::TestWithParam<GeomCase> {};

TEST_P(Geometry, PicturePlacedAndEverythingElseBlack) {
    const GeomCase& c = GetParam();
    const QImage src = quadrants();
    Grade g;
    c.setup(g);
    const QImage out = render(src, g, c.out_w, c.out_h);
    const QSize size = c.out_w ? QSize(c.out_w, c.out_h) : src.size();
    ASSERT_EQ(out.size(), size);
    ASSERT_EQ(out.format(), QImage::Format_RGB32);
    for (const Probe& p : c.probes) {
        const QRgb got = out.pixel(p.x, p.y), want = wanted(p.want);
        EXPECT_NEAR(qRed(got), qRed(want), 2) << "at " << p.x << "," << p.y;
        EXPECT_NEAR(qGreen(got), qGreen(want), 2) << "at " << p.x << "," << p.y;
        EXPECT_NEAR(qBlue(got), qBlue(want), 2) << "at " << p.x << "," << p.y;
    }
}

using W = Want;
INSTANTIATE_TEST_SUITE_P(
    Cases, Geometry,
    ::testing::Values(
        // 90 clockwise on 16:9: the picture stands 180 wide and 320 tall in the
        // same 320 x 180 frame; its ends are cut and both sides are black. The red
        // top-left quadrant turns to the upper right of the standing picture.
        GeomCase{"rotate_90",
                 [](Grade& g) { g.rotate = 90; },
                 0,
                 0,
                 {{3, 3, W::black},
                  {316, 3, W::black},
                  {3, 176, W::black},
                  {316, 176, W::black},
                  {60, 90, W::black},
                  {260, 90, W::black},
                  {205, 10, W::red},
                  {115, 10, W::white},
                  {205, 170, W::white},
                  {115, 170, W::white}}},
        GeomCase{"rotate_90_half_size",
                 [](Grade& g) { g.rotate = 90; },
                 160,
                 90,
                 {{2, 2, W::black}, {157, 87, W::black}, {30, 45, W::black}, {102, 5, W::red}, {57, 5, W::white}}},
        GeomCase{"rotate_minus_90",
                 [](Grade& g) { g.rotate = -90; },
                 0,
                 0,
                 {{3, 3, W::black}, {316, 176, W::black}, {115, 170, W::red}, {205, 10, W::white}}},
        GeomCase{"rotate_180",
                 [](Grade& g) { g.rotate = 180; },
                 0,
                 0,
                 {{240, 135, W::red}, {80, 45, W::white}, {3, 3, W::white}, {316, 176, W::red}}},
        // Window x 80..240, y 18..144; the frame keeps its size and the scene its place.
        GeomCase{"crop",
                 [](Grade& g) {
                     g.crop_l = 25;
                     g.crop_r = 25;
                     g.crop_t = 10;
                     g.crop_b = 20;
                 },
                 0,
                 0,
                 {{40, 90, W::black},
                  {300, 90, W::black},
                  {160, 5, W::black},
                  {160, 170, W::black},
                  {160, 147, W::black},
                  {160, 15, W::black},
                  {78, 60, W::black},
                  {242, 60, W::black},
                  {120, 60, W::red},
                  {82, 20, W::red},
                  {200, 120, W::white},
                  {238, 142, W::white}}},
        GeomCase{"crop_half_size",
                 [](Grade& g) {
                     g.crop_l = 25;
                     g.crop_r = 25;
                     g.crop_t = 10;
                     g.crop_b = 20;
                 },
                 160,
                 90,
                 {{20, 45, W::black},
                  {150, 45, W::black},
                  {80, 3, W::black},
                  {80, 85, W::black},
                  {80, 74, W::black},
                  {60, 30, W::red},
                  {100, 60, W::white}}},
        // The crop window does not turn with the picture.
        GeomCase{"crop_and_rotate",
                 [](Grade& g) {
                     g.crop_r = 50;
                     g.rotate = 90;
                 },
                 0,
                 0,
                 {{200, 90, W::black}, {300, 10, W::black}, {115, 10, W::white}, {60, 90, W::black}}},
        GeomCase{"zoom_in",
                 [](Grade& g) { g.zoom = 200; },
                 0,
                 0,
                 {{2, 2, W::red}, {40, 20, W::red}, {280, 160, W::white}, {317, 2, W::white}}},
        GeomCase{"zoom_out",
                 [](Grade& g) { g.zoom = 50; },
                 0,
                 0,
                 {{40, 90, W::black}, {160, 20, W::black}, {120, 60, W::red}, {200, 120, W::white}}},
        GeomCase{"offset_right",
                 [](Grade& g) { g.off_x = 50; },
                 0,
                 0,
                 {{100, 90, W::black}, {5, 5, W::black}, {200, 40, W::red}, {300, 150, W::white}}},
        GeomCase{"offset_up",
                 [](Grade& g) { g.off_y = -50; },
                 0,
                 0,
                 {{160, 150, W::black}, {100, 20, W::white}, {200, 60, W::white}}},
        // Colour only, smaller: scaled, then recoloured (red's luma is 54.2).
        GeomCase{"colour_scaled",
                 [](Grade& g) { g.saturation = -100; },
                 160,
                 90,
                 {{40, 20, W::grey54}, {120, 60, W::white}, {2, 2, W::grey54}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Trimmed to the crop: the output frame is the crop window, laid out as in
// the whole frame; without an output size it is the window at the source's
// scale. The source's pixels reach every edge (no dark rim), and what the
// turn, zoom or offset leaves uncovered is black as in the whole frame.
struct TrimCase {
    const char* name;
    std::function<void(Grade&)> setup;
    int out_w, out_h;  // 0: the window at the source's scale
    QSize size;
    std::vector<Probe> probes;
};
void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }
class TrimmedGeometry : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimmedGeometry, TheFrameIsTheCropWindow) {
    const TrimCase& c = GetParam();
    const QImage src = quadrants();
    Grade g;
    g.trim_to_crop = true;
    c.setup(g);
    const QImage out = render(src, g, c.out_w, c.out_h);
    ASSERT_EQ(out.size(), c.size);
    for (const Probe& p : c.probes) {
        const QRgb got = out.pixel(p.x, p.y), want = wanted(p.want);
        EXPECT_NEAR(qRed(got), qRed(want), 2) << "at " << p.x << "," << p.y;
        EXPECT_NEAR(qGreen(got), qGreen(want), 2) << "at " << p.x << "," << p.y;
        EXPECT_NEAR(qBlue(got), qBlue(want), 2) << "at " << p.x << "," << p.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimmedGeometry,
    ::testing::Values(
        // Window x 80..240, y 18..144 of the 320 x 180 quadrants: red where
        // the source's x < 160 and y < 90, so x < 80 and y < 72 here.
        TrimCase{"window",
                 [](Grade& g) {
                     g.crop_l = 25;
                     g.crop_r = 25;
                     g.crop_t = 10;
                     g.crop_b = 20;
                 },
                 0,
                 0,
                 QSize(160, 126),
                 {{0, 0, W::red},
                  {2, 2, W::red},
                  {76, 68, W::red},
                  {84, 4, W::white},
                  {4, 76, W::white},
                  {159, 0, W::white},
                  {0, 125, W::white},
                  {159, 125, W::white}}},
        // The same window at 80 x 62 (its shape to even sides): red x < 40, y < 35.4.
        TrimCase{"window_scaled",
                 [](Grade& g) {
                     g.crop_l = 25;
                     g.crop_r = 25;
                     g.crop_t = 10;
                     g.crop_b = 20;
                 },
                 80,
                 62,
                 QSize(80, 62),
                 {{0, 0, W::red}, {37, 33, W::red}, {43, 2, W::white}, {2, 38, W::white}, {79, 61, W::white}}},
        // The right half, turned 180: the red quadrant turns to the lower right.
        TrimCase{"turned",
                 [](Grade& g) {
                     g.crop_l = 50;
                     g.rotate = 180;
                 },
                 0,
                 0,
                 QSize(160, 180),
                 {{80, 135, W::red},
                  {0, 179, W::red},
                  {159, 179, W::red},
                  {80, 45, W::white},
                  {0, 0, W::white},
                  {159, 0, W::white}}},
        // The left half, zoomed out to 50 %: the picture (x 80..240, y 45..135
        // of the frame) fills only the window's right half.
        TrimCase{
            "zoomed_out",
            [](Grade& g) {
                g.crop_r = 50;
                g.zoom = 50;
            },
            0,
            0,
            QSize(160, 180),
            {{40, 90, W::black}, {120, 20, W::black}, {120, 160, W::black}, {120, 60, W::red}, {120, 120, W::white}}},
        // The left half, the picture moved right by a quarter of the frame.
        TrimCase{"offset",
                 [](Grade& g) {
                     g.crop_r = 50;
                     g.off_x = 25;
                 },
                 0,
                 0,
                 QSize(160, 180),
                 {{40, 90, W::black}, {120, 45, W::red}, {120, 135, W::white}}},
        // Nothing cropped: the whole frame, as without trimming.
        TrimCase{"nothing_cropped",
                 [](Grade& g) { g.rotate = 180; },
                 0,
                 0,
                 QSize(320, 180),
                 {{240, 135, W::red}, {80, 45, W::white}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Render, TrimmingAloneChangesNothing) {
    const QImage src = quadrants();
    Grade g;
    g.trim_to_crop = true;
    EXPECT_EQ(render(src, g, 160, 90).cacheKey(), src.cacheKey());
    // Off, the same crop keeps the source's frame with the rest black.
    Grade framed;
    framed.crop_l = 50;
    const QImage out = render(src, framed);
    ASSERT_EQ(out.size(), src.size());
    EXPECT_EQ(out.pixel(40, 90), qRgb(0, 0, 0));
}

TEST(PaintGeom, NonPositiveSizeMeansSourceSize) {
    Grade g;
    g.rotate = 10;
    const QImage src = quadrants();
    EXPECT_EQ(paint_geom(src, g, 0, 90).size(), src.size());
    EXPECT_EQ(paint_geom(src, g, -4, -4).size(), src.size());
}

}  // namespace
