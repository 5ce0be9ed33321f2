/*
 * Platform wrappers for the calling thread: naming it, lowering its priority, starting a detached
 * named thread, and a deleter that deletes a QObject on its own thread.
 */
#include "common/threads.h"

#include <QObject>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#elif defined(__APPLE__)
#include <pthread.h>
#include <sys/qos.h>
#elif defined(_WIN32)
#define NOMINMAX
#include <windows.h>
#endif

namespace morvane {

void set_thread_name(const std::string& name) {
#if defined(__linux__)
    // The Linux limit is 15 characters plus the terminator. A longer name is cut here rather than
    // passed to the call as it stands.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#elif defined(__APPLE__)
    pthread_setname_np(name.c_str());
#else
    (void)name;
#endif
}

void lower_thread_priority() {
#if defined(__linux__)
    // On Linux the nice value belongs to the thread (the kernel's task), not
    // to the whole process, when set through the thread's own id.
    const auto tid = static_cast<id_t>(gettid());
    // errno is cleared first because -1 is a valid nice value, so only errno shows that
    // getpriority failed. The new value is capped at 19, the highest nice value.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, tid);
    if (errno == 0) setpriority(PRIO_PROCESS, tid, std::min(19, now + BACKGROUND_NICE));
#elif defined(__APPLE__)
    pthread_set_qos_class_self_np(QOS_CLASS_UTILITY, 0);
#elif defined(_WIN32)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#endif
}

void start_detached(const std::string& name, std::function<void()> body) {
    // The name and body are moved into the thread, which owns them after detach().
    std::thread([name, body = std::move(body)] {
        set_thread_name(name);
        body();
    }).detach();
}

void ThreadSafeDelete::operator()(QObject* obj) const {
    if (!obj) return;
    // On another thread, deleteLater leaves the deletion to the object's own event loop.
    if (obj->thread() == QThread::currentThread())
        delete obj;
    else
        obj->deleteLater();
}

}  // namespace morvane
