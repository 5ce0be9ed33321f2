// The real program as a person uses it: the built `morvane` on its own X
// server (Xvfb) with a fresh home, driven by real key events (xdotool), its
// results read from outside: the X clipboard (xclip), the files it wrote, and
// their pictures decoded by the ffmpeg command.
#include "fixtures/bad_files.h"
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>

namespace {

using namespace std::chrono_literals;

// 250 frames at 25 fps; frame N shows N in binary bands, which any GIF
// palette keeps apart.
QString code_clip() { return fixtures::frame_code(QStringLiteral("e2e_code.mp4"), 250); }
constexpr int CODE_W = 64, CODE_H = 36;

bool have(const char* tool) { return !QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(); }

// Polls `done` every 50 ms until it answers true or `ms` pass (a deadline
// against a hang, not a speed check).
bool poll(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (done()) return true;
        QThread::msleep(50);
    }
    return done();
}

// The frame number a picture file shows (PNG, JPEG or one GIF frame decoded
// by the ffmpeg command), or -1.
int frame_of_rgb(const QByteArray& rgb) { return fixtures::frame_code_number(rgb, CODE_W, CODE_H); }

int frame_of_image(const QString& path) {
    QImage img(path);
    if (img.isNull()) return -1;
    img = img.convertToFormat(QImage::Format_RGB888).scaled(CODE_W, CODE_H);
    QByteArray rgb;
    for (int y = 0; y < img.height(); ++y)
        rgb.append(reinterpret_cast<const char*>(img.constScanLine(y)), img.width() * 3);
    return frame_of_rgb(rgb);
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One X server, one home folder and one running program.
class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xclip"})
            if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(_home.isValid() && _work.isValid());
        _runtime = _home.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(_runtime));
        QFile::setPermissions(_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        start_display();
    }

    void TearDown() override {
        if (_app.state() != QProcess::NotRunning) {
            _app.kill();
            _app.waitForFinished(5000);
        }
        if (_x.state() != QProcess::NotRunning) {
            _x.terminate();
            if (!_x.waitForFinished(3000)) _x.kill();
            _x.waitForFinished(2000);
        }
    }

    // Starts a private X server on a display number it picks itself.
    void start_display() {
        _display = fixtures::start_xvfb(_x, QStringLiteral("1600x1000x24"));
        if (_display.isEmpty()) FAIL() << "no X display could be started";
    }

    // The environment of every program run on this display: the fresh home
    // and its XDG folders, the X platform, English texts.
    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* k : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                              "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"})
            e.remove(QLatin1String(k));
        e.insert(QStringLiteral("DISPLAY"), _display);
        e.insert(QStringLiteral("HOME"), _home.path());
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        e.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        return e;
    }

    fixtures::Run tool(const QString& program, const QStringList& args, int timeout_ms = 20000) {
        QStringList extra;
        const QProcessEnvironment e = env();
        for (const QString& k : e.keys()) extra << k + QLatin1Char('=') + e.value(k);
        return fixtures::run(program, args, timeout_ms, {}, extra);
    }

    QString cache_dir() const { return _home.path() + QStringLiteral("/.cache/morvane"); }

    // Starts the program with `args` and waits for its main window.
    void start_app(const QStringList& args) {
        _app.setProcessEnvironment(env());
        _app.setWorkingDirectory(_work.path());
        _app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _app.start(fixtures::exe(), args);
        ASSERT_TRUE(_app.waitForStarted(10000));
        ASSERT_TRUE(poll([&] { return !(_win = window_named(QStringLiteral("^Morvane 3\\.7"))).isEmpty(); }, 60000))
            << "the main window did not appear";
    }

    // The id of a visible window whose title matches `regex`, or empty text.
    QString window_named(const QString& regex) {
        const auto r = tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--name"), regex});
        return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    }

    QString title(const QString& win) {
        return QString::fromUtf8(tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), win}).out.trimmed());
    }

    // Keys to whatever window has the focus: the pointer rests on `win` and
    // the focus is set there (there is no window manager to do it).
    void keys(const QString& win, const QStringList& seq) {
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), win,
                                         QStringLiteral("40"), QStringLiteral("40")});
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), win});
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120")};
        const auto r = tool(QStringLiteral("xdotool"), args + seq);
        ASSERT_EQ(r.code, 0) << r.err.constData();
        // The program takes the keys in the order sent, before any sent later;
        // what they do is waited for where it is read.
    }

    // Types `text` into the focused field of `win` after selecting what it holds.
    void type_into(const QString& win, const QString& text) {
        keys(win, {QStringLiteral("ctrl+a")});
        const auto r = tool(QStringLiteral("xdotool"),
                            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
        ASSERT_EQ(r.code, 0) << r.err.constData();
    }

    // A save dialog titled by `regex`: waits for it, types the path, confirms.
    void answer_save_dialog(const QString& regex, const QString& path) {
        QString dlg;
        ASSERT_TRUE(poll([&] { return !(dlg = window_named(regex)).isEmpty(); }, 20000))
            << "no dialog titled " << regex.toStdString();
        type_into(dlg, path);
        keys(dlg, {QStringLiteral("Return")});
        ASSERT_TRUE(poll([&] { return window_named(regex).isEmpty(); }, 10000)) << "the dialog stayed open";
    }

    // The clipboard's offer for `target`, or empty bytes.
    QByteArray clipboard(const QString& target) {
        const auto r = tool(QStringLiteral("xclip"),
                            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), target,
                             QStringLiteral("-o")},
                            5000);
        return r.code == 0 ? r.out : QByteArray();
    }

    // The local file the clipboard offers as a file reference, or empty text.
    QString clipboard_file() {
        const QByteArray list = clipboard(QStringLiteral("text/uri-list"));
        for (const QByteArray& line : list.split('\n')) {
            const QUrl url(QString::fromUtf8(line.trimmed()));
            if (url.isLocalFile()) return url.toLocalFile();
        }
        return {};
    }

    // Saves the frame under the playhead (Shift+Ctrl+S) and answers its number.
    // `loading`: the clip may still be opening, when the keys only bring a
    // notice; they are pressed again, ever less often, until the dialog comes.
    int frame_on_screen(const QString& name, bool loading = false) {
        const QString png = _work.filePath(name);
        const QString dialog = QStringLiteral("^(Save image|Lưu ảnh)$");
        bool asked = false;
        for (int wait_ms = 2000; !asked && wait_ms <= 64000; wait_ms *= 2) {
            keys(_win, {QStringLiteral("shift+ctrl+s")});
            asked = !loading || poll([&] { return !window_named(dialog).isEmpty(); }, wait_ms);
        }
        answer_save_dialog(dialog, png);
        EXPECT_TRUE(poll([&] { return QFileInfo(png).size() > 0; }, 10000)) << "no picture at " << png.toStdString();
        return frame_of_image(png);
    }

    // Ctrl+C, then the frames the GIF on the clipboard starts and ends on
    // (by the numbers they show); {-1, -1} when no GIF came.
    std::pair<int, int> copied_range() {
        keys(_win, {QStringLiteral("ctrl+c")});
        QString gif;
        if (!poll([&] { return (gif = clipboard_file()).endsWith(QStringLiteral(".gif")); }, 90000)) return {-1, -1};
        const auto frames = fixtures::decode_frames(gif, QStringLiteral("rgb24"), CODE_W, CODE_H);
        if (frames.empty()) return {-1, -1};
        return {frame_of_rgb(frames.front()), frame_of_rgb(frames.back())};
    }

    // Ends the program from outside, as the desktop does: "SIGTERM" and
    // "SIGINT" to the process, "destroyed" destroys its window on the X server
    // (the client stays connected).
    void end_from_outside(const std::string& how) {
        if (how == "destroyed") {
            const auto r = tool(QStringLiteral("xdotool"), {QStringLiteral("windowclose"), _win});
            ASSERT_EQ(r.code, 0) << r.err.constData();
        } else {
            ASSERT_EQ(::kill(pid_t(_app.processId()), how == "SIGINT" ? SIGINT : SIGTERM), 0);
        }
    }

    // The files of the cache folder (hidden ones too) named like `pattern`.
    QStringList cache_files(const QString& pattern) const {
        return QDir(cache_dir()).entryList({pattern}, QDir::Files | QDir::Hidden);
    }

    // Waits until the program has opened the large clip given at its start:
    // it then builds the clip's preview proxy in the cache.
    bool wait_open() {
        return poll([&] { return !cache_files(QStringLiteral("*proxy_*")).isEmpty(); }, 60000);
    }

    // The files of `dir` (hidden ones too) that are unfinished or temporary
    // work: part files, proxies, GIFs.
    static QStringList work_files(const QString& dir) {
        QStringList out;
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.endsWith(QLatin1String(".part")) || name.contains(QLatin1String("proxy_")) ||
                name.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
                out << name;
        return out;
    }

    QTemporaryDir _home, _work;
    QProcess _x, _app;
    QString _display, _win, _runtime;
};

