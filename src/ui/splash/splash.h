#pragma once
// Start-up splash of the packaged Windows build: rotating status text and
// milestones. Everywhere else these do nothing.
#include <QString>

namespace morvane::splash {
void bat();                                  // start the rotating text
void bao(int percent, const QString& line);  // report a milestone
void dong();                                 // stop the rotation and close the splash
}  // namespace morvane::splash
