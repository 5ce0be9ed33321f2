#include "settings/settings.h"

#include "identity/identity.h"
#include "settings/i18n.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QStandardPaths>
#include <QtGlobal>

#include <filesystem>
#include <iomanip>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <cerrno>
#include <cstdio>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace morvane::settings {

#ifdef Q_OS_WIN
// settings_win.cpp: the folder of the running executable.
QString _exe_dir();
// settings_win.cpp: moves `from` to `to` unless `to` exists (then file_exists).
std::error_code _move_no_replace(const QString& from, const QString& to);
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

std::error_code errno_code() { return {errno, std::generic_category()}; }

QString reason_text(const std::error_code& ec) { return QString::fromLocal8Bit(ec.message()); }

// Moves `from` to `to` unless `to` exists (then file_exists): a kept copy is
// never written over, whatever else is making one at the same moment.
std::error_code move_no_replace(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
    return _move_no_replace(from, to);
#else
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno_code();
#endif
    // A file system without renameat2's flag: a second name, then the first one goes.
    if (::link(f.constData(), t.constData()) != 0) return errno_code();
    if (::unlink(f.constData()) != 0) {
        const std::error_code ec = errno_code();
        ::unlink(t.constData());
        return ec;
    }
    return {};
#endif
}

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
        // The cache folder's size budget in megabytes; the cache takes no
        // more than half of the space it could have either (media/cache.h).
        m["cache_budget_mb"] = 4096;
        // The readout's warning tone above this estimate; the Fit under
        // limit (0: off); the loop count (0: forever) and bounce.
        m["size_warn_mb"] = 25;
        m["fit_limit_mb"] = 0.0;
        m["gif_loop"] = 0;
        m["gif_bounce"] = false;
        m["best_quality"] = false;  // the export column's "Best quality" box
        // MiB the frames of one export may hold before it takes a second
        // pass (never more than a quarter of the machine's memory).
        m["frame_memory_mb"] = 1024;
        // The adjust column's "Trim the GIF to the crop" box.
        m["crop_trim"] = true;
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

// What stands at the settings path.
struct OnDisk {
    enum { nothing, bytes, unreadable } state = nothing;
    QByteArray content;
};

// The settings file's bytes. Nothing when there is no file to read: none, or
// not a regular file (a named pipe would block the start in open; a folder is
// no settings file either). Unreadable when it is larger than the store
// accepts or reading it fails.
OnDisk read_bounded(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    if (info.size() > MAX_FILE_BYTES) return {OnDisk::unreadable, {}};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {OnDisk::unreadable, {}};
    QByteArray bytes = f.read(MAX_FILE_BYTES + 1);  // it may have grown since
    if (bytes.size() > MAX_FILE_BYTES || f.error() != QFileDevice::NoError) return {OnDisk::unreadable, {}};
    return {OnDisk::bytes, std::move(bytes)};
}

// The copies a broken file may take at one second: "…-<stamp>", "…-<stamp>-2", …
constexpr int MAX_KEPT_NAMES = 99;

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

Store::Store(QString app_dir, std::function<QDateTime()> now)
    : _app_dir(std::move(app_dir)), _file(join(_app_dir, QStringLiteral("settings.json"))), _now(std::move(now)) {}

void Store::_load() const {
    if (_cache) return;
    Map m = DEFAULTS();
    _probes = 0;
    const OnDisk disk = read_bounded(_file);
    bool broken = disk.state == OnDisk::unreadable;
    // An empty file holds no setting to lose: the defaults, as with no file.
    if (disk.state == OnDisk::bytes && !disk.content.trimmed().isEmpty()) {
        const QByteArray& bytes = disk.content;
        Map read = DEFAULTS();
        Reader reader(read, _probes);
        bool ok = false;
        try {
            // The parser rejects bytes that are not UTF-8 inside strings.
            ok = Value::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &reader) && reader.complete();
        } catch (const std::exception&) {
            ok = false;
        }
        broken = !ok;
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
    if (broken) _keep_aside();
}

void Store::_keep_aside() const {
    const QDateTime now = _now ? _now() : QDateTime::currentDateTimeUtc();
    const QString base =
        _file + QStringLiteral(".broken-") + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    std::error_code ec = std::make_error_code(std::errc::file_exists);
    QString kept;
    for (int i = 1; i <= MAX_KEPT_NAMES && ec == std::errc::file_exists; ++i) {
        kept = i == 1 ? base : base + QLatin1Char('-') + QString::number(i);
        ec = move_no_replace(_file, kept);
    }
    if (!ec) {
        _notify({Notice::Kind::reset, kept, {}});
        return;
    }
    // It could not be moved: it stays as it is, and nothing this run writes over it.
    _held = true;
    _notify({Notice::Kind::reset_held, _file, reason_text(ec)});
}

void Store::_notify(const Notice& n) const {
    _notices.push_back(n);
    _untold = true;
}

void Store::_tell() const {
    std::function<void()> hook;
    {
        std::lock_guard lock(_mutex);
        if (!_untold || !_hook) return;
        _untold = false;
        hook = _hook;
    }
    hook();
}

