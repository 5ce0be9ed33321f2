#pragma once
// Trim (IN and OUT), the timeline zoom and the undo history of the cut and
// the adjustments (the adjust column's finished changes are recorded too).
// Drives the timeline and the zoom slider; what the other subjects do about a
// change (playback, the thumbnails, the preview GIF) the window wires to the
// signals below.
#include <QObject>
#include <QString>
#include <vector>

#include "render/grade.h"

class QSlider;

namespace morvane::ui {

struct ClipSession;
class Timeline;

// One step of the cut's history, compared as a whole. `grade` holds the
// adjustments and the crop; whether a crop trims the frame is a standing
// choice, not a step, and is left out (false here).
struct EditState {
    int in_f = 0;
    int out_f = 0;
    double speed = 1.0;
    bool reverse = false;
    render::Grade grade;

    bool operator==(const EditState&) const = default;
};

class TrimHistory : public QObject {
    Q_OBJECT
public:
    static constexpr double ZOOM_STEP = 1.6;
    static constexpr int SLIDER_TOP = 100;  // the zoom slider runs 0 … 100

    TrimHistory(ClipSession& s, Timeline* timeline, QSlider* zoom_slider, QObject* parent = nullptr);

    // Logarithmic mapping between the zoom slider and the timeline's zoom
    // factor, `top` being the timeline's max_zoom: equal slider travel gives
    // equal zoom ratios.
    static int zoom_to_slider(double zoom, double top);
    static double slider_to_zoom(int value, double top);

    // Set IN / Set OUT at the playhead. Landing on the wrong side of the other
    // end starts a new range (to the end of the clip, or from frame 0).
    void mark_in();
    void mark_out();
    // The whole clip selected again.
    void clear_trim();
    // The timeline's handle drags: IN or OUT towards `frame` (a dragged IN
    // stops a frame before OUT, a dragged OUT a frame after IN), and the
    // playhead and the video go with the handle.
    void drag_in(int frame);
    void drag_out(int frame);
    // A range from outside the history (a restored session, a test): kept
    // inside the clip and in order; recorded by nothing.
    void set_range(int in, int out);
    // Any change of the range (continuously during a handle drag).
    void _on_trim_changed();
    void zoom_in();
    void zoom_out();
    void zoom_reset();
    void _on_zoom_slider(int value);
    void _apply_zoom(double zoom);
    // Records the current (IN, OUT, speed, reverse, adjustments) entry; a new
    // clip's history starts afresh.
    void _push_history();
    void _reset_history();
    void undo();
    void redo();

    // What is on screen now, as a history entry.
    EditState _edit_state() const;
    // What the step from `before` to `after` changed, in words for the undo
    // and redo toasts: "IN", "Speed", "Exposure", "Crop", "Adjustments" for
    // several adjustments at once.
    static QString change_name(const EditState& before, const EditState& after);
    const std::vector<EditState>& history() const { return _history; }

    int _hist_i = -1;
    bool _restoring = false;  // an entry is being applied: its side effects record nothing
    bool _syncing = false;    // the zoom slider is being moved by code

signals:
    // The range changed: the preview GIF is stale, the readout must follow.
    void gifChanged();
    // IN or OUT moved (a reverse cache of the old range is of no use).
    void rangeChanged();
    // The timeline's zoom changed (the thumbnails are tiled again).
    void zoomed();
    // An undo or redo put back an entry: its direction and speed are to be
    // shown and played, its adjustments shown, and the playhead goes to its
    // IN (unless the step only changed adjustments). Emitted in this order,
    // each while the entry is being applied.
    void reverseRestored(bool reverse);
    void speedRestored(double speed);
    // The entry's adjustments are in the session's record again (only when
    // they differ from what was there).
    void gradeRestored();
    void seekAsked(int frame);
    // A short message for the user.
    void notice(const QString& text);

private:
    void _apply_state(const EditState& e);
    // The session's range onto the timeline, and what follows a change.
    void _show_range();
    // The playhead to a handle being dragged.
    void _follow(int frame);

    ClipSession& _s;
    Timeline* _timeline;
    QSlider* _zoom_slider;
    std::vector<EditState> _history;
};

}  // namespace morvane::ui
