// Preview proxy: builder runs checked with ffprobe, pause and cancel, the
// cache sweep and the proxy file names.
#include "media/proxy.h"
#include "common/ffmpeg.h"
#include "common/threads.h"
#include "fixtures/fixtures.h"
#include "media/media.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <memory>

using namespace morvane;
using namespace morvane::media;

namespace {

// Builds the ffmpeg arguments that read a synthetic lavfi source and stop after `frames` video
// frames; callers append the encoder options after them.
QStringList lavfi(const QString& source, int frames) {
    return {QStringLiteral("-f"),        QStringLiteral("lavfi"), QStringLiteral("-i"), source,
            QStringLiteral("-frames:v"), QString::number(frames)};
}

// 60 frames at 30000/1001 fps, with B-frames.
QString clip_2997() {
    // 60 frames at the NTSC rate, so each source frame lasts 1001/30000 s and the proxy has to
    // move its stamps onto the whole 1/30 s grid; `-bf 2` asks x264 for B-frames, so the stored
    // order can differ from the shown order.
    QStringList a = lavfi(QStringLiteral("testsrc2=size=320x240:rate=30000/1001"), 60);
    a << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast")
      << QStringLiteral("-bf") << QStringLiteral("2") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    // The fixture is looked up by this name, so a clip made with other arguments needs a name of
    // its own.
    return fixtures::generated(QStringLiteral("proxy_src_2997.mp4"), a);
}

QString clip_prores(int w, int h) {
    // Three frames are enough: the ProRes tests look only at the stream's size, codec and frame
    // count.
    QStringList a = lavfi(QStringLiteral("testsrc2=size=%1x%2:rate=25").arg(w).arg(h), 3);
    a << QStringLiteral("-c:v") << QStringLiteral("prores_ks") << QStringLiteral("-profile:v") << QStringLiteral("3");
    // The size is part of the name, so the 1920×1080 and 1024×576 sources are two separate fixture
    // files.
    return fixtures::generated(QStringLiteral("proxy_src_prores_%1x%2.mov").arg(w).arg(h), a);
}

// Runs ffprobe with only errors logged and JSON output. A non-zero exit is recorded with EXPECT
// rather than ASSERT, because ASSERT cannot return from a function with a result. Output that is
// not valid JSON gives an empty object, so the callers' field checks fail instead of crashing.
QJsonObject ffprobe(const QStringList& args) {
    QStringList a{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json")};
    a << args;
    const fixtures::Run r = fixtures::run(QStringLiteral("ffprobe"), a);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
}

QJsonObject video_stream(const QString& path) {
    // `-count_frames` makes ffprobe decode the whole stream, which is what fills `nb_read_frames`;
    // without it the frame-count comparisons would find no value.
    const QJsonObject o = ffprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                   QStringLiteral("-count_frames"), QStringLiteral("-show_streams"), path});
    // With no video stream the array is empty, `at(0)` yields an undefined value and the result is
    // an empty object.
    return o.value(QStringLiteral("streams")).toArray().at(0).toObject();
}

// Everything a builder reported, in order.
struct Reports {
    QList<std::pair<int, int>> progress;
    QStringList ready;
    QStringList failed;
    QList<qint64> over_budget;
    // Counts the final signals: a build that ends normally should give exactly one, and a
    // cancelled one none.
    int endings() const { return static_cast<int>(ready.size() + failed.size() + over_budget.size()); }
};

class ProxyBuild : public ::testing::Test {
protected:
    // Raising the FFmpeg log level to errors keeps the test output short; the ASSERT stops the
    // test before any builder writes into a temporary folder that failed to be made.
    void SetUp() override {
        fixtures::ensure_app();
        av_log_set_level(AV_LOG_ERROR);
        ASSERT_TRUE(_dir.isValid());
    }

    std::shared_ptr<ProxyBuilder> make(const QString& source, const QString& dst, int total, qint64 limit = 0) {
        // Each lambda is connected with `_ctx` as its context object, so the slot runs on the test
        // thread. A signal emitted on the builder's thread is queued there and is only seen once
        // the event loop runs; that is why `finish` processes events.
        auto b = make_shared_job<ProxyBuilder>(source, dst, total, limit);
        QObject::connect(b.get(), &ProxySignals::over_budget, &_ctx,
                         [this](qint64 need) { _reports.over_budget.append(need); });
        QObject::connect(b.get(), &ProxySignals::progress, &_ctx, [this](int d, int t) {
            _reports.progress.append({d, t});
        });
        QObject::connect(b.get(), &ProxySignals::ready, &_ctx, [this](const QString& p) { _reports.ready.append(p); });
        QObject::connect(b.get(), &ProxySignals::failed, &_ctx,
                         [this](const QString& t) { _reports.failed.append(t); });
        return b;
    }

