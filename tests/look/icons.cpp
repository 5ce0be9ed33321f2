// Icon pixmaps: density, geometry, tinting, mirroring, caching, icon states.
#include "look/icons.h"
#include "look/icons_svg.h"
#include "look/theme.h"
#include "look_main.h"

#include <QIcon>
#include <QImage>

using namespace morvane::look;

namespace {

// Converts to ARGB32 so that pixel() always returns a non-premultiplied value with its alpha, and
// so that every image compared with == below is in the same format.
QImage img(const QPixmap& pm) { return pm.toImage().convertToFormat(QImage::Format_ARGB32); }

// Counts pixels more than half covered (alpha above 128), which is a rough measure of how much ink
// a picture has.
int opaque_count(const QImage& im) {
    int n = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) n += qAlpha(im.pixel(x, y)) > 128;
    return n;
}

// Any non-zero alpha fails, so even one faint antialiased edge pixel counts as drawn.
bool all_transparent(const QImage& im) {
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (qAlpha(im.pixel(x, y)) != 0) return false;
    return true;
}

// Every visible pixel has the colour's RGB (within rounding of the alpha).
void expect_tinted(const QImage& im, const QColor& c) {
    int seen = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
            const QRgb p = im.pixel(x, y);
            // Pixels below alpha 200 are antialiased edges, where the colour can stray further, so
            // only near-solid pixels are checked.
            if (qAlpha(p) < 200) continue;
            ++seen;
            ASSERT_NEAR(qRed(p), c.red(), 3) << x << "," << y;
            ASSERT_NEAR(qGreen(p), c.green(), 3) << x << "," << y;
            ASSERT_NEAR(qBlue(p), c.blue(), 3) << x << "," << y;
        }
    // Without at least one checked pixel, a blank image would pass.
    EXPECT_GT(seen, 0);
}

}  // namespace

TEST(Icons, DensityHasAFloorOfTwo) {
    // The offscreen screen has ratio 1; icons are still drawn at 2.
    const QPixmap pm = pixmap("play", TEXT_DIM, 20);
    // A logical size of 20 at the floor ratio of 2 gives 20 × 2 = 40 device pixels on each side.
    EXPECT_EQ(pm.width(), 40);
    EXPECT_EQ(pm.height(), 40);
    EXPECT_EQ(pm.devicePixelRatio(), 2.0);
    // The device-independent size is the device size divided by the ratio: 40 / 2 = 20.
    EXPECT_EQ(pm.deviceIndependentSize(), QSizeF(20, 20));
}

TEST(Icons, PlayIsDrawnOnTheGridInTheColour) {
    const QImage im = img(pixmap("play", "#ff0000", 24));  // 48 device px: 2 per unit
    // Device (24, 24) is well inside the triangle, away from its edges, so the pixel is exactly
    // red with full alpha.
    EXPECT_EQ(im.pixel(24, 24), qRgb(255, 0, 0));          // (12, 12): inside
    EXPECT_EQ(qAlpha(im.pixel(2, 2)), 0);                  // corner
    EXPECT_EQ(qAlpha(im.pixel(40, 24)), 0);                // (20, 12): right of the tip
    EXPECT_EQ(qAlpha(im.pixel(16, 6)), 0);                 // (8, 3): above the triangle
    expect_tinted(im, QColor("#ff0000"));
}

TEST(Icons, ColourMayBeAColourValue) {
    // The colour may be given as a QColor, and the pixmap comes out in that exact colour.
    expect_tinted(img(pixmap("plus", QColor(10, 200, 30), 20)), QColor(10, 200, 30));
}

TEST(Icons, AiColourIsADiagonalGradient) {
    const QImage im = img(pixmap("sort", AI, 24));
    // The top bar runs from x 2 to 22: its left end is orange-ish, its right end pinker.
    const QRgb left = im.pixel(6, 14), right = im.pixel(42, 14);
    EXPECT_GT(qAlpha(left), 200);
    EXPECT_GT(qAlpha(right), 200);
    EXPECT_NE(left, right);
    EXPECT_GT(qRed(left), qBlue(left));  // near the "#ffb03a" end
}

TEST(Icons, UnknownKindIsTransparentOfTheRightSize) {
    // Even without a picture, a pixmap of the requested size comes back: 16 × 2 = 32 device
    // pixels.
    const QImage im = img(pixmap("no_such_kind", TEXT, 16));
    EXPECT_EQ(im.size(), QSize(32, 32));
    EXPECT_TRUE(all_transparent(im));
}

TEST(Icons, ShiftMovesThePictureDown) {
    const QImage a = img(pixmap("pause", TEXT, 20));
    // At ratio 2, a shift of 2.0 is 4 device pixels. The loop stops 4 rows short of the bottom
    // because those rows of a are pushed off the bottom of b.
    const QImage b = img(pixmap("pause", TEXT, 20, false, 2.0));  // 4 device px
    for (int y = 0; y + 4 < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) ASSERT_EQ(a.pixel(x, y), b.pixel(x, y + 4)) << x << "," << y;
}

