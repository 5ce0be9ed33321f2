// The settings file: loading whatever is on disk, saving in order and in place.
#include "settings/settings.h"

#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <cstdlib>

#include <sys/stat.h>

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
    return {"out_dir",         "gif_dir",       "ask_each_time",     "default_preset",    "language",
            "dl_dir",          "dl_keep",       "dl_height",         "dl_history",        "ref_dir",
            "ref_sort",        "board_animate", "auto_update_check", "update_checked_at", "cache_budget_mb",
            "size_warn_mb",    "fit_limit_mb",  "gif_loop",          "gif_bounce",        "best_quality",
            "frame_memory_mb", "crop_trim"};
}

// `levels` arrays inside one another: "[[[]]]" for 3.
QByteArray nested_arrays(int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); }
// `levels` objects inside one another: {"a":{"a":1}} for 2.
QByteArray nested_objects(int levels) {
    QByteArray out;
    for (int i = 0; i < levels; ++i) out += "{\"a\":";
    return out + "1" + QByteArray(levels, '}');
}
// A settings file with a value ahead of another key.
QByteArray file_with(const QByteArray& value) { return "{\"deep\": " + value + ", \"language\": \"en\"}"; }
// The same value built in memory, without recursion: `levels` arrays inside one another.
Value deep_value(int levels) {
    Value v = Value::array();
    Value* inner = &v;
    for (int i = 1; i < levels; ++i) {
        inner->push_back(Value::array());
        inner = &inner->back();
    }
    return v;
}
// {"language": "vi", "pad": "xx…"} of exactly `bytes` bytes.
QByteArray padded_file(qint64 bytes) {
    const QByteArray head = "{\"language\": \"vi\", \"pad\": \"", tail = "\"}";
    return head + QByteArray(bytes - head.size() - tail.size(), 'x') + tail;
}

class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString app_dir() const { return tmp.filePath(QStringLiteral("deep/App Dir")); }
    QString file() const { return QDir(app_dir()).filePath(QStringLiteral("settings.json")); }
};

TEST(Defaults, EveryKeyInOrderWithItsType) {
    EXPECT_EQ(keys(DEFAULTS()), default_keys());
    EXPECT_TRUE(DEFAULTS()["dl_height"].is_number_integer());
    EXPECT_TRUE(DEFAULTS()["update_checked_at"].is_number_float());
    EXPECT_TRUE(DEFAULTS()["frame_memory_mb"].is_number_integer());
    EXPECT_TRUE(DEFAULTS()["dl_history"].is_array());
    EXPECT_EQ(DEFAULTS()["cache_budget_mb"], 4096);
    EXPECT_EQ(DEFAULTS()["default_preset"], "sd");
    EXPECT_EQ(DEFAULTS()["ask_each_time"], true);
}

// Whatever unreadable content is on disk: defaults apply, a file that held
// something is first moved aside whole (with a notice that says where), and
// the first set writes a valid object of every default plus the new value.
struct Unreadable {
    const char* name;
    std::optional<QByteArray> content;  // absent: no file at all
    bool kept = true;                   // moved aside: it held something
};
void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.name; }

class UnreadableFile : public StoreTest, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableFile, GivesDefaultsAndFirstSetWritesAValidObject) {
    if (GetParam().content) write(file(), *GetParam().content);
    Store s(app_dir());
    EXPECT_EQ(s.all(), DEFAULTS());
    EXPECT_EQ(s.get("language"), "auto");
    EXPECT_EQ(s.get("dl_height"), 1080);
    const QStringList kept = QDir(app_dir()).entryList({QStringLiteral("settings.json.broken-*")}, QDir::Files);
    const std::vector<Notice> notices = s.take_notices();
    if (GetParam().kept) {
        ASSERT_EQ(kept.size(), 1);
        const QString copy = QDir(app_dir()).filePath(kept[0]);
        EXPECT_EQ(read(copy), *GetParam().content);
        EXPECT_FALSE(QFile::exists(file()));
        ASSERT_EQ(notices.size(), std::size_t(1));
        EXPECT_EQ(notices[0].kind, Notice::Kind::reset);
        EXPECT_EQ(notices[0].path, copy);
    } else {
        // Nothing to lose: the file, if any, stays as it is, and nothing is said.
        EXPECT_TRUE(kept.isEmpty());
        EXPECT_TRUE(notices.empty());
        if (GetParam().content)
            EXPECT_EQ(read(file()), *GetParam().content);
        else
            EXPECT_FALSE(QFile::exists(file()));
    }