    // Waits for the job's thread to end and for its queued reports to arrive.
    void finish(const std::shared_ptr<ProxyBuilder>& b) {
        // `finished()` can turn true while the last signals still sit in the event queue; the
        // single `processEvents` call delivers the ones posted before it.
        ASSERT_TRUE(fixtures::wait_until([&] { return b->finished(); }));
        QCoreApplication::processEvents();
    }

    QString dst() const { return _dir.filePath(QStringLiteral("proxy_test.mov")); }
    QStringList leftovers() const {
        // `.part` files are the builder's unfinished output; `QDir::Hidden` also catches them when
        // their name starts with a dot.
        return QDir(_dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir _dir;
    QObject _ctx;
    Reports _reports;
};

// Sums the context switches and processor ticks of every thread of this
// process with the given name (threads a job starts inherit its name).
struct ThreadUse {
    int threads = 0;
    long long switches = 0;
    long long ticks = 0;
};

// Threads are matched by the name in `comm`. The kernel keeps at most 15 characters there, and
// "morvane-proxy" fits. Voluntary and involuntary switches are summed from `status`.
ThreadUse thread_use(const QByteArray& name) {
    ThreadUse u;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        // A thread can end between the directory listing and this read; the failed open then just
        // skips it.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
        ++u.threads;
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                    u.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray s = stat.readAll();
            // Fields after the ")" that closes the name: state is field 3, utime 14, stime 15.
            const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
            if (f.size() > 12) u.ticks += f[11].toLongLong() + f[12].toLongLong();
        }
    }
    return u;
}

// Waits until the builder's threads are parked: watched over 150 ms, they make
// no context switch and use no processor tick (a polling loop would keep
// waking up). A busy machine only makes this take longer.
bool parked() {
    // `before` starts at zero. On the first round `still` holds only if the threads have made no
    // switch and used no tick at all, so that round normally just records a baseline. Each later
    // round compares against the sample taken at least 150 ms earlier.
    ThreadUse before;
    return fixtures::wait_until(
        [&] {
            const ThreadUse now = thread_use("morvane-proxy");
            // `threads > 0` keeps a builder whose threads have not started yet, or that has
            // already ended, from passing as parked.
            const bool still = now.threads > 0 && now.switches == before.switches && now.ticks == before.ticks;
            before = now;
            QThread::msleep(150);
            return still;
        },
        30000);
}

}  // namespace

TEST(ProxyRules, WorkerThreadsLeaveFourCoresToThePreview) {
    // Each case is the processor count less four, held between 1 and 6: 6 gives 2, 8 gives 4 and
    // 10 gives 6. Counts of 64, 5, 0 and -1 are clamped to 6, 1, 1 and 1.
    const std::pair<int, int> cases[] = {{0, 1}, {-1, 1}, {2, 1}, {5, 1}, {6, 2}, {8, 4}, {10, 6}, {64, 6}};
    for (const auto& [cpus, want] : cases) EXPECT_EQ(worker_threads(cpus), want) << cpus << " processors";
    // The form without an argument uses this machine's count, so only the bounds can be checked.
    EXPECT_GE(worker_threads(), 1);
    EXPECT_LE(worker_threads(), 6);
}

