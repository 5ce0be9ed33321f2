// The window's side of the preview proxy and the timeline thumbnails, on the
// real window with real clips.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <set>

#include "clip_support.h"

#include "common/textfmt.h"
#include "fixtures/oriented.h"
#include "media/cache.h"
#include "media/media.h"
#include "media/proxy.h"
#include "media/thumbs.h"
#include "settings/i18n.h"
#include "settings/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

using app_test::ClipTest;
using app_test::code_of;

// 1280x720, 25 fps, 400 frames of H.264 with B-frames and a key frame every
// 25 (KEY); frame N shows N mod 256 in eight wide black or white bands (see
// fixtures::frame_code_number).
constexpr int KEY = 25;
QString coded_720p() {
    return fixtures::generated(
        QStringLiteral("feed_code_720p.mp4"),
        {QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("color=c=black:s=64x36:r=25,geq=lum='16+219*mod(floor(N/pow(2,floor(X/8))),2)'"
                        ":cb=128:cr=128,scale=1280:720:flags=neighbor"),
         QStringLiteral("-frames:v"),
         QStringLiteral("400"),
         QStringLiteral("-c:v"),
         QStringLiteral("libx264"),
         QStringLiteral("-crf"),
         QStringLiteral("12"),
         QStringLiteral("-g"),
         QString::number(KEY),
         QStringLiteral("-keyint_min"),
         QString::number(KEY),
         QStringLiteral("-sc_threshold"),
         QStringLiteral("0"),
         QStringLiteral("-bf"),
         QStringLiteral("2"),
         QStringLiteral("-pix_fmt"),
         QStringLiteral("yuv420p")});
}

class FeedTest : public ClipTest {
protected:
    morvane::ui::MediaFeed& feed() { return w->feed(); }
    morvane::ui::Timeline& tl() { return *w->timeline(); }

    // Loads `path` and waits for its first picture, leaving the proxy build
    // to run (or, with `paused`, held still from the moment loading starts
    // it: the range reaction runs right after, in the same turn).
    bool load(const QString& path, bool paused = false) {
        auto hold = std::make_shared<QMetaObject::Connection>();
        if (paused)
            *hold = QObject::connect(&w->history(), &morvane::ui::TrimHistory::gifChanged, w.get(), [this, hold] {
                feed().pause_proxy();
                QObject::disconnect(*hold);
            });
        shown.clear();
        w->load(path);
        return fixtures::wait_until([&] { return !w->reading() && !shown.empty() && s().open(); }, 60000) &&
               s().info->path == path;
    }
    bool open_with_proxy_paused(const QString& path) { return load(path, true); }
    bool wait_for_proxy() {
        return fixtures::wait_until([&] { return !feed().proxy_path().isEmpty(); }, 300000);
    }
    // The frame tile k of a grid of `step` frames shows: the key frame at or
    // before its middle when cut from the source, its middle frame itself
    // when cut from the all-intra proxy (which a test earlier in this run
    // may have left in the cache).
    int tile_code(int k, double step) {
        const int mid = int((k + 0.5) * step);
        const bool from_proxy = feed().thumb_job() && feed().thumb_job()->path() == feed().proxy_path();
        return (from_proxy ? mid : mid / KEY * KEY) % 256;
    }
    // Waits until no tile around the view lacks a picture.
    bool wait_for_tiles() {
        return fixtures::wait_until(
            [&] {
                const auto* job = feed().thumb_job();
                return !w->feed().thumb_timer().isActive() && job && job->finished() &&
                       tl().missing_thumbs(morvane::ui::Timeline::TILE_AHEAD).empty();
            },
            120000);
    }
};

