#pragma once
// "--updatetest" and "--updateinstall" against a given release service, so
// that tests can aim them at a local server. The program itself always uses
// update::Service::from_identity().
#include "update/updater.h"

#include <cstdio>

namespace morvane::modes {

int updatetest(std::FILE* out, const update::Service& svc);
// `err` receives the error line of a failed check or install.
int updateinstall(std::FILE* out, std::FILE* err, const update::Service& svc);

}  // namespace morvane::modes
