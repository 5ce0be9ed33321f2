#pragma once
// GIF export: the parameter record, the frame-rate steps, the presets, the
// suggested file name and ExportThread, the job that writes one GIF in-process.
#include "render/grade.h"

#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct AVFrame;

namespace morvane::render {

// The only GIF frame rates offered, in slider order (indices 0..7).
inline constexpr std::array<double, 8> FPS_STEPS = {5, 8, 10, 12.5, 15, 20, 25, 30};

// Share of the progress bar given to decoding and feeding.
inline constexpr int FEED_SHARE = 10;

struct Settings {
    double fps = 25.0;
    int width = 1920;
    int height = 1080;
    int quality = 80;   // 10..100
    double speed = 1.0; // playback speed factor
    bool reverse = false;

    int colors() const;
    QString dither() const;
    long long estimate_bytes(double seconds) const;
};

struct Preset {
    QString key;
    QString title;
    double fps = 25.0;
    int height = 1080;
    int quality = 80;
    QString note;

    QString spec() const;
    std::pair<int, int> out_size(int src_w, int src_h) const;
    Settings settings(int src_w, int src_h) const;
};

// "fhd", "hd", "sd" in card order; titles and notes in the start-up language.
const std::vector<Preset>& PRESETS();

int nearest_fps_index(double fps);
int even(double n);
const Preset& preset_by_key(const QString& key);
QString suggest_name(const QString& src_path, const Settings& settings);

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
// the calling thread; `start` does it on a detached thread "morvane-export"
// and keeps the job alive until it ends, so the owner may let go at any time
// (create jobs that will be started with make_shared_job, common/threads.h).
// `cancel` may be called from any thread.
class ExportThread : public QObject, public std::enable_shared_from_this<ExportThread> {
    Q_OBJECT
public:
    ExportThread(QString src_path, QString dst_path, double start, double duration,
                 const Settings& settings, QObject* parent = nullptr);
    // With an adjustment record: the job keeps its own copy, taken now, so
    // later edits of `grade` do not reach it; a flat record is dropped.
    ExportThread(QString src_path, QString dst_path, double start, double duration,
                 const Settings& settings, const Grade& grade, QObject* parent = nullptr);
    ~ExportThread() override;

    void start();
    void run();
    void cancel();
    bool cancel_requested() const { return cancel_.load(); }
    int expected_frames() const;

    const QString& source() const { return src_; }
    const QString& destination() const { return dst_; }
    double start_seconds() const { return start_; }
    double duration() const { return duration_; }
    const Settings& settings() const { return settings_; }
    int out_width() const { return out_w_; }
    int out_height() const { return out_h_; }
    // The job's copy of the adjustment record; empty on the plain path.
    const std::optional<Grade>& grade() const { return grade_; }

signals:
    void progress(int percent);
    void stage(const QString& text);
    void done(const QString& path, qint64 size_bytes);
    void failed(const QString& text);
    void cancelled();

private:
    struct Run;  // FFmpeg state of one run (encoder.cpp)
    friend struct Run;

    void encode(Run& r);
    void drain(Run& r, bool counting);
    void pass_graded(Run& r);
    void bake(Run& r, AVFrame* frame);
    void clean_up(bool opened);
    void emit_progress(int pct);

    const QString src_;
    const QString dst_;
    const double start_;
    const double duration_;     // at least 0.02 s
    const Settings settings_;   // the job's own copy
    const std::optional<Grade> grade_;  // the job's own copy; empty when none or flat
    const int out_w_;
    const int out_h_;
    const quint64 id_;          // identity in the destination registry
    std::atomic<bool> cancel_{false};  // set from any thread, read by the job
    // The fields below belong to the job's own thread.
    int written_ = 0;           // frames written during the final stage
    long long next_pts_ = 0;    // next output time stamp, units of 1 / rate
    int last_progress_ = -1;
};

// Internal signal that a cancellation was seen; never leaves the job.
struct Cancelled {};

}  // namespace morvane::render
