#pragma once
// Background threads: every job runs on a detached OS thread that never keeps
// the process alive and is never joined on the GUI thread.
#include <functional>
#include <memory>
#include <string>

class QObject;

namespace morvane {

// Names the calling thread (shown by debuggers and `ps -L`); at most 15 characters on Linux.
void set_thread_name(const std::string& name);

// Lets the calling thread give way to work the user is watching (the preview
// decode, the window): a build the user does not wait for calls it first
// thing. Threads it starts afterwards (a codec's own) inherit the lower
// priority on Linux. Linux: nice +BACKGROUND_NICE for this thread alone;
// macOS: the utility quality-of-service class; Windows: below normal.
inline constexpr int BACKGROUND_NICE = 10;
void lower_thread_priority();

// Starts `body` on a detached thread named `name`.
void start_detached(const std::string& name, std::function<void()> body);

// Deleter for QObjects shared with a worker thread: when the last owner lets
// go on a thread other than the object's own, deletion is handed to the
// object's thread (deleteLater) instead of happening mid-flight there.
struct ThreadSafeDelete {
    void operator()(QObject* obj) const;
};

// Makes a QObject-derived job owned by shared_ptr with ThreadSafeDelete.
template <class T, class... Args>
std::shared_ptr<T> make_shared_job(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), ThreadSafeDelete{});
}

}  // namespace morvane
