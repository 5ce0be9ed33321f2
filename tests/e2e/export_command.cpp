// `morvane --export VIDEO -o OUT.gif [options]` through the built program:
// which source frames the GIF shows (by their pictures), what it refuses, and
// what an interrupt leaves behind. Also `--help` and an interrupted --selftest.
#include "fixtures/bad_files.h"
#include "fixtures/fixtures.h"
#include "settings/i18n.h"

#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

namespace {

// 40 frames, 25 fps: frame N at N × 40 ms.
QString code_cfr() { return fixtures::frame_code(QStringLiteral("code_cfr.mp4"), 40); }
QString timed_code(const QString& name, const QString& pts) { return fixtures::timed_frame_code(name, pts); }
// Variable rate: frames 0–17 last 80 ms, frames 18–39 last 40 ms. IN ÷
// average rate lands frames off.
QString code_vfr() { return fixtures::frame_code_vfr(); }
// 40 ms frames, but frame 20 lasts only 10 ms, under half the average
// interval (frame N at 40 N ms up to 20, then 810 + 40 (N − 21) ms).
QString code_short() {
    return timed_code(QStringLiteral("code_short.mp4"), QStringLiteral("if(lt(N,21),40*N,810+40*(N-21))"));
}
// The same 25 fps frames on a clock that starts at 10 s.
QString code_late() { return fixtures::frame_code_late(); }

const QStringList ENGLISH = {QStringLiteral("LC_ALL=C"), QStringLiteral("LANG=C"), QStringLiteral("LANGUAGE=")};

class ExportCommand : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString path(const QString& name) const { return QDir(tmp.path()).filePath(name); }

    // The program with HOME and TMPDIR inside the test's folder, in English
    // unless `env` says otherwise.
    fixtures::Run morvane(const QStringList& args, const QStringList& env = ENGLISH) {
        QStringList e = env;
        e << QStringLiteral("HOME=") + tmp.path() << QStringLiteral("TMPDIR=") + tmp.path();
        return fixtures::run(fixtures::exe(), args, 120000, {}, e);
    }

    QStringList files_left() const { return fixtures::files_under(tmp.path()); }

    QTemporaryDir tmp;
};

QString text(const QByteArray& b) { return QString::fromUtf8(b); }

// The source frame each picture of a frame_code GIF shows.
std::vector<int> shown_frames(const QString& gif) {
    std::vector<int> got;
    for (const QByteArray& f : fixtures::decode_frames(gif, QStringLiteral("rgb24"), 64, 36))
        got.push_back(fixtures::frame_code_number(f, 64, 36));
    return got;
}

std::string list(const std::vector<int>& v) {
    std::string s;
    for (int n : v) s += std::to_string(n) + " ";
    return s;
}

struct Shown {
    const char* name;
    QString (*clip)();
    QStringList options;
    std::vector<int> frames;  // worked out by hand from the clip's time stamps
};

