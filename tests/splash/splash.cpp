// The start-up splash controller against a fake facility that records what it
// is sent: the rotation, the milestones, the order of stop and close, and the
// calls that come too late.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

#include "ui/splash/splash.h"

namespace splash = morvane::splash;
using namespace std::chrono_literals;

namespace {

const QString CLOSED = QStringLiteral("<close>");

// Records every text and the close, in order. `fail_from`: sends from that
// index on fail. `hold_rotation`: a rotating line ("|...") blocks inside the
// send until `release()`.
class FakeFacility : public splash::Facility {
public:
    bool send(const QString& text) override {
        std::unique_lock lock(_m);
        const bool ok = !fail_from || _sends < *fail_from;
        ++_sends;
        if (!ok) return false;
        if (hold_rotation && text.startsWith(QLatin1Char('|'))) {
            _held = true;
            _cv.notify_all();
            _cv.wait(lock, [&] { return !hold_rotation; });
        }
        _log << text;
        _cv.notify_all();
        return true;
    }
    void close() override {
        std::lock_guard lock(_m);
        _log << CLOSED;
        _cv.notify_all();
    }
    QStringList log() const {
        std::lock_guard lock(_m);
        return _log;
    }
    // Waits until the log holds `n` entries; false after a generous time.
    bool wait_for_entries(qsizetype n) {
        std::unique_lock lock(_m);
        return _cv.wait_for(lock, 20s, [&] { return _log.size() >= n; });
    }
    bool wait_until_held() {
        std::unique_lock lock(_m);
        return _cv.wait_for(lock, 20s, [&] { return _held; });
    }
    void release() {
        std::lock_guard lock(_m);
        hold_rotation = false;
        _cv.notify_all();
    }

    std::optional<int> fail_from;
    bool hold_rotation = false;  // guarded by _m once the rotation runs

private:
    mutable std::mutex _m;
    std::condition_variable _cv;
    QStringList _log;
    int _sends = 0;
    bool _held = false;
};

QString line(std::size_t i) { return QString::fromUtf8(splash::CAU_CHO[i]); }

constexpr auto FAST = 5ms;  // the rotation's pace in these tests

// Polls `cond` until it holds or a generous time passes (a guard against a
// hang, not a speed check).
template <class Cond>
bool eventually(Cond cond) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Waits until the rotation thread over `f` has ended: it holds the facility
// while it runs and lets go as it ends, leaving the test's and the
// controller's references.
bool rotation_ended(const std::shared_ptr<FakeFacility>& f) {
    return eventually([&] { return f.use_count() <= 2; });
}

#ifdef Q_OS_LINUX
// Whether thread `tid` of this process sleeps in the kernel on a lock.
bool waits_on_lock(long tid) {
    QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(tid));
    return wchan.open(QIODevice::ReadOnly) && wchan.readAll().startsWith("futex");
}
#endif

}  // namespace

