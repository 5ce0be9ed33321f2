// Installing and the swap script, run for real on bundles made of folders,
// with fakes first on PATH for the macOS tools (ditto, codesign, xattr, open).
#include "update/updater.h"

#include "fixtures/fixtures.h"
#include "identity/identity.h"
#include "settings/settings.h"
#include "tls_server.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <set>
#include <string_view>

#include <unistd.h>

using namespace morvane::update;
using testserver::Server;

namespace {

// Work folders are counted in the temporary folder: one of our own, so that
// test processes running beside this one do not show up in the count.
const QString private_tmp = fixtures::private_tmp();

QTemporaryDir* fakes = nullptr;  // set up in main, before any test
QString log_dir() { return QDir(fakes->path()).filePath(QStringLiteral("log")); }

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void make_tool(const QString& name, const QByteArray& body) {
    const QString p = QDir(fakes->path()).filePath(QStringLiteral("bin/") + name);
    write(p, "#!/bin/bash\n" + body);
    QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void install_fakes() {
    // Each records its arguments, one line per call.
    // "open" writes its whole record in one append, after the session, so a
    // reader that sees the log sees all of it.
    // Its session is asked of this test program (see main), which reports the
    // session of the process that runs it: getsid answers in our own process
    // namespace, where /proc may belong to another.
    make_tool("open", R"SH("$FAKE_SELF" --print-session >> "$FAKE_LOG/session.log"
record=$(printf '%s' "$*")
[ -n "$FAKE_MARKER" ] && [ -e "$FAKE_MARKER" ] && record="$record
program had exited"
printf '%s\n' "$record" >> "$FAKE_LOG/open.log"
exit 0
)SH");
    make_tool("xattr", R"SH(printf '%s\n' "$*" >> "$FAKE_LOG/xattr.log"
exit 0
)SH");
    // FAKE_DITTO: "fail", "empty", or a folder holding the bundle the archive unpacks to.
    make_tool("ditto", R"SH(printf '%s\n' "$*" >> "$FAKE_LOG/ditto.log"
case "$FAKE_DITTO" in
  fail) echo "ditto: Couldn't read PKZip signature of update.zip, the archive is damaged beyond any repair at all, really" >&2; exit 1 ;;
  empty) exit 0 ;;
  *) mkdir -p "$4/nested" && cp -R "$FAKE_DITTO" "$4/nested/" ;;
esac
)SH");
    // A bundle is signed when it holds ".team" and passes --verify when it holds ".valid".
    make_tool("codesign", R"SH(printf '%s\n' "$*" >> "$FAKE_LOG/codesign.log"
path="${@: -1}"
if [ "$1" = "-dv" ]; then
  if [ -f "$path/.team" ]; then
    echo "Executable=$path/Contents/MacOS/Morvane" >&2
    echo "TeamIdentifier=$(cat "$path/.team")" >&2
    exit 0
  fi
  echo "$path: code object is not signed at all" >&2
  exit 1
fi
[ -f "$path/.valid" ] && exit 0
echo "$path: a sealed resource is missing or invalid" >&2
exit 1
)SH");
}

QString log(const char* tool) {
    return QString::fromUtf8(read(QDir(log_dir()).filePath(QString::fromLatin1(tool) + QStringLiteral(".log"))));
}

// Waits (without asserting any duration) until `done` holds or a minute passes.
// A child process given in `reap` is collected as soon as it ends, so that its
// id stops answering.
template <class F>
bool eventually(F done, QProcess* reap = nullptr) {
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        if (reap && reap->state() != QProcess::NotRunning)
            reap->waitForFinished(50);
        else
            QThread::msleep(50);
    }
    return true;
}

// A process id that is no longer alive.
qint64 finished_pid() {
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForFinished();
    return p.processId() ? p.processId() : 999999;
}

