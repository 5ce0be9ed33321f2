#pragma once
// One frame of a clip decoded for a still grab, on a thread named
// "morvane-grab", so that a slow seek (a long group of pictures, a large
// frame) never holds the window. A cancelled grab reports nothing.
#include <QImage>
#include <QObject>
#include <QString>

#include "common/job.h"
#include "media/media.h"

namespace morvane::media {

class FrameGrab final : public Job {
    Q_OBJECT
public:
    // Frame `index` of `path`, whose frame times are `table`, at `fps`.
    FrameGrab(QString path, FrameTable table, int index, double fps);

    const QString& path() const { return _path; }
    int index() const { return _index; }

signals:
    // The frame as it is stored in the file, upright.
    void done(const QImage& frame);
    // The frame could not be decoded.
    void failed();

protected:
    void run() override;
    void start_failed(const QString&) override { emit failed(); }

private:
    const QString _path;
    const FrameTable _table;
    const int _index;
    const double _fps;
};

}  // namespace morvane::media
