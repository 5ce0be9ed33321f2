// The toolkit form end to end on a Wayland compositor: this process owns the
// clipboard through Qt's Wayland platform, and another program (wl-paste)
// reads it.
//
// weston's headless backend has no input devices and so no seat, and a
// Wayland clipboard belongs to a seat; the test therefore runs weston's X11
// backend on a private Xvfb, which is just as headless and whose keyboard and
// pointer are the compositor's seat. A compositor gives the clipboard only to
// a request that carries the serial of a recent input event, so each copy
// follows a real click on this process's window (xdotool on the Xvfb, passed
// on by weston), as a copy in the program follows the click on Copy GIF; the
// copy itself is then called here directly.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "fixtures/fixtures.h"
#include "fixtures/wayland.h"
#include "serving.h"
#include "ui/clipboard/clipboard.h"

namespace clipboard = morvane::clipboard;

namespace {

QString g_cannot;     // why the tests cannot run; empty when they can
QString g_x_display;  // the X display under the compositor, where xdotool clicks

// A full-screen window of this process that counts the clicks it receives.
class Target : public QRasterWindow {
public:
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkCyan); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};
Target* g_target = nullptr;

// One real click on the window, waited for until the window has it: the
// input event whose serial the next copy carries. weston may spend the first
// click on a surface placing the pointer, so an unanswered click is sent
// again (a deadline against a lost click, not a speed check).
bool click() {
    const int before = g_target->presses;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto r = fixtures::run(
            QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("380"), QStringLiteral("mousemove"),
             QStringLiteral("640"), QStringLiteral("400"), QStringLiteral("click"), QStringLiteral("1")},
            20000, {}, {QStringLiteral("DISPLAY=") + g_x_display});
        if (r.code != 0) return false;
        if (fixtures::wait_until([&] { return g_target->presses > before; }, 5000)) break;
    }
    // The click also gives the window the keyboard, as a click on Copy GIF does.
    return g_target->presses > before &&
           fixtures::wait_until([] { return QGuiApplication::focusWindow() == g_target; }, 20000);
}

Read paste(const QStringList& args) {
    return run_serving(QStringList{QStringLiteral("wl-paste"), QStringLiteral("--no-newline")} + args);
}

// The file the clipboard's "text/uri-list" names for another program.
QString pasted_file() {
    const Read r = paste({QStringLiteral("-t"), QStringLiteral("text/uri-list")});
    return r.code == 0 ? QUrl::fromEncoded(r.out.trimmed()).toLocalFile() : QString();
}

// Qt hands the new selection to the compositor when its event loop next
// turns; waits until another program sees `path` there (a deadline against a
// refused copy, not a speed check).
bool reaches_others(const QString& path) {
    return fixtures::wait_until([&] { return pasted_file() == path; }, 20000);
}

