/*
 * Runs the release check and the install on a job thread and turns each outcome into one signal,
 * or none once the job has been stopped. Both read the job's _stop flag after the blocking call,
 * so an answer or error that arrives after cancellation is dropped. The install also hands that
 * flag to the installer as its cancel test and ends silently on UpdateCancelled.
 */
#include "update/jobs.h"

#include <exception>

namespace morvane::update {

namespace {
// The text of a failed update: an update error's own message, "Error: …" for any other.
QString update_failure(const std::exception& e) {
    if (const auto* u = dynamic_cast<const UpdateError*>(&e)) return u->message();
    return failure_text(e);
}
void install_here(const Service& svc, const QString& url, const Progress& progress, const CancelTest& cancel,
                  const QString& sha256) {
    install(svc, url, progress, cancel, sha256);
}
}  // namespace

UpdateCheck::UpdateCheck(Service svc) : Job("morvane-update"), _svc(std::move(svc)) {}

void UpdateCheck::run() {
    std::optional<Release> r;
    try {
        r = latest(_svc);
    } catch (const std::exception& e) {
        if (!_stop.load()) emit failed(update_failure(e));
        return;
    }
    if (_stop.load()) return;
    if (r)
        emit newer(r->version, r->notes, r->url, r->sha256);
    else
        emit current();
}

UpdateInstall::UpdateInstall(Service svc, Release release, Installer installer)
    : Job("morvane-update"),
      _svc(std::move(svc)),
      _release(std::move(release)),
      _installer(installer ? std::move(installer) : Installer(&install_here)) {}

void UpdateInstall::run() {
    try {
        _installer(
            _svc, _release.url, [this](qint64 done, qint64 total) { emit progress(done, total); },
            [this] { return _stop.load(); }, _release.sha256);
    } catch (const UpdateCancelled&) {
        return;
    } catch (const std::exception& e) {
        if (!_stop.load()) emit failed(update_failure(e));
        return;
    }
    if (!_stop.load()) emit installed();
}

}  // namespace morvane::update
