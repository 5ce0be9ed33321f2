#include "ui/app/update_flow.h"

#include "settings/settings.h"
#include "update/updater.h"

namespace morvane::ui {

bool UpdateFlow::due() {
    return settings::get_bool("auto_update_check", true) && update::enabled() && update::check_due();
}

void UpdateFlow::check_update(bool) {}

}  // namespace morvane::ui
