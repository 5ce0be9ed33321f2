// Why a file does not open as a clip: each bad file of the table is refused
// by the open the window and the command line share (probe, then the first
// picture) with the problem it has, and a good clip of every kind passes.
#include "common/open_error.h"
#include "fixtures/bad_files.h"
#include "media/decoder.h"
#include "media/media.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using morvane::OpenError;
using morvane::OpenProblem;
namespace media = morvane::media;

namespace {

class OpenErrors : public ::testing::TestWithParam<fixtures::BadFile> {};

// What the open says about `path`; nullopt when it opens.
std::optional<OpenError> open_problem(const QString& path) {
    try {
        media::probe(path);
        media::check_first_picture(path);
    } catch (const OpenError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace

TEST_P(OpenErrors, RefusedWithItsProblem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = GetParam().make(dir.path());
    ASSERT_FALSE(path.isEmpty());
    const std::optional<OpenError> e = open_problem(path);
    ASSERT_TRUE(e.has_value()) << "opened " << path.toStdString();
    EXPECT_EQ(int(e->problem()), int(GetParam().problem))
        << OpenError::name(e->problem()) << " / " << e->message().toStdString();
    // A report always says something, with or without the library's text.
    EXPECT_FALSE(e->report().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, OpenErrors, ::testing::ValuesIn(fixtures::BAD_FILES()),
                         [](const ::testing::TestParamInfo<fixtures::BadFile>& i) {
                             return std::string(i.param.name);
                         });

// The checks turn nothing good away: real files of every codec and container
// here (a transport stream whose clock starts late among them), a raw stream
// without time stamps, ProRes.
TEST(OpenErrors, GoodClipsOpen) {
    QStringList clips;
    for (const char* name : {"h264_1080x720_30f.mp4", "h264_480x360_1s.mp4", "av1_1080x720.mp4", "vp9_161x121_odd.webm",
                             "mpeg4_960x400.avi", "hevc_854x480_offset_start.ts"})
        clips << fixtures::media(QString::fromLatin1(name));
    clips << fixtures::h264_nodur() << fixtures::prores(3);
    for (const QString& c : clips) {
        SCOPED_TRACE(c.toStdString());
        const std::optional<OpenError> e = open_problem(c);
        EXPECT_FALSE(e.has_value()) << (e ? e->report().toStdString() : std::string());
    }
}

// A cancel is no problem of the file: it ends the check without a verdict.
TEST(OpenErrors, CancelledCheckSaysNothing) {
    std::atomic<bool> cancel{true};
    EXPECT_NO_THROW(media::check_first_picture(fixtures::bad::damaged_vp9({}), &cancel));
}
