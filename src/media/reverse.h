#pragma once
// The reverse-playback cache: the IN..OUT range decoded once, forwards, into a
// list of images held in memory within a fixed budget, which the window then
// shows from last to first.
#include "common/job.h"
#include "media/media.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

namespace morvane::media {

namespace reverse {
// Bytes of image data one cache may hold, counted as width × height × 3 (350 MiB).
inline constexpr std::int64_t BUDGET = 367001600;
// No further shrinking step starts at or below this width.
inline constexpr int MIN_WIDTH = 360;
}  // namespace reverse

struct ReversePlan {
    int width = 0;
    int height = 0;
    int keep = 0;  // frames to keep, the ones nearest OUT
};

// Lowers the image size in steps of 3/4 until `frames` images fit the budget;
// when even the smallest size does not fit, keeps only as many as fit.
// (960, 540, 250) gives (720, 404, 250); (960, 540, 3000) gives (302, 170, 2382).
// `budget` is reverse::BUDGET everywhere but in tests.
ReversePlan plan(int width, int height, int frames, std::int64_t budget = reverse::BUDGET);

// Notifications of a reverse cache, delivered queued to receivers on other threads.
class ReverseSignals : public Job {
    Q_OBJECT
signals:
    // When the count is a multiple of 5 or reaches the total.
    void progress(int done, int total);
    // The range is decoded; `count` images are stored (0 when none could be read).
    void ready(int count);
    // "{error kind}: {message}"; never sent after a cancel.
    void failed(const QString& text);

protected:
    using Job::Job;
};

// Decodes clip frames first() … last() of `path` on a thread named
// "morvane-reverse". The list may be read on another thread while it grows:
// an image is in place before count() includes it, and is never changed after.
class ReverseCache final : public ReverseSignals {
    Q_OBJECT
public:
    // `first`, `last`: the IN and OUT frames (inclusive); `fps` 0 means 25;
    // `width` × `height`: the wanted image size, lowered by plan() within `budget`.
    ReverseCache(QString path, FrameTable table, double fps, int first, int last, int width, int height,
                 std::int64_t budget = reverse::BUDGET);

    // Any thread.
    int count() const { return _count.load(std::memory_order_acquire); }
    // The list index of a clip frame, clamped to 0 … count − 1 (0 when empty).
    int index_of(int frame) const;
    // The clip frame of a list index, the index clamped the same way.
    int frame_at(int index) const;
    // The image at a list index, clamped the same way; null while empty.
    QImage image(int index) const;

    const QString& path() const { return _path; }
    int width() const { return _width; }
    int height() const { return _height; }
    int first() const { return _first; }      // the first clip frame kept
    int last() const { return _last; }        // the OUT frame
    int dropped() const { return _dropped; }  // frames left out at the start of the range
    double fps() const { return _fps; }

protected:
    void run() override;
    void start_failed(const QString& text) override { emit failed(text); }

private:
    int clamp_index(int index) const;
    // False when the list is full (the rest of the range has no room).
    bool store(QImage img);

    const QString _path;
    const FrameTable _table;
    const double _fps;
    int _width = 0;
    int _height = 0;
    int _first = 0;
    int _last = 0;
    int _dropped = 0;
    // Slots made up front, so the list never moves. The job thread fills slot
    // n and only then raises _count to n + 1 (release); readers look only at
    // slots below count() (acquire). A filled slot is never written again.
    std::vector<QImage> _images;
    std::atomic<int> _count{0};
};

}  // namespace morvane::media
