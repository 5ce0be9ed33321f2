/*
 * Measures the cache folder against a byte budget and frees space by deleting proxy and GIF files,
 * oldest first. usage walks the folder's plain files, adds up their sizes and collects the
 * removable ones, sorted by modification time and then by path. make_room takes that list, drops
 * the kept paths, and removes entries until the folder plus the new file's need fits. touch moves
 * a file to the back of that order by setting its modification time to now.
 */
#include "media/cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace morvane::media::cache {

namespace {

QString clean_absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

qint64 budget_bytes(double setting_mb, qint64 free, qint64 used) {
    // A NaN, infinite or negative setting falls back to DEFAULT_BUDGET_MB; a setting of 0 stays 0
    // and gives a budget of 0.
    if (!std::isfinite(setting_mb) || setting_mb < 0) setting_mb = DEFAULT_BUDGET_MB;
    // Clamped before the product: a hand-edited setting of 1e300 means "no limit", not an overflow.
    const double wanted = std::min(setting_mb, 1e12) * static_cast<double>(MB);
    double budget = wanted;
    // The cache's own files count as space it could have, so the cap does not shrink as the cache
    // fills. With 1024 MB free and 1024 MB used, the cap is 0.5 × 2048 MB = 1024 MB. A negative
    // `used` counts as 0.
    if (free >= 0) budget = std::min(budget, SPACE_SHARE * static_cast<double>(free + std::max<qint64>(0, used)));
    return static_cast<qint64>(std::max(0.0, budget));
}

bool removable(const QString& name) {
    // Checked first, so "proxy_x.part" stays even though it starts with "proxy_".
    if (name.endsWith(QLatin1String(".part"))) return false;
    return name.startsWith(QLatin1String("proxy_")) || name.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive);
}

Usage usage(const QString& folder) {
    Usage u;
    if (folder.isEmpty()) return u;
    // Plain files only: pipes, sockets and devices are listed as system entries and left out.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& fi : files) {
        if (!fi.isFile()) continue;
        u.used += fi.size();
        if (removable(fi.fileName()))
            u.removable.push_back({clean_absolute(fi.filePath()), fi.size(), fi.lastModified()});
    }
    std::stable_sort(u.removable.begin(), u.removable.end(), [](const Entry& a, const Entry& b) {
        // Equal times fall back to the path, so the order of removal is repeatable.
        return a.modified < b.modified || (a.modified == b.modified && a.path < b.path);
    });
    return u;
}

qint64 make_room(const QString& folder, qint64 budget, qint64 need, const QStringList& keep) {
    Usage u = usage(folder);
    QStringList spared;
    for (const QString& k : keep)
        if (!k.isEmpty()) spared << clean_absolute(k);
    std::erase_if(u.removable, [&](const Entry& e) { return spared.contains(e.path); });

    qint64 could_free = 0;
    for (const Entry& e : u.removable) could_free += e.bytes;
    // Removing files that cannot make room would only cost the user their copies.
    if (u.used - could_free + need > budget) need = 0;

    qint64 used = u.used;
    for (const Entry& e : u.removable) {
        if (used + need <= budget) break;
        // A file that fails to go keeps its bytes counted, and the loop moves on to the next newer
        // entry.
        if (QFile::remove(e.path)) used -= e.bytes;
    }
    return budget - used;
}

qint64 free_bytes(const QString& folder) {
    const QStorageInfo si(folder);
    // -1 is the "unknown" that budget_bytes reads as leaving the setting alone.
    if (!si.isValid() || !si.isReady()) return -1;
    return si.bytesAvailable();
}

void touch(const QString& path) {
    std::error_code ec;
    const std::filesystem::path p(path.toStdU16String());
    // Any error stays in `ec`, and the file keeps its old time and its place in the removal order.
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now(), ec);
}

}  // namespace morvane::media::cache