// GIF frame k shows the source frame on screen k ÷ rate after IN (k × speed ÷
// rate on the source's clock); a reversed GIF counts back from OUT's end.
TEST_F(ExportCommand, TheGifShowsTheMarkedFrames) {
    const auto S = [](const char* s) { return QString::fromLatin1(s); };
    const Shown cases[] = {
        {"frames", code_cfr, {S("--in"), S("5"), S("--out"), S("24")}, {5, 7, 9, 11, 13, 15, 17, 19, 21, 23}},
        // 1.0 s is frame 25; frames before 1.4 s end at 34
        {"seconds", code_cfr, {S("--from"), S("1.0"), S("--to"), S("1.4")}, {25, 27, 29, 31, 33}},
        {"reverse",
         code_cfr,
         {S("--in"), S("5"), S("--out"), S("24"), S("--reverse")},
         {24, 22, 20, 18, 16, 14, 12, 10, 8, 6}},
        {"speed 2", code_cfr, {S("--in"), S("4"), S("--out"), S("27"), S("--speed"), S("2")}, {4, 8, 12, 16, 20, 24}},
        // faster than the source: frames repeat, the last one too
        {"30 fps", code_cfr, {S("--in"), S("0"), S("--out"), S("5"), S("--fps"), S("30")}, {0, 0, 1, 2, 3, 4, 5, 5}},
        // IN at 1.52 s (the average rate would put it near 1.2 s, frame 14)
        {"variable rate, fast part", code_vfr, {S("--in"), S("20"), S("--out"), S("30")}, {20, 22, 24, 26, 28, 30}},
        {"variable rate, slow part", code_vfr, {S("--in"), S("2"), S("--out"), S("9")}, {2, 3, 4, 5, 6, 7, 8, 9}},
        {"variable rate, reversed",
         code_vfr,
         {S("--in"), S("20"), S("--out"), S("30"), S("--reverse")},
         {30, 28, 26, 24, 22, 20}},
        // OUT lasts 80 ms, longer than the clip’s average interval (60 ms):
        // the range ends at 1.44 s, so GIF frame 9 (0.3 s after IN) still shows 17
        {"variable rate, long OUT frame",
         code_vfr,
         {S("--in"), S("14"), S("--out"), S("17"), S("--fps"), S("30")},
         {14, 14, 14, 15, 15, 16, 16, 16, 17, 17}},
        // OUT (frame 20) lasts 10 ms, under half the average interval: it is
        // still the picture at 0.4 s after IN
        {"short OUT frame", code_short, {S("--in"), S("10"), S("--out"), S("20")}, {10, 12, 14, 16, 18, 20}},
        // IN (frame 21) follows the 10 ms frame 20, which lies outside the
        // range and must not end the reversed GIF
        {"short frame before IN, reversed",
         code_short,
         {S("--in"), S("21"), S("--out"), S("30"), S("--reverse")},
         {30, 28, 26, 24, 22}},
        {"clock from 10 s", code_late, {S("--in"), S("5"), S("--out"), S("24")}, {5, 7, 9, 11, 13, 15, 17, 19, 21, 23}},
        // seconds count from the clip's start, not from its clock's zero
        {"clock from 10 s, seconds", code_late, {S("--from"), S("1.0"), S("--to"), S("1.4")}, {25, 27, 29, 31, 33}},
    };
    // Both encoder paths share everything before the palette.
    for (const bool best : {false, true})
        for (const Shown& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (best ? " (--best)" : ""));
            const QString clip = c.clip();
            ASSERT_FALSE(clip.isEmpty());
            const QString gif = path(QStringLiteral("out.gif"));
            QFile::remove(gif);
            const auto r = morvane(QStringList{S("--export"), clip, S("-o"), gif, S("--fps"), S("12.5")} + c.options +
                                   (best ? QStringList{S("--best")} : QStringList{}));
            ASSERT_EQ(r.code, 0) << r.err.constData();
            EXPECT_EQ(list(shown_frames(gif)), list(c.frames));
            // The pictures themselves, not only their codes: the first and the
            // last are the source's frames as the ffmpeg command decodes them.
            const auto src = fixtures::decode_frames(clip, S("rgb24"), 64, 36);
            const auto out = fixtures::decode_frames(gif, S("rgb24"), 64, 36);
            ASSERT_FALSE(out.empty());
            ASSERT_LT(size_t(std::max(c.frames.front(), c.frames.back())), src.size());
            EXPECT_LT(fixtures::mean_abs_diff(out.front(), src[size_t(c.frames.front())]), 6.0);
            EXPECT_LT(fixtures::mean_abs_diff(out.back(), src[size_t(c.frames.back())]), 6.0);
            const fixtures::GifInfo info = fixtures::gif_info(gif);
            EXPECT_TRUE(info.ok) << info.text.toStdString();
            EXPECT_EQ(info.images, int(c.frames.size()));
            EXPECT_TRUE(info.loops_forever);
        }
}

// A range far into a long clip, found by seeking instead of reading the
// frame table from the start: in an MP4 (the container's index) and in a
// transport stream (no index: the demuxer's search by time stamp), the GIF
// still opens on frame IN. The clip's codes count frames modulo 256.
TEST_F(ExportCommand, ARangeFarIntoALongClipStartsOnItsFrame) {
    const auto S = [](const char* s) { return QString::fromLatin1(s); };
    for (const char* container : {"mp4", "ts"}) {
        SCOPED_TRACE(container);
        QStringList extra;
        if (QLatin1String(container) == QLatin1String("ts")) extra << S("-f") << S("mpegts");
        const QString clip =
            fixtures::frame_code(QStringLiteral("code_long_40s.%1").arg(QLatin1String(container)), 1000, extra);
        ASSERT_FALSE(clip.isEmpty());
        const QString gif = path(QStringLiteral("far.gif"));
        QFile::remove(gif);
        // 30.0 s is frame 750; frames before 30.4 s end at 759.
        const auto r = morvane(
            {S("--export"), clip, S("-o"), gif, S("--fps"), S("12.5"), S("--from"), S("30.0"), S("--to"), S("30.4")});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        const std::vector<int> want = {750 % 256, 752 % 256, 754 % 256, 756 % 256, 758 % 256};
        EXPECT_EQ(list(shown_frames(gif)), list(want));
    }
}

