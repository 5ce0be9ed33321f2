// The real main window offscreen, timed where a user waits on it:
// - open to first picture: from the load call to the first picture in the
//   view, against the floor done directly in the same run (probe, frame
//   table, one exact decode of frame 0), on a 1080p long-GOP clip and a 4K
//   clip; runs alternate, medians of five;
// - playback: the share of the frames a clip should show over 10 s at 100 %
//   that the view really shows: 1080p60 right after opening and once its
//   proxy is in use, and 4K once its proxy is in use; beside it the share of
//   what the play tick can show (one picture a tick, at most every 25 ms);
// - scrub: pictures shown per second while the playhead is dragged across a
//   long-GOP 1080p clip at 60 moves a second.
// Usage: bench_window_playback [--quick] [--only open|play|scrub]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "benchutil.h"
#include "look/theme.h"
#include "media/media.h"
#include "media/playback.h"
#include "ui/app/board_flow.h"
#include "ui/app/columns.h"
#include "ui/app/export_flow.h"
#include "ui/app/mainwindow.h"
#include "ui/app/media_feed.h"
#include "ui/app/menus.h"
#include "ui/app/playback.h"
#include "ui/app/reverse_player.h"
#include "ui/app/trim_history.h"
#include "ui/app/update_flow.h"
#include "ui/widgets/timeline.h"

namespace ui = morvane::ui;
namespace media = morvane::media;

namespace {

QString testsrc(const QString& name, const QString& size, int rate, int secs, int gop) {
    return benchutil::clip(
        name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(size).arg(rate).arg(secs),
               QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
               QStringLiteral("-g"), QString::number(gop), QStringLiteral("-bf"), QStringLiteral("2"),
               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

// Runs the event loop until `done` or `secs` have passed; answers done().
// The loop sleeps between events as the program's own does (a polling loop
// would take a core from the decoder); a 2 ms timer looks at `done`.
template <class F>
bool spin(F done, double secs) {
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || t.nsecsElapsed() >= secs * 1e9) loop.quit();
    });
    look.start(2);
    if (!done()) loop.exec();
    return done();
}

double floor_open(const QString& path) {
    QElapsedTimer t;
    t.start();
    media::MediaInfo info = media::probe(path);
    const media::FrameTable table = media::probe_pts(path);
    media::settle_fps(info, table);
    const auto img = media::frame_image(path, table, 0, info.fps);
    const double s = t.nsecsElapsed() / 1e9;
    return img ? s : -1;
}

double window_open(ui::MainWindow& w, const QString& path) {
    bool got = false;
    // The first picture of this clip: a late one of the clip before does not count.
    const QMetaObject::Connection c = QObject::connect(&w.playback(), &ui::Playback::frameShown, &w, [&](int) {
        got = got || (!w.reading() && w.session().info && w.session().info->path == path);
    });
    QElapsedTimer t;
    t.start();
    w.load(path);
    const bool ok = spin([&] { return got; }, 60);
    const double s = t.nsecsElapsed() / 1e9;
    QObject::disconnect(c);
    return ok ? s : -1;
}

void row(const char* what, double ours, double ref, const char* goal) {
    std::printf("| %-40s | %9.1f ms | %9.1f ms | %5.2f | %-10s |\n", what, ours * 1e3, ref * 1e3,
                ref > 0 ? ours / ref : 0.0, goal);
}

// One playback measurement: pictures the view showed while playing (a new
// frame number counts; a loop's wrap counts again), the wall time, the play
// tick, and what the same engine decodes on its own.
struct PlayRun {
    int shown = 0;
    double wall = 0;
    int tick_ms = 25;
    double engine_fps = 0;
    bool on_proxy = false;
};

PlayRun play_for(ui::MainWindow& w, const QString& path, double secs, bool wait_proxy) {
    PlayRun r;
    window_open(w, path);
    if (wait_proxy) {
        if (!spin([&] { return !w.feed().proxy_path().isEmpty(); }, 300))
            std::fprintf(stderr, "no proxy for %s after 300 s\n", qPrintable(path));
        r.on_proxy = !w.feed().proxy_path().isEmpty();
    }
    spin([] { return false; }, 1.0);
    int last = -1;
    const QMetaObject::Connection c = QObject::connect(&w.playback(), &ui::Playback::frameShown, &w, [&](int f) {
        if (f != last) ++r.shown;
        last = f;
    });
    QElapsedTimer t;
    w.playback().toggle_play();
    t.start();
    spin([] { return false; }, secs);
    r.wall = t.nsecsElapsed() / 1e9;
    w.playback().toggle_play();
    QObject::disconnect(c);
    r.tick_ms = w.playback().play_interval();
    // The ceiling the decoder sets: the same engine on the same file playing
    // straight through on its own, every frame taken as it comes.
    if (const media::PlaybackEngine* live = w.playback().engine()) {
        const QString src = w.feed()._view_source();
        media::PlaybackEngine e(src, w.session().view_pts, w.playback()._fps(), live->out_w(), live->out_h());
        e.start();
        const int gen = e.seek(0, true);
        int got = 0;
        QElapsedTimer et;
        et.start();
        while (et.nsecsElapsed() < 3e9) {
            if (auto f = e.frames().try_get()) {
                got += f->generation == gen;
            } else if (e.eof()) {
                break;
            } else {
                QThread::msleep(1);
            }
        }
        r.engine_fps = got / (et.nsecsElapsed() / 1e9);
        e.shutdown();
    }
    return r;
}

