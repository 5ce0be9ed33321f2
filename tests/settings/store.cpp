// The settings file: loading whatever is on disk, saving in order and in place.
#include "settings/settings.h"

#include "fixtures/fixtures.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <cstdlib>

using namespace morvane::settings;

namespace {

// No test may reach the real home folder, even by accident.
const QString home = fixtures::fake_home();

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

std::vector<std::string> keys(const Map& m) {
    std::vector<std::string> out;
    for (const auto& [k, v] : m.items()) out.push_back(k);
    return out;
}

std::vector<std::string> default_keys() {
    return {"out_dir",    "gif_dir", "ask_each_time", "default_preset", "language",
            "dl_dir",     "dl_keep", "dl_height",     "dl_history",     "ref_dir",
            "ref_sort",   "board_animate", "auto_update_check", "update_checked_at"};
}

class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString app_dir() const { return tmp.filePath(QStringLiteral("deep/App Dir")); }
    QString file() const { return QDir(app_dir()).filePath(QStringLiteral("settings.json")); }
};

TEST(Defaults, FourteenKeysInOrderWithTheirTypes) {
    EXPECT_EQ(keys(DEFAULTS()), default_keys());
    EXPECT_TRUE(DEFAULTS()["dl_height"].is_number_integer());
    EXPECT_TRUE(DEFAULTS()["update_checked_at"].is_number_float());
    EXPECT_TRUE(DEFAULTS()["dl_history"].is_array());
    EXPECT_EQ(DEFAULTS()["default_preset"], "sd");
    EXPECT_EQ(DEFAULTS()["ask_each_time"], true);
}

// Whatever unreadable content is on disk: defaults apply, and the first set
// replaces the file with a valid object of every default plus the new value.
struct Unreadable {
    const char* name;
    std::optional<QByteArray> content;  // absent: no file at all
};
void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.name; }

class UnreadableFile : public StoreTest, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableFile, GivesDefaultsAndFirstSetWritesAValidObject) {
    if (GetParam().content) write(file(), *GetParam().content);
    Store s(app_dir());
    EXPECT_EQ(s.all(), DEFAULTS());
    EXPECT_EQ(s.get("language"), "auto");
    EXPECT_EQ(s.get("dl_height"), 1080);

    s.set("language", "en");
    const Map written = Map::parse(read(file()).toStdString());
    std::vector<std::string> want = default_keys();
    EXPECT_EQ(keys(written), want);
    EXPECT_EQ(written["language"], "en");
    EXPECT_EQ(written["default_preset"], "sd");
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".tmp")));
}

INSTANTIATE_TEST_SUITE_P(
    Contents, UnreadableFile,
    ::testing::Values(Unreadable{"missing", std::nullopt}, Unreadable{"empty", QByteArray()},
                      Unreadable{"broken", QByteArray("{\"language\": \"en\",")},
                      Unreadable{"array", QByteArray("[{\"language\": \"en\"}]")},
                      Unreadable{"number", QByteArray("42")},
                      Unreadable{"string", QByteArray("\"en\"")},
                      Unreadable{"not_utf8", QByteArray("{\"language\": \"\xff\xfe\"}")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, FirstSaveWritesTheExactFileForm) {
    Store s(app_dir());
    s.set("batch_sort", "them");
    const QByteArray want =
        "{\n"
        "  \"out_dir\": \"\",\n"
        "  \"gif_dir\": \"\",\n"
        "  \"ask_each_time\": true,\n"
        "  \"default_preset\": \"sd\",\n"
        "  \"language\": \"auto\",\n"
        "  \"dl_dir\": \"\",\n"
        "  \"dl_keep\": true,\n"
        "  \"dl_height\": 1080,\n"
        "  \"dl_history\": [],\n"
        "  \"ref_dir\": \"\",\n"
        "  \"ref_sort\": \"added\",\n"
        "  \"board_animate\": false,\n"
        "  \"auto_update_check\": true,\n"
        "  \"update_checked_at\": 0.0,\n"
        "  \"batch_sort\": \"them\"\n"
        "}\n";
    EXPECT_EQ(read(file()), want);
}

TEST_F(StoreTest, UnknownKeysSurviveInFileOrderAndNewKeysGoLast) {
    write(file(), R"({"zeta": {"nested": [1, "two", null]}, "language": "vi", "alpha": 7.5})");
    Store s(app_dir());
    s.set("dl_sort", "recent");
    s.set("board_animate", true);

    const Map written = Map::parse(read(file()).toStdString());
    std::vector<std::string> want = default_keys();
    want.insert(want.end(), {"zeta", "alpha", "dl_sort"});
    EXPECT_EQ(keys(written), want);
    EXPECT_EQ(written["zeta"], Value::parse(R"({"nested": [1, "two", null]})"));
    EXPECT_EQ(written["alpha"], 7.5);
    EXPECT_EQ(written["language"], "vi");
    EXPECT_EQ(written["board_animate"], true);
}

TEST_F(StoreTest, NonAsciiFolderNamesStayReadable) {
    const std::string folder = "/Users/lan/Tài liệu/Ảnh động — mới";
    write(file(), QByteArray::fromStdString(R"({"out_dir": ")" + folder + R"("})"));
    Store s(app_dir());
    EXPECT_EQ(text(s.get("out_dir")), QString::fromStdString(folder));

    s.set("gif_dir", "/Users/lan/Đã xuất");
    const QByteArray bytes = read(file());
    EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(folder)));
    EXPECT_TRUE(bytes.contains("\"gif_dir\": \"/Users/lan/Đã xuất\""));
    EXPECT_FALSE(bytes.contains("\\u"));
}

