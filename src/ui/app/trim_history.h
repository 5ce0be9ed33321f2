#pragma once
// Trim (IN and OUT), the timeline zoom and the undo history of the cut.
#include <QObject>

#include "ui/app/parts.h"

namespace morvane::ui {

struct ClipSession;

class TrimHistory : public QObject {
    Q_OBJECT
public:
    static constexpr double ZOOM_STEP = 1.6;

    TrimHistory(ClipSession& s, WindowParts& p, QObject* parent = nullptr);

    void mark_in();
    void mark_out();
    void clear_trim();
    void _on_trim_changed();
    void zoom_in();
    void zoom_out();
    void zoom_reset();
    void _on_zoom_slider(int value);
    // Records the current (IN, OUT, speed, reverse) entry; a new clip's
    // history starts afresh.
    void _push_history();
    void _reset_history();
    void undo();
    void redo();

    int _hist_i = -1;
    bool _restoring = false;

signals:
    // The range changed: the preview GIF is stale, the readout must follow.
    void gifChanged();

private:
    ClipSession& _s;
    WindowParts& _p;
};

}  // namespace morvane::ui
