// Working folders, folder choices, thumbnail names and the download history.
// Runs the process-wide store against a home folder made for this test program.
#include "fixtures/fixtures.h"
#include "identity/identity.h"
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace morvane::settings;

namespace {

// Set before anything reads the folders, which are fixed on first use.
const QString home = fixtures::fake_home();

// Joins a relative path onto the fake home folder; an absolute `rel` would come back unchanged, as
// QDir::filePath does.
QString under_home(const QString& rel) { return QDir(home).filePath(rel); }

// The desktop's own name for its Desktop folder (xdg-user-dirs), written
// before anything reads the folders.
const QString named_desktop = [] {
    // Runs during static initialisation, after `home` above because both sit in this file in that
    // order, so the fake home already exists when the desktop settings are written.
    const QString name = QStringLiteral("Màn hình nền");
    QDir().mkpath(under_home(QStringLiteral(".config")));
    QFile f(under_home(QStringLiteral(".config/user-dirs.dirs")));
    // If the file cannot be opened nothing is written, but the path is still returned, and the
    // folder test below then compares against a name the process never read.
    if (f.open(QIODevice::WriteOnly))
        f.write(QStringLiteral("XDG_DOWNLOAD_DIR=\"$HOME/Tải về\"\nXDG_DESKTOP_DIR=\"$HOME/%1\"\n").arg(name).toUtf8());
    // Only the path is returned; the folder itself is not made here, and Choices relies on
    // DEFAULT_OUT being absent until a test creates it.
    return under_home(name);
}();

// Makes the parent folders first so callers can name nested paths in the temporary folder.
void touch(const QString& path, const QByteArray& bytes = "data") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A fatal assertion in a void helper ends only the helper, not the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Reads the settings file straight from disk, so a test can tell what was written out from what
// only sits in memory.
Map on_disk() {
    QFile f(folders().FILE);
    // A missing file gives an empty value, so lookups on the result fail the comparison instead of
    // crashing.
    if (!f.open(QIODevice::ReadOnly)) return Value();
    return Map::parse(f.readAll().toStdString(), nullptr, false);
}

// ---- Layout ----------------------------------------------------------------

struct LayoutCase {
    // Used both as the printed case name and as the generated test name, so it must be unique and
    // use only letters, digits and underscores.
    const char* name;
    FolderInputs in;
    const char* app_dir;
    const char* home_dir;
    const char* cache_dir;
    const char* stream_dir;
    const char* thumb_dir;
    const char* default_out;
};
// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, FixesEveryFolderFromItsInputs) {
    const auto& c = GetParam();
    const Folders f = layout(c.in);
    EXPECT_EQ(f.APP_DIR, QString::fromUtf8(c.app_dir));
    EXPECT_EQ(f.HOME_DIR, QString::fromUtf8(c.home_dir));
    // In every case the settings file sits directly in APP_DIR, so the table carries no column for
    // it.
    EXPECT_EQ(f.FILE, f.APP_DIR + QStringLiteral("/settings.json"));
    EXPECT_EQ(f.CACHE_DIR, QString::fromUtf8(c.cache_dir));
    EXPECT_EQ(f.STREAM_DIR, QString::fromUtf8(c.stream_dir));
    EXPECT_EQ(f.THUMB_DIR, QString::fromUtf8(c.thumb_dir));
    EXPECT_EQ(f.DEFAULT_OUT, QString::fromUtf8(c.default_out));
    EXPECT_EQ(f.WINDOWS, c.in.platform == Platform::Windows);
    // Portable mode needs both Windows and a portable folder; the Mac and Linux cases set
    // portable_dir and still expect false.
    EXPECT_EQ(f.portable, c.in.platform == Platform::Windows && c.in.portable_dir.has_value());
}