TEST_F(Desktop, CutsARangeByKeysAndCopiesExportsAndSavesIt) {
    const QString clip = code_clip();
    ASSERT_FALSE(clip.isEmpty());
    start_app({clip});
    EXPECT_TRUE(title(_win).startsWith(QStringLiteral("Morvane 3.7"))) << title(_win).toStdString();
    // The clip is open and shows its first frame.
    ASSERT_EQ(frame_on_screen(QStringLiteral("start.png"), true), 0) << "the clip is not shown at its first frame";

    // Space plays, Space stops: the playhead moved with the clock.
    const auto t0 = std::chrono::steady_clock::now();
    keys(_win, {QStringLiteral("space")});
    QThread::msleep(1600);
    keys(_win, {QStringLiteral("space")});
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const int played = frame_on_screen(QStringLiteral("played.png"));
    // 25 fps; the key events themselves take part of the time measured.
    EXPECT_GE(played, int(25 * (secs - 0.8))) << secs << " s";
    EXPECT_LE(played, int(25 * (secs + 0.3))) << secs << " s";
    ASSERT_GT(played, 0);

    // Right, Shift+Right, I; Shift+Right twice, O; Ctrl+C.
    keys(_win, {QStringLiteral("Right"), QStringLiteral("shift+Right"), QStringLiteral("i")});
    const int in = played + 11;
    keys(_win, {QStringLiteral("shift+Right"), QStringLiteral("shift+Right"), QStringLiteral("o")});
    const int out = in + 20;
    keys(_win, {QStringLiteral("ctrl+c")});

    QString gif;
    ASSERT_TRUE(poll([&] { return (gif = clipboard_file()).endsWith(QStringLiteral(".gif")); }, 90000))
        << "no GIF on the clipboard; it offers: " << clipboard(QStringLiteral("TARGETS")).constData();
    // A file reference in the cache folder, never image data.
    EXPECT_EQ(QFileInfo(gif).absolutePath(), QFileInfo(cache_dir()).absoluteFilePath());
    const QByteArray targets = clipboard(QStringLiteral("TARGETS"));
    EXPECT_FALSE(targets.contains("image/")) << targets.constData();

    // The GIF, read by independent readers.
    const fixtures::GifInfo info = fixtures::gif_info(gif);
    ASSERT_TRUE(info.ok) << info.text.toStdString();
    EXPECT_TRUE(info.loops_forever);
    // Palette pictures: one global table of at most 256 colours, as gifsicle reads it.
    EXPECT_GT(info.global_colors, 0);
    EXPECT_LE(info.global_colors, 256);
    EXPECT_EQ(fixtures::ffprobe_video(gif).value(QStringLiteral("codec_name")), QStringLiteral("gif"));
    EXPECT_EQ(info.width, CODE_W);  // the source is smaller than any preset: never enlarged
    EXPECT_EQ(info.height, CODE_H);
    const auto frames = fixtures::decode_frames(gif, QStringLiteral("rgb24"), CODE_W, CODE_H);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frame_of_rgb(frames.front()), in);
    EXPECT_EQ(frame_of_rgb(frames.back()), out);
    // The rate of the default preset ("sd"): every delay the same, 21 frames over IN..OUT.
    ASSERT_FALSE(info.delays.empty());
    for (double d : info.delays) EXPECT_NEAR(d, info.delays.front(), 0.011);

    // Ctrl+E: the fresh GIF is copied to the chosen name (no second render).
    const QString exported = _work.filePath(QStringLiteral("cut.gif"));
    keys(_win, {QStringLiteral("ctrl+e")});
    // The title "Save GIF" ("Lưu GIF" in Vietnamese, whose non-ASCII letter does
    // not survive the X title encoding xdotool matches: a wildcard stands for it).
    answer_save_dialog(QStringLiteral("^(Save|L.*) GIF$"), exported);
    ASSERT_TRUE(poll([&] { return QFileInfo(exported).size() == QFileInfo(gif).size(); }, 30000));
    QFile a(gif), b(exported);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());

    // Shift+Ctrl+S: the frame under the playhead (OUT, where O left it).
    EXPECT_EQ(frame_on_screen(QStringLiteral("out.png")), out);

    // Ctrl+Q: the program ends by itself, takes its GIFs with it, and the
    // clipboard no longer offers the deleted file.
    keys(_win, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(_app.waitForFinished(10000)) << "the program did not end after Ctrl+Q";
    EXPECT_FALSE(QFileInfo::exists(gif));
    const QStringList left =
        QDir(cache_dir())
            .entryList({QStringLiteral("*.gif"), QStringLiteral("*.mp4"), QStringLiteral("*.mov")}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_NE(clipboard_file(), gif);
}

TEST_F(Desktop, QuitDuringALongExportEndsAndLeavesNothing) {
    const QString clip = fixtures::h264_gop250_1080p();
    ASSERT_FALSE(clip.isEmpty());
    start_app({clip});
    ASSERT_TRUE(wait_open());
    // The whole 12 s clip at the default preset: a render that takes a while,
    // under way once its part file sits in the cache.
    keys(_win, {QStringLiteral("ctrl+c")});
    ASSERT_TRUE(poll([&] { return !cache_files(QStringLiteral(".*.gif.*.part")).isEmpty(); }, 30000))
        << "the export did not start";
    keys(_win, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(_app.waitForFinished(10000)) << "the program did not end while its export ran";
    const QStringList left = QDir(cache_dir())
                                 .entryList({QStringLiteral("*.gif"), QStringLiteral("*.mp4"), QStringLiteral("*.mov"),
                                             QStringLiteral("*.part")},
                                            QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    const QString offered = clipboard_file();
    EXPECT_TRUE(offered.isEmpty() || QFileInfo::exists(offered)) << offered.toStdString();
}

// A logout or shutdown ends the program by a signal, or destroys its window
// under it; either way while an export replaces an existing GIF the old file
// stays byte for byte, and nothing is left beside it or in the cache.
TEST_F(Desktop, EndedFromOutsideDuringAnExportOverAnExistingGif) {
    const QString clip = fixtures::h264_gop250_1080p();
    ASSERT_FALSE(clip.isEmpty());
    for (const std::string how : {"SIGTERM", "destroyed"}) {
        SCOPED_TRACE(how);
        const QString dest_dir = _work.filePath(QString::fromStdString("dest-" + how));
        ASSERT_TRUE(QDir().mkpath(dest_dir));
        const QString old_gif = QDir(dest_dir).filePath(QStringLiteral("old.gif"));
        QByteArray before("GIF89a");
        for (int i = 0; i < 4096; ++i) before.append(char(i * 7));
        {
            QFile f(old_gif);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(before), before.size());
        }
        start_app({clip});
        ASSERT_TRUE(wait_open());
        // Ctrl+E onto the existing GIF, and "Yes" to replacing it: the whole
        // 12 s clip renders for a while.
        keys(_win, {QStringLiteral("ctrl+e")});
        QString dlg;
        ASSERT_TRUE(poll([&] { return !(dlg = window_named(QStringLiteral("^(Save|L.*) GIF$"))).isEmpty(); }, 20000));
        type_into(dlg, old_gif);
        keys(dlg, {QStringLiteral("Return")});
        QString ask;
        ASSERT_TRUE(poll(
            [&] {
                const auto r =
                    tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--name"), QStringLiteral("^(Save|L.*) GIF$")});
                for (const QString& id : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    if (id != dlg) ask = id;
                return !ask.isEmpty();
            },
            10000))
            << "no question about replacing the file";
        keys(ask, {QStringLiteral("y")});
        // The render is under way once its part file sits beside the old GIF.
        ASSERT_TRUE(poll(
            [&] { return !QDir(dest_dir).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).isEmpty(); },
            30000))
            << "the export did not start";
        EXPECT_EQ(read_all(old_gif), before);
        QElapsedTimer ending;
        ending.start();
        end_from_outside(how);
        ASSERT_TRUE(_app.waitForFinished(10000)) << "the program did not end";
        std::printf("ended %lld ms after %s\n", ending.elapsed(), how.c_str());
        EXPECT_EQ(read_all(old_gif), before) << "the old GIF changed";
        EXPECT_EQ(QDir(dest_dir).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(), "old.gif");
        EXPECT_EQ(work_files(cache_dir()).join(' ').toStdString(), "");
    }
}

// The same during the preview proxy's build: its part file goes with it.
TEST_F(Desktop, EndedFromOutsideDuringAProxyBuild) {
    const QString clip = fixtures::h264_gop250_1080p();
    ASSERT_FALSE(clip.isEmpty());
    for (const std::string how : {"SIGTERM", "SIGINT", "destroyed"}) {
        SCOPED_TRACE(how);
        start_app({clip});
        ASSERT_TRUE(poll(
            [&] {
                return !QDir(cache_dir()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).isEmpty();
            },
            30000))
            << "no proxy build began";
        QElapsedTimer ending;
        ending.start();
        end_from_outside(how);
        ASSERT_TRUE(_app.waitForFinished(10000)) << "the program did not end";
        std::printf("ended %lld ms after %s\n", ending.elapsed(), how.c_str());
        EXPECT_EQ(work_files(cache_dir()).join(' ').toStdString(), "");
    }
}

// The handles of the crop box, found on a picture of the whole screen: solid
// white 7 x 7 squares beside the clip's own colour (nothing else in the
// window is). Answers the rectangle through the centres of those wholly on
// the screen: a picture as tall as the view cuts the top and bottom ones, so
// the two side handles at least.
QRect crop_handles(const QImage& shot, QRgb clip_colour) {
    auto white = [&](int x, int y) {
        const QRgb p = shot.pixel(x, y);
        return qRed(p) >= 250 && qGreen(p) >= 250 && qBlue(p) >= 250;
    };
    auto near_clip = [&](int x, int y) {
        const QRgb p = shot.pixel(x, y);
        return std::abs(qRed(p) - qRed(clip_colour)) < 24 && std::abs(qGreen(p) - qGreen(clip_colour)) < 24 &&
               std::abs(qBlue(p) - qBlue(clip_colour)) < 24;
    };
    QRect box;
    for (int y = 12; y + 12 < shot.height(); ++y)
        for (int x = 12; x + 12 < shot.width(); ++x) {
            bool solid = true;
            for (int dy = -3; dy <= 3 && solid; ++dy)
                for (int dx = -3; dx <= 3 && solid; ++dx) solid = white(x + dx, y + dy);
            if (!solid) continue;
            bool beside = false;
            for (int d = -10; d <= 10 && !beside; ++d)
                beside = near_clip(x + d, y - 10) || near_clip(x + d, y + 10) || near_clip(x - 10, y + d) ||
                         near_clip(x + 10, y + d);
            if (beside) box = box.united(QRect(x, y, 1, 1));
        }
    return box;
}

// Copy GIF with the crop box dragged to the left half and kept: the GIF is
// the crop window, half the clip's width, the clip's colour to its edges.
// A 4:3 clip stands narrower than the view, so the box's side handles lie
// wholly on the screen.
TEST_F(Desktop, CopyGifWithATrimmedCropGivesTheCropsSize) {
    if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const QRgb colour = qRgb(0x20, 0xb0, 0xb0);
    const QString clip = fixtures::generated(
        QStringLiteral("e2e_teal_320x240.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("color=c=0x20b0b0:s=320x240:r=25:d=2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
         QStringLiteral("-crf"), QStringLiteral("10"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    ASSERT_FALSE(clip.isEmpty());
    start_app({clip});
    const QString shot = _work.filePath(QStringLiteral("screen.png"));
    auto screen = [&] {
        QFile::remove(shot);
        tool(QStringLiteral("ffmpeg"),
             {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("x11grab"),
              QStringLiteral("-i"), _display, QStringLiteral("-frames:v"), QStringLiteral("1"), shot});
        return QImage(shot).convertToFormat(QImage::Format_RGB32);
    };
    // The clip on the view (a box ticked before the clip opens would be
    // unticked by the opening).
    QPoint on_clip;
    ASSERT_TRUE(poll(
        [&] {
            const QImage img = screen();
            int seen = 0;
            for (int y = 0; y < img.height(); y += 4)
                for (int x = 0; x < img.width(); x += 4)
                    if (std::abs(qGreen(img.pixel(x, y)) - qGreen(colour)) < 24 &&
                        std::abs(qRed(img.pixel(x, y)) - qRed(colour)) < 24) {
                        if (++seen == 2500) on_clip = QPoint(x, y);
                    }
            return seen > 5000;
        },
        30000))
        << "the clip is not on the view";
    auto mouse = [&](const QStringList& args) {
        const auto r = tool(QStringLiteral("xdotool"), args);
        ASSERT_EQ(r.code, 0) << r.err.constData();
    };
    // A click on the picture makes the window the active one, as a person's
    // first click does (without a window manager nothing else does, and the
    // menu's keys work in the active window only).
    mouse({QStringLiteral("mousemove"), QString::number(on_clip.x()), QString::number(on_clip.y())});
    mouse({QStringLiteral("click"), QStringLiteral("1")});
    // Crop by dragging (Alt+Ctrl+C), then find the box on the screen.
    keys(_win, {QStringLiteral("ctrl+alt+c")});
    QRect box;
    ASSERT_TRUE(poll(
        [&] {
            const QImage img = screen();
            if (img.isNull()) return false;
            box = crop_handles(img, colour);
            return box.width() > 100;
        },
        20000))
        << "no crop box on the screen";
    // The right edge's handle dragged to the middle, then Return keeps it.
    const int y = box.center().y();
    mouse({QStringLiteral("mousemove"), QString::number(box.right()), QString::number(y)});
    mouse({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int i = 1; i <= 10; ++i)
        mouse({QStringLiteral("mousemove"), QString::number(box.right() - box.width() * i / 20), QString::number(y)});
    mouse({QStringLiteral("mouseup"), QStringLiteral("1")});
    keys(_win, {QStringLiteral("Return"), QStringLiteral("ctrl+c")});

    QString gif;
    ASSERT_TRUE(poll([&] { return (gif = clipboard_file()).endsWith(QStringLiteral(".gif")); }, 90000))
        << "no GIF on the clipboard";
    const fixtures::GifInfo info = fixtures::gif_info(gif);
    ASSERT_TRUE(info.ok) << info.text.toStdString();
    // Half of 320 (the drag lands within a percent or two), the whole 240.
    EXPECT_EQ(info.height, 240);
    EXPECT_GE(info.width, 152);
    EXPECT_LE(info.width, 168);
    // No black border: the clip's colour in the first and last columns.
    const auto frames = fixtures::decode_frames(gif, QStringLiteral("rgb24"), info.width, info.height);
    ASSERT_FALSE(frames.empty());
    const QByteArray& f = frames.front();
    for (int x : {0, info.width - 1})
        for (int yy : {0, info.height / 2, info.height - 1}) {
            const qsizetype at = (qsizetype(yy) * info.width + x) * 3;
            EXPECT_NEAR(uchar(f[at + 1]), qGreen(colour), 24) << "at " << x << "," << yy;
            EXPECT_NEAR(uchar(f[at + 2]), qBlue(colour), 24) << "at " << x << "," << yy;
        }
}

// A bad file opened over a clip with a range: the dialog tells what is wrong
// and, once dismissed, the clip is still there at the same frame with the
// same range (a still image once opened as a 0 s video; a file the decoder
// could not show once closed the clip).
TEST_F(Desktop, ABadFileOpenedOverAClipLeavesTheClip) {
    const QString clip = code_clip();
    ASSERT_FALSE(clip.isEmpty());
    start_app({clip});
    ASSERT_EQ(frame_on_screen(QStringLiteral("opened.png"), true), 0) << "the clip is not shown";
    keys(_win, {QStringLiteral("shift+Right"), QStringLiteral("i"), QStringLiteral("shift+Right"),
                QStringLiteral("shift+Right"), QStringLiteral("o"), QStringLiteral("Left")});
    ASSERT_EQ(frame_on_screen(QStringLiteral("before.png")), 29);
    // Copied into a folder of their own: in the fixture folder the open
    // dialog's completer offers the fixtures' lock files beside them.
    for (const QString& made : {fixtures::bad::png({}), fixtures::bad::damaged_vp9({})}) {
        const QString bad = _work.filePath(QFileInfo(made).fileName());
        ASSERT_TRUE(QFile::copy(made, bad));
        SCOPED_TRACE(bad.toStdString());
        keys(_win, {QStringLiteral("ctrl+o")});
        const QString title = QStringLiteral("^(Open video|Mở video)$");
        QString dlg;
        ASSERT_TRUE(poll([&] { return !(dlg = window_named(title)).isEmpty(); }, 20000));
        type_into(dlg, bad);
        // The name completer may be showing the file: the first Return takes it.
        keys(dlg, {QStringLiteral("Return")});
        if (!poll([&] { return window_named(title).isEmpty(); }, 1500)) keys(dlg, {QStringLiteral("Return")});
        ASSERT_TRUE(poll([&] { return window_named(title).isEmpty(); }, 10000)) << "the dialog stayed open";
        // The message box, titled with the program's name alone.
        QString box;
        ASSERT_TRUE(poll([&] { return !(box = window_named(QStringLiteral("^Morvane$"))).isEmpty(); }, 60000))
            << "no message about the bad file";
        keys(box, {QStringLiteral("Return")});
        ASSERT_TRUE(poll([&] { return window_named(QStringLiteral("^Morvane$")).isEmpty(); }, 10000));
        EXPECT_EQ(frame_on_screen(QStringLiteral("after_%1.png").arg(QFileInfo(bad).suffix())), 29)
            << "the clip or its frame changed";
    }
    EXPECT_EQ(copied_range(), (std::pair{10, 30}));
}

// A relaunch hands the new copy its clip and range on the command line (the
// language switch's "Reopen now"): it opens there with IN and OUT in place
// and the playhead on IN. A path that names nothing gets a message, not silence.
TEST_F(Desktop, StartsOnAClipAtARangeAndSaysWhenThePathIsWrong) {
    const QString clip = code_clip();
    ASSERT_FALSE(clip.isEmpty());
    start_app({clip, QStringLiteral("--in"), QStringLiteral("40"), QStringLiteral("--out"), QStringLiteral("52")});
    EXPECT_EQ(frame_on_screen(QStringLiteral("start.png"), true), 40);
    EXPECT_EQ(copied_range(), (std::pair{40, 52}));
    keys(_win, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(_app.waitForFinished(10000));

    start_app({_work.filePath(QStringLiteral("no such clip.mp4"))});
    EXPECT_TRUE(poll([&] { return !window_named(QStringLiteral("^Morvane$")).isEmpty(); }, 30000))
        << "a wrong path on the command line showed nothing";
}

TEST_F(Desktop, GuicheckOnTheSameDisplay) {
    const auto r = tool(fixtures::exe(), {QStringLiteral("--guicheck")}, 120000);
    EXPECT_EQ(r.code, 0) << r.out.constData() << r.err.constData();
    EXPECT_TRUE(r.out.contains("xcb")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("True")) << r.out.constData();
}

}  // namespace
