// Closing the window and quitting the application: the quit clean-up sweeps
// the cache folder of proxies and GIFs (and nothing else), empties the system
// clipboard only when it points into that folder, empties the stream folder
// only when downloads are not kept; a running export is cancelled.
#include "window_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/threads.h"
#include "render/encoder.h"
#include "settings/settings.h"
#include "ui/app/cleanup.h"
#include "ui/clipboard/clipboard.h"

using namespace app_test;
namespace ui = morvane::ui;
namespace settings = morvane::settings;
namespace clipboard = morvane::clipboard;

// The table pins the rule `ui::lies_in` is expected to keep. A trailing slash on the folder
// changes nothing, and the folder itself counts as inside. A sibling whose name only starts the
// same is outside. A path that climbs out with ".." is outside. An empty path is outside.
TEST(LiesIn, CommonPathIsTheFolder) {
    struct Row {
        const char* file;
        const char* folder;
        bool inside;
    };
    const Row rows[] = {
        {"/h/Morvane/Cache/a.gif", "/h/Morvane/Cache", true},
        {"/h/Morvane/Cache/sub/a.gif", "/h/Morvane/Cache", true},
        {"/h/Morvane/Cache/a.gif", "/h/Morvane/Cache/", true},
        {"/h/Morvane/Cache", "/h/Morvane/Cache", true},
        {"/h/Morvane/Cache2/a.gif", "/h/Morvane/Cache", false},  // a sibling whose name only begins alike
        {"/h/Morvane/Cache/../a.gif", "/h/Morvane/Cache", false},
        {"/h/Morvane/a.gif", "/h/Morvane/Cache", false},
        {"/", "/h/Morvane/Cache", false},  // nothing on the clipboard
        {"", "/h/Morvane/Cache", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ui::lies_in(QString::fromUtf8(r.file), QString::fromUtf8(r.folder)), r.inside)
            << r.file << " in " << r.folder;
}

namespace {

// Makes the parent folders first, so paths in folders that do not exist yet, such as
// "sub/inner.gif" or a sibling of the cache, can be written. The content is only a GIF header.
QString touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return fixtures::write_file(path, "GIF89a");
}

// Hidden entries and folders are listed too, sorted by name, so a surviving ".hidden.gif" or a
// removed "folder.gif" would show in the comparison.
QStringList names_in(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The two routes into the quit clean-up; each QuitCleanUp test runs once per route.
enum class Way { Close, AboutToQuit };

std::string way_name(const ::testing::TestParamInfo<Way>& i) { return i.param == Way::Close ? "Close" : "AboutToQuit"; }

}  // namespace

class QuitCleanUp : public WindowTest, public ::testing::WithParamInterface<Way> {
protected:
    // Both folders are wiped and then recreated, so files from earlier tests never appear in the
    // name lists checked here.
    void SetUp() override {
        WindowTest::SetUp();
        const settings::Folders& f = settings::folders();
        cache = f.CACHE_DIR;
        stream = f.STREAM_DIR;
        QDir(cache).removeRecursively();
        QDir(stream).removeRecursively();
        settings::ensure_dirs();
    }
    // Puts back the clipboard and the default `dl_keep` (true), which the stream test turns off,
    // so the next test starts as the defaults say.
    void TearDown() override {
        clipboard::clear();
        settings::set("dl_keep", true);
        WindowTest::TearDown();
    }
    // AboutToQuit emits the application's signal with a direct connection, so the clean-up has
    // finished by the time `quit` returns, just as with Close.
    void quit() {
        if (GetParam() == Way::Close)
            w->close();
        else
            QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    }
    QString cache, stream;
};

// Expected rule, read off the lists: a file goes when its name starts with "proxy_" or ends in
// ".gif" in any letter case. So "my_proxy_1.mov", "proxy.txt", "gif" and "notes.gif.txt" stay.
TEST_P(QuitCleanUp, RemovesProxiesAndGifsOfEveryLetterCaseAndNothingElse) {
    for (const char* name :
         {"proxy_0123456789abcdef.mov", "proxy_half.mov.part", "preview.gif", "Copied.GIF", "mixed.gIf", ".hidden.gif",
          "keep.mp4", "gif", "notes.gif.txt", "my_proxy_1.mov", "proxy.txt", "combo-arrow.png"})
        touch(QDir(cache).filePath(QString::fromLatin1(name)));
    QDir(cache).mkdir(QStringLiteral("folder.gif"));  // a folder is not a file to delete
    // A GIF in the cache's parent folder must survive; the sweep stays inside the cache.
    const QString outside = touch(QDir(cache).filePath(QStringLiteral("../outside.gif")));
    quit();
    EXPECT_EQ(names_in(cache), (QStringList{"combo-arrow.png", "folder.gif", "gif", "keep.mp4", "my_proxy_1.mov",
                                            "notes.gif.txt", "proxy.txt"}));
    EXPECT_TRUE(QFileInfo::exists(outside));
    // Every step tolerates having run before.
    w->_cleanup_on_quit();
    // A second run finds the seven survivors and removes none.
    EXPECT_EQ(names_in(cache).size(), 7);
}

TEST_P(QuitCleanUp, ClearsTheClipboardOnlyWhenItPointsIntoTheCache) {
    struct Row {
        const char* where;
        QString file;
        bool cleared;
    };
    // The cache's parent folder, used to place a GIF outside the cache.
    const QString home = QFileInfo(cache).absolutePath();
    const Row rows[] = {
        {"a GIF in the cache", QDir(cache).filePath(QStringLiteral("Morvane_clip.gif")), true},
        {"a GIF in a folder of the cache", QDir(cache).filePath(QStringLiteral("sub/inner.gif")), true},
        {"a GIF elsewhere", QDir(home).filePath(QStringLiteral("Saved/elsewhere.gif")), false},
        {"a GIF beside the cache, named alike", cache + QStringLiteral("2/alike.gif"), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.where);
        touch(r.file);
        ASSERT_TRUE(clipboard::copy_gif(r.file).ok);
        w->_cleanup_on_quit();
        // `_cleanup_on_quit` runs once per row, so each row starts from its own copy; cleared
        // means no file is left on the clipboard.
        EXPECT_EQ(clipboard::current_file().isEmpty(), r.cleared) << clipboard::current_file().toStdString();
    }
    // The parametrised way of quitting reaches the same step.
    const QString in_cache = touch(QDir(cache).filePath(QStringLiteral("last.gif")));
    ASSERT_TRUE(clipboard::copy_gif(in_cache).ok);
    quit();
    EXPECT_TRUE(clipboard::current_file().isEmpty());
}

TEST_P(QuitCleanUp, StreamFolderIsEmptiedOnlyWhenDownloadsAreNotKept) {
    for (const char* name : {"clip.mp4", ".DS_Store", "part.ts"})
        touch(QDir(stream).filePath(QString::fromLatin1(name)));
    // With downloads kept, all three files are still there afterwards.
    w->_cleanup_on_quit();  // dl_keep defaults to true
    EXPECT_EQ(names_in(stream).size(), 3);
    settings::set("dl_keep", false);
    quit();
    // Only ".DS_Store" is expected to stay, so hidden files are not part of the emptying.
    EXPECT_EQ(names_in(stream), QStringList{".DS_Store"});
}

INSTANTIATE_TEST_SUITE_P(, QuitCleanUp, ::testing::Values(Way::Close, Way::AboutToQuit), way_name);

TEST_F(WindowTest, CloseCancelsTheRunningExportWithoutWaiting) {
    const QString src = fixtures::h264_gop250_1080p();
    const QString dst = QDir(settings::folders().CACHE_DIR).filePath(QStringLiteral("preview.gif"));
    morvane::render::Settings st;
    st.width = 640;
    st.height = 360;
    // Twelve seconds of a 1080p clip keeps the render running when the window closes.
    auto job = morvane::make_shared_job<morvane::render::ExportThread>(src, dst, 0.0, 12.0, st);
    bool ended = false;
    QObject::connect(job.get(), &morvane::render::ExportThread::cancelled, [&] { ended = true; });
    QObject::connect(job.get(), &morvane::render::ExportThread::done, [&] { ended = true; });
    w->exports().start_job(job);
    ASSERT_EQ(w->exports().export_thread(), job);
    w->close();
    EXPECT_TRUE(job->cancel_requested());
    // The flow drops the job at once, without waiting for it to end.
    EXPECT_EQ(w->exports().export_thread(), nullptr);
    // The job ends on its own and leaves no half-written GIF behind.
    EXPECT_TRUE(fixtures::wait_until([&] { return ended; }, 120000));
    EXPECT_TRUE(fixtures::wait_until([&] { return job->finished(); }, 120000));
    // A cancelled job must leave no partial GIF at the destination.
    EXPECT_FALSE(QFileInfo::exists(dst));
}

TEST_F(WindowTest, ASecondExportCutsTheFirstLoose) {
    const QString src = fixtures::h264_gop250_1080p();
    const QString cache = settings::folders().CACHE_DIR;
    morvane::render::Settings st;
    st.width = 320;
    st.height = 180;
    auto first = morvane::make_shared_job<morvane::render::ExportThread>(
        src, QDir(cache).filePath(QStringLiteral("one.gif")), 0.0, 12.0, st);
    // The second job covers only 0.2 s, so it ends soon after starting.
    auto second = morvane::make_shared_job<morvane::render::ExportThread>(
        src, QDir(cache).filePath(QStringLiteral("two.gif")), 0.0, 0.2, st);
    w->exports().start_job(first);
    w->exports().start_job(second);
    EXPECT_TRUE(first->cancel_requested());
    EXPECT_FALSE(second->cancel_requested());
    EXPECT_EQ(w->exports().export_thread(), second);
    // Each lets go of the flow when it ends.
    EXPECT_TRUE(fixtures::wait_until([&] { return first->finished() && second->finished(); }, 120000));
    // The flow's hold is released only after the jobs end, so this is polled separately after both
    // report finished.
    EXPECT_TRUE(fixtures::wait_until([&] { return w->exports().export_thread() == nullptr; }, 10000));
}

MORVANE_WIDGETS_TEST_MAIN
