#pragma once
// The command-line modes "--updatetest" and "--updateinstall" against a given
// release service. They print Vietnamese lines and answer the exit code; the
// program calls them with Service::from_identity(), tests with a local server.
// A QCoreApplication must exist.
#include "update/updater.h"

#include <cstdio>

namespace morvane::update {

// 0 when the service answered (newer or not), 2 when it could not be asked.
int updatetest(std::FILE* out, const Service& svc);
// 0 once the swap script runs, 1 when nothing is newer, 2 on any error
// (reported on `err`).
int updateinstall(std::FILE* out, std::FILE* err, const Service& svc);

}  // namespace morvane::update
