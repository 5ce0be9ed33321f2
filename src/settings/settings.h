#pragma once
// The settings store and the program's working folders.
//
// Values are nlohmann::ordered_json: strings (UTF-8), numbers, booleans, arrays
// and objects exactly as they sit in "settings.json". A null Value means
// "absent" when it comes back from `get` without a stored value.
//
//   settings::get_text("language", "auto")       -> QString, typed and safe
//   settings::get("dl_history")                  -> Value (raw)
//   settings::set("board_animate", true);        // saves at once
//
// `get`, `set` and `save` may be called from any thread (one lock per store:
// the update check and the message table may first read it off the GUI
// thread); the reference that `all` answers is for the GUI thread only. The folder
// constants are computed once (on first use, from HOME, APPDATA or the Linux
// base-folder variables, and the build channel) and never change afterwards;
// `folders()` and `thumb_path` may be called from any thread.
//
// Nothing is lost without a word. A settings file that cannot be read (not
// JSON, not an object, not UTF-8, beyond the bounds below, or an OS error on
// reading) gives the defaults, and is first moved aside to
// "settings.json.broken-<UTC time>" (never over an earlier one) so the next
// save cannot destroy it; a failed write keeps the change in memory for this
// run and leaves no temporary file. Each of these leaves a `Notice` for the
// window to show. A missing or empty file is simply the defaults. A
// hand-edited value whose type differs from its default's type (a number for
// "language") counts as absent: the default applies and the next save
// replaces it; the rest of the file is used, so that alone is no reset.
#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

class QObject;

namespace morvane::settings {

using Value = nlohmann::ordered_json;
// A JSON object whose keys keep their order.
using Map = nlohmann::ordered_json;

// The 15 default settings, in their fixed order.
const Map& DEFAULTS();

// ---- Folders ---------------------------------------------------------------

struct Folders {
    bool WINDOWS = false;   // the platform is Windows
    bool portable = false;  // a Windows copy keeping everything beside its executable
    QString APP_DIR;        // per-user application folder (the settings file)
    QString FILE;           // APP_DIR / "settings.json"
    QString HOME_DIR;       // the visible working folder; the save folder without a Desktop
    QString CACHE_DIR;      // preview and copied GIFs, proxies
    QString STREAM_DIR;     // downloaded videos
    QString THUMB_DIR;      // PNG thumbnails
    QString DEFAULT_OUT;    // the Desktop
};
// macOS and Windows keep the working folders in "~/Documents/Morvane" (or
// beside a portable copy) and the thumbnails in APP_DIR. Linux follows the
// base-folder convention: settings in $XDG_CONFIG_HOME/morvane, the cache and
// its thumbnails in $XDG_CACHE_HOME/morvane, downloads in
// $XDG_DATA_HOME/morvane/stream, and the home folder as the working folder.

enum class Platform { Mac, Windows, Linux };

// What the layout depends on; `layout` is pure.
struct FolderInputs {
    QString home;          // the user's home folder
    bool external = true;  // build channel is "external"
    Platform platform = Platform::Mac;
    QString appdata;                      // Windows: the APPDATA variable
    std::optional<QString> portable_dir;  // Windows: "Morvane-Data" beside the executable, when portable
    // Linux: the base-folder variables as set (empty or relative means the
    // default below the home folder), and the Desktop as the desktop names it
    // (xdg-user-dirs; empty means "~/Desktop").
    QString xdg_config_home;
    QString xdg_cache_home;
    QString xdg_data_home;
    QString desktop;
};
Folders layout(const FolderInputs& in);

// Portable check of a Windows packaged copy: creates "Morvane-Data" inside
// `exe_dir` and proves it writable with an empty ".ghi-thu" file. Answers the
// folder, or nothing on any OS error.
std::optional<QString> _portable_dir(const QString& exe_dir);

// This process's folders, fixed on first use.
const Folders& folders();

// ---- The store ---------------------------------------------------------------

// What the store accepts. A settings file larger than MAX_FILE_BYTES, or
// nested deeper than MAX_DEPTH (the top-level object counts as one level), is
// treated as unreadable: the defaults apply and the file is moved aside.
// `set` refuses a value that would nest deeper, and a save whose text would
// be larger is not written (the change stays in memory, with a notice), so
// the store never writes a file it would refuse to read. The program's own
// settings are a few kilobytes and four levels deep.
inline constexpr int MAX_DEPTH = 32;
inline constexpr qint64 MAX_FILE_BYTES = qint64(1) << 20;

// What the person using the program should hear about the settings file.
struct Notice {
    enum class Kind {
        reset,       // the file could not be read: the defaults apply; `path` is the kept copy
        reset_held,  // the same, but the file could not be moved aside (`reason`): it stays
                     // at `path` and this run saves nothing, so nothing overwrites it
        not_saved,   // a save failed (`reason`, the system's text; empty when the settings are
                     // too large for their file): the change holds for this run
    };
    Kind kind = Kind::reset;
    QString path;
    QString reason;
};
// The notice in the interface language.
QString notice_text(const Notice& n);

// One settings file and its in-memory map. The process-wide functions below
// use one Store on folders().APP_DIR; tests build their own.
//
// Notices: a reset is told once, when the file is first read. A failed save
// is told once for a run of failed saves; after a save that works, the next
// failure is told again.
//
// Loading and saving take time in proportion to the file: the loader builds
// every object with a hash index of its keys (the ordered object's own insert
// looks each key up linearly), and a save serialises the live map in place.
class Store {
public:
    // `now` names the kept copy of a broken file (the clock when not given).
    explicit Store(QString app_dir, std::function<QDateTime()> now = {});

