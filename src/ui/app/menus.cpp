#include "ui/app/menus.h"

#include "ui/app/update_flow.h"

namespace morvane::ui {

void Menus::_build_menubar(QMainWindow*) {}
void Menus::_install_shortcuts(QMainWindow*) {}
void Menus::open_prefs(const QString& page) { _p.updates->show_prefs(page); }

}  // namespace morvane::ui
