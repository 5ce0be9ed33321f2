// Shutting the preview decode engine down: from the GUI thread without
// waiting, in the middle of a decode, with an input that never opened, and
// by the process quitting while an engine still decodes.
#include "media/playback.h"

#include "playback_support.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <cstdlib>

using namespace playback_test;
using morvane::media::probe_pts;

namespace {

const char* CHILD_ENV = "MORVANE_PLAYBACK_EXIT_CHILD";

}  // namespace

TEST(PlaybackShutdown, InputThatCannotBeOpenedProducesNothing) {
    const QString paths[] = {
        QStringLiteral("/nonexistent/clip.mp4"),
        fixtures::media(QStringLiteral("audio_only_opus.mp4")),  // no video stream
    };
    for (const QString& path : paths) {
        PlaybackEngine e(path, {}, 25.0, 320, 240);
        e.start();
        ASSERT_TRUE(wait_until([&] { return e.finished(); })) << path.toStdString();
        e.seek(3);
        e.play();
        e.set_scrub(true);
        e.shutdown();
        EXPECT_TRUE(e.frames().empty());
        EXPECT_FALSE(e.eof());
    }
}

TEST(PlaybackShutdown, InTheMiddleOfADecode) {
    const QString path = gop250_clip();
    const auto table = probe_pts(path);
    // Frame 249 needs the whole key-frame interval decoded.
    PlaybackEngine e(path, table, 25.0, 320, 240);
    e.start();
    e.seek(249, true);
    ASSERT_TRUE(wait_until([&] { return e.caught_up(); }));  // the decode is under way
    e.shutdown();
    e.shutdown();  // twice is harmless
    ASSERT_TRUE(wait_until([&] { return e.finished(); }));
    // After the stop nothing more arrives: at most what was already queued.
    EXPECT_LE(e.frames().size(), PlaybackEngine::QUEUE_SIZE);
}

// Engines dropped while their threads decode: each thread finishes on its
// own shared state (the sanitizer build watches for use after free).
TEST(PlaybackShutdown, DroppedWhileDecoding) {
    const QString path = gop250_clip();
    const auto table = probe_pts(path);
    for (int i = 0; i < 4; ++i) {
        auto e = std::make_unique<PlaybackEngine>(path, table, 25.0, 320, 240);
        e->start();
        e->set_scrub(i % 2 == 1);
        e->seek(200 + i, true);
        if (i >= 2) {
            ASSERT_TRUE(wait_until([&] { return e->caught_up(); }));  // dropped mid-decode
        }
        e.reset();
    }
    // One that was never started, and one that stops before it starts.
    { PlaybackEngine idle(path, table, 25.0, 320, 240); }
    PlaybackEngine early(path, table, 25.0, 320, 240);
    early.shutdown();
    early.start();
    EXPECT_TRUE(early.finished());
}

// The process quits while an engine decodes: the engine left alive, a static
// engine destroyed at exit, or one shut down just before exit. The child is
// this test program itself, running only the test below.
TEST(PlaybackShutdown, ProcessQuitsWhileAnEngineRuns) {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    ASSERT_FALSE(self.isEmpty());
    gop250_clip();  // made here, not in the children
    for (const char* mode : {"leak", "static", "shutdown"}) {
        const auto r = fixtures::run(self, {QStringLiteral("--gtest_filter=PlaybackExitChild.*")}, 120000, {},
                                     {QStringLiteral("%1=%2").arg(QLatin1String(CHILD_ENV), QLatin1String(mode))});
        EXPECT_EQ(r.code, 0) << mode << "\n" << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Sanitizer")) << mode << "\n" << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("FAILED")) << mode << "\n" << r.out.toStdString();
    }
}

TEST(PlaybackExitChild, DecodeThenExit) {
    const char* mode = std::getenv(CHILD_ENV);
    if (!mode) GTEST_SKIP() << "runs only as the child of ProcessQuitsWhileAnEngineRuns";
    const QString path = gop250_clip();
    const auto table = probe_pts(path);
    const std::string m = mode;
    PlaybackEngine* e = nullptr;
    if (m == "static") {
        static PlaybackEngine kept(path, table, 25.0, 320, 240);
        e = &kept;
    } else {
        e = new PlaybackEngine(path, table, 25.0, 320, 240);  // never deleted: alive at exit
    }
    e->start();
    const int gen = e->seek(240, true);
    ASSERT_TRUE(wait_frame(*e, gen));  // playing on, queue filling
    e->seek(249, true);                // a long decode under way at exit
    ASSERT_TRUE(wait_until([&] { return e->caught_up(); }));
    if (m == "shutdown") e->shutdown();
    std::exit(0);
}
