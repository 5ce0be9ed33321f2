// The adjustment record: flags, fingerprint, crop window maths, defaults.
#include "render/grade.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using morvane::render::Grade;

namespace {

// Tests of the adjustment record Grade. Setting one field by name clears just the flat flags of
// its group. reset, copy and default_ keep their rules, and key is a fingerprint with one place
// per field and a last place for trimming. picture_size, crop_box and set_crop_box turn percent
// edges into source pixels or fractions, clamping and rounding on the way, and out_size stays the
// export size. Each parameterised suite pairs a case struct with a PrintTo that names the case in
// gtest's output. Every test builds its own records, so no state is shared.
struct FlagCase {
    const char* field;
    double value;
    bool flat_colour, flat_crop, flat_geom;
};
// gtest finds this overload by argument-dependent lookup, so a failing case prints its field name
// rather than the struct's bytes.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.field; }

class GradeFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(GradeFlags, OneFieldMovedSetsTheRightFlags) {
    const FlagCase c = GetParam();
    Grade g;
    // set answers false for an unknown name or a NaN, so a true here means the field moved away
    // from its default.
    ASSERT_TRUE(g.set(QString::fromLatin1(c.field), c.value));
    EXPECT_EQ(g.flat_colour(), c.flat_colour);
    EXPECT_EQ(g.flat_crop(), c.flat_crop);
    EXPECT_EQ(g.flat_geom(), c.flat_geom);
    // flat is colour and geometry together; every crop row also clears flat_geom, so flat is false
    // for those rows as well.
    EXPECT_EQ(g.flat(), c.flat_colour && c.flat_geom);
    EXPECT_FALSE(g.flat());
}

// Colour fields clear only flat_colour, while zoom, offsets and rotate clear flat_geom. The four
// crop edges clear both flat_crop and flat_geom.
INSTANTIATE_TEST_SUITE_P(
    EveryField, GradeFlags,
    ::testing::Values(FlagCase{"exposure", 1, false, true, true}, FlagCase{"contrast", -1, false, true, true},
                      FlagCase{"highlight", 5, false, true, true}, FlagCase{"shadow", -5, false, true, true},
                      FlagCase{"temp", 100, false, true, true}, FlagCase{"tint", -100, false, true, true},
                      FlagCase{"saturation", -100, false, true, true}, FlagCase{"zoom", 99, true, true, false},
                      FlagCase{"off_x", 1, true, true, false}, FlagCase{"off_y", -1, true, true, false},
                      FlagCase{"rotate", 180, true, true, false}, FlagCase{"crop_l", 0.5, true, false, false},
                      FlagCase{"crop_r", 95, true, false, false}, FlagCase{"crop_t", 0.5, true, false, false},
                      FlagCase{"crop_b", 10, true, false, false}),
    [](const auto& info) { return std::string(info.param.field); });

TEST(Grade, DefaultRecordIsFlatAndResetRestoresIt) {
    Grade g;
    EXPECT_TRUE(g.flat());
    EXPECT_TRUE(g.flat_colour() && g.flat_crop() && g.flat_geom());
    g.exposure = 40;
    g.zoom = 250;
    g.crop_b = 12.5;
    g.rotate = -90;
    EXPECT_FALSE(g.flat());
    g.reset();
    EXPECT_TRUE(g.flat());
    // This equals a fresh record only because trim_to_crop was never set: reset leaves that choice
    // as it was.
    EXPECT_EQ(g, Grade{});
}

TEST(Grade, DefaultsByName) {
    // zoom is the one field whose default is not zero, matching the 100 in the key's eighth place.
    EXPECT_EQ(Grade::default_(QStringLiteral("zoom")), 100.0);
    for (const char* name : morvane::render::grade_field_names()) {
        const QString n = QString::fromLatin1(name);
        // The default of every field is what a fresh record holds.
        EXPECT_EQ(Grade::default_(n), Grade{}.value(n)) << name;
    }
    // Unknown, empty and differently cased names all answer 0.
    EXPECT_EQ(Grade::default_(QStringLiteral("nope")), 0.0);
    EXPECT_EQ(Grade::default_(QString()), 0.0);
    EXPECT_EQ(Grade::default_(QStringLiteral("Zoom")), 0.0);  // names are exact
}

TEST(Grade, KeyListsEveryFieldInFieldOrder) {
    Grade g;
    const Grade::Key flat = g.key();
    // Sixteen places: the fifteen fields in grade_field_names order, then the trim place at index
    // GRADE_FIELDS, which is 0 here.
    EXPECT_EQ(flat, (Grade::Key{0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto& names = morvane::render::grade_field_names();
    for (int i = 0; i < morvane::render::GRADE_FIELDS; ++i) {
        Grade h;
        const QString n = QString::fromLatin1(names[i]);
        // Adding 3 to each field in turn shows each one lands in its own place; integer fields
        // take 3 exactly.
        ASSERT_TRUE(h.set(n, h.value(n) + 3));
        const Grade::Key k = h.key();
        for (int j = 0; j < morvane::render::GRADE_FIELDS; ++j)
            EXPECT_EQ(k[j], flat[j] + (i == j ? 3 : 0)) << names[i] << " at " << j;
    }
    // Fractional crop values are kept exactly in the fingerprint.
    g.crop_l = 12.5;
    Grade h;
    h.crop_l = 12.0;
    // Crop edges enter the key as doubles, so 12.5 and 12.0 give different keys.
    EXPECT_NE(g.key(), h.key());
}

// The key's last place says whether the frame is trimmed to the crop: only
// a trim with something cropped changes the picture.
TEST(Grade, KeyTellsATrimmedCropFromAFramedOne) {
    Grade framed;
    framed.crop_l = 20;
    Grade trimmed = framed;
    trimmed.trim_to_crop = true;
    EXPECT_NE(framed.key(), trimmed.key());
    EXPECT_EQ(trimmed.key()[morvane::render::GRADE_FIELDS], 1.0);
    Grade nothing_cropped;
    nothing_cropped.trim_to_crop = true;
    // The trim place becomes 1 only when something is cropped, so trimming an uncropped frame keys
    // like a fresh record.
    EXPECT_EQ(nothing_cropped.key(), Grade{}.key());
    EXPECT_FALSE(nothing_cropped.trims());
    EXPECT_TRUE(trimmed.trims());
    EXPECT_FALSE(framed.trims());
}

TEST(Grade, ResetKeepsTheTrimChoice) {
    Grade g;
    g.trim_to_crop = true;
    g.crop_r = 30;
    g.exposure = 10;
    g.reset();
    EXPECT_TRUE(g.flat());
    EXPECT_TRUE(g.trim_to_crop);
}

// The picture sizes are chosen on: the crop window in source pixels (to the
// nearest pixel, at least one) when the frame is trimmed, else the source.
struct PictureCase {
    const char* name;
    double l, r, t, b;
    bool trim;
    int src_w, src_h;
    int w, h;  // worked out by hand
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
class PictureSize : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureSize, IsTheCropWindowOnlyWhenTrimmed) {
    const PictureCase& c = GetParam();
    Grade g;
    g.crop_l = c.l;
    g.crop_r = c.r;
    g.crop_t = c.t;
    g.crop_b = c.b;
    // Rotation and zoom are set to show they never change the picture size.
    g.rotate = 30;  // turning and zooming never change the frame
    g.zoom = 50;
    g.trim_to_crop = c.trim;
    EXPECT_EQ(g.picture_size(c.src_w, c.src_h), std::make_pair(c.w, c.h));
}

// half_width: width is 100-25-25 = 50 % of 1920 = 960, height 100-10-20 = 70 % of 1080 = 756.
// tiny_source: 10 % of 4 px is 0.4, which rounds to 0 and is raised to one. no_source: a 0x0
// source stays 0x0.
INSTANTIATE_TEST_SUITE_P(Cases, PictureSize,
                         ::testing::Values(PictureCase{"untrimmed", 25, 25, 10, 20, false, 1920, 1080, 1920, 1080},
                                           PictureCase{"nothing_cropped", 0, 0, 0, 0, true, 1920, 1080, 1920, 1080},
                                           // 50 % of 1920, 70 % of 1080.
                                           PictureCase{"half_width", 25, 25, 10, 20, true, 1920, 1080, 960, 756},
                                           // 33 % of 1280 is 422.4, 100 % of 720.
                                           PictureCase{"rounded", 33, 34, 0, 0, true, 1280, 720, 422, 720},
                                           // 60 + 60: the window is 5 % wide, 3 px of 64 rounds to 3.
                                           PictureCase{"narrowest", 60, 60, 0, 0, true, 64, 36, 3, 36},
                                           PictureCase{"tiny_source", 90, 0, 90, 0, true, 4, 4, 1, 1},
                                           PictureCase{"no_source", 10, 10, 10, 10, true, 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Grade, CopyIsIndependent) {
    Grade g;
    g.temp = 30;
    g.crop_r = 7.5;
    Grade c = g.copy();
    EXPECT_EQ(c.key(), g.key());
    c.temp = -30;
    c.crop_r = 0;
    EXPECT_EQ(g.temp, 30);
    // Changing the copy leaves the original alone, and the other way round.
    EXPECT_EQ(g.crop_r, 7.5);
    g.zoom = 400;
    EXPECT_EQ(c.zoom, 100);
}

TEST(Grade, SetByNameRoundsIntegerFieldsAndRefusesUnknownNames) {
    Grade g;
    EXPECT_TRUE(g.set(QStringLiteral("exposure"), 12.5));
    // -89.6 rounds to -90, while 12.5 rounds to the even neighbour 12.
    EXPECT_EQ(g.exposure, 12);  // a half to the even neighbour
    EXPECT_TRUE(g.set(QStringLiteral("rotate"), -89.6));
    EXPECT_EQ(g.rotate, -90);
    EXPECT_TRUE(g.set(QStringLiteral("crop_t"), 33.25));
    EXPECT_EQ(g.crop_t, 33.25);
    const Grade before = g;
    EXPECT_FALSE(g.set(QStringLiteral("brightness"), 5));
    // The NaN and the unknown name are both refused before anything is written, so the record
    // compares equal to before.
    EXPECT_FALSE(g.set(QStringLiteral("zoom"), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(g, before);
}

Grade with_crop(double l, double r, double t, double b) {
    Grade g;
    g.crop_l = l;
    g.crop_r = r;
    g.crop_t = t;
    g.crop_b = b;
    return g;
}

struct BoxCase {
    double l, r, t, b;
    double x, y, w, h;
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.l << "," << c.r << "," << c.t << "," << c.b; }

class CropBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(CropBox, EdgesGiveTheWindow) {
    const BoxCase c = GetParam();
    const Grade g = with_crop(c.l, c.r, c.t, c.b);
    // Box values are fractions of the frame. For 10, 20, 5, 15: x 0.10, w 1-0.10-0.20 = 0.70, y
    // 0.05, h 0.80.
    const Grade::Box box = g.crop_box();
    EXPECT_NEAR(box.x, c.x, 1e-12);
    EXPECT_NEAR(box.y, c.y, 1e-12);
    EXPECT_NEAR(box.w, c.w, 1e-12);
    EXPECT_NEAR(box.h, c.h, 1e-12);
}

// Clamped row: left 98 becomes 95 and top -10 becomes 0. Bottom 120 becomes 95, leaving a 0.05 by
// 0.05 window.
INSTANTIATE_TEST_SUITE_P(Cases, CropBox,
                         ::testing::Values(BoxCase{0, 0, 0, 0, 0, 0, 1, 1},
                                           BoxCase{10, 20, 5, 15, 0.10, 0.05, 0.70, 0.80},
                                           // 60 + 60: a 5 % strip starting at 60 %, never empty.
                                           BoxCase{60, 60, 0, 0, 0.60, 0, 0.05, 1},
                                           // Stored values beyond 0..95 are clamped here.
                                           BoxCase{98, 0, -10, 120, 0.95, 0, 0.05, 0.05},
                                           BoxCase{12.5, 0, 0, 37.5, 0.125, 0, 0.875, 0.625}));

struct SetBoxCase {
    double x, y, w, h;
    double l, r, t, b;
};
void PrintTo(const SetBoxCase& c, std::ostream* os) { *os << c.x << "," << c.y << "," << c.w << "," << c.h; }

class SetCropBox : public ::testing::TestWithParam<SetBoxCase> {};

// Edges come back as whole percents. For example 0.25, 0.1, 0.5, 0.7 gives left 25, right
// 100-25-50 = 25, top 10, bottom 100-10-70 = 20.
TEST_P(SetCropBox, StoresWholePercentEdges) {
    const SetBoxCase c = GetParam();
    Grade g;
    g.set_crop_box(c.x, c.y, c.w, c.h);
    EXPECT_EQ(g.crop_l, c.l);
    EXPECT_EQ(g.crop_r, c.r);
    EXPECT_EQ(g.crop_t, c.t);
    EXPECT_EQ(g.crop_b, c.b);
}

// In the growth row, w 0.001 and h 0 both become 0.02, so right is 100-50-2 = 48 and bottom is 48.
INSTANTIATE_TEST_SUITE_P(Cases, SetCropBox,
                         ::testing::Values(SetBoxCase{0, 0, 1, 1, 0, 0, 0, 0},
                                           SetBoxCase{0.25, 0.1, 0.5, 0.7, 25, 25, 10, 20},
                                           // w is limited to 1 - x = 0.02, after the lower limit.
                                           SetBoxCase{0.98, 0, 0.5, 1, 98, 0, 0, 0},
                                           // Too small a window grows to 2 %.
                                           SetBoxCase{0.5, 0.5, 0.001, 0, 50, 48, 50, 48},
                                           // Out-of-range origin and size are clamped.
                                           SetBoxCase{-0.3, 1.4, 2, 0.5, 0, 0, 100, 0},
                                           // Halves go to the even neighbour: 12.5 -> 12, 37.5 -> 38.
                                           SetBoxCase{0.125, 0.375, 0.75, 0.5, 12, 12, 38, 12}));

// Keys are compared, so every field and the trim place must survive the trip. Widths and heights
// are compared again after it.
TEST(CropBox, RoundTripsThroughTheWindow) {
    // Whole-percent edges within range survive crop_box -> set_crop_box.
    const double edges[][4] = {{0, 0, 0, 0}, {10, 20, 30, 40}, {95, 0, 0, 95}, {33, 33, 1, 64}};
    for (const auto& e : edges) {
        const Grade g = with_crop(e[0], e[1], e[2], e[3]);
        const Grade::Box box = g.crop_box();
        Grade h;
        h.set_crop_box(box.x, box.y, box.w, box.h);
        EXPECT_EQ(h.key(), g.key()) << e[0] << " " << e[1] << " " << e[2] << " " << e[3];
        const Grade::Box again = h.crop_box();
        EXPECT_DOUBLE_EQ(again.w, box.w);
        EXPECT_DOUBLE_EQ(again.h, box.h);
    }
}

// Crop, zoom and rotation never alter the output size, even for a 2x2 export.
TEST(Grade, OutSizeIsAlwaysTheExportSize) {
    Grade g;
    g.crop_l = 40;
    g.crop_r = 40;
    g.crop_t = 90;
    g.zoom = 25;
    g.rotate = 90;
    const std::pair<int, int> sizes[] = {{1920, 1080}, {404, 720}, {2, 2}, {852, 480}};
    for (auto [w, h] : sizes) EXPECT_EQ(g.out_size(w, h), std::make_pair(w, h));
    EXPECT_EQ(Grade{}.out_size(1280, 720), std::make_pair(1280, 720));
}

}  // namespace
