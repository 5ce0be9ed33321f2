// The macOS form, run against a fake "osascript" placed first on PATH. The fake
// records its arguments and standard input and answers as the real runner does:
// the script's result on standard output, errors on standard error, a non-zero
// exit on failure.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ui/clipboard/clipboard_osascript.h"

using morvane::clipboard::copy_with;
using morvane::clipboard::OsascriptBackend;
using morvane::clipboard::Result;

namespace {

// The bridge's own error texts, as the interface language reads them.
QString not_found() { return morvane::clipboard::error_text(morvane::clipboard::ERR_NOT_FOUND); }
// runner_failed is what a run gets when it exits non-zero with nothing on standard error, or exits
// zero without printing ok; timed_out is only for a run killed past its limit.
QString timed_out() { return morvane::clipboard::error_text(morvane::clipboard::ERR_MAC_TIMEOUT); }
QString runner_failed() { return morvane::clipboard::error_text(morvane::clipboard::ERR_MAC_FAILED); }

// A short limit for the runs that hang; the real limits are 60 and 20 seconds.
// Runs that answer keep the real limits, so a slow machine never turns them
// into a time-out.
const OsascriptBackend::Limits SHORT{1000, 1000};

// Only the hanging cases take the one-second limits; every other run gets a default-built backend
// with the real limits.
OsascriptBackend backend_for(bool hangs) { return hangs ? OsascriptBackend(SHORT) : OsascriptBackend(); }

// What the fake does on its next call: out goes to standard output, err to standard error, code is
// its exit status, and hang makes it sleep 30 seconds instead, so only the backend's limit ends
// it.
struct Answer {
    QByteArray out;
    QByteArray err;
    int code = 0;
    bool hang = false;
};

// Each test gets a fresh temporary directory: bin holds the fake, rec holds its answer files and
// records. The fake reads rec on every call, so answer() between runs changes its behaviour
// without rewriting the script.
class FakeOsascript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        bin = tmp.filePath(QStringLiteral("bin"));
        rec = tmp.filePath(QStringLiteral("rec"));
        ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(rec));
        // The script names the record directory in full, so it finds its answers whatever working
        // directory the backend starts it in.
        const QByteArray d = rec.toUtf8();
        // Arguments are written each ending in a NUL so args() can split names holding spaces or
        // quotes; the calls line is appended before the hang check, so a run that hangs is still
        // counted.
        write(bin + QStringLiteral("/osascript"),
              "#!/bin/sh\n"
              "d='" +
                  d +
                  "'\n"
                  "printf '%s\\0' \"$@\" > \"$d/args\"\n"
                  "cat > \"$d/stdin\"\n"
                  "echo call >> \"$d/calls\"\n"
                  "if [ -f \"$d/hang\" ]; then exec sleep 30; fi\n"
                  "if [ -f \"$d/out\" ]; then cat \"$d/out\"; fi\n"
                  "if [ -f \"$d/err\" ]; then cat \"$d/err\" >&2; fi\n"
                  "exit \"$(cat \"$d/code\")\"\n");
        // Owner execute permission lets the system start the file through its #! line when the
        // lookup finds it on PATH.
        QFile::setPermissions(bin + QStringLiteral("/osascript"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The bin directory goes first, so a lookup of osascript finds the fake before any real
        // one; TearDown puts the saved value back.
        old_path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + old_path);
        // By default each run succeeds, printing ok and exiting 0.
        answer(Answer{QByteArray("ok\n"), {}, 0, false});
        gif = tmp.filePath(QStringLiteral("clip.gif"));
        write(gif, "GIF89a");
    }
    void TearDown() override { qputenv("PATH", old_path); }

    static void write(const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }

    // The old out, err and hang files are removed first so an earlier case's answer never leaks
    // into this one; code is always written, because the fake's exit reads it on every run.
    void answer(const Answer& a) {
        QFile::remove(rec + QStringLiteral("/out"));
        QFile::remove(rec + QStringLiteral("/err"));
        QFile::remove(rec + QStringLiteral("/hang"));
        if (!a.out.isEmpty()) write(rec + QStringLiteral("/out"), a.out);
        if (!a.err.isEmpty()) write(rec + QStringLiteral("/err"), a.err);
        if (a.hang) write(rec + QStringLiteral("/hang"), "1");
        write(rec + QStringLiteral("/code"), QByteArray::number(a.code));
    }

    // Arguments of the last run.
    QStringList args() const {
        QFile f(rec + QStringLiteral("/args"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        // Splitting on NUL leaves an empty last piece after the final terminator; with no
        // arguments the file is empty, split gives that one empty piece, and the list ends empty.
        for (const QByteArray& a : f.readAll().split('\0')) out << QString::fromUtf8(a);
        out.removeLast();  // after the last terminator
        return out;
    }
    // Standard input of the last run.
    QString script() const {
        QFile f(rec + QStringLiteral("/stdin"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    int calls() const {
        QFile f(rec + QStringLiteral("/calls"));
        // A missing file means the fake never ran, which counts as zero.
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }

    QTemporaryDir tmp;
    QString bin, rec, gif;
    QByteArray old_path;
};

}  // namespace

// The path must reach the runner as the second argument after "-", with standard input carrying
// exactly the fixed copy script.
TEST_F(FakeOsascript, CopyPassesThePathAsArgumentNeverInTheScript) {
    // A name that would break or subvert the script if it were spliced into it.
    const QString name = QStringLiteral(u"it's \"ảnh\" & do shell script \"x\" 猫.gif");
    const QString path = tmp.filePath(name);
    write(path, "GIF89a");
    OsascriptBackend b;
    const Result r = copy_with(b, path);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(args(), (QStringList{QStringLiteral("-"), QFileInfo(path).absoluteFilePath()}));
    const QString s = script();
    EXPECT_EQ(s, OsascriptBackend::copy_script());
    EXPECT_FALSE(s.contains(QStringLiteral(u"ảnh")));
    // The script writes one file URL item and nothing else.
    for (const char* part :
         {"framework \"Foundation\"", "framework \"AppKit\"", "generalPasteboard", "clearContents", "item 1 of argv",
          "fileURLWithPath:", "NSPasteboardItem", "forType:\"public.file-url\"", "writeObjects:", "return \"ok\""})
        EXPECT_TRUE(s.contains(QLatin1String(part))) << part;
    // None of these may appear: the copy puts only a file URL on the pasteboard, no image data.
    for (const char* image : {"TIFF", "tiff", "png", "NSImage", "public.image", "gif\""})
        EXPECT_FALSE(s.contains(QLatin1String(image))) << image;
}

// The working directory is put back right after the copy, before any expectation, so later tests
// do not run inside the temporary directory.
TEST_F(FakeOsascript, CopyMakesARelativePathAbsolute) {
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    OsascriptBackend b;
    const Result r = copy_with(b, QStringLiteral("clip.gif"));
    QDir::setCurrent(before);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(args().value(1), QFileInfo(gif).absoluteFilePath());
}

TEST_F(FakeOsascript, MissingFileIsRefusedWithoutRunningTheRunner) {
    OsascriptBackend b;
    // An empty path, a missing file and a directory are each refused with the not-found text;
    // calls() staying 0 shows the check comes before the runner starts.
    for (const QString& path : {QString(), tmp.filePath(QStringLiteral("gone.gif")), tmp.path()}) {
        const Result r = copy_with(b, path);
        EXPECT_FALSE(r.ok) << path.toStdString();
        EXPECT_EQ(r.error, not_found()) << path.toStdString();
    }
    EXPECT_EQ(calls(), 0);
}

TEST_F(FakeOsascript, CopyFailuresGiveTheRunnersErrorText) {
    // After trimming, the error is 100 A's then 200 of these, 300 characters, so keeping the last
    // 200 leaves only these.
    const QByteArray viet_tail = QString(200, QChar(0x1EA3)).toUtf8();  // "ả" x 200
    struct Case {
        const char* label;
        Answer answer;
        QString error;
    } cases[] = {
        {"execution error",
         {"", "  -:120:131: execution error: lỗi (-1728)\n\n", 1},
         QStringLiteral(u"-:120:131: execution error: lỗi (-1728)")},
        {"non-zero exit with no error output", {"", "", 1}, runner_failed()},
        {"non-zero exit even with ok", {"ok\n", "denied\n", 2}, QStringLiteral("denied")},
        {"no ok in the output", {"false\n", "", 0}, runner_failed()},
        {"no ok, with a warning", {"\n", " warning \n", 0}, QStringLiteral("warning")},
        {"only the last 200 characters",
         {"", "  " + QByteArray(100, 'A') + viet_tail + " \n", 1},
         QString(200, QChar(0x1EA3))},
        {"killed past the limit", {"", "", 0, true}, timed_out()},
    };
    // Each case sets the answer, then builds a new backend. The expected text is the trimmed
    // standard error when there is any, else runner_failed; a non-zero exit fails even when ok was
    // printed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        answer(c.answer);
        OsascriptBackend b = backend_for(c.answer.hang);
        const Result r = copy_with(b, gif);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST_F(FakeOsascript, RunnerThatCannotStartGivesTheSystemsText) {
    // PATH now holds only the record directory, which has no osascript, so the process cannot
    // start and the error comes from the system rather than from the bridge's texts.
    qputenv("PATH", tmp.filePath(QStringLiteral("rec")).toUtf8());  // no osascript anywhere
    OsascriptBackend b;
    const Result r = copy_with(b, gif);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_NE(r.error, runner_failed());
    EXPECT_NE(r.error, timed_out());
    // The other operations swallow it.
    b.clear();
    EXPECT_EQ(b.current_file(), QString());
}

TEST_F(FakeOsascript, ClearRunsItsScriptAndSwallowsFailures) {
    OsascriptBackend().clear();
    EXPECT_EQ(args(), QStringList{QStringLiteral("-")});
    EXPECT_EQ(script(), OsascriptBackend::clear_script());
    EXPECT_TRUE(script().contains(QLatin1String("generalPasteboard()'s clearContents()")));
    // One success above, then a failure and a hang: three runs in all, each counted by calls(),
    // and none reports anything to the caller.
    for (const Answer& a : {Answer{"", "boom\n", 1, false}, Answer{"", "", 0, true}}) {
        answer(a);
        backend_for(a.hang).clear();  // returns, reports nothing
    }
    EXPECT_EQ(calls(), 3);
}

TEST_F(FakeOsascript, CurrentFileAnswersTheRunnersPathOrNothing) {
    const QString viet = QStringLiteral(u"/Users/an/Ảnh động/mèo 猫.gif");
    struct Case {
        const char* label;
        Answer answer;
        QString path;
    } cases[] = {
        {"path", {viet.toUtf8() + "\n", "", 0}, viet},
        {"no file URL on the pasteboard", {"\n", "", 0}, QString()},
        {"runner fails", {"/tmp/x.gif\n", "error\n", 1}, QString()},
        {"killed past the limit", {"", "", 0, true}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        answer(c.answer);
        OsascriptBackend b = backend_for(c.answer.hang);
        // Every case, failing ones included, must run with "-" and the current script, so a failed
        // run still went through the same script.
        EXPECT_EQ(b.current_file(), c.path);
        EXPECT_EQ(args(), QStringList{QStringLiteral("-")});
        EXPECT_EQ(script(), OsascriptBackend::current_script());
    }
    const QString s = OsascriptBackend::current_script();
    for (const char* part : {"stringForType:\"public.file-url\"", "missing value", "URLWithString:", "|path|()"})
        EXPECT_TRUE(s.contains(QLatin1String(part))) << part;
}