QByteArray info_plist(const QString& id, const QString& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" +
           id.toUtf8() +
           "</string>"
           "<key>CFBundleShortVersionString</key><string>" +
           version.toUtf8() +
           "</string>"
           "</dict></plist>\n";
}

class Swap : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(log_dir()).removeRecursively();
        QDir().mkpath(log_dir());
        qunsetenv("FAKE_MARKER");
    }
    // A bundle made of folders, with one file that tells it apart.
    QString bundle(const QString& rel, const QByteArray& tag) {
        const QString b = tmp.filePath(rel);
        write(b + QStringLiteral("/Contents/MacOS/Morvane"), tag);
        return b;
    }
    QTemporaryDir tmp;
};

TEST_F(Swap, ScriptWaitsForTheProgramSwapsAndCleansUp) {
    // Paths with blanks, quotes and shell syntax must reach every command whole.
    const QString apps = tmp.filePath(QStringLiteral("Apps $(touch pwned) 'x' \"y\";ls"));
    const QString target = bundle(QStringLiteral("Apps $(touch pwned) 'x' \"y\";ls/Morvane.app"), "old");
    write(target + QStringLiteral(".old/leftover"), "from an earlier failed update");
    const QString work = tmp.filePath(QStringLiteral("work dir"));
    const QString fresh = bundle(QStringLiteral("work dir/unpacked/Morvane.app"), "new");

    // The "program": exits when told to, leaving a marker just before.
    const QString marker = tmp.filePath(QStringLiteral("exited"));
    qputenv("FAKE_MARKER", marker.toUtf8());
    QProcess program;
    program.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("read -r _; touch \"$0\""), marker});
    ASSERT_TRUE(program.waitForStarted());

    // The script's `sleep` records its pauses (and then pauses): the first one
    // shows the script waiting for the program, which is then told to exit.
    const QString watch = tmp.filePath(QStringLiteral("watch-bin"));
    write(watch + QStringLiteral("/sleep"),
          "#!/bin/bash\nprintf '%s\\n' \"$1\" >> \"$FAKE_LOG/sleep.log\"\nexec /bin/sleep \"$@\"\n");
    QFile::setPermissions(watch + QStringLiteral("/sleep"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", watch.toUtf8() + ':' + path);
    const QString script_dir = _swap(fresh, target, work, program.processId());
    qputenv("PATH", path);
    EXPECT_TRUE(QFileInfo(script_dir).fileName().startsWith(QStringLiteral("morvane-swap-")));
    EXPECT_TRUE(QFileInfo(script_dir + QStringLiteral("/swap.sh")).isExecutable());

    ASSERT_TRUE(eventually([&] { return !log("sleep").isEmpty(); })) << "the script does not wait for the program";
    EXPECT_EQ(log("open"), QString()) << "the script went on while the program ran";
    program.write("exit\n");
    program.closeWriteChannel();
    ASSERT_TRUE(eventually([&] { return !log("open").isEmpty(); }, &program)) << log("open").toStdString();
    EXPECT_EQ(log("open"), QStringLiteral("-n ") + target + QStringLiteral("\nprogram had exited\n"));
    EXPECT_EQ(log("xattr"), QStringLiteral("-dr com.apple.quarantine ") + target + QStringLiteral("\n"));
    // Detached into a session of its own, so it outlives the program.
    bool read_ok = false;
    const qint64 session = log("session").trimmed().toLongLong(&read_ok);
    ASSERT_TRUE(read_ok) << log("session").toStdString();
    EXPECT_NE(session, qint64(::getsid(0)));
    EXPECT_GT(session, 0);
    EXPECT_EQ(read(target + QStringLiteral("/Contents/MacOS/Morvane")), "new");
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".old")));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    EXPECT_TRUE(QFileInfo(apps).isDir());
    // The script's own folder goes a few seconds after the relaunch.
    EXPECT_TRUE(eventually([&] { return !QFileInfo::exists(script_dir); }));
}

