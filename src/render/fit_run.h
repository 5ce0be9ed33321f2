#pragma once
// An export under a size limit: the fit search (render/fit.h) run for real,
// with the size estimate (render/estimate.h) for the estimates and the
// export job for the renders. Every render goes to a scratch file of its
// own beside the destination; only a GIF within the limit is renamed over
// the destination (common/file_replace.h), so a file already there is
// replaced by a complete GIF under the limit or not touched at all.
#include "common/job.h"
#include "render/estimate.h"
#include "render/fit.h"
#include "render/render_run.h"

#include <QString>
#include <functional>

namespace morvane::render {

struct FitRun {
    FitOutcome outcome = FitOutcome::cancelled;
    bool failed = false;        // a render or an estimate failed (`failure`); outcome is cannot_fit then
    QString failure;            // "{error kind}: {message}"
    Settings chosen;            // fitted: the settings of the GIF written
    int width = 0, height = 0;  // fitted: its frame size
    int frames = 0;             // fitted: GIF frames written
    long long bytes = 0;        // fitted: its size; cannot fit: the smallest size met
    int renders = 0;
    Settings least;  // the ladder's last rung (what "even the smallest" names)
    bool ok() const { return outcome == FitOutcome::fitted && !failed; }
};

// The settings of a fitted GIF as the messages name them ("fit.settings"):
// its frame size `w`×`h`, frame rate and quality.
QString fit_settings_text(const Settings& s, int w, int h);

// Exports `request` to `destination` within `limit` bytes. Runs on the
// calling thread; `stop` ends it as cancelled (nothing written). `progress`,
// when given, hears each render's percent on the calling thread: from 0 for
// each render (a second try starts the bar again).
FitRun fit_export(const EstimateRequest& request, const QString& destination, long long limit, RenderStop& stop,
                  const std::function<void(int)>& progress = {});

// fit_export as a background job of the one lifecycle: `done` (then
// result() tells the settings chosen), `cannot_fit`, or `failed` ends it;
// a cancelled job says nothing more.
class FitJob : public Job {
    Q_OBJECT
public:
    FitJob(EstimateRequest request, QString destination, long long limit, QObject* parent = nullptr);
    // Also cancels the render or estimate running now.
    void cancel() override;
    // After `done` or `cannot_fit` has arrived: what the search came to.
    const FitRun& result() const { return _result; }

signals:
    // The render running now, in percent; each try starts from 0.
    void progress(int percent);
    void done(const QString& path, qint64 size_bytes);
    void cannot_fit(qint64 smallest_bytes);
    void failed(const QString& text);

protected:
    void run() override;
    void start_failed(const QString& text) override { emit failed(text); }

private:
    const EstimateRequest _request;
    const QString _destination;
    const long long _limit;
    RenderStop _relay{_stop};
    FitRun _result;  // written by the job's thread before its report, read by the owner after it
};

}  // namespace morvane::render
