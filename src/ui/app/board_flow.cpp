#include "ui/app/board_flow.h"

namespace morvane::ui {

void BoardFlow::_open_board() {}

}  // namespace morvane::ui