TEST_F(ExportCommand, ReportsWhatItWroteInOneLine) {
    const QString gif = path(QStringLiteral("clip.gif"));
    const auto r =
        morvane({QStringLiteral("--export"), fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")),
                 QStringLiteral("-o"), gif, QStringLiteral("--in"), QStringLiteral("5"), QStringLiteral("--out"),
                 QStringLiteral("24"), QStringLiteral("--preset"), QStringLiteral("sd")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    // Size on disk as the window shows sizes; no progress on a pipe.
    const QRegularExpression line(QRegularExpression::escape(gif) +
                                  QStringLiteral(" · 720×480 · 12\\.5 fps · 9 frames · \\d+ KB\n"));
    EXPECT_TRUE(line.match(text(r.out)).hasMatch()) << r.out.constData();
    EXPECT_TRUE(line.match(text(r.out)).capturedLength() == text(r.out).size()) << r.out.constData();
    EXPECT_EQ(r.err, QByteArray());
    // 20 source frames at 29.97 fps make 0.667 s: 9 GIF frames at 12.5 fps.
    EXPECT_EQ(fixtures::gif_info(gif).images, 9);
    EXPECT_EQ(files_left(), QStringList{gif});
}

TEST_F(ExportCommand, SaturationMinus100GivesGrey) {
    const QString clip = fixtures::h264_short_640();
    ASSERT_FALSE(clip.isEmpty());
    auto max_chroma = [&](const QString& gif) {
        int worst = 0;
        for (const QByteArray& f : fixtures::decode_frames(gif, QStringLiteral("rgb24"), 160, 90))
            for (qsizetype i = 0; i + 2 < f.size(); i += 3) {
                const int r = uchar(f[i]), g = uchar(f[i + 1]), b = uchar(f[i + 2]);
                worst = std::max({worst, std::abs(r - g), std::abs(g - b), std::abs(r - b)});
            }
        return worst;
    };
    const QString plain = path(QStringLiteral("plain.gif")), grey = path(QStringLiteral("grey.gif"));
    const QStringList common = {QStringLiteral("--export"), clip, QStringLiteral("--width"), QStringLiteral("160")};
    ASSERT_EQ(morvane(common + QStringList{QStringLiteral("-o"), plain}).code, 0);
    const auto r = morvane(common + QStringList{QStringLiteral("-o"), grey, QStringLiteral("--adjust"),
                                                QStringLiteral("saturation=-100")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_GT(max_chroma(plain), 100);  // the clip is colourful...
    EXPECT_LE(max_chroma(grey), 2);     // ...and the adjusted GIF is grey
    // The width given alone: the height follows the 16:9 clip.
    EXPECT_EQ(fixtures::gif_info(grey).height, 90);
}

// Crop adjustments trim the GIF to the crop by default: the size (the
// preset's, or a single side's partner) follows the cropped picture, which
// fills the frame. --keep-frame keeps the video's frame, black outside.
TEST_F(ExportCommand, CropTrimsTheGifUnlessTheFrameIsKept) {
    const QString clip = fixtures::h264_short_640();
    ASSERT_FALSE(clip.isEmpty());
    const auto info = fixtures::ffprobe_video(clip);
    ASSERT_EQ(info.value(QStringLiteral("width")), QStringLiteral("640"));
    ASSERT_EQ(info.value(QStringLiteral("height")), QStringLiteral("360"));
    struct Case {
        const char* name;
        QStringList options;
        int w, h;    // worked out by hand
        bool black;  // the right quarter of the frame is black
    };
    const QStringList left_half = {QStringLiteral("--adjust"), QStringLiteral("crop_r=50")};
    const Case cases[] = {
        // The picture is 320 x 360; the "sd" preset (480 lines) never enlarges it.
        {"preset", left_half, 320, 360, false},
        // 160 wide: the height follows the picture's 8:9 shape.
        {"width", left_half + QStringList{QStringLiteral("--width"), QStringLiteral("160")}, 160, 180, false},
        {"height", left_half + QStringList{QStringLiteral("--height"), QStringLiteral("90")}, 80, 90, false},
        {"kept frame", left_half + QStringList{QStringLiteral("--keep-frame")}, 640, 360, true},
        {"kept frame, width",
         left_half + QStringList{QStringLiteral("--keep-frame"), QStringLiteral("--width"), QStringLiteral("160")}, 160,
         90, true},
        // A crop of nothing trims nothing.
        {"no crop",
         {QStringLiteral("--adjust"), QStringLiteral("crop_r=0"), QStringLiteral("--width"), QStringLiteral("160")},
         160,
         90,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString gif = path(QStringLiteral("crop.gif"));
        QFile::remove(gif);
        const auto r = morvane(QStringList{QStringLiteral("--export"), clip, QStringLiteral("-o"), gif,
                                           QStringLiteral("--to"), QStringLiteral("0.4")} +
                               c.options);
        ASSERT_EQ(r.code, 0) << r.err.constData();
        const fixtures::GifInfo g = fixtures::gif_info(gif);
        EXPECT_EQ(g.width, c.w);
        EXPECT_EQ(g.height, c.h);
        // The result line says the real size.
        EXPECT_TRUE(text(r.out).contains(QStringLiteral(" · %1×%2 · ").arg(c.w).arg(c.h))) << r.out.constData();
        const auto frames = fixtures::decode_frames(gif, QStringLiteral("rgb24"), c.w, c.h);
        ASSERT_FALSE(frames.empty());
        // The brightest channel over the frame's right quarter.
        int brightest = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = c.w * 3 / 4; x < c.w; ++x) {
                const qsizetype at = (qsizetype(y) * c.w + x) * 3;
                brightest = std::max({brightest, int(uchar(frames[0][at])), int(uchar(frames[0][at + 1])),
                                      int(uchar(frames[0][at + 2]))});
            }
        if (c.black)
            EXPECT_LE(brightest, 24);
        else
            EXPECT_GT(brightest, 100);
    }
}

struct Refused {
    const char* name;
    QStringList args;
    QString message;  // the whole of standard error
};

TEST_F(ExportCommand, RefusalsSayWhyExitWith2AndWriteNothing) {
    const QString clip = fixtures::frame_code(QStringLiteral("code_cfr.mp4"), 40);
    ASSERT_FALSE(clip.isEmpty());
    const QString audio = fixtures::media(QStringLiteral("audio_only_opus.mp4"));
    const QString kept = fixtures::write_file(path(QStringLiteral("kept.gif")), "an earlier GIF");
    const QString gif = path(QStringLiteral("new.gif"));
    const QString nowhere = path(QStringLiteral("no/such/folder/x.gif"));
    const QString ranges = QStringLiteral(
        "exposure -100…100, contrast -100…100, highlight -100…100, shadow -100…100, temp -100…100, "
        "tint -100…100, saturation -100…100, zoom 25…400, off_x -100…100, off_y -100…100, rotate -180…180, "
        "crop_l 0…95, crop_r 0…95, crop_t 0…95, crop_b 0…95");
    const auto E = [](const char* s) { return QString::fromUtf8(s); };
    const Refused cases[] = {
        {"unknown option",
         {E("--export"), clip, E("-o"), gif, E("--bogus")},
         E("Unknown option: bogus. See morvane --help.\n")},
        {"missing video", {E("--export")}, E("Missing VIDEO after --export.\n")},
        {"missing output", {E("--export"), clip}, E("Missing the GIF to write: -o OUT.gif.\n")},
        {"no video stream",
         {E("--export"), audio, E("-o"), gif},
         E("Can’t open ") + audio + E(". ") + morvane::i18n::t_in("en", "open.no_video") + E("\n")},
        {"output exists", {E("--export"), clip, E("-o"), kept}, kept + E(" already exists; add -y to replace it.\n")},
        {"output is the video",
         {E("--export"), clip, E("-o"), clip, E("-y")},
         E("The GIF would replace the video itself: ") + clip + E(".\n")},
        {"no such folder",
         {E("--export"), clip, E("-o"), nowhere},
         E("Can’t write into the folder ") + QFileInfo(nowhere).absolutePath() + E(".\n")},
        {"adjustment out of range",
         {E("--export"), clip, E("-o"), gif, E("--adjust"), E("saturation=-150")},
         E("saturation must be from -100 to 100, not “-150”. Adjustments and their ranges: ") + ranges + E(".\n")},
        {"unknown adjustment",
         {E("--export"), clip, E("-o"), gif, E("--adjust"), E("vibrance=10")},
         E("Unknown adjustment “vibrance=10”. Adjustments and their ranges: ") + ranges + E(".\n")},
        {"frame past the end",
         {E("--export"), clip, E("-o"), gif, E("--in"), E("30"), E("--out"), E("40")},
         E("Frames 30–40 lie outside the video, which has 40 frames (0–39).\n")},
        {"end before start",
         {E("--export"), clip, E("-o"), gif, E("--in"), E("20"), E("--out"), E("10")},
         E("The range is empty: its end (10) comes before its start (20).\n")},
        {"two starts",
         {E("--export"), clip, E("-o"), gif, E("--in"), E("2"), E("--from"), E("1")},
         E("--in and --from both set the same end of the range; give one of them.\n")},
        {"not a number",
         {E("--export"), clip, E("-o"), gif, E("--speed"), E("fast")},
         E("--speed takes a number, not “fast”.\n")},
        {"quality out of range",
         {E("--export"), clip, E("-o"), gif, E("--quality"), E("5")},
         E("--quality must be from 10 to 100, not 5.\n")},
        {"unknown preset",
         {E("--export"), clip, E("-o"), gif, E("--preset"), E("4k")},
         E("Unknown preset “4k”: use fhd, hd or sd.\n")},
        {"stray argument",
         {E("--export"), clip, E("-o"), gif, E("extra.mov")},
         E("Unexpected argument: extra.mov. See morvane --help.\n")},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = morvane(c.args);
        EXPECT_EQ(r.code, 2);  // a crash gives -1
        EXPECT_EQ(text(r.err), c.message);
        EXPECT_EQ(r.out, QByteArray());
        EXPECT_EQ(files_left(), QStringList{kept});
    }
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("an earlier GIF"));
}

// Every file that does not open as a clip is refused before anything is
// written, with its own sentence of what is wrong (and the library's text,
// where it has one, in brackets after it), in the interface language.
TEST_F(ExportCommand, FilesThatDoNotOpenSayWhatIsWrong) {
    using P = morvane::OpenProblem;
    const std::map<P, const char*> keys{
        {P::Missing, "open.missing"},     {P::NotAFile, "open.not_a_file"},     {P::Empty, "open.empty"},
        {P::NotMedia, "open.not_media"},  {P::NoVideo, "open.no_video"},        {P::StillImage, "open.still"},
        {P::Encrypted, "open.encrypted"}, {P::Undecodable, "open.undecodable"},
    };
    for (const fixtures::BadFile& bad : fixtures::BAD_FILES()) {
        SCOPED_TRACE(bad.name);
        QTemporaryDir dir;
        const QString video = bad.make(dir.path());
        const QString gif = path(QStringLiteral("out.gif"));
        for (const char* lang : {"en", "vi"}) {
            const QStringList env = std::string_view(lang) == "en"
                                        ? ENGLISH
                                        : QStringList{QStringLiteral("LC_ALL="), QStringLiteral("LANGUAGE="),
                                                      QStringLiteral("LANG=vi_VN.UTF-8")};
            const auto r = morvane({QStringLiteral("--export"), video, QStringLiteral("-o"), gif}, env);
            EXPECT_EQ(r.code, 2) << lang;
            const QString head = morvane::i18n::t_in(
                lang, "cli.open_failed", {{"path", video}, {"err", morvane::i18n::t_in(lang, keys.at(bad.problem))}});
            // The last line (the media library may have logged its own before it).
            const QString last = text(r.err).trimmed().split(u'\n').last();
            EXPECT_TRUE(last.startsWith(head)) << lang << ": " << r.err.constData();
            EXPECT_TRUE(text(r.err).endsWith(QStringLiteral("\n")));
            EXPECT_FALSE(QFileInfo::exists(gif));
        }
    }
}

TEST_F(ExportCommand, RefusalsSpeakTheInterfaceLanguage) {
    const auto r = morvane({QStringLiteral("--export")}, {QStringLiteral("LC_ALL="), QStringLiteral("LANGUAGE="),
                                                          QStringLiteral("LANG=vi_VN.UTF-8")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(text(r.err), QStringLiteral("Thiếu VIDEO sau --export.\n"));
}

TEST_F(ExportCommand, OverwriteReplacesAnExistingGif) {
    const QString gif = fixtures::write_file(path(QStringLiteral("out.gif")), "an earlier GIF");
    const auto r = morvane({QStringLiteral("--export"), code_cfr(), QStringLiteral("-o"), gif, QStringLiteral("-y"),
                            QStringLiteral("--in"), QStringLiteral("5"), QStringLiteral("--out"), QStringLiteral("9")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(list(shown_frames(gif)), list({5, 7, 9}));
    EXPECT_EQ(files_left(), QStringList{gif});
}

TEST_F(ExportCommand, HelpNamesEverySwitch) {
    const auto r = morvane({QStringLiteral("--help")});
    EXPECT_EQ(r.code, 0);
    const QString help = text(r.out);
    for (const char* sw : {"--info",       "--fetchtest",
                           "--dllcheck",   "--guicheck",
                           "--updatetest", "--updateinstall",
                           "--selftest",   "--export",
                           "-o, --output", "--in",
                           "--out",        "--from",
                           "--to",         "--preset",
                           "--width",      "--height",
                           "--fps",        "--quality",
                           "--speed",      "--reverse",
                           "--best",       "--loop",
                           "--bounce",     "--adjust",
                           "--keep-frame", "--estimate",
                           "--max-size",   "-y, --overwrite",
                           "--quiet",      "-h, --help"})
        EXPECT_TRUE(help.contains(QStringLiteral("  ") + QString::fromLatin1(sw) + QStringLiteral(" ")))
            << sw << "\n"
            << r.out.constData();
    // The seven diagnostic switches keep their order.
    qsizetype last = -1;
    for (const char* sw :
         {"--info", "--fetchtest", "--dllcheck", "--guicheck", "--updatetest", "--updateinstall", "--selftest"}) {
        const qsizetype at = help.indexOf(QStringLiteral("  ") + QString::fromLatin1(sw));
        EXPECT_GT(at, last) << sw;
        last = at;
    }
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: morvane"))) << r.out.constData();
}

// A run of the program that the test interrupts with `sig` once `ready` says
// the work is under way.
int interrupted_run(const QStringList& args, const QString& home, int sig, const std::function<bool()>& ready) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), home);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.start(fixtures::exe(), args);
    if (!p.waitForStarted(10000)) return -2;
    QDeadlineTimer deadline(60000);
    while (!ready() && p.state() == QProcess::Running && !deadline.hasExpired()) QThread::msleep(5);
    if (p.state() != QProcess::Running) {
        ADD_FAILURE() << "the run ended before it could be interrupted: " << p.readAllStandardError().constData();
        return -3;
    }
    ::kill(static_cast<pid_t>(p.processId()), sig);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return -4;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool any_file_under(const QString& dir, const QString& suffix) {
    for (const QString& f : fixtures::files_under(dir))
        if (f.endsWith(suffix)) return true;
    return false;
}

// Interrupted while the GIF is being written, by Ctrl+C or a termination:
// the job's cancel, nothing left but what was there before (an OUT replaced
// with -y included), exit 130 for SIGINT and 143 for SIGTERM.
TEST_F(ExportCommand, AnInterruptMidExportLeavesNothing) {
    const QString clip = fixtures::h264_gop250_1080p();
    ASSERT_FALSE(clip.isEmpty());
    struct Case {
        const char* name;
        int sig;
        bool selftest;
    };
    for (const Case& c : {Case{"export, SIGINT", SIGINT, false}, Case{"export, SIGTERM", SIGTERM, false},
                          Case{"selftest, SIGINT", SIGINT, true}, Case{"selftest, SIGTERM", SIGTERM, true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        QStringList before;
        QStringList args{QStringLiteral("--selftest"), clip};
        // The export's file under way is its hidden ".part"; the selftest's is
        // selftest.gif in its temporary folder.
        QString busy = QStringLiteral("selftest.gif");
        if (!c.selftest) {
            before << fixtures::write_file(QDir(work.path()).filePath(QStringLiteral("out.gif")), "kept");
            args = QStringList{QStringLiteral("--export"), clip,
                               QStringLiteral("-o"),       before.first(),
                               QStringLiteral("-y"),       QStringLiteral("--preset"),
                               QStringLiteral("fhd")};
            busy = QStringLiteral(".part");
        }
        const int code = interrupted_run(args, work.path(), c.sig, [&] { return any_file_under(work.path(), busy); });
        EXPECT_EQ(code, 128 + c.sig);
        EXPECT_EQ(fixtures::files_under(work.path()), before);
        for (const QString& kept : before) {
            QFile f(kept);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("kept"));
        }
    }
}

}  // namespace