    s.set("language", "en");
    const Map written = Map::parse(read(file()).toStdString());
    std::vector<std::string> want = default_keys();
    EXPECT_EQ(keys(written), want);
    EXPECT_EQ(written["language"], "en");
    EXPECT_EQ(written["default_preset"], "sd");
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".tmp")));
    EXPECT_TRUE(s.take_notices().empty()) << "the reset is told once";
    if (GetParam().kept) {
        EXPECT_EQ(read(QDir(app_dir()).filePath(kept[0])), *GetParam().content);
    }
}

INSTANTIATE_TEST_SUITE_P(Contents, UnreadableFile,
                         ::testing::Values(Unreadable{"missing", std::nullopt, false},
                                           Unreadable{"empty", QByteArray(), false},
                                           Unreadable{"blank", QByteArray(" \n\t\n"), false},
                                           Unreadable{"broken", QByteArray("{\"language\": \"en\",")},
                                           Unreadable{"array", QByteArray("[{\"language\": \"en\"}]")},
                                           Unreadable{"number", QByteArray("42")},
                                           Unreadable{"string", QByteArray("\"en\"")},
                                           Unreadable{"not_utf8", QByteArray("{\"language\": \"\xff\xfe\"}")},
                                           // Beyond what the store accepts: a value nested tens of
                                           // thousands deep ahead of another key (the copy of such a
                                           // value overflowed the stack), one level past the bound,
                                           // and one byte past the size bound.
                                           Unreadable{"deep_arrays", file_with(nested_arrays(50000))},
                                           Unreadable{"deep_objects", file_with(nested_objects(50000))},
                                           Unreadable{"one_level_too_deep", file_with(nested_arrays(MAX_DEPTH))},
                                           Unreadable{"one_byte_too_large", padded_file(MAX_FILE_BYTES + 1)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, ValuesAtTheBoundsAreCarried) {
    // The top-level object and MAX_DEPTH - 1 levels below it.
    write(file(), file_with(nested_objects(MAX_DEPTH - 1)));
    Store s(app_dir());
    EXPECT_EQ(s.get("language"), "en");
    s.set("dl_keep", false);
    Store again(app_dir());
    EXPECT_EQ(again.get("deep"), Value::parse(nested_objects(MAX_DEPTH - 1).toStdString()));
    EXPECT_EQ(again.get("dl_keep"), false);
}

TEST_F(StoreTest, SaveThatWouldPassTheSizeBoundKeepsTheFormerFile) {
    // A file of exactly the bound loads; its indented form is larger, so a
    // save would write a file the store refuses to read: nothing is written.
    const QByteArray at_bound = padded_file(MAX_FILE_BYTES);
    write(file(), at_bound);
    Store s(app_dir());
    EXPECT_EQ(s.get("language"), "vi");
    s.set("language", "en");
    EXPECT_EQ(s.get("language"), "en");  // in memory for this run
    EXPECT_EQ(read(file()), at_bound);
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".tmp")));

    // Likewise a value set during the run that makes the file too large.
    QTemporaryDir other;
    Store fresh(other.path());
    fresh.set("dl_keep", false);
    const QByteArray before = read(fresh.file());
    fresh.set("pad", std::string(std::size_t(MAX_FILE_BYTES), 'x'));
    EXPECT_EQ(read(fresh.file()), before);
}

