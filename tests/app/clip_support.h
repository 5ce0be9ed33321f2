#pragma once
// The real main window with a clip open: loading and waiting for pictures,
// a clock the test moves by hand, the message dialogs recorded instead of
// shown, and what the video view shows read back as a frame number.
#include <QImage>
#include <QStringList>
#include <vector>

#include "window_support.h"

#include "fixtures/fixtures.h"
#include "media/playback.h"
#include "ui/app/playback.h"
#include "ui/app/session.h"
#include "ui/widgets/timeline.h"

namespace app_test {

// Packed RGB24 rows of `img` (the view keeps whatever format it was handed).
inline QByteArray rgb_bytes(const QImage& img) {
    const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    out.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    return out;
}

// The number a frame_code picture shows, or -1.
inline int code_of(const QImage& img) {
    if (img.isNull()) return -1;
    return fixtures::frame_code_number(rgb_bytes(img), img.width(), img.height());
}

// A 64x36 25 fps clip whose every frame shows its number (B-frames, key frame every 12).
inline QString coded_clip(int frames = 120) {
    return fixtures::frame_code(QStringLiteral("code_%1.mp4").arg(frames), frames);
}

class ClipTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        QObject::connect(&pb(), &morvane::ui::Playback::frameShown, w.get(), [this](int f) { shown.push_back(f); });
    }

    morvane::ui::Playback& pb() { return w->playback(); }
    morvane::ui::ClipSession& s() { return w->session(); }
    QImage view_image() { return w->video_view()->raw(); }

    // Loads `path` and waits for its first picture in the view. The preview
    // proxy build is stopped, so the preview stays on the source file and no
    // engine switch lands in the middle of a test.
    bool open(const QString& path) {
        shown.clear();
        w->load(path);
        const bool ok = fixtures::wait_until([&] { return !w->reading() && !shown.empty() && s().open(); }, 60000) &&
                        s().info->path == path;
        w->feed()._stop_proxy();
        return ok && pb().engine() != nullptr;
    }
    // Seeks to `n` and waits until the view shows the frame the seek asked for.
    bool seek_and_wait(int n) {
        shown.clear();
        pb().seek(n);
        return fixtures::wait_until([&] { return !shown.empty() && shown.back() == n; }, 30000);
    }
    // Waits until the engine has filled its queue (or ended), so a tick finds
    // every frame a fast decoder would have ready.
    bool engine_ready() {
        return fixtures::wait_until(
            [&] {
                morvane::media::PlaybackEngine* e = pb().engine();
                return e && (e->frames().full() || e->eof());
            },
            30000);
    }
    // Picks a speed as the user does, in the range's menu on the timeline.
    void pick_speed(double speed) { emit w->timeline()->speedPicked(speed); }
    // Hands the playback a clock that only moves when the test says so.
    void manual_clock() {
        pb().set_clock([this] { return clock; });
    }

    double clock = 1000.0;
    std::vector<int> shown;  // frames the playback put in the view, in order
    AlertRecorder alerts;    // message dialogs, in order, each answered Yes
};

}  // namespace app_test