TEST(Icons, MirroredPairsArePixelExact) {
    const std::pair<const char*, const char*> pairs[] = {{"undo", "redo"},           {"step_back", "step_fwd"},
                                                         {"jump_start", "jump_end"}, {"chevron_left", "chevron_right"},
                                                         {"mark_in", "mark_out"},    {"panel", "panel_left"}};
    for (const auto& [a, b] : pairs) {
        // A shift of 0.5 is 1 device pixel. Several sizes, including the odd 23 (46 device
        // pixels), are checked so that the mirroring holds at each scale.
        for (int size : {16, 20, 23}) {
            const QImage left = img(pixmap(a, TEXT_DIM, size, false, 0.5));
            const QImage right = img(pixmap(b, TEXT_DIM, size, false, 0.5));
            EXPECT_FALSE(all_transparent(left)) << a;
            // mirrored(true, false) flips left to right only. The non-empty check above keeps two
            // blank images from matching.
            EXPECT_EQ(left.mirrored(true, false), right) << a << " / " << b << " at " << size;
        }
    }
}

TEST(Icons, IssueKindsKeepTheirBarRed) {
    const QImage im = img(pixmap("prev_issue", TEXT, 24));
    // The bar sits at x 7.4 to 9.1, y 7.8 to 16.2.
    const QRgb bar = im.pixel(16, 24);
    EXPECT_EQ(bar, QColor(RED).rgb());
}

TEST(Icons, EveryTableKindDrawsSomething) {
    const char* kinds[] = {
        "play",     "pause",      "loop",         "loop_on",       "step_back",    "step_fwd",  "jump_start",
        "jump_end", "prev_issue", "next_issue",   "tri_left",      "tri_right",    "reverse",   "mark_in",
        "mark_out", "fullscreen", "gear",         "camera",        "eye",          "eye_off",   "marker",
        "pen",      "tr_cross",   "tr_additive",  "tr_blur",       "lock",         "lock_open", "arrow",
        "blade",    "applogo",    "plus",         "heart",         "star",         "star_on",   "clock",
        "info",     "export_box", "grid",         "globe",         "sliders",      "search",    "filter",
        "sort",     "more",       "chevron_left", "chevron_right", "chevron_down", "panel",     "panel_left",
        "trash",    "ai_badge",   "view_single",  "view_split",    "download",     "folder",    "rescan",
        "warn",     "undo",       "redo",         "copy",          "wand",         "send",      "file_update"};
    for (const char* k : kinds) {
        const QImage im = img(pixmap(k, TEXT, 20));
        EXPECT_EQ(im.size(), QSize(40, 40)) << k;
        // More than 20 opaque pixels shows a real picture, not just stray antialiasing.
        EXPECT_GT(opaque_count(im), 20) << k;
        // Nothing touches the outer edge: every picture keeps inside its square.
        for (int i = 0; i < 40; ++i) {
            EXPECT_LT(qAlpha(im.pixel(i, 0)), 40) << k;
            EXPECT_LT(qAlpha(im.pixel(0, i)), 40) << k;
        }
    }
}

TEST(Icons, FilledPicksTheFilledForm) {
    // Filled picks a different form: the filled heart has at least 100 more solid pixels, and the
    // filled star is exactly star_on.
    EXPECT_GT(opaque_count(img(pixmap("heart", TEXT, 24, true))), opaque_count(img(pixmap("heart", TEXT, 24))) + 100);
    EXPECT_EQ(img(pixmap("star", TEXT, 24, true)), img(pixmap("star_on", TEXT, 24)));
    EXPECT_NE(img(pixmap("star", TEXT, 24, true)), img(pixmap("star", TEXT, 24)));
}

TEST(Icons, PngKindsAreRetintedMasks) {
    for (const char* kind : {"loop", "loop_on", "star", "star_on", "file_update"}) {
        // These kinds come from masks and are recoloured to whatever colour is asked for, here a
        // green.
        const QImage im = img(pixmap(kind, "#30d158", 20));
        EXPECT_EQ(im.size(), QSize(40, 40)) << kind;
        expect_tinted(im, QColor("#30d158"));
    }
}

TEST(Icons, PngKindWithoutAFileIsTransparent) {
    // _png_pixmap is called directly. A mask with no file still gives 18 × 2 = 36 transparent
    // device pixels.
    const QImage im = img(_png_pixmap("no_such_mask", TEXT, 18));
    EXPECT_EQ(im.size(), QSize(36, 36));
    EXPECT_TRUE(all_transparent(im));
}

