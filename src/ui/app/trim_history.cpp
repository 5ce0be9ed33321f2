#include "ui/app/trim_history.h"

#include "ui/app/session.h"

namespace morvane::ui {

TrimHistory::TrimHistory(ClipSession& s, WindowParts& p, QObject* parent) : QObject(parent), _s(s), _p(p) {}

void TrimHistory::set_in() {}
void TrimHistory::set_out() {}
void TrimHistory::clear_trim() {}
void TrimHistory::_on_trim_changed() {}
void TrimHistory::zoom_fit() {}
void TrimHistory::zoom_by(double) {}
void TrimHistory::zoom_slider(int) {}
void TrimHistory::undo() {}
void TrimHistory::redo() {}

}  // namespace morvane::ui
