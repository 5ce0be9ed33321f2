#include "common/error.h"
#include "common/textfmt.h"
#include "media/media.h"
#include "packaging/modes/interrupt.h"
#include "packaging/modes/modes.h"
#include "render/encoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>

namespace morvane::modes {

// Probe, frame table and a one-second GIF with the smallest preset, on this
// thread, with no window and no event loop.
int selftest(std::FILE* out, const QString& video_path) {
    // SIGINT or SIGTERM cancel the export, which removes its file; the
    // temporary folder goes with `tmp` on the way out.
    Interrupts interrupts;
    media::MediaInfo info;
    try {
        info = media::probe(video_path);
    } catch (const Error& e) {
        say(out, QStringLiteral("KHÔNG MỞ ĐƯỢC: %1").arg(e.message()));
        return 2;
    }
    // The frame table first: its rate is the one shown when the container
    // states another.
    const media::FrameTable table = media::probe_pts(video_path);
    media::settle_fps(info, table);
    say(out, QStringLiteral("%1: %2x%3 · %4 fps · %5")
                 .arg(info.name)
                 .arg(info.width)
                 .arg(info.height)
                 .arg(shortest(info.fps), info.codec_label()));
    say(out, QStringLiteral("đọc bảng pts OK — %1 frame").arg(media::frame_count(info, table)));

    const render::Settings settings = render::preset_by_key(QStringLiteral("sd")).settings(info.width, info.height);

    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        say(out, QStringLiteral("XUẤT GIF THẤT BẠI: FileError: %1").arg(tmp.errorString()));
        return 2;
    }
    const QString dest = QDir(tmp.path()).filePath(QStringLiteral("selftest.gif"));
    const double duration = info.duration > 0.0 ? std::min(1.0, info.duration) : 1.0;

    render::ExportThread job(video_path, dest, 0.0, duration, settings);
    QString failure;
    QObject::connect(&job, &render::ExportThread::failed, [&failure](const QString& text) {
        if (failure.isEmpty()) failure = text;
    });
    interrupts.on_signal([&job] { job.cancel(); });
    if (!interrupts.interrupted()) job.run();
    interrupts.on_signal({});
    if (interrupts.interrupted()) {
        QFile::remove(dest);  // the job removed it already; this covers a signal after its end
        return interrupts.exit_code();
    }

    if (!failure.isEmpty() || !QFileInfo::exists(dest)) {
        say(out, QStringLiteral("XUẤT GIF THẤT BẠI: %1")
                     .arg(failure.isEmpty() ? QStringLiteral("không có file ra") : failure));
        return 2;
    }
    const qint64 size = QFileInfo(dest).size();
    QFile::remove(dest);
    say(out, QStringLiteral("xuất GIF OK — %1x%2 @ %3 fps, %4 KB")
                 .arg(settings.width)
                 .arg(settings.height)
                 .arg(shortest(settings.fps))
                 .arg(round_even(static_cast<double>(size) / 1024.0)));
    return 0;
}

}  // namespace morvane::modes
