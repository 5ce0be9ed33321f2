#pragma once
// GUI start-up: the Qt application with the program's look, the working
// folders, the single-instance guard of Windows, the main window and the
// event loop; the "--guicheck" mode; the one way out after the event loop.
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/job.h"

class QCoreApplication;
class QLocalServer;
class QObject;
class QWidget;

namespace morvane::ui {

class MainWindow;

// Window-icon sizes, px.
inline constexpr std::array<int, 7> ICON_SIZES{16, 24, 32, 48, 64, 128, 256};

// Platform switches of the start-up. `native()` is this build's platform;
// tests switch the single-instance guard on where it is off.
struct StartupPlatform {
    bool windows = false;  // WINDOWS: the single-instance guard, the Fusion style
    bool macos = false;    // no window icon, no AppUserModelID (the bundle has its own icon)
    static StartupPlatform native();
};

// "Morvane-{CHANNEL}-mot-ban" of this process's channel.
QString server_name();
// "Corvath.Morvane.{CHANNEL}".
QString app_user_model_id();
// Sets the process's explicit AppUserModelID on Windows; false elsewhere or on failure.
bool set_app_user_model_id(const QString& id);

// The application logo at each of `sizes`, px.
QIcon logo_icon(const std::vector<int>& sizes);
// The application logo at the seven icon sizes.
QIcon app_icon();
// The system font `base` with the program's family list, 11 pt.
QFont app_font(const QFont& base);

// Single instance. Tries the server `name`: when another copy answers, sends
// it "len" and answers null. Otherwise removes a stale entry of that name,
// listens (a failure to listen is not reported) and answers the server, a
// child of `owner`.
QLocalServer* _mot_ban(QObject* owner, const QString& name);
// The same on the application with server_name(); the server is held for
// the rest of the process. True when this is the first copy.
bool _mot_ban(QCoreApplication& app);
// Every connection to `server` brings `window` to the front (restored when
// minimised); the connection is dropped unread. Null server: nothing.
void _nghe_ban_khac(QWidget* window, QLocalServer* server);
// The same with the server _mot_ban(app) holds, if any.
void _nghe_ban_khac(QWidget* window);

// What a launch without a switch is asked to open: the first argument as the
// video's path, and the range (IN, OUT) when "--in N" and "--out M" both
// follow with frame numbers (a relaunch reopening its clip). `args` excludes
// the program path.
struct StartRequest {
    QString path;  // empty: open nothing
    std::optional<std::pair<int, int>> range;
};
StartRequest start_request(const QStringList& args);

// The arguments after the program path that make a new copy reopen `path`
// with frames `in` to `out` selected; start_request reads them back.
QStringList reopen_arguments(const QString& path, int in, int out);

// The launch without a switch; answers the exit code (may not return, see _ket_thuc).
int main(int& argc, char** argv, const StartupPlatform& platform = StartupPlatform::native());

// "--guicheck": builds, shows and grabs the real window, prints its milestones
// and results to `out`; 0 when the window showed and could be painted.
int guicheck(std::FILE* out, int& argc, char** argv);

// The way out after the event loop: the window's controllers and then every
// background job are cancelled (common/job.h, quit_jobs); when a job is still
// inside a long library call the process ends there without running
// destructors. Answers `code` otherwise. `window` may be null.
int _ket_thuc(MainWindow* window, int code, int wait_ms = QUIT_WAIT_MS);

}  // namespace morvane::ui
