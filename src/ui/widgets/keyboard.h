#pragma once
// Keyboard access to a window's controls: the order Tab walks, which controls
// take the focus only from the keyboard, and accessible names for controls
// that were given none.
#include <QString>
#include <vector>

class QWidget;

namespace morvane::ui {

// True for a widget a person works with: buttons, tick boxes, sliders,
// choosers, text fields (a chooser's own text field counts as the chooser),
// and any other widget that takes the focus from Tab. Scroll bars are not.
bool is_control(const QWidget* w);

// Tab walks `chain` in its order (null entries are skipped); widgets not in
// it keep their places after the last one.
void set_tab_order(const std::vector<QWidget*>& chain);

// Buttons, tick boxes, sliders and choosers below `root` take the focus from
// Tab only, never from a click, so that the keyboard stays with the window's
// keys after the pointer used one; text fields keep taking it from a click.
// Scroll areas take no focus at all.
void keyboard_focus_only(QWidget* root);

// Every control below `root` without an accessible name gets one from its
// own text, else from its tooltip without the key hint at its end ("Play /
// pause  (Space)" names "Play / pause"). Controls with neither are left for
// their owner to name.
void name_controls(QWidget* root);

// The name name_controls would give `tip`: the text before a trailing
// "  (...)" key hint, trimmed.
QString name_from_tip(const QString& tip);

}  // namespace morvane::ui
