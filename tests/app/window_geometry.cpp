// Where the main window goes: the first size on tables of screens, a saved
// geometry brought back on screen, and the real window on its screen.
#include "ui/app/window_geometry.h"

#include <gtest/gtest.h>
#include <QScreen>

#include "window_support.h"

namespace {

using morvane::ui::place_window;
using morvane::ui::WindowSizes;

const WindowSizes SIZES{QSize(1560, 900), QSize(1040, 600)};

// A screen's free area in logical pixels: its device pixels at `scale`, less
// a panel of `panel` logical pixels along the top.
QRect screen(int x, int y, int width, int height, double scale = 1.0, int panel = 0) {
    return QRect(x, y + panel, int(width / scale), int(height / scale) - panel);
}

struct Case {
    const char* name;
    QList<QRect> screens;
    int home;
    std::optional<QRect> saved;
    QRect expected;
};

class PlaceWindow : public ::testing::TestWithParam<Case> {};

TEST_P(PlaceWindow, Table) {
    const Case& c = GetParam();
    const QRect got = place_window(c.screens, c.home, SIZES, c.saved);
    EXPECT_EQ(got, c.expected) << c.name;
    // Whatever it answers lies wholly on one screen when one is big enough.
    bool on_one = false;
    for (const QRect& s : c.screens) on_one = on_one || s.contains(got);
    if (!c.screens.isEmpty() && c.screens[c.home].width() >= SIZES.minimum.width() &&
        c.screens[c.home].height() >= SIZES.minimum.height()) {
        EXPECT_TRUE(on_one) << c.name;
    }
}

// Worked by hand: the first size is min(design, 9/10 of the area) but not
// below the minimum, centred; (area − size) / 2 rounds down.
INSTANTIATE_TEST_SUITE_P(
    Screens, PlaceWindow,
    ::testing::Values(
        // 9/10 of 1920×1080 is 1728×972: the design size fits.
        Case{"fhd", {screen(0, 0, 1920, 1080)}, 0, {}, QRect(180, 90, 1560, 900)},
        // 1229×691 (from 1366×768), centred at (68, 38).
        Case{"hd_laptop", {screen(0, 0, 1366, 768)}, 0, {}, QRect(68, 38, 1229, 691)},
        // A panel of 32 px: the area is 1366×736 from y 32; 9/10 is 662 high.
        Case{"hd_laptop_panel", {screen(0, 0, 1366, 768, 1.0, 32)}, 0, {}, QRect(68, 32 + 37, 1229, 662)},
        Case{"720p", {screen(0, 0, 1280, 720)}, 0, {}, QRect(64, 36, 1152, 648)},
        // 2560×1440 at scale 2 is 1280×720 logical pixels.
        Case{"qhd_scale_2", {screen(0, 0, 2560, 1440, 2.0)}, 0, {}, QRect(64, 36, 1152, 648)},
        // At scale 1 the same screen holds the design size.
        Case{"qhd", {screen(0, 0, 2560, 1440)}, 0, {}, QRect(500, 270, 1560, 900)},
        // Two screens: the window opens on the home one, here the second.
        Case{"two_screens_second",
             {screen(0, 0, 1920, 1080), screen(1920, 0, 1366, 768)},
             1,
             {},
             QRect(1920 + 68, 38, 1229, 691)},
        // A screen smaller than the minimum: the minimum, at its top-left.
        Case{"netbook", {screen(0, 0, 1024, 576)}, 0, {}, QRect(0, 0, 1040, 600)},
        // A saved geometry that lies wholly on a screen stays as it is.
        Case{"saved_fits", {screen(0, 0, 1920, 1080)}, 0, QRect(40, 50, 1300, 800), QRect(40, 50, 1300, 800)},
        Case{"saved_on_second",
             {screen(0, 0, 1920, 1080), screen(1920, 0, 1920, 1080)},
             0,
             QRect(2000, 100, 1560, 900),
             QRect(2000, 100, 1560, 900)},
        // Its screen is gone: the same size, centred on the home screen.
        Case{
            "saved_screen_gone", {screen(0, 0, 1920, 1080)}, 0, QRect(2100, 100, 1560, 900), QRect(180, 90, 1560, 900)},
        // Larger than its screen: shrunk to the screen and moved onto it.
        Case{"saved_too_big", {screen(0, 0, 1366, 768)}, 0, QRect(10, 10, 1600, 1000), QRect(0, 0, 1366, 768)},
        // Half off the right edge: moved just far enough to lie on it.
        Case{"saved_half_off", {screen(0, 0, 1920, 1080)}, 0, QRect(1500, 300, 1200, 700), QRect(720, 300, 1200, 700)},
        // Across two screens: onto the one it overlaps most, keeping its size.
        Case{"saved_across",
             {screen(0, 0, 1920, 1080), screen(1920, 0, 1920, 1080)},
             0,
             QRect(1700, 100, 1200, 700),
             QRect(1920, 100, 1200, 700)},
        // Saved on a big screen, now only a small one left that it overlaps:
        // the screen's area, as far as the minimum allows.
        Case{"saved_big_on_small", {screen(0, 0, 1280, 720)}, 0, QRect(100, 100, 2400, 1300), QRect(0, 0, 1280, 720)},
        // No screens known: the design size, or the saved geometry as it is.
        Case{"no_screens", {}, 0, {}, QRect(0, 0, 1560, 900)},
        Case{"no_screens_saved", {}, 0, QRect(5, 6, 700, 800), QRect(5, 6, 700, 800)}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ---- The real window ---------------------------------------------------------------------------

using app_test::WindowTest;

// The tests' screen is 1920×1080, where the design size fits.
TEST_F(WindowTest, OpensAtTheRuleOfItsScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect expected = place_window({area}, 0, SIZES);
    EXPECT_EQ(w->size(), expected.size());
    EXPECT_EQ(w->frameGeometry().topLeft(), expected.topLeft());
    EXPECT_EQ(w->minimumSize(), SIZES.minimum);
}

TEST_F(WindowTest, AWindowOffItsScreenIsBroughtBack) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize before = w->size();
    // As when the screen it stood on is unplugged.
    w->move(area.right() + 500, area.top() + 40);
    QCoreApplication::processEvents();
    ASSERT_FALSE(area.contains(w->frameGeometry()));
    w->_keep_on_screen();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y();
    EXPECT_EQ(w->size(), before);
    // One that fits stays where it is.
    const QPoint at = w->frameGeometry().topLeft();
    w->_keep_on_screen();
    EXPECT_EQ(w->frameGeometry().topLeft(), at);
}

TEST_F(WindowTest, ATooLargeWindowIsShrunkOntoItsScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    w->resize(area.width() + 300, area.height() + 200);
    QCoreApplication::processEvents();
    w->_keep_on_screen();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(w->frameGeometry()));
    EXPECT_GE(w->width(), SIZES.minimum.width());
}

}  // namespace

MORVANE_WIDGETS_TEST_MAIN
