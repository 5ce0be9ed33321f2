#include "media/playback.h"

#include "common/ffmpeg.h"
#include "common/job.h"
#include "media/convert.h"
#include "media/decoder.h"
#include "media/orient.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace morvane::media {

using namespace std::chrono_literals;

namespace {

enum class CommandKind { Seek, Play, Pause, Quit };

struct Command {
    CommandKind kind = CommandKind::Pause;
    int index = 0;
    bool then_play = false;
    int generation = 0;
};

// Unbounded first-in first-out command queue, safe across threads.
class CommandQueue {
public:
    void push(const Command& c) {
        {
            std::lock_guard lock(_mutex);
            _items.push_back(c);
        }
        _ready.notify_one();
    }
    // Waits up to `wait` for a first command, then takes it with every other
    // command already waiting, in queue order.
    std::vector<Command> take(std::chrono::milliseconds wait) {
        std::unique_lock lock(_mutex);
        if (_items.empty() && wait > 0ms) _ready.wait_for(lock, wait, [&] { return !_items.empty(); });
        std::vector<Command> out(_items.begin(), _items.end());
        _items.clear();
        return out;
    }
    // Whether a seek is waiting: the frame being worked on is no longer wanted.
    bool seek_waiting() const {
        std::lock_guard lock(_mutex);
        return std::any_of(_items.begin(), _items.end(), [](const Command& c) { return c.kind == CommandKind::Seek; });
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _ready;  // signalled on push
    std::deque<Command> _items;      // guarded by _mutex
};

int even_side(int v) { return std::max(2, v - v % 2); }

}  // namespace

// ---------------------------------------------------------------------------

std::optional<PlaybackFrame> FrameQueue::try_get() {
    std::optional<PlaybackFrame> out;
    {
        std::lock_guard lock(_mutex);
        if (_items.empty()) return out;
        out.emplace(std::move(_items.front()));
        _items.pop_front();
    }
    _room.notify_all();
    return out;
}

std::optional<PlaybackFrame> FrameQueue::get(std::chrono::milliseconds wait) {
    std::optional<PlaybackFrame> out;
    {
        std::unique_lock lock(_mutex);
        if (!_filled.wait_for(lock, wait, [&] { return !_items.empty(); })) return out;
        out.emplace(std::move(_items.front()));
        _items.pop_front();
    }
    _room.notify_all();
    return out;
}

void FrameQueue::clear() {
    std::deque<PlaybackFrame> old;  // images are freed outside the lock
    {
        std::lock_guard lock(_mutex);
        old.swap(_items);
    }
    _room.notify_all();
}

std::size_t FrameQueue::size() const {
    std::lock_guard lock(_mutex);
    return _items.size();
}

std::pair<int, int> _decode_size(int view_width, double dpr, int src_w, int src_h) {
    const double r = (std::isfinite(dpr) && dpr > 0.0) ? dpr : 1.0;
    const double wanted = (view_width > 0 ? view_width : 960) * r;
    const double source = src_w > 0 ? src_w : 1920;
    const int width = static_cast<int>(std::min(source, std::max(960.0, std::min(wanted, 1920.0))));
    const double aspect = (src_w > 0 && src_h > 0) ? static_cast<double>(src_w) / src_h : 16.0 / 9.0;
    const int height = std::max(2, static_cast<int>(width / aspect));
    return {width, height};
}

// ---------------------------------------------------------------------------

struct PlaybackEngine::Shared {
    Shared(QString p, FrameTable t, double f, int w, int h, int sw, int sh)
        : path(std::move(p)),
          table(std::move(t)),
          fps(f > 0.0 ? f : 25.0),
          out_w(w),
          out_h(h),
          scrub_w(sw),
          scrub_h(sh) {}

    // Fixed at construction, read by both threads.
    const QString path;
    const FrameTable table;
    const double fps;
    const int out_w, out_h, scrub_w, scrub_h;

