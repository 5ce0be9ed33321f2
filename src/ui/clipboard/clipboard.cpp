/*
 * Routes the public clipboard calls to the platform form that `platform_backend` picks, and wraps
 * each call in try/catch so no exception gets out. `copy_gif` checks the path first through
 * `copy_with`, while `clear` and `current_file` swallow every failure.
 */
#include "ui/clipboard/clipboard.h"

#include <QFileInfo>

#include "settings/i18n.h"
#include "ui/clipboard/backend.h"
#include "ui/clipboard/clipboard_osascript.h"

namespace morvane::clipboard {

QString error_text(const char* key) { return i18n::t(key); }

Result copy_with(Backend& backend, const QString& path) {
    try {
        const QFileInfo info(path);
        // A directory, a broken path or an empty path fails here, so the form only ever gets a
        // path to an existing file.
        if (path.isEmpty() || !info.isFile()) return {false, error_text(ERR_NOT_FOUND)};
        return backend.copy_file(info.absoluteFilePath());
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    } catch (...) {
        return {false, error_text(ERR_REFUSED)};
    }
}

Backend& platform_backend() {
    // Chosen once; the forms themselves hold no state between calls.
#if defined(_WIN32)
    static Backend& chosen = win_backend();
#elif defined(__APPLE__)
    // Built with the default limits: 60 s for a copy and 20 s for `clear` and `current_file`.
    static OsascriptBackend osascript;
    static Backend& chosen = osascript;
#else
    static Backend& chosen = toolkit_backend();
#endif
    return chosen;
}

Result copy_gif(const QString& path) { return copy_with(platform_backend(), path); }

void clear() {
    try {
        platform_backend().clear();
    } catch (...) {}
}

QString current_file() {
    try {
        return platform_backend().current_file();
    } catch (...) {
        return {};
    }
}

}  // namespace morvane::clipboard
