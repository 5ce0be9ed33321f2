#pragma once
// File work of the quit clean-up, as plain functions over a folder. None of
// them throws; every file-system error is swallowed.
#include <QString>

namespace morvane::ui {

// True when `file` lies inside `folder`: the common path of the two absolute,
// cleaned paths is the folder itself (letter case ignored on Windows).
bool lies_in(const QString& file, const QString& folder);

// Deletes every plain file of `folder` whose name starts with "proxy_" or ends
// with ".gif" in any letter case. Answers how many were deleted.
int sweep_quit_files(const QString& folder);

// Deletes every plain file of `folder` except ".DS_Store". Answers how many.
int empty_stream_dir(const QString& folder);

}  // namespace morvane::ui