TEST_F(FeedTest, TheProxySwitchKeepsTheFrameOnScreen) {
    const QString clip = coded_720p();
    ASSERT_TRUE(open_with_proxy_paused(clip));
    ASSERT_NE(feed().proxy_builder(), nullptr);
    EXPECT_LT(tl().build(), 1.0) << "the veil shows while the proxy builds";
    EXPECT_EQ(feed()._view_source(), clip);

    ASSERT_TRUE(seek_and_wait(37));
    const QImage before = view_image();
    ASSERT_EQ(code_of(before), 37);

    shown.clear();
    feed().resume_proxy();
    ASSERT_TRUE(wait_for_proxy());
    const QString proxy = feed().proxy_path();
    EXPECT_EQ(proxy, morvane::media::path_for(clip, morvane::settings::folders().CACHE_DIR));
    EXPECT_EQ(feed()._view_source(), proxy);
    EXPECT_EQ(feed().proxy_builder(), nullptr);
    EXPECT_DOUBLE_EQ(tl().build(), 1.0);
    EXPECT_EQ(int(s().view_pts.size()), s().total);
    // The new engine shows the same frame, from the proxy.
    ASSERT_TRUE(fixtures::wait_until([&] { return !shown.empty(); }, 30000));
    EXPECT_EQ(shown.back(), 37);
    EXPECT_EQ(s().current_frame, 37);
    EXPECT_EQ(code_of(view_image()), 37);
    // Steps decode from the proxy now and still land on the right pictures.
    for (int f : {38, 250, 0}) {
        ASSERT_TRUE(seek_and_wait(f)) << f;
        EXPECT_EQ(code_of(view_image()), f % 256) << f;
    }

    // Loading the unchanged file again takes the proxy at once, without a build.
    ASSERT_TRUE(load(clip));
    ASSERT_TRUE(wait_for_proxy());
    EXPECT_EQ(feed().proxy_path(), proxy);
    EXPECT_EQ(feed().proxy_builder(), nullptr);
    EXPECT_DOUBLE_EQ(tl().build(), 1.0);
}

TEST_F(FeedTest, PlaybackPicksUpAgainOnTheProxy) {
    const QString clip = coded_720p();
    // A file of its own, so no proxy of it exists yet.
    const QString copy = QDir(morvane::settings::folders().HOME_DIR).filePath(QStringLiteral("play_copy.mp4"));
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(clip, copy));
    ASSERT_TRUE(open_with_proxy_paused(copy));
    ASSERT_NE(feed().proxy_builder(), nullptr);
    pb().toggle_play();
    ASSERT_TRUE(pb().playing);
    feed().resume_proxy();
    ASSERT_TRUE(wait_for_proxy());
    // Stopped for the switch, then playing again on the new engine.
    ASSERT_TRUE(fixtures::wait_until([&] { return pb().playing; }, 10000));
    const int from = s().current_frame;
    shown.clear();
    ASSERT_TRUE(fixtures::wait_until([&] { return shown.size() >= 3; }, 30000));
    EXPECT_GT(shown.back(), from);
    if (pb().playing) pb().toggle_play();  // the play button stops it
}