void play_rows(const std::string& what, const PlayRun& r, double fps) {
    const double due = r.wall * fps;
    const double tick_cap = std::min(due, r.wall * 1000.0 / r.tick_ms);
    std::printf("| %-40s | %12d | %12.0f | %5.2f | %-10s |\n", (what + ", every frame").c_str(), r.shown, due,
                r.shown / due, ">= 0.95");
    std::printf("| %-40s | %12d | %12.0f | %5.2f | %-10s |\n", (what + ", per play tick").c_str(), r.shown, tick_cap,
                r.shown / tick_cap, "");
    std::printf("(%s: %s; the engine alone decodes %.1f pictures a second)\n", what.c_str(),
                r.on_proxy ? "on the proxy" : "on the source", r.engine_fps);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    bool quick = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    }
    const auto part = [&](const char* name) { return only.empty() || only == name; };
    QApplication app(argc, argv);
    app.setStyleSheet(morvane::look::QSS());

    const QString gop1080 = testsrc(QStringLiteral("win_1080p_gop250.mp4"), QStringLiteral("1920x1080"), 25, 20, 250);
    const QString uhd = testsrc(QStringLiteral("win_2160p.mp4"), QStringLiteral("3840x2160"), 30, 6, 60);
    const QString p60 = testsrc(QStringLiteral("win_1080p60.mp4"), QStringLiteral("1920x1080"), 60, 14, 120);
    if (gop1080.isEmpty() || uhd.isEmpty() || p60.isEmpty()) {
        std::fprintf(stderr, "could not generate the clips (is ffmpeg installed?)\n");
        return 1;
    }

    ui::MainWindow w;
    w.show();
    spin([] { return false; }, 0.3);

    std::printf("| %-40s | %12s | %12s | %5s | %-10s |\n", "open to first picture", "window", "floor", "ratio", "goal");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(14, '-').c_str(),
                std::string(14, '-').c_str(), std::string(7, '-').c_str(), std::string(12, '-').c_str());
    const int runs = quick ? 2 : 5;
    for (const auto& [name, path] : {std::pair{"1080p, key frame every 250", gop1080}, std::pair{"2160p", uhd}}) {
        if (!part("open")) break;
        std::vector<double> ours, ref;
        floor_open(path);  // warm the file cache for both
        for (int i = 0; i < runs; ++i) {
            ref.push_back(floor_open(path));
            ours.push_back(window_open(w, path));
            spin([] { return false; }, 0.5);  // let the thumbnails and proxy of the load settle
        }
        row(name, benchutil::median(ours), benchutil::median(ref), "<= 1.3");
    }

    // Playback at 100 % for 10 s: the 60 fps clip right after opening (its
    // proxy still building beside it) and once its proxy is in use, and the
    // 4K clip once its proxy is in use.
    std::printf("\n| %-40s | %12s | %12s | %5s | %-10s |\n", "playback 10 s at 100 %", "shown", "due", "share", "goal");
    if (part("play")) {
        const double secs = quick ? 4.0 : 10.0;
        const PlayRun fresh = play_for(w, p60, secs, false);
        play_rows("1080p60, proxy building", fresh, w.playback()._fps());
        const PlayRun proxied = play_for(w, p60, secs, true);
        play_rows("1080p60, proxy in use", proxied, w.playback()._fps());
        const PlayRun uhd_run = play_for(w, uhd, secs, true);
        play_rows("2160p30, proxy in use", uhd_run, w.playback()._fps());
    }

    // Scrubbing across the long-GOP clip.
    std::printf("\n| %-40s | %12s | %12s | %5s | %-10s |\n", "scrub 5 s, 60 moves a second", "pictures", "seconds",
                "per s", "goal");
    if (part("scrub")) {
        window_open(w, gop1080);
        spin([] { return false; }, 1.0);
        ui::Playback& pb = w.playback();
        const int total = w.session().total;
        int shown = 0;
        const QMetaObject::Connection c = QObject::connect(&pb, &ui::Playback::frameShown, &w, [&](int) { ++shown; });
        emit w.timeline()->scrubStarted();
        const double secs = quick ? 2.0 : 5.0;
        QElapsedTimer t;
        t.start();
        QTimer mover;
        int moves = 0;
        QObject::connect(&mover, &QTimer::timeout, [&] {
            ++moves;
            // Across the clip and back, as a hand drags.
            const double phase = std::fmod(moves / (secs * 60.0) * 2.0, 2.0);
            const int f = static_cast<int>((phase < 1 ? phase : 2 - phase) * (total - 1));
            emit w.timeline()->seeked(f);
        });
        mover.start(16);
        spin([] { return false; }, secs);
        mover.stop();
        const double wall = t.nsecsElapsed() / 1e9;
        emit w.timeline()->scrubEnded();
        QObject::disconnect(c);
        std::printf("| %-40s | %12d | %12.1f | %5.1f | %-10s |\n", "1080p, key frame every 250", shown, wall,
                    shown / wall, ">= 25");
    }
    w.close();
    return 0;
}