    CommandQueue commands;           // GUI thread pushes, engine thread takes
    FrameQueue frames{QUEUE_SIZE};   // engine thread puts, GUI thread takes
    std::atomic<bool> scrub{false};  // written by the GUI thread
    std::atomic<bool> stop{false};   // written by the GUI thread and by the quit sequence
    std::atomic<bool> eof{false};    // written by both (cleared on seek/play)
    std::atomic<int> seeks{0};       // written by the engine thread
    std::atomic<int> taken{0};       // commands acted on (quit aside); written by the engine thread

    bool stopping() const { return stop.load(); }
};

namespace {

using Shared = PlaybackEngine::Shared;

// Everything the decode thread owns: the input, the decoder and the decoding
// position. Lives on the engine thread only.
class Sequence {
public:
    enum class Result { Frame, End, Stopped, Superseded };

    // Slice threads only: frame threads hold back several frames, which every
    // exact seek would have to wait for.
    explicit Sequence(Shared& s) : _s(s), _d(s.path, &s.stop, 0, FF_THREAD_SLICE) {
        _time_base = _d.stream()->time_base;
        _start = _d.start();
        _turn = orientation_of(_d.stream());
        _frame = av::make_frame();
        _d.set_stop([this] { return _s.stopping(); });
        _d.set_packet_hooks(
            [this](const AVPacket& pkt) {
                _d.codec()->skip_frame = skippable(&pkt) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            },
            [this](const AVPacket& pkt) {
                const bool alone = _s.scrub.load() || (_first_still && shows_target(pkt));
                if ((pkt.flags & AV_PKT_FLAG_KEY) && _may_cut && alone) {
                    // A scrub shows the key frame alone, and so does the
                    // engine's first picture when it is a key frame: ask for
                    // it now instead of decoding the frames that a reordering
                    // decoder waits for (on a clip with B-frames, most of the
                    // time to the first picture). The sequence cannot go on
                    // after this: the next frame jumps again.
                    _d.end_input();
                    _cut_short = true;
                    _may_cut = false;
                }
            });
    }

    // Makes frame `index` the next one to deliver; `still`: it is wanted on
    // its own (a seek while paused), not as the start of playing.
    void reposition(int index, bool still = false) {
        const bool first = !_sequence;
        _first_still = false;
        const int last = static_cast<int>(_s.table.size()) - 1;
        index = std::max(0, _s.table.empty() ? index : std::min(index, last));
        _target = index;
        if (_sequence && !_cut_short && _next && *_next == index) return;  // the decoder is already there
        _backoff = 0;
        if (decoding_on_is_cheaper(index)) {
            _may_cut = false;
            return;
        }
        jump(index);
        _may_cut = true;
        _first_still = first && still;
    }

    // Decodes up to the next frame to deliver and puts it on the output queue.
    Result produce(int generation) {
        if (!_sequence) {
            reposition(0);
        } else if (_cut_short) {  // play on after a scrub frame: pick the sequence up again
            const int at = _next.value_or(0);
            if (!_s.table.empty() && at >= static_cast<int>(_s.table.size())) return Result::End;
            jump(at);
            _target = at;
        }
        for (;;) {
            const int rc = decode_next();
            if (rc == AVERROR_EXIT) return Result::Stopped;
            if (rc < 0) {
                // Nothing at all came after the jump: the demuxer landed at
                // or near the end (a transport stream sought by its clock).
                if (rc == AVERROR_EOF && _after_jump && _target && back_off()) continue;
                _ended = true;  // nothing more comes from this sequence: the next seek jumps
                return Result::End;
            }
            const bool scrub = _s.scrub.load();
            const int index = index_of(_frame.get());
            if (_target && !scrub) {
                if (index < *_target) {
                    av_frame_unref(_frame.get());
                    _after_jump = false;
                    // Without a table the frames are counted. (With one, a
                    // skipped frame says nothing about the next: the frames
                    // that nobody refers to were not even decoded.)
                    if (_s.table.empty()) _next = index + 1;
                    if (_s.commands.seek_waiting()) return Result::Superseded;
                    continue;
                }
                if (_after_jump && index > *_target && back_off()) continue;
            }
            _after_jump = false;
            _target.reset();
            _next = index + 1;
            PlaybackFrame out;
            out.generation = generation;
            out.index = index;
            out.image = scrub ? upright_rgb(_frame.get(), {_s.scrub_w, _s.scrub_h}, _turn, _sws_scrub, &_pool)
                              : upright_rgb(_frame.get(), {_s.out_w, _s.out_h}, _turn, _sws_out, &_pool);
            av_frame_unref(_frame.get());
            if (!out.image.isNull()) _s.frames.put(std::move(out), 500ms, [this] { return _s.stopping(); });
            return _s.stopping() ? Result::Stopped : Result::Frame;
        }
    }

private:
    // A new decoding sequence from the key frame at or before frame `index`.
    void jump(int index) { seek_to(index, AVSEEK_FLAG_BACKWARD); }