std::vector<Notice> Store::take_notices() {
    std::lock_guard lock(_mutex);
    _untold = false;
    return std::exchange(_notices, {});
}

void Store::on_notice(std::function<void()> hook) {
    std::lock_guard lock(_mutex);
    _hook = std::move(hook);
    _untold = false;  // those pending now are the new hook's owner's to take
}

Map& Store::all() {
    Map* m = nullptr;
    {
        std::lock_guard lock(_mutex);
        _load();
        m = &*_cache;
    }
    _tell();
    return *m;
}

std::size_t Store::key_probes() const {
    std::lock_guard lock(_mutex);
    return _probes;
}

Value Store::get(std::string_view key, const Value& fallback) const {
    Value out = fallback;
    {
        std::lock_guard lock(_mutex);
        _load();
        const std::string k = key_string(key);
        const Map& defs = DEFAULTS();
        if (auto it = _cache->is_object() ? _cache->find(k) : _cache->end(); it != _cache->end())
            out = *it;
        else if (auto d = defs.find(k); d != defs.end())
            out = *d;
    }
    _tell();
    return out;
}

void Store::set(std::string_view key, Value value) {
    if (nests_deeper(value, MAX_DEPTH - 1)) return;  // it sits one level below the top
    {
        std::lock_guard lock(_mutex);
        _load();
        if (!_cache->is_object()) *_cache = Map::object();
        (*_cache)[key_string(key)] = std::move(value);
        _write_locked();
    }
    _tell();
}

bool Store::save(const std::optional<Map>& data) {
    if (data && nests_deeper(*data, MAX_DEPTH)) return false;
    bool written = false;
    {
        std::lock_guard lock(_mutex);
        if (data) _cache = *data;
        _load();
        written = _write_locked();
    }
    _tell();
    return written;
}

bool Store::_write_failed(const QString& reason) {
    if (!_failing) _notify({Notice::Kind::not_saved, _file, reason});
    _failing = true;
    return false;
}

bool Store::_write_locked() {
    if (_held) return false;  // told with the reset
    static const Map empty = Map::object();
    const Map& m = _cache->is_object() ? *_cache : empty;
    // The map may have been changed through all(); what cannot be read back is not written.
    std::optional<std::string> text;
    if (!nests_deeper(m, MAX_DEPTH)) text = file_text(m);
    if (!text) return _write_failed({});  // too large for the file: the notice's text says so
    std::error_code ec;
    std::filesystem::create_directories(fs_path(_app_dir), ec);
    if (ec) return _write_failed(reason_text(ec));
    const QString tmp = _file + QStringLiteral(".tmp");
    {
        QFile f(tmp);
        // Nothing was made when it does not open (and a folder of that name is not ours to remove).
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return _write_failed(f.errorString());
        bool ok = f.write(text->data(), qint64(text->size())) == qint64(text->size()) && f.flush();
        if (ok) {
            f.close();
            ok = f.error() == QFileDevice::NoError;
        }
        if (!ok) {
            const QString reason = f.errorString();
            f.close();
            QFile::remove(tmp);
            return _write_failed(reason);
        }
    }
    std::filesystem::rename(fs_path(tmp), fs_path(_file), ec);
    if (ec) {
        QFile::remove(tmp);
        return _write_failed(reason_text(ec));
    }
    _failing = false;
    return true;
}

Store& store() {
    static Store s(folders().APP_DIR);
    return s;
}

QString notice_text(const Notice& n) {
    switch (n.kind) {
        case Notice::Kind::reset:
            return i18n::t("settings.reset", {{"path", n.path}});
        case Notice::Kind::reset_held:
            return i18n::t("settings.reset_held", {{"path", n.path}, {"reason", n.reason}});
        case Notice::Kind::not_saved:
            break;
    }
    // The message table is not read while the store is locked (it reads the
    // store itself), so the store's own reason is filled in here.
    const QString reason = n.reason.isEmpty() ? i18n::t("settings.too_big") : n.reason;
    return i18n::t("settings.not_saved", {{"path", n.path}, {"reason", reason}});
}

void deliver_notices(QObject* receiver, std::function<void(const Notice&)> show, Store& from) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!receiver || !app) return;
    // The receiver is looked at on the GUI thread only, where it lives.
    const QPointer<QObject> alive(receiver);
    auto deliver = [alive, show = std::move(show), &from] {
        if (!alive) return;
        for (const Notice& n : from.take_notices()) show(n);
    };
    from.on_notice([deliver] {
        if (QCoreApplication* now = QCoreApplication::instance())
            QMetaObject::invokeMethod(now, deliver, Qt::QueuedConnection);
    });
    QObject::connect(receiver, &QObject::destroyed, [&from] { from.on_notice({}); });
    QMetaObject::invokeMethod(app, deliver, Qt::QueuedConnection);
}

void deliver_notices(QObject* receiver, std::function<void(const Notice&)> show) {
    deliver_notices(receiver, std::move(show), store());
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