TEST_F(StoreTest, ValueOfTheWrongTypeCountsAsAbsent) {
    write(file(), R"({"language": 5, "board_animate": "yes", "dl_height": 720.0,
                     "update_checked_at": 1700000000, "dl_history": {"path": "x"},
                     "out_dir": null})");
    Store s(app_dir());
    EXPECT_EQ(s.get("language"), "auto");
    EXPECT_EQ(s.get("board_animate"), false);
    EXPECT_EQ(s.get("dl_history"), Value::array());
    // Any number stands for a number; a stored null is returned as null.
    EXPECT_EQ(s.get("dl_height"), 720.0);
    EXPECT_EQ(s.get("update_checked_at"), 1700000000);
    EXPECT_TRUE(s.get("out_dir", "fallback").is_null());

    s.set("ref_sort", "name");
    const Map written = Map::parse(read(file()).toStdString());
    EXPECT_EQ(written["language"], "auto");
    EXPECT_EQ(written["board_animate"], false);
}

TEST_F(StoreTest, FallbackOnlyForKeysOutsideTheDefaults) {
    Store s(app_dir());
    EXPECT_EQ(s.get("batch_sort", "them"), "them");
    EXPECT_TRUE(s.get("batch_sort").is_null());
    EXPECT_EQ(s.get("language", "vi"), "auto");
    // A key removed from the live map still answers its default.
    s.all().erase("language");
    EXPECT_EQ(s.get("language", "vi"), "auto");
}

TEST_F(StoreTest, DirectChangesToTheMapReachTheFileWithTheNextSet) {
    Store s(app_dir());
    s.all()["ref_dir"] = "/refs";
    EXPECT_FALSE(QFile::exists(file()));
    s.set("dl_keep", false);
    EXPECT_EQ(Map::parse(read(file()).toStdString())["ref_dir"], "/refs");
}

TEST_F(StoreTest, FileIsReadOnceAndOverwrittenByTheNextSave) {
    write(file(), R"({"language": "vi"})");
    Store s(app_dir());
    EXPECT_EQ(s.get("language"), "vi");
    write(file(), R"({"language": "en", "ref_sort": "name"})");
    EXPECT_EQ(s.get("language"), "vi");
    s.set("dl_keep", false);
    const Map written = Map::parse(read(file()).toStdString());
    EXPECT_EQ(written["language"], "vi");
    EXPECT_EQ(written["ref_sort"], "added");
}

TEST_F(StoreTest, SaveReplacesTheMapWhenGivenOne) {
    Store s(app_dir());
    Map m = Map::object();
    m["only"] = 1;
    EXPECT_TRUE(s.save(m));
    EXPECT_EQ(Map::parse(read(file()).toStdString()), m);
    EXPECT_EQ(s.get("only"), 1);
    EXPECT_EQ(s.get("language"), "auto");  // defaults still answer through get
}

TEST_F(StoreTest, FolderThatCannotBeCreatedKeepsTheChangeInMemory) {
    // A regular file where a parent folder should be: no user can create it.
    write(tmp.filePath(QStringLiteral("blocker")), "x");
    Store s(tmp.filePath(QStringLiteral("blocker/App")));
    s.set("language", "en");
    EXPECT_EQ(s.get("language"), "en");
    EXPECT_FALSE(s.save());
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("blocker/App/settings.json"))));
}

TEST_F(StoreTest, FailedWriteKeepsTheFormerFile) {
    write(file(), R"({"language": "vi"})");
    // The temporary name is taken by a folder, so the write cannot start.
    ASSERT_TRUE(QDir().mkpath(file() + QStringLiteral(".tmp")));
    Store s(app_dir());
    s.set("language", "en");
    EXPECT_EQ(s.get("language"), "en");
    EXPECT_EQ(read(file()), QByteArray(R"({"language": "vi"})"));

    // Once writing works again the next save brings the file up to date.
    ASSERT_TRUE(QDir(file() + QStringLiteral(".tmp")).removeRecursively());
    s.set("dl_keep", false);
    EXPECT_EQ(Map::parse(read(file()).toStdString())["language"], "en");
}

}  // namespace

// The update check and the message table may touch the store off the GUI
// thread: writes from several threads at once all land, in memory and on disk.
TEST_F(StoreTest, SetsFromSeveralThreadsAllLand) {
    Store s(app_dir());
    constexpr int THREADS = 4, EACH = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&s, t] {
            for (int i = 0; i < EACH; ++i) {
                s.set("thread_" + std::to_string(t) + "_" + std::to_string(i), i);
                (void)s.get("language");
            }
        });
    for (auto& th : threads) th.join();
    Store fresh(app_dir());
    for (int t = 0; t < THREADS; ++t)
        for (int i = 0; i < EACH; ++i)
            EXPECT_EQ(fresh.get("thread_" + std::to_string(t) + "_" + std::to_string(i)), i) << t << " " << i;
}
