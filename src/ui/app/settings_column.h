#pragma once
// The export settings column: the preset cards, the size chooser and fields,
// the frame-rate and quality rows, the readout of what the IN/OUT range will
// produce, and the foot with Copy GIF, Export GIF and Board.
//
// The column owns the window's `st` and `preset_key` (kept in the session) and
// keeps every control in step with them both ways. While it writes into its
// own controls `_syncing` is set and every change handler returns at once, so
// no programmatic change is taken for a user edit. A user edit that shapes the
// GIF emits gifChanged(), which the window wires to the export flow's preview
// invalidation; the flow's answer (previewChanged) comes back to
// set_preview_bytes, which refreshes the readout once. GUI thread only.
#include <QFrame>
#include <QString>
#include <array>
#include <map>
#include <vector>

#include "render/encoder.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QScrollArea;

namespace morvane::ui {

struct ClipSession;
class HopChon;
class Timeline;
class VideoView;
class KeyButton;
class ONhap;
class SliderRow;
class ThanhChay;

// One preset as a card: its title over its spec text. A press picks it,
// unless the card is unavailable ("off").
class PresetCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int BOX_H = 68;

    // `position`: the card's 1-based place in the row (shown in the tooltip).
    PresetCard(const render::Preset& preset, int position, QWidget* parent = nullptr);

    void set_on(bool on);
    void set_off(bool off);
    bool is_on() const { return _on; }
    bool is_off() const { return _off; }
    const render::Preset& preset() const { return _preset; }

signals:
    void picked(const QString& key);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    void _restyle();
    static bool picks(const QKeyEvent* e);

    render::Preset _preset;
    bool _on = false;
    bool _off = false;
};

class SettingsColumn : public QFrame {
    Q_OBJECT
public:
    // Output heights offered by the size chooser, in its order.
    static constexpr std::array<int, 6> DIM_STEPS{2160, 1440, 1080, 720, 480, 360};
    static constexpr int MIN_W = 416;  // the right column's width
    static constexpr int SIDE_MIN = 2;
    static constexpr int SIDE_MAX = 20000;

    // Message key of a size step's title (DIM_PRESET), or nullptr when the
    // step has none.
    static const char* dim_title_key(int step);
    // Plays offered by the loop row after "Forever".
    static constexpr std::array<int, 5> LOOP_PLAYS{1, 2, 3, 5, 10};
    // The loop count a GIF of `plays` plays writes (0: forever, which is
    // also what 0 plays means; one play writes no loop block, -1), and back.
    static int loop_for_plays(int plays);
    static int plays_for_loop(int loop);
    // Limits (MB) offered by the "Fit under" row after "Off".
    static constexpr std::array<int, 4> FIT_LIMITS_MB{8, 10, 25, 50};

    // The chooser's text for a step on a source of `src_w`×`src_h`.
    static QString dim_item_text(int step, int src_w, int src_h);

    SettingsColumn(ClipSession& s, Timeline* timeline, VideoView* view, QWidget* parent = nullptr);

    // The setting default_preset when it names a preset, else the last preset.
    static QString _preset_default();
    void _pick_preset(const QString& key);
    void _clear_preset();
    void _fill_dim_combo();
    void _sync_controls();
    void _sync_readout();
    // The foot buttons' running form (Copy GIF turned Cancel) or their rest.
    void _dat_nut_chay(bool running);
    // Long work outside an export (an update's download, the reverse cache's
    // build) on the foot's progress bar at `percent` (0-100). The foot has no
    // text line, so `label` goes to the status chip: busy while shown; once
    // hidden, the chip says `label` as done, or goes when it is empty.
    void show_progress(bool shown, int percent, const QString& label);
    void _ve_lai_khung_xem();
    // The export flow's state: a render runs (the foot's running form; its
    // end hides the progress bar), the preview GIF is fresh with this many
    // bytes (or stale, -1). Each refreshes the readout.
    void set_busy(bool busy);
    void set_preview_bytes(qint64 bytes);
    // The size measured on the picture for the stale preview, or -1 while
    // none is in (the formula's "~" figure shows then).
    void set_estimate_bytes(qint64 bytes);
    // The last fitted export's note under the readout (empty hides it).
    void show_fit(const QString& text);

