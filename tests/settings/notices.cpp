// What the store tells the person about their settings file: a broken file
// kept aside, a save that failed. Nothing is lost and nothing is left behind.
#include "settings/i18n.h"
#include "settings/settings.h"

#include "fixtures/child.h"
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>

using namespace morvane::settings;
namespace i18n = morvane::i18n;

namespace {

const QString home = fixtures::fake_home();

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `bytes` at `path`, its folders first.
void put(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    fixtures::write_file(path, bytes);
}

// The system's text for an error number, as the notice carries it.
QString sys(int err) { return QString::fromLocal8Bit(std::error_code(err, std::generic_category()).message()); }

// Whether anything at all stands at `path`, a dangling link included.
bool anything_at(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

const QByteArray BROKEN = "{\"language\": \"vi\", \"out_dir\": \"/Users/lan/Ảnh\"";  // cut off
const QByteArray GOOD = "{\"language\": \"vi\"}";

class Notices : public ::testing::Test {
public:
    QTemporaryDir tmp;
    QString app_dir() const { return tmp.filePath(QStringLiteral("config/morvane")); }
    QString file() const { return QDir(app_dir()).filePath(QStringLiteral("settings.json")); }
    QString tmp_file() const { return file() + QStringLiteral(".tmp"); }
};

// ---- A broken file ----------------------------------------------------------------

// The kept copy is named by the UTC time of the start; a second broken file
// at the same second takes the next free name and never replaces the first.
TEST_F(Notices, BrokenFileIsKeptAsideUnderAFreshNameEveryTime) {
    // 12:06:07 at UTC+7 is 05:06:07 UTC.
    const QDateTime at(QDate(2026, 3, 4), QTime(12, 6, 7), Qt::OffsetFromUTC, 7 * 3600);
    const QString base = file() + QStringLiteral(".broken-20260304T050607Z");
    const QStringList want{base, base + QStringLiteral("-2"), base + QStringLiteral("-3")};
    for (int i = 0; i < 3; ++i) {
        put(file(), BROKEN + QByteArray::number(i));
        Store s(app_dir(), [at] { return at; });
        EXPECT_EQ(s.get("language"), "auto");
        const std::vector<Notice> n = s.take_notices();
        ASSERT_EQ(n.size(), std::size_t(1)) << i;
        EXPECT_EQ(n[0].kind, Notice::Kind::reset);
        EXPECT_EQ(n[0].path, want[i]);
        EXPECT_TRUE(notice_text(n[0]).contains(want[i])) << notice_text(n[0]).toStdString();
        // The new settings work and reach the file.
        s.set("board_animate", true);
        EXPECT_EQ(Store(app_dir()).get("board_animate"), true);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read(want[i]), BROKEN + QByteArray::number(i)) << i;
}

TEST_F(Notices, KeptCopyOfTheRealClockNamesItsTime) {
    put(file(), BROKEN);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    Store s(app_dir());
    s.get("language");
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    const std::vector<Notice> n = s.take_notices();
    ASSERT_EQ(n.size(), std::size_t(1));
    const QString name = QFileInfo(n[0].path).fileName();
    ASSERT_TRUE(name.startsWith(QStringLiteral("settings.json.broken-"))) << name.toStdString();
    const QDateTime stamp = QDateTime::fromString(name.mid(21), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    ASSERT_TRUE(stamp.isValid()) << name.toStdString();
    // The format carries no zone: it is read as local time, then taken as UTC.
    const QDateTime utc(stamp.date(), stamp.time(), Qt::UTC);
    EXPECT_LE(before, utc);
    EXPECT_GE(after, utc);
    EXPECT_EQ(read(n[0].path), BROKEN);
}

// Values of the wrong kind leave the rest of the file in use: no reset.
TEST_F(Notices, WrongKindsOfValuesAreNoReset) {
    put(file(), R"({"language": 5, "ref_sort": "name"})");
    Store s(app_dir());
    EXPECT_EQ(s.get("ref_sort"), "name");
    EXPECT_TRUE(s.take_notices().empty());
    EXPECT_TRUE(QDir(app_dir()).entryList({QStringLiteral("*.broken-*")}).isEmpty());
}

// When the broken file cannot be moved aside it stays where it is, and this
// run writes nothing over it; the notice says so, with the reason.
TEST_F(Notices, BrokenFileThatCannotBeMovedStaysAndIsNeverOverwritten) {
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const QString base = file() + QStringLiteral(".broken-20260304T050607Z");
    put(base, "first");
    for (int i = 2; i <= 99; ++i) put(base + QLatin1Char('-') + QString::number(i), "earlier");
    put(file(), BROKEN);

    Store s(app_dir(), [at] { return at; });
    EXPECT_EQ(s.get("language"), "auto");
    std::vector<Notice> n = s.take_notices();
    ASSERT_EQ(n.size(), std::size_t(1));
    EXPECT_EQ(n[0].kind, Notice::Kind::reset_held);
    EXPECT_EQ(n[0].path, file());
    EXPECT_EQ(n[0].reason, sys(EEXIST));
    const QString text = notice_text(n[0]);
    EXPECT_TRUE(text.contains(file()) && text.contains(sys(EEXIST))) << text.toStdString();

    s.set("language", "en");
    EXPECT_EQ(s.get("language"), "en");
    EXPECT_FALSE(s.save());
    EXPECT_EQ(read(file()), BROKEN);
    EXPECT_FALSE(anything_at(tmp_file()));
    EXPECT_TRUE(s.take_notices().empty()) << "the reset notice already said so";
    EXPECT_EQ(read(base), "first");
}

// ---- A save that fails ----------------------------------------------------------

struct SaveFault {
    const char* name;
    QString (*reason)();  // what the notice must say
    // Makes the fault (again, if it is gone), once the store has read the
    // file (which holds GOOD), and takes it away.
    std::function<void(const Notices&, Store&)> make;
    std::function<void(const Notices&, Store&)> mend;
    bool keeps_file = true;  // the former file is still readable
};
void PrintTo(const SaveFault& c, std::ostream* os) { *os << c.name; }

class FailedSave : public Notices, public ::testing::WithParamInterface<SaveFault> {};

// The change stays in memory, the notice says once where and why, no
// temporary file stays, and the next save that works brings the file up to
// date; a later failure is told again.
TEST_P(FailedSave, SaysSoOnceAndLeavesNothingBehind) {
    const SaveFault& c = GetParam();
    put(file(), GOOD);
    Store s(app_dir());
    EXPECT_EQ(s.get("language"), "vi");
    c.make(*this, s);
    s.set("language", "en");
    EXPECT_EQ(s.get("language"), "en");
    std::vector<Notice> n = s.take_notices();
    ASSERT_EQ(n.size(), std::size_t(1));
    EXPECT_EQ(n[0].kind, Notice::Kind::not_saved);
    EXPECT_EQ(n[0].path, file());
    const QString text = notice_text(n[0]);
    EXPECT_TRUE(text.contains(file())) << text.toStdString();
    EXPECT_TRUE(text.contains(c.reason())) << text.toStdString() << " lacks " << c.reason().toStdString();
    EXPECT_FALSE(anything_at(tmp_file()));
    if (c.keeps_file) {
        EXPECT_EQ(read(file()), GOOD);
    }

    // Once for a run of failures.
    c.make(*this, s);
    s.set("dl_keep", false);
    c.make(*this, s);
    EXPECT_FALSE(s.save());
    EXPECT_TRUE(s.take_notices().empty());
    EXPECT_FALSE(anything_at(tmp_file()));

    c.mend(*this, s);
    s.set("ref_sort", "name");
    EXPECT_TRUE(s.take_notices().empty());
    const Map written = Map::parse(read(file()).toStdString());
    EXPECT_EQ(written["language"], "en");
    EXPECT_EQ(written["dl_keep"], false);

    c.make(*this, s);
    s.set("ref_sort", "added");
    EXPECT_EQ(s.take_notices().size(), std::size_t(1));
    EXPECT_FALSE(anything_at(tmp_file()));
}

// The folder's content must survive: it is not the store's to remove.
void make_folder(const Notices& t, Store&) {
    if (QFileInfo(t.file()).isDir()) return;
    ASSERT_TRUE(QFile::remove(t.file()));
    put(QDir(t.file()).filePath(QStringLiteral("inside")), "mine");
}
void mend_folder(const Notices& t, Store&) {
    EXPECT_EQ(read(QDir(t.file()).filePath(QStringLiteral("inside"))), "mine");
    ASSERT_TRUE(QDir(t.file()).removeRecursively());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedSave,
    ::testing::Values(
        SaveFault{"settings_path_is_a_folder", [] { return sys(EISDIR); }, make_folder, mend_folder, false},
        // A regular file where the config folder should be: no user, root
        // included, can create the folder.
        SaveFault{"config_folder_cannot_be_made", [] { return sys(ENOTDIR); },
                  [](const Notices& t, Store&) {
                      if (QFileInfo(t.app_dir()).isFile()) return;
                      ASSERT_TRUE(QDir(t.app_dir()).removeRecursively());
                      put(t.app_dir(), "a file");
                  },
                  [](const Notices& t, Store&) {
                      ASSERT_TRUE(QFile::remove(t.app_dir()));
                      ASSERT_TRUE(QDir().mkpath(t.app_dir()));
                  },
                  false},
        // The temporary name leads to a device that is always full: the write
        // fails as on a full disk.
        SaveFault{"disk_full", [] { return sys(ENOSPC); },
                  [](const Notices& t, Store&) {
                      if (!anything_at(t.tmp_file())) {
                          ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), t.tmp_file()));
                      }
                  },
                  [](const Notices&, Store&) {}},
        // The map outgrew what the file may hold.
        SaveFault{"too_large_for_the_file", [] { return i18n::t("settings.too_big"); },
                  [](const Notices&, Store& s) { s.all()["pad"] = std::string(std::size_t(MAX_FILE_BYTES), 'x'); },
                  [](const Notices&, Store& s) { s.all().erase("pad"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A read-only or full config folder, on a real file system ----------------------

// Runs `body` in a child with a private mount table, where `dir` is a fresh
// 16 KiB tmpfs holding "settings.json" with `content`; `after` then changes
// the mount (read-only, or filled up). Answers the child's code: 77 when this
// machine gives no private mount table (not root, or no mount rights).
int on_tmpfs(const QString& dir, const QByteArray& content, const std::function<bool()>& after,
             const std::function<int()>& body) {
    return fixtures::in_child(
        [&] {
            const QByteArray d = QFile::encodeName(dir);
            if (::unshare(CLONE_NEWNS) != 0) return 77;
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
            if (::mount("tmpfs", d.constData(), "tmpfs", 0, "size=16k") != 0) return 77;
            QFile f(QDir(dir).filePath(QStringLiteral("settings.json")));
            if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) return 10;
            f.close();
            if (!after()) return 11;
            return body();
        },
        60000);
}

bool read_only(const QString& dir) {
    return ::mount(nullptr, QFile::encodeName(dir).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool fill_up(const QString& dir) {
    const int fd =
        ::open(QFile::encodeName(QDir(dir).filePath(QStringLiteral("filler"))).constData(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return false;
    const std::string chunk(512, 'f');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {}
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

// What the child saw, written where the parent reads it (outside the mount).
struct Seen {
    QString path;
    void put(const Notices& t, Store& s) const {
        Map out = Map::object();
        out["language"] = s.get("language");
        Map list = Map::array();
        for (const Notice& n : s.take_notices())
            list.push_back({{"kind", int(n.kind)},
                            {"path", n.path.toStdString()},
                            {"reason", n.reason.toStdString()},
                            {"text", notice_text(n).toStdString()}});
        out["notices"] = list;
        out["tmp_left"] = anything_at(t.tmp_file());
        out["file"] = read(t.file()).toStdString();
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray::fromStdString(out.dump()));
    }
    Map get() const { return Map::parse(read(path).toStdString()); }
};

struct MountFault {
    const char* name;
    QByteArray content;
    bool (*after)(const QString&);
    int err;  // the system's reason expected in the notice
    Notice::Kind kind;
};
void PrintTo(const MountFault& c, std::ostream* os) { *os << c.name; }

class MountedConfig : public Notices, public ::testing::WithParamInterface<MountFault> {};

TEST_P(MountedConfig, ChangeStaysInMemoryAndTheNoticeGivesTheReason) {
    const MountFault& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(app_dir()));
    const Seen seen{tmp.filePath(QStringLiteral("seen.json"))};
    const int code = on_tmpfs(
        app_dir(), c.content, [&] { return c.after(app_dir()); },
        [&] {
            Store s(app_dir());
            s.set("language", "en");
            seen.put(*this, s);
            return 0;
        });
    if (code == 77) GTEST_SKIP() << "no private mount table on this machine";
    ASSERT_EQ(code, 0);
    const Map got = seen.get();
    EXPECT_EQ(got["language"], "en");
    ASSERT_EQ(got["notices"].size(), std::size_t(1)) << got.dump();
    const Map& n = got["notices"][0];
    EXPECT_EQ(n["kind"], int(c.kind));
    EXPECT_EQ(n["path"], file().toStdString());
    EXPECT_EQ(n["reason"], sys(c.err).toStdString());
    const QString text = QString::fromStdString(n["text"].get<std::string>());
    EXPECT_TRUE(text.contains(sys(c.err)) && text.contains(file())) << text.toStdString();
    EXPECT_EQ(got["tmp_left"], false);
    EXPECT_EQ(got["file"], c.content.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Faults, MountedConfig,
                         ::testing::Values(MountFault{"read_only", GOOD, read_only, EROFS, Notice::Kind::not_saved},
                                           MountFault{"full", GOOD, fill_up, ENOSPC, Notice::Kind::not_saved},
                                           // A broken file on a read-only folder cannot be moved aside.
                                           MountFault{"read_only_broken", BROKEN, read_only, EROFS,
                                                      Notice::Kind::reset_held}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The texts --------------------------------------------------------------------

TEST(NoticeTexts, BothLanguagesFillThePathAndTheReason) {
    for (const char* lang : {"en", "vi"}) {
        const QString reset = i18n::t_in(lang, "settings.reset", {{"path", "/p/settings.json.broken-x"}});
        EXPECT_TRUE(reset.contains(QStringLiteral("/p/settings.json.broken-x"))) << lang;
        for (const char* key : {"settings.reset_held", "settings.not_saved"}) {
            const QString text = i18n::t_in(lang, key, {{"path", "/p/settings.json"}, {"reason", "Disk on fire"}});
            EXPECT_TRUE(text.contains(QStringLiteral("/p/settings.json")) &&
                        text.contains(QStringLiteral("Disk on fire")))
                << lang << " " << key << ": " << text.toStdString();
            EXPECT_FALSE(text.contains(QLatin1Char('{'))) << lang << " " << key;
        }
        EXPECT_NE(i18n::t_in(lang, "settings.too_big"), QStringLiteral("settings.too_big")) << lang;
    }
    EXPECT_NE(i18n::t_in("vi", "settings.not_saved"), i18n::t_in("en", "settings.not_saved"));
}

// ---- Delivery to the window ------------------------------------------------------

// Notices reach the receiver on the GUI thread, those pending at once and
// later ones as they come, from any thread; after the receiver is gone they
// stay pending.
TEST_F(Notices, DeliveredOnTheGuiThreadUntilTheReceiverGoes) {
    fixtures::ensure_app();
    put(file(), BROKEN);
    Store s(app_dir());
    s.get("language");  // the start: the reset is pending before any window exists

    struct Got {
        Notice notice;
        QThread* thread;
    };
    auto got = std::make_shared<std::vector<Got>>();
    auto* receiver = new QObject;
    deliver_notices(
        receiver,
        [got](const Notice& n) {
            got->push_back({n, QThread::currentThread()});
        },
        s);
    ASSERT_TRUE(fixtures::wait_until([&] { return got->size() == 1; }, 20000));
    EXPECT_EQ((*got)[0].notice.kind, Notice::Kind::reset);

    // A save that fails on another thread.
    put(QDir(file()).filePath(QStringLiteral("inside")), "a folder in the way");
    std::thread([&s] { s.set("language", "en"); }).join();
    ASSERT_TRUE(fixtures::wait_until([&] { return got->size() == 2; }, 20000));
    EXPECT_EQ((*got)[1].notice.kind, Notice::Kind::not_saved);
    for (const Got& g : *got) EXPECT_EQ(g.thread, QCoreApplication::instance()->thread());
    EXPECT_TRUE(s.take_notices().empty()) << "a delivered notice is taken";

    delete receiver;
    ASSERT_TRUE(QDir(file()).removeRecursively());
    s.set("language", "vi");  // works: the failures' run ends
    ASSERT_TRUE(QFile::remove(file()));
    put(QDir(file()).filePath(QStringLiteral("inside")), "in the way again");
    s.set("language", "en");
    QCoreApplication::processEvents();
    EXPECT_EQ(got->size(), std::size_t(2));
    EXPECT_EQ(s.take_notices().size(), std::size_t(1));
}

}  // namespace
