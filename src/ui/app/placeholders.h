#pragma once
// Stand-ins for the video view and the timeline until those widgets join the
// window: the same sizes, focus and drop behaviour, an empty dark face.
#include <QString>
#include <QWidget>

namespace morvane::ui {

class _DropSlot : public QWidget {
    Q_OBJECT
public:
    explicit _DropSlot(QWidget* parent = nullptr);

signals:
    void fileDropped(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

class VideoViewSlot : public _DropSlot {
    Q_OBJECT
public:
    explicit VideoViewSlot(QWidget* parent = nullptr);
};

class TimelineSlot : public _DropSlot {
    Q_OBJECT
public:
    static constexpr int HEIGHT = 100;
    explicit TimelineSlot(QWidget* parent = nullptr);
};

}  // namespace morvane::ui
