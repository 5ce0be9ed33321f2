#pragma once
// The adjust column: light, colour, transform and crop controls bound by name
// to the open clip's adjustment record, the crop drag on the video view, the
// reset button and the output-size line. Every change runs one step
// (_grade_changed): the controls follow the record, and a 16 ms timer hands the
// record to the view and reports gifChanged once for a burst of changes.
//
// A finished change (a slider or number box let go, a typed value, a reset,
// the end of a crop drag) is reported as editCommitted, one step of the undo
// history. The "Trim the GIF to the crop" box (the setting crop_trim) decides
// whether a crop shapes the GIF's frame; whenever the picture the GIF frames
// changes shape, pictureChanged says so (the export size follows it).
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <map>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace morvane::ui {

struct ClipSession;
class ScrubEdit;
class VideoView;
class SliderRow;
class TapLabel;

// One slider row of the column.
struct GradeRow {
    const char* field;      // Grade field name
    const char* label_key;  // message key of the label
    int lower;
    int upper;
    bool bipolar;
};

// The rows of the light and colour cards, in order.
extern const GradeRow GRADE_ROWS[7];

class AdjustColumn : public QFrame {
    Q_OBJECT
public:
    static constexpr int REDRAW_MS = 16;  // delay of the redraw after a change
    static constexpr int MIN_W = 416;     // the right-hand column's width

    AdjustColumn(ClipSession& s, VideoView* view, QWidget* parent = nullptr);

    // Show or hide the column (hiding leaves crop mode first).
    void _toggle_grade(bool on);
    // Stores a whole-number value into a field and runs the change step.
    void _grade_set(const QString& field, double value);
    // The named fields back to their defaults, then the change step.
    void _grade_reset_one(const QStringList& fields);
    // Everything back to neutral, crop dragging off, a toast.
    void reset_grade();
    // A clip was opened: neutral record and crop dragging off when anything
    // was adjusted, without a toast. Answers whether anything was reset.
    bool reset_for_load();
    // The one step after every change of the record.
    void _grade_changed();
    // The delayed redraw: the record to the view, gifChanged.
    void _grade_ve();
    // Controls follow the record without emitting anything of their own.
    void _sync_grade();
    // A slider or number box taken hold of (true) or let go (false).
    void _grade_keo(bool holding);
    void _toggle_crop_drag(bool on);
    void _crop_dragged();
    void _crop_closed(bool keep);
    // The crop box was let go after a drag on the view: one history step.
    void _crop_released();
    // The trim box: remembered, and the record's trim_to_crop follows it.
    void _on_trim_toggled(bool on);
    // The undo history put another record in place: controls, the view and
    // the GIF follow at once.
    void _grade_restored();

    // True when the record is not neutral (the reset button shows).
    bool adjusted() const;
    bool redraw_pending() const { return _redraw.isActive(); }

    // ---- controls, reachable by the window, the menus and tests
    std::map<QString, SliderRow*> rows;       // slider rows by field
    std::map<QString, ScrubEdit*> pos_boxes;  // "off_x", "off_y"
    TapLabel* pos_label = nullptr;
    QCheckBox* chk_crop = nullptr;
    QCheckBox* chk_trim = nullptr;
    QPushButton* reset_btn = nullptr;
    QLabel* out_size = nullptr;
    QScrollArea* scroll = nullptr;

signals:
    // The GIF the export would make has changed (the preview GIF is stale).
    void gifChanged();
    // The record went from neutral to adjusted or back (the reset menu item).
    void adjustedChanged(bool adjusted);
    // The crop-drag check box changed (the crop-drag menu item follows it).
    void cropDragChanged(bool on);
    // The column is to be shown (true) or hidden among the right-hand layers.
    void shownChanged(bool on);
    // A short message for the user.
    void notice(const QString& text);
    // A change is finished: the history records the record as it is now.
    void editCommitted();
    // The picture the GIF frames changed shape: a trimmed crop moved, or
    // trimming was switched with a crop in place.
    void pictureChanged();

private:
    void _build_grade_panel();
    // Emits pictureChanged when the picture's shape differs from the last one seen.
    void _check_picture();
    // A change made while nothing is held is finished at once.
    void _commit_unless_held();

    ClipSession& _s;
    VideoView* _view;
    QTimer _redraw;
    bool _was_adjusted = false;
    bool _holding = false;             // a slider or number box is held
    std::array<double, 4> _picture{};  // the last picture shape seen (_check_picture)
};

}  // namespace morvane::ui
