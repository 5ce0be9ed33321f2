#pragma once
// The size of a GIF before it is made, measured on its own pictures: a few
// short runs of consecutive GIF frames, spread over the range, are rendered
// through the export job itself, and the whole range is extrapolated from
// what their images cost. The first image of a GIF holds the whole picture;
// each later one holds only the rectangle that changed, so a run measures
// both costs. A short range is rendered whole, and its size is exact.
//
// Threads: estimate_size runs on the calling thread (a job's, or the
// command line's); EstimateJob runs it on a thread of its own at the lowest
// priority.
#include "common/job.h"
#include "render/encoder.h"
#include "render/gif_cost.h"
#include "render/grade.h"
#include "render/render_run.h"

#include <QString>
#include <vector>

namespace morvane::render {

// What to estimate: the export's own arguments.
struct EstimateRequest {
    QString source;
    double start = 0;     // seconds on the stream's clock, as the export takes them
    double duration = 0;  // seconds of the source
    Settings settings;
    Grade grade;
};

// A run of consecutive GIF frames, counted in the forward order of the
// range (frame 0 is the range's first frame).
struct SampleRun {
    int first = 0;
    int count = 0;
    friend bool operator==(const SampleRun&, const SampleRun&) = default;
};

// Frames per run: the first image and the changes after it.
inline constexpr int RUN_FRAMES = 3;
// A range of at most this many GIF frames is rendered whole.
inline constexpr int WHOLE_UP_TO = 13;
// At most this many runs. Each run is a render of its own (its own palette),
// whose fixed cost is about that of a few frames.
inline constexpr int MAX_RUNS = 6;
// Decoder threads of a sample run (see estimate.cpp).
inline constexpr int SAMPLE_DECODE_THREADS = 2;

// The runs to render for a range of `frames` GIF frames: empty when the
// range is short enough to render whole (a second at 12.5 fps); otherwise
// one run of RUN_FRAMES frames for every 20 frames (to the nearest, at
// least two, at most MAX_RUNS): the first at the range's start, the last at
// its end and the others evenly between.
std::vector<SampleRun> sample_plan(int frames);

// The GIF frames of `duration` source seconds with `st` before bounce: the
// frame-rate step's frames at 0, 1 ÷ fps, … that fall inside the range (one
// more than the nearest whole number when the range ends between two).
int gif_frames(double duration, const Settings& st);

// A run as rendered: where it sits and what its GIF's bytes cost.
struct MeasuredRun {
    SampleRun run;
    GifCost cost;
};

// The whole GIF's size from its measured runs: the fixed part once, the
// first image once (the run at frame 0 measured it; otherwise the runs'
// first images on average), and every later image of the `shown` the GIF
// holds at the runs' mean cost of an image after the first. A later image
// that costs over four times their median is an event (a cut, a key
// frame's new picture): while at most a third of them are, each is counted
// once, as met, and left out of the mean (a sample this small would
// otherwise take one cut for a share of every image). 0 when no run holds
// an image.
long long extrapolate(const std::vector<MeasuredRun>& runs, int shown);

struct SizeEstimate {
    RenderOutcome::End end = RenderOutcome::End::cancelled;
    long long bytes = 0;  // done: the estimated (or, when exact, the real) size
    int frames = 0;       // GIF frames the export shows
    int sampled = 0;      // GIF frames rendered to measure it
    bool exact = false;   // the whole range was rendered
    QString failure;      // failed: the render's "{error kind}: {message}"
    bool ok() const { return end == RenderOutcome::End::done; }
};

// Estimates the GIF that an export of `request` writes. Writes only into a
// temporary folder of its own, removed before it returns. A stop raised on
// `stop` ends it as cancelled within one render's cancel; a render that
// fails ends it as failed with that render's text.
SizeEstimate estimate_size(const EstimateRequest& request, RenderStop& stop);

// The estimate as a background job of the one lifecycle (common/job.h), at
// the lowest priority: `ready` or `failed` ends it; a cancelled job says
// nothing more.
class EstimateJob : public Job {
    Q_OBJECT
public:
    explicit EstimateJob(EstimateRequest request, QObject* parent = nullptr);
    // Also cancels the sample render running now.
    void cancel() override;
    const EstimateRequest& request() const { return _request; }

signals:
    void ready(qint64 bytes, bool exact);
    void failed(const QString& text);

protected:
    void run() override;
    void start_failed(const QString& text) override { emit failed(text); }

private:
    const EstimateRequest _request;  // the job's own copy
    RenderStop _relay{_stop};
};

}  // namespace morvane::render
