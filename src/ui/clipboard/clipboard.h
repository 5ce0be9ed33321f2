#pragma once
// The system clipboard bridge: puts a GIF file on the operating system's
// clipboard as a file reference (never as image data), empties the clipboard,
// and reports which file the clipboard points to.
//
// Every operation runs on the GUI thread and blocks it until it returns. None
// of them throws. The platform form (Win32 on Windows, the AppleScript runner on
// macOS, the toolkit's clipboard elsewhere) is chosen once, on first use.
#include <QString>

namespace morvane::clipboard {

// Outcome of a platform bridge call: `error` is empty when `ok` is true.
struct Result {
    bool ok = false;
    QString error;
};

// Places the file at `path` (made absolute) on the clipboard. A path that is
// empty or not an existing file is refused with ERR_NOT_FOUND's text
// without touching the clipboard.
Result copy_gif(const QString& path);

// Empties the clipboard. Every failure is swallowed.
void clear();

// Absolute path of the first file the clipboard refers to, or empty text.
QString current_file();

// Error texts of `copy_gif`: message keys, read in the interface language
// through `error_text`.
inline constexpr char ERR_NOT_FOUND[] = "clip.err_not_found";
inline constexpr char ERR_WIN_LOCKED[] = "clip.err_win_locked";
inline constexpr char ERR_WIN_ALLOC[] = "clip.err_win_alloc";
inline constexpr char ERR_WIN_LOCK_MEMORY[] = "clip.err_win_lock_memory";
inline constexpr char ERR_WIN_REFUSED[] = "clip.err_win_refused";
inline constexpr char ERR_MAC_TIMEOUT[] = "clip.err_mac_timeout";
inline constexpr char ERR_MAC_FAILED[] = "clip.err_mac_failed";
// Toolkit form (Linux and other platforms): no GUI application to own the
// clipboard, or the display server did not take the data.
inline constexpr char ERR_NO_CLIPBOARD[] = "clip.err_no_clipboard";
inline constexpr char ERR_REFUSED[] = "clip.err_refused";
// The text of one of the keys above.
QString error_text(const char* key);

}  // namespace morvane::clipboard
