// The toolkit form, used on Linux and every platform without a native form:
// the file's URL as "text/uri-list" plus "x-special/gnome-copied-files", never
// image data, so that a file manager pastes a copy of the file and a chat or
// mail program attaches it. On X11 and on Wayland the clipboard data is served
// by this process, so it lives as long as the program runs (unless a clipboard
// manager keeps a copy). A Wayland compositor gives the clipboard only to a
// request that carries the serial of a recent input event of this client; Qt
// sends the last one it received, which is the click or key that asked for
// the copy.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "ui/clipboard/backend.h"

namespace morvane::clipboard {

namespace {

const QString GNOME_COPIED = QStringLiteral("x-special/gnome-copied-files");

// The application's clipboard, or null when no GUI application runs.
QClipboard* app_clipboard() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    return QGuiApplication::clipboard();
}

QString first_local_file(const QList<QUrl>& urls) {
    for (const QUrl& u : urls) {
        if (u.isLocalFile()) return u.toLocalFile();
    }
    return {};
}

// "copy" or "cut", a line break, then one URL per line.
QList<QUrl> gnome_urls(const QByteArray& data) {
    QList<QUrl> urls;
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (!line.isEmpty()) urls.append(QUrl::fromEncoded(line));
    }
    return urls;
}

class ToolkitBackend final : public Backend {
public:
    Result copy_file(const QString& abs_path) override {
        QClipboard* cb = app_clipboard();
        if (!cb) return {false, QString::fromUtf8(ERR_NO_CLIPBOARD)};
        const QUrl url = QUrl::fromLocalFile(abs_path);
        auto* data = new QMimeData;  // owned by the clipboard from here on
        data->setUrls({url});
        data->setData(GNOME_COPIED, QByteArray("copy\n") + url.toEncoded());
        cb->setMimeData(data, QClipboard::Clipboard);
        // The display server may refuse the ownership; then the clipboard does
        // not hold our file and the copy has failed.
        if (current_file() != abs_path) return {false, QString::fromUtf8(ERR_REFUSED)};
        return {true, {}};
    }

    void clear() override {
        QClipboard* cb = app_clipboard();
        if (!cb) return;
        // Also empties another program's entry: the toolkit then gives the
        // selection to no one.
        cb->clear(QClipboard::Clipboard);
    }

    QString current_file() override {
        QClipboard* cb = app_clipboard();
        if (!cb) return {};
        const QMimeData* data = cb->mimeData(QClipboard::Clipboard);
        if (!data) return {};
        if (data->hasUrls()) {
            const QString path = first_local_file(data->urls());
            if (!path.isEmpty()) return path;
        }
        if (data->hasFormat(GNOME_COPIED)) return first_local_file(gnome_urls(data->data(GNOME_COPIED)));
        return {};
    }
};

}  // namespace

Backend& toolkit_backend() {
    static ToolkitBackend form;
    return form;
}

}  // namespace morvane::clipboard
