#pragma once
// The desktop's small services beside the clipboard bridge: showing a folder
// in the file manager and putting plain text on the clipboard. Every caller
// of the window uses these. GUI thread only.
#include <QString>

namespace morvane::ui {

// Shows `path` (a folder) in the system file manager: the desktop's URL
// handler on Linux and Windows, "open" on macOS. Answers whether it was handed
// over.
bool open_folder(const QString& path);
// Puts plain text on the system clipboard: the toolkit's clipboard, or on
// macOS "pbcopy", so that the text survives the program quitting.
void copy_text(const QString& text);
// The macOS forms, kept callable everywhere so that their use of the tools can
// be checked: each runs the tool found on PATH and answers whether it ran.
bool open_folder_mac(const QString& path);
bool copy_text_mac(const QString& text);

}  // namespace morvane::ui
