// `morvane --selftest VIDEO` end to end: probe, frame table and a one-second
// GIF, with its temporary file gone afterwards, and a clear line and exit
// code 2 for every input it cannot handle.
#include "fixtures/fixtures.h"
#include "fixtures/oriented.h"

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// 1920x1080, 25 fps, 1.2 s: the "sd" preset makes it 852x480.
QString clip_1080p() {
    return fixtures::generated(QStringLiteral("h264_1080p_short.mp4"),
                               {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=1.2"), QStringLiteral("-c:v"),
                                QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

class Selftest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    // Runs the program with TMPDIR and HOME inside a folder of the test's own,
    // on an English system: the mode's own lines are Vietnamese, the reasons
    // taken from the message table English.
    fixtures::Run selftest(const QString& video) {
        return fixtures::run(fixtures::exe(), {QStringLiteral("--selftest"), video}, 120000, {},
                             {QStringLiteral("TMPDIR=") + tmp.path(), QStringLiteral("HOME=") + tmp.path(),
                              QStringLiteral("LC_ALL=C"), QStringLiteral("LANG=C"), QStringLiteral("LANGUAGE=")});
    }

    QStringList files_left() const { return fixtures::files_under(tmp.path()); }

    QTemporaryDir tmp;
};

QStringList lines(const QByteArray& out) { return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts); }

struct Good {
    QString video;
    const char* probe_line;
    const char* table_line;
    const char* export_size;  // "{w}x{h} @ {fps} fps"
};

void expect_success(Selftest& t, const Good& c) {
    SCOPED_TRACE(c.video.toStdString());
    const auto r = t.selftest(c.video);
    EXPECT_EQ(r.code, 0) << r.out.constData();
    const QStringList got = lines(r.out);
    ASSERT_EQ(got.size(), 3) << r.out.constData();
    EXPECT_EQ(got[0], u(c.probe_line));
    EXPECT_EQ(got[1], u(c.table_line));
    const QRegularExpression done(u("^xuất GIF OK — ") + QRegularExpression::escape(u(c.export_size)) +
                                  QStringLiteral(", (\\d+) KB$"));
    const auto m = done.match(got[2]);
    ASSERT_TRUE(m.hasMatch()) << got[2].toStdString();
    EXPECT_GT(m.captured(1).toInt(), 0);
    EXPECT_EQ(t.files_left(), QStringList()) << "the GIF was left behind";
}

TEST_F(Selftest, ExportsOneSecondWithTheSmallestPreset) {
    const QString big = clip_1080p();
    const QString shorter = fixtures::h264_short_640();
    ASSERT_FALSE(big.isEmpty());
    ASSERT_FALSE(shorter.isEmpty());
    const Good cases[] = {
        {fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")),
         "h264_1080x720_30f.mp4: 1080x720 · 29.97 fps · H.264", "đọc bảng pts OK — 30 frame", "720x480 @ 12.5 fps"},
        // 853.3 goes to 853, made even downwards
        {big, "h264_1080p_short.mp4: 1920x1080 · 25 fps · H.264", "đọc bảng pts OK — 30 frame", "852x480 @ 12.5 fps"},
        // shorter than a second: exported whole
        {shorter, "h264_short_640.mp4: 640x360 · 25 fps · H.264", "đọc bảng pts OK — 15 frame", "640x360 @ 12.5 fps"},
        {fixtures::media(QStringLiteral("hevc_854x480_offset_start.ts")),
         "hevc_854x480_offset_start.ts: 854x480 · 30 fps · H.265", "đọc bảng pts OK — 30 frame", "854x480 @ 12.5 fps"},
        {fixtures::media(QStringLiteral("vp9_161x121_odd.webm")), "vp9_161x121_odd.webm: 161x121 · 29.97 fps · VP9",
         "đọc bảng pts OK — 30 frame", "160x120 @ 12.5 fps"},
        // Stored 96x64 and turned a quarter: a portrait clip, exported portrait.
        {fixtures::oriented_clip(QStringLiteral("corner_m1201.mp4"), 0, 1, -1, 0),
         "corner_m1201.mp4: 64x96 · 25 fps · H.264", "đọc bảng pts OK — 10 frame", "64x96 @ 12.5 fps"},
        // The container states 1000 fps; the frames are 1/30 s apart.
        {fixtures::mkv_stating_1000fps(), "rate_1000.mkv: 96x64 · 30 fps · H.264", "đọc bảng pts OK — 30 frame",
         "96x64 @ 12.5 fps"},
    };
    for (const Good& c : cases) expect_success(*this, c);
}

// A file name that is not valid UTF-8 reaches the program as bytes and opens.
TEST_F(Selftest, NameThatIsNotUtf8Opens) {
    const QString clip = fixtures::h264_short_640();
    ASSERT_FALSE(clip.isEmpty());
    const QByteArray name = QFile::encodeName(tmp.path()) + "/caf\xE9.mp4";
    {
        QFile in(clip);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        std::FILE* f = std::fopen(name.constData(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f), size_t(bytes.size()));
        std::fclose(f);
    }
    // A shell hands the program the raw bytes (printf writes \351 as byte 0xE9).
    const auto r =
        fixtures::run(QStringLiteral("sh"),
                      {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --selftest \"$1/$(printf 'caf\\351.mp4')\""),
                       fixtures::exe(), tmp.path()},
                      120000, {}, {QStringLiteral("TMPDIR=") + tmp.path(), QStringLiteral("HOME=") + tmp.path()});
    ::unlink(name.constData());
    EXPECT_EQ(r.code, 0) << r.out.constData();
    const QStringList got = lines(r.out);
    ASSERT_EQ(got.size(), 3) << r.out.constData();
    EXPECT_TRUE(got[0].endsWith(u(": 640x360 · 25 fps · H.264"))) << got[0].toStdString();
}

