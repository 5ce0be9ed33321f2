#pragma once
// The Windows file-drop memory block (DROPFILES followed by the file list) as
// plain bytes, so that it is built and tested on every platform.
#include <QByteArray>
#include <QString>

namespace morvane::clipboard {

// One-file DROPFILES block, all little-endian: offset of the file list (20),
// drop point x and y (0, 0), non-client flag (0), wide-character flag (1), then
// `path` in UTF-16LE followed by four zero bytes (the path's terminating null
// and the empty string that ends the list). `path` is used as given; the
// caller passes it absolute, with native separators.
QByteArray dropfiles_block(const QString& path);

}  // namespace morvane::clipboard
