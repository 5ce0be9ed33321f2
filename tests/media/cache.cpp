// The cache folder's size budget: the budget itself, and making room by
// removing the oldest proxies and GIFs first while sparing the files in use.
#include "media/cache.h"

#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace morvane::media::cache;

namespace {

struct BudgetCase {
    const char* name;
    double setting_mb;
    qint64 free;
    qint64 used;
    qint64 want;
};

const BudgetCase BUDGETS[] = {
    {"SettingWhenSpaceIsPlenty", 100, 10'000 * MB, 0, 100 * MB},
    {"HalfTheSpaceWhenThatIsLess", 4096, 1000 * MB, 0, 500 * MB},
    // The cache's own files count as space it could have: they are its to remove.
    {"OwnFilesCountAsSpace", 4096, 600 * MB, 400 * MB, 500 * MB},
    {"FullDiskAndEmptyCacheGivesNothing", 4096, 0, 0, 0},
    {"UnknownFreeSpaceLeavesTheSetting", 300, -1, 50 * MB, 300 * MB},
    {"ZeroMeansNoCache", 0, 10'000 * MB, 0, 0},
    {"NegativeIsTheDefault", -5, 100'000 * MB, 0, qint64(DEFAULT_BUDGET_MB) * MB},
    {"NotANumberIsTheDefault", std::nan(""), 100'000 * MB, 0, qint64(DEFAULT_BUDGET_MB) * MB},
    {"HugeSettingIsBoundByTheSpace", 1e300, 2000 * MB, 0, 1000 * MB},
    {"FractionOfAMegabyte", 0.5, 10'000 * MB, 0, MB / 2},
};

class Budget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(Budget, IsTheSmallerOfSettingAndShare) {
    const BudgetCase& c = GetParam();
    EXPECT_EQ(budget_bytes(c.setting_mb, c.free, c.used), c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, Budget, ::testing::ValuesIn(BUDGETS),
                         [](const auto& info) { return std::string(info.param.name); });

// A cache folder of files with given sizes and ages.
class Room : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Writes `name` of `bytes` bytes, last modified `hours_ago` hours ago.
    QString put(const QString& name, qint64 bytes, int hours_ago) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        f.close();
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600LL * hours_ago),
                                  QFileDevice::FileModificationTime));
        return QFileInfo(path).absoluteFilePath();
    }
    QStringList names() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QTemporaryDir dir;
};

TEST_F(Room, UsageWeighsEveryFileAndListsTheRemovableOldestFirst) {
    put(QStringLiteral("proxy_b.mov"), 300, 1);
    put(QStringLiteral("preview.gif"), 200, 3);
    put(QStringLiteral("proxy_a.mov"), 100, 5);
    put(QStringLiteral(".proxy_c.mov.7.part"), 50, 9);  // a running build's
    put(QStringLiteral("combo-arrow.png"), 10, 9);
    put(QStringLiteral("Clip 1.GIF"), 20, 2);
    const Usage u = usage(dir.path());
    EXPECT_EQ(u.used, 680);
    QStringList order;
    for (const Entry& e : u.removable) order << QFileInfo(e.path).fileName();
    EXPECT_EQ(order, (QStringList{"proxy_a.mov", "preview.gif", "Clip 1.GIF", "proxy_b.mov"}));
    EXPECT_EQ(usage(dir.filePath(QStringLiteral("missing"))).used, 0);
}

struct RoomCase {
    const char* name;
    qint64 budget;
    qint64 need;
    bool keep_oldest;  // the oldest proxy is in use
    qint64 want_room;
    QStringList want_left;  // sorted by name
};

// The folder of every case: 1000 bytes in removable files, plus 100 that
// may never go (a part file and the style sheet's arrow).
//   old.gif 400 (10 h), proxy_mid.mov 300 (5 h), new.gif 200 (1 h), proxy_now.mov 100 (0 h)
const RoomCase ROOMS[] = {
    {"FitsAlreadyRemovesNothing",
     2000,
     900,
     false,
     900,
     {".x.1.part", "combo-arrow.png", "new.gif", "old.gif", "proxy_mid.mov", "proxy_now.mov"}},
    {"OldestGoesFirstAndNoMoreThanNeeded",
     2000,
     1200,
     false,
     1300,
     {".x.1.part", "combo-arrow.png", "new.gif", "proxy_mid.mov", "proxy_now.mov"}},
    {"SeveralGoInAgeOrder", 1000, 600, false, 600, {".x.1.part", "combo-arrow.png", "new.gif", "proxy_now.mov"}},
    {"AFileInUseIsSkipped",
     2000,
     1200,
     true,
     1200,
     {".x.1.part", "combo-arrow.png", "new.gif", "old.gif", "proxy_now.mov"}},
    // Nothing could make room for 1200 in 1000: only the budget itself is met.
    {"ANeedThatCannotFitOnlyTrimsToTheBudget",
     1000,
     1200,
     false,
     300,
     {".x.1.part", "combo-arrow.png", "new.gif", "proxy_mid.mov", "proxy_now.mov"}},
    {"TrimToTheBudgetAlone", 500, 0, false, 100, {".x.1.part", "combo-arrow.png", "new.gif", "proxy_now.mov"}},
    // Files that may never go stay even over the budget.
    {"NothingRemovableLeftStaysOver", 50, 0, false, -50, {".x.1.part", "combo-arrow.png"}},
    {"InUseStaysOverTheBudget", 50, 0, true, -450, {".x.1.part", "combo-arrow.png", "old.gif"}},
};

class RoomCases : public Room, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(RoomCases, OldestFirstSparingFilesInUse) {
    const RoomCase& c = GetParam();
    put(QStringLiteral("old.gif"), 400, 10);
    put(QStringLiteral("proxy_mid.mov"), 300, 5);
    put(QStringLiteral("new.gif"), 200, 1);
    put(QStringLiteral("proxy_now.mov"), 100, 0);
    put(QStringLiteral(".x.1.part"), 60, 20);
    put(QStringLiteral("combo-arrow.png"), 40, 20);
    // In use, named the way a caller may: not cleaned, relative parts.
    const QStringList keep{c.keep_oldest ? dir.filePath(QStringLiteral("sub/../old.gif")) : QString(),
                           QStringLiteral("/elsewhere/new.gif")};
    EXPECT_EQ(make_room(dir.path(), c.budget, c.need, keep), c.want_room);
    EXPECT_EQ(names(), c.want_left);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoomCases, ::testing::ValuesIn(ROOMS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Room, TouchMakesAFileTheLastToGo) {
    const QString a = put(QStringLiteral("proxy_a.mov"), 100, 10);
    put(QStringLiteral("proxy_b.mov"), 100, 5);
    touch(a);
    make_room(dir.path(), 150, 0, {});
    EXPECT_EQ(names(), QStringList{QStringLiteral("proxy_a.mov")});
}

}  // namespace
