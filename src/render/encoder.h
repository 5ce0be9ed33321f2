#pragma once
// GIF export: the parameter record, the frame-rate steps, the presets, the
// suggested file name and ExportThread, the job that writes one GIF in-process.
#include "common/job.h"
#include "render/frame_budget.h"
#include "render/grade.h"

#include <QObject>
#include <QString>
#include <array>
#include <optional>
#include <utility>
#include <vector>

struct AVFrame;

namespace morvane::render {

// The only GIF frame rates offered, in slider order (indices 0..7).
inline constexpr std::array<double, 8> FPS_STEPS = {5, 8, 10, 12.5, 15, 20, 25, 30};

// Share of the progress bar given to decoding and feeding.
inline constexpr int FEED_SHARE = 10;

// The message-table key that ExportThread's `stage` signal carries when the
// palette stage begins (decoding is over; the GIF is being built).
inline constexpr const char* STAGE_PALETTE = "dyn.building";

struct Settings {
    double fps = 25.0;
    int width = 1920;
    int height = 1080;
    int quality = 80;    // 10..100
    double speed = 1.0;  // playback speed factor
    bool reverse = false;
    int loop = 0;         // the GIF's loop count as written in the file: 0 plays forever; -1 (no loop block) plays once
    bool bounce = false;  // the range forward, then backward without repeating the turning frames
    // The Best path: palettes from the quantizer and a GIF of our own
    // making (render/best_gif.h); `quality` is then its quality target.
    bool best = false;

    int colors() const;
    QString dither() const;
    long long estimate_bytes(double seconds) const;
};

// A preset is data: its key, its numbers and the message-table keys of its
// title and note, which the window looks up where it shows them.
struct Preset {
    QString key;
    const char* title_key = "";
    double fps = 25.0;
    int height = 1080;
    int quality = 80;
    const char* note_key = "";

    QString spec() const;
    std::pair<int, int> out_size(int src_w, int src_h) const;
    Settings settings(int src_w, int src_h) const;
};

// "fhd", "hd", "sd" in card order.
const std::vector<Preset>& PRESETS();

int nearest_fps_index(double fps);
int even(double n);
const Preset& preset_by_key(const QString& key);
// The preset to start with: `stored` (the setting "default_preset") when it
// names a preset, else the last preset.
QString default_preset_key(const QString& stored);
QString suggest_name(const QString& src_path, const Settings& settings);
// The GIF frames a bounce of `n` range frames shows: 0 … n−1, then n−2 … 1
// (2 n − 2), so the next pass starts at frame 0 with neither turning frame
// shown twice; n itself when n < 3.
int bounce_frames(int n);

// How the writing stage of a job runs. The graph's own `paletteuse` defines
// the result; the job's own palette mapper writes the same bytes in a
// fraction of its time, with the palette counted on a worker thread while
// frames arrive and the mapping of one frame beside the encoding of the one
// before. A dither mode the mapper lacks takes the filter.
struct ExportTuning {
    bool own_mapping = true;  // false: paletteuse in the graph, all on the job's thread
    int cores = 0;            // cores to use: 0 asks QThread::idealThreadCount(); 1 keeps all on the job's thread
    // Frames that no GIF frame shows (dropped by the frame-rate step, or
    // followed by another before the range's start) are not decoded when
    // nothing refers to them.
    bool skip_unseen = true;
    // Bytes the frames waiting for the palette may take (render/frame_budget.h):
    // 0 takes the budget of the settings on this machine; NO_FRAME_LIMIT
    // keeps every range in one pass. A range past it is read twice; a
    // reversed one, which must come last first, waits compressed on disk in
    // the cache folder (render/frame_spill.h).
    std::size_t frame_memory = 0;
    // Decoder threads: 0 lets FFmpeg choose (frame and slice threads, one
    // per core). A short render after a seek wastes what frame threads
    // decode ahead of its end; the size estimate's sample runs take fewer.
    int decode_threads = 0;
    // Seconds before the range's start that the seek aims at, so that a
    // stream whose seek lands late still meets the range's first frame. The
    // size estimate, which needs the pictures and not the exact frame,
    // aims at the start itself.
    double seek_lead = 0.5;
};

// The job that writes one GIF: decodes [start, start + duration) of the
// source, runs it through one filter graph (frame rate, Lanczos scale, palette
// built from exactly that range) and writes it with the GIF encoder and muxer.
//
// With an adjustment record that is not flat, the graph is split in two: the
// first changes speed and frame rate only, each of its frames goes through
// `render` (crop, rotation, zoom, offset, scaling to the GIF size, colour) on
// the job's thread, and the second reverses, builds the palette and dithers.
// The GIF then shows exactly what the preview shows. A flat record, or none,
// takes the single graph, so both give byte-identical files.
//
// Exactly one of done, failed, cancelled ends a job. `run` does the work on
// the calling thread (--selftest, the command-line export); `start` (from
// Job, common/job.h) does it on a thread named "morvane-export" that keeps
// the job alive until it ends, so the owner may let go at any time (create
// jobs that will be started with make_shared_job, common/threads.h). `cancel`
// may be called from any thread. The destination follows the one rule of
// every job (common/job_destination.h): a newer job of the same path cancels
// this one, and this one never removes or writes over the newer one's file.
class ExportThread : public Job {
    Q_OBJECT
public:
    ExportThread(QString src_path, QString dst_path, double start, double duration, const Settings& settings,
                 QObject* parent = nullptr);
    // With an adjustment record: the job keeps its own copy, taken now, so
    // later edits of `grade` do not reach it; a flat record is dropped.
    ExportThread(QString src_path, QString dst_path, double start, double duration, const Settings& settings,
                 const Grade& grade, QObject* parent = nullptr);
    ~ExportThread() override;