// The starting inputs every case shares: home is "/h" and every other field keeps its default, so
// only what a case changes differs.
FolderInputs on(Platform p, bool external = true) {
    FolderInputs in;
    in.home = QStringLiteral("/h");
    in.external = external;
    in.platform = p;
    return in;
}
// Takes the inputs by value, so each case edits its own copy; the captureless lambdas convert to
// this function pointer, which keeps each case a single expression inside Values.
FolderInputs with(FolderInputs in, void (*change)(FolderInputs&)) {
    change(in);
    return in;
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, Layout,
    ::testing::Values(
        LayoutCase{"mac_external", on(Platform::Mac), "/h/Library/Application Support/Morvane", "/h/Documents/Morvane",
                   "/h/Documents/Morvane/Cache", "/h/Documents/Morvane/Stream",
                   "/h/Library/Application Support/Morvane/Thumbs", "/h/Desktop"},
        LayoutCase{"mac_internal", on(Platform::Mac, false), "/h/Library/Application Support/Morvane Internal",
                   "/h/Documents/Morvane", "/h/Documents/Morvane/Cache", "/h/Documents/Morvane/Stream",
                   "/h/Library/Application Support/Morvane Internal/Thumbs", "/h/Desktop"},
        // Outside Windows a portable folder and the base-folder variables are never used.
        LayoutCase{"mac_ignores_portable_and_xdg",
                   with(on(Platform::Mac),
                        [](FolderInputs& in) {
                            // Set on Mac yet ignored: APP_DIR stays under Library.
                            in.portable_dir = QStringLiteral("/app/Morvane-Data");
                            in.xdg_config_home = QStringLiteral("/cfg");
                            // A named desktop is ignored on Mac too: DEFAULT_OUT stays
                            // "/h/Desktop".
                            in.desktop = QStringLiteral("/h/Bureau");
                        }),
                   "/h/Library/Application Support/Morvane", "/h/Documents/Morvane", "/h/Documents/Morvane/Cache",
                   "/h/Documents/Morvane/Stream", "/h/Library/Application Support/Morvane/Thumbs", "/h/Desktop"},
        LayoutCase{
            "win_installed",
            with(on(Platform::Windows), [](FolderInputs& in) { in.appdata = QStringLiteral("/h/AppData/Roaming"); }),
            "/h/AppData/Roaming/Morvane", "/h/Documents/Morvane", "/h/Documents/Morvane/Cache",
            "/h/Documents/Morvane/Stream", "/h/AppData/Roaming/Morvane/Thumbs", "/h/Desktop"},
        LayoutCase{"win_no_appdata", on(Platform::Windows, false), "/h/Morvane", "/h/Documents/Morvane",
                   "/h/Documents/Morvane/Cache", "/h/Documents/Morvane/Stream", "/h/Morvane/Thumbs", "/h/Desktop"},
        LayoutCase{"win_portable",
                   with(on(Platform::Windows),
                        [](FolderInputs& in) {
                            // With both set, the portable folder wins over appdata: APP_DIR
                            // becomes "/E/Morvane-Data", the working folders go under its "Work",
                            // and thumbnails sit directly in it.
                            in.appdata = QStringLiteral("/h/AppData/Roaming");
                            in.portable_dir = QStringLiteral("/E/Morvane-Data");
                        }),
                   "/E/Morvane-Data", "/E/Morvane-Data/Work", "/E/Morvane-Data/Work/Cache",
                   "/E/Morvane-Data/Work/Stream", "/E/Morvane-Data/Thumbs", "/h/Desktop"},
        // Linux: base folders below the home folder when the variables are unset.
        LayoutCase{"linux_defaults", on(Platform::Linux), "/h/.config/morvane", "/h", "/h/.cache/morvane",
                   "/h/.local/share/morvane/stream", "/h/.cache/morvane/thumbs", "/h/Desktop"},
        LayoutCase{"linux_internal", on(Platform::Linux, false), "/h/.config/morvane-internal", "/h",
                   "/h/.cache/morvane", "/h/.local/share/morvane/stream", "/h/.cache/morvane/thumbs", "/h/Desktop"},
        LayoutCase{"linux_variables_and_named_desktop",
                   with(on(Platform::Linux),
                        [](FolderInputs& in) {
                            // Each variable moves its own folders: config moves APP_DIR, cache
                            // moves both CACHE_DIR and THUMB_DIR, and data moves STREAM_DIR, while
                            // HOME_DIR stays "/h".
                            in.xdg_config_home = QStringLiteral("/cfg");
                            in.xdg_cache_home = QStringLiteral("/var/cache/lan");
                            in.xdg_data_home = QStringLiteral("/data");
                            in.desktop = QStringLiteral("/h/Màn hình nền");
                            // The Windows-only inputs have no effect on Linux.
                            in.appdata = QStringLiteral("/ignored");
                            in.portable_dir = QStringLiteral("/ignored/Morvane-Data");
                        }),
                   "/cfg/morvane", "/h", "/var/cache/lan/morvane", "/data/morvane/stream",
                   "/var/cache/lan/morvane/thumbs", "/h/Màn hình nền"},
        // A relative value is not a base folder: the default applies.
        LayoutCase{"linux_relative_variables",
                   with(on(Platform::Linux),
                        [](FolderInputs& in) {
                            // None of these is absolute; "~" is not expanded, so "~/data" counts
                            // as relative and the default under "/h" applies.
                            in.xdg_config_home = QStringLiteral("cfg");
                            in.xdg_cache_home = QStringLiteral("./cache");
                            in.xdg_data_home = QStringLiteral("~/data");
                        }),
                   "/h/.config/morvane", "/h", "/h/.cache/morvane", "/h/.local/share/morvane/stream",
                   "/h/.cache/morvane/thumbs", "/h/Desktop"},
        // A desktop set up without a Desktop folder names the home folder.
        LayoutCase{"linux_desktop_is_home",
                   with(on(Platform::Linux), [](FolderInputs& in) { in.desktop = QStringLiteral("/h"); }),
                   "/h/.config/morvane", "/h", "/h/.cache/morvane", "/h/.local/share/morvane/stream",
                   "/h/.cache/morvane/thumbs", "/h"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortableDir, WritableFolderGetsMorvaneDataAndNoProbeFileLeft) {
    // The temporary folder stands in for the executable's folder and is removed when the test
    // ends.
    QTemporaryDir exe_dir;
    const auto dir = _portable_dir(exe_dir.path());
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(*dir, exe_dir.filePath(QStringLiteral("Morvane-Data")));
    EXPECT_TRUE(QFileInfo(*dir).isDir());
    // Hidden entries are listed too, so a leftover dot-file from testing whether the folder is
    // writable would also fail this check.
    EXPECT_TRUE(QDir(*dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // The portable layout then puts the working folders inside it.
    FolderInputs in;
    in.home = QStringLiteral("/h");
    in.platform = Platform::Windows;
    in.appdata = QStringLiteral("/h/AppData");
    // The returned path is passed unchanged, showing that layout accepts what _portable_dir
    // produces.
    in.portable_dir = dir;
    const Folders f = layout(in);
    EXPECT_EQ(f.CACHE_DIR, *dir + QStringLiteral("/Work/Cache"));
}

// A regular file where the executable's folder should be means nothing can be created below it,
// whatever the user's rights.
TEST(PortableDir, FolderThatCannotBeWrittenMeansInstalled) {
    QTemporaryDir tmp;
    // A regular file in place of the executable's folder: creation fails for any user.
    touch(tmp.filePath(QStringLiteral("medium")));
    EXPECT_FALSE(_portable_dir(tmp.filePath(QStringLiteral("medium"))).has_value());
    // An empty executable folder also yields no portable folder.
    EXPECT_FALSE(_portable_dir(QString()).has_value());
}

// ---- This process's folders ---------------------------------------------------

TEST(Folders, FollowTheBaseFoldersBelowTheHomeFolder) {
    // The app folder name follows the build's identity, as in the internal layout cases.
    const QString name =
        morvane::identity::current().external() ? QStringLiteral("morvane") : QStringLiteral("morvane-internal");
    // Compares the process-wide folders, which are fixed on first use from the fake home, against
    // paths under that home.
    EXPECT_EQ(folders().APP_DIR, under_home(QStringLiteral(".config/") + name));
    EXPECT_EQ(folders().FILE, under_home(QStringLiteral(".config/") + name + QStringLiteral("/settings.json")));
    EXPECT_EQ(folders().HOME_DIR, home);
    EXPECT_EQ(folders().CACHE_DIR, under_home(QStringLiteral(".cache/morvane")));
    EXPECT_EQ(folders().THUMB_DIR, under_home(QStringLiteral(".cache/morvane/thumbs")));
    EXPECT_EQ(folders().STREAM_DIR, under_home(QStringLiteral(".local/share/morvane/stream")));
    // DEFAULT_OUT is the name written into user-dirs.dirs above, so the process reads that file
    // rather than assuming "Desktop".
    EXPECT_EQ(folders().DEFAULT_OUT, named_desktop);
    // This suite expects to run outside Windows.
    EXPECT_FALSE(folders().WINDOWS);
    EXPECT_FALSE(folders().portable);
}

// ensure_dirs returns HOME_DIR after making HOME_DIR, CACHE_DIR and STREAM_DIR.
TEST(Folders, EnsureDirsMakesTheWorkingFoldersOnly) {
    EXPECT_EQ(ensure_dirs(), folders().HOME_DIR);
    for (const QString& d : {folders().HOME_DIR, folders().CACHE_DIR, folders().STREAM_DIR})
        EXPECT_TRUE(QFileInfo(d).isDir()) << d.toStdString();
    // THUMB_DIR is left uncreated by ensure_dirs.
    EXPECT_FALSE(QFileInfo::exists(folders().THUMB_DIR));
    EXPECT_EQ(ensure_dirs(), folders().HOME_DIR);  // a second call is harmless
}

// ---- Folder choices ---------------------------------------------------------------

class Choices : public ::testing::Test {
protected:
    // Each test starts with no Desktop folder and all three choices empty; an empty string counts
    // as no choice.
    void SetUp() override {
        QDir(folders().DEFAULT_OUT).removeRecursively();
        set("out_dir", "");
        set("gif_dir", "");
        set("dl_dir", "");
    }
    // A fresh temporary folder per test, removed when the test ends.
    QTemporaryDir tmp;
};

TEST_F(Choices, OutDirFallsBackToDesktopThenHomeDir) {
    // With no Desktop and no choice, out_dir answers HOME_DIR.
    EXPECT_EQ(out_dir(), folders().HOME_DIR);
    // out_dir has also made the working folders as it ran.
    EXPECT_TRUE(QFileInfo(folders().CACHE_DIR).isDir());
    ASSERT_TRUE(QDir().mkpath(folders().DEFAULT_OUT));
    // Once the Desktop folder exists it is preferred to HOME_DIR.
    EXPECT_EQ(out_dir(), folders().DEFAULT_OUT);

    set("out_dir", tmp.path().toStdString());
    // A stored folder that exists wins over both fallbacks.
    EXPECT_EQ(out_dir(), tmp.path());
}

// A stored folder that no longer exists is skipped but not erased.
TEST_F(Choices, OutDirOfADeletedFolderIsNotRecreatedAndStaysStored) {
    ASSERT_TRUE(QDir().mkpath(folders().DEFAULT_OUT));
    const QString gone = tmp.filePath(QStringLiteral("gone"));
    set("out_dir", gone.toStdString());
    // The fallback is used without creating the missing folder.
    EXPECT_EQ(out_dir(), folders().DEFAULT_OUT);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_EQ(text(get("out_dir")), gone);
    // The value set above was written through to the file as well.
    EXPECT_EQ(on_disk()["out_dir"], gone.toStdString());
}

TEST_F(Choices, GifDirIsCreatedWhenPossibleElseTheSaveFolder) {
    // With no gif_dir stored, the GIF folder is whatever out_dir gives.
    EXPECT_EQ(gif_dir(), out_dir());

    // A nested missing folder with a space and non-ASCII letters is created on request.
    const QString fresh = tmp.filePath(QStringLiteral("GIF mới/2024"));
    set("gif_dir", fresh.toStdString());
    EXPECT_EQ(gif_dir(), fresh);
    EXPECT_TRUE(QFileInfo(fresh).isDir());

    // A regular file named "file" makes "file/sub" impossible to create, so gif_dir falls back to
    // out_dir, here the temporary folder.
    touch(tmp.filePath(QStringLiteral("file")));
    set("gif_dir", tmp.filePath(QStringLiteral("file/sub")).toStdString());
    set("out_dir", tmp.path().toStdString());
    EXPECT_EQ(gif_dir(), tmp.path());
}

// video_dir's fallback is STREAM_DIR, not the save folder.
TEST_F(Choices, VideoDirIsTheStoredFolderOrStreamDir) {
    EXPECT_EQ(video_dir(), folders().STREAM_DIR);
    const QString dl = tmp.filePath(QStringLiteral("downloads"));
    set("dl_dir", dl.toStdString());
    EXPECT_EQ(video_dir(), dl);
    EXPECT_TRUE(QFileInfo(dl).isDir());
    touch(tmp.filePath(QStringLiteral("file")));
    set("dl_dir", tmp.filePath(QStringLiteral("file/sub")).toStdString());
    // When the stored folder cannot be created, the fallback is again STREAM_DIR.
    EXPECT_EQ(video_dir(), folders().STREAM_DIR);
}

// A file path stores its parent folder as out_dir, in memory and on disk, and leaves gif_dir
// empty.
TEST_F(Choices, RememberDirStoresTheChosenFolderOnce) {
    const QString chosen = tmp.filePath(QStringLiteral("Ảnh/clip.gif"));
    touch(chosen);
    remember_dir(chosen);
    EXPECT_EQ(text(get("out_dir")), tmp.filePath(QStringLiteral("Ảnh")));
    EXPECT_EQ(on_disk()["out_dir"], tmp.filePath(QStringLiteral("Ảnh")).toStdString());
    EXPECT_EQ(text(get("gif_dir")), QString());

    // The same folder again writes nothing.
    ASSERT_TRUE(QFile::remove(folders().FILE));
    remember_dir(tmp.filePath(QStringLiteral("Ảnh/other.png")));
    EXPECT_FALSE(QFileInfo::exists(folders().FILE));

    // A folder path is taken as it is.
    remember_dir(tmp.path());
    EXPECT_EQ(text(get("out_dir")), tmp.path());
}

// ---- Thumbnail names -----------------------------------------------------------------

TEST(ThumbPath, SixteenHexDigitsOfTheUtf8PathsSha1) {
    const QString p = QStringLiteral("/tmp/Phim/đi chơi.mp4");
    // The expected name is the fixed digest given in the test name, so changing the hash or the
    // encoding breaks it.
    EXPECT_EQ(thumb_path(p), folders().THUMB_DIR + QStringLiteral("/34f3853f33fa00fe.png"));
    EXPECT_EQ(thumb_path(p), thumb_path(p));
    // The second argument replaces THUMB_DIR as the folder.
    EXPECT_EQ(thumb_path(QStringLiteral("/tmp/Phim/di choi.mp4"), QStringLiteral("/t")),
              QStringLiteral("/t/d8490460a4b41b36.png"));
    // Hashed as passed, without normalising the path.
    EXPECT_NE(thumb_path(QStringLiteral("/tmp/a.mp4")), thumb_path(QStringLiteral("/tmp//a.mp4")));
    // Asking for a thumbnail name never creates THUMB_DIR.
    EXPECT_FALSE(QFileInfo::exists(folders().THUMB_DIR));
}

// ---- Download history --------------------------------------------------------------------

class History : public ::testing::Test {
protected:
    // Each test starts from an empty history array.
    void SetUp() override { set("dl_history", Value::array()); }
    // Writes v<i>.mp4 with i + 1 bytes, so a record's size shows which video it is (video(4) is 5
    // bytes); the file is made once, so later calls return the same path without rewriting it.
    QString video(int i) {
        const QString p = tmp.filePath(QStringLiteral("v%1.mp4").arg(i));
        if (!QFileInfo::exists(p)) touch(p, QByteArray(i + 1, 'x'));
        return p;
    }
    // Paths in history order, newest first.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : history()) out.push_back(r["path"]);
        return out;
    }
    QTemporaryDir tmp;
};

TEST_F(History, RememberVideoBuildsTheRecord) {
    remember_video(video(4));
    // The third argument adds fields and overrides computed ones: size becomes 99 instead of the
    // file's 2 bytes.
    remember_video(video(1), QStringLiteral("Tiêu đề"), Value{{"size", 99}, {"source", "link"}});
    const Value h = history();
    // The record added last comes first.
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0]["title"], "Tiêu đề");
    EXPECT_EQ(h[0]["size"], 99);
    EXPECT_EQ(h[0]["source"], "link");
    EXPECT_EQ(h[1]["path"], video(4).toStdString());
    // Without a title, the file name is used.
    EXPECT_EQ(h[1]["title"], "v4.mp4");
    EXPECT_EQ(h[1]["size"], 5);
    EXPECT_TRUE(h[1]["at"].is_number_float());
    // "at" is a floating-point timestamp in seconds; the bound only checks that it is plausible.
    EXPECT_GT(h[1]["at"].get<double>(), 1.6e9);
    // The stored history matches what was written to disk.
    EXPECT_EQ(on_disk()["dl_history"], h);
}

TEST_F(History, AVideoAlreadyThereMovesToTheFrontAndTheOldestDropsAtFiftyOne) {
    for (int i = 0; i < 3; ++i) remember_video(video(i));
    // Remembering video 0 again moves it to the front instead of adding a second record, giving 0,
    // 2, 1.
    remember_video(video(0));
    EXPECT_EQ(paths(),
              (std::vector<std::string>{video(0).toStdString(), video(2).toStdString(), video(1).toStdString()}));

    // After the refresh above, video(1) is the oldest; adding 48 more makes 51 distinct videos.
    for (int i = 3; i < 51; ++i) remember_video(video(i));  // 51 distinct videos in all
    const auto p = paths();
    ASSERT_EQ(p.size(), std::size_t(MAX_HISTORY));
    EXPECT_EQ(p.front(), video(50).toStdString());
    // The record dropped is video(1), not video(0), because video(0) was moved to the front after
    // it.
    EXPECT_EQ(std::count(p.begin(), p.end(), video(1).toStdString()), 0);  // the oldest
    EXPECT_EQ(std::count(p.begin(), p.end(), video(0).toStdString()), 1);
}

TEST_F(History, DeadEntriesAreDroppedAndTheFileRewritten) {
    remember_video(video(1));
    remember_video(video(2));
    remember_video(video(3));
    // Hand-made junk is dropped too.
    Value h = get("dl_history");
    h.push_back("not a record");
    h.push_back(Value{{"title", "no path"}});
    set("dl_history", h);
    ASSERT_TRUE(QFile::remove(video(2)));

    // Reading the history drops the deleted video and both junk entries.
    EXPECT_EQ(paths(), (std::vector<std::string>{video(3).toStdString(), video(1).toStdString()}));
    // Reading the history also rewrote the file with the two survivors.
    EXPECT_EQ(on_disk()["dl_history"].size(), 2u);
}

TEST_F(History, ForgetVideoRemovesEveryRecordOfThePath) {
    remember_video(video(1));
    remember_video(video(2));
    Value h = get("dl_history");
    // h[1] is video(1)'s record because the newest record comes first.
    h.push_back(h[1]);  // a duplicate made by hand
    set("dl_history", h);
    // Every record with the path goes, the duplicate included.
    forget_video(video(1));
    EXPECT_EQ(paths(), (std::vector<std::string>{video(2).toStdString()}));
}

TEST_F(History, AbsentOrWrongListIsEmpty) {
    // all() exposes the store itself, so these edits skip any checks that set might make.
    all().erase("dl_history");
    EXPECT_TRUE(history().empty());
    all()["dl_history"] = "junk";
    // A history that is not an array reads as empty, not as an error.
    EXPECT_TRUE(history().empty());
}

}  // namespace
