#include "media/thumbs.h"

#include "common/ffmpeg.h"
#include "common/threads.h"
#include "media/convert.h"
#include "media/decoder.h"
#include "media/orient.h"
#include "media/proxy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace morvane::media {

int tile_width(int width, int height, int tile_h) {
    const double aspect = height == 0 ? 16.0 / 9.0 : static_cast<double>(width) / height;
    int w = std::max(2, static_cast<int>(std::nearbyint(tile_h * aspect)));
    return w - (w % 2);
}

ThumbThread::ThumbThread(QString path, int height, std::vector<ThumbJob> jobs)
    : Job("morvane-thumbs"), _path(std::move(path)), _height(std::max(MIN_HEIGHT, height)), _jobs(std::move(jobs)) {}

void ThumbThread::run() {
    lower_thread_priority();  // the preview and the window come first
    std::unique_ptr<Decoder> d;
    av::FramePtr frame;
    try {
        d = std::make_unique<Decoder>(_path, &_stop, worker_threads());
        frame = av::make_frame();
    } catch (...) {
        return;  // unreadable file: the strip stays empty, nothing is reported
    }
    const AVCodecParameters* par = d->stream()->codecpar;
    const Orientation turn = orientation_of(d->stream());
    const QSize shown = turn.display_size(QSize(par->width, par->height));  // tiles take the upright shape
    const int tile_w = tile_width(shown.width(), shown.height(), _height);

    av::SwsPtr sws;
    for (const ThumbJob& job : _jobs) {
        if (_stop.load()) return;
        // Job times count from the clip's first frame; the container's clock
        // may start later than 0. One frame each: the key frame of the seek.
        if (!d->seek_seconds(job.secs)) continue;
        try {
            if (d->next(frame.get()) != Decoder::Next::Frame) continue;
        } catch (const MediaError&) {
            continue;  // a tile that cannot be read is skipped
        }
        QImage img = upright_rgb(frame.get(), {tile_w, _height}, turn, sws);
        av_frame_unref(frame.get());
        if (img.isNull()) continue;
        if (_stop.load()) return;
        emit ready(job.tile, img);
    }
}

}  // namespace morvane::media