    void seek_to(int index, int flags) {
        bool rewound = false;
        _d.restart();
        if (static_cast<std::size_t>(index) < _s.table.size()) {
            std::int64_t ts = _s.table[static_cast<std::size_t>(index)];
            if (flags & AVSEEK_FLAG_BACKWARD) {
                // Decoding starts at a real key frame, whose packet waits in
                // the decoder's slot: a transport stream is sought by its
                // clock and may land on frames that need earlier ones. A
                // failing seek is ignored.
                _d.seek(ts);
            } else {  // from before the first frame, forwards
                ts -= _s.table.back() - _s.table.front() + 1;
                av_seek_frame(_d.input(), _d.stream_index(), ts, flags);
            }
        } else {
            const auto us = static_cast<std::int64_t>(index / _s.fps * AV_TIME_BASE);
            if (av_seek_frame(_d.input(), -1, us, flags) < 0 && av_seek_frame(_d.input(), -1, 0, AVSEEK_FLAG_BYTE) >= 0)
                rewound = true;  // no time stamps to seek by: count frames from the first
        }
        _s.seeks.fetch_add(1);
        _cut_short = false;
        _may_cut = false;
        _first_still = false;
        _ended = false;
        _sequence = true;
        _after_jump = true;
        _next = rewound ? std::optional<int>(0) : std::nullopt;
    }

    // The seek landed after the target (a demuxer that compares decode times
    // with the shown time, or one that finds positions by searching its
    // clock): jump again from further back, doubling the distance; the last
    // resort is the first key frame of the stream. False when there is
    // nowhere further back.
    bool back_off() {
        const int target = *_target;
        if (_s.table.empty() || _backoff < 0) return false;
        const int step = 1 << std::min(_backoff, 30);
        ++_backoff;
        if (target - step > 0) {
            seek_to(target - step, AVSEEK_FLAG_BACKWARD);
        } else {
            seek_to(0, 0);
            _backoff = -1;
        }
        av_frame_unref(_frame.get());
        return true;
    }

    // Receives the next decoded frame into _frame, feeding packets as needed.
    // 0 with a frame; AVERROR_EOF at the end; AVERROR_EXIT when stopping;
    // AVERROR_INVALIDDATA on a read or decoding error (the end of what the
    // preview can show).
    int decode_next() {
        try {
            switch (_d.next(_frame.get())) {
                case Decoder::Next::Frame:
                    return 0;
                case Decoder::Next::Stopped:
                    return AVERROR_EXIT;
                case Decoder::Next::End:
                    break;
            }
            return AVERROR_EOF;
        } catch (const MediaError&) {
            return AVERROR_INVALIDDATA;
        }
    }