TEST(Icons, PngCacheKeepsShiftsApart) {
    const QPixmap a = pixmap("star", "#123456", 22);
    // The cache lives for the whole run, so counts are taken relative to the size after the first
    // call.
    const int after_first = _png_cache_size();
    const QPixmap again = pixmap("star", "#123456", 22);
    EXPECT_EQ(_png_cache_size(), after_first);
    // An equal cacheKey shows that the second call returned the cached pixmap itself.
    EXPECT_EQ(a.cacheKey(), again.cacheKey());
    const QPixmap shifted = pixmap("star", "#123456", 22, false, 0.5);
    // The shift is part of the cache key, so a shifted request adds exactly one entry and does not
    // reuse the unshifted one.
    EXPECT_EQ(_png_cache_size(), after_first + 1);
    EXPECT_NE(img(a), img(shifted));
}

TEST(Icons, IconCarriesTheStatesOfTheTable) {
    // The icon is asked for 20 × 20 at ratio 2, so its images are 40 device pixels and compare
    // with pixmap() directly.
    auto at = [](const QIcon& ic, QIcon::Mode m, QIcon::State s) { return img(ic.pixmap(QSize(20, 20), 2.0, m, s)); };
    const QIcon loop = icon("loop", TEXT_DIM, 20);
    EXPECT_EQ(at(loop, QIcon::Normal, QIcon::Off), img(pixmap("loop", TEXT_DIM, 20)));
    // Active and Selected while Off switch to the on form in TEXT. On uses the on form in ACCENT.
    // Disabled keeps the on or off form in a fixed dim colour.
    EXPECT_EQ(at(loop, QIcon::Active, QIcon::Off), img(pixmap("loop_on", TEXT, 20)));
    EXPECT_EQ(at(loop, QIcon::Selected, QIcon::Off), img(pixmap("loop_on", TEXT, 20)));
    EXPECT_EQ(at(loop, QIcon::Normal, QIcon::On), img(pixmap("loop_on", ACCENT, 20)));
    EXPECT_EQ(at(loop, QIcon::Active, QIcon::On), img(pixmap("loop_on", ACCENT, 20)));
    EXPECT_EQ(at(loop, QIcon::Disabled, QIcon::Off), img(pixmap("loop", "#3b4356", 20)));
    EXPECT_EQ(at(loop, QIcon::Disabled, QIcon::On), img(pixmap("loop_on", "#3b4356", 20)));

    const QIcon trash = icon("trash", TEXT_DIM, 20);
    // trash has no on form in the kind list, so every state keeps its own picture and only the
    // colour changes.
    EXPECT_EQ(at(trash, QIcon::Active, QIcon::Off), img(pixmap("trash", TEXT, 20)));
    EXPECT_EQ(at(trash, QIcon::Normal, QIcon::On), img(pixmap("trash", ACCENT, 20)));
    EXPECT_EQ(at(trash, QIcon::Disabled, QIcon::Off), img(pixmap("trash", "#3b4356", 20)));
}

TEST(Icons, EyeUsesEvenOddSoThePupilIsHollow) {
    const QImage im = img(pixmap("eye", TEXT, 25));  // 2 device px per view-box unit
    // With a 25-unit view box at 50 device pixels, (25, 25) is unit (12.5, 12.5). (31, 25) is 3
    // units right of it, inside the ring; (25, 34) is 4.5 units below it, just past 4.4.
    EXPECT_EQ(qAlpha(im.pixel(25, 25)), 0);          // centre of the pupil: hollow
    EXPECT_GT(qAlpha(im.pixel(31, 25)), 200);        // on the pupil ring (r 1.9 .. 4.4)
    EXPECT_EQ(qAlpha(im.pixel(25, 34)), 0);          // between pupil and outline
    EXPECT_GT(qAlpha(im.pixel(25, 10)), 200);        // on the outline at the top
}

TEST(Icons, AppLogo) {
    const QImage im = img(app_logo(56));
    // 56 logical pixels at ratio 2 make 112 device pixels.
    ASSERT_EQ(im.size(), QSize(112, 112));
    EXPECT_EQ(qAlpha(im.pixel(0, 0)), 0);  // rounded corner
    // Near the top-left the ground is the light end of the gradient.
    const QColor tl = QColor::fromRgba(im.pixel(20, 6));
    EXPECT_NEAR(tl.red(), 0x7d, 12);
    EXPECT_NEAR(tl.blue(), 0xff, 12);
    const QColor br = QColor::fromRgba(im.pixel(100, 100));
    EXPECT_LT(br.red(), 0x50);
    // The selection pill is opaque white; the rest of the track only a wash.
    EXPECT_EQ(im.pixel(int(0.46 * 112), int(0.70 * 112)), qRgb(255, 255, 255));
    const QColor track = QColor::fromRgba(im.pixel(int(0.29 * 112), int(0.70 * 112)));
    EXPECT_LT(track.red(), 200);
}

// Expands to main(), which uses the offscreen platform unless one is set, and a temporary HOME.
MORVANE_LOOK_TEST_MAIN
