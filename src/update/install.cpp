// Checking a downloaded bundle, handing over to the swap script, and closing
// old copies after an update.
#include "update/updater.h"

#include "identity/identity.h"
#include "settings/i18n.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

namespace morvane::update {

namespace {

// code stays -1 unless the tool exits normally; failure is set only when it fails to start or runs
// past the time limit.
struct ToolRun {
    bool started = false;
    int code = -1;
    QByteArray out, err;
    QString failure;  // why it did not start or finish
};

// Runs a tool with an argument list (never a shell string) and waits.
ToolRun run_tool(const QString& program, const QStringList& args, int timeout_ms) {
    ToolRun r;
    QProcess p;
    p.start(program, args);
    // A tool that is not running within 10 s counts as not started.
    if (!p.waitForStarted(10000)) {
        r.failure = p.errorString();
        return r;
    }
    r.started = true;
    // Closing stdin gives a tool that reads input an immediate end of file instead of a wait.
    p.closeWriteChannel();
    // On time-out the tool is killed and given 3 s to end; out and err stay empty.
    if (!p.waitForFinished(timeout_ms)) {
        r.failure = p.errorString();
        p.kill();
        p.waitForFinished(3000);
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    // A crash leaves code at -1, which fails every caller's code != 0 check.
    if (p.exitStatus() == QProcess::NormalExit) r.code = p.exitCode();
    return r;
}

QString first_chars(const QByteArray& bytes, int n) { return QString::fromUtf8(bytes).trimmed().left(n); }

// Linear search for the first match. The pointer points into entries and is valid only while
// entries lives.
const QString* find(const std::vector<std::pair<QString, QString>>& entries, const QString& key) {
    for (const auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

// The first ".app" below `root`: each folder's names in order, then its sub-folders.
std::optional<QString> first_app(const QString& root) {
    // Sorted by name and including hidden entries, so the same tree always yields the same bundle.
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries)
        if (e.fileName().endsWith(QStringLiteral(".app"))) return e.absoluteFilePath();
    for (const QFileInfo& e : entries) {
        // Symbolic links to folders are not followed, so the search stays inside root and cannot
        // loop.
        if (!e.isDir() || e.isSymLink()) continue;
        if (auto found = first_app(e.absoluteFilePath())) return found;
    }
    return std::nullopt;
}

// The team identifier of a signed bundle ("not set" for an ad-hoc signature);
// absent when the bundle is not signed or codesign cannot tell.
std::optional<QString> team_of(const QString& bundle) {
    const ToolRun r =
        run_tool(QStringLiteral("codesign"), {QStringLiteral("-dv"), QStringLiteral("--verbose=2"), bundle}, 120000);
    if (!r.started || r.code != 0) return std::nullopt;
    // codesign -dv prints its details on stderr, so err is searched together with out.
    static const QRegularExpression team(QStringLiteral("^TeamIdentifier=(.*)$"), QRegularExpression::MultilineOption);
    const auto m = team.match(QString::fromUtf8(r.err + "\n" + r.out));
    // A signed bundle with no TeamIdentifier line yields "not set", which equals only another "not
    // set".
    return m.hasMatch() ? m.captured(1).trimmed() : QStringLiteral("not set");
}

}  // namespace

// ---- Checking the new bundle ------------------------------------------------------

Expect Expect::from_identity() {
    const auto& id = identity::current();
    return {id.bundle_id, id.app_name, id.version};
}

// The bundle id must match. Only when Info.plist has no id is the name compared, and a plist with
// neither passes this check.
void _verify(const QString& bundle, const Expect& expect) {
    std::vector<std::pair<QString, QString>> info;
    try {
        info = read_plist(QDir(bundle).filePath(QStringLiteral("Contents/Info.plist")));
    } catch (const UpdateError& e) {
        throw UpdateError(i18n::t("upd.no_plist", {{"err", e.message()}}));
    }
    if (const QString* id = find(info, QStringLiteral("CFBundleIdentifier"))) {
        if (*id != expect.bundle_id)
            throw UpdateError(i18n::t("upd.other_id", {{"id", *id}, {"want", expect.bundle_id}}));
    } else if (const QString* name = find(info, QStringLiteral("CFBundleName")); name && *name != expect.app_name) {
        throw UpdateError(i18n::t("upd.other_name", {{"name", *name}, {"want", expect.app_name}}));
    }
    const QString* version = find(info, QStringLiteral("CFBundleShortVersionString"));
    if (!version) version = find(info, QStringLiteral("CFBundleVersion"));
    // The version must be strictly newer; with expect.version 1.4.0, a bundle at 1.4.0 is refused.
    // A plist with neither version key skips the check.
    if (version && !(parse_version(expect.version) < parse_version(*version)))
        throw UpdateError(i18n::t("upd.not_newer", {{"ver", *version}}));
}

void _verify(const QString& bundle) { _verify(bundle, Expect::from_identity()); }

void verify_signature(const QString& fresh, const QString& running) {
    const auto running_team = team_of(running);
    // An unsigned running copy accepts any new bundle, signed or not.
    if (!running_team) return;  // this copy is not signed: nothing to hold the new one to
    const ToolRun check =
        run_tool(QStringLiteral("codesign"),
                 {QStringLiteral("--verify"), QStringLiteral("--deep"), QStringLiteral("--strict"), fresh}, 300000);
    if (!check.started || check.code != 0) {
        const QString why = check.started ? first_chars(check.err, 120) : check.failure;
        throw UpdateError(i18n::t("upd.bad_signature", {{"err", why}}));
    }
    const auto fresh_team = team_of(fresh);
    // Comparing optionals makes an unsigned fresh bundle (no value) fail against any running team.
    if (fresh_team != running_team)
        throw UpdateError(i18n::t(
            "upd.other_team", {{"team", fresh_team.value_or(i18n::t("upd.team_unknown"))}, {"want", *running_team}}));
}

// ---- Installing ---------------------------------------------------------------------

void install_bundle(const Service& svc, const QString& running, const QString& url, const Progress& progress,
                    const CancelTest& cancel, const QString& sha256, qint64 wait_pid) {
    if (translocated(running)) throw UpdateError(TRANSLOCATED_HINT());
    const QString parent = QFileInfo(running).absolutePath();
    const QFileInfo parent_info(parent);
    // The swap script renames bundles inside this folder, so it must be writable before anything
    // is downloaded.
    if (!parent_info.isDir() || !parent_info.isWritable())
        throw UpdateError(i18n::t("upd.cant_write_in", {{"folder", parent}}));

    QTemporaryDir tmp(QDir(QDir::tempPath()).filePath(QStringLiteral("morvane-update-XXXXXX")));
    if (!tmp.isValid()) throw UpdateError(i18n::t("upd.no_temp", {{"err", tmp.errorString()}}));
    // The work folder must outlive this function for the detached script, which deletes it; the
    // catch below deletes it on failure.
    tmp.setAutoRemove(false);
    const QString work = tmp.path();
    try {
        const QString zip = QDir(work).filePath(QStringLiteral("update.zip"));
        download(svc, url, zip, progress, cancel, sha256);

        const QString unpacked = QDir(work).filePath(QStringLiteral("unpacked"));
        if (!QDir().mkpath(unpacked)) throw UpdateError(i18n::t("upd.cant_make", {{"path", unpacked}}));
        const ToolRun ditto =
            run_tool(QStringLiteral("ditto"), {QStringLiteral("-x"), QStringLiteral("-k"), zip, unpacked}, 600000);
        if (!ditto.started || ditto.code != 0)
            throw UpdateError(i18n::t(
                "upd.unzip_failed", {{"err", ditto.started ? first_chars(ditto.err, 120) : ditto.failure.left(120)}}));

        const auto app = first_app(unpacked);
        if (!app) throw UpdateError(i18n::t("upd.no_app"));
        // Identity and version are checked, then the signature, and only then is the swap script
        // started.
        _verify(*app);
        verify_signature(*app, running);
        // After this the running program must quit, because the script waits for wait_pid before
        // moving anything.
        _swap(*app, running, work, wait_pid);
    } catch (...) {
        QDir(work).removeRecursively();
        throw;
    }
}

void install(const Service& svc, const QString& url, const Progress& progress, const CancelTest& cancel,
             const QString& sha256) {
    const auto bundle = app_bundle();
    if (!bundle) throw UpdateError(i18n::t(copy_kind() == CopyKind::source ? "upd.from_source" : "upd.not_a_bundle"));
    // The program's own id is passed, so the script waits for this process to exit.
    install_bundle(svc, *bundle, url, progress, cancel, sha256, QCoreApplication::applicationPid());
}

void install(const Release& release, const Progress& progress, const CancelTest& cancel) {
    install(Service::from_identity(), release.url, progress, cancel, release.sha256);
}

// ---- The swap script ----------------------------------------------------------------

QString swap_script() {
    // Every path arrives as a quoted argument; none is spliced into a command.
    return QStringLiteral(R"SH(#!/bin/bash
# Replaces an application bundle once the program running from it has quit.
# Arguments: process id, new bundle, target bundle, work folder, this script's folder.
pid="$1"
fresh="$2"
target="$3"
work="$4"
self="$5"
old="${target}.old"

tries=0
while [ "$tries" -lt 100 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.3
    tries=$((tries + 1))
done

rm -rf -- "$old"
mv -- "$target" "$old" || exit 1
if ! mv -- "$fresh" "$target"; then
    mv -- "$old" "$target"
    exit 1
fi
rm -rf -- "$old" "$work"
xattr -dr com.apple.quarantine "$target" 2>/dev/null
open -n "$target"
( sleep 5; rm -rf -- "$self" ) >/dev/null 2>&1 &
exit 0
)SH");
}

QString _swap(const QString& fresh, const QString& target, const QString& work, qint64 wait_pid) {
    // The script gets a folder of its own, apart from work, and removes it itself about 5 s after
    // the swap.
    QTemporaryDir tmp(QDir(QDir::tempPath()).filePath(QStringLiteral("morvane-swap-XXXXXX")));
    if (!tmp.isValid()) throw UpdateError(i18n::t("upd.no_temp", {{"err", tmp.errorString()}}));
    const QString script = QDir(tmp.path()).filePath(QStringLiteral("swap.sh"));
    {
        QFile f(script);
        const QByteArray text = swap_script().toUtf8();
        // A failed open, a short write or a failed flush all stop here, before any process starts.
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush())
            throw UpdateError(i18n::t("upd.script_unwritten", {{"err", f.errorString()}}));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                         QFileDevice::ExeOther);
    }
    QProcess p;
    p.setProgram(QStringLiteral("/bin/bash"));
    // The order matches the script's $1 to $5: pid, new bundle, target, work folder, script
    // folder.
    p.setArguments({script, QString::number(wait_pid), fresh, target, work, tmp.path()});
    // All three streams point at the null device, so the detached script holds none of this
    // program's terminal or pipes.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // Detached: its own session, alive after this program exits.
    if (!p.startDetached()) throw UpdateError(i18n::t("upd.script_unstarted", {{"err", p.errorString()}}));
    // Kept after return because the running script still needs it.
    tmp.setAutoRemove(false);
    return tmp.path();
}

// ---- Old copies ------------------------------------------------------------------------

std::optional<qint64> parse_etime(const QString& text) {
    const QString s = text.trimmed();
    // With no dash, lastIndexOf gives -1 and mid(0) below takes the whole string.
    const qsizetype dash = s.lastIndexOf(u'-');
    qint64 days = 0;
    bool ok = true;
    if (dash >= 0) {
        days = s.left(dash).toLongLong(&ok);
        if (!ok || days < 0) return std::nullopt;
    }
    const QString rest = s.mid(dash + 1);
    qint64 secs = 0;
    // An empty time part counts as 0 seconds, so "1-" gives 86400.
    if (!rest.isEmpty()) {
        // Fields are folded base 60. For "2-03:04:05": ((3*60)+4)*60+5 = 11045, so the result is
        // 2*86400 + 11045 = 183845.
        for (const QString& part : rest.split(u':')) {
            const qint64 n = part.toLongLong(&ok);
            if (!ok || n < 0) return std::nullopt;
            secs = secs * 60 + n;
        }
    }
    return days * 86400 + secs;
}

std::vector<ProcessRow> parse_ps(const QString& output, const QString& app_name) {
    // The first two fields are pid and elapsed time; the third keeps the rest of the line, spaces
    // included.
    static const QRegularExpression row(QStringLiteral("^\\s*(\\S+)\\s+(\\S+)\\s+(.*)$"));
    const QString marker = QStringLiteral("/Contents/MacOS/") + app_name;
    std::vector<ProcessRow> rows;
    for (const QString& line : output.split(u'\n')) {
        const auto m = row.match(line.trimmed());
        if (!m.hasMatch()) continue;
        const QString args = m.captured(3);
        // Only rows whose command line starts with an absolute path are considered.
        if (!args.startsWith(u'/')) continue;
        qsizetype at = -1;
        for (qsizetype i = args.indexOf(marker); i >= 0; i = args.indexOf(marker, i + 1)) {
            const qsizetype end = i + marker.size();
            // The marker must end the line or be followed by a space, so an executable whose name
            // merely starts with app_name does not match.
            if (end == args.size() || args.at(end) == u' ') {
                at = i;
                break;
            }
        }
        if (at < 0) continue;
        bool ok = false;
        const qint64 pid = m.captured(1).toLongLong(&ok);
        const auto age = parse_etime(m.captured(2));
        if (!ok || !age) continue;
        // The bundle path is everything before the marker, so "/A/X.app/Contents/MacOS/X -f" gives
        // "/A/X.app".
        rows.push_back({pid, *age, args.left(at)});
    }
    return rows;
}

std::vector<ProcessRow> _running_bundles() {
    const ToolRun r =
        run_tool(QStringLiteral("ps"), {QStringLiteral("-Ao"), QStringLiteral("pid=,etime=,args=")}, 5000);
    // If ps fails there are no rows, so close_orphans closes nothing.
    if (!r.started || r.code != 0) return {};
    return parse_ps(QString::fromLocal8Bit(r.out), identity::current().app_name);
}

std::vector<qint64> orphan_pids(const std::vector<ProcessRow>& rows, qint64 own_pid, const QString& own_bundle,
                                qint64 own_age) {
    std::vector<qint64> out;
    for (const ProcessRow& r : rows) {
        if (r.pid == own_pid) continue;
        // The process's bundle path no longer exists, for instance after a swap has moved it aside
        // and removed it.
        const bool swapped_away = !QFileInfo::exists(r.bundle);
        // The 5 s margin leaves alone copies of this bundle started at about the same time as this
        // one.
        const bool older_here = r.bundle == own_bundle && r.age > own_age + 5;
        if (swapped_away || older_here) out.push_back(r.pid);
    }
    return out;
}

int close_orphans() {
    const auto bundle = app_bundle();
    if (!bundle) return 0;
    const auto rows = _running_bundles();
    const qint64 own_pid = QCoreApplication::applicationPid();
    // If this process has no row, own_age stays 0, and any other copy from this bundle older than
    // 5 s is selected.
    qint64 own_age = 0;
    for (const ProcessRow& r : rows)
        if (r.pid == own_pid) own_age = r.age;
    int n = 0;
    for (const qint64 pid : orphan_pids(rows, own_pid, *bundle, own_age)) {
#ifdef Q_OS_UNIX
        ::kill(pid_t(pid), SIGTERM);
#endif
        // Counted whether or not a signal could be sent.
        ++n;
    }
    return n;
}

}  // namespace morvane::update
