#include "common/textfmt.h"

#include <fmt/format.h>

namespace morvane {

QString shortest(double v) { return QString::fromStdString(fmt::format("{:g}", v)); }
QString shortest4(double v) { return QString::fromStdString(fmt::format("{:.4g}", v)); }

}  // namespace morvane
