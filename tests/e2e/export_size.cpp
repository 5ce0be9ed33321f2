// `morvane --export` with the size and playback switches, through the built
// program: --estimate, --max-size, --loop and --bounce.
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <vector>

namespace {

// Locale entries for every run, placed before any entries the caller passes, so a test that wants
// another language (the Vietnamese estimate) appends its own after these.
const QStringList ENGLISH = {QStringLiteral("LC_ALL=C"), QStringLiteral("LANG=C"), QStringLiteral("LANGUAGE=")};
QString S(const char* s) { return QString::fromUtf8(s); }
QString text(const QByteArray& b) { return QString::fromUtf8(b); }

class ExportSize : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString path(const QString& name) const { return QDir(tmp.path()).filePath(name); }
    // In English unless `env` says otherwise (its entries come last).
    fixtures::Run morvane(const QStringList& args, const QStringList& env = {}) {
        QStringList e = ENGLISH + env;
        // HOME and TMPDIR both point into the test's own folder, so files_left() also sees
        // temporary files the program leaves behind, not just the output.
        e << QStringLiteral("HOME=") + tmp.path() << QStringLiteral("TMPDIR=") + tmp.path();
        return fixtures::run(fixtures::exe(), args, 300000, {}, e);
    }
    QStringList files_left() const { return fixtures::files_under(tmp.path()); }
    QTemporaryDir tmp;
};

// The loop count of a GIF's NETSCAPE2.0 block, read from its bytes: -1 when
// the file has no such block (it plays once).
int netscape_loops(const QString& gif) {
    QFile f(gif);
    // Answers -2 when the file cannot be read, which no case expects, so a missing GIF fails the
    // check instead of passing as "plays once".
    if (!f.open(QIODevice::ReadOnly)) return -2;
    const QByteArray b = f.readAll();
    // 21 FF 0B "NETSCAPE2.0" 03 01 lo hi 00
    const qsizetype at = b.indexOf(QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16));
    // The pattern is 16 bytes (3 + 11 + 2); the count's low byte sits at at+16, the high byte at
    // at+17 and the terminator at at+18, so a block cut short before its terminator also reads as
    // -1.
    if (at < 0 || at + 19 > b.size()) return -1;
    // Little-endian: bytes 03 00 give 3, and FF FF give 65535.
    return uchar(b[at + 16]) | (uchar(b[at + 17]) << 8);
}

// Decodes every frame at 64x36 RGB and reads the number each one shows, in display order, so a
// test can compare the whole sequence at once.
std::vector<int> shown_frames(const QString& gif) {
    std::vector<int> got;
    for (const QByteArray& f : fixtures::decode_frames(gif, QStringLiteral("rgb24"), 64, 36))
        got.push_back(fixtures::frame_code_number(f, 64, 36));
    return got;
}

}  // namespace

