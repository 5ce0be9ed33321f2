/*
 * Picks the one mode the program runs from its arguments and returns that mode's exit code.
 * Switches are tested in a fixed order, so when several are given, the first one in this sequence
 * wins wherever it sits on the command line. One of two splash calls runs first, chosen by whether
 * any argument exists. Diagnostic switches come before export, then help; with none of them, the
 * splash is advanced and the window starts.
 */
#include "packaging/modes/modes.h"

#include "ui/splash/splash.h"

#include <algorithm>

namespace morvane::modes {

namespace {
// The argument right after `sw`, or a null string when `sw` is the last one.
QString argument_after(const QStringList& args, const QString& sw) {
    const qsizetype i = args.indexOf(sw);
    // Callers check that `sw` is present before calling, so `i` is its index; a switch that ends
    // the list yields a null string.
    return i + 1 < args.size() ? args.at(i + 1) : QString();
}
}  // namespace

int dispatch(const QStringList& args, int argc, char** argv) {
    if (!args.isEmpty())
        splash::dong();
    else
        splash::bat();

    if (args.contains(QStringLiteral("--info"))) return info(stdout);
    if (args.contains(QStringLiteral("--fetchtest"))) {
        QString addr = argument_after(args, QStringLiteral("--fetchtest"));
        if (addr.isNull()) addr = QString::fromLatin1(FETCHTEST_DEFAULT);
        return fetchtest(stdout, addr);
    }
    if (args.contains(QStringLiteral("--dllcheck"))) return dllcheck(stdout);
    if (args.contains(QStringLiteral("--guicheck"))) return guicheck(stdout, argc, argv);
    if (args.contains(QStringLiteral("--updatetest"))) return updatetest(stdout);
    if (args.contains(QStringLiteral("--updateinstall"))) return updateinstall(stdout);
    if (args.contains(QStringLiteral("--selftest"))) {
        const QString path = argument_after(args, QStringLiteral("--selftest"));
        if (path.isNull()) {
            say(stdout, QStringLiteral("Thiếu đường dẫn file sau --selftest"));
            return 2;
        }
        return selftest(stdout, path);
    }
    // Our own additions, after the seven diagnostic switches.
    if (std::any_of(args.begin(), args.end(), [](const QString& a) {
            // Matches both `--export VIDEO` and `--export=VIDEO`; export_gif re-parses every
            // argument itself.
            return a == QStringLiteral("--export") || a.startsWith(QStringLiteral("--export="));
        }))
        return export_gif(args, stdout, stderr);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) return help(stdout);
    // Only the window path moves the splash on, in two steps (30, then 55) before gui takes over.
    splash::bao(30, QStringLiteral("Đang nạp thư viện..."));
    splash::bao(55, QStringLiteral("Đang loading giao diện..."));
    return gui(stdout, argc, argv);
}

}  // namespace morvane::modes