    // The picture the GIF frames changed shape (a trimmed crop moved, or
    // trimming was switched): the chooser is rebuilt on it and the current
    // choice (preset, step or typed width) is taken again on the new shape.
    void _on_picture_changed();
    void _on_dim_combo(int index);
    void _on_size_typed(const QString& which);
    void _on_fps_slider(int index);
    void _on_quality_slider(int value);
    // The "Best quality" box: the encoder path, remembered in the settings.
    void _on_best_toggled(bool on);
    // The loop row (item data: plays, 0 forever) and the Bounce box; both
    // remembered in the settings.
    void _on_loop_combo(int index);
    void _on_bounce_toggled(bool on);
    // The "Fit under" row: an item picked, or a typed size (read as
    // render::parse_size_limit reads it); remembered as "fit_limit_mb", 0 off.
    void _on_fit_combo(int index);
    void _on_fit_typed();

    bool syncing() const { return _syncing; }

    // Widgets, for the window's wiring and for tests.
    std::vector<PresetCard*> cards;
    HopChon* dim_combo = nullptr;
    ONhap* w_edit = nullptr;
    ONhap* h_edit = nullptr;
    QLabel* size_note = nullptr;  // under the fields: a typed side the GIF could not keep as typed
    SliderRow* fps_row = nullptr;
    SliderRow* q_row = nullptr;
    QCheckBox* chk_best = nullptr;
    HopChon* loop_combo = nullptr;
    QCheckBox* chk_bounce = nullptr;
    HopChon* fit_combo = nullptr;
    QLabel* fit_note = nullptr;
    std::map<QString, QLabel*> readout;  // "range", "dur", "speed", "est"
    ThanhChay* foot_bar = nullptr;
    KeyButton* btn_copy = nullptr;
    KeyButton* btn_export = nullptr;
    KeyButton* btn_board = nullptr;

signals:
    // A user edit changed what the GIF will be.
    void gifChanged();
    // The readout was refreshed: the export size may be new (the adjust
    // column's output-size line follows it).
    void readoutSynced();
    // The status chip's text and tone for long work on the foot's bar.
    void status(const QString& text, const QString& tone);

private:
    QWidget* _build_content();
    // The readout and the buttons sit in the foot, under the scrolling
    // settings, so that no layer above or below pushes them out of sight.
    QWidget* _build_readout();
    QWidget* _build_foot();
    KeyButton* _foot_button(const QString& kind, const QString& text, bool primary, const QString& hint);
    void _after_edit(bool repaint_view, bool sync_controls);
    // The picture sizes are chosen on: the source, or its trimmed crop
    // (render::Grade::picture_size); 0 x 0 without a clip.
    std::pair<int, int> _picture() const;
    // st's size for a chooser step (-1: the picture's own height), never
    // above the picture.
    void _size_for_step(int step);
    void _set_copy_rest();
    // Selects the loop row's item for `st.loop`, adding one for a count the
    // list does not offer. Call with the syncing flag set.
    void _select_loop();
    // Shows the stored limit in the "Fit under" row.
    void _select_fit();

    ClipSession& _s;
    Timeline* _timeline;
    VideoView* _view;
    bool _busy = false;           // a render runs (set_busy)
    qint64 _preview_bytes = -1;   // the fresh preview GIF's size, or -1 (set_preview_bytes)
    qint64 _measured_bytes = -1;  // the measured estimate, or -1 (set_estimate_bytes)
    void _sync_size_warning(qint64 bytes);
    bool _syncing = false;
    QString _copy_hint;
};

}  // namespace morvane::ui
