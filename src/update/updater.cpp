// Versions, the check schedule, TLS, the release check and the download.
#include "update/updater.h"

#include "identity/identity.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "update/http.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSslCertificate>

#include <nlohmann/json.hpp>

#include <limits>

namespace morvane::update {

QString TRANSLOCATED_HINT() { return i18n::t("upd.translocated"); }

// base stays at API_HOST and ca_file stays empty, so ssl_context falls back to the shipped CA file
// and then to the platform's roots.
Service Service::from_identity() {
    const auto& id = identity::current();
    Service s;
    s.repo = id.update_repo;
    s.token = id.update_token;
    s.version = id.version;
    return s;
}

QString Service::api() const { return base + QStringLiteral("/repos/") + repo + QStringLiteral("/releases/latest"); }

QString UA(const QString& version) { return QStringLiteral("Morvane/") + version; }

// "v1.10.2-beta3" gives {1,10,2,3}. A run too large for long long becomes its maximum, so it still
// compares as very new. Comparison is lexicographic on the vector, so {1,2} < {1,2,0}.
Version parse_version(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    Version v;
    for (auto it = digits.globalMatch(text); it.hasNext() && v.size() < 4;) {
        const QString run = it.next().captured();
        bool ok = false;
        const long long n = run.toLongLong(&ok);
        v.push_back(ok ? n : std::numeric_limits<long long>::max());
    }
    if (v.empty()) v.push_back(0);
    return v;
}

// ---- Where this copy runs from --------------------------------------------------

std::optional<QString> bundle_of(const QString& exe_path) {
    const QFileInfo info(exe_path);
    // Links are resolved only when the file exists; otherwise the plain absolute path is used.
    QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    // Walks up from the executable's folder and returns the innermost ".app" ancestor:
    // "/Applications/X.app/Contents/MacOS/x" gives "/Applications/X.app".
    for (QDir dir = QFileInfo(path).absoluteDir();;) {
        if (dir.dirName().endsWith(QStringLiteral(".app"))) return dir.absolutePath();
        if (dir.isRoot() || !dir.cdUp()) return std::nullopt;
    }
}

std::optional<QString> app_bundle() {
#ifdef Q_OS_MACOS
    // Only a packaged copy (one with baked identity) lives in a bundle of its own.
    if (!identity::current().baked_channel || !QCoreApplication::instance()) return std::nullopt;
    return bundle_of(QCoreApplication::applicationFilePath());
#else
    return std::nullopt;
#endif
}

// Updates need both the feature and a bundle, so they are off outside a packaged macOS copy.
bool enabled() { return identity::current().feature(QStringLiteral("updates")) && app_bundle().has_value(); }

QString manual_hint(CopyKind kind) {
    switch (kind) {
        case CopyKind::portable:
            return i18n::t("upd.manual_portable");
        case CopyKind::package:
            return i18n::t("upd.manual_package");
        case CopyKind::source:
            break;
    }
    // CopyKind::source, and any value outside the enum, gets the source hint.
    return i18n::t("upd.manual_source");
}

CopyKind copy_kind() {
#ifdef Q_OS_WIN
    return CopyKind::portable;
#else
    // A release build is baked at packaging time; a development build is not.
    return identity::current().baked_channel ? CopyKind::package : CopyKind::source;
#endif
}

QString manual_hint() { return manual_hint(copy_kind()); }

// A plain substring test on the bundle path.
bool translocated(const QString& bundle_path) { return bundle_path.contains(QStringLiteral("/AppTranslocation/")); }

bool translocated() {
    const auto b = app_bundle();
    return b && translocated(*b);
}

// ---- Check schedule ---------------------------------------------------------------

double last_checked() { return settings::get_number("update_checked_at", 0.0); }

void mark_checked() { settings::set("update_checked_at", double(QDateTime::currentMSecsSinceEpoch()) / 1000.0); }

// last_checked defaults to 0, so the first check is always due. With CHECK_EVERY_DAYS 1 the next
// one falls 86400 seconds after mark_checked.
bool check_due(double now_seconds) { return now_seconds - last_checked() >= CHECK_EVERY_DAYS * 86400.0; }

bool check_due() { return check_due(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0); }

// ---- TLS and headers ---------------------------------------------------------------

QString shipped_ca_file() {
    if (!QCoreApplication::instance()) return {};
    const QDir dir(QCoreApplication::applicationDirPath());
    // The first candidate is beside the executable; the second matches a bundle's Contents/MacOS
    // to Contents/Resources layout.
    for (const QString& rel : {QStringLiteral("cacert.pem"), QStringLiteral("../Resources/cacert.pem")}) {
        const QString p = QDir::cleanPath(dir.filePath(rel));
        if (QFileInfo(p).isFile()) return p;
    }
    return {};
}

namespace {
QList<QSslCertificate> roots_from(const QString& file) {
    if (file.isEmpty() || !QFileInfo(file).isFile()) return {};
    return QSslCertificate::fromPath(file, QSsl::Pem);
}

// Each source is tried only while no roots have been found yet. A file that exists but yields no
// certificates falls through to the next source.
QSslConfiguration build_ssl(const QString& ca_file) {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QList<QSslCertificate> roots = roots_from(ca_file);
    if (roots.isEmpty()) roots = roots_from(shipped_ca_file());
    for (const char* candidate :
         {"/etc/ssl/cert.pem", "/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
        if (!roots.isEmpty()) break;
        roots = roots_from(QString::fromLatin1(candidate));
    }
    if (roots.isEmpty()) roots = QSslConfiguration::systemCaCertificates();
    c.setCaCertificates(roots);
    return c;
}
}  // namespace

QSslConfiguration ssl_context(const QString& ca_file) {
    if (!ca_file.isEmpty()) return build_ssl(ca_file);
    // The function-local static is built once, even across threads. An explicit ca_file is rebuilt
    // on every call.
    static const QSslConfiguration built = build_ssl({});  // built once, read-only after
    return built;
}

Headers _headers(const Service& svc, const QByteArray& accept) {
    Headers h{{"User-Agent", UA(svc.version).toUtf8()}, {"Accept", accept}};
    // Without a token the request goes out anonymous, with no Authorization header.
    if (!svc.token.isEmpty()) h.append({"Authorization", "Bearer " + svc.token.toUtf8()});
    return h;
}

// ---- The release check ---------------------------------------------------------------

namespace {
using Json = nlohmann::json;

QString json_text(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
}  // namespace

std::optional<Release> latest(const Service& svc) {
    const QByteArray body = http::get(QUrl(svc.api()), _headers(svc), ssl_context(svc.ca_file));
    // Parsing without exceptions yields a discarded value on malformed input, which is not an
    // object and so raises UpdateError.
    const Json rec = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!rec.is_object()) throw UpdateError(i18n::t("upd.bad_answer"));