TEST(ProxyRules, ShouldBuildSkipsOnlyNarrowIntraSources) {
    // Intra-only codecs up to 1100 pixels wide are skipped, and 1101 already builds. Other codecs
    // build at any width, and an unknown codec with width 0 builds as well.
    const struct {
        int width;
        const char* codec;
        bool build;
    } cases[] = {
        {1920, "prores", true}, {1024, "prores", false},  {1100, "dnxhd", false},
        {1101, "mjpeg", true},  {640, "rawvideo", false}, {720, "v210", false},
        {1280, "cfhd", true},   {640, "h264", true},      {0, "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(should_build(c.width, QString::fromLatin1(c.codec)), c.build) << c.width << " " << c.codec;
}

TEST(ProxyRules, ProbedProResSourcesDecideTheBuild) {
    // Checks that the codec name a real probe reports is spelled the way `should_build` expects
    // it.
    EXPECT_TRUE(should_build(probe(clip_prores(1920, 1080)).width, probe(clip_prores(1920, 1080)).codec));
    const MediaInfo small = probe(clip_prores(1024, 576));
    EXPECT_EQ(small.codec, QStringLiteral("prores"));
    EXPECT_FALSE(should_build(small.width, small.codec));
}

TEST(ProxyRules, PathForAFileThatCannotBeReadHashesThePathAlone) {
    // The first 16 hex digits of sha1("/nonexistent/clip one.mov"), from sha1sum.
    EXPECT_EQ(path_for(QStringLiteral("/nonexistent/clip one.mov"), QStringLiteral("/cache")),
              QStringLiteral("/cache/proxy_ada1bccb417fb9ed.mov"));
}

TEST(ProxyRules, PathForFollowsTheSourceFileState) {
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("clip.mp4"));
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    const QString cache = dir.filePath(QStringLiteral("cache"));

    const QString first = path_for(src, cache);
    EXPECT_THAT(
        first.toStdString(),
        ::testing::MatchesRegex(QDir(cache).filePath(QStringLiteral("proxy_[0-9a-f]{16}\\.mov")).toStdString()));
    EXPECT_EQ(path_for(src, cache), first) << "an unchanged file keeps its proxy";

    // `setFileTime` works only on an open file, hence the reopen. Moving the modification time
    // back 5 s must change the name even though the content is unchanged.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QFileInfo(src).lastModified().addSecs(-5), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_NE(path_for(src, cache), first) << "a touched file needs a new proxy";

    const QString cwd = QDir::currentPath();
    // EXPECT rather than ASSERT on the next line, so the working folder is always restored and
    // later tests are not affected.
    QDir::setCurrent(dir.path());
    EXPECT_EQ(path_for(QStringLiteral("clip.mp4"), cache), path_for(src, cache)) << "relative paths count as absolute";
    QDir::setCurrent(cwd);
}

TEST(ProxyRules, SweepDeletesPlainFilesOlderThanADay) {
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* name;
        int hours_old;
        bool kept;
    } files[] = {
        {"proxy_old.mov", 25, false}, {"preview.gif", 23, true}, {".hidden_old", 30, false}, {"fresh.gif", 0, true}};
    // Files 25 h and 30 h old go and those 23 h and 0 h old stay, so two are deleted. The hidden
    // one shows that dot files are swept too.
    for (const auto& c : files) {
        QFile f(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();  // a later flush would set the time again
        ASSERT_TRUE(f.setFileTime(now.addSecs(-3600LL * c.hours_old), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("old_folder")));
    // A named pipe is no plain file, however old.
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("old_pipe")));
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    // `utimensat` sets the access and modification times to 30 h ago. QFile could not be used
    // here, because opening a FIFO for writing blocks until a reader appears.
    const timespec old_times[2] = {{now.toSecsSinceEpoch() - 30 * 3600, 0}, {now.toSecsSinceEpoch() - 30 * 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, pipe.constData(), old_times, 0), 0);

    EXPECT_EQ(sweep_cache(dir.path(), now), 2);
    for (const auto& c : files)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.name))), c.kept) << c.name;
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("old_folder")))) << "only plain files go";
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("old_pipe")))) << "only plain files go";
    // A missing cache folder is not an error: nothing is deleted and the count is 0.
    EXPECT_EQ(sweep_cache(dir.filePath(QStringLiteral("missing")), now), 0);
}

