#pragma once
// The portable parts of the Win32 clipboard form, built and tested on every
// platform: the file-drop memory block and the retried opening.
#include <QByteArray>
#include <QString>
#include <functional>

namespace morvane::clipboard {

// One-file DROPFILES block, all little-endian: offset of the file list (20),
// drop point x and y (0, 0), non-client flag (0), wide-character flag (1), then
// `path` in UTF-16LE followed by four zero bytes (the path's terminating null
// and the empty string that ends the list). `path` is used as given; the
// caller passes it absolute, with native separators.
QByteArray dropfiles_block(const QString& path);

// The clipboard is shared by every application and another one may hold it
// open for a moment: `try_open` is called up to OPEN_ATTEMPTS times, with
// `sleep_ms(OPEN_RETRY_MS)` between two attempts (about 0.6 s in all).
// Answers whether an attempt succeeded.
inline constexpr int OPEN_ATTEMPTS = 12;
inline constexpr int OPEN_RETRY_MS = 50;
bool open_with_retry(const std::function<bool()>& try_open, const std::function<void(int)>& sleep_ms);

}  // namespace morvane::clipboard
