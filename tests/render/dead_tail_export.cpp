// Exports of clips followed by a long tail of zeros (a sparse file): the
// range up to the clip's end exports within seconds instead of reading the
// tail for minutes. Each run sits in a child process with a deadline.
#include "common/ffmpeg.h"
#include "encoder_testing.h"
#include "fixtures/child.h"
#include "fixtures/fixtures.h"
#include "render/encoder.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace morvane::render;

namespace {

TEST(DeadTailExport, RangeToTheClipsEndExports) {
    struct Case {
        QString clip;
        double start, duration;  // the range: up to the clip's last frame
        int frames;              // GIF frames at 10 fps
    };
    const Case cases[] = {
        {fixtures::grey_ramp(QStringLiteral("inputs_ramp.mkv"), 20, 10,
                             {QStringLiteral("-f"), QStringLiteral("matroska")}),
         0.4, 0.4, 4},
        {fixtures::media(QStringLiteral("hevc_854x480_offset_start.ts")), 0.6, 0.4, 4},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(QFileInfo(c.clip).fileName().toStdString());
        ASSERT_FALSE(c.clip.isEmpty());
        const QString tailed = dir.filePath(QStringLiteral("tail_") + QFileInfo(c.clip).fileName());
        ASSERT_TRUE(QFile::copy(c.clip, tailed));
        {
            QFile f(tailed);
            ASSERT_TRUE(f.resize(f.size() + (qint64(4) << 30)));
        }
        const QString gif = dir.filePath(QFileInfo(c.clip).baseName() + QStringLiteral(".gif"));
        const int code = fixtures::in_child(
            [&] {
                av_log_set_level(AV_LOG_QUIET);
                ExportThread job(tailed, gif, c.start, c.duration, encoder_testing::settings(64, 36, 10));
                encoder_testing::Report r;
                QObject ctx;
                encoder_testing::listen(job, r, &ctx);
                job.run();
                if (r.done == 1) return 0;
                return r.failure.isEmpty() ? 11 : 10;
            },
            60000);
        EXPECT_EQ(code, 0) << "-1: still running after a minute; 10: failed; 11: no report";
        EXPECT_EQ(fixtures::gif_info(gif).images, c.frames);
    }
}

}  // namespace
