// "--guicheck" of the built program: on an X display (Xvfb) it shows and
// paints the real window, prints its milestones and results and exits 0; on a
// platform that cannot show a window it says False and exits 1.
#include <gtest/gtest.h>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

#include "fixtures/fixtures.h"
#include "fixtures/wayland.h"

namespace {

QString g_display;  // ":N" of the X display the tests use; empty when none

QStringList lines_of(const QByteArray& out) {
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

TEST(GuiCheck, OnAnXDisplayTheWindowShowsAndPaints) {
    if (g_display.isEmpty()) GTEST_SKIP() << "no X display: neither Xvfb nor $DISPLAY is available";
    const auto r = fixtures::run(fixtures::exe(), {QStringLiteral("--guicheck")}, 120000, {},
                                 {QStringLiteral("DISPLAY=") + g_display, QStringLiteral("QT_QPA_PLATFORM=xcb"),
                                  QStringLiteral("HOME=") + fixtures::fake_home()});
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 10) << r.out.toStdString();
    // Six milestones: two blanks, the label in 28 columns, the time in 8, " ms".
    const QStringList labels{QStringLiteral("bắt đầu đếm"),
                             QStringLiteral("nạp xong thư viện GUI"),
                             QStringLiteral("dựng xong QApplication"),
                             QStringLiteral("nạp xong mã cửa sổ chính"),
                             QStringLiteral("dựng xong cửa sổ"),
                             QStringLiteral("cửa sổ vẽ xong")};
    const QRegularExpression shape(QStringLiteral("^  (.{28}) ([ \\d]{8}) ms$"));
    int last_ms = -1;
    for (int i = 0; i < labels.size(); ++i) {
        const auto m = shape.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(1).trimmed(), labels[i]);
        const int ms = m.captured(2).trimmed().toInt();
        EXPECT_GE(ms, last_ms);
        last_ms = ms;
    }
    EXPECT_GE(last_ms, 2000);  // forty rounds of 50 ms of painting
    EXPECT_EQ(lines[6], QStringLiteral("icon app dựng ra : có · cỡ [16, 32, 48, 256] · 32px 32×32 · CÓ MỰC"));
    EXPECT_EQ(lines[7], QStringLiteral("nền vẽ đang dùng : xcb"));
    EXPECT_EQ(lines[8], QStringLiteral("cửa sổ hiện ra   : True  (1560×900)"));
    EXPECT_EQ(lines[9], QStringLiteral("vẽ ra được ảnh   : True"));
}

// In a Wayland session (a private headless weston, nothing forcing a
// platform) the program takes Qt's Wayland platform, as Qt picks it from the
// session's type, and shows and paints its window there.
TEST(GuiCheck, InAWaylandSessionTheWindowShowsAndPaintsOnWayland) {
    const fixtures::Compositor weston(fixtures::Compositor::Kind::headless);
    if (!weston.why_not().isEmpty()) GTEST_SKIP() << weston.why_not().toStdString();
    QStringList env = weston.session_env();
    env << QStringLiteral("HOME=") + fixtures::fake_home();
    // Mesa's EGL driver, which the Wayland platform loads, is unloaded before
    // the leak check runs; only a full stack still names it, so that
    // tests/lsan.supp can recognise its one cached allocation.
    env << QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS") +
               QStringLiteral(":fast_unwind_on_malloc=0");
    const auto r = fixtures::run(fixtures::exe(), {QStringLiteral("--guicheck")}, 180000, {}, env);
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 10) << r.out.toStdString();
    EXPECT_EQ(lines[7], QStringLiteral("nền vẽ đang dùng : wayland"));
    EXPECT_EQ(lines[8], QStringLiteral("cửa sổ hiện ra   : True  (1560×900)"));
    EXPECT_EQ(lines[9], QStringLiteral("vẽ ra được ảnh   : True"));
}

TEST(GuiCheck, APlatformThatCannotShowWindowsSaysFalseAndExits1) {
    // The X platform with no display behind it cannot start at all.
    const auto r = fixtures::run(fixtures::exe(), {QStringLiteral("--guicheck")}, 120000, {},
                                 {QStringLiteral("DISPLAY=:65531"), QStringLiteral("QT_QPA_PLATFORM=xcb"),
                                  QStringLiteral("HOME=") + fixtures::fake_home()});
    EXPECT_EQ(r.code, 1) << r.out.toStdString() << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.contains(QStringLiteral("cửa sổ hiện ra   : False"))) << r.out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("vẽ ra được ảnh   : False"))) << r.out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("True")));
    EXPECT_FALSE(r.err.contains("Sanitizer")) << r.err.toStdString();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // The display the suite runs under, else a private Xvfb.
    std::unique_ptr<QProcess> xvfb;
    g_display = qEnvironmentVariable("DISPLAY");
    if (g_display.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        xvfb = std::make_unique<QProcess>();
        g_display = fixtures::start_xvfb(*xvfb, QStringLiteral("1920x1080x24"));
    }
    const int code = RUN_ALL_TESTS();
    if (xvfb) {
        xvfb->terminate();
        if (!xvfb->waitForFinished(5000)) xvfb->kill();
        xvfb->waitForFinished(2000);
    }
    return code;
}
