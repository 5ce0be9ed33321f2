/*
 * Keeps the range inside 0..total-1 through last_of, with IN never after OUT, and formats
 * whole-second timecodes.
 */
#include "ui/app/session.h"

#include <fmt/format.h>
#include <algorithm>

namespace morvane::ui {

namespace {
int last_of(const ClipSession& s) { return std::max(0, s.total - 1); }
}  // namespace

void ClipSession::set_in(int frame, bool restart) {
    const int f = std::clamp(frame, 0, last_of(*this));
    if (restart && f >= out_f) {
        in_f = f;
        out_f = last_of(*this);
    } else {
        // e.g. with OUT at 10, dragging IN to 15 stops it at 9; with OUT at 0, IN stays at 0.
        in_f = std::min(f, std::max(0, out_f - 1));
    }
}

void ClipSession::set_out(int frame, bool restart) {
    const int last = last_of(*this);
    const int f = std::clamp(frame, 0, last);
    if (restart && f <= in_f) {
        out_f = f;
        in_f = 0;
    } else {
        out_f = std::min(std::max(f, in_f + 1), last);
    }
}

void ClipSession::reset_range() {
    in_f = 0;
    out_f = last_of(*this);
}

void ClipSession::set_range(int in, int out) {
    in_f = std::clamp(in, 0, last_of(*this));
    out_f = std::clamp(out, in_f, last_of(*this));
}

QString timecode(int frame, double fps) {
    // e.g. frame 3750 at 25 fps is 150 s, which prints as 00:02:30.
    const double secs = std::max(0, frame) / fps;
    const long long whole = static_cast<long long>(secs);
    return QString::fromStdString(fmt::format("{:02}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60));
}

}  // namespace morvane::ui
