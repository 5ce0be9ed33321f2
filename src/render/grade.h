#pragma once
// The adjustment record and the one renderer that applies it. The preview, the
// full-size frame capture and every frame of a graded export go through
// `render`, so a setting looks the same everywhere.
//
// `render` works in two stages: geometry (crop window, rotation, zoom, offset,
// scaling to the output size) painted with QPainter onto a new image, then
// colour on the pixels of the result (three 256-entry lookup tables for the
// tone and balance controls, plus a per-pixel saturation mix).
#include <QImage>
#include <QString>
#include <array>
#include <utility>

namespace morvane::render {

// Strength constants of the colour maths.
inline constexpr float GRADE_EV = 1.5f;     // stops at full exposure
inline constexpr float GRADE_TONE = 0.35f;  // highlight and shadow strength
inline constexpr float GRADE_TEMP = 0.25f;  // temperature strength
inline constexpr float GRADE_TINT = 0.2f;   // tint strength

// Number of fields of a Grade, and their names in field order.
inline constexpr int GRADE_FIELDS = 15;
const std::array<const char*, GRADE_FIELDS>& grade_field_names();

// The user's adjustments. All zeros (and zoom 100) mean nothing is adjusted.
// A plain value: copying it gives an independent record.
//
// `trim_to_crop` is no adjustment but how a crop shapes the GIF: off, the
// frame keeps the source's shape and the cropped-away parts turn black; on,
// the frame is the crop window itself, so the picture the GIF frames (and
// sizes are chosen on) is the crop (picture_size). It survives reset().
struct Grade {
    int exposure = 0;     // -100..100, gain 2^(exposure/100 * 1.5)
    int contrast = 0;     // -100..100, slope 1 + contrast/100 about mid-grey
    int highlight = 0;    // -100..100, upper half of the tone range
    int shadow = 0;       // -100..100, lower half of the tone range
    int temp = 0;         // -100..100, positive is warmer
    int tint = 0;         // -100..100, positive is magenta
    int saturation = 0;   // -100..100, -100 gives grey
    int zoom = 100;       // 25..400, percent
    int off_x = 0;        // -100..100, percent of the source width
    int off_y = 0;        // -100..100, percent of the source height
    int rotate = 0;       // -180..180 degrees, positive turns clockwise on screen
    double crop_l = 0.0;  // 0..95, percent of the source width removed at the left
    double crop_r = 0.0;
    double crop_t = 0.0;  // percent of the source height removed at the top
    double crop_b = 0.0;
    bool trim_to_crop = false;

    // The fields in field order, then whether the frame is trimmed (trims()).
    using Key = std::array<double, GRADE_FIELDS + 1>;

    // Every field back to its default; trim_to_crop is kept.
    void reset();
    // The default value of the named field; 0 for a name that is no field.
    // (`default` is a C++ keyword, hence the underscore.)
    static double default_(const QString& name);
    // An independent record with the same values.
    Grade copy() const;
    // All field values in field order, then trims() as 1 or 0: equal keys
    // mean the same picture.
    Key key() const;

    // Field access by name, for controls bound to a field name. `value` of a
    // name that is no field is 0; `set` of such a name does nothing and
    // answers false. Integer fields take the value to the nearest whole number.
    double value(const QString& name) const;
    bool set(const QString& name, double v);

    struct Box {
        double x = 0, y = 0, w = 1, h = 1;
    };
    // The crop window as fractions of the source (0..1); never empty.
    Box crop_box() const;
    // The inverse of crop_box, used when the crop box is dragged on the preview.
    void set_crop_box(double x, double y, double w, double h);
    // Output size for an export size: always the same size. The export size
    // is chosen on picture_size, so with a trimmed crop it already has the
    // crop's shape; without, a crop blacks out the removed parts.
    std::pair<int, int> out_size(int w, int h) const { return {w, h}; }
    // The frame is the crop window: trimming is on and something is cropped.
    bool trims() const { return trim_to_crop && !flat_crop(); }
    // The picture the GIF frames, for a source of src_w x src_h: the crop
    // window in source pixels when trims(), else the source itself. Sizes
    // (presets, steps, the typed sides' shape) are worked out on it.
    std::pair<int, int> picture_size(int src_w, int src_h) const;

    bool flat_colour() const;
    bool flat_crop() const;
    bool flat_geom() const;
    bool flat() const { return flat_colour() && flat_geom(); }

    friend bool operator==(const Grade&, const Grade&) = default;
};

// The adjusted image. out_w/out_h of 0 (or less) mean the picture's size at
// the source's scale (picture_size: the source, or a trimmed crop). A flat
// record answers the input image itself, unchanged and not resized. The input
// is never modified. Safe to call from any thread.
QImage render(const QImage& image, const Grade& grade, int out_w = 0, int out_h = 0);
// The geometry stage alone: answers the input itself when the geometry is flat
// and the output size is the source size; otherwise a new Format_RGB32 image.
// With trims() the output frame is the crop window: the picture is laid out
// as in the whole frame and only the window's part is painted.
QImage paint_geom(const QImage& image, const Grade& grade, int out_w = 0, int out_h = 0);
// The colour stage alone: answers the input itself when the colour is flat;
// otherwise a recoloured Format_RGB32 copy.
QImage paint_colour(const QImage& image, const Grade& grade);

}  // namespace morvane::render
