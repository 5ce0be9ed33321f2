#include "ui/app/session.h"

#include <algorithm>
#include <fmt/format.h>

namespace morvane::ui {

QString timecode(int frame, double fps) {
    const double secs = std::max(0, frame) / fps;
    const long long whole = static_cast<long long>(secs);
    return QString::fromStdString(fmt::format("{:02}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60));
}

}  // namespace morvane::ui
