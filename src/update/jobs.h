#pragma once
// The update check and the install as background jobs (common/job.h), for
// the window: they run on their own threads, named "morvane-update", in the
// one job registry, so the quit sequence cancels and waits for them like for
// every other job. The network calls block their thread and run a private
// event loop there; the reports reach the GUI thread queued.
#include "common/job.h"
#include "update/updater.h"

#include <QString>

#include <functional>

namespace morvane::update {

// Asks the release service once. Exactly one of newer, current, failed ends
// it, unless it is cancelled (then nothing). A cancel cannot interrupt a
// request under way: the request ends within TIMEOUT seconds and its answer is
// dropped.
class UpdateCheck final : public Job {
    Q_OBJECT
public:
    explicit UpdateCheck(Service svc);
    const Service& service() const { return _svc; }

signals:
    // A newer release.
    void newer(const QString& version, const QString& notes, const QString& url, const QString& sha256);
    // The running version is the newest.
    void current();
    // The message of the UpdateError (or "Error: …" for any other failure).
    void failed(const QString& text);

protected:
    void run() override;
    void start_failed(const QString& text) override { emit failed(text); }

private:
    const Service _svc;
};

// Downloads, verifies and hands over to the swap script (update::install).
// Exactly one of installed, failed ends it, unless it is cancelled: the
// download then stops at its next read and nothing more is reported. After
// `installed` the program must quit promptly.
class UpdateInstall final : public Job {
    Q_OBJECT
public:
    // What the job runs on its thread: update::install unless a test hands
    // it another installer (the same contract: returns when the swap script
    // runs, throws UpdateError or UpdateCancelled).
    using Installer = std::function<void(const Service&, const QString& url, const Progress&, const CancelTest&,
                                         const QString& sha256)>;
    UpdateInstall(Service svc, Release release, Installer installer = {});

signals:
    void progress(qint64 done, qint64 total);  // total 0: unknown
    void installed();
    void failed(const QString& text);

protected:
    void run() override;
    void start_failed(const QString& text) override { emit failed(text); }

private:
    const Service _svc;
    const Release _release;
    const Installer _installer;
};

}  // namespace morvane::update