TEST_F(ProxyBuild, NtscSourceGivesWholeRateStampsAndTheSameFrames) {
    const QString src = clip_2997();
    auto b = make(src, dst(), 60);
    b->start();
    finish(b);

    ASSERT_EQ(_reports.failed, QStringList());
    ASSERT_EQ(_reports.ready, QStringList{dst()});
    EXPECT_TRUE(leftovers().isEmpty());
    // Progress comes every 50 frames, so a 60-frame build reports once, at 50 of 60.
    EXPECT_EQ(_reports.progress, (QList<std::pair<int, int>>{{50, 60}}));

    const QJsonObject in = video_stream(src);
    const QJsonObject out = video_stream(dst());
    EXPECT_EQ(out.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(out.value(QStringLiteral("width")).toInt(), 320);
    EXPECT_EQ(out.value(QStringLiteral("height")).toInt(), 240);
    EXPECT_EQ(out.value(QStringLiteral("pix_fmt")).toString(), QStringLiteral("yuv420p"));
    EXPECT_EQ(out.value(QStringLiteral("nb_read_frames")).toString(),
              in.value(QStringLiteral("nb_read_frames")).toString());

    // Every packet a key frame, stamped k/30 s for k = 0, 1, 2, ...
    const QStringList tb = out.value(QStringLiteral("time_base")).toString().split(u'/');
    ASSERT_EQ(tb.size(), 2);
    // A pts lies on the 1/30 s grid when pts·num·30 is divisible by den. For example, with a time
    // base of 1/15360, pts 512 gives 512·30/15360 = 1, frame 1.
    const long long tb_num = tb[0].toLongLong(), tb_den = tb[1].toLongLong();
    const QJsonArray packets = ffprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                        QStringLiteral("-show_entries"), QStringLiteral("packet=pts,flags"), dst()})
                                   .value(QStringLiteral("packets"))
                                   .toArray();
    ASSERT_EQ(packets.size(), 60);
    QList<long long> stamps;
    for (const QJsonValue& p : packets) {
        const QJsonObject o = p.toObject();
        EXPECT_TRUE(o.value(QStringLiteral("flags")).toString().startsWith(u'K'));
        const long long pts = o.value(QStringLiteral("pts")).toInteger();
        EXPECT_EQ(pts * tb_num * 30 % tb_den, 0) << "pts " << pts << " is not on the 1/30 grid";
        stamps.append(pts * tb_num * 30 / tb_den);
    }
    // After sorting, the stamps must be exactly 0 to 59, which rules out gaps, duplicates and an
    // offset start.
    std::sort(stamps.begin(), stamps.end());
    for (int k = 0; k < stamps.size(); ++k) EXPECT_EQ(stamps[k], k);
    EXPECT_EQ(probe_pts(dst()).size(), 60u);
}

TEST_F(ProxyBuild, FullHdProResBecomesHalfSize) {
    auto b = make(clip_prores(1920, 1080), dst(), 3);
    b->start();
    finish(b);
    ASSERT_EQ(_reports.ready, QStringList{dst()}) << _reports.failed.join(u'\n').toStdString();
    const QJsonObject out = video_stream(dst());
    // 1920×1080 is halved to 960×540.
    EXPECT_EQ(out.value(QStringLiteral("width")).toInt(), 960);
    EXPECT_EQ(out.value(QStringLiteral("height")).toInt(), 540);
    EXPECT_EQ(out.value(QStringLiteral("nb_read_frames")).toString(), QStringLiteral("3"));
    // Only 3 frames, below the first check at 50, so no progress signal is emitted.
    EXPECT_TRUE(_reports.progress.isEmpty()) << "progress comes every 50 frames";
}

TEST_F(ProxyBuild, OddSizedSourceGivesEvenSides) {
    auto b = make(fixtures::media(QStringLiteral("vp9_161x121_odd.webm")), dst(), 1);
    b->start();
    finish(b);
    ASSERT_EQ(_reports.ready, QStringList{dst()}) << _reports.failed.join(u'\n').toStdString();
    const QJsonObject out = video_stream(dst());
    // 161 wide becomes 160, and the height is scaled by the same ratio and kept even.
    EXPECT_EQ(out.value(QStringLiteral("width")).toInt(), 160);
    EXPECT_EQ(out.value(QStringLiteral("height")).toInt(), 120);  // 121 × 160 / 161 = 120.25
}

TEST_F(ProxyBuild, CancelWhilePausedEndsAndLeavesNothing) {
    // Pausing before `start` holds the builder at its first frame. `parked` then shows that it
    // sleeps rather than polls, and the cancel must still wake it and remove its files.
    auto b = make(clip_2997(), dst(), 60);
    b->pause();
    b->start();
    ASSERT_TRUE(parked()) << "a paused builder keeps using the processor";
    EXPECT_FALSE(b->finished());
    EXPECT_TRUE(_reports.progress.isEmpty());

    b->cancel();
    finish(b);
    EXPECT_EQ(_reports.endings(), 0) << "a cancel ends silently";
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dst()));
}

TEST_F(ProxyBuild, PauseThenResumeCompletes) {
    auto b = make(clip_2997(), dst(), 60);
    b->pause();
    b->start();
    ASSERT_TRUE(parked());
    // Resuming a parked builder must continue the same run through to `ready`.
    b->resume();
    finish(b);
    EXPECT_EQ(_reports.ready, QStringList{dst()});
}