TEST_F(Swap, ScriptSwapsAnywayWhenTheProgramOutlivesTheWait) {
    const QString target = bundle(QStringLiteral("Apps/Morvane.app"), "old");
    const QString work = tmp.filePath(QStringLiteral("work"));
    const QString fresh = bundle(QStringLiteral("work/unpacked/Morvane.app"), "new");
    const QString script_dir = tmp.filePath(QStringLiteral("script"));
    const QString script = script_dir + QStringLiteral("/swap.sh");
    write(script, swap_script().toUtf8());
    // A `sleep` of this test only, first on the script's PATH: it records its
    // argument and returns at once, so the whole wait passes in a moment.
    const QString quick = tmp.filePath(QStringLiteral("quick-bin"));
    write(quick + QStringLiteral("/sleep"), "#!/bin/bash\nprintf '%s\\n' \"$1\" >> \"$FAKE_LOG/sleep.log\"\n");
    QFile::setPermissions(quick + QStringLiteral("/sleep"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The process to wait for is this test program, alive throughout.
    const auto r =
        fixtures::run(QStringLiteral("/bin/bash"),
                      {script, QString::number(QCoreApplication::applicationPid()), fresh, target, work, script_dir},
                      60000, {}, {QStringLiteral("PATH=") + quick + u':' + qEnvironmentVariable("PATH")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // 100 polls of 0.3 s each (the self-removal's "5" may also be logged).
    EXPECT_EQ(log("sleep").split(u'\n').count(QStringLiteral("0.3")), 100) << log("sleep").toStdString();
    EXPECT_EQ(read(target + QStringLiteral("/Contents/MacOS/Morvane")), "new");
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".old")));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_EQ(log("open"), QStringLiteral("-n ") + target + QStringLiteral("\n"));
    EXPECT_TRUE(eventually([&] { return !QFileInfo::exists(script_dir); }));
}

struct ScriptFailure {
    const char* name;
    bool target_exists;
    bool fresh_exists;
};
void PrintTo(const ScriptFailure& c, std::ostream* os) { *os << c.name; }
class ScriptFails : public Swap, public ::testing::WithParamInterface<ScriptFailure> {};

TEST_P(ScriptFails, KeepsAWorkingApp) {
    const QString target = tmp.filePath(QStringLiteral("Apps/Morvane.app"));
    const QString fresh = tmp.filePath(QStringLiteral("work/unpacked/Morvane.app"));
    const QString work = tmp.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    if (GetParam().target_exists) bundle(QStringLiteral("Apps/Morvane.app"), "old");
    if (GetParam().fresh_exists) bundle(QStringLiteral("work/unpacked/Morvane.app"), "new");
    const QString script = tmp.filePath(QStringLiteral("swap.sh"));
    write(script, swap_script().toUtf8());

    const auto r = fixtures::run(QStringLiteral("/bin/bash"),
                                 {script, QString::number(finished_pid()), fresh, target, work, tmp.path()}, 60000);
    EXPECT_EQ(r.code, 1);
    if (GetParam().target_exists) {
        EXPECT_EQ(read(target + QStringLiteral("/Contents/MacOS/Morvane")), "old");
    }
    if (GetParam().fresh_exists) {
        EXPECT_EQ(read(fresh + QStringLiteral("/Contents/MacOS/Morvane")), "new");
    }
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".old")));
    EXPECT_TRUE(QFileInfo(work).isDir());
    EXPECT_EQ(log("open"), QString());
}

