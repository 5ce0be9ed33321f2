#include "ui/app/menus.h"

namespace morvane::ui {

void Menus::_build_menubar(QMainWindow*) {}
void Menus::_install_shortcuts(QMainWindow*) {}
void Menus::open_prefs(const QString&) {}

}  // namespace morvane::ui
