// The plain sentence a person reads when an export fails: each kind of
// report told apart, the folder and the sizes filled in, the report kept as
// detail, and nothing raw left as the headline.
#include "settings/failure_text.h"

#include "common/textfmt.h"
#include "settings/i18n.h"

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::i18n;

namespace {

TEST(FailureText, EachReportGetsItsOwnSentence) {
    const FailureContext where{QStringLiteral("/home/an/GIF"), 3 * 1048576LL, 512 * 1024LL};
    struct Case {
        const char* report;
        FailureKind kind;
        QString headline;
    };
    const Case cases[] = {
        {"Error: std::bad_alloc", FailureKind::OutOfMemory, t("fail.memory")},
        {"MemoryError: the frames of this range do not fit", FailureKind::OutOfMemory, t("fail.memory")},
        {"MediaError: Cannot allocate memory", FailureKind::OutOfMemory, t("fail.memory")},
        {"FileError: No space left on device", FailureKind::DiskFull,
         t("fail.disk_full_need",
           {{"folder", where.folder}, {"free", human_size(512 * 1024)}, {"need", human_size(3 * 1048576)}})},
        {"FileError: File too large", FailureKind::DiskFull,
         t("fail.disk_full_need",
           {{"folder", where.folder}, {"free", human_size(512 * 1024)}, {"need", human_size(3 * 1048576)}})},
        {"FileError: Permission denied", FailureKind::NoPermission,
         t("fail.no_permission", {{"folder", where.folder}})},
        {"FileError: Read-only file system", FailureKind::NoPermission,
         t("fail.no_permission", {{"folder", where.folder}})},
        {"FileError: Not a directory", FailureKind::CannotWrite, t("fail.cannot_write", {{"folder", where.folder}})},
        {"MediaError: No such file or directory", FailureKind::SourceGone, t("fail.source_gone")},
        {"MediaError: Invalid data found when processing input", FailureKind::SourceUnreadable,
         t("fail.source_unreadable")},
        {"Something nobody expected", FailureKind::Other, t("msg.export_failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        const QString report = QString::fromUtf8(c.report);
        EXPECT_EQ(failure_kind(report), c.kind);
        EXPECT_EQ(failure_headline(report, where), c.headline);
        // The report follows as detail, after a blank line; the headline is never the raw text.
        EXPECT_EQ(explain_failure(report, where), c.headline + QStringLiteral("\n\n") + report);
        EXPECT_FALSE(c.headline.contains(QStringLiteral("Error:")));
    }
}

TEST(FailureText, DiskFullWithoutAKnownSizeStillSaysWhere) {
    const FailureContext unknown{QStringLiteral("/media/card"), 0, 0};
    EXPECT_EQ(failure_headline(QStringLiteral("FileError: No space left on device"), unknown),
              t("fail.disk_full", {{"folder", QStringLiteral("/media/card")}}));
    // Free space looked up from the folder itself when the caller did not say.
    const FailureContext here{QStringLiteral("/"), 1024, -1};
    const QString text = failure_headline(QStringLiteral("FileError: No space left on device"), here);
    EXPECT_TRUE(text.contains(QStringLiteral("/"))) << text.toStdString();
    EXPECT_TRUE(text.contains(human_size(1024))) << text.toStdString();
}

// An open failure as the window shows it and as the command line prints it:
// the name first in the window, the library's text only when it has one, the
// formats line only where the format is the question.
TEST(OpenFailureText, WindowAndCommandLineForms) {
    struct Case {
        const char* what;
        OpenError e;
        QString window;
        QString line;
    };
    const QString name = QStringLiteral("clip.mp4");
    const QString bold = QStringLiteral("**clip.mp4**\n\n");
    const Case cases[] = {
        {"still image, nothing from the library", OpenError(OpenProblem::StillImage, {}), bold + t("open.still"),
         t("open.still")},
        {"damaged, with the decoder's reason",
         OpenError(OpenProblem::Undecodable, QStringLiteral("decode: Invalid data")),
         bold + t("open.undecodable") + QStringLiteral("\n\ndecode: Invalid data"),
         t("open.undecodable") + QStringLiteral(" (MediaError: decode: Invalid data)")},
        {"no media format: the formats follow", OpenError(OpenProblem::NotMedia, QStringLiteral("Invalid data")),
         bold + t("open.not_media") + QStringLiteral("\n\nInvalid data\n\n") + t("dyn.formats"),
         t("open.not_media") + QStringLiteral(" (MediaError: Invalid data)")},
        {"no decoder, named", OpenError(OpenProblem::NoDecoder, {}, QStringLiteral("cfhd")),
         bold + t("open.no_decoder", {{"codec", "CFHD"}}) + QStringLiteral("\n\n") + t("dyn.formats"),
         t("open.no_decoder", {{"codec", "CFHD"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(open_failure_text(c.e, name), c.window);
        EXPECT_EQ(open_failure_line(c.e), c.line);
    }
    // An error of no named kind: the general sentence, its text as detail.
    const MediaError other(QStringLiteral("Input/output error"));
    EXPECT_EQ(open_failure_text(other, name), bold + t("open.other") + QStringLiteral("\n\nInput/output error"));
    EXPECT_EQ(open_failure_line(other), t("open.other") + QStringLiteral(" (MediaError: Input/output error)"));
}

TEST(FailureText, BothLanguagesCarryEveryText) {
    for (const char* key :
         {"fail.memory", "fail.disk_full_need", "fail.disk_full", "fail.no_permission", "fail.cannot_write",
          "fail.source_gone", "fail.source_unreadable", "open.missing", "open.no_permission", "open.not_a_file",
          "open.empty", "open.not_media", "open.no_video", "open.still", "open.encrypted", "open.no_decoder",
          "open.undecodable", "open.other", "lang.restart_b_clip"}) {
        SCOPED_TRACE(key);
        const QString en = t_in("en", key), vi = t_in("vi", key);
        EXPECT_NE(en, QString::fromUtf8(key));
        EXPECT_NE(vi, QString::fromUtf8(key));
        EXPECT_NE(en, vi);
    }
}

}  // namespace
