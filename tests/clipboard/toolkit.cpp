// The toolkit form inside one process: without a GUI application it refuses
// cleanly, and on the offscreen platform (which the other GUI tests use) a copy
// reads back as the same absolute path.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "ui/clipboard/clipboard.h"

namespace clipboard = morvane::clipboard;

namespace {

QString make_gif(const QTemporaryDir& tmp, const QString& name) {
    const QString path = QDir(tmp.path()).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("GIF89a");
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace

TEST(ToolkitClipboard, WithoutAGuiApplicationEveryOperationAnswersQuietly) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    QTemporaryDir tmp;
    const clipboard::Result r = clipboard::copy_gif(make_gif(tmp, QStringLiteral("a.gif")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, clipboard::error_text(clipboard::ERR_NO_CLIPBOARD));
    EXPECT_EQ(clipboard::current_file(), QString());
    clipboard::clear();
}

TEST(ToolkitClipboard, CopyReadsBackThenClearEmpties) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString path = make_gif(tmp, QStringLiteral(u"Ảnh 猫.gif"));
    const clipboard::Result r = clipboard::copy_gif(path);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(clipboard::current_file(), path);
    EXPECT_EQ(clipboard::copy_gif(QString()).error, clipboard::error_text(clipboard::ERR_NOT_FOUND));
    EXPECT_EQ(clipboard::current_file(), path);
    clipboard::clear();
    EXPECT_EQ(clipboard::current_file(), QString());
}
