#include "ui/app/placeholders.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace morvane::ui {

_DropSlot::_DropSlot(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
}

void _DropSlot::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void _DropSlot::dropEvent(QDropEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    // Only the first URL counts; if it is not a local file, the drop is refused even when later
    // URLs are.
    if (urls.isEmpty() || !urls.front().isLocalFile()) return;
    e->acceptProposedAction();
    emit fileDropped(urls.front().toLocalFile());
}

VideoViewSlot::VideoViewSlot(QWidget* parent) : _DropSlot(parent) {
    setObjectName(QStringLiteral("VideoView"));
    setMinimumSize(360, 200);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
}

TimelineSlot::TimelineSlot(QWidget* parent) : _DropSlot(parent) {
    setObjectName(QStringLiteral("Timeline"));
    setFixedHeight(HEIGHT);
}

}  // namespace morvane::ui