TEST_F(ProxyBuild, UnreadableSourceFailsOnceWithItsErrorKind) {
    // A junk file must give exactly one `failed` report, prefixed with its error kind, and leave
    // no part or proxy file behind.
    const QString bad = fixtures::junk_file(_dir.filePath(QStringLiteral("not_a_video.mp4")));
    auto b = make(bad, dst(), 10);
    b->start();
    finish(b);
    ASSERT_EQ(_reports.failed.size(), 1);
    EXPECT_TRUE(_reports.failed[0].startsWith(QStringLiteral("MediaError: "))) << _reports.failed[0].toStdString();
    EXPECT_TRUE(_reports.ready.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dst()));
}

TEST_F(ProxyBuild, AudioOnlySourceFails) {
    auto b = make(fixtures::media(QStringLiteral("audio_only_opus.mp4")), dst(), 10);
    b->start();
    finish(b);
    // The whole message is compared, so the wording of `av::NO_VIDEO_EN` is part of what is
    // checked.
    EXPECT_EQ(_reports.failed, QStringList{QStringLiteral("MediaError: ") + QString::fromUtf8(av::NO_VIDEO_EN)});
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ProxyBuild, UnwritableDestinationFailsWithoutLeftovers) {
    const QString blocked = _dir.filePath(QStringLiteral("no_such_folder/proxy.mov"));
    // The destination folder does not exist, so the failure is a file error, not a media error.
    auto b = make(clip_2997(), blocked, 60);
    b->start();
    finish(b);
    ASSERT_EQ(_reports.failed.size(), 1);
    EXPECT_TRUE(_reports.failed[0].startsWith(QStringLiteral("FileError: "))) << _reports.failed[0].toStdString();
}

TEST_F(ProxyBuild, ARestartedBuildOfTheSameFileIsNotSpoiledByTheCancelledOne) {
    const QString src = clip_2997();
    auto old_build = make(src, dst(), 60);
    old_build->pause();  // held at its first frame, its ".part" open
    old_build->start();
    // Waiting for the `.part` file proves the old build has opened its output before it is
    // cancelled. The new build then writes the same destination while the old one may still be
    // cleaning up, and must still end with all 60 frames and no stray part file.
    ASSERT_TRUE(fixtures::wait_until([&] { return !leftovers().isEmpty(); }));
    old_build->cancel();
    auto new_build = make(src, dst(), 60);
    new_build->start();
    finish(old_build);
    finish(new_build);
    ASSERT_EQ(_reports.ready, QStringList{dst()}) << _reports.failed.join(u'\n').toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_EQ(video_stream(dst()).value(QStringLiteral("nb_read_frames")).toString(), QStringLiteral("60"));
}

TEST_F(ProxyBuild, ABuilderForgottenByItsOwnerFinishesOnItsOwn) {
    std::weak_ptr<ProxyBuilder> watch;
    {
        // Only the weak pointer survives this block. The run must go on without any outside owner,
        // and the job must be freed once it ends.
        auto b = make(clip_2997(), dst(), 60);
        watch = b;
        b->start();
    }  // the owner lets go at once
    ASSERT_TRUE(fixtures::wait_until([&] { return running_jobs() == 0; }));
    ASSERT_TRUE(fixtures::wait_until([&] { return watch.expired(); })) << "the job is deleted after its run";
    EXPECT_TRUE(QFileInfo::exists(dst()));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ProxyBuild, QuitPathCancelsRunningBuilds) {
    auto b = make(clip_2997(), dst(), 60);
    b->pause();
    b->start();
    // `cancel_jobs` must reach even a paused builder. `wait_jobs` gives it up to 30 s, and the
    // events processed afterwards must hold no final signal.
    cancel_jobs();
    EXPECT_TRUE(wait_jobs(30000));
    EXPECT_EQ(running_jobs(), 0);
    EXPECT_TRUE(b->cancelled());
    QCoreApplication::processEvents();
    EXPECT_EQ(_reports.endings(), 0);
    EXPECT_TRUE(leftovers().isEmpty());
}

