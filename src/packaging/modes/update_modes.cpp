/*
 * Runs the update modes against the service from the build identity, first making a
 * QCoreApplication when none exists; `app` keeps it alive until the mode returns.
 */
#include "packaging/modes/modes.h"
#include "update/cli.h"

#include <QCoreApplication>

namespace morvane::modes {

std::unique_ptr<QCoreApplication> ensure_app() {
    if (QCoreApplication::instance()) return nullptr;
    // Static, because QCoreApplication keeps argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "morvane";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

int updatetest(std::FILE* out) {
    const auto app = ensure_app();
    return update::updatetest(out, update::Service::from_identity());
}

int updateinstall(std::FILE* out) {
    const auto app = ensure_app();
    return update::updateinstall(out, stderr, update::Service::from_identity());
}

}  // namespace morvane::modes
