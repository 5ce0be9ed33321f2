/*
 * Replaces a user's file by filling a part file beside the destination and then renaming it over
 * the destination. part_beside picks a free hidden name tagged with the process id.
 * copy_into_place and write_into_place fill that part file, and put_in_place renames it over the
 * destination, removing the part when the rename fails. keep_copy tries a hard link first and
 * falls back to copy_into_place.
 */
#include "common/file_replace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace morvane {

namespace {
std::filesystem::path fs_path(const QString& p) { return std::filesystem::path(p.toStdU16String()); }

// Absolute and cleaned, so "dir/./a.mp4" and "dir/a.mp4" compare equal in copy_into_place.
QString absolute(const QString& p) { return QDir::cleanPath(QFileInfo(p).absoluteFilePath()); }
}  // namespace

QString put_in_place(const QString& part, const QString& destination) {
    std::error_code ec;
    // std::filesystem::rename replaces an existing file on every system
    // (MoveFileEx with MOVEFILE_REPLACE_EXISTING on Windows).
    std::filesystem::rename(fs_path(part), fs_path(destination), ec);
    if (!ec) return {};
    // On failure the part is removed so that nothing is left behind; its own error is ignored so
    // the rename's error is the one reported.
    std::error_code ignored;
    std::filesystem::remove(fs_path(part), ignored);
    const QString text = QString::fromLocal8Bit(ec.message().c_str());
    return text.isEmpty() ? QStringLiteral("rename failed") : text;
}

QString part_beside(const QString& destination, const QString& tag) {
    const QFileInfo fi(destination);
    const QString base = QStringLiteral(".%1.%2.part").arg(fi.fileName(), tag);
    QString p = fi.dir().filePath(base);
    // A dangling symlink also counts as taken, because exists() follows links and answers false
    // for it. Example: with ".a.mp4.4242.part" taken, the next try is ".a.mp4.4242.part2".
    for (int n = 2; QFileInfo::exists(p) || QFileInfo(p).isSymLink(); ++n)
        p = fi.dir().filePath(base + QString::number(n));
    return p;
}

QString copy_into_place(const QString& source, const QString& destination) {
    // Copying a file onto itself is answered as success without touching it.
    if (!source.isEmpty() && absolute(source) == absolute(destination)) return {};
    QFile in(source);
    if (!in.exists()) return QStringLiteral("No such file or directory");
    const QString part = part_beside(destination, QString::number(QCoreApplication::applicationPid()));
    if (!in.copy(part)) {
        const QString err = in.errorString();
        QFile::remove(part);
        return err.isEmpty() ? QStringLiteral("copy failed") : err;
    }
    return put_in_place(part, destination);
}

QString keep_copy(const QString& source, const QString& destination) {
    std::error_code ec;
    std::filesystem::create_hard_link(std::filesystem::path(source.toStdU16String()),
                                      std::filesystem::path(destination.toStdU16String()), ec);
    // A hard link shares the content. A later rename over `source` swaps only that name's entry,
    // so `destination` keeps the old content.
    if (!ec) return {};
    return copy_into_place(source, destination);
}

QString write_into_place(const QString& destination, const std::function<bool(const QString& part)>& write,
                         const QString& failed) {
    const QString part = part_beside(destination, QString::number(QCoreApplication::applicationPid()));
    if (!write(part)) {
        QFile::remove(part);
        return failed;
    }
    return put_in_place(part, destination);
}

}  // namespace morvane