    const QString tag = json_text(rec, "tag_name");
    // An equal or older tag answers "no update". A missing tag_name parses to {0}, which is never
    // newer.
    if (!(parse_version(svc.version) < parse_version(tag))) return std::nullopt;

    const Json* asset = nullptr;
    if (auto a = rec.find("assets"); a != rec.end() && a->is_array()) {
        for (const Json& item : *a) {
            // Takes the first asset whose name ends in ".zip", matched case-sensitively.
            if (item.is_object() && json_text(item, "name").endsWith(QStringLiteral(".zip"))) {
                asset = &item;
                break;
            }
        }
    }
    if (!asset) throw UpdateError(i18n::t("upd.no_zip"));

    Release r;
    // With a token, the asset's API url is used so that the authorized octet-stream request in
    // download can fetch it; anonymous copies use the browser url.
    r.url = json_text(*asset, svc.token.isEmpty() ? "browser_download_url" : "url");
    if (r.url.isEmpty()) throw UpdateError(i18n::t("upd.no_address", {{"name", json_text(*asset, "name")}}));
    const QString digest = json_text(*asset, "digest");
    // "sha256:ABC " becomes "abc".
    if (digest.startsWith(QStringLiteral("sha256:"), Qt::CaseInsensitive)) r.sha256 = digest.mid(7).trimmed().toLower();
    r.version = tag;
    while (r.version.startsWith(u'v') || r.version.startsWith(u'V')) r.version.remove(0, 1);
    r.notes = json_text(rec, "body").trimmed();
    return r;
}

std::optional<Release> latest() { return latest(Service::from_identity()); }

// ---- Download ----------------------------------------------------------------------

void download(const Service& svc, const QString& url, const QString& dest, const Progress& progress,
              const CancelTest& cancel, const QString& sha256) {
    QFile out(dest);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UpdateError(i18n::t("upd.cant_write", {{"path", dest}, {"err", out.errorString()}}));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 done = 0, total = 0;

    http::Sink sink;
    // The total is 0 when the server states no length.
    sink.begin = [&](qint64 t) { total = t; };
    sink.chunk = [&](const QByteArray& part) {
        // A failed write throws here; if it leaves http::get, it reaches the catch below, which
        // removes the partial file.
        if (out.write(part) != part.size())
            throw UpdateError(i18n::t("upd.cant_write", {{"path", dest}, {"err", out.errorString()}}));
        hash.addData(part);
        done += part.size();
        if (progress) progress(done, total);
    };
    sink.cancel = cancel;
    try {
        http::get(QUrl(url), _headers(svc, "application/octet-stream"), ssl_context(svc.ca_file), &sink);
        // Checked only for a known length: a total of 1000 with 800 bytes received fails.
        if (total > 0 && done != total)
            throw UpdateError(i18n::t("upd.short", {{"done", (long long)done}, {"total", (long long)total}}));
        if (!out.flush()) throw UpdateError(i18n::t("upd.cant_flush", {{"path", dest}}));
        const QString got = QString::fromLatin1(hash.result().toHex());
        // The expected digest is lower-cased to match toHex; an empty one skips the check.
        if (!sha256.isEmpty() && got != sha256.toLower())
            throw UpdateError(i18n::t("upd.bad_sha", {{"want", sha256}, {"got", got}}));
    } catch (...) {
        // Every failure, including UpdateCancelled, closes and deletes the partial file before
        // rethrowing the same exception.
        out.close();
        QFile::remove(dest);
        throw;
    }
}

}  // namespace morvane::update
