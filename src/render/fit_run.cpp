/*
 * Drives fit_search with real work: estimates from estimate_size on each ladder rung, renders by
 * an ExportThread into one scratch path beside the destination, moved over the destination only
 * when a render fits. The render lambda overwrites the shared frames, w and h on each completed
 * render; the search returns at the first fitting render, so they then describe the GIF kept. A
 * failing estimate or render throws the local Failed out through fit_search, which has no failure
 * outcome; FitJob runs all this on its own thread and reports it with one signal.
 */
#include "render/fit_run.h"

#include "common/file_replace.h"
#include "common/textfmt.h"
#include "common/threads.h"
#include "settings/i18n.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace morvane::render {

namespace {
// Carries a failure text out through fit_search's callbacks, unwinding the search; only fit_export
// catches it.
struct Failed {
    QString text;
};
}  // namespace

QString fit_settings_text(const Settings& s, int w, int h) {
    return i18n::t("fit.settings", {{"w", w}, {"h", h}, {"fps", shown(s.fps)}, {"q", s.quality}});
}

FitRun fit_export(const EstimateRequest& rq, const QString& destination, long long limit, RenderStop& stop,
                  const std::function<void(int)>& progress) {
    FitRun run;
    const std::vector<Settings> ladder = fit_ladder(rq.settings);
    run.least = ladder.back();
    // Every render writes this same path, each one replacing the previous file.
    const QString scratch = part_beside(destination, QStringLiteral("fit"));
    int frames = 0, w = 0, h = 0;
    auto estimate = [&](int i) -> std::optional<long long> {
        const SizeEstimate e = estimate_size({rq.source, rq.start, rq.duration, ladder[size_t(i)], rq.grade}, stop);
        if (e.end == RenderOutcome::End::cancelled) return std::nullopt;
        if (!e.ok()) throw Failed{e.failure};
        return e.bytes;
    };
    auto render = [&](int i) -> std::optional<long long> {
        ExportThread job(rq.source, scratch, rq.start, rq.duration, ladder[size_t(i)], rq.grade);
        // After its stage begins the job reports once per frame written.
        bool writing = false;
        int written = 0;
        QObject::connect(&job, &ExportThread::stage, [&writing](const QString&) { writing = true; });
        QObject::connect(&job, &ExportThread::progress, [&](int pct) {
            if (writing && pct < 100) ++written;
            if (progress) progress(pct);
        });
        if (progress) progress(0);
        const RenderOutcome o = run_render(job, stop);
        if (o.end == RenderOutcome::End::cancelled) return std::nullopt;
        if (!o.ok()) throw Failed{o.failure};
        frames = written;
        w = job.out_width();
        h = job.out_height();
        return o.bytes;
    };
    FitResult r;
    try {
        r = fit_search(limit, static_cast<int>(ladder.size()), estimate, render);
    } catch (const Failed& f) {
        // A render may have left a file at the scratch path before the failure.
        QFile::remove(scratch);
        run.outcome = FitOutcome::cannot_fit;
        run.failed = true;
        run.failure = f.text;
        return run;
    }
    run.outcome = r.outcome;
    run.renders = r.renders;
    run.bytes = r.bytes;
    // Checked again so that a stop raised after the fitting render still discards it and reports
    // cancelled.
    if (r.outcome != FitOutcome::fitted || stop.stopped()) {
        QFile::remove(scratch);  // a render over the limit is never kept
        if (stop.stopped()) run.outcome = FitOutcome::cancelled;
        return run;
    }
    // put_in_place answers an error text, empty when the move succeeded.
    if (const QString error = put_in_place(scratch, destination); !error.isEmpty()) {
        run.outcome = FitOutcome::cannot_fit;
        run.failed = true;
        run.failure = QStringLiteral("FileError: ") + error;
        return run;
    }
    run.chosen = ladder[size_t(r.index)];
    run.width = w;
    run.height = h;
    run.frames = frames;
    return run;
}

// ------------------------------------------------------------------ FitJob

FitJob::FitJob(EstimateRequest request, QString destination, long long limit, QObject* parent)
    : Job("morvane-fit", parent), _request(std::move(request)), _destination(std::move(destination)), _limit(limit) {}

void FitJob::cancel() {
    Job::cancel();
    _relay.cancel();
}

void FitJob::run() {
    _result = fit_export(_request, _destination, _limit, _relay, [this](int pct) { emit progress(pct); });
    // A cancelled job emits nothing, even when fit_export came back with a result.
    if (_stop.load() || _result.outcome == FitOutcome::cancelled) return;
    if (_result.failed)
        emit failed(_result.failure);
    else if (_result.outcome == FitOutcome::fitted)
        emit done(_destination, _result.bytes);
    else
        emit cannot_fit(_result.bytes);
}

}  // namespace morvane::render
