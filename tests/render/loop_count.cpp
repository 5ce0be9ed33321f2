// The loop count a GIF is written with, read back from its bytes and by
// gifsicle: forever (0), a number of repeats, or once (no loop block), on
// the default path and the Best path's own writer.
#include "render/estimate.h"

#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace morvane::render;

namespace {

// The count of the NETSCAPE2.0 block; -1 when there is none.
int netscape_loops(const QByteArray& b) {
    const qsizetype at = b.indexOf(QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16));
    if (at < 0 || at + 19 > b.size()) return -1;
    return uchar(b[at + 16]) | (uchar(b[at + 17]) << 8);
}

}  // namespace

TEST(LoopCount, WrittenAsSet) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString gif = QDir(tmp.path()).filePath(QStringLiteral("loop.gif"));
    for (const bool best : {false, true})
        for (const int loop : {0, 1, 3, -1}) {
            SCOPED_TRACE(std::to_string(loop) + (best ? " best" : ""));
            Settings st;
            st.best = best;
            st.width = 64;
            st.height = 36;
            st.fps = 12.5;
            st.quality = 55;
            st.loop = loop;
            ExportThread job(fixtures::frame_code(QStringLiteral("code_cfr.mp4"), 40), gif, 0.0, 0.4, st);
            RenderStop stop;
            ASSERT_TRUE(run_render(job, stop).ok());
            QFile f(gif);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            EXPECT_EQ(netscape_loops(bytes), loop);
            const fixtures::GifInfo info = fixtures::gif_info(gif);
            EXPECT_TRUE(info.ok) << info.text.toStdString();
            EXPECT_EQ(info.loops_forever, loop == 0);
            EXPECT_EQ(info.text.contains(QStringLiteral("loop count")), loop > 0) << info.text.toStdString();
        }
}
