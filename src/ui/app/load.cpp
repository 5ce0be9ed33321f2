// Opening a clip: the window's one flow that crosses every subject, run in
// its steps in order.
#include "ui/app/mainwindow.h"

namespace morvane::ui {

void MainWindow::load(const QString&) {}

}  // namespace morvane::ui
