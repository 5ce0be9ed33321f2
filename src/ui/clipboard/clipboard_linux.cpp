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
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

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

bool on_wayland() { return QGuiApplication::platformName() == QLatin1String("wayland"); }

// Waits for the next press of a mouse button or a key in one of this
// program's windows, then runs `placed` once.
class NextPress final : public QObject {
public:
    explicit NextPress(std::function<void()> placed) : _placed(std::move(placed)) {}

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress;
        // The window gets each event first; its widgets see it again.
        if (press && target->isWindowType()) {
            qApp->removeEventFilter(this);
            _placed();
        }
        return false;
    }

private:
    std::function<void()> _placed;
};

class ToolkitBackend final : public Backend {
public:
    Result copy_file(const QString& abs_path) override {
        QClipboard* cb = app_clipboard();
        if (!cb) return {false, error_text(ERR_NO_CLIPBOARD)};
        _drop_held();
        // A Wayland compositor gives the clipboard only to the client it has
        // given the keyboard to, on a recent input event's serial: a GIF that
        // finishes rendering after the user went to another program would be
        // refused without a word. It is held, and placed at the next click or
        // key in one of our windows, whose serial Qt then sends.
        if (on_wayland() && !QGuiApplication::focusWindow()) {
            _hold(abs_path);
            return {true, {}};
        }
        return place(*cb, abs_path);
    }

    void clear() override {
        _drop_held();
        QClipboard* cb = app_clipboard();
        if (!cb) return;
        // Also empties another program's entry: the toolkit then gives the
        // selection to no one.
        cb->clear(QClipboard::Clipboard);
    }

    QString current_file() override {
        if (!_held.isEmpty()) return _held;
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

private:
    Result place(QClipboard& cb, const QString& abs_path) {
        const QUrl url = QUrl::fromLocalFile(abs_path);
        auto* data = new QMimeData;  // owned by the clipboard from here on
        data->setUrls({url});
        data->setData(GNOME_COPIED, QByteArray("copy\n") + url.toEncoded());
        cb.setMimeData(data, QClipboard::Clipboard);
        // The display server may refuse the ownership; then the clipboard does
        // not hold our file and the copy has failed.
        if (current_file() != abs_path) return {false, error_text(ERR_REFUSED)};
        return {true, {}};
    }

    void _hold(const QString& abs_path) {
        const bool waiting = !_held.isEmpty();
        _held = abs_path;
        if (waiting) return;
        if (!_next_press)
            _next_press = std::make_unique<NextPress>([this] {
                const QString path = std::exchange(_held, QString());
                QClipboard* cb = app_clipboard();
                // A held file deleted meanwhile (the cache emptied) is dropped.
                if (cb && !path.isEmpty() && QFileInfo(path).isFile()) place(*cb, path);
            });
        qApp->installEventFilter(_next_press.get());
    }

    void _drop_held() {
        if (_held.isEmpty()) return;
        _held.clear();
        qApp->removeEventFilter(_next_press.get());
    }

    QString _held;  // a copy waiting for the next press (Wayland); GUI thread only
    std::unique_ptr<NextPress> _next_press;
};

}  // namespace

Backend& toolkit_backend() {
    static ToolkitBackend form;
    return form;
}

}  // namespace morvane::clipboard
