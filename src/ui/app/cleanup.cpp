#include "ui/app/cleanup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

namespace morvane::ui {

bool lies_in(const QString& file, const QString& folder) {
    if (file.isEmpty() || folder.isEmpty()) return false;
    const QString f = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    QString d = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
#if defined(_WIN32)
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    if (f.compare(d, cs) == 0) return true;
    if (!d.endsWith(QLatin1Char('/'))) d += QLatin1Char('/');
    return f.startsWith(d, cs);
}

namespace {
int delete_files(const QString& folder, const std::function<bool(const QString&)>& pick) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return 0;
    int n = 0;
    // Plain files only (links among them, not what they point to): named
    // pipes, sockets and devices are listed as system entries and stay.
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (pick(fi.fileName()) && QFile::remove(fi.filePath())) ++n;
    return n;
}
}  // namespace

int sweep_quit_files(const QString& folder) {
    return delete_files(folder, [](const QString& name) {
        // Part files are the unfinished work of a job that did not end.
        return name.startsWith(QLatin1String("proxy_")) || name.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive) ||
               name.endsWith(QLatin1String(".part"));
    });
}

int empty_stream_dir(const QString& folder) {
    return delete_files(folder, [](const QString& name) { return name != QLatin1String(".DS_Store"); });
}

}  // namespace morvane::ui
