// A file of its own holding what another holds now (keep_copy): it keeps that
// content when the other is replaced by a rename, and a failure leaves nothing.
#include "common/file_replace.h"

#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace morvane;

namespace {

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(KeepCopy, KeepsTheContentWhenTheSourceIsReplacedByARename) {
    QTemporaryDir dir;
    const QString preview = fixtures::write_file(dir.filePath(QStringLiteral("preview.gif")), "first render");
    const QString kept = dir.filePath(QStringLiteral("clip.gif"));
    ASSERT_EQ(keep_copy(preview, kept), QString());
    EXPECT_EQ(bytes_of(kept), "first render");

    // The next render puts a new file in the preview's place.
    const QString part = fixtures::write_file(dir.filePath(QStringLiteral(".preview.gif.1.part")), "second render");
    ASSERT_EQ(put_in_place(part, preview), QString());
    EXPECT_EQ(bytes_of(preview), "second render");
    EXPECT_EQ(bytes_of(kept), "first render");
}

TEST(KeepCopy, ASourceThatCannotBeReadLeavesNothing) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a folder.gif"));
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& source : {dir.filePath(QStringLiteral("missing.gif")), folder}) {
        SCOPED_TRACE(source.toStdString());
        EXPECT_NE(keep_copy(source, dir.filePath(QStringLiteral("clip.gif"))), QString());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
}

}  // namespace
