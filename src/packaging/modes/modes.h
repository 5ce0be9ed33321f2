#pragma once
// The command-line entry: console set-up, switch dispatch and the diagnostic
// modes. Every mode writes to the given stream and returns the exit code.
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

class QCoreApplication;

namespace morvane::identity {
struct Identity;
}

namespace morvane::modes {

// Standard output and error speak UTF-8 whatever the locale; characters that
// cannot be encoded are replaced, and a failure here is ignored.
void setup_console();

// The arguments after the program path, as the user typed them (on Windows
// from the wide command line, so paths keep every letter).
QStringList arguments(int argc, char** argv);

// The diagnostic modes start without an application object; the few that
// need one (a private event loop for the network code, the executable's
// folder) make it here. Answers null when one exists already.
std::unique_ptr<QCoreApplication> ensure_app();

// Writes one line (UTF-8) and flushes.
void say(std::FILE* out, const QString& line);

int info(std::FILE* out);
// The build identity block of `id` (info prints the process's own).
int info(std::FILE* out, const identity::Identity& id);
int fetchtest(std::FILE* out, const QString& address);
int dllcheck(std::FILE* out);
int selftest(std::FILE* out, const QString& video_path);
// `morvane --export VIDEO -o OUT.gif [options]` (export.cpp); `args` as for
// dispatch. Refusals and failures go to `err` with exit 2; an interrupt
// (SIGINT, SIGTERM) gives 130 or 143; the result line goes to `out`.
int export_gif(const QStringList& args, std::FILE* out, std::FILE* err);
// `morvane --help`: every switch of the program.
int help(std::FILE* out);
int guicheck(std::FILE* out, int argc, char** argv);
int updatetest(std::FILE* out);
int updateinstall(std::FILE* out);
// No switch: the GUI start-up.
int gui(std::FILE* out, int argc, char** argv);

// `args` excludes the program path. Runs the first switch present in the
// fixed order, or the GUI start-up.
int dispatch(const QStringList& args, int argc, char** argv);

// Default address of "--fetchtest" when none follows it.
inline constexpr const char* FETCHTEST_DEFAULT = "https://www.youtube.com/watch?v=aqz-KE-bpKQ";

}  // namespace morvane::modes
