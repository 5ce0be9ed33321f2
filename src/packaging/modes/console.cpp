#include "packaging/modes/modes.h"

#include <QByteArray>
#include <clocale>

#ifdef Q_OS_WIN
#include <windows.h>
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

void say(std::FILE* out, const QString& line) {
    if (!out) return;
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    std::fflush(out);
}

}  // namespace morvane::modes
