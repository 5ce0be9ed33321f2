// Windows half of the start-up: the taskbar identity of the process.
#include "ui/app/startup.h"

#include <shobjidl.h>
#include <windows.h>

namespace morvane::ui {

bool set_app_user_model_id(const QString& id) {
    const std::wstring wide = id.toStdWString();
    return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(wide.c_str()));
}

}  // namespace morvane::ui