TEST_F(ExportSize, LoopCountIsWrittenAsAsked) {
    const QString clip = fixtures::frame_code(QStringLiteral("code_cfr.mp4"), 40);
    ASSERT_FALSE(clip.isEmpty());
    struct Case {
        QStringList options;
        int loops;
    };
    const Case cases[] = {
        {{}, 0}, {{S("--loop"), S("0")}, 0}, {{S("--loop"), S("3")}, 3}, {{S("--loop"), S("65535")}, 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const QString gif = path(S("loop.gif"));
        // Each case writes the same path, so the previous case's GIF is removed first and cannot
        // pass for this one's.
        QFile::remove(gif);
        const auto r =
            morvane(QStringList{S("--export"), clip, S("-o"), gif, S("--in"), S("0"), S("--out"), S("9")} + c.options);
        ASSERT_EQ(r.code, 0) << r.err.constData();
        EXPECT_EQ(netscape_loops(gif), c.loops);
        EXPECT_EQ(fixtures::gif_info(gif).loops_forever, c.loops == 0);
    }
}

// Frame k of the GIF shows source frame IN + k at the source's own rate; the
// way back leaves out OUT (the turn) and IN (where the next pass begins).
TEST_F(ExportSize, BounceGoesThereAndBackWithoutRepeatingTheTurns) {
    const QString clip = fixtures::frame_code(QStringLiteral("code_cfr.mp4"), 40);
    ASSERT_FALSE(clip.isEmpty());
    struct Case {
        const char* name;
        QStringList options;
        std::vector<int> frames;
    };
    // Worked example: IN 5 and OUT 10 play 5..10 (six frames), then 9..6 on the way back (four),
    // ten in all. With IN 5 and OUT 8 that gives 5,6,7,8,7,6. With two frames nothing lies between
    // the turns, so the result is just 5,6.
    const Case cases[] = {
        {"bounce", {S("--in"), S("5"), S("--out"), S("10"), S("--bounce")}, {5, 6, 7, 8, 9, 10, 9, 8, 7, 6}},
        {"bounce, reversed",
         {S("--in"), S("5"), S("--out"), S("10"), S("--bounce"), S("--reverse")},
         {10, 9, 8, 7, 6, 5, 6, 7, 8, 9}},
        {"bounce, diffusion",
         {S("--in"), S("5"), S("--out"), S("8"), S("--bounce"), S("--quality"), S("95")},
         {5, 6, 7, 8, 7, 6}},
        {"bounce, best",
         {S("--in"), S("5"), S("--out"), S("10"), S("--bounce"), S("--best")},
         {5, 6, 7, 8, 9, 10, 9, 8, 7, 6}},
        {"bounce of two frames", {S("--in"), S("5"), S("--out"), S("6"), S("--bounce")}, {5, 6}},
        {"bounce of one frame", {S("--in"), S("5"), S("--out"), S("5"), S("--bounce")}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString gif = path(S("bounce.gif"));
        QFile::remove(gif);
        const auto r = morvane(QStringList{S("--export"), clip, S("-o"), gif, S("--fps"), S("25")} + c.options);
        ASSERT_EQ(r.code, 0) << r.err.constData();
        EXPECT_EQ(shown_frames(gif), c.frames);
        // The image count must equal the expected list, so no frame is merged or dropped beyond
        // what the decoded sequence shows.
        EXPECT_EQ(fixtures::gif_info(gif).images, int(c.frames.size()));
        // The result line counts the frames written.
        EXPECT_TRUE(text(r.out).contains(QStringLiteral(" · %1 frames · ").arg(c.frames.size()))) << r.out.constData();
    }
}

TEST_F(ExportSize, EstimatePrintsASizeAndWritesNothing) {
    const QString video = fixtures::media(S("h264_1080x720_30f.mp4"));
    // Sampled (30 frames at 29.97 fps make 26 at 25 fps) and rendered whole
    // (8 frames make 4 at 12.5 fps).
    const auto sampled = morvane({S("--export"), video, S("--estimate"), S("--preset"), S("fhd")});
    ASSERT_EQ(sampled.code, 0) << sampled.err.constData();
    // The sampled estimate starts with ≈ and names no "(rendered whole)"; the ^ and $ anchors make
    // sure nothing else is printed.
    EXPECT_TRUE(QRegularExpression(S("^≈ [0-9.]+ (KB|MB) · 1080×720 · 25 fps · 26 frames\n$"))
                    .match(text(sampled.out))
                    .hasMatch())
        << sampled.out.constData();
    const auto whole = morvane(
        {S("--export"), video, S("--estimate"), S("--preset"), S("sd"), S("--in"), S("5"), S("--out"), S("12")});
    ASSERT_EQ(whole.code, 0) << whole.err.constData();
    // IN 5 to OUT 12 is 8 source frames; at 12.5 fps they become 4. The size is a whole KB count
    // with no ≈, since the span was rendered in full.
    EXPECT_TRUE(QRegularExpression(S("^\\d+ KB · 720×480 · 12\\.5 fps · 4 frames \\(rendered whole\\)\n$"))
                    .match(text(whole.out))
                    .hasMatch())
        << whole.out.constData();
    // In Vietnamese the same line has the decimal comma.
    const auto vi =
        morvane({S("--export"), video, S("--estimate"), S("--preset"), S("sd"), S("--in"), S("5"), S("--out"), S("12")},
                {S("LC_ALL="), S("LANGUAGE="), S("LANG=vi_VN.UTF-8")});
    ASSERT_EQ(vi.code, 0) << vi.err.constData();
    // Same run as the previous one with only the locale changed: the rate prints as 12,5, and the
    // frame count and note are translated.
    EXPECT_TRUE(QRegularExpression(S("^\\d+ KB · 720×480 · 12,5 fps · 4 khung hình \\(đã tạo cả đoạn\\)\n$"))
                    .match(text(vi.out))
                    .hasMatch())
        << vi.out.constData();
    // With -o, the file is not made either.
    const auto named = morvane({S("--export"), video, S("--estimate"), S("-o"), path(S("never.gif"))});
    ASSERT_EQ(named.code, 0) << named.err.constData();
    // An empty listing shows that neither the named output nor any temporary file was written to
    // HOME or TMPDIR.
    EXPECT_EQ(files_left(), QStringList());
}

TEST_F(ExportSize, MaxSizeWritesAGifUnderTheLimitOrNothing) {
    const QString video = fixtures::media(S("h264_1080x720_30f.mp4"));
    // The High preset makes more than 400KB of this clip: smaller settings are needed.
    const QString gif = path(S("fit.gif"));
    const auto r = morvane({S("--export"), video, S("-o"), gif, S("--preset"), S("fhd"), S("--max-size"), S("400KB")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    ASSERT_TRUE(QFileInfo::exists(gif));
    // The check treats 400KB as 400000 bytes.
    EXPECT_LE(QFileInfo(gif).size(), 400000);
    EXPECT_TRUE(fixtures::gif_info(gif).ok);
    // The printed path is escaped so that characters in the temporary path cannot act as regex
    // syntax. The match is anchored only at the end.
    const QRegularExpressionMatch m =
        QRegularExpression(
            QRegularExpression::escape(gif) +
            S(" · (\\d+)×(\\d+) · ([0-9.]+) fps · quality (\\d+) · \\d+ frames · \\d+ KB \\(under 400KB\\)\n$"))
            .match(text(r.out));
    ASSERT_TRUE(m.hasMatch()) << r.out.constData();
    // The settings named are the GIF's own, and smaller than asked.
    EXPECT_EQ(m.captured(1).toInt(), fixtures::gif_info(gif).width);
    EXPECT_EQ(m.captured(2).toInt(), fixtures::gif_info(gif).height);
    // A height below the source's 720 shows the settings really were lowered to fit.
    EXPECT_LT(m.captured(2).toInt(), 720);
    // Only the finished GIF remains: no trial renders or part files are left in the folder.
    EXPECT_EQ(files_left(), QStringList{gif});

    // A limit nothing fits under: exit 2, a message, nothing written.
    const QString none = path(S("none.gif"));
    const auto refused = morvane({S("--export"), video, S("-o"), none, S("--max-size"), S("2KB")});
    // Exit code 2 is the refusal. The message goes to stderr and stdout stays empty.
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(QRegularExpression(S("^The GIF cannot fit under 2KB: even 540×360 · 5 fps · quality 10 comes to about "
                                     "[0-9.]+ (KB|MB)\\. Nothing was written\\.\n$"))
                    .match(text(refused.err))
                    .hasMatch())
        << refused.err.constData();
    EXPECT_EQ(refused.out, QByteArray());
    // The earlier fit.gif is still the only file, so the refused run wrote nothing.
    EXPECT_EQ(files_left(), QStringList{gif});
}

TEST_F(ExportSize, BadSizeAndLoopAreRefused) {
    const QString video = fixtures::media(S("h264_480x360_1s.mp4"));
    const QString gif = path(S("x.gif"));
    struct Case {
        QStringList args;
        QString message;
    };
    // 0KB is refused with the same message as text that is not a size. -1 is a number and gets the
    // range message; a word gets the whole-number message.
    const Case cases[] = {
        {{S("--max-size"), S("8 parsecs")}, S("--max-size takes a size such as 8MB or 500KB, not “8 parsecs”.\n")},
        {{S("--max-size"), S("0KB")}, S("--max-size takes a size such as 8MB or 500KB, not “0KB”.\n")},
        {{S("--loop"), S("-1")}, S("--loop must be from 0 to 65535, not -1.\n")},
        {{S("--loop"), S("twice")}, S("--loop takes a whole number, not “twice”.\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const auto r = morvane(QStringList{S("--export"), video, S("-o"), gif} + c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(text(r.err), c.message);
        // Although -o is given, a refused option leaves no file at all in the folder.
        EXPECT_EQ(files_left(), QStringList());
    }
}
