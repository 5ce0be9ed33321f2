#pragma once
// The cache folder's size budget: what its files weigh, which of them may go,
// and making room for a new file by removing the oldest first.
//
// The files that may go are the ones the program can make again: proxies
// ("proxy_…") and GIFs ("….gif"). Part files (a running job's unfinished
// work), and anything else found there, count towards the weight but are
// never removed here. Plain functions over a folder, for the GUI thread; every
// file-system error is swallowed.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace morvane::media::cache {

inline constexpr qint64 MB = 1024 * 1024;
// The budget's default, in megabytes, and the share of the space the cache
// could have (its own files plus the free space) that it never takes more of.
inline constexpr int DEFAULT_BUDGET_MB = 4096;
inline constexpr double SPACE_SHARE = 0.5;

// The budget in bytes: the smaller of `setting_mb` megabytes and SPACE_SHARE
// of (`free_bytes` + `used_bytes`). A negative or non-finite setting counts
// as DEFAULT_BUDGET_MB; an unknown free space (negative) leaves the setting
// alone. Never below 0.
qint64 budget_bytes(double setting_mb, qint64 free_bytes, qint64 used_bytes);

struct Entry {
    QString path;  // absolute
    qint64 bytes = 0;
    QDateTime modified;
};

struct Usage {
    qint64 used = 0;               // every plain file of the folder
    std::vector<Entry> removable;  // proxies and GIFs, oldest first
};

// Weighs `folder` (missing: nothing).
Usage usage(const QString& folder);

// Whether the cache may remove the file named `name` to make room.
bool removable(const QString& name);

// Removes removable files of `folder`, oldest first and never one in `keep`
// (compared as absolute, cleaned paths), until the folder's files plus `need`
// bytes fit in `budget`. When even removing all of them would not make room
// for `need`, it removes only what the budget alone asks (as for a need of
// 0). Answers the room left under the budget afterwards (budget − weight;
// negative when the folder is still over it).
qint64 make_room(const QString& folder, qint64 budget, qint64 need, const QStringList& keep);

// The free space of the file system that holds `folder`; -1 when unknown.
qint64 free_bytes(const QString& folder);

// Marks `path` as just used, so that making room takes it last. Errors ignored.
void touch(const QString& path);

}  // namespace morvane::media::cache
