#include "settings/settings.h"

#include "identity/identity.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <filesystem>
#include <system_error>

namespace morvane::settings {

#ifdef Q_OS_WIN
// settings_win.cpp: the folder of the running executable.
QString _exe_dir();
#endif

namespace {

std::string key_string(std::string_view key) { return std::string(key); }

std::filesystem::path fs_path(const QString& p) {
#ifdef Q_OS_WIN
    return std::filesystem::path(p.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(p).toStdString());
#endif
}

// Whether a hand-edited value may stand in for `def`: same JSON kind, any
// number for a number, and null (a stored null is kept as null).
bool same_kind(const Value& def, const Value& v) {
    if (v.is_null()) return true;
    if (def.is_number()) return v.is_number();
    if (def.is_string()) return v.is_string();
    if (def.is_boolean()) return v.is_boolean();
    if (def.is_array()) return v.is_array();
    if (def.is_object()) return v.is_object();
    return true;
}

QString join(const QString& a, const QString& b) { return QDir(a).filePath(b); }

}  // namespace

const Map& DEFAULTS() {
    static const Map d = [] {
        Map m = Map::object();
        m["out_dir"] = "";
        m["gif_dir"] = "";
        m["ask_each_time"] = true;
        m["default_preset"] = "sd";
        m["language"] = "auto";
        m["dl_dir"] = "";
        m["dl_keep"] = true;
        m["dl_height"] = 1080;
        m["dl_history"] = Value::array();
        m["ref_dir"] = "";
        m["ref_sort"] = "added";
        m["board_animate"] = false;
        m["auto_update_check"] = true;
        m["update_checked_at"] = 0.0;
        return m;
    }();
    return d;
}

// ---- Folders ---------------------------------------------------------------

Folders layout(const FolderInputs& in) {
    Folders f;
    f.WINDOWS = in.windows;
    const QString docs_home = join(join(in.home, QStringLiteral("Documents")), QStringLiteral("Morvane"));
    if (in.windows && in.portable_dir) {
        f.portable = true;
        f.APP_DIR = *in.portable_dir;
        f.HOME_DIR = join(f.APP_DIR, QStringLiteral("Work"));
    } else if (in.windows) {
        const QString base = in.appdata.isEmpty() ? in.home : in.appdata;
        f.APP_DIR = join(base, QStringLiteral("Morvane"));
        f.HOME_DIR = docs_home;
    } else {
        const QString name = in.external ? QStringLiteral("Morvane") : QStringLiteral("Morvane Internal");
        f.APP_DIR = join(join(join(in.home, QStringLiteral("Library")), QStringLiteral("Application Support")), name);
        f.HOME_DIR = docs_home;
    }
    f.FILE = join(f.APP_DIR, QStringLiteral("settings.json"));
    f.CACHE_DIR = join(f.HOME_DIR, QStringLiteral("Cache"));
    f.STREAM_DIR = join(f.HOME_DIR, QStringLiteral("Stream"));
    f.THUMB_DIR = join(f.APP_DIR, QStringLiteral("Thumbs"));
    f.DEFAULT_OUT = join(in.home, QStringLiteral("Desktop"));
    return f;
}

std::optional<QString> _portable_dir(const QString& exe_dir) {
    if (exe_dir.isEmpty()) return std::nullopt;
    const QString dir = join(QFileInfo(exe_dir).absoluteFilePath(), QStringLiteral("Morvane-Data"));
    if (!QDir().mkpath(dir)) return std::nullopt;
    const QString probe = join(dir, QStringLiteral(".ghi-thu"));
    QFile f(probe);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::nullopt;
    f.close();
    if (!QFile::remove(probe)) return std::nullopt;
    return dir;
}

const Folders& folders() {
    static const Folders f = [] {
        const auto& id = identity::current();
        FolderInputs in;
        in.home = QDir::homePath();
        in.external = id.external();
#ifdef Q_OS_WIN
        in.windows = true;
        in.appdata = qEnvironmentVariable("APPDATA");
        // Only a packaged build (one with baked identity) can be portable.
        if (id.baked_channel) in.portable_dir = _portable_dir(_exe_dir());
#endif
        return layout(in);
    }();
    return f;
}

// ---- The store ---------------------------------------------------------------

Store::Store(QString app_dir)
    : app_dir_(std::move(app_dir)), file_(join(app_dir_, QStringLiteral("settings.json"))) {}

void Store::load() const {
    if (cache_) return;
    Map m = DEFAULTS();
    QFile f(file_);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        // The parser rejects bytes that are not UTF-8 inside strings.
        Value parsed = Value::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        if (parsed.is_object()) {
            const Map& defs = DEFAULTS();
            for (auto& [k, v] : parsed.items()) {
                auto d = defs.find(k);
                if (d != defs.end() && !same_kind(*d, v)) continue;  // wrong type: absent
                m[k] = std::move(v);
            }
        }
    }
    cache_ = std::move(m);
}

Map& Store::all() {
    std::lock_guard lock(mutex_);
    load();
    return *cache_;
}

Value Store::get(std::string_view key, const Value& fallback) const {
    std::lock_guard lock(mutex_);
    load();
    const std::string k = key_string(key);
    if (auto it = cache_->find(k); it != cache_->end()) return *it;
    const Map& defs = DEFAULTS();
    if (auto it = defs.find(k); it != defs.end()) return *it;
    return fallback;
}

