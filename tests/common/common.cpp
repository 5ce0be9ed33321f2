// Number forms, error reports and the FFmpeg boundary shared by every area.
#include "common/error.h"
#include "common/ffmpeg.h"
#include "common/textfmt.h"
#include "common/threads.h"

#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QThread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <atomic>
#include <thread>

using namespace morvane;

namespace {

// shortest must hide floating-point noise: 0.3 * 100 is a double slightly above 30, yet it must
// read "30". shortest4 keeps four significant digits, so 120000/1001 = 119.88... becomes "119.9"
// and 24000/1001 = 23.976... becomes "23.98".
TEST(Numbers, ShortestForms) {
    const std::pair<double, const char*> shortest_cases[] = {
        {25, "25"}, {12.5, "12.5"}, {30000.0 / 1001, "29.97"}, {0.3 * 100, "30"}, {1.5 * 100, "150"}, {0, "0"}};
    for (const auto& [v, s] : shortest_cases) EXPECT_EQ(shortest(v), QString::fromLatin1(s)) << v;
    const std::pair<double, const char*> four_cases[] = {
        {30000.0 / 1001, "29.97"}, {24000.0 / 1001, "23.98"}, {120000.0 / 1001, "119.9"}, {25, "25"}, {12.5, "12.5"}};
    for (const auto& [v, s] : four_cases) EXPECT_EQ(shortest4(v), QString::fromLatin1(s)) << v;
}

// Exact halves go to the even neighbour (12.5 to 12, 13.5 to 14, -2.5 to -2). Other values go to
// the nearest integer (2.6 to 3, 0.49 to 0).
TEST(Numbers, RoundEven) {
    const std::pair<double, long long> cases[] = {{12.5, 12}, {13.5, 14}, {853.5, 854}, {37.5, 38},
                                                  {0.49, 0},  {-2.5, -2}, {2.6, 3}};
    for (const auto& [v, r] : cases) EXPECT_EQ(round_even(v), r) << v;
}

TEST(Errors, ReportNamesTheKind) {
    EXPECT_EQ(MediaError(QStringLiteral("Invalid data")).report(), QStringLiteral("MediaError: Invalid data"));
    EXPECT_EQ(FileError(QStringLiteral("Permission denied")).report(), QStringLiteral("FileError: Permission denied"));
    // A negative FFmpeg code must throw MediaError, with the given context put before the system's
    // error text.
    try {
        av::check(AVERROR(ENOENT), "open");
        FAIL() << "a negative code passed";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("open: No such file or directory"));
    }
    // A non-negative code passes through unchanged, so the call can wrap a call that returns a
    // count or an index.
    EXPECT_EQ(av::check(7), 7);
}

TEST(Ffmpeg, CoverArtIsNotAVideoStream) {
    // Music with an attached picture: a video stream by type, but no video.
    const QString cover = fixtures::audio_with_cover();
    ASSERT_FALSE(cover.isEmpty());
    const av::InputPtr in = av::open_input(cover);
    bool has_cover = false;
    for (unsigned i = 0; i < in->nb_streams; ++i)
        has_cover |= (in->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    // Without this check, a fixture with no streams at all would also yield -1, and the test would
    // prove nothing.
    ASSERT_TRUE(has_cover) << "the fixture lost its cover";
    EXPECT_EQ(av::first_video_stream(in.get()), -1);
}

TEST(Threads, DetachedThreadCarriesItsName) {
    std::atomic<bool> ran{false};
    std::string name;
    start_detached("morvane-test-name-too-long", [&] {
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name = buf;
        ran = true;
    });
    // The thread is detached and cannot be joined, so this polls for up to about five seconds. The
    // atomic flag also makes the write to name visible here once ran reads true.
    for (int i = 0; i < 5000 && !ran; ++i) QThread::msleep(1);
    ASSERT_TRUE(ran);
    EXPECT_EQ(name, "morvane-test-na");  // Linux keeps 15 characters
}

// A background build lowers its own thread only: the thread that started it
// keeps its priority, and threads the build starts (a codec's) inherit the
// lower one.
TEST(Threads, LoweredPriorityIsTheThreadsOwnAndInherited) {
    // On Linux, getpriority with PRIO_PROCESS and a thread id reads that one thread's nice value,
    // not the whole process's.
    const auto nice_of_this_thread = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    const int before = nice_of_this_thread();
    std::atomic<bool> ran{false};
    int lowered = 0, child = 0;
    start_detached("morvane-test-low", [&] {
        lower_thread_priority();
        lowered = nice_of_this_thread();
        std::thread([&] { child = nice_of_this_thread(); }).join();
        ran = true;
    });
    for (int i = 0; i < 5000 && !ran; ++i) QThread::msleep(1);
    ASSERT_TRUE(ran);
    // Nice values stop at 19, so a thread that is already low is capped there instead of going
    // past it.
    EXPECT_EQ(lowered, std::min(19, before + BACKGROUND_NICE));
    EXPECT_EQ(child, lowered);
    EXPECT_EQ(nice_of_this_thread(), before);
}

}  // namespace
