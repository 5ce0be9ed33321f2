#include "common/error.h"
#include "media/media.h"
#include "packaging/modes/modes.h"

namespace morvane::modes {

int selftest(std::FILE* out, const QString& video_path) {
    media::MediaInfo info;
    try {
        info = media::probe(video_path);
    } catch (const Error& e) {
        say(out, QStringLiteral("KHÔNG MỞ ĐƯỢC: %1").arg(e.message()));
        return 2;
    }
    say(out, QStringLiteral("XUẤT GIF THẤT BẠI: không có file ra"));
    return 2;
}

}  // namespace morvane::modes
