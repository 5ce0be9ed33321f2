#pragma once
// The window's load flow (MainWindow::load, in load.cpp); its background
// halves are media::ClipReader and media::DecodeCheck (media/clip_reader.h).
#include <QString>

namespace morvane::ui {

// The open dialog's file kinds, built once.
const QString& OPEN_FILTER();

}  // namespace morvane::ui
