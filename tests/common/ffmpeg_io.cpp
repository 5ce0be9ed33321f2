// The output-buffer discard that a cancelled export relies on: closing after
// it writes nothing more, so a newer job writing the same path is left alone.
#include "common/ffmpeg.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace morvane;

TEST(OutputBuffer, DiscardedBytesNeverReachTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        bool discard;
        qint64 size_after_close;
    };
    const Case cases[] = {{"closed normally", false, 1000}, {"discarded, then closed", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray path = dir.filePath(QString::fromLatin1(c.what)).toUtf8();
        AVIOContext* pb = nullptr;
        ASSERT_GE(avio_open(&pb, path.constData(), AVIO_FLAG_WRITE), 0);
        const std::string bytes(1000, 'x');  // far less than the buffer: nothing written yet
        avio_write(pb, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        EXPECT_EQ(QFileInfo(QString::fromUtf8(path)).size(), 0);
        if (c.discard) av::discard_unwritten(pb);
        avio_closep(&pb);
        EXPECT_EQ(QFileInfo(QString::fromUtf8(path)).size(), c.size_after_close);
    }
}
