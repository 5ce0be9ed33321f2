#include "ui/splash/splash.h"

#include <QtGlobal>

#include <condition_variable>
#include <thread>

#if defined(Q_OS_LINUX)
#include <pthread.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace morvane::splash {

namespace {

void name_this_thread() {
#if defined(Q_OS_LINUX)
    pthread_setname_np(pthread_self(), THREAD_NAME);
#elif defined(Q_OS_WIN)
    SetThreadDescription(GetCurrentThread(), L"morvane-splash");
#endif
}

QString line(std::size_t i) { return QString::fromUtf8(CAU_CHO[i % CAU_CHO.size()]); }

}  // namespace

// What the rotation thread shares with the controller. The thread holds it
// (and the facility) by shared pointer, so the controller may forget it.
struct Controller::Rotation {
    std::mutex m;                // guards stop; held by the thread while it sends
    std::condition_variable cv;  // wakes the thread when stop is given
    bool stop = false;
};

Controller::Controller(std::shared_ptr<Facility> facility, std::chrono::milliseconds nhip)
    : _facility(std::move(facility)), _nhip(nhip) {}

Controller::~Controller() {
    std::shared_ptr<Rotation> r;
    {
        std::lock_guard lock(_m);
        r = std::move(_rotation);
    }
    if (r) {
        std::lock_guard lock(r->m);
        r->stop = true;
        r->cv.notify_all();
    }
}

bool Controller::rotating() const {
    std::lock_guard lock(_m);
    return _rotation != nullptr;
}

void Controller::bat() {
    std::lock_guard lock(_m);
    if (!_facility || _rotation || _closed) return;
    if (!_facility->send(QStringLiteral("4|") + line(0))) return;
    _rotation = std::make_shared<Rotation>();
    // Detached: the thread never keeps the process alive, and it ends on its
    // own once the stop is given or a send fails.
    std::thread([r = _rotation, f = _facility, nhip = _nhip] {
        name_this_thread();
        std::unique_lock lock(r->m);
        for (std::size_t n = 1;; ++n) {
            if (r->cv.wait_for(lock, nhip, [&] { return r->stop; })) return;
            // Sent with the lock held: a stop given meanwhile waits for this
            // text, so nothing is sent once `dong` has gone on to close.
            if (!f->send(QStringLiteral("|") + line(n))) return;
        }
    }).detach();
}

void Controller::bao(int percent, const QString& text) {
    std::lock_guard lock(_m);
    if (!_facility || _closed) return;
    _facility->send(QString::number(percent) + QLatin1Char('|') + text);
}

void Controller::dong() {
    std::lock_guard lock(_m);
    // Stop first, then close: a rotating line sent after the close would
    // bring up a stray window where the splash was.
    if (std::shared_ptr<Rotation> r = std::move(_rotation)) {
        std::lock_guard stop_lock(r->m);
        r->stop = true;
        r->cv.notify_all();
    }
    if (!_facility || _closed) return;
    _closed = true;
    _facility->close();
}

// ---- The process's splash ------------------------------------------------------------

namespace {

std::mutex g_facility_m;
std::shared_ptr<Facility> g_facility;  // guarded by g_facility_m

Controller& process_controller() {
    static Controller c(facility());
    return c;
}

}  // namespace

std::shared_ptr<Facility> facility() {
#if defined(Q_OS_MACOS)
    // The splash facility is never looked for on macOS.
    return nullptr;
#else
    std::lock_guard lock(g_facility_m);
    return g_facility;
#endif
}

void install(std::shared_ptr<Facility> f) {
    std::lock_guard lock(g_facility_m);
    g_facility = std::move(f);
}

void bat() { process_controller().bat(); }
void bao(int percent, const QString& text) { process_controller().bao(percent, text); }
void dong() { process_controller().dong(); }

}  // namespace morvane::splash
