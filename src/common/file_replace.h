#pragma once
// The one way a user's file is replaced: the new content is written complete
// to a part file beside the destination, and only then renamed over it. A
// rename within one folder is atomic, so at every moment the destination is
// either the old file, whole, or the new one, whole; a cancel, a failure, a
// full disk or the process ending leaves the old file as it was.
#include <QString>
#include <functional>

namespace morvane {

// Renames the complete file `part` over `destination` (replacing what is
// there). Answers the system's error text, empty on success; on failure
// `part` is removed and `destination` is left as it was.
QString put_in_place(const QString& part, const QString& destination);

// A free part-file name beside `destination`, hidden on Linux and macOS:
// ".NAME.<tag>.part" (with a number after it when that name is taken).
QString part_beside(const QString& destination, const QString& tag);

// Copies `source` over `destination` through a part file beside it, renamed
// into place once the copy is complete. Answers the system's error text,
// empty on success (and when both name the same file).
QString copy_into_place(const QString& source, const QString& destination);

// Makes `destination` (a name not yet taken) a file of its own holding what
// `source` holds now, which stays so when `source` is later replaced by a
// rename: a hard link where the file system has them (no space needed, so a
// full disk does not stop it), else a copy through a part file. Answers the
// error text, empty on success; nothing is left behind on failure.
QString keep_copy(const QString& source, const QString& destination);

// Writes `destination` through `write`, which is given a part-file path
// beside it and answers whether it wrote the whole file there; the part is
// then renamed into place. Answers the error text, empty on success
// (`failed` when `write` answered false); nothing is left behind on failure.
QString write_into_place(const QString& destination, const std::function<bool(const QString& part)>& write,
                         const QString& failed);

}  // namespace morvane