TEST_F(StoreTest, DeepValueIsRefusedOnSetAndNeverWritten) {
    write(file(), R"({"language": "vi"})");
    Store s(app_dir());
    s.set("deep", deep_value(50000));
    EXPECT_TRUE(s.get("deep").is_null());
    EXPECT_EQ(read(file()), QByteArray(R"({"language": "vi"})"));
    s.set("deep", deep_value(MAX_DEPTH));  // one level too many below the top
    EXPECT_TRUE(s.get("deep").is_null());

    // The deepest value accepted goes to the file and reads back.
    s.set("deep", deep_value(MAX_DEPTH - 1));
    EXPECT_EQ(Store(app_dir()).get("deep"), deep_value(MAX_DEPTH - 1));

    // A deep value put straight into the live map stops the saves, not the program.
    const QByteArray saved = read(file());
    s.all()["deep"] = deep_value(50000);
    s.set("language", "en");
    EXPECT_EQ(read(file()), saved);
    EXPECT_FALSE(s.save(deep_value(50000)));
}

// A repeated key keeps its first place and takes its last value, at any level;
// a repeated setting whose last value has the wrong kind counts as absent.
TEST_F(StoreTest, RepeatedKeysKeepTheirFirstPlaceAndLastValue) {
    write(file(), R"({"zeta": 1, "alpha": 2, "zeta": 3, "nest": {"a": 1, "b": 2, "a": [3]},
                     "language": "vi", "language": 5, "ref_sort": 1, "ref_sort": "name"})");
    Store s(app_dir());
    std::vector<std::string> want = default_keys();
    want.insert(want.end(), {"zeta", "alpha", "nest"});
    EXPECT_EQ(keys(s.all()), want);
    EXPECT_EQ(s.get("zeta"), 3);
    EXPECT_EQ(s.get("nest"), Value::parse(R"({"a": [3], "b": 2})"));
    EXPECT_EQ(keys(s.get("nest")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.get("language"), "auto");
    EXPECT_EQ(s.get("ref_sort"), "name");
}

// A file of many keys loads with about one key look-up per key (the ordered
// object's own insert made it quadratic: minutes for a few hundred thousand
// keys), and every key survives the next save, in order.
TEST_F(StoreTest, ManyKeysLoadInProportionToTheirNumber) {
    for (const int n : {2000, 20000}) {  // both within the size bound, before and after a save
        QByteArray text = "{";
        for (int i = 0; i < n; ++i)
            text += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
        // Keys hidden inside a value count too.
        text += ",\"nested\":{";
        for (int i = 0; i < n; ++i) text += (i ? ",\"n" : "\"n") + QByteArray::number(i) + "\":0";
        text += "}}";
        write(file(), text);

        Store s(app_dir());
        EXPECT_EQ(s.get("k" + std::to_string(n - 1)), n - 1);
        EXPECT_LE(s.key_probes(), std::size_t(2 * (2 * n + 1) + 64)) << n << " keys";
        EXPECT_GE(s.key_probes(), std::size_t(2 * n)) << "every key is looked up";

        s.set("language", "en");
        // Read back through a second store: the library's own reader is the quadratic one.
        Store again(app_dir());
        const Map& written = again.all();
        ASSERT_EQ(written.size(), DEFAULTS().size() + std::size_t(n) + 1) << n;
        EXPECT_EQ(written["nested"].size(), std::size_t(n));
        const auto& entries = written.get_ref<const Map::object_t&>();
        EXPECT_EQ(entries.begin()[std::ptrdiff_t(DEFAULTS().size()) + 7].first, "k7");
        EXPECT_EQ(entries.back().first, "nested");
        EXPECT_EQ(written["language"], "en");
    }
}

// A named pipe where the file should be would block the start in open.
TEST_F(StoreTest, NamedPipeInPlaceOfTheFileGivesTheDefaults) {
    ASSERT_TRUE(QDir().mkpath(app_dir()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
    auto loaded = std::async(std::launch::async, [this] { return Store(app_dir()).get("language"); });
    if (loaded.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        QFile writer(file());  // let the blocked reader go before failing
        writer.open(QIODevice::WriteOnly);
        FAIL() << "the store blocked on a named pipe";
    }
    EXPECT_EQ(loaded.get(), "auto");
}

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
        "  \"cache_budget_mb\": 4096,\n"
        "  \"size_warn_mb\": 25,\n"
        "  \"fit_limit_mb\": 0.0,\n"
        "  \"gif_loop\": 0,\n"
        "  \"gif_bounce\": false,\n"
        "  \"best_quality\": false,\n"
        "  \"frame_memory_mb\": 1024,\n"
        "  \"crop_trim\": true,\n"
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
