#pragma once
// The ways the desktop ends the program other than the window's own close:
// a termination request to the process (SIGTERM at a logout or a system
// shutdown, SIGINT from a terminal; on Windows the console's control events),
// and the window's native window destroyed under the program (an X client
// that destroys it, as some desktops do at logout). Each leads to the same
// `quit`, run on the GUI thread from the event loop, so that the program
// leaves through the window's one shutdown sequence.
//
// The platform part is small and sits behind these functions: the POSIX form
// (a socket pair written by an async-signal-safe handler and read by a
// QSocketNotifier) in quit_watch.cpp, the Windows form (a console control
// handler) in quit_watch_win.cpp. GUI thread only, except where said.
#include <functional>

class QObject;
class QWidget;

namespace morvane::ui {

// Installs the process's termination watch. `quit` runs on the GUI thread for
// every request that arrives while `context` lives. Answers whether the watch
// could be installed (at most one per process; a second call answers false).
bool watch_quit_requests(QObject* context, std::function<void()> quit);

// Runs `quit` on the GUI thread when the native window of `window` is
// destroyed by someone other than the program. Does nothing on a platform
// where that cannot be seen.
void watch_window_destroyed(QWidget* window, std::function<void()> quit);

// The quit sequence has run to its end: a platform that holds the process
// open until then (Windows ends it when its console handler returns) may let
// it go. Any thread; harmless without a watch.
void quit_requests_done();

}  // namespace morvane::ui
