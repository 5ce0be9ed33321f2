#pragma once
// The open clip: one plain record the window owns and hands to its
// controllers by reference. The window and the controllers change the fields
// (loading, playback, trim, the settings column, the media feed's proxy
// switch); the range's own rules, which keep IN and OUT inside the clip and
// in order, are the only code here. Widgets get copies of it.
#include <QString>
#include <algorithm>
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
    render::Grade grade;  // adjustments; the video view paints with the same record
    QString clip_file;    // the GIF last put on the system clipboard, if any
    QString view_path;    // the file the preview decodes: the source, or its proxy; empty without a clip
    int in_f = 0;         // IN frame of the range that becomes the GIF, inclusive
    int out_f = 0;        // OUT frame, inclusive; 0 <= in_f <= out_f <= total - 1

    // The rate without a clip, or of a clip that states none.
    static constexpr double FALLBACK_FPS = 25.0;

    bool open() const { return info.has_value(); }
    // The clip's true rate; 25 without a clip or a usable rate.
    double fps() const {
        if (info && info->fps > 0.0 && std::isfinite(info->fps)) return info->fps;
        return FALLBACK_FPS;
    }

    // ---- The range (IN and OUT) ----
    // Frames in the range, both ends included.
    int sel_frames() const { return std::max(1, out_f - in_f + 1); }
    // IN at `frame`, clamped to the clip. With `restart` (Set IN, the I key) a
    // frame on or after OUT starts a new range to the clip's end; otherwise
    // (a dragged handle) IN stops one frame before OUT.
    void set_in(int frame, bool restart = false);
    // OUT at `frame`: with `restart` a frame on or before IN starts a new range
    // from frame 0; otherwise OUT stops one frame after IN, never past the end.
    void set_out(int frame, bool restart = false);
    // The whole clip.
    void reset_range();
    // A range recorded earlier: both ends clamped to the clip and kept in order.
    void set_range(int in, int out);
};

// "HH:MM:SS" of `frame` at `fps` (whole seconds, truncated).
QString timecode(int frame, double fps);

}  // namespace morvane::ui