    // The live map, loaded from the file on first use.
    Map& all();
    // The stored value; else the default; else `fallback`.
    Value get(std::string_view key, const Value& fallback = Value()) const;
    // Stores and saves the whole map at once. A value nested deeper than the
    // store accepts is refused: the map and the file keep what they hold.
    void set(std::string_view key, Value value);
    // Replaces the map with `data` when given (refused when nested too
    // deep), then writes it. Answers whether the file was written; a failure
    // leaves a notice.
    bool save(const std::optional<Map>& data = std::nullopt);

    const QString& file() const { return _file; }

    // The notices not yet taken, oldest first; taking them clears them.
    std::vector<Notice> take_notices();
    // Called, on the thread whose access made it, after each new notice (not
    // for those already pending); an empty function removes the hook. The
    // hook may call into the store.
    void on_notice(std::function<void()> hook);
    // Key look-ups made by the last load (index look-ups plus key
    // comparisons): about one per key of the file when loading is linear.
    std::size_t key_probes() const;

private:
    void _load() const;                         // caller holds _mutex
    void _keep_aside() const;                   // caller holds _mutex
    bool _write_locked();                       // caller holds _mutex
    bool _write_failed(const QString& reason);  // caller holds _mutex; answers false
    void _notify(const Notice& n) const;        // caller holds _mutex
    void _tell() const;                         // calls the hook for new notices; caller does not hold _mutex
    QString _app_dir;
    QString _file;
    std::function<QDateTime()> _now;
    mutable std::mutex _mutex;          // guards everything below and the file
    mutable std::optional<Map> _cache;  // absent until first access
    mutable std::size_t _probes = 0;
    mutable std::vector<Notice> _notices;  // not yet taken
    mutable bool _untold = false;          // a notice came since the hook last ran
    mutable bool _held = false;            // a broken file stays in place: never write over it
    bool _failing = false;                 // the last save failed and was told
    std::function<void()> _hook;
};

// Shows the store's notices through `show`, on the GUI thread: those pending
// now (from the next turn of the event loop) and each later one, until
// `receiver` is destroyed. One receiver per store: a later call takes the
// place of an earlier one. Without an application object nothing is shown
// and the notices stay pending.
void deliver_notices(QObject* receiver, std::function<void(const Notice&)> show, Store& from);
void deliver_notices(QObject* receiver, std::function<void(const Notice&)> show);

// Whether `v` nests deeper than `levels` (a scalar is 0 levels, [] or {} one).
// Walks the value without recursion.
bool nests_deeper(const Value& v, int levels);

Store& store();

Map& all();
Value get(std::string_view key, const Value& fallback = Value());
void set(std::string_view key, Value value);
bool save(const std::optional<Map>& data = std::nullopt);

// Typed reads: the stored (or default) value when it has the asked type,
// else `fallback`. Numbers accept integers and floats alike.
QString get_text(std::string_view key, const QString& fallback = {});
bool get_bool(std::string_view key, bool fallback);
double get_number(std::string_view key, double fallback);

// Text of a JSON string value; empty for anything else.
QString text(const Value& v);

// ---- Folder choices ----------------------------------------------------------

// Creates HOME_DIR, CACHE_DIR and STREAM_DIR where missing (failures ignored);
// answers HOME_DIR.
QString ensure_dirs();
// The save folder in use, an existing folder.
QString out_dir();
// The folder for exported GIFs.
QString gif_dir();
// The download folder of the link-download feature.
QString video_dir();
// Makes the folder of a path just chosen in a Save dialog the save folder.
void remember_dir(const QString& path);
// THUMB_DIR / first 16 hex digits of SHA-1(UTF-8 path) + ".png". Pure.
QString thumb_path(const QString& video);
QString thumb_path(const QString& video, const QString& thumb_dir);

// ---- Download history ----------------------------------------------------------

inline constexpr int MAX_HISTORY = 50;

// Records whose file still exists; a pruned list is stored at once.
Value history();
// Puts a video at the head of the history (at most MAX_HISTORY records).
// `meta` (an object) overlays the record's fields.
void remember_video(const QString& path, const QString& title = {}, const Value& meta = Value());
// Removes every record of `path`.
void forget_video(const QString& path);

}  // namespace morvane::settings
