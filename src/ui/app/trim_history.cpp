#include "ui/app/trim_history.h"

#include "ui/app/session.h"

namespace morvane::ui {

TrimHistory::TrimHistory(ClipSession& s, WindowParts& p, QObject* parent) : QObject(parent), _s(s), _p(p) {}

void TrimHistory::mark_in() {}
void TrimHistory::mark_out() {}
void TrimHistory::clear_trim() {}
void TrimHistory::_on_trim_changed() {}
void TrimHistory::zoom_in() {}
void TrimHistory::zoom_out() {}
void TrimHistory::zoom_reset() {}
void TrimHistory::_on_zoom_slider(int) {}
void TrimHistory::_push_history() {}
void TrimHistory::_reset_history() {}
void TrimHistory::undo() {}
void TrimHistory::redo() {}

}  // namespace morvane::ui
