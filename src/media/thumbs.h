#pragma once
// Timeline thumbnails: one background thread decodes a list of tiles, each
// with one backward seek and a single decoded frame (the key frame at or
// before the tile's time), and hands every picture over as soon as it exists.
#include "common/job.h"

#include <QImage>
#include <QString>
#include <vector>

namespace morvane::media {

struct ThumbJob {
    int tile = 0;       // tile number on the timeline's grid
    double secs = 0.0;  // time of the tile's middle frame, from the start of the clip
};

// Width of a tile `tile_h` pixels high for a `width` × `height` stream: the
// nearest whole number to tile_h × aspect (16/9 when the height is 0), at least
// 2, made even by dropping one when odd. 1920×804 at 62 gives 148.
int tile_width(int width, int height, int tile_h);

// Runs its jobs in order on a thread named "morvane-thumbs". A file that cannot
// be opened ends the thread silently; a job that fails is skipped. After a
// cancel the thread stops at its next job and sends nothing more.
class ThumbThread final : public Job {
    Q_OBJECT
public:
    static constexpr int MIN_HEIGHT = 8;

    // `height` below MIN_HEIGHT is raised to it.
    ThumbThread(QString path, int height, std::vector<ThumbJob> jobs);

    const QString& path() const { return _path; }
    int height() const { return _height; }
    const std::vector<ThumbJob>& jobs() const { return _jobs; }

signals:
    // One finished tile: Format_RGB888, owning its pixels.
    void ready(int tile, const QImage& image);

protected:
    void run() override;

private:
    const QString _path;
    const int _height;
    const std::vector<ThumbJob> _jobs;
};

}  // namespace morvane::media
