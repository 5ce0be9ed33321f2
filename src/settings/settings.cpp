#include "settings/settings.h"

#include "identity/identity.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <filesystem>
#include <iomanip>
#include <ostream>
#include <streambuf>
#include <unordered_map>
#include <vector>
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

namespace {

// A base-folder variable counts only when it holds an absolute path; else the default.
QString xdg_base(const QString& value, const QString& fallback) {
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : fallback;
}

void linux_layout(const FolderInputs& in, Folders& f) {
    const QString name = in.external ? QStringLiteral("morvane") : QStringLiteral("morvane-internal");
    const QString config = xdg_base(in.xdg_config_home, join(in.home, QStringLiteral(".config")));
    const QString cache = xdg_base(in.xdg_cache_home, join(in.home, QStringLiteral(".cache")));
    const QString data = xdg_base(in.xdg_data_home, join(in.home, QStringLiteral(".local/share")));
    f.APP_DIR = join(config, name);
    f.HOME_DIR = in.home;
    f.CACHE_DIR = join(cache, QStringLiteral("morvane"));
    f.STREAM_DIR = join(join(data, QStringLiteral("morvane")), QStringLiteral("stream"));
    f.THUMB_DIR = join(f.CACHE_DIR, QStringLiteral("thumbs"));
    f.DEFAULT_OUT = in.desktop.isEmpty() ? join(in.home, QStringLiteral("Desktop")) : in.desktop;
}

}  // namespace

Folders layout(const FolderInputs& in) {
    Folders f;
    f.WINDOWS = in.platform == Platform::Windows;
    if (in.platform == Platform::Linux) {
        linux_layout(in, f);
        f.FILE = join(f.APP_DIR, QStringLiteral("settings.json"));
        return f;
    }
    const QString docs_home = join(join(in.home, QStringLiteral("Documents")), QStringLiteral("Morvane"));
    if (f.WINDOWS && in.portable_dir) {
        f.portable = true;
        f.APP_DIR = *in.portable_dir;
        f.HOME_DIR = join(f.APP_DIR, QStringLiteral("Work"));
    } else if (f.WINDOWS) {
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
#if defined(Q_OS_WIN)
        in.platform = Platform::Windows;
        in.appdata = qEnvironmentVariable("APPDATA");
        // Only a packaged build (one with baked identity) can be portable.
        if (id.baked_channel) in.portable_dir = _portable_dir(_exe_dir());
#elif defined(Q_OS_MACOS)
        in.platform = Platform::Mac;
#else
        in.platform = Platform::Linux;
        in.xdg_config_home = qEnvironmentVariable("XDG_CONFIG_HOME");
        in.xdg_cache_home = qEnvironmentVariable("XDG_CACHE_HOME");
        in.xdg_data_home = qEnvironmentVariable("XDG_DATA_HOME");
        // Qt reads the desktop's own name for it (user-dirs.dirs), "~/Desktop" without one.
        in.desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
#endif
        return layout(in);
    }();
    return f;
}

// ---- The store ---------------------------------------------------------------

bool nests_deeper(const Value& v, int levels) {
    std::vector<std::pair<const Value*, int>> todo{{&v, 0}};
    while (!todo.empty()) {
        const auto [at, above] = todo.back();
        todo.pop_back();
        if (!at->is_structured()) continue;
        if (above + 1 > levels) return true;
        for (const Value& child : *at) todo.emplace_back(&child, above + 1);
    }
    return false;
}

namespace {

// Builds the top-level map from the parser's events. Every object under
// construction has a hash index of its keys, so a file with many keys loads
// in time proportional to its size (the ordered object's own insert scans
// its keys). A repeated key keeps its first place and takes the last value,
// as the library's own reader does. Refuses, by stopping the parse, a top
// level that is not an object and nesting deeper than MAX_DEPTH.
class Reader final : public nlohmann::json_sax<Value> {
public:
    Reader(Map& into, std::size_t& probes) : _into(into), _probes(probes) {}