// A build's size limit: a proxy that would pass it stops at the first check
// (every 50 frames) with the size it foresaw, leaving neither file; one that
// stays under it completes.
TEST_F(ProxyBuild, ASizeLimitStopsABuildThatWouldPassIt) {
    const QString src = clip_2997();
    {
        // A 64 KiB limit is below what 60 frames need, so the check at frame 50 reports the
        // foreseen size before any progress signal and removes both files.
        auto b = make(src, dst(), 60, 64 * 1024);
        b->start();
        finish(b);
        ASSERT_EQ(_reports.over_budget.size(), 1) << _reports.failed.join(u'\n').toStdString();
        EXPECT_GT(_reports.over_budget[0], 64 * 1024);
        EXPECT_LT(_reports.progress.size(), 1) << "stopped at the first check";
        EXPECT_TRUE(_reports.ready.isEmpty());
        EXPECT_TRUE(_reports.failed.isEmpty());
        EXPECT_TRUE(leftovers().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dst()));
    }
    _reports = {};
    {
        auto b = make(src, dst(), 60, 64 * 1024 * 1024);
        b->start();
        finish(b);
        ASSERT_EQ(_reports.ready, QStringList{dst()}) << _reports.failed.join(u'\n').toStdString();
        EXPECT_TRUE(_reports.over_budget.isEmpty());
        // Room made from the estimate was enough for the real file.
        EXPECT_LE(QFileInfo(dst()).size(), estimate_bytes(320, 240, 60) * 4);
    }
}

TEST(ProxyRules, EstimateFollowsTheProxySizeAndTheFrameCount) {
    EXPECT_EQ(proxy_size(1920, 1080), QSize(960, 540));
    EXPECT_EQ(proxy_size(161, 121), QSize(160, 120));
    // With no known size, the proxy falls back to 960×540.
    EXPECT_EQ(proxy_size(0, 0), QSize(960, 540));
    // A 2-hour 1080p clip at 25 fps: about 4 GB, where a built one measured 3.6 GB.
    const qint64 two_hours = estimate_bytes(1920, 1080, 2 * 3600 * 25);
    EXPECT_GT(two_hours, 3'000'000'000LL);
    EXPECT_LT(two_hours, 5'000'000'000LL);
    // This holds only if the estimate is a + b·n: 2(a + 200b) − a = a + 400b.
    EXPECT_EQ(estimate_bytes(1920, 1080, 200) * 2 - estimate_bytes(1920, 1080, 0), estimate_bytes(1920, 1080, 400));
}

// A disk that fills during a build: the build fails once, with the
// system's own words, and leaves no part file. In a child process whose
// folders sit on a small disk of their own.
TEST(ProxyFullDisk, ABuildThatFillsTheDiskFailsOnceAndLeavesNothing) {
    clip_2997();  // made here: the child's disk has no room for fixtures
    // The child runs this same program filtered to the child test, with folders on a 256 KiB disk.
    // Checking for "1 test" passed catches a child that skipped, which would also exit with 0.
    const fixtures::Run r = fixtures::run_on_small_disk(QStringLiteral("ProxyFullDiskChild.*"), 256 * 1024);
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test")) << r.out.toStdString();
}

TEST(ProxyFullDiskChild, Build) {
    const QString disk = fixtures::small_disk();
    // Outside the child there is no small disk, so the test skips.
    if (disk.isEmpty()) GTEST_SKIP() << "runs only as the child of ProxyFullDisk";
    fixtures::ensure_app();
    // Quiet logging keeps FFmpeg's write errors out of the child's output, which the parent prints
    // when the test fails.
    av_log_set_level(AV_LOG_QUIET);
    const QString dst = QDir(disk).filePath(QStringLiteral("proxy_full.mov"));
    auto b = make_shared_job<ProxyBuilder>(clip_2997(), dst, 60);
    QStringList failed, ready;
    QObject ctx;
    QObject::connect(b.get(), &ProxySignals::failed, &ctx, [&](const QString& t) { failed << t; });
    QObject::connect(b.get(), &ProxySignals::ready, &ctx, [&](const QString& p) { ready << p; });
    b->start();
    ASSERT_TRUE(fixtures::wait_until([&] { return b->finished(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(failed.size(), 1) << ready.join(u' ').toStdString();
    // Either system message is accepted, one for a full disk and one for a file past the size
    // limit.
    EXPECT_TRUE(failed[0].contains(QLatin1String("No space left on device")) ||
                failed[0].contains(QLatin1String("File too large")))
        << failed[0].toStdString();
    EXPECT_TRUE(ready.isEmpty());
    // `QDir::Hidden` makes a leftover part file count even if its name starts with a dot.
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{}) << "no part file, no proxy";
}