// The container states no duration, so one second is exported.
TEST_F(Selftest, ClipWithoutDurationExportsOneSecond) {
    const QString raw = fixtures::h264_nodur();
    ASSERT_FALSE(raw.isEmpty());
    expect_success(
        *this, {raw, "h264_nodur.h264: 320x240 · 25 fps · H.264", "đọc bảng pts OK — 1 frame", "320x240 @ 12.5 fps"});
}

TEST_F(Selftest, BadInputsGetAClearLineAndExitCode2) {
    QTemporaryDir inputs;
    ASSERT_TRUE(inputs.isValid());
    const QString empty = fixtures::write_file(inputs.filePath(QStringLiteral("empty.mov")), {});
    const QString text =
        fixtures::write_file(inputs.filePath(QStringLiteral("readme.mp4")), "Just a note, not a video.\n");
    const QString pipe = inputs.filePath(QStringLiteral("pipe.mp4"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    struct Bad {
        QString video;
        const char* line;  // the whole line, or its start when it ends in ": "
    };
    const Bad cases[] = {
        {inputs.filePath(QStringLiteral("missing.mp4")), "KHÔNG MỞ ĐƯỢC: No such file or directory"},
        {empty, "KHÔNG MỞ ĐƯỢC: "},
        {text, "KHÔNG MỞ ĐƯỢC: "},
        {fixtures::media(QStringLiteral("audio_only_opus.mp4")), "KHÔNG MỞ ĐƯỢC: This file has no video, only sound."},
        {fixtures::truncated_mp4(), "KHÔNG MỞ ĐƯỢC: "},
        // Refused before opening: a pipe without a writer would block the open for ever.
        {pipe, "KHÔNG MỞ ĐƯỢC: not a regular file (a folder, pipe or device cannot be read as a video)"},
        {inputs.path(), "KHÔNG MỞ ĐƯỢC: not a regular file (a folder, pipe or device cannot be read as a video)"},
        {QStringLiteral("/dev/zero"),
         "KHÔNG MỞ ĐƯỢC: not a regular file (a folder, pipe or device cannot be read as a video)"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.video.toStdString());
        const auto r = selftest(c.video);
        EXPECT_EQ(r.code, 2);  // a crash gives -1
        const QStringList got = lines(r.out);
        ASSERT_EQ(got.size(), 1) << r.out.constData();
        const QString want = u(c.line);
        if (want.endsWith(QStringLiteral(": "))) {
            EXPECT_TRUE(got[0].startsWith(want)) << got[0].toStdString();
            EXPECT_GT(got[0].size(), want.size()) << "no reason given";
        } else {
            EXPECT_EQ(got[0], want);
        }
        EXPECT_EQ(files_left(), QStringList());
    }
}

}  // namespace