    // Whether decoding on from where the sequence stands reaches frame
    // `index` for no more work than a jump: the container's index knows of
    // no key frame after the next frame to deliver and up to `index`, so a
    // jump would start again from a key frame the decoder has already passed.
    // The frames in between that nobody refers to are skipped, as after a
    // jump. Playback that fell behind in a long group of pictures catches up
    // this way instead of decoding the group from its start again.
    bool decoding_on_is_cheaper(int index) {
        if (!_sequence || _ended || _cut_short || !_next || *_next > index || _s.scrub.load()) return false;
        if (static_cast<std::size_t>(index) >= _s.table.size()) return false;
        AVStream* st = _d.stream();
        const int at = av_index_search_timestamp(st, _s.table[static_cast<std::size_t>(index)], AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry* key = at >= 0 ? avformat_index_get_entry(st, at) : nullptr;
        if (!key || !(key->flags & AVINDEX_KEYFRAME)) return false;
        return nearest_frame(_s.table, key->timestamp) <= *_next;
    }

    // A packet whose frame shows before the exact target is decoded only when
    // other frames refer to it: nobody would see it.
    bool skippable(const AVPacket* pkt) const {
        if (!_target || _s.table.empty() || pkt->pts == AV_NOPTS_VALUE || _s.scrub.load()) return false;
        return nearest_frame(_s.table, pkt->pts) < *_target;
    }

    // Whether `pkt` holds the frame to deliver (its time stamp is the target's).
    bool shows_target(const AVPacket& pkt) const {
        if (!_target || pkt.pts == AV_NOPTS_VALUE) return false;
        const auto at = static_cast<std::size_t>(*_target);
        return at < _s.table.size() && _s.table[at] == pkt.pts;
    }

    int index_of(const AVFrame* f) const {
        const std::int64_t ts = frame_time(f);
        if (ts != AV_NOPTS_VALUE && !_s.table.empty()) return nearest_frame(_s.table, ts);
        if (_next) return *_next;
        // Right after a jump in a file without a table: from the time stamp
        // and the frame rate, else the frame that the jump aimed at.
        if (ts != AV_NOPTS_VALUE && _time_base.num > 0 && _time_base.den > 0) {
            const double secs = static_cast<double>(ts - _start) * av_q2d(_time_base);
            return std::max(0, static_cast<int>(std::nearbyint(secs * _s.fps)));
        }
        return _target.value_or(0);
    }

    Shared& _s;
    Decoder _d;
    av::FramePtr _frame;
    av::SwsPtr _sws_out;    // scaler to the output size
    av::SwsPtr _sws_scrub;  // scaler to the scrub size
    // Picture buffers: the queue's, the one on screen and the one being made.
    RgbPool _pool{PlaybackEngine::QUEUE_SIZE + 2};
    AVRational _time_base{0, 1};
    std::int64_t _start = 0;
    Orientation _turn;  // how the stream's pictures are turned upright

    bool _sequence = false;      // a decoding sequence exists
    std::optional<int> _next;    // frame the sequence delivers next; unknown right after a jump
    std::optional<int> _target;  // frame the last seek asked for, until delivered
    bool _after_jump = false;    // nothing decoded since the last jump
    bool _ended = false;         // the sequence reached the end of what it can decode
    bool _cut_short = false;     // drained early for a scrub frame: the next frame needs a jump
    bool _may_cut = false;       // the sequence started for a seek and may be drained early
    bool _first_still = false;   // it started for the engine's first picture, shown still
    int _backoff = 0;            // jumps back made for the current target; -1 after the last resort
};

enum class Mode { Idle, One, Play };

void run_loop(Shared& s, Sequence& dec) {
    Mode mode = Mode::Idle;
    int generation = 0;
    while (!s.stopping()) {
        const std::vector<Command> cmds = s.commands.take(mode == Mode::Idle ? 80ms : 0ms);
        std::optional<int> pending;
        for (const Command& c : cmds) {
            switch (c.kind) {
                case CommandKind::Quit:
                    return;
                case CommandKind::Seek:
                    generation = c.generation;
                    s.eof.store(false);
                    pending = c.index;  // a later seek replaces an earlier one
                    mode = c.then_play ? Mode::Play : Mode::One;
                    break;
                case CommandKind::Play:
                    generation = c.generation;
                    s.eof.store(false);
                    mode = Mode::Play;
                    break;
                case CommandKind::Pause:
                    mode = Mode::Idle;
                    break;
            }
        }
        // Counted before anything is decoded: once a pause is counted, no
        // frame follows until the next command.
        s.taken.fetch_add(static_cast<int>(cmds.size()));
        if (pending) {
            // While scrubbing the window shows every frame that arrives,
            // whatever its generation: dropping the last one would leave the
            // picture frozen whenever a frame takes longer than the seeks'
            // pace. Otherwise frames of older generations are of no use.
            if (!s.scrub.load()) s.frames.clear();
            dec.reposition(*pending, mode == Mode::One);
        }
        if (mode == Mode::Idle) continue;
        if (s.frames.full()) {
            std::this_thread::sleep_for(4ms);
            continue;
        }
        switch (dec.produce(generation)) {
            case Sequence::Result::Frame:
                if (mode == Mode::One) mode = Mode::Idle;
                break;
            case Sequence::Result::End:
                s.eof.store(true);
                mode = Mode::Idle;
                break;
            case Sequence::Result::Stopped:
                return;
            case Sequence::Result::Superseded:  // a newer seek waits; the next pass takes it
                break;
        }
    }
}

void run_engine(Shared& s) {
    try {
        Sequence dec(s);
        run_loop(s, dec);
    } catch (...) {
        // An input that cannot be opened (or memory running out): no frames.
    }
}

}  // namespace

// The decode thread, a job like every other background thread: the job
// registry's cancel (the quit sequence) stops it as the engine's shutdown
// does. It holds its own reference to the shared state, so the engine may go
// away while it still runs. It sends no signals, so whichever thread lets go
// of it last may delete it.
class PlaybackEngine::Thread final : public Job {
public:
    explicit Thread(std::shared_ptr<Shared> s) : Job("morvane-preview"), _s(std::move(s)) {}
    void cancel() override {
        Job::cancel();
        _s->stop.store(true);
        _s->commands.push({CommandKind::Quit, 0, false, 0});
    }

protected:
    void run() override { run_engine(*_s); }

private:
    const std::shared_ptr<Shared> _s;
};

// ---------------------------------------------------------------------------

PlaybackEngine::PlaybackEngine(const QString& path, FrameTable table, double fps, int out_w, int out_h)
    : _out_w(even_side(out_w)),
      _out_h(even_side(out_h)),
      _scrub_w(even_side(_out_w / 2)),
      _scrub_h(even_side(_out_h / 2)),
      _shared(std::make_shared<Shared>(path, std::move(table), fps, _out_w, _out_h, _scrub_w, _scrub_h)),
      _thread(std::make_shared<Thread>(_shared)) {}

PlaybackEngine::~PlaybackEngine() { shutdown(); }

void PlaybackEngine::start() {
    if (_started || _shared->stop.load()) return;
    _started = true;
    _thread->start();  // no thread could be started: the engine stays without frames
}

int PlaybackEngine::seek(int index, bool then_play) {
    ++_generation;
    ++_sent;
    _shared->eof.store(false);
    _shared->commands.push({CommandKind::Seek, index, then_play, _generation});
    return _generation;
}

int PlaybackEngine::play() {
    ++_sent;
    _shared->eof.store(false);
    _shared->commands.push({CommandKind::Play, 0, false, _generation});
    return _generation;
}

void PlaybackEngine::pause() {
    ++_sent;
    _shared->commands.push({CommandKind::Pause, 0, false, _generation});
}

void PlaybackEngine::set_scrub(bool on) { _shared->scrub.store(on); }

void PlaybackEngine::shutdown() { _thread->cancel(); }

FrameQueue& PlaybackEngine::frames() { return _shared->frames; }

bool PlaybackEngine::eof() const { return _shared->eof.load(); }

int PlaybackEngine::container_seeks() const { return _shared->seeks.load(); }

bool PlaybackEngine::caught_up() const { return _shared->taken.load() == _sent; }

bool PlaybackEngine::finished() const { return !_started || _thread->finished(); }

}  // namespace morvane::media
