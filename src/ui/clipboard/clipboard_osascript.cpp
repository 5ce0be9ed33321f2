/*
 * Drives the macOS pasteboard by running osascript once for each operation through `run_script`,
 * which feeds a fixed script on standard input, passes the path as an argument and applies one
 * deadline. Each operation reads the runner's outcome in its own way: `copy_file` needs a clean
 * exit and "ok" in the output, `current_file` answers the trimmed output or empty text, and
 * `clear` ignores the outcome.
 */
#include "ui/clipboard/clipboard_osascript.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

namespace morvane::clipboard {

namespace {

constexpr int ERROR_TAIL_CHARS = 200;

// What `run_script` learned about one run; when `started` is false, only `start_error` is set.
struct RunnerOutcome {
    bool started = false;
    bool timed_out = false;
    bool clean_exit = false;  // normal exit with code 0
    QString start_error;      // the system's text when it could not start
    QString out;
    QString err;
};

// Runs `osascript - <args...>` with `script` on standard input and waits at most
// `limit_ms` for it to end; a runner past its limit is killed.
RunnerOutcome run_script(const QString& script, const QStringList& args, int limit_ms) {
    RunnerOutcome r;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // One deadline covers both starting and finishing, so a slow start leaves less time for the
    // script to run.
    const QDeadlineTimer deadline(limit_ms);
    p.start(QStringLiteral("osascript"), QStringList{QStringLiteral("-")} + args);
    if (!p.waitForStarted(int(deadline.remainingTime()))) {
        // FailedToStart means the runner could not be launched at all, for example when it is
        // missing or not allowed to run; any other error here means the wait ran out.
        if (p.error() == QProcess::FailedToStart) {
            r.start_error = p.errorString();
            return r;
        }
        // Started late: treat as not answering.
        p.kill();
        p.waitForFinished(1000);
        r.started = true;
        r.timed_out = true;
        return r;
    }
    r.started = true;
    p.write(script.toUtf8());
    // Closing standard input lets the runner read the whole script and then run it.
    p.closeWriteChannel();
    if (!p.waitForFinished(int(deadline.remainingTime()))) {
        // A failed wait where the runner has already ended, for example after a crash, is not a
        // timeout, and its output is still read below.
        r.timed_out = p.state() != QProcess::NotRunning;
        if (r.timed_out) {
            p.kill();
            p.waitForFinished(1000);
        }
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.clean_exit = !r.timed_out && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return r;
}

// The tail of the runner's error output shown to the user.
QString error_tail(const QString& err) {
    QString tail = err.trimmed();
    if (tail.size() > ERROR_TAIL_CHARS) {
        qsizetype from = tail.size() - ERROR_TAIL_CHARS;
        // Example: a trimmed text of 250 characters gives from = 50; if character 50 is the second
        // half of a surrogate pair, the tail starts at 51.
        if (tail.at(from).isLowSurrogate()) ++from;  // never start inside a surrogate pair
        tail = tail.mid(from).trimmed();
    }
    // Empty error output falls back to the text of ERR_MAC_FAILED.
    return tail.isEmpty() ? error_text(ERR_MAC_FAILED) : tail;
}

}  // namespace

QString OsascriptBackend::copy_script() {
    // writeObjects: answers whether the pasteboard took the item; "ok" only then.
    return QStringLiteral(
        "use AppleScript version \"2.4\"\n"
        "use framework \"Foundation\"\n"
        "use framework \"AppKit\"\n"
        "use scripting additions\n"
        "on run argv\n"
        "  set gifPath to item 1 of argv\n"
        "  set pb to current application's NSPasteboard's generalPasteboard()\n"
        "  pb's clearContents()\n"
        "  set gifURL to current application's NSURL's fileURLWithPath:gifPath\n"
        "  set pbItem to current application's NSPasteboardItem's alloc()'s init()\n"
        "  pbItem's setString:(gifURL's absoluteString()) forType:\"public.file-url\"\n"
        "  if (pb's writeObjects:{pbItem}) as boolean then return \"ok\"\n"
        "  error \"pasteboard refused the file\"\n"
        "end run\n");
}

QString OsascriptBackend::clear_script() {
    return QStringLiteral(
        "use AppleScript version \"2.4\"\n"
        "use framework \"Foundation\"\n"
        "use framework \"AppKit\"\n"
        "use scripting additions\n"
        "current application's NSPasteboard's generalPasteboard()'s clearContents()\n"
        "return \"ok\"\n");
}

QString OsascriptBackend::current_script() {
    return QStringLiteral(
        "use AppleScript version \"2.4\"\n"
        "use framework \"Foundation\"\n"
        "use framework \"AppKit\"\n"
        "use scripting additions\n"
        "set pb to current application's NSPasteboard's generalPasteboard()\n"
        "set fileURLText to pb's stringForType:\"public.file-url\"\n"
        "if fileURLText is missing value then return \"\"\n"
        "set fileURL to current application's NSURL's URLWithString:fileURLText\n"
        "return (fileURL's |path|()) as text\n");
}

Result OsascriptBackend::copy_file(const QString& abs_path) {
    const RunnerOutcome r = run_script(copy_script(), {abs_path}, _limits.copy_ms);
    if (!r.started) return {false, r.start_error};
    if (r.timed_out) return {false, error_text(ERR_MAC_TIMEOUT)};
    // An exit with code 0 but no "ok" in the output is still a failure, and the user sees the tail
    // of the runner's error output.
    if (!r.clean_exit || !r.out.contains(QLatin1String("ok"))) return {false, error_tail(r.err)};
    return {true, {}};
}

// The outcome is dropped, so clearing never reports a failure.
void OsascriptBackend::clear() { run_script(clear_script(), {}, _limits.query_ms); }

QString OsascriptBackend::current_file() {
    const RunnerOutcome r = run_script(current_script(), {}, _limits.query_ms);
    // A failure or a timeout reads as no file; a pasteboard without a file URL gives empty output
    // too.
    if (!r.clean_exit) return {};
    return r.out.trimmed();
}

}  // namespace morvane::clipboard
