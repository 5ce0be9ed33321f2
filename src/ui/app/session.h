#pragma once
// The open clip: one plain record the window owns and hands to its
// controllers by reference. Nothing here runs; the window and the controllers
// change the fields (loading, playback, trim, the settings column, the media
// feed's proxy switch).
#include <QString>
#include <cmath>
#include <optional>

#include "media/media.h"
#include "render/encoder.h"
#include "render/grade.h"
#include "settings/settings.h"

namespace morvane::ui {

struct ClipSession {
    std::optional<media::MediaInfo> info;  // probe result; absent until a clip is open
    media::FrameTable pts;                 // frame times of the source, ascending
    media::FrameTable view_pts;            // frame times of the file the preview decodes (source or proxy)
    int total = 0;                         // frames of the clip
    int current_frame = 0;                 // frame under the playhead
    std::optional<QString> clip_name;      // _clip_name: not set until the first load
    render::Settings st;                   // export parameters (speed and reverse included)
    QString preset_key = settings::get_text("default_preset", QStringLiteral("sd"));
    render::Grade grade;                   // adjustments; the video view paints with the same record
    QString clip_file;                     // the GIF last put on the system clipboard, if any
    QString view_path;                     // the file the preview decodes: the source, or its proxy; empty without a clip

    // The rate without a clip, or of a clip that states none.
    static constexpr double FALLBACK_FPS = 25.0;

    bool open() const { return info.has_value(); }
    // The clip's true rate; 25 without a clip or a usable rate.
    double fps() const {
        if (info && info->fps > 0.0 && std::isfinite(info->fps)) return info->fps;
        return FALLBACK_FPS;
    }
};

// "HH:MM:SS" of `frame` at `fps` (whole seconds, truncated).
QString timecode(int frame, double fps);

}  // namespace morvane::ui
