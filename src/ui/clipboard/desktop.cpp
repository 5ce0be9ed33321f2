/*
 * Provides small desktop services. On macOS it runs the command-line tools `open` and `pbcopy`
 * through `run_tool`; elsewhere it uses Qt's URL handler and clipboard.
 */
#include "ui/clipboard/desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace morvane::ui {

namespace {

// Answers true only for a normal exit with code 0. A tool that does not start within 5 s fails,
// and one still running 5 s later is killed and fails.
bool run_tool(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000)) return false;
    if (!input.isEmpty()) p.write(input);
    // Closed even when there is no input, so a tool that reads standard input sees its end instead
    // of waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

bool open_folder_mac(const QString& path) { return run_tool(QStringLiteral("open"), {path}); }

bool copy_text_mac(const QString& text) { return run_tool(QStringLiteral("pbcopy"), {}, text.toUtf8()); }

bool open_folder(const QString& path) {
#ifdef Q_OS_MACOS
    return open_folder_mac(path);
#else
    // Linux: the desktop's URL handler; Windows: the shell's open of a folder.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
#endif
}

void copy_text(const QString& text) {
#ifdef Q_OS_MACOS
    copy_text_mac(text);
#else
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text);
#endif
}

}  // namespace morvane::ui
