// GIF exports of clips stored turned: the plain and the graded path write the
// picture upright at the upright size, checked against the ffmpeg command's
// own upright decode of the same clip.
#include "encoder_testing.h"
#include "fixtures/fixtures.h"
#include "fixtures/oriented.h"
#include "media/media.h"
#include "render/encoder.h"
#include "render/grade.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <cstring>

using namespace morvane::render;

namespace {

// Decodes the GIF as packed rgb24 at w x h and copies frame 0 into an image one row at a time,
// since QImage pads each scanline to 4 bytes (for example, a width of 161 gives 483 bytes of
// pixels in a 484-byte line).
QImage first_gif_frame(const QString& gif, int w, int h) {
    const auto frames = fixtures::decode_frames(gif, QStringLiteral("rgb24"), w, h);
    // Nothing decoded gives a null image, which the test's isNull check turns into a failure.
    if (frames.empty()) return {};
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        std::memcpy(img.scanLine(y), frames[0].constData() + qsizetype(y) * w * 3, size_t(w) * 3);
    return img;
}

TEST(UprightExport, PlainAndGradedPaths) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const fixtures::TurnedClip& t : fixtures::TURNED_CLIPS) {
        const QString src = t.path();
        ASSERT_FALSE(src.isEmpty());
        // The probed size is the upright size that both the GIF and the first frame must have.
        const morvane::media::MediaInfo m = morvane::media::probe(src);
        for (bool graded : {false, true}) {
            SCOPED_TRACE(std::string(t.name) + (graded ? ", graded" : ", plain"));
            const QString out = dir.filePath(QStringLiteral("%1_%2.gif").arg(QString::fromLatin1(t.name)).arg(graded));
            const Settings s = encoder_testing::settings(m.width, m.height, 25, 100);
            std::unique_ptr<ExportThread> job;
            Grade g;
            g.exposure = 1;  // a record that is not flat, so the graded path runs
            if (graded)
                job = std::make_unique<ExportThread>(src, out, 0.0, 0.2, s, g);
            else
                job = std::make_unique<ExportThread>(src, out, 0.0, 0.2, s);
            encoder_testing::Report r;
            QObject ctx;
            encoder_testing::listen(*job, r, &ctx);
            job->run();
            // Exactly one completion must be reported; otherwise the reported failure text is
            // printed.
            ASSERT_EQ(r.done, 1) << r.failure.toStdString();
            const fixtures::GifInfo info = fixtures::gif_info(out);
            ASSERT_TRUE(info.ok) << info.text.toStdString();
            EXPECT_EQ(QSize(info.width, info.height), QSize(m.width, m.height));
            const QImage first = first_gif_frame(out, m.width, m.height);
            ASSERT_FALSE(first.isNull());
            // The red corner catches a turn or flip that keeps the size, which the size check
            // alone would miss.
            EXPECT_EQ(fixtures::red_corner(first), t.corner);
            // The first frame must stay within 8.0 of ffmpeg's own first frame of the source.
            EXPECT_LT(fixtures::image_diff(first, fixtures::ffmpeg_frame(src, 0)), 8.0);
        }
    }
}

}  // namespace