TEST(Splash, RotationStartsAtFourPercentAndCyclesFromTheSecondLine) {
    auto f = std::make_shared<FakeFacility>();
    splash::Controller c(f, FAST);
    c.bat();
    EXPECT_TRUE(c.rotating());
    // The first text, then eight rotating lines: the seven from the second
    // one round to the first, and the second again.
    ASSERT_TRUE(f->wait_for_entries(9));
    c.dong();
    const QStringList log = f->log();
    ASSERT_GE(log.size(), 10);
    EXPECT_EQ(log[0], QStringLiteral("4|Đang khởi động..."));
    const std::size_t order[] = {1, 2, 3, 4, 5, 6, 0, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(log[i + 1], QLatin1Char('|') + line(order[i])) << "line " << i + 1;
    EXPECT_EQ(log.last(), CLOSED);
    EXPECT_FALSE(c.rotating());
}

TEST(Splash, MilestonesMoveTheBarAndTheLine) {
    auto f = std::make_shared<FakeFacility>();
    splash::Controller c(f, 1h);  // no rotating line comes between them
    c.bat();
    c.bao(30, QStringLiteral("Đang nạp thư viện..."));
    c.bao(55, QStringLiteral("Đang loading giao diện..."));
    c.bao(80, QStringLiteral("Đang loading giao diện..."));
    c.bao(100, QStringLiteral("Xong"));
    c.dong();
    EXPECT_EQ(f->log(),
              (QStringList{QStringLiteral("4|Đang khởi động..."), QStringLiteral("30|Đang nạp thư viện..."),
                           QStringLiteral("55|Đang loading giao diện..."),
                           QStringLiteral("80|Đang loading giao diện..."), QStringLiteral("100|Xong"), CLOSED}));
}

// A launch with a path or a switch closes the splash without rotating; later
// calls of every kind change nothing.
TEST(Splash, CallsAfterTheCloseChangeNothing) {
    auto f = std::make_shared<FakeFacility>();
    splash::Controller c(f, FAST);
    c.dong();
    c.dong();
    c.bao(100, QStringLiteral("Xong"));
    c.bat();
    EXPECT_FALSE(c.rotating());
    c.dong();
    EXPECT_EQ(f->log(), QStringList{CLOSED});
}

TEST(Splash, AFailedFirstTextStartsNoRotation) {
    auto f = std::make_shared<FakeFacility>();
    f->fail_from = 0;
    splash::Controller c(f, FAST);
    c.bat();
    EXPECT_FALSE(c.rotating());
    c.dong();
    EXPECT_EQ(f->log(), QStringList{CLOSED});
}

TEST(Splash, AFailedRotatingLineEndsTheRotation) {
    auto f = std::make_shared<FakeFacility>();
    f->fail_from = 3;  // the first text and two lines get through
    splash::Controller c(f, FAST);
    c.bat();
    ASSERT_TRUE(f->wait_for_entries(3));
    // The thread gives up at the failed send: it ends, sending nothing more.
    ASSERT_TRUE(rotation_ended(f));
    c.dong();
    EXPECT_EQ(f->log(), (QStringList{QStringLiteral("4|") + line(0), QLatin1Char('|') + line(1),
                                     QLatin1Char('|') + line(2), CLOSED}));
}

// The close waits for a rotating line already on its way, so the splash never
// receives a text after it has gone.
TEST(Splash, CloseComesAfterALineBeingSent) {
    auto f = std::make_shared<FakeFacility>();
    f->hold_rotation = true;
    splash::Controller c(f, FAST);
    c.bat();
    ASSERT_TRUE(f->wait_until_held());
    std::atomic<long> closer_tid{0};
    std::thread closer([&] {
#ifdef Q_OS_LINUX
        closer_tid = gettid();
#endif
        c.dong();
    });
    // The closer gets as far as it can: it closes, or it waits for the line.
    ASSERT_TRUE(eventually([&] {
        if (f->log().contains(CLOSED)) return true;
#ifdef Q_OS_LINUX
        return closer_tid != 0 && waits_on_lock(closer_tid);
#else
        return true;
#endif
    }));
    EXPECT_FALSE(f->log().contains(CLOSED));  // still sending the line
    f->release();
    closer.join();
    const QStringList log = f->log();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[1], QLatin1Char('|') + line(1));
    EXPECT_EQ(log[2], CLOSED);
    ASSERT_TRUE(rotation_ended(f));
    EXPECT_EQ(f->log().size(), 3);
}

TEST(Splash, SecondStartWhileRotatingIsIgnored) {
    auto f = std::make_shared<FakeFacility>();
    splash::Controller c(f, 1h);
    c.bat();
    c.bat();
    c.dong();
    EXPECT_EQ(f->log(), (QStringList{QStringLiteral("4|") + line(0), CLOSED}));
}

#ifdef Q_OS_LINUX
// The rotation runs on a thread the system knows by its name.
TEST(Splash, RotationThreadIsNamed) {
    auto f = std::make_shared<FakeFacility>();
    splash::Controller c(f, FAST);
    c.bat();
    ASSERT_TRUE(f->wait_for_entries(2));  // the thread has run
    bool found = false;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == splash::THREAD_NAME) found = true;
    }
    c.dong();
    EXPECT_TRUE(found);
}
#endif

// Without a facility (every platform but a packaged Windows build) nothing
// is reached and nothing runs.
TEST(Splash, AbsentFacilityDoesNothing) {
    splash::Controller c(nullptr, FAST);
    c.bat();
    EXPECT_FALSE(c.rotating());
    c.bao(30, QStringLiteral("Đang nạp thư viện..."));
    c.dong();
    c.dong();
    EXPECT_EQ(splash::facility(), nullptr);
    splash::bat();
    splash::bao(55, QStringLiteral("Đang loading giao diện..."));
    splash::dong();
}