INSTANTIATE_TEST_SUITE_P(Moves, ScriptFails,
                         ::testing::Values(ScriptFailure{"new_bundle_cannot_move", true, false},
                                           ScriptFailure{"target_cannot_move", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- install: download, unpack, check, hand over ------------------------------------------

class Install : public Swap {
protected:
    Server server;
    const QByteArray zip = QByteArrayLiteral("PK\x03\x04 not really a zip");
    QString running;
    QString prepared;  // what the fake ditto unpacks

    void SetUp() override {
        Swap::SetUp();
        running = bundle(QStringLiteral("Applications/Morvane.app"), "old");
        prepared = bundle(QStringLiteral("prepared/Morvane.app"), "new");
        const auto& id = morvane::identity::current();
        write(prepared + QStringLiteral("/Contents/Info.plist"), info_plist(id.bundle_id, QStringLiteral("999.1")));
        qputenv("FAKE_DITTO", prepared.toUtf8());
        server.route("/Morvane.zip", {200, zip});
    }
    Service svc() const { return testserver::service(server, morvane::identity::current().version); }
    static std::set<QString> folders(const QString& pattern) {
        const QStringList l = QDir(QDir::tempPath()).entryList({pattern}, QDir::Dirs);
        return std::set<QString>(l.begin(), l.end());
    }
    static std::set<QString> work_folders() { return folders(QStringLiteral("morvane-update-*")); }
    static std::set<QString> swap_folders() { return folders(QStringLiteral("morvane-swap-*")); }
    QString sha256() const {
        return QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex());
    }
    // Runs install and answers its error message (empty when it succeeded).
    QString attempt(const QString& digest = {}, const QString& where = {}) {
        try {
            install_bundle(svc(), where.isEmpty() ? running : where, server.url(QStringLiteral("/Morvane.zip")), {}, {},
                           digest, finished_pid());
        } catch (const UpdateError& e) {
            return e.message();
        }
        return {};
    }
};

TEST_F(Install, ReplacesTheRunningBundle) {
    const auto before = work_folders();
    EXPECT_EQ(attempt(sha256()), QString());
    ASSERT_TRUE(eventually([&] { return !log("open").isEmpty(); }));
    EXPECT_EQ(log("open"), QStringLiteral("-n ") + running + QStringLiteral("\n"));
    EXPECT_EQ(read(running + QStringLiteral("/Contents/MacOS/Morvane")), "new");
    EXPECT_FALSE(QFileInfo::exists(running + QStringLiteral(".old")));
    EXPECT_TRUE(log("ditto").startsWith(QStringLiteral("-x -k ")));
    EXPECT_EQ(work_folders(), before);  // the script removed the work folder
}

struct Refusal {
    const char* name;
    const char* ditto;     // FAKE_DITTO; nullptr keeps the prepared bundle
    const char* plist_id;  // nullptr keeps this program's identifier
    const char* version;   // of the new bundle
    bool wrong_digest;
    const char* running_team;  // ".team" of the running copy, nullptr: unsigned
    const char* fresh_team;
    bool fresh_valid;
    const char* says;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
class InstallRefuses : public Install, public ::testing::WithParamInterface<Refusal> {};

TEST_P(InstallRefuses, BeforeAnythingIsMoved) {
    const Refusal& c = GetParam();
    if (c.ditto) qputenv("FAKE_DITTO", c.ditto);
    const QString id = c.plist_id ? QString::fromUtf8(c.plist_id) : morvane::identity::current().bundle_id;
    write(prepared + QStringLiteral("/Contents/Info.plist"), info_plist(id, QString::fromUtf8(c.version)));
    if (c.running_team) write(running + QStringLiteral("/.team"), c.running_team);
    if (c.fresh_team) write(prepared + QStringLiteral("/.team"), c.fresh_team);
    if (c.fresh_valid) write(prepared + QStringLiteral("/.valid"), "");
    const auto before = work_folders();

    const auto scripts = swap_folders();
    const QString msg = attempt(c.wrong_digest ? QString(64, u'0') : sha256());
    EXPECT_TRUE(msg.startsWith(QString::fromUtf8(c.says))) << msg.toStdString();
    EXPECT_EQ(work_folders(), before);
    EXPECT_EQ(read(running + QStringLiteral("/Contents/MacOS/Morvane")), "old");
    // A script runs only from a folder written for it before it starts (and
    // it stays seconds after the script's end): no new one, no script.
    for (const QString& f : swap_folders())
        EXPECT_TRUE(scripts.count(f)) << "a swap script was written: " << f.toStdString();
    EXPECT_EQ(log("open"), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallRefuses,
    ::testing::Values(
        Refusal{"digest_mismatch", nullptr, nullptr, "999.1", true, nullptr, nullptr, false,
                "file tải về sai mã SHA-256"},
        Refusal{"unpack_fails", "fail", nullptr, "999.1", false, nullptr, nullptr, false,
                "giải nén hỏng: ditto: Couldn't read PKZip signature of update.zip, the archive is damaged beyond any "
                "repair at all, rea"},
        Refusal{"no_app_inside", "empty", nullptr, "999.1", false, nullptr, nullptr, false,
                "trong file zip không có .app nào"},
        Refusal{"other_identifier", nullptr, "com.example.other", "999.1", false, nullptr, nullptr, false,
                "bản tải về là com.example.other"},
        Refusal{"not_newer", nullptr, nullptr, "0.1", false, nullptr, nullptr, false, "bản tải về (0.1) không mới hơn"},
        Refusal{"signature_broken", nullptr, nullptr, "999.1", false, "TEAM123456", "TEAM123456", false,
                "bản tải về không qua kiểm tra chữ ký mã: "},
        Refusal{"other_team", nullptr, nullptr, "999.1", false, "TEAM123456", "EVIL000000", true,
                "bản tải về được ký bởi nhóm EVIL000000, không phải TEAM123456"},
        Refusal{"unsigned_when_we_are_signed", nullptr, nullptr, "999.1", false, "TEAM123456", nullptr, true,
                "bản tải về được ký bởi nhóm (không rõ), không phải TEAM123456"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Install, SignedCopyAcceptsTheSameTeam) {
    write(running + QStringLiteral("/.team"), "TEAM123456");
    write(prepared + QStringLiteral("/.team"), "TEAM123456");
    write(prepared + QStringLiteral("/.valid"), "");
    EXPECT_EQ(attempt(sha256()), QString());
    ASSERT_TRUE(eventually([&] { return !log("open").isEmpty(); }));
    EXPECT_TRUE(log("codesign").contains(QStringLiteral("--verify --deep --strict ")));
    EXPECT_EQ(read(running + QStringLiteral("/Contents/MacOS/Morvane")), "new");
}

TEST_F(Install, RefusesWhereItCannotReplaceItself) {
    EXPECT_EQ(attempt({}, tmp.filePath(QStringLiteral("AppTranslocation/X/d/Morvane.app"))), TRANSLOCATED_HINT());
    const QString nowhere = tmp.filePath(QStringLiteral("missing/Morvane.app"));
    EXPECT_EQ(attempt({}, nowhere), QStringLiteral("không ghi được vào ") + tmp.filePath(QStringLiteral("missing")) +
                                        QStringLiteral(" — kéo Morvane vào thư mục Applications rồi mở lại từ đó"));
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--print-session") {
        // Run by the fake "open": the session of its caller, the shell script.
        std::printf("%lld\n", static_cast<long long>(::getsid(::getppid())));
        return 0;
    }
    // Settings in a throw-away home, asking for Vietnamese before the first
    // lookup fixes the language of the updater's messages.
    fixtures::fake_home();
    morvane::settings::set("language", "vi");
    QCoreApplication app(argc, argv);
    qputenv("FAKE_SELF", QCoreApplication::applicationFilePath().toUtf8());
    QTemporaryDir dir;
    fakes = &dir;
    install_fakes();
    qputenv("PATH", QDir(dir.path()).filePath(QStringLiteral("bin")).toUtf8() + ":" + qgetenv("PATH"));
    qputenv("FAKE_LOG", log_dir().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
