#pragma once
// The time forms of the cutting workspace and the ruler's choice of marks.
// One form everywhere, on the ruler at every zoom and in the clock:
// minutes and seconds ("0:10", "1:02:03" past an hour), with a decimal part
// when a mark or the clock needs to tell frames apart ("0:02.15"). A time is
// never written with a third colon, so it cannot read as hours:minutes:seconds
// when it is seconds and frames. Pure functions; GUI thread or any.
#include "common/textfmt.h"

#include <QChar>
#include <QString>
#include <functional>
#include <vector>

namespace morvane::ui {

// `seconds` (negative counts as 0) as "m:ss" or "h:mm:ss", with `decimals`
// digits of the second after `mark`, rounded to the nearest last digit (a
// half to the even one): frame 30 of a 30.006 fps clip, at 0.9998 s, reads
// "0:01.00".
QString time_text(double seconds, int decimals, QChar mark);
// Digits after the mark that tell every frame of a `fps` clip apart: 2 up to
// 100 fps, 3 above.
int frame_decimals(double fps);
// The time at which `frame` starts, at `fps` (25 when not a positive number),
// with frame_decimals digits: "0:02.15".
QString frame_time(long long frame, double fps, QChar mark);

// The clock under the preview: the frame's time and its number, "0:02.15  ·  frame 65".
QString clock_text(long long frame, double fps, QChar mark);
// A frame as the readout and the IN/OUT notices show it: "0:02.15 (65)".
QString frame_stamp(long long frame, double fps, QChar mark);

// ---- Ruler -----------------------------------------------------------------------------
struct RulerView {
    double fps = 25.0;
    int view_start = 0;      // first visible frame
    int view_len = 1;        // visible frames
    double strip_left = 0;   // x of view_start
    double strip_width = 1;  // x span from view_start to the last visible frame
    double width = 1;        // labels stay within 0 … width
    QChar mark = QLatin1Char('.');
    std::function<double(const QString&)> text_width;  // px of a label as drawn
};

struct RulerMark {
    double x = 0;     // where the mark is drawn
    double time = 0;  // seconds at the mark
    bool major = false;
    QString text;                            // the label; empty on minor marks and on a label left out
    double label_left = 0, label_right = 0;  // the label's box, when it has text
};

// Marks of one view. Up to half a second the step is a whole number of frames
// (1, 2, 5, 10, 20, 30, 60 or 120) and labels carry the frame's time to
// frame_decimals digits;
// from a second up marks fall on whole seconds (1, 2, 5, 10, 15, 30 s, then
// minutes and hours) and labels carry whole seconds. The step is the finest
// whose marks are at least RULER_MIN_PX apart and leave RULER_GAP px between
// the widest labels. A label is centred on its mark, pushed inside 0 … width
// at the ends, and left out when it would still touch its neighbour, so no
// two labels ever overlap.
constexpr double RULER_MIN_PX = 96;
constexpr double RULER_GAP = 12;
std::vector<RulerMark> ruler_marks(const RulerView& v);

}  // namespace morvane::ui
