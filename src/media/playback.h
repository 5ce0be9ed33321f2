#pragma once
// The preview decode engine: one background thread that owns its FFmpeg input
// and turns commands (seek, play, pause, quit) into RGB frames.
//
// Threads: every member function of PlaybackEngine is called on the GUI thread
// (the one that owns the engine). The engine thread and the GUI thread share
// only the two queues and the flags, held in a shared state that the engine
// thread keeps alive on its own, so dropping or shutting down an engine never
// waits for its thread.
#include "media/media.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace morvane::media {

// One decoded preview frame: the generation of the command it answers, its
// frame number in the clip and the picture (Format_RGB888, owning its pixels).
struct PlaybackFrame {
    int generation = 0;
    int index = 0;
    QImage image;
};

// Bounded first-in first-out queue of frames, safe across threads. The engine
// puts, the GUI thread takes without waiting.
class FrameQueue {
public:
    explicit FrameQueue(std::size_t capacity) : _capacity(capacity) {}
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // The oldest entry, or nothing when the queue is empty. Never waits.
    std::optional<PlaybackFrame> try_get();
    // The oldest entry, waiting up to `wait` for one (not for the GUI thread).
    std::optional<PlaybackFrame> get(std::chrono::milliseconds wait);
    // Appends `f`, waiting up to `wait` for room; gives up early once `abort`
    // returns true. False when the frame found no room (it is then dropped).
    template <class Abort>
    bool put(PlaybackFrame f, std::chrono::milliseconds wait, Abort abort);
    void clear();
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    bool full() const { return size() >= _capacity; }
    std::size_t capacity() const { return _capacity; }

private:
    const std::size_t _capacity;
    mutable std::mutex _mutex;         // guards _items
    std::condition_variable _room;     // signalled when an entry leaves
    std::condition_variable _filled;   // signalled when an entry arrives
    std::deque<PlaybackFrame> _items;  // guarded by _mutex
};

// Width and height the preview decodes at, for a video view `view_width`
// logical pixels wide on a screen with device pixel ratio `dpr` (≤ 0 or NaN:
// 1), showing a source of `src_w` × `src_h` (0 when unknown). Between 960 and
// 1920 pixels wide, never wider than the source, following the view's
// physical width; the height keeps the source's aspect (16:9 when unknown).
std::pair<int, int> _decode_size(int view_width, double dpr, int src_w, int src_h);

class PlaybackEngine {
public:
    static constexpr std::size_t QUEUE_SIZE = 4;

    // `table`: the clip's frame time table (may be empty); `fps` 0 means 25.
    // The output size is made even (an odd side loses one), at least 2.
    PlaybackEngine(const QString& path, FrameTable table, double fps, int out_w, int out_h);
    ~PlaybackEngine();  // shuts the engine down; never waits for the thread
    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;

    // Starts the decode thread (once), a job (common/job.h) that the quit
    // sequence cancels like every other. It never keeps the process alive.
    void start();
    // Asks for frame `index` (then plays on when `then_play`); returns the new generation.
    int seek(int index, bool then_play = false);
    // Plays on from wherever decoding stands; returns the current generation.
    int play();
    void pause();
    // Scrub mode: seeks deliver the first frame after the jump, at the scrub size.
    void set_scrub(bool on);
    // Stops the thread soon; returns at once.
    void shutdown();

    // Decoded frames of (generation, index, image), at most QUEUE_SIZE waiting.
    FrameQueue& frames();
    // Decoding reached the end of the stream (or failed) while producing.
    bool eof() const;
    int out_w() const { return _out_w; }
    int out_h() const { return _out_h; }
    int scrub_w() const { return _scrub_w; }
    int scrub_h() const { return _scrub_h; }

    // Diagnostics for tests and benchmarks: container seeks made so far, and
    // whether no decode thread runs (it has ended, or was never started).
    int container_seeks() const;
    bool finished() const;
    // Whether the decode thread has acted on every seek, play and pause sent
    // so far: after pause(), no frame comes until the next command. False
    // while a command waits (so for any sent after the thread has ended).
    bool caught_up() const;

    struct Shared;  // state shared with the decode thread (playback.cpp)
    class Thread;   // the decode thread's job (playback.cpp)

private:
    int _out_w;
    int _out_h;
    int _scrub_w;
    int _scrub_h;
    int _generation = 0;    // GUI thread only
    int _sent = 0;          // commands pushed (quit aside); GUI thread only
    bool _started = false;  // GUI thread only
    std::shared_ptr<Shared> _shared;
    std::shared_ptr<Thread> _thread;  // made with the engine, started by start()
};

template <class Abort>
bool FrameQueue::put(PlaybackFrame f, std::chrono::milliseconds wait, Abort abort) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock lock(_mutex);
    while (_items.size() >= _capacity) {
        if (abort() || std::chrono::steady_clock::now() >= deadline) return false;
        // Short slices so that `abort` is seen promptly.
        _room.wait_for(lock, std::chrono::milliseconds(10));
    }
    _items.push_back(std::move(f));
    lock.unlock();
    _filled.notify_all();
    return true;
}

}  // namespace morvane::media
