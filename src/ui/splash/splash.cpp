#include "ui/splash/splash.h"

namespace morvane::splash {
// No packaged splash facility on this platform.
void bat() {}
void bao(int, const QString&) {}
void dong() {}
}  // namespace morvane::splash
