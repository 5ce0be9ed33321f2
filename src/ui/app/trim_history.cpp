/*
 * Keeps the session's IN and OUT, the timeline's zoom and an undo list of whole edit states in
 * step. The marks and Clear change the session, push the range onto the timeline, record an entry
 * and emit a notice. Handle drags do the same without recording, and they move the playhead along.
 * The history is a vector with a cursor, _hist_i; undo and redo move the cursor and apply the
 * entry under it, with _restoring set so that nothing the applied entry sets off is recorded.
 * Every zoom goes through _apply_zoom, which sets the timeline and then mirrors its factor on the
 * slider.
 */
#include "ui/app/trim_history.h"

#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "settings/i18n.h"
#include "ui/app/session.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/timeline_text.h"

namespace morvane::ui {

using i18n::t;

TrimHistory::TrimHistory(ClipSession& s, Timeline* timeline, QSlider* zoom_slider, QObject* parent)
    : QObject(parent), _s(s), _timeline(timeline), _zoom_slider(zoom_slider) {}

// ---- Zoom mapping ---------------------------------------------------------------------------

int TrimHistory::zoom_to_slider(double zoom, double top) {
    // A top of 1 or less, NaN or infinity gives no usable logarithm base (log 1 is 0), so the
    // slider rests at 0.
    if (!(top > 1) || !std::isfinite(top)) return 0;
    if (!std::isfinite(zoom)) zoom = 1.0;
    // Zooms below 1 count as 1. With top 16, zoom 4 gives log 4 / log 16 × 100 = 50, and zoom 16
    // gives 100.
    const double v = std::log(std::max(1.0, zoom)) / std::log(top) * SLIDER_TOP;
    // A half goes to the even neighbour.
    return static_cast<int>(std::clamp(std::nearbyint(v), 0.0, double(SLIDER_TOP)));
}

double TrimHistory::slider_to_zoom(int value, double top) {
    if (!(top > 1) || !std::isfinite(top)) return 1.0;
    // The inverse of zoom_to_slider: with top 16, value 50 gives 16^0.5 = 4. The value is clamped
    // to 0…100 first, so the factor stays within 1…top.
    return std::pow(top, std::clamp(value, 0, SLIDER_TOP) / double(SLIDER_TOP));
}

// ---- IN, OUT, Clear ---------------------------------------------------------------------------

void TrimHistory::mark_in() {
    if (!_s.open()) return;
    // _push_history reads the session's range, so it has to come after set_in and the redraw.
    _s.set_in(_s.current_frame, true);
    _show_range();
    _push_history();
    emit notice(QStringLiteral("IN  ") + frame_stamp(_s.in_f, _s.fps(), decimal_mark()));
}

void TrimHistory::mark_out() {
    if (!_s.open()) return;
    _s.set_out(_s.current_frame, true);
    _show_range();
    _push_history();
    emit notice(QStringLiteral("OUT  ") + frame_stamp(_s.out_f, _s.fps(), decimal_mark()));
}

void TrimHistory::clear_trim() {
    if (!_s.open()) return;
    // Recorded like a mark, so Clear can be undone; _push_history skips it when the whole clip was
    // already selected.
    _s.reset_range();
    _show_range();
    _push_history();
    emit notice(t("trim.cleared"));
}

void TrimHistory::drag_in(int frame) {
    if (!_s.open()) return;
    // A drag records no history entry; the session's own set_in decides where the handle really
    // stops, and _follow uses that frame.
    _s.set_in(frame);
    _show_range();
    _follow(_s.in_f);
}

void TrimHistory::drag_out(int frame) {
    if (!_s.open()) return;
    _s.set_out(frame);
    _show_range();
    _follow(_s.out_f);
}

void TrimHistory::set_range(int in, int out) {
    // No open-clip check and no history entry; the session's set_range keeps the values inside the
    // clip.
    _s.set_range(in, out);
    _show_range();
}

void TrimHistory::_show_range() {
    if (_timeline) _timeline->set_trim(_s.in_f, _s.out_f);  // repaints, emits nothing
    // Runs on every range change, drags included, so gifChanged and rangeChanged fire continuously
    // while a handle moves.
    _on_trim_changed();
}

void TrimHistory::_follow(int frame) {
    // The video shows the handle's frame; the playhead moves with it at once,
    // before a seek held back by the scrub's pace.
    if (_timeline) _timeline->set_pos(frame);
    emit seekAsked(frame);
}

void TrimHistory::_on_trim_changed() {
    emit gifChanged();
    emit rangeChanged();
}

// ---- Zoom ---------------------------------------------------------------------------------------

void TrimHistory::_apply_zoom(double zoom) {
    // With no clip or no timeline the request is dropped and the slider keeps its value.
    if (!_s.open() || !_timeline) return;
    Timeline& tl = *_timeline;
    tl.set_zoom(zoom, _s.current_frame);
    if (_zoom_slider) {
        _syncing = true;
        const QSignalBlocker block(_zoom_slider);
        // The slider is set from what the timeline now holds, not from `zoom`. The blocker stops
        // valueChanged from reaching _on_zoom_slider, and _syncing guards any path it does not
        // cover.
        _zoom_slider->setValue(zoom_to_slider(tl.zoom(), tl.max_zoom()));
        _syncing = false;
    }
    // The tiles are laid out again for the new step.
    emit zoomed();
}

void TrimHistory::_on_zoom_slider(int value) {
    // A value that code set on the slider is not applied a second time.
    if (_syncing || !_timeline) return;
    _apply_zoom(slider_to_zoom(value, _timeline->max_zoom()));
}

void TrimHistory::zoom_in() {
    // Each step multiplies by 1.6, so three steps in from 1 give about 4.1.
    if (_timeline) _apply_zoom(_timeline->zoom() * ZOOM_STEP);
}

void TrimHistory::zoom_out() {
    if (_timeline) _apply_zoom(_timeline->zoom() / ZOOM_STEP);
}

void TrimHistory::zoom_reset() { _apply_zoom(1.0); }

// ---- History -------------------------------------------------------------------------------------

EditState TrimHistory::_edit_state() const {
    EditState e;
    e.in_f = _s.in_f;
    e.out_f = _s.out_f;
    e.speed = _s.st.speed;
    e.reverse = _s.st.reverse;
    e.grade = _s.grade;
    // Forced to false in every entry, so two states never differ by this choice alone.
    e.grade.trim_to_crop = false;
    return e;
}

QString TrimHistory::change_name(const EditState& before, const EditState& after) {
    QStringList names;
    auto add = [&names](const QString& name) {
        if (!names.contains(name)) names << name;
    };
    // IN and OUT moving together are named once, as the range.
    if (before.in_f != after.in_f && before.out_f != after.out_f)
        add(t("hist.range"));
    else if (before.in_f != after.in_f)
        add(t("hist.in"));
    else if (before.out_f != after.out_f)
        add(t("hist.out"));
    if (before.speed != after.speed) add(t("hist.speed"));
    if (before.reverse != after.reverse) add(t("hist.reverse"));
    // Names at and after this index come from the adjustments loop.
    const qsizetype cut = names.size();
    for (const char* field : render::grade_field_names()) {
        const QString f = QString::fromLatin1(field);
        if (before.grade.value(f) == after.grade.value(f)) continue;
        // The four crop edges are one crop, the two offsets one position;
        // every other field is named by its own row.
        if (f.startsWith(QLatin1String("crop_")))
            add(t("hist.crop"));
        else if (f.startsWith(QLatin1String("off_")))
            add(t("grade.offset"));
        else
            add(t(std::string("grade.") + field));
    }
    // Several adjustment names fold into one word. For example, speed plus two differing grade
    // fields gives "speed, adjustments", while the four crop edges alone stay "crop".
    if (names.size() - cut > 1) {
        names.resize(cut);
        names << t("hist.adjustments");
    }
    return names.join(QStringLiteral(", "));
}

void TrimHistory::_push_history() {
    // An entry being applied, or a closed clip, records nothing.
    if (_restoring || !_s.open()) return;
    const EditState e = _edit_state();
    // A click that changed nothing adds nothing.
    if (!_history.empty() && _hist_i >= 0 && _history[size_t(_hist_i)] == e) return;
    // A change after undos drops the redo branch.
    _history.resize(size_t(_hist_i + 1));
    // For example, with 5 entries and _hist_i 2 after two undos, a new state cuts the list to 3
    // and appends one, leaving 4 entries with _hist_i at 3.
    _history.push_back(e);
    _hist_i = int(_history.size()) - 1;
}

void TrimHistory::_reset_history() {
    _history.clear();
    // With no clip the list is empty and _hist_i is -1; otherwise the single baseline entry sits
    // at 0, and undo has nothing to go back to.
    if (_s.open()) _history.push_back(_edit_state());
    _hist_i = int(_history.size()) - 1;
}

void TrimHistory::undo() {
    // Index 0 is the baseline, so it can never be undone.
    if (_hist_i <= 0) {
        emit notice(t("msg.no_undo"));
        return;
    }
    // The name is taken before the cursor moves, from the step that is being taken back.
    const QString what = change_name(_history[size_t(_hist_i - 1)], _history[size_t(_hist_i)]);
    --_hist_i;
    _apply_state(_history[size_t(_hist_i)]);
    emit notice(what.isEmpty() ? t("msg.undone") : t("msg.undone_what", {{"what", what}}));
}

void TrimHistory::redo() {
    if (_hist_i >= int(_history.size()) - 1) {
        emit notice(t("msg.no_redo"));
        return;
    }
    // The step named is the one being replayed, from the current entry to the next.
    const QString what = change_name(_history[size_t(_hist_i)], _history[size_t(_hist_i + 1)]);
    ++_hist_i;
    _apply_state(_history[size_t(_hist_i)]);
    emit notice(what.isEmpty() ? t("msg.redone") : t("msg.redone_what", {{"what", what}}));
}

void TrimHistory::_apply_state(const EditState& e) {
    // Cleared on every way out, a throw included.
    struct Restoring {
        bool& flag;
        explicit Restoring(bool& f) : flag(f) { flag = true; }
        ~Restoring() { flag = false; }
    } restoring(_restoring);
    // An adjustment's step leaves the playhead on the frame being looked at.
    const EditState now = _edit_state();
    // Only a change of range, speed or direction moves the playhead; an adjustment-only step
    // leaves it alone.
    const bool cut = now.in_f != e.in_f || now.out_f != e.out_f || now.speed != e.speed || now.reverse != e.reverse;

    // For example, with total 100 (last 99), an entry with IN 10 and OUT 5 becomes 10 and 11. With
    // total 0 both become 0.
    const int last = std::max(0, _s.total - 1);
    const int in = std::clamp(e.in_f, 0, last);
    const int out = std::min(std::max(in + 1, std::min(e.out_f, last)), last);
    // Written straight into the session, bypassing set_in and set_out, so no new range is started.
    _s.in_f = in;
    _s.out_f = out;
    if (_timeline) _timeline->set_trim(in, out);  // repaints, emits nothing

    // The reverse toggle's own handler restarts a running playback in the new direction.
    emit reverseRestored(e.reverse);
    _s.st.reverse = e.reverse;
    // st.speed is not written here; the entry's speed reaches the rest of the program only through
    // this signal.
    emit speedRestored(e.speed);
    // The adjustments and the crop; the trim choice stays as it is.
    render::Grade grade = e.grade;
    // The session's current trim choice is carried over, so comparing against the session sees
    // only the adjustments and the crop.
    grade.trim_to_crop = _s.grade.trim_to_crop;
    if (grade != _s.grade) {
        _s.grade = grade;
        emit gradeRestored();
    }

    emit gifChanged();
    emit rangeChanged();
    // The seek goes to the clamped IN, not to the entry's raw value.
    if (cut) emit seekAsked(in);
}

}  // namespace morvane::ui