void Store::set(std::string_view key, Value value) {
    std::lock_guard lock(mutex_);
    load();
    (*cache_)[key_string(key)] = std::move(value);
    write_locked();
}

bool Store::save(const std::optional<Map>& data) {
    std::lock_guard lock(mutex_);
    if (data) cache_ = *data;
    load();
    return write_locked();
}

bool Store::write_locked() {
    const QString tmp = file_ + QStringLiteral(".tmp");
    std::string text;
    try {
        const Map& m = cache_->is_object() ? *cache_ : Map::object();
        text = m.dump(2, ' ', false);
    } catch (const std::exception&) {
        return false;  // a string that is not UTF-8: keep the old file
    }
    text.push_back('\n');
    if (!QDir().mkpath(app_dir_)) return false;
    {
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        if (f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.flush()) return false;
        f.close();
        if (f.error() != QFileDevice::NoError) return false;
    }
    std::error_code ec;
    std::filesystem::rename(fs_path(tmp), fs_path(file_), ec);
    return !ec;
}

Store& store() {
    static Store s(folders().APP_DIR);
    return s;
}

Map& all() { return store().all(); }
Value get(std::string_view key, const Value& fallback) { return store().get(key, fallback); }
void set(std::string_view key, Value value) { store().set(key, std::move(value)); }
bool save(const std::optional<Map>& data) { return store().save(data); }

QString text(const Value& v) {
    return v.is_string() ? QString::fromStdString(v.get_ref<const std::string&>()) : QString();
}

QString get_text(std::string_view key, const QString& fallback) {
    const Value v = get(key);
    return v.is_string() ? text(v) : fallback;
}

bool get_bool(std::string_view key, bool fallback) {
    const Value v = get(key);
    return v.is_boolean() ? v.get<bool>() : fallback;
}

double get_number(std::string_view key, double fallback) {
    const Value v = get(key);
    return v.is_number() ? v.get<double>() : fallback;
}

// ---- Folder choices ----------------------------------------------------------

QString ensure_dirs() {
    const Folders& f = folders();
    for (const QString& d : {f.HOME_DIR, f.CACHE_DIR, f.STREAM_DIR}) QDir().mkpath(d);
    return f.HOME_DIR;
}

QString out_dir() {
    const QString stored = get_text("out_dir");
    if (!stored.isEmpty() && QFileInfo(stored).isDir()) return stored;
    ensure_dirs();
    const Folders& f = folders();
    return QFileInfo(f.DEFAULT_OUT).isDir() ? f.DEFAULT_OUT : f.HOME_DIR;
}

namespace {
// The stored folder, created when missing; empty when unset or not creatable.
QString made_dir(std::string_view key) {
    const QString stored = get_text(key);
    if (stored.isEmpty()) return {};
    if (QFileInfo(stored).isDir() || QDir().mkpath(stored)) return stored;
    return {};
}
}  // namespace

QString gif_dir() {
    const QString d = made_dir("gif_dir");
    return d.isEmpty() ? out_dir() : d;
}

QString video_dir() {
    const QString d = made_dir("dl_dir");
    if (!d.isEmpty()) return d;
    ensure_dirs();
    return folders().STREAM_DIR;
}

void remember_dir(const QString& path) {
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    if (folder == get_text("out_dir")) return;
    set("out_dir", folder.toStdString());
}

QString thumb_path(const QString& video, const QString& thumb_dir) {
    const QByteArray digest = QCryptographicHash::hash(video.toUtf8(), QCryptographicHash::Sha1).toHex();
    return join(thumb_dir, QString::fromLatin1(digest.left(16)) + QStringLiteral(".png"));
}

QString thumb_path(const QString& video) { return thumb_path(video, folders().THUMB_DIR); }

// ---- Download history ----------------------------------------------------------

namespace {
bool has_path(const Value& rec, const std::string& path) {
    if (!rec.is_object()) return false;
    auto it = rec.find("path");
    return it != rec.end() && it->is_string() && it->get_ref<const std::string&>() == path;
}

Value without(const Value& list, const std::string& path) {
    Value out = Value::array();
    for (const auto& rec : list)
        if (!has_path(rec, path)) out.push_back(rec);
    return out;
}
}  // namespace

Value history() {
    const Value stored = get("dl_history");
    Value kept = Value::array();
    if (!stored.is_array()) return kept;
    for (const auto& rec : stored) {
        if (!rec.is_object()) continue;
        auto p = rec.find("path");
        if (p == rec.end() || !p->is_string() || !QFileInfo(text(*p)).isFile()) continue;
        kept.push_back(rec);
    }
    if (kept.size() != stored.size()) set("dl_history", kept);
    return kept;
}

void remember_video(const QString& path, const QString& title, const Value& meta) {
    const std::string p = path.toStdString();
    Value list = without(history(), p);
    const QFileInfo info(path);
    Value rec = Value::object();
    rec["path"] = p;
    rec["title"] = (title.isEmpty() ? info.fileName() : title).toStdString();
    rec["size"] = info.isFile() ? static_cast<long long>(info.size()) : 0LL;
    rec["at"] = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    if (meta.is_object())
        for (const auto& [k, v] : meta.items()) rec[k] = v;
    list.insert(list.begin(), std::move(rec));
    while (list.size() > std::size_t(MAX_HISTORY)) list.erase(list.end() - 1);
    set("dl_history", std::move(list));
}

void forget_video(const QString& path) { set("dl_history", without(history(), path.toStdString())); }

}  // namespace morvane::settings
