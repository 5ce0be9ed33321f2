// Windows only: where the running executable lives, for the portable check.
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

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

}  // namespace morvane::settings
