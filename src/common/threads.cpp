#include "common/threads.h"

#include <QObject>
#include <QThread>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace morvane {

void set_thread_name(const std::string& name) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#elif defined(__APPLE__)
    pthread_setname_np(name.c_str());
#else
    (void)name;
#endif
}

void start_detached(const std::string& name, std::function<void()> body) {
    std::thread([name, body = std::move(body)] {
        set_thread_name(name);
        body();
    }).detach();
}

void ThreadSafeDelete::operator()(QObject* obj) const {
    if (!obj) return;
    if (obj->thread() == QThread::currentThread())
        delete obj;
    else
        obj->deleteLater();
}

}  // namespace morvane
