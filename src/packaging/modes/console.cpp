#include "packaging/modes/modes.h"

#include "common/filename.h"

#include <QByteArray>
#include <clocale>

#ifdef Q_OS_WIN
#include <shellapi.h>
#include <windows.h>
#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#endif
#endif

namespace morvane::modes {

void setup_console() {
    // We write UTF-8 bytes ourselves (QString::toUtf8), so the only work left
    // is telling a Windows console to show them as UTF-8. A failure is ignored:
    // a windowed build may have no console at all.
#ifdef Q_OS_WIN
    SetConsoleOutputCP(CP_UTF8);
#endif
}

QStringList arguments(int argc, char** argv) {
    QStringList args;
#ifdef Q_OS_WIN
    // argv is in the ANSI code page, which turns the Vietnamese letters of a
    // path into question marks; the wide command line keeps them.
    int n = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n)) {
        for (int i = 1; i < n; ++i) args << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
        return args;
    }
#endif
    // Names that are not valid UTF-8 keep their bytes (see decode_name).
    for (int i = 1; i < argc; ++i) args << decode_name(QByteArray(argv[i]));
    return args;
}

void say(std::FILE* out, const QString& line) {
    if (!out) return;
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    std::fflush(out);
}

}  // namespace morvane::modes