TEST_F(FeedTest, SourcesThatNeedNoProxyOrCannotUseOne) {
    // A small intra-only source is cheap to scrub: no build, the indicator full at once.
    const QString prores = fixtures::prores(0);
    ASSERT_TRUE(load(prores));
    EXPECT_EQ(feed().proxy_builder(), nullptr);
    EXPECT_DOUBLE_EQ(tl().build(), 1.0);
    EXPECT_EQ(feed()._view_source(), prores);

    // A "proxy" with another frame count is never used: frame numbers would
    // name other pictures. Nor is one that does not exist.
    ASSERT_TRUE(open_with_proxy_paused(app_test::coded_clip(120)));
    const QString clip = s().info->path;
    for (const QString& other : {app_test::coded_clip(12), QStringLiteral("/nonexistent/proxy_x.mov")}) {
        feed()._use_proxy(other);
        ASSERT_TRUE(fixtures::wait_until([&] { return !feed().proxy_reading(); }, 30000));
        EXPECT_TRUE(feed().proxy_path().isEmpty()) << other.toStdString();
        EXPECT_EQ(feed()._view_source(), clip);
    }
    // Stopping forgets the build, and a proxy whose frame times are still
    // being read never comes in afterwards (a new load stops it the same way).
    feed()._stop_proxy();
    EXPECT_EQ(feed().proxy_builder(), nullptr);
    const QString good = app_test::coded_clip(120);
    feed()._use_proxy(good);
    EXPECT_TRUE(feed().proxy_reading());
    feed()._stop_proxy();
    EXPECT_FALSE(feed().proxy_reading());
    // The reader ends on its own thread, and what it reported has arrived.
    ASSERT_TRUE(fixtures::wait_until([] { return fixtures::threads_named("morvane-read") == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(feed().proxy_path().isEmpty());
    EXPECT_EQ(feed()._view_source(), clip);
    // The same file read to the end does come in: the case above failed for the stop alone.
    feed()._use_proxy(good);
    ASSERT_TRUE(wait_for_proxy());
    EXPECT_EQ(feed().proxy_path(), good);
}

TEST_F(FeedTest, ThumbnailsComeFromTheMiddleOfTheViewOutwards) {
    ASSERT_TRUE(open_with_proxy_paused(coded_720p()));
    ASSERT_TRUE(wait_for_tiles());
    // Zoomed in around frame 200: the view, then a view width on each side.
    pb().seek(200);
    w->history()._apply_zoom(4.0);
    ASSERT_TRUE(w->feed().thumb_timer().isActive());
    ASSERT_TRUE(fixtures::wait_until([&] { return !w->feed().thumb_timer().isActive(); }, 10000));
    const auto* job = feed().thumb_job();
    ASSERT_NE(job, nullptr);
    const double step = tl().tile_step(tl().thumb_count());
    const double centre = tl().view_start() + tl().view_len() / 2.0;
    const auto [v0, v1] = tl().tile_span(0);
    const auto [a0, a1] = tl().tile_span(morvane::ui::Timeline::TILE_AHEAD);
    ASSERT_LT(a0, v0);
    ASSERT_GT(a1, v1);
    // Every tile of the grid around the view is asked for once, nearest the
    // middle first, so the visible ones come before those ahead.
    std::set<int> asked;
    double last = -1;
    for (const auto& j : job->jobs()) {
        const double d = std::abs((j.tile + 0.5) * step - centre);
        EXPECT_GE(d + 1e-9, last) << "tile " << j.tile;
        last = d;
        EXPECT_NEAR(j.secs, (j.tile + 0.5) * step / 25.0, 1e-9);
        asked.insert(j.tile);
    }
    for (int k = a0; k <= a1; ++k) EXPECT_TRUE(asked.count(k)) << "tile " << k;
    EXPECT_EQ(int(asked.size()), a1 - a0 + 1);
    // No tile whose middle lies in the view comes after one whose middle lies outside it.
    const auto in_view = [&](int k) {
        const double m = (k + 0.5) * step;
        return m >= tl().view_start() && m <= tl().view_start() + tl().view_len();
    };
    bool outside_seen = false;
    for (const auto& j : job->jobs()) {
        if (!in_view(j.tile))
            outside_seen = true;
        else
            EXPECT_FALSE(outside_seen) << "visible tile " << j.tile << " after one ahead of the view";
    }

    ASSERT_TRUE(wait_for_tiles());
    for (int k = a0; k <= a1; ++k) {
        const auto it = tl().thumbs().find(k);
        ASSERT_NE(it, tl().thumbs().end()) << k;
        EXPECT_EQ(it->second.height(), morvane::ui::Timeline::STRIP_H);
        EXPECT_EQ(code_of(it->second), tile_code(k, step)) << "tile " << k;
    }

    // Panning back and forth over tiles already shown starts nothing new.
    const auto* same = feed().thumb_job();
    w->history()._apply_zoom(4.0);
    feed()._start_thumbs();
    EXPECT_EQ(feed().thumb_job(), same);
}

TEST_F(FeedTest, AChangedGridReplacesAJobStillRunning) {
    ASSERT_TRUE(open_with_proxy_paused(coded_720p()));
    w->history()._apply_zoom(3.0);
    feed()._start_thumbs();
    const auto* first = feed().thumb_job();
    ASSERT_NE(first, nullptr);
    const std::set<int> tiles = feed().thumb_tiles();
    // A little further out: another step, so the job's pictures would be of
    // other frames even where the tile numbers are the same.
    w->history()._apply_zoom(2.5);
    feed()._start_thumbs();
    const auto* second = feed().thumb_job();
    ASSERT_NE(second, nullptr);
    // Every tile now missing was handed to the first job...
    for (const auto& j : second->jobs()) ASSERT_TRUE(tiles.count(j.tile)) << "tile " << j.tile;
    // ...which still cut the old grid: a new one takes its place.
    EXPECT_NE(second, first);
    const double step = tl().tile_step(tl().thumb_count());
    for (const auto& j : second->jobs()) EXPECT_NEAR(j.secs, (j.tile + 0.5) * step / 25.0, 1e-9);
    ASSERT_TRUE(wait_for_tiles());
    for (const auto& [k, img] : tl().thumbs()) EXPECT_EQ(code_of(img), tile_code(k, step)) << "tile " << k;
}

TEST_F(FeedTest, ThumbnailsOfAFileThatCannotBeReadLeaveTheStripEmpty) {
    ASSERT_TRUE(open_with_proxy_paused(app_test::coded_clip(120)));
    ASSERT_TRUE(wait_for_tiles());
    ASSERT_FALSE(tl().thumbs().empty());
    // The file goes away under the window: the next pass finds nothing to show, and says nothing.
    s().info->path = QStringLiteral("/nonexistent/clip.mp4");
    w->history()._apply_zoom(3.0);
    feed()._start_thumbs();
    ASSERT_TRUE(fixtures::wait_until([&] { return feed().thumb_job() && feed().thumb_job()->finished(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(tl().thumbs().empty());
    EXPECT_TRUE(alerts.texts.isEmpty());
}

// Rotated and mirrored sources: tiles and the proxy's pictures come out upright.
class TurnedFeedTest : public FeedTest, public ::testing::WithParamInterface<fixtures::TurnedClip> {};

TEST_P(TurnedFeedTest, ThumbnailsAndProxyFramesAreUpright) {
    const fixtures::TurnedClip& c = GetParam();
    ASSERT_TRUE(load(c.path()));
    ASSERT_TRUE(wait_for_proxy());
    ASSERT_TRUE(wait_for_tiles());
    ASSERT_FALSE(tl().thumbs().empty());
    const QSize upright = c.turns % 2 ? QSize(64, 96) : QSize(96, 64);
    for (const auto& [k, img] : tl().thumbs()) {
        EXPECT_EQ(fixtures::red_corner(img), c.corner) << "tile " << k;
        EXPECT_EQ(img.width(), morvane::media::tile_width(upright.width(), upright.height(), img.height()));
    }
    // Tiles asked for now come from the proxy, upright too.
    tl().mark_thumbs(tl().thumb_count() + 1);
    feed()._start_thumbs();
    ASSERT_NE(feed().thumb_job(), nullptr);
    EXPECT_EQ(feed().thumb_job()->path(), feed().proxy_path());
    ASSERT_TRUE(wait_for_tiles());
    for (const auto& [k, img] : tl().thumbs()) EXPECT_EQ(fixtures::red_corner(img), c.corner) << "proxy tile " << k;
    ASSERT_TRUE(seek_and_wait(4));
    EXPECT_EQ(fixtures::red_corner(view_image()), c.corner);
    EXPECT_EQ(view_image().width() > view_image().height(), upright.width() > upright.height());
}

// The cache budget at loading: a proxy that cannot fit is not built and the
// preview stays on the source, with a notice; one that fits after removing
// older files is built, the files in use (the board's, the clipboard's)
// spared however old they are.
class BudgetFeedTest : public FeedTest {
protected:
    void SetUp() override {
        FeedTest::SetUp();
        QObject::connect(&feed(), &morvane::ui::MediaFeed::notice, w.get(),
                         [this](const QString& text) { notices << text; });
        // The files earlier tests left weigh on the budget: each case starts from an empty cache.
        QDir().mkpath(cache());
        for (const QString& f : QDir(cache()).entryList(QDir::Files | QDir::Hidden))
            if (morvane::media::cache::removable(f)) QFile::remove(QDir(cache()).filePath(f));
    }
    void TearDown() override {
        morvane::settings::set("cache_budget_mb", morvane::media::cache::DEFAULT_BUDGET_MB);
        FeedTest::TearDown();
    }
    static QString cache() { return morvane::settings::folders().CACHE_DIR; }
    // A cache file of `mb` megabytes, last changed `hours_ago` hours ago.
    static QString put(const QString& name, int mb, int hours_ago) {
        const QString path = QDir(cache()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(qsizetype(mb) * morvane::media::cache::MB, 'x'));
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600LL * hours_ago),
                                  QFileDevice::FileModificationTime));
        return QFileInfo(path).absoluteFilePath();
    }
    // A fresh clip, so that no proxy of an earlier test is in the cache.
    QString fresh_clip() {
        const QString clip = coded_720p();
        QFile::remove(morvane::media::path_for(clip, cache()));
        return clip;
    }

    QStringList notices;
};

TEST_F(BudgetFeedTest, AProxyOverTheBudgetIsNotBuilt) {
    const qint64 need = morvane::media::estimate_bytes(1280, 720, 400);
    morvane::settings::set("cache_budget_mb", double(need / 2) / morvane::media::cache::MB);
    const QString clip = fresh_clip();
    const QString kept = put(QStringLiteral("kept.gif"), 1, 20);
    ASSERT_TRUE(load(clip));
    EXPECT_EQ(feed().proxy_builder(), nullptr);
    EXPECT_DOUBLE_EQ(tl().build(), 1.0);
    EXPECT_EQ(feed()._view_source(), clip);
    EXPECT_TRUE(QFileInfo::exists(kept)) << "nothing is removed for a proxy that could not fit anyway";
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(morvane::human_size(need))) << notices[0].toStdString();
    // The preview decodes the source.
    ASSERT_TRUE(seek_and_wait(37));
    EXPECT_EQ(code_of(view_image()), 37);
    EXPECT_FALSE(QFileInfo::exists(morvane::media::path_for(clip, cache())));
}

TEST_F(BudgetFeedTest, LoadingMakesRoomOldestFirstSparingTheFilesInUse) {
    const qint64 need = morvane::media::estimate_bytes(1280, 720, 400);
    // Room for the proxy once the two oldest free files are gone, not before.
    const qint64 mb = morvane::media::cache::MB;
    morvane::settings::set("cache_budget_mb", double((need + mb - 1) / mb + 6));
    const QString clip = fresh_clip();
    const QString oldest = put(QStringLiteral("oldest.gif"), 1, 20);
    const QString old_proxy = put(QStringLiteral("proxy_0123456789abcdef.mov"), 3, 10);
    const QString on_board = put(QStringLiteral("on board.gif"), 2, 22);
    const QString on_clipboard = put(QStringLiteral("on clipboard.gif"), 2, 22);
    const QString newest = put(QStringLiteral("newest.gif"), 1, 1);
    w->board().add_clip(on_board, QStringLiteral("spec"));
    s().clip_file = on_clipboard;

    ASSERT_TRUE(open_with_proxy_paused(clip));
    EXPECT_NE(feed().proxy_builder(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(oldest));
    EXPECT_FALSE(QFileInfo::exists(old_proxy));
    EXPECT_TRUE(QFileInfo::exists(on_board));
    EXPECT_TRUE(QFileInfo::exists(on_clipboard));
    EXPECT_TRUE(QFileInfo::exists(newest)) << "no more is removed than the proxy needs";
    EXPECT_TRUE(notices.isEmpty());
    feed().resume_proxy();
    ASSERT_TRUE(wait_for_proxy());
    EXPECT_LE(morvane::media::cache::usage(cache()).used,
              morvane::media::cache::budget_bytes(morvane::settings::get_number("cache_budget_mb", 0), -1, 0));

    // The start-up sweep brings a cache that is over a lowered budget back
    // within it, sparing the proxy in use.
    morvane::settings::set("cache_budget_mb", 1);
    feed()._sweep_cache();
    EXPECT_TRUE(QFileInfo::exists(feed().proxy_path()));
    EXPECT_TRUE(QFileInfo::exists(on_board));
    EXPECT_TRUE(QFileInfo::exists(on_clipboard));
    EXPECT_FALSE(QFileInfo::exists(newest));
}

// A disk that fills while the proxy builds: one notice, in the interface
// language, however many builds fail; no part file; the preview stays on the
// source. In a child process whose home sits on a small disk of its own.
TEST(FeedFullDisk, AFullDiskIsToldOnceAndThePreviewStaysOnTheSource) {
    coded_720p();  // made here: the child's disk has no room for fixtures
    const fixtures::Run r =
        fixtures::run_on_small_disk(QStringLiteral("FeedFullDiskChild.*"), 48 * 1024 * 1024, 64 * 1024);
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test")) << r.out.toStdString();
}

class FeedFullDiskChild : public BudgetFeedTest {};

TEST_F(FeedFullDiskChild, Build) {
    const QString disk = fixtures::small_disk();
    if (disk.isEmpty()) GTEST_SKIP() << "runs only as the child of FeedFullDisk";
    ASSERT_TRUE(cache().startsWith(disk)) << cache().toStdString();
    const QString clip = coded_720p();
    ASSERT_TRUE(open_with_proxy_paused(clip));
    ASSERT_NE(feed().proxy_builder(), nullptr);
    if (!fixtures::small_disk_capped()) fixtures::fill_disk(cache());
    feed().resume_proxy();
    ASSERT_TRUE(fixtures::wait_until([&] { return !notices.isEmpty(); }, 120000));
    const QString want = morvane::i18n::t("cache.disk_full", {{"folder", QDir::toNativeSeparators(cache())}});
    EXPECT_EQ(notices, QStringList{want});
    EXPECT_DOUBLE_EQ(tl().build(), 1.0);
    EXPECT_TRUE(feed().proxy_path().isEmpty());
    EXPECT_EQ(feed()._view_source(), clip);
    EXPECT_EQ(QDir(cache()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList{});
    ASSERT_TRUE(seek_and_wait(37));
    EXPECT_EQ(code_of(view_image()), 37);

    // The next load fails the same way (or finds no room at all): nothing more is said.
    ASSERT_TRUE(load(clip));
    ASSERT_TRUE(
        fixtures::wait_until([&] { return !feed().proxy_builder() || feed().proxy_builder()->finished(); }, 120000));
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(QDir(cache()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Clips, TurnedFeedTest, ::testing::ValuesIn(fixtures::TURNED_CLIPS), [](const auto& info) {
    QString n = QString::fromLatin1(info.param.name);
    n.replace(QLatin1Char(' '), QLatin1Char('_'));
    return n.toStdString();
});

}  // namespace

MORVANE_WIDGETS_TEST_MAIN
