// Windows only: where the running executable lives, for the portable check;
// moving a broken settings file aside without replacing an earlier copy.
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <system_error>
#include <vector>

namespace morvane::settings {

QString _exe_dir() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            const QString exe = QDir::fromNativeSeparators(QString::fromWCharArray(buf.data(), int(n)));
            return QFileInfo(exe).absolutePath();
        }
        if (buf.size() >= 32768) return {};
        buf.resize(buf.size() * 2);
    }
}

std::error_code _move_no_replace(const QString& from, const QString& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
    const std::wstring f = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring t = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(f.c_str(), t.c_str(), 0)) return {};
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
    return {int(err), std::system_category()};
}

}  // namespace morvane::settings
