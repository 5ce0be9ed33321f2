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
// empty or not an existing file is refused with "không tìm thấy file GIF"
// without touching the clipboard.
Result copy_gif(const QString& path);

// Empties the clipboard. Every failure is swallowed.
void clear();

// Absolute path of the first file the clipboard refers to, or empty text.
QString current_file();

// Fixed error texts of `copy_gif` (the same in every interface language).
inline constexpr char ERR_NOT_FOUND[] = "không tìm thấy file GIF";
inline constexpr char ERR_WIN_LOCKED[] = "không mở được clipboard, app khác đang giữ";
inline constexpr char ERR_WIN_ALLOC[] = "không xin được bộ nhớ cho clipboard";
inline constexpr char ERR_WIN_LOCK_MEMORY[] = "không khoá được bộ nhớ clipboard";
inline constexpr char ERR_WIN_REFUSED[] = "Windows từ chối nhận dữ liệu clipboard";
inline constexpr char ERR_MAC_TIMEOUT[] = "clipboard không phản hồi";
inline constexpr char ERR_MAC_FAILED[] = "osascript lỗi";
// Toolkit form (Linux and other platforms): no GUI application to own the
// clipboard, or the display server did not take the data.
inline constexpr char ERR_NO_CLIPBOARD[] = "clipboard không khả dụng";
inline constexpr char ERR_REFUSED[] = "hệ thống từ chối nhận dữ liệu clipboard";

}  // namespace morvane::clipboard