    bool null() override { return put(Value(nullptr)); }
    bool boolean(bool v) override { return put(Value(v)); }
    bool number_integer(number_integer_t v) override { return put(Value(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(Value(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(Value(v)); }
    bool string(string_t& v) override { return put(Value(std::move(v))); }
    bool binary(binary_t&) override { return false; }  // JSON text has none
    bool start_object(std::size_t) override { return open(Value::object()); }
    bool start_array(std::size_t) override { return open(Value::array()); }
    bool key(string_t& k) override {
        _key = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool complete() const { return _done; }

private:
    struct Eq {
        std::size_t* probes;
        bool operator()(const std::string& a, const std::string& b) const {
            ++*probes;
            return a == b;
        }
    };
    using Index = std::unordered_map<std::string, std::size_t, std::hash<std::string>, Eq>;
    struct Open {
        Value* value;
        Index keys;  // objects only
    };

    Index index() { return Index(0, std::hash<std::string>(), Eq{&_probes}); }

    bool open(Value v) {
        if (_done || int(_open.size()) >= MAX_DEPTH) return false;
        if (_open.empty()) {
            if (!v.is_object()) return false;  // the top level must be an object
            Open top{&_into, index()};
            std::size_t i = 0;
            for (const auto& entry : _into.get_ref<const Value::object_t&>()) top.keys.emplace(entry.first, i++);
            _open.push_back(std::move(top));
            return true;
        }
        Value* slot = place(std::move(v));
        _open.push_back({slot, index()});
        return true;
    }

    bool close() {
        _open.pop_back();
        _done = _open.empty();
        return true;
    }

    bool put(Value v) {
        if (_open.empty()) return false;  // a top level that is not an object
        place(std::move(v));
        return true;
    }

    // Stores `v` in the innermost open container; answers where it now lives.
    // The address holds while `v` is open: its parent grows only after it ends.
    Value* place(Value v) {
        Open& parent = _open.back();
        if (parent.value->is_array()) {
            auto& a = parent.value->get_ref<Value::array_t&>();
            a.push_back(std::move(v));
            return &a.back();
        }
        auto& o = parent.value->get_ref<Value::object_t&>();
        ++_probes;
        const auto [at, fresh] = parent.keys.try_emplace(_key, o.size());
        if (!fresh) {
            Value& slot = (o.begin() + std::ptrdiff_t(at->second))->second;
            slot = std::move(v);
            return &slot;
        }
        o.emplace_back(std::move(_key), std::move(v));
        return &o.back().second;
    }

    Map& _into;
    std::size_t& _probes;
    std::vector<Open> _open;
    std::string _key;
    bool _done = false;
};

// The settings file's bytes, or nothing when it cannot be one: missing, not a
// regular file (a named pipe would block the start in open), larger than the
// store accepts, or unreadable.
std::optional<QByteArray> read_bounded(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MAX_FILE_BYTES) return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = f.read(MAX_FILE_BYTES + 1);  // it may have grown since
    if (bytes.size() > MAX_FILE_BYTES || f.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// A string sink that gives up, by throwing, once the text would pass `cap` bytes.
class CappedText final : public std::streambuf {
public:
    struct Full {};
    CappedText(std::string& out, std::size_t cap) : _out(out), _cap(cap) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (_out.size() >= _cap) throw Full{};
        _out.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (_out.size() + std::size_t(n) > _cap) throw Full{};
        _out.append(s, std::size_t(n));
        return n;
    }

private:
    std::string& _out;
    std::size_t _cap;
};

// The file's text: two-space indentation, UTF-8 unescaped, a final newline.
// Nothing when it would pass MAX_FILE_BYTES or a string is not UTF-8.
std::optional<std::string> file_text(const Map& m) {
    std::string text;
    CappedText sink(text, std::size_t(MAX_FILE_BYTES));
    std::ostream out(&sink);
    out.exceptions(std::ios::badbit);  // lets Full and the writer's own errors through
    try {
        out << std::setw(2) << m << '\n';
    } catch (...) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

Store::Store(QString app_dir)
    : _app_dir(std::move(app_dir)), _file(join(_app_dir, QStringLiteral("settings.json"))) {}

void Store::_load() const {
    if (_cache) return;
    Map m = DEFAULTS();
    _probes = 0;
    if (const auto bytes = read_bounded(_file)) {
        Map read = DEFAULTS();
        Reader reader(read, _probes);
        bool ok = false;
        try {
            // The parser rejects bytes that are not UTF-8 inside strings.
            ok = Value::sax_parse(bytes->constData(), bytes->constData() + bytes->size(), &reader) &&
                 reader.complete();
        } catch (const std::exception&) {
            ok = false;
        }
        if (ok) {
            // The defaults lead the map in table order; a hand-edited value of
            // the wrong kind counts as absent.
            const auto& defs = DEFAULTS().get_ref<const Map::object_t&>();
            auto& entries = read.get_ref<Map::object_t&>();
            auto entry = entries.begin();
            for (const auto& def : defs) {
                if (!same_kind(def.second, entry->second)) entry->second = def.second;
                ++entry;
            }
            m = std::move(read);
        }
    }
    // Room for the keys a run adds, so that adding one does not move (and so
    // copy, since the keys are const) every entry.
    m.get_ref<Map::object_t&>().reserve(m.size() + 32);
    _cache = std::move(m);
}

Map& Store::all() {
    std::lock_guard lock(_mutex);
    _load();
    return *_cache;
}

std::size_t Store::key_probes() const {
    std::lock_guard lock(_mutex);
    return _probes;
}

Value Store::get(std::string_view key, const Value& fallback) const {
    std::lock_guard lock(_mutex);
    _load();
    const std::string k = key_string(key);
    if (_cache->is_object())
        if (auto it = _cache->find(k); it != _cache->end()) return *it;
    const Map& defs = DEFAULTS();
    if (auto it = defs.find(k); it != defs.end()) return *it;
    return fallback;
}

void Store::set(std::string_view key, Value value) {
    if (nests_deeper(value, MAX_DEPTH - 1)) return;  // it sits one level below the top
    std::lock_guard lock(_mutex);
    _load();
    if (!_cache->is_object()) *_cache = Map::object();
    (*_cache)[key_string(key)] = std::move(value);
    _write_locked();
}

bool Store::save(const std::optional<Map>& data) {
    if (data && nests_deeper(*data, MAX_DEPTH)) return false;
    std::lock_guard lock(_mutex);
    if (data) _cache = *data;
    _load();
    return _write_locked();
}

bool Store::_write_locked() {
    static const Map empty = Map::object();
    const Map& m = _cache->is_object() ? *_cache : empty;
    // The map may have been changed through all(); what cannot be read back is not written.
    if (nests_deeper(m, MAX_DEPTH)) return false;
    const std::optional<std::string> text = file_text(m);
    if (!text) return false;
    if (!QDir().mkpath(_app_dir)) return false;
    const QString tmp = _file + QStringLiteral(".tmp");
    {
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        if (f.write(text->data(), qint64(text->size())) != qint64(text->size()) || !f.flush()) return false;
        f.close();
        if (f.error() != QFileDevice::NoError) return false;
    }
    std::error_code ec;
    std::filesystem::rename(fs_path(tmp), fs_path(_file), ec);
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