    void run() override;
    // Job::cancelled(), which the `cancelled` signal hides here.
    bool cancel_requested() const { return Job::cancelled(); }
    int expected_frames() const;
    // The GIF frames the job writes: expected_frames(), or with bounce the
    // way back too (2 n - 2 for n frames of the range, n when n < 3).
    int shown_frames() const;

    const QString& source() const { return _src; }
    const QString& destination() const { return _dst; }
    double start_seconds() const { return _start; }
    double duration() const { return _duration; }
    const Settings& settings() const { return _settings; }
    int out_width() const { return _out_w; }
    int out_height() const { return _out_h; }
    // The job's copy of the adjustment record; empty on the plain path.
    const std::optional<Grade>& grade() const { return _grade; }
    // Before run() or start(); the default is the fastest exact way.
    void set_tuning(const ExportTuning& tuning) { _tuning = tuning; }
    const ExportTuning& tuning() const { return _tuning; }
    // After the run: the packets whose frame the decoder was told to skip
    // when nothing refers to it (the decoder decides which of them it skips).
    // On the last pass that read the source.
    int frames_skipped() const { return _skipped; }
    // After the run: how many times the range was read (1, or 2 when its
    // frames would have passed the memory budget).
    int passes() const { return _passes; }
    // After the run: whether frames waited on disk (a reversed range past
    // the budget).
    bool spilled() const { return _spilled; }

signals:
    void progress(int percent);
    // The key of the stage's text in the message table (STAGE_PALETTE); the
    // receiver looks the text up where it shows it.
    void stage(const QString& key);
    void done(const QString& path, qint64 size_bytes);
    void failed(const QString& text);
    void cancelled();

protected:
    void start_failed(const QString& text) override { emit failed(text); }

private:
    struct Run;  // FFmpeg state of one run (encoder.cpp)
    friend struct Run;
    enum class Pass { one, count, write, spill };

    void encode(Run& r);
    void open_source(Run& r);
    void build_graphs(Run& r);
    void read_range(Run& r, bool first);
    void drain(Run& r, bool counting);
    void take(Run& r, const AVFrame* frame);
    void check_whole_range(const Run& r) const;
    void count_only(Run& r);
    void spill_waiting(Run& r);
    void write_spilled(Run& r);
    void write_over(Run& r, std::size_t most);
    void write_mapped(Run& r);
    void write_best(Run& r);
    void count_written();
    void write_rest(Run& r);
    void write_frame(Run& r, AVFrame* frame, bool counting);
    void pass_graded(Run& r);
    void bake(Run& r, AVFrame* frame);
    void emit_progress(int pct);

    const QString _src;
    const QString _dst;
    const double _start;
    const double _duration;             // at least 0.02 s
    const Settings _settings;           // the job's own copy
    const std::optional<Grade> _grade;  // the job's own copy; empty when none or flat
    const int _out_w;
    const int _out_h;
    ExportTuning _tuning;  // set before the job runs
    // The fields below belong to the thread that runs the job.
    int _written = 0;         // frames written during the final stage
    long long _next_pts = 0;  // next output time stamp, units of 1 / rate
    int _last_progress = -1;
    int _skipped = 0;       // packets sent with AVDISCARD_NONREF
    int _passes = 0;        // reads of the range so far
    bool _spilled = false;  // frames went to disk
};

// Internal signal that a cancellation was seen; never leaves the job.
struct Cancelled {};

}  // namespace morvane::render
