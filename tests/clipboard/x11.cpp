// The toolkit form end to end on a real X display: this process owns the
// clipboard through the xcb platform, and another program (xclip) reads it.
// A private Xvfb is started when the Xvfb program exists, so that nothing else
// touches the clipboard during the test; otherwise the test uses $DISPLAY, and
// it skips only when there is no display at all.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "fixtures/fixtures.h"
#include "serving.h"
#include "ui/clipboard/clipboard.h"

namespace clipboard = morvane::clipboard;

namespace {

// Why the tests cannot run; empty when a display is there.
QString g_no_display;

Read xclip_out(const char* target) {
    return run_serving({QStringLiteral("xclip"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                        QStringLiteral("-t"), QString::fromLatin1(target), QStringLiteral("-o")});
}

// The file paths another program finds in the clipboard's "text/uri-list".
QStringList uri_list_paths() {
    QStringList paths;
    for (const QByteArray& line : xclip_out("text/uri-list").out.split('\n')) {
        const QByteArray url = line.trimmed();
        if (!url.isEmpty() && !url.startsWith('#')) paths << QUrl::fromEncoded(url).toLocalFile();
    }
    return paths;
}

class X11Clipboard : public ClipboardTest {
protected:
    X11Clipboard() : ClipboardTest(g_no_display) {}
};

}  // namespace

TEST_F(X11Clipboard, AnotherProgramReadsTheFileReference) {
    for (const QString& name : {QStringLiteral("clip.gif"), QStringLiteral(u"Ảnh động 猫 #1 100%.gif")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = make_gif(name);
        const clipboard::Result r = clipboard::copy_gif(path);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.error, QString());

        EXPECT_EQ(uri_list_paths(), QStringList{path});
        const QByteArray url = QUrl::fromLocalFile(path).toEncoded();
        EXPECT_EQ(xclip_out("x-special/gnome-copied-files").out, "copy\n" + url);
        EXPECT_EQ(clipboard::current_file(), path);

        // A file reference only: no image form a receiver could pick instead.
        const QByteArray targets = xclip_out("TARGETS").out;
        EXPECT_TRUE(targets.contains("text/uri-list")) << targets.toStdString();
        EXPECT_FALSE(targets.contains("image/")) << targets.toStdString();
        EXPECT_FALSE(targets.contains("PIXMAP")) << targets.toStdString();
        EXPECT_FALSE(targets.contains("BITMAP")) << targets.toStdString();
    }
}

TEST_F(X11Clipboard, MissingFileIsRefusedAndTheClipboardStaysAsItWas) {
    const QString kept = make_gif(QStringLiteral("kept.gif"));
    ASSERT_TRUE(clipboard::copy_gif(kept).ok);
    for (const QString& bad : {QDir(tmp.path()).filePath(QStringLiteral("gone.gif")), QString(), tmp.path()}) {
        const clipboard::Result r = clipboard::copy_gif(bad);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, clipboard::error_text(clipboard::ERR_NOT_FOUND));
    }
    EXPECT_EQ(uri_list_paths(), QStringList{kept});
    EXPECT_EQ(clipboard::current_file(), kept);
}

TEST_F(X11Clipboard, ClearEmptiesTheClipboard) {
    ASSERT_TRUE(clipboard::copy_gif(make_gif(QStringLiteral("a.gif"))).ok);
    clipboard::clear();
    const Read after = xclip_out("text/uri-list");
    EXPECT_EQ(after.out, QByteArray());
    EXPECT_NE(after.code, 0);
    EXPECT_EQ(clipboard::current_file(), QString());
}

TEST_F(X11Clipboard, ReadsAndClearsAnotherProgramsEntry) {
    const QString path = QStringLiteral(u"/tmp/Thư mục/ảnh 1.gif");  // need not exist: only read back
    // This process hears of the new owner through an event, which also brings
    // it the X server's time of the change; without that time a later change of
    // owner from here would be dated before it and ignored by the server.
    bool owner_changed = false;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] { owner_changed = true; });
    // xclip keeps serving the selection in the background until someone takes it.
    const Read put = run_serving({QStringLiteral("xclip"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                  QStringLiteral("-t"), QStringLiteral("text/uri-list"), QStringLiteral("-i")},
                                 QUrl::fromLocalFile(path).toEncoded() + "\r\n");
    ASSERT_EQ(put.code, 0);
    // xclip takes the clipboard from its background child: wait for that and
    // for this process to have seen it (a deadline against a hang, not a
    // speed check).
    EXPECT_TRUE(fixtures::wait_until([&] { return owner_changed && clipboard::current_file() == path; }, 20000))
        << clipboard::current_file().toStdString();
    clipboard::clear();
    EXPECT_EQ(xclip_out("text/uri-list").out, QByteArray());
    EXPECT_EQ(clipboard::current_file(), QString());
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    // A private display when Xvfb is there.
    std::unique_ptr<QProcess> xvfb;
    if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        xvfb = std::make_unique<QProcess>();
        const QString display = fixtures::start_xvfb(*xvfb, QStringLiteral("320x240x24"));
        if (display.isEmpty()) {
            xvfb->kill();
            xvfb->waitForFinished(2000);
            xvfb.reset();
        } else {
            qputenv("DISPLAY", display.toUtf8());
        }
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        g_no_display = QStringLiteral("no X display: neither Xvfb nor $DISPLAY is available");
    int code = 0;
    {
        std::unique_ptr<QGuiApplication> app;
        if (g_no_display.isEmpty()) {
            // The offscreen platform keeps its clipboard inside the process;
            // the real X clipboard needs the xcb platform.
            qputenv("QT_QPA_PLATFORM", "xcb");
            app = std::make_unique<QGuiApplication>(argc, argv);
        }
        code = RUN_ALL_TESTS();
    }
    if (xvfb) {
        xvfb->terminate();
        if (!xvfb->waitForFinished(5000)) xvfb->kill();
        xvfb->waitForFinished(2000);
    }
    return code;
}
