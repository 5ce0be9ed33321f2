/*
 * Answers the two GUI switches without a window: guicheck reports that the mode is not built and
 * exits with 2, while gui points to --info and --selftest and exits with 0.
 */
#include "packaging/modes/modes.h"

// Modes whose machinery is still being built.
namespace morvane::modes {

namespace {
int not_built(std::FILE* out, const char* mode) {
    say(out, QStringLiteral("%1: chế độ này chưa được dựng").arg(QString::fromLatin1(mode)));
    return 2;
}
}  // namespace

int guicheck(std::FILE* out, int, char**) { return not_built(out, "--guicheck"); }
int gui(std::FILE* out, int, char**) {
    say(out, QStringLiteral("Morvane: cửa sổ chính chưa có trong bản dựng này — dùng --info hoặc --selftest <video>"));
    return 0;
}

}  // namespace morvane::modes
