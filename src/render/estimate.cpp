#include "render/estimate.h"

#include "common/textfmt.h"
#include "common/threads.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

namespace morvane::render {

std::vector<SampleRun> sample_plan(int frames) {
    if (frames <= WHOLE_UP_TO) return {};
    const int runs = static_cast<int>(std::clamp<long long>(round_even(frames / 20.0), 2, MAX_RUNS));
    std::vector<SampleRun> plan;
    const double room = frames - RUN_FRAMES;
    for (int i = 0; i < runs; ++i) plan.push_back({static_cast<int>(round_even(room * i / (runs - 1))), RUN_FRAMES});
    return plan;
}

long long extrapolate(const std::vector<MeasuredRun>& runs, int shown) {
    long long fixed = 0, firsts = 0;
    int n_firsts = 0;
    bool have_fixed = false, at_start = false;
    long long start_cost = 0;
    std::vector<long long> later;  // every image after a run's first
    for (const MeasuredRun& m : runs) {
        if (m.cost.images.empty()) continue;
        if (!have_fixed) fixed = m.cost.fixed, have_fixed = true;
        if (m.run.first == 0 && !at_start) start_cost = m.cost.images.front(), at_start = true;
        firsts += m.cost.images.front();
        ++n_firsts;
        later.insert(later.end(), m.cost.images.begin() + 1, m.cost.images.end());
    }
    if (n_firsts == 0 || shown <= 0) return 0;
    const double mean_first = static_cast<double>(firsts) / n_firsts;
    const double first = at_start ? static_cast<double>(start_cost) : mean_first;
    // With no image after a first one measured, a later image is taken to
    // cost as much as a first one: an upper bound.
    if (later.empty()) return fixed + std::llround(first * shown);
    // A later image far above the others is an event (a cut to a new
    // scene, a key frame's new picture, an encoder's first refinements):
    // while such images are rare in the sample (a third of it at most),
    // each is counted once, as it was met, not as a share of every image.
    std::vector<long long> sorted = later;
    std::sort(sorted.begin(), sorted.end());
    const double median = static_cast<double>(sorted[sorted.size() / 2]);
    double cuts = 0, rest = 0;
    int n_cuts = 0;
    for (const long long b : later)
        if (static_cast<double>(b) > 4 * median) cuts += static_cast<double>(b), ++n_cuts;
    if (n_cuts * 3 > static_cast<int>(later.size())) cuts = 0, n_cuts = 0;
    for (const long long b : later)
        if (n_cuts == 0 || static_cast<double>(b) <= 4 * median) rest += static_cast<double>(b);
    const double each_later = rest / static_cast<double>(later.size() - static_cast<std::size_t>(n_cuts));
    const int plain = std::max(0, shown - 1 - n_cuts);
    return fixed + std::llround(first + each_later * plain + cuts);
}

int gif_frames(double duration, const Settings& st) {
    const double exact = duration / std::max(0.05, st.speed) * st.fps;
    return static_cast<int>(std::max(1.0, std::ceil(exact - 1e-6)));
}

namespace {

// Renders [start, start + duration) with `st` into `path` and reads it back.
struct Sample {
    RenderOutcome outcome;
    QByteArray bytes;
};

Sample render_sample(const EstimateRequest& rq, double start, double duration, const Settings& st, const QString& path,
                     RenderStop& stop) {
    ExportThread job(rq.source, path, start, duration, st, rq.grade);
    // A run is a few frames after a seek: frame threads would decode a
    // dozen pictures past its end for nothing, and the run needs the
    // pictures near its place, not its exact first frame.
    ExportTuning t;
    t.decode_threads = SAMPLE_DECODE_THREADS;
    t.seek_lead = 0;
    job.set_tuning(t);
    Sample s;
    s.outcome = run_render(job, stop);
    if (s.outcome.ok()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) s.bytes = f.readAll();
        f.close();
        QFile::remove(path);
    }
    return s;
}

}  // namespace

SizeEstimate estimate_size(const EstimateRequest& rq, RenderStop& stop) {
    SizeEstimate e;
    const int n = gif_frames(rq.duration, rq.settings);
    e.frames = rq.settings.bounce ? bounce_frames(n) : n;
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("morvane-estimate-XXXXXX")));
    if (!dir.isValid()) {
        e.end = RenderOutcome::End::failed;
        e.failure = QStringLiteral("FileError: ") + dir.errorString();
        return e;
    }
    const QString path = dir.filePath(QStringLiteral("sample.gif"));
    const std::vector<SampleRun> plan = sample_plan(n);
    if (plan.empty()) {  // short: the whole range, with every setting as it is
        const Sample s = render_sample(rq, rq.start, rq.duration, rq.settings, path, stop);
        e.end = s.outcome.end;
        e.failure = s.outcome.failure;
        e.bytes = s.outcome.bytes;
        if (const std::optional<GifCost> cost = gif_cost(s.bytes)) e.frames = static_cast<int>(cost->images.size());
        e.sampled = e.frames;
        e.exact = true;
        return e;
    }
    // Runs play forward or reversed as the GIF does; bounce only repeats
    // images of the kind measured, and the loop count costs the same bytes.
    Settings st = rq.settings;
    st.bounce = false;
    const double step = std::max(0.05, st.speed) / st.fps;  // source seconds per GIF frame
    const double end = rq.start + rq.duration;
    std::vector<MeasuredRun> measured;
    for (const SampleRun& run : plan) {
        if (stop.stopped()) {
            e.end = RenderOutcome::End::cancelled;
            return e;
        }
        const double length = run.count * step;
        double from = st.reverse ? end - (run.first + run.count) * step : rq.start + run.first * step;
        from = std::clamp(from, rq.start, std::max(rq.start, end - length));
        const Sample s = render_sample(rq, from, length, st, path, stop);
        if (!s.outcome.ok()) {
            e.end = s.outcome.end;
            e.failure = s.outcome.failure;
            return e;
        }
        const std::optional<GifCost> cost = gif_cost(s.bytes);
        if (!cost) {
            e.end = RenderOutcome::End::failed;
            e.failure = QStringLiteral("MediaError: a sample GIF could not be read back");
            return e;
        }
        measured.push_back({run, *cost});
        e.sampled += static_cast<int>(cost->images.size());
    }
    e.end = RenderOutcome::End::done;
    e.bytes = extrapolate(measured, e.frames);
    return e;
}

// ------------------------------------------------------------- EstimateJob

EstimateJob::EstimateJob(EstimateRequest request, QObject* parent)
    : Job("morvane-estim", parent), _request(std::move(request)) {}

void EstimateJob::cancel() {
    Job::cancel();
    _relay.cancel();
}

void EstimateJob::run() {
    lower_thread_priority();
    const SizeEstimate e = estimate_size(_request, _relay);
    if (_stop.load() || e.end == RenderOutcome::End::cancelled) return;
    if (e.ok())
        emit ready(e.bytes, e.exact);
    else
        emit failed(e.failure);
}

}  // namespace morvane::render
