#pragma once
// The preview proxy: an all-intra H.264 copy of a slow-to-seek source, at most
// WIDTH pixels wide, built in the background by one forward pass, and the
// sweep of stale cache files.
#include "common/job.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <array>
#include <atomic>
#include <utility>

namespace morvane::media {

namespace proxy {
inline constexpr int WIDTH = 960;
inline constexpr const char* ENCODER = "libx264";
// Every frame a key frame, constant quality 20, fast preset. "threads" is added per run.
inline constexpr std::array<std::pair<const char*, const char*>, 3> OPTIONS{{
    {"g", "1"},
    {"crf", "20"},
    {"preset", "veryfast"},
}};
inline constexpr int SKIP_IF_WIDTH_BELOW = 1100;
// Codecs whose every frame already decodes on its own.
inline constexpr std::array<const char*, 6> INTRA_CODECS{"cfhd", "v210", "dnxhd", "mjpeg", "prores", "rawvideo"};
}  // namespace proxy

// Decoder and encoder threads for background jobs: max(1, min(6, processors − 4)),
// leaving four cores to the preview. `processors` ≤ 0 counts as 4.
int worker_threads(int processors);
// The same for this machine.
int worker_threads();

// False for intra-only sources up to SKIP_IF_WIDTH_BELOW pixels wide, which are
// already cheap to scrub; true otherwise.
bool should_build(int width, const QString& codec);

// The proxy's frame size for a source of `src_w` × `src_h` (0 when unknown):
// at most WIDTH wide, the source's shape, even sides of at least 2.
QSize proxy_size(int src_w, int src_h);

// About how large the proxy of `frames` frames of a `src_w` × `src_h` source
// will be: BITS_PER_PIXEL of every proxy pixel plus the container's index.
// Measured on camera and screen footage at 0.1 to 0.3 bits a pixel; a noisy
// source can weigh more, which the build's own limit catches.
inline constexpr double BITS_PER_PIXEL = 0.35;
qint64 estimate_bytes(int src_w, int src_h, int frames);

// The proxy file for `source` in `cache_dir`: "proxy_" + the first 16 hex digits
// of the SHA-1 of "{absolute path}|{size}|{mtime in whole seconds}" (the
// absolute path alone when the file cannot be read) + ".mov".
QString path_for(const QString& source, const QString& cache_dir);

// Deletes every plain file in `folder` modified more than 24 hours before
// `now`. Every error (listing, reading a time, deleting) is ignored. Answers
// how many files were deleted.
int sweep_cache(const QString& folder, const QDateTime& now);

// Notifications of a proxy build, delivered queued to receivers on other threads.
class ProxySignals : public Job {
    Q_OBJECT
signals:
    // After every 50th frame.
    void progress(int done, int total);
    // The proxy is complete under its final name.
    void ready(const QString& path);
    // "{error kind}: {message}"; never sent after a cancel.
    void failed(const QString& text);
    // The proxy would pass the build's size limit (about `need_bytes` in
    // all); the build stopped and its part file is gone.
    void over_budget(qint64 need_bytes);

protected:
    using Job::Job;
};

// Transcodes the source into `destination` on a thread named "morvane-proxy".
// The file is written as a part file of the build's own beside it
// (destination + ".{n}.part") and renamed only when complete. A cancel at any
// time (also right after completion) leaves neither file. Builds of the same
// destination follow the one destination rule (common/job_destination.h): the
// latest owns it, an earlier one never puts its file into place or removes
// the newer one's, and ends silently.
class ProxyBuilder final : public ProxySignals {
    Q_OBJECT
public:
    // `total`: the expected number of frames (the source's frame count), at
    // least 1. `limit_bytes` > 0: the most the file may weigh; the build
    // stops with `over_budget` once it has written more, or once a tenth of
    // the frames is done and the file is on its way to more.
    ProxyBuilder(QString source, QString destination, int total, qint64 limit_bytes = 0);

    // Any thread. Wakes a paused builder so that it notices the stop.
    void cancel() override;
    // Any thread. Takes effect before the next frame; a paused builder sleeps.
    void pause();
    void resume();

    const QString& source() const { return _source; }
    const QString& destination() const { return _destination; }
    int total() const { return _total; }
    qint64 limit_bytes() const { return _limit; }

protected:
    void run() override;
    void start_failed(const QString& text) override { emit failed(text); }

private:
    enum class Outcome { complete, cancelled, too_large };
    Outcome transcode(const QString& part);
    // Whether `written` bytes after `done` frames pass the limit, now or
    // foreseeably; records the foreseen size.
    bool passes_limit(int done, qint64 written);
    // Holds the job thread while paused; false when it should stop.
    bool may_go();

    const QString _source;
    const QString _destination;
    const int _total;
    const qint64 _limit;
    qint64 _projected = 0;        // job thread only: the size the last check foresaw
    std::atomic<bool> _go{true};  // cleared by pause, set by resume and cancel; waited on by the job thread
};

}  // namespace morvane::media
