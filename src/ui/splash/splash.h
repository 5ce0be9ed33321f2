#pragma once
// Start-up splash of the packaged Windows build: the rotating status text and
// the milestones shown under the splash picture while the libraries load.
// Everywhere else the splash facility is absent and every call returns at
// once.
//
// The facility takes a status text "{percent}|{line}" (an empty percent part
// changes only the line) and a close request, from any thread.
#include <QString>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>

namespace morvane::splash {

// The rotating lines, in order. The first one goes out with the bar at 4 %;
// the rotation then starts at the second.
inline constexpr std::array<const char*, 7> CAU_CHO{
    "Đang khởi động...",
    "Đang tải bộ cài đặt...",
    "Vui lòng đợi giây lát...",
    "Lần khởi động đầu tiên sẽ cần một chút thời gian...",
    "Các lần khởi động sau sẽ nhanh hơn...",
    "Đang loading giao diện...",
    "Đang cài đặt...",
};
// Time between two rotating lines.
inline constexpr std::chrono::milliseconds NHIP{2400};
// Name of the rotation thread.
inline constexpr const char* THREAD_NAME = "morvane-splash";

// The packager's splash window, as the program sees it.
class Facility {
public:
    virtual ~Facility() = default;
    // Replaces the status text; false when the splash is gone or the request
    // failed.
    virtual bool send(const QString& text) = 0;
    // Closes the splash; errors are not reported.
    virtual void close() = 0;
};

// The rotation and the milestones over one facility (absent: nullptr).
// `bat`, `bao` and `dong` may be called from any thread; `dong` any number of
// times.
class Controller {
public:
    explicit Controller(std::shared_ptr<Facility> facility, std::chrono::milliseconds nhip = NHIP);
    ~Controller();  // stops the rotation; the splash is left as it is
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Starts the rotating text: "4|Đang khởi động..." at once, then the next
    // line of CAU_CHO every `nhip`. Nothing when the facility is absent, the
    // rotation runs, the splash was closed or the first text fails.
    void bat();
    // A real milestone: the bar jumps to `percent` and the line changes.
    // Nothing once the splash is closed.
    void bao(int percent, const QString& text);
    // Stops the rotation, then closes the splash. No text reaches the splash
    // after it is closed: a rotating line being sent when the stop comes is
    // finished first.
    void dong();
    bool rotating() const;

private:
    struct Rotation;

    std::shared_ptr<Facility> _facility;
    std::chrono::milliseconds _nhip;
    std::shared_ptr<Rotation> _rotation;  // present while the rotation runs; guarded by _m
    bool _closed = false;                 // guarded by _m
    mutable std::mutex _m;                // guards _rotation and _closed; held over bao's send and the close
};

// The splash facility of this process: present only in a packaged Windows
// build whose launcher installed it (`install`) before the program's code
// runs; never on macOS.
std::shared_ptr<Facility> facility();
void install(std::shared_ptr<Facility> facility);

// The process's controller, over `facility()`.
void bat();
void bao(int percent, const QString& text);
void dong();

}  // namespace morvane::splash
