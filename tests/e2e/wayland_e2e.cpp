// The real program in a Wayland session: started on a private weston (its X11
// backend inside a private Xvfb, whose keyboard is the compositor's seat) with
// a clip, it takes Ctrl+C from a real key press (xdotool on the Xvfb, passed on
// by weston to the focused window) and puts the GIF it renders on the Wayland
// clipboard, where wl-paste finds it.
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "fixtures/fixtures.h"
#include "fixtures/wayland.h"

namespace {

bool have(const char* tool) { return !QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(); }

// The GIFs the program put in its cache folder for the clipboard (not the
// render's own preview.gif).
QStringList copied_gifs(const QString& cache) {
    QStringList gifs = QDir(cache).entryList({QStringLiteral("*.gif")}, QDir::Files);
    gifs.removeAll(QStringLiteral("preview.gif"));
    return gifs;
}

TEST(WaylandSession, CtrlCPutsTheGifOnTheWaylandClipboard) {
    for (const char* tool : {"xdotool", "wl-paste"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
    const fixtures::Compositor weston(fixtures::Compositor::Kind::nested);
    if (!weston.why_not().isEmpty()) GTEST_SKIP() << weston.why_not().toStdString();
    const QString clip = fixtures::h264_short_640();
    ASSERT_FALSE(clip.isEmpty());

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) env.remove(QLatin1String(v));
    for (const QString& kv : weston.session_env()) {
        const qsizetype eq = kv.indexOf(u'=');
        if (eq == kv.size() - 1)
            env.remove(kv.left(eq));
        else
            env.insert(kv.left(eq), kv.mid(eq + 1));
    }
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    // Mesa's EGL driver is unloaded before the leak check; a full stack still
    // names it for tests/lsan.supp.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=0"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(fixtures::exe(), {clip});
    ASSERT_TRUE(app.waitForStarted(10000));

    // weston gives a new window the keyboard. Ctrl+C does nothing until the
    // clip is open, so it is pressed again until a copy appears (a deadline
    // against a hang, not a speed check).
    const QString cache = home.path() + QStringLiteral("/.cache/morvane");
    const auto press = [&] {
        return fixtures::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+c")}, 20000, {},
                             {QStringLiteral("DISPLAY=") + weston.x_display()})
                   .code == 0;
    };
    bool copied = false;
    for (int i = 0; i < 40 && !copied && app.state() == QProcess::Running; ++i) {
        ASSERT_TRUE(press());
        copied = fixtures::wait_until([&] { return !copied_gifs(cache).isEmpty(); }, 3000);
    }
    ASSERT_TRUE(copied) << "no GIF was copied";
    const QString gif = QDir(cache).filePath(copied_gifs(cache).first());

    // The copy reaches the clipboard once the program has handed it over.
    QByteArray uris;
    EXPECT_TRUE(fixtures::wait_until(
        [&] {
            const auto r =
                fixtures::run(QStringLiteral("wl-paste"),
                              {QStringLiteral("--no-newline"), QStringLiteral("-t"), QStringLiteral("text/uri-list")},
                              20000, {}, weston.session_env());
            uris = r.out.trimmed();
            return r.code == 0 && QUrl::fromEncoded(uris).toLocalFile() == gif;
        },
        30000))
        << uris.constData() << " instead of " << gif.toStdString();
    const auto types =
        fixtures::run(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")}, 20000, {}, weston.session_env());
    EXPECT_FALSE(types.out.contains("image/")) << types.out.constData();

    app.terminate();
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

}  // namespace
