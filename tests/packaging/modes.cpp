// The command-line modes, through the real program. The test build is baked
// "external" / "3.7" (scripts/test), so the environment variables below must
// not change anything the program prints.
#include "common/ffmpeg.h"
#include "fixtures/fixtures.h"
#include "identity/identity.h"
#include "settings/i18n.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Hostile values that a baked build ignores, and a locale that knows no
// Vietnamese letters: the modes print UTF-8 whatever the locale.
const QStringList HOSTILE_ENV = {QStringLiteral("MORVANE_CHANNEL=internal"), QStringLiteral("MORVANE_VERSION=0.0.1"),
                                 QStringLiteral("MORVANE_UPDATE_TOKEN=ghp_SECRET_TOKEN_42"), QStringLiteral("LC_ALL=C"),
                                 QStringLiteral("LANG=C")};

const QString INFO_OUT = QStringLiteral(
    "Morvane 3.7 · kênh external [nướng lúc dựng]\n"
    "  kho cập nhật: tessoral/morvane-releases\n"
    "  token: không\n"
    "  sarrow: không\n"
    "  refs: không\n"
    "  updates: có\n"
    "  ask_where: không\n"
    "  bravel: không\n");

const QString MISSING_PATH = QStringLiteral("Thiếu đường dẫn file sau --selftest\n");
const QString NO_SARROW = QStringLiteral("bản Ngoài không có Sarrow — không có gì để thử ở đây\n");

class Modes : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& b = morvane::identity::baked();
        if (b.channel.value_or(QString()) != QStringLiteral("external") ||
            b.version.value_or(QString()) != QStringLiteral("3.7"))
            GTEST_SKIP() << "the mode tests expect a build baked as external 3.7";
        ASSERT_TRUE(tmp.isValid());
    }

    // Runs the program in an empty working folder with TMPDIR inside it, so a
    // mode that writes anywhere it should not leaves a trace there.
    fixtures::Run morvane(const QStringList& args) {
        QStringList env = HOSTILE_ENV;
        env << QStringLiteral("TMPDIR=") + tmp.path() << QStringLiteral("HOME=") + tmp.path();
        return fixtures::run(fixtures::exe(), args, 60000, {}, env);
    }

    QStringList files_left() const { return fixtures::files_under(tmp.path()); }

    QTemporaryDir tmp;
};

QString text(const QByteArray& b) { return QString::fromUtf8(b); }

TEST_F(Modes, InfoPrintsTheBakedIdentityAndNeverTheToken) {
    const auto r = morvane({QStringLiteral("--info")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(text(r.out), INFO_OUT);
    EXPECT_FALSE(r.out.contains("SECRET")) << r.out.constData();
    EXPECT_FALSE(r.err.contains("SECRET")) << r.err.constData();
}

// The first switch in the fixed order wins, wherever it stands.
struct Order {
    QStringList args;
    const QString* out;  // expected standard output
    int code;
};

TEST_F(Modes, FirstSwitchInFixedOrderWins) {
    const QString clip = fixtures::media(QStringLiteral("h264_1080x720_30f.mp4"));
    const Order cases[] = {
        {{QStringLiteral("--info"), QStringLiteral("--selftest"), clip}, &INFO_OUT, 0},
        {{QStringLiteral("--selftest"), QStringLiteral("--info")}, &INFO_OUT, 0},
        {{QStringLiteral("--selftest"), clip, QStringLiteral("--fetchtest")}, &NO_SARROW, 0},
        {{QStringLiteral("--dllcheck"), QStringLiteral("--fetchtest")}, &NO_SARROW, 0},
        {{QStringLiteral("--fetchtest"), QStringLiteral("--info")}, &INFO_OUT, 0},
    };
    for (const Order& c : cases) {
        const auto r = morvane(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_EQ(text(r.out), *c.out) << c.args.join(' ').toStdString();
    }
    EXPECT_EQ(files_left(), QStringList());
}

TEST_F(Modes, SwitchesMatchExactly) {
    // "--Info" and "--info=1" are not the switch: with no switch the program
    // goes to its GUI start-up, which never prints the identity block.
    for (const QString& a : {QStringLiteral("--Info"), QStringLiteral("--info=1")}) {
        const auto r = morvane({a, QStringLiteral("--selftest")});
        EXPECT_EQ(r.code, 2) << a.toStdString();
        EXPECT_EQ(text(r.out), MISSING_PATH) << a.toStdString();
    }
}

TEST_F(Modes, SelftestAsLastArgumentNamesTheMissingPath) {
    for (const QStringList& args : {QStringList{QStringLiteral("--selftest")},
                                    QStringList{QStringLiteral("some.mov"), QStringLiteral("--selftest")}}) {
        const auto r = morvane(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(text(r.out), MISSING_PATH);
    }
    EXPECT_EQ(files_left(), QStringList());
}

TEST_F(Modes, FetchtestSaysTheExternalBuildHasNothingToTry) {
    for (const QStringList& args :
         {QStringList{QStringLiteral("--fetchtest")},
          QStringList{QStringLiteral("--fetchtest"), QStringLiteral("https://example.invalid/watch?v=1")}}) {
        const auto r = morvane(args);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString();
        EXPECT_EQ(text(r.out), NO_SARROW) << args.join(' ').toStdString();
    }
}

TEST_F(Modes, DllcheckReportsFoldersAndLibraryVersions) {
    const auto r = morvane({QStringLiteral("--dllcheck")});
    EXPECT_EQ(r.code, 0) << r.out.constData();
    const QStringList lines = text(r.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4) << r.out.constData();

    const QString app = QFileInfo(fixtures::exe()).absolutePath();
    // The program runs in this test's working folder, not its own: the line
    // names the executable's folder all the same.
    ASSERT_NE(QDir::currentPath(), app);
    EXPECT_EQ(lines[0], QStringLiteral("thư mục app: ") + QDir::toNativeSeparators(app));
    // Linux has no .dll files: the app folder counts 0, a library folder is 0 or missing.
    EXPECT_EQ(lines[1], QStringLiteral("  ") + QDir::toNativeSeparators(app) + QStringLiteral(" -> 0 dll"));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" -> KHÔNG CÓ")) || lines[2].endsWith(QStringLiteral(" -> 0 dll")))
        << lines[2].toStdString();
    for (int i = 3; i < lines.size() - 1; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("  nạp được: ")) ||
                    lines[i].startsWith(QStringLiteral("  HỎNG")))
            << lines[i].toStdString();
    // The last line names the media libraries' versions (the ones this test links too).
    const QString last = lines.back();
    for (const char* lib : {"avformat", "avcodec", "avfilter", "swscale", "avutil"})
        EXPECT_TRUE(last.contains(QString::fromLatin1(lib))) << last.toStdString();
    const unsigned v = avformat_version();
    EXPECT_TRUE(last.contains(
        QStringLiteral("avformat %1.%2.%3").arg(AV_VERSION_MAJOR(v)).arg(AV_VERSION_MINOR(v)).arg(AV_VERSION_MICRO(v))))
        << last.toStdString();
}

