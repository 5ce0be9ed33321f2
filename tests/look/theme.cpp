// Theme: the tick image, the combo-box arrow rule and the sheet's substitutions.
#include "look/theme.h"
#include "look_main.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace morvane::look;

TEST(Tick, IsA42PixelWhiteTickOnTransparent) {
    // The tick must be a usable style-sheet url() path, so it must not be empty and must use
    // forward slashes only.
    const QString path = _tick_png();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_FALSE(path.contains(QLatin1Char('\\')));
    EXPECT_TRUE(path.endsWith(QStringLiteral("morvane-ui/tick.png")));
    const QImage im = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(im.size(), QSize(42, 42));
    // Two points on the strokes are pure opaque white; the corner and a point below the right
    // stroke are empty.
    EXPECT_EQ(im.pixel(14, 26), qRgba(255, 255, 255, 255));  // on the first stroke
    EXPECT_EQ(im.pixel(25, 21), qRgba(255, 255, 255, 255));  // on the second stroke
    EXPECT_EQ(qAlpha(im.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(im.pixel(32, 30)), 0);
    // TICK() must name the very file that was written, since the sheet's url() refers to it.
    EXPECT_EQ(TICK(), path);
}

TEST(Sheet, FillsEveryNameAndTheTick) {
    const QString sheet = QSS();
    // No placeholder such as {ACCENT}, made of capitals, digits and underscores in braces, may be
    // left unreplaced.
    EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("\\{[A-Z_0-9]+\\}"))));
    EXPECT_TRUE(sheet.contains(QStringLiteral("image: url(%1);").arg(TICK())));
    EXPECT_TRUE(sheet.contains(QStringLiteral("QWidget { background: #1e1e1e; color: #ffffff; font-size: 13px; }")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("rgba(100, 92, 255, 0.24)")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("min-height: 29px; max-height: 29px;")));
    // A disabled menu item reads as disabled (the reset item starts so).
    EXPECT_TRUE(sheet.contains(QStringLiteral("QMenu::item:disabled { color: ")));
    // Without a tick image the checked rule keeps the accent fill and has no image.
    const QString bare = build_qss(QString());
    // build_qss with an empty tick path leaves out the url() entirely rather than writing an empty
    // image.
    EXPECT_FALSE(bare.contains(QStringLiteral("image: url(")));
    EXPECT_TRUE(bare.contains(
        QStringLiteral("QCheckBox::indicator:checked { background: #645cff; border: 1px solid #645cff; }")));
}

// In a style sheet, a later rule of equal specificity overrides an earlier one, so the disabled
// and pressed overrides work only if they come after the rules they change.
TEST(Sheet, DisabledSliderRulesComeAfterTheNormalOnes) {
    const QString sheet = QSS();
    const auto normal = sheet.indexOf(QStringLiteral("QSlider::sub-page:horizontal {"));
    const auto disabled = sheet.indexOf(QStringLiteral("QSlider::sub-page:horizontal:disabled"));
    ASSERT_GE(normal, 0);
    EXPECT_GT(disabled, normal);
    // A later rule gives the pressed Ghost its light face.
    EXPECT_GT(sheet.indexOf(QStringLiteral("QPushButton#Ghost:pressed { background: rgba(255, 255, 255, 0.20); }")),
              sheet.indexOf(QStringLiteral("QPushButton#GhostSlim:pressed")));
}

TEST(ComboArrow, WritesTheArrowAndAnswersTheRule) {
    QTemporaryDir dir;
    // The arrow is written into the given folder, and the rule names it with forward slashes,
    // wrapped in newlines so it can be appended to a sheet.
    const QString rule = _combo_arrow_qss_in(dir.path());
    const QString file = QDir(dir.path()).filePath(QStringLiteral("combo-arrow.png"));
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(rule, QStringLiteral("\nQComboBox::down-arrow { image: url(%1); width: 10px; height: 10px; }\n")
                        .arg(QDir::fromNativeSeparators(file)));
    const QImage im = QImage(file).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(im.size(), QSize(20, 20));  // 10 px at density 2
    // The chevron is drawn in TEXT_DIM: its most opaque pixel carries that colour.
    QRgb best = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (qAlpha(im.pixel(x, y)) > qAlpha(best)) best = im.pixel(x, y);
    EXPECT_GT(qAlpha(best), 200);
    const QColor dim(TEXT_DIM);
    EXPECT_NEAR(qRed(best), dim.red(), 3);
    EXPECT_NEAR(qBlue(best), dim.blue(), 3);
    EXPECT_EQ(qAlpha(im.pixel(0, 0)), 0);
}

TEST(ComboArrow, FailureAnswersEmptyText) {
    QTemporaryDir dir;
    // The folder does not exist, so the write fails and the rule is empty, which adds nothing when
    // appended.
    EXPECT_EQ(_combo_arrow_qss_in(QDir(dir.path()).filePath(QStringLiteral("missing/deeper"))), QString());
}

TEST(ComboArrow, GoesToTheCacheFolder) {
    const QString rule = _combo_arrow_qss();
    const QString cache = morvane::settings::folders().CACHE_DIR;
    EXPECT_TRUE(QFileInfo::exists(QDir(cache).filePath(QStringLiteral("combo-arrow.png"))));
    EXPECT_TRUE(rule.contains(QDir::fromNativeSeparators(cache)));
    // The cache folder must lie under the temporary HOME set by the test main, so the test never
    // writes into the real home folder.
    EXPECT_TRUE(cache.startsWith(qEnvironmentVariable("HOME")));
}

MORVANE_LOOK_TEST_MAIN
