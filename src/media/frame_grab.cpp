/*
 * Decodes one frame on the job's thread, then sends either done or failed, but only when not
 * cancelled.
 */
#include "media/frame_grab.h"

namespace morvane::media {

FrameGrab::FrameGrab(QString path, FrameTable table, int index, double fps)
    : Job("morvane-grab"), _path(std::move(path)), _table(std::move(table)), _index(index), _fps(fps) {}

void FrameGrab::run() {
    std::optional<QImage> frame;
    try {
        frame = frame_image(_path, _table, _index, _fps);
    } catch (const std::exception&) {
        frame.reset();
    }
    if (cancelled()) return;
    // A null image counts as a failure, just like a thrown exception.
    if (!frame || frame->isNull())
        emit failed();
    else
        emit done(*frame);
}

}  // namespace morvane::media