TEST_F(Modes, SelftestExportFailureNamesTheErrorAndLeavesNothing) {
    const QString clip = fixtures::undecodable_mp4();
    ASSERT_FALSE(clip.isEmpty());
    const auto r = morvane({QStringLiteral("--selftest"), clip});
    EXPECT_EQ(r.code, 2) << r.out.constData();  // a crash gives -1
    const QStringList lines = text(r.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.constData();
    EXPECT_EQ(lines[0], QStringLiteral("h264_index_only.mp4: 320x240 · 25 fps · H.264"));
    // The export's own failure text: "{error kind}: {message}".
    // The program runs in English here (LANG=C).
    EXPECT_EQ(lines[2], QStringLiteral("XUẤT GIF THẤT BẠI: MediaError: ") + morvane::i18n::t_in("en", "enc.no_frames"));
    EXPECT_EQ(files_left(), QStringList()) << "the temporary GIF or its folder was left behind";
}

TEST_F(Modes, SelftestOpensAPathWithVietnameseLetters) {
    // Under the C locale too (see HOSTILE_ENV): the path reaches FFmpeg as
    // UTF-8 and the name comes back unharmed.
    QTemporaryDir inputs;
    ASSERT_TRUE(inputs.isValid());
    const QString name = QStringLiteral("Đoạn phim ngắn – bản ổn.mp4");
    const QString clip = QDir(inputs.path()).filePath(name);
    ASSERT_TRUE(QFile::copy(fixtures::media(QStringLiteral("h264_480x360_1s.mp4")), clip));
    const auto r = morvane({QStringLiteral("--selftest"), clip});
    EXPECT_EQ(r.code, 0) << r.out.constData();
    const QStringList lines = text(r.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.constData();
    EXPECT_EQ(lines[0], name + QStringLiteral(": 480x360 · 29.917 fps · H.264"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("xuất GIF OK — 480x360 @ 12.5 fps, "))) << lines[2].toStdString();
    EXPECT_EQ(files_left(), QStringList());
}

TEST_F(Modes, GuicheckComesBeforeSelftest) {
    // Its own output belongs to the GUI start-up; here only the dispatch
    // matters: --guicheck is tested before --selftest and does not crash.
    // (The update modes talk to the release service and are tested with it.)
    const auto r = morvane({QStringLiteral("--selftest"), QStringLiteral("--guicheck")});
    EXPECT_FALSE(r.timed_out);
    EXPECT_GE(r.code, 0);
    EXPECT_FALSE(text(r.out).contains(QStringLiteral("--selftest"))) << r.out.constData();
    EXPECT_FALSE(text(r.out).contains(QStringLiteral("kênh external"))) << r.out.constData();
}

}  // namespace