QStringList offered_types() {
    return QString::fromUtf8(paste({QStringLiteral("--list-types")}).out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class WaylandClipboard : public ClipboardTest {
protected:
    WaylandClipboard() : ClipboardTest(g_cannot) {}

    // Copies `first` after a click, then starts another program's window
    // (`other`), which weston gives the keyboard.
    static void copy_then_lose_the_keyboard(const QString& first, QProcess& other) {
        ASSERT_TRUE(click());
        ASSERT_TRUE(clipboard::copy_gif(first).ok);
        ASSERT_TRUE(reaches_others(first));
        other.start(QStringLiteral("weston-simple-shm"), QStringList{});
        ASSERT_TRUE(other.waitForStarted(10000));
        ASSERT_TRUE(fixtures::wait_until([] { return QGuiApplication::focusWindow() == nullptr; }, 20000));
    }
};

}  // namespace

TEST_F(WaylandClipboard, RunsOnTheWaylandPlatform) {
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
}

TEST_F(WaylandClipboard, AnotherProgramReadsTheFileReference) {
    for (const QString& name : {QStringLiteral("clip.gif"), QStringLiteral(u"Ảnh động 猫 #1 100%.gif")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = make_gif(name);
        ASSERT_TRUE(click());
        const clipboard::Result r = clipboard::copy_gif(path);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(clipboard::current_file(), path);
        ASSERT_TRUE(reaches_others(path)) << pasted_file().toStdString();

        const QStringList types = offered_types();
        EXPECT_TRUE(types.contains(QStringLiteral("text/uri-list"))) << types.join(u' ').toStdString();
        EXPECT_TRUE(types.contains(QStringLiteral("x-special/gnome-copied-files"))) << types.join(u' ').toStdString();
        // A file reference only: no image form a receiver could pick instead.
        for (const QString& t : types) EXPECT_FALSE(t.startsWith(QStringLiteral("image/"))) << t.toStdString();

        const QByteArray url = QUrl::fromLocalFile(path).toEncoded();
        EXPECT_EQ(paste({QStringLiteral("-t"), QStringLiteral("text/uri-list")}).out, url + "\r\n");
        EXPECT_EQ(paste({QStringLiteral("-t"), QStringLiteral("x-special/gnome-copied-files")}).out, "copy\n" + url);
    }
}

TEST_F(WaylandClipboard, MissingFileIsRefusedAndTheClipboardStaysAsItWas) {
    const QString kept = make_gif(QStringLiteral("kept.gif"));
    ASSERT_TRUE(click());
    ASSERT_TRUE(clipboard::copy_gif(kept).ok);
    ASSERT_TRUE(reaches_others(kept));
    const clipboard::Result r = clipboard::copy_gif(QDir(tmp.path()).filePath(QStringLiteral("gone.gif")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, clipboard::error_text(clipboard::ERR_NOT_FOUND));
    EXPECT_EQ(pasted_file(), kept);
    EXPECT_EQ(clipboard::current_file(), kept);
}

// A GIF that finishes while another program has the keyboard (the user went
// on during the render) would be refused by a compositor that gives the
// clipboard only to the focused client: it is held, and reaches the clipboard
// at the next click in the window, with that click's serial.
TEST_F(WaylandClipboard, ACopyWhileAnotherProgramHasTheKeyboardWaitsForTheNextClick) {
    const QString first = make_gif(QStringLiteral("first.gif"));
    QProcess other;
    ASSERT_NO_FATAL_FAILURE(copy_then_lose_the_keyboard(first, other));

    const QString later = make_gif(QStringLiteral("later.gif"));
    const clipboard::Result r = clipboard::copy_gif(later);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(clipboard::current_file(), later);
    EXPECT_EQ(pasted_file(), first);

    other.terminate();
    ASSERT_TRUE(other.waitForFinished(10000));
    ASSERT_TRUE(click());
    EXPECT_TRUE(reaches_others(later)) << pasted_file().toStdString();
    EXPECT_EQ(clipboard::current_file(), later);
}

// A held copy that is cleared, or replaced by a new copy, never lands.
TEST_F(WaylandClipboard, AHeldCopyThatIsClearedNeverLands) {
    QProcess other;
    ASSERT_NO_FATAL_FAILURE(copy_then_lose_the_keyboard(make_gif(QStringLiteral("first.gif")), other));
    ASSERT_TRUE(clipboard::copy_gif(make_gif(QStringLiteral("held.gif"))).ok);
    clipboard::clear();
    EXPECT_EQ(clipboard::current_file(), QString());
    other.terminate();
    ASSERT_TRUE(other.waitForFinished(10000));
    ASSERT_TRUE(click());
    // The click places nothing: the clipboard is not this process's.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QGuiApplication::clipboard()->ownsClipboard());
    EXPECT_NE(pasted_file(), QDir(tmp.path()).filePath(QStringLiteral("held.gif")));
}

// weston keeps a copy of the first type of every selection and offers it
// again once its owner gives the clipboard up (a clipboard manager, as some
// desktops run): after a clear this process no longer serves the clipboard,
// and only that one-type copy can remain.
TEST_F(WaylandClipboard, ClearGivesTheClipboardUp) {
    const QString path = make_gif(QStringLiteral("a.gif"));
    ASSERT_TRUE(click());
    ASSERT_TRUE(clipboard::copy_gif(path).ok);
    ASSERT_TRUE(reaches_others(path));
    ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    ASSERT_TRUE(click());
    clipboard::clear();
    EXPECT_FALSE(QGuiApplication::clipboard()->ownsClipboard());
    EXPECT_TRUE(fixtures::wait_until(
        [] { return !offered_types().contains(QStringLiteral("x-special/gnome-copied-files")); }, 20000))
        << offered_types().join(u' ').toStdString();
}

// Mesa's EGL driver, which Qt's Wayland platform loads for the window, is
// unloaded before the leak check runs; only a full stack still names it, so
// that tests/lsan.supp can recognise its one cached allocation. Read by
// AddressSanitizer at start, before ASAN_OPTIONS (unused in other builds).
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

// Qt 6.4's Wayland platform does not free its display's objects at exit, and
// with them the clipboard data it was serving; LeakSanitizer reports that data
// as hanging off them. The same bridge code runs leak-checked on X11
// (x11.cpp), where Qt frees it.
extern "C" const char* __lsan_default_suppressions() { return "leak:morvane::clipboard::\n"; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    int code = 0;
    {
        const fixtures::Compositor weston(fixtures::Compositor::Kind::nested);
        g_cannot = weston.why_not();
        for (const char* tool : {"wl-paste", "xdotool"})
            if (g_cannot.isEmpty() && QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                g_cannot = QLatin1String(tool) + QStringLiteral(" is not installed");
        g_x_display = weston.x_display();
        std::unique_ptr<QGuiApplication> app;
        std::unique_ptr<Target> target;
        if (g_cannot.isEmpty()) {
            weston.enter_session();
            qputenv("QT_QPA_PLATFORM", "wayland");
            app = std::make_unique<QGuiApplication>(argc, argv);
            target = std::make_unique<Target>();
            g_target = target.get();
            target->showFullScreen();
            if (!fixtures::wait_until([&] { return target->isExposed(); }, 20000))
                g_cannot = QStringLiteral("the window was never shown");
        }
        code = RUN_ALL_TESTS();
        // Give the clipboard up before the application goes, as the program
        // does at quit, so that Qt frees the data it served.
        if (app) {
            clipboard::clear();
            QCoreApplication::processEvents();
        }
        g_target = nullptr;
    }
    return code;
}
