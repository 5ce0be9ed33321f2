#pragma once
// Release check, download, verification and self-replacement.
//
// Every function that touches the network or runs a child process blocks the
// calling thread: call `latest` and `install` from a worker thread. Network
// requests run a private event loop on the calling thread, so they refuse to
// run on the GUI thread of a QGuiApplication (they throw UpdateError). A
// QCoreApplication must exist. Progress callbacks and cancel tests are called
// on the calling thread.
//
// Errors are typed: UpdateError for every failure (its message is the text the
// user sees), UpdateCancelled for a download stopped by the cancel test. No
// message, log line or error text ever contains the access token.
#include "common/error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace morvane::update {

MORVANE_ERROR_KIND(UpdateError);
MORVANE_ERROR_KIND(UpdateCancelled);

// The public API host of the release service.
inline constexpr const char* API_HOST = "https://api.github.com";
inline constexpr int TIMEOUT = 20;  // seconds, for connecting and for each read
inline constexpr int CHECK_EVERY_DAYS = 1;
inline constexpr qint64 READ_SIZE = 262144;
// What a copy run from a macOS translocation folder is told, in the
// interface language.
QString TRANSLOCATED_HINT();

// Where and how to ask. `from_identity()` is this program's own service:
// API_HOST, UPDATE_REPO, UPDATE_TOKEN, the running version and the shipped CA
// file. Tests aim `base` at a local server and `ca_file` at its certificate.
struct Service {
    QString base = QString::fromLatin1(API_HOST);  // scheme://host[:port], no trailing slash
    QString repo;
    QString token;    // bearer token; empty: anonymous
    QString version;  // the running version
    QString ca_file;  // trusted roots; empty: shipped CA file, else the platform's
    static Service from_identity();
    // base + "/repos/{repo}/releases/latest"
    QString api() const;
};

// "Morvane/{version}"
QString UA(const QString& version);

using Version = std::vector<long long>;
// The first four runs of digits; none gives {0}. Compare with operator<.
Version parse_version(const QString& text);

// The ".app" bundle around `exe_path` (links resolved), if any. Pure apart
// from resolving links.
std::optional<QString> bundle_of(const QString& exe_path);
// The bundle this packaged macOS copy runs from; absent everywhere else.
std::optional<QString> app_bundle();
bool enabled();
// What a copy that cannot replace itself is: a Windows portable folder, a
// release build installed from a package (baked identity), or a development
// build run from source (nothing baked).
enum class CopyKind { portable, package, source };
CopyKind copy_kind();
// How to update such a copy by hand, in the interface language; "Running from
// source" only for a build that is one.
QString manual_hint(CopyKind kind);
QString manual_hint();
bool translocated(const QString& bundle_path);
bool translocated();

double last_checked();
void mark_checked();
bool check_due(double now_seconds);
bool check_due();

// TLS settings of every request: peer verification always on; trusted roots
// from `ca_file` when given, else the CA file shipped with the app
// ("cacert.pem" beside the executable or in the bundle's Resources), else the
// platform's default CA file, else the platform's trust store.
QSslConfiguration ssl_context(const QString& ca_file = {});
// The CA file shipped with the app, or empty.
QString shipped_ca_file();

using Headers = QList<QPair<QByteArray, QByteArray>>;
Headers _headers(const Service& svc, const QByteArray& accept = "application/vnd.github+json");

struct Release {
    QString version;  // tag without leading "v"/"V"
    QString notes;    // trimmed release notes (Markdown)
    QString url;      // download address of the ".zip" asset
    QString sha256;   // lower-case hex digest of the asset when the service states one
};

// The newest release when it is newer than the running version; absent when
// it is not. Throws UpdateError when the question cannot be answered.
std::optional<Release> latest(const Service& svc);
std::optional<Release> latest();

using Progress = std::function<void(qint64 done, qint64 total)>;  // total 0: unknown
using CancelTest = std::function<bool()>;

// Downloads `url` into `dest` (truncating). When `sha256` is non-empty the
// bytes must have that digest. On any failure the destination is removed.
void download(const Service& svc, const QString& url, const QString& dest, const Progress& progress = {},
              const CancelTest& cancel = {}, const QString& sha256 = {});

// What a downloaded bundle must match.
struct Expect {
    QString bundle_id;
    QString app_name;
    QString version;  // the running version
    static Expect from_identity();
};
// Reads a property list (XML or binary form); the top-level dictionary's text
// values by key. Throws UpdateError with the reader's complaint.
std::vector<std::pair<QString, QString>> read_plist(const QString& path);
void _verify(const QString& bundle, const Expect& expect);
void _verify(const QString& bundle);

// When `running` is code-signed, `fresh` must pass the system's code-signature
// check and carry the same team identifier. Runs "codesign".
void verify_signature(const QString& fresh, const QString& running);

// Download, unpack, verify and hand over to the swap script; returns once the
// script runs, and the caller must quit promptly.
void install(const Service& svc, const QString& url, const Progress& progress = {}, const CancelTest& cancel = {},
             const QString& sha256 = {});
void install(const Release& release, const Progress& progress = {}, const CancelTest& cancel = {});
// The same for a given running bundle (what `install` does after finding it).
void install_bundle(const Service& svc, const QString& running_bundle, const QString& url, const Progress& progress,
                    const CancelTest& cancel, const QString& sha256, qint64 wait_pid);

// The replacement script's text.
QString swap_script();
// Writes the script into a fresh "morvane-swap-" folder and starts it detached
// with (wait_pid, fresh bundle, target, work folder, script folder). Answers
// the script folder.
QString _swap(const QString& fresh, const QString& target, const QString& work, qint64 wait_pid);

// "[[days-]hours:]minutes:seconds" of ps; absent when a number does not parse.
std::optional<qint64> parse_etime(const QString& text);

struct ProcessRow {
    qint64 pid = 0;
    qint64 age = 0;  // seconds since start
    QString bundle;
    bool operator==(const ProcessRow&) const = default;
};
// Rows of `ps -Ao pid=,etime=,args=` output that run `app_name` from a bundle.
std::vector<ProcessRow> parse_ps(const QString& output, const QString& app_name);
std::vector<ProcessRow> _running_bundles();
std::vector<qint64> orphan_pids(const std::vector<ProcessRow>& rows, qint64 own_pid, const QString& own_bundle,
                                qint64 own_age);
// Asks old copies left running after an update to quit; answers how many.
int close_orphans();

}  // namespace morvane::update
