// The adjust column in the real window: controls bound to the clip's
// adjustment record, the coalesced redraw, fast mode while held, the reset
// paths, crop dragging on the view, the output-size line, and a GIF of an
// adjusted range that looks like the paused preview.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>

#include "media/media.h"
#include "render/encoder.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/app/adjust_column.h"
#include "ui/app/overlays.h"
#include "ui/app/settings_column.h"
#include "ui/widgets/value_controls.h"
#include "window_support.h"

namespace {

using namespace morvane;
using app_test::WindowTest;
using i18n::t;
using widgets_test::drag_to;
using widgets_test::press;
using widgets_test::release;

double mean_grey(const QImage& img) {
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) sum += g.constScanLine(y)[x];
    return sum / std::max(1, g.width() * g.height());
}

class AdjustTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        chrome().grade_toggle->setChecked(true);
        QCoreApplication::processEvents();
        adj = &w->adjust_column();
        ASSERT_NE(adj, nullptr);
        view = w->video_view();
    }
    // The trim box is a remembered choice: every test starts from its default.
    void TearDown() override {
        settings::set("crop_trim", true);
        WindowTest::TearDown();
    }
    ui::ClipSession& s() { return w->session(); }

    // A clip opened by hand: probed, its frame `index` on the view, export
    // size `ew` x `eh`.
    void open_clip(const QString& path, int index, int ew, int eh) {
        s().info = media::probe(path);
        s().pts = media::probe_pts(path);
        s().view_pts = s().pts;
        s().total = static_cast<int>(s().pts.size());
        s().current_frame = index;
        s().st.width = ew;
        s().st.height = eh;
        s().st.fps = s().info->fps;
        const auto frame = media::frame_image(path, s().pts, index, s().info->fps);
        ASSERT_TRUE(frame.has_value());
        view->set_image(*frame);
        adj->_sync_grade();
    }
    // Types `text` over the box's text and presses Return, as a user does.
    void type_into(ui::ScrubEdit* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Lets the 16 ms redraw run.
    void settle() {
        ASSERT_TRUE(fixtures::wait_until([&] { return !adj->redraw_pending(); }, 5000));
        QCoreApplication::processEvents();
    }
    void scrub(ui::ScrubEdit* box, int dx) {
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        press(box, at);
        for (int x = 1; x <= std::abs(dx); ++x) drag_to(box, at + QPointF(dx > 0 ? x : -x, 0));
    }
    void end_scrub(ui::ScrubEdit* box, int dx) { release(box, QPointF(box->width() / 2.0 + dx, box->height() / 2.0)); }

    ui::AdjustColumn* adj = nullptr;
    ui::VideoView* view = nullptr;
};

// ---- Structure ------------------------------------------------------------------------------------

TEST_F(AdjustTest, RowsAreBoundToTheirFieldsWithTheirRanges) {
    struct Row {
        const char* field;
        const char* key;
        int lower, upper;
        double step;
        bool bipolar;
    };
    const Row rows[] = {
        {"exposure", "grade.exposure", -100, 100, 0.5, true},
        {"contrast", "grade.contrast", -100, 100, 0.5, true},
        {"highlight", "grade.highlight", -100, 100, 0.5, true},
        {"shadow", "grade.shadow", -100, 100, 0.5, true},
        {"temp", "grade.temp", -100, 100, 0.5, true},
        {"tint", "grade.tint", -100, 100, 0.5, true},
        {"saturation", "grade.saturation", -100, 100, 0.5, true},
        {"zoom", "grade.zoom", 25, 400, 1.0, false},
        {"rotate", "grade.rotate", -180, 180, 1.0, true},
        {"crop_l", "grade.crop_left", 0, 95, 0.5, false},
        {"crop_r", "grade.crop_right", 0, 95, 0.5, false},
        {"crop_t", "grade.crop_top", 0, 95, 0.5, false},
        {"crop_b", "grade.crop_bottom", 0, 95, 0.5, false},
    };
    ASSERT_EQ(adj->rows.size(), std::size(rows));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.field);
        ui::SliderRow* row = adj->rows.at(QString::fromLatin1(r.field));
        EXPECT_EQ(row->lbl->text(), t(r.key) + QLatin1Char(':'));
        EXPECT_EQ(row->slider->minimum(), r.lower);
        EXPECT_EQ(row->slider->maximum(), r.upper);
        EXPECT_EQ(row->edit->step(), r.step);
        EXPECT_EQ(qobject_cast<ui::BiSlider*>(row->slider) != nullptr, r.bipolar);
        EXPECT_NE(qobject_cast<ui::TapLabel*>(row->lbl), nullptr);
    }
    // Zoom starts at 100, everything else at 0.
    EXPECT_EQ(adj->rows.at(QStringLiteral("zoom"))->slider->value(), 100);
    EXPECT_EQ(adj->rows.at(QStringLiteral("zoom"))->edit->text(), QStringLiteral("100"));
    EXPECT_EQ(adj->pos_boxes.size(), 2u);
    EXPECT_EQ(adj->objectName(), QStringLiteral("Sidebar"));
    EXPECT_GE(adj->minimumWidth(), 416);
    EXPECT_FALSE(adj->reset_btn->isVisible());
    EXPECT_TRUE(adj->out_size->text().isEmpty());
}

// ---- One change step ------------------------------------------------------------------------------

TEST_F(AdjustTest, ABurstOfChangesRedrawsOnceAndMarksTheGifStaleOnce) {
    QSignalSpy gif(adj, &ui::AdjustColumn::gifChanged);
    ui::SliderRow* exposure = adj->rows.at(QStringLiteral("exposure"));
    for (int v : {10, 20, 30, 40}) exposure->slider->setValue(v);  // as a drag would
    adj->pos_boxes.at(QStringLiteral("off_x"))->set_value(12);
    emit adj->pos_boxes.at(QStringLiteral("off_x"))->edited(12);
    EXPECT_EQ(s().grade.exposure, 40);
    EXPECT_EQ(s().grade.off_x, 12);
    // The view waits for the redraw, and so does the stale mark.
    EXPECT_EQ(view->grade().exposure, 0);
    EXPECT_EQ(gif.count(), 0);
    settle();
    EXPECT_EQ(view->grade(), s().grade);
    EXPECT_EQ(gif.count(), 1);
    // A later change marks it stale again (the next Copy renders again).
    exposure->slider->setValue(41);
    settle();
    EXPECT_EQ(gif.count(), 2);
}

TEST_F(AdjustTest, TypedValuesAreClampedAndRoundedIntoTheRecord) {
    struct Case {
        const char* field;
        const char* typed;
        double stored;
    };
    for (const Case& c : {Case{"zoom", "1000", 400}, Case{"zoom", "12", 25}, Case{"contrast", "12,5", 12},
                          Case{"crop_t", "33,5", 34}, Case{"rotate", "-181", -180}}) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        ui::ScrubEdit* box = adj->rows.at(QString::fromLatin1(c.field))->edit;
        type_into(box, QString::fromUtf8(c.typed));
        EXPECT_EQ(s().grade.value(QString::fromLatin1(c.field)), c.stored);
        EXPECT_EQ(adj->rows.at(QString::fromLatin1(c.field))->slider->value(), static_cast<int>(c.stored));
    }
}

// Scrubbing a row's box changes the field by dx times the row's step, and
// holds the view in fast mode until the release.
TEST_F(AdjustTest, ScrubbingARowBoxStepsByItsRangeAndHoldsFastMode) {
    struct Case {
        const char* field;
        int dx;
        double from;
        double expect;
    };
    for (const Case& c : {Case{"zoom", 10, 100, 110}, Case{"crop_l", 10, 20, 25}, Case{"exposure", -10, 0, -5},
                          Case{"rotate", 10, 0, 10}}) {
        SCOPED_TRACE(c.field);
        const QString field = QString::fromLatin1(c.field);
        adj->_grade_set(field, c.from);
        ui::ScrubEdit* box = adj->rows.at(field)->edit;
        scrub(box, c.dx);
        EXPECT_TRUE(view->nhanh());
        EXPECT_EQ(s().grade.value(field), c.expect);
        EXPECT_EQ(adj->rows.at(field)->slider->value(), static_cast<int>(c.expect));
        end_scrub(box, c.dx);
        EXPECT_FALSE(view->nhanh());
    }
}

TEST_F(AdjustTest, PositionBoxesScrubWithoutFastMode) {
    ui::ScrubEdit* box = adj->pos_boxes.at(QStringLiteral("off_y"));
    scrub(box, -20);
    EXPECT_FALSE(view->nhanh());
    EXPECT_EQ(s().grade.off_y, -10);
    end_scrub(box, -20);
    EXPECT_EQ(s().grade.off_y, -10);
}

// A slider drag repaints the paused preview at the small size while held and
// at full size after the release.
TEST_F(AdjustTest, HoldingTheExposureSliderRepaintsTheFastPreviewThenTheSharpOne) {
    open_clip(fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")), 5, 1080, 720);
    const QImage before = view->image();
    ASSERT_EQ(before.width(), 1080);
    QSlider* slider = adj->rows.at(QStringLiteral("exposure"))->slider;
    emit slider->sliderPressed();
    EXPECT_TRUE(view->nhanh());
    slider->setValue(60);
    settle();
    EXPECT_LE(view->image().width(), ui::VideoView::XEM_NHANH);
    EXPECT_GT(mean_grey(view->image()), mean_grey(before) + 10);
    emit slider->sliderReleased();
    EXPECT_FALSE(view->nhanh());
    EXPECT_EQ(view->image().width(), 1080);
    EXPECT_GT(mean_grey(view->image()), mean_grey(before) + 10);
}

// ---- Resets -----------------------------------------------------------------------------------------

TEST_F(AdjustTest, LabelDoubleClickResetsOnlyItsOwnFields) {
    struct Case {
        const char* label;  // row field, or "position"
        std::vector<const char*> reset;
    };
    const Case cases[] = {
        {"saturation", {"saturation"}},
        {"zoom", {"zoom"}},
        {"crop_b", {"crop_b"}},
        {"position", {"off_x", "off_y"}},
    };
    const std::vector<std::pair<const char*, double>> set{{"exposure", 30}, {"saturation", 40}, {"zoom", 150},
                                                          {"off_x", 20},    {"off_y", -10},     {"crop_b", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& [f, v] : set) adj->_grade_set(QString::fromLatin1(f), v);
        QWidget* label = std::string(c.label) == "position" ? static_cast<QWidget*>(adj->pos_label)
                                                            : adj->rows.at(QString::fromLatin1(c.label))->lbl;
        QTest::mouseDClick(label, Qt::LeftButton);
        for (const auto& [f, v] : set) {
            const bool was_reset = std::find_if(c.reset.begin(), c.reset.end(),
                                                [&](const char* r) { return std::string(r) == f; }) != c.reset.end();
            EXPECT_EQ(s().grade.value(QString::fromLatin1(f)),
                      was_reset ? render::Grade::default_(QString::fromLatin1(f)) : v)
                << f;
        }
    }
}

TEST_F(AdjustTest, ResetButtonShowsExactlyWhileSomethingIsAdjusted) {
    QSignalSpy adjusted(adj, &ui::AdjustColumn::adjustedChanged);
    EXPECT_FALSE(adj->reset_btn->isVisible());
    ui::SliderRow* zoom = adj->rows.at(QStringLiteral("zoom"));
    zoom->slider->setValue(120);
    EXPECT_TRUE(adj->reset_btn->isVisible());
    ASSERT_EQ(adjusted.count(), 1);
    EXPECT_TRUE(adjusted.at(0).at(0).toBool());
    // Typing 100 back hides it again.
    type_into(zoom->edit, QStringLiteral("100"));
    EXPECT_FALSE(adj->reset_btn->isVisible());
    ASSERT_EQ(adjusted.count(), 2);
    EXPECT_FALSE(adjusted.at(1).at(0).toBool());
    // A crop alone counts as adjusted.
    adj->_grade_set(QStringLiteral("crop_r"), 10);
    EXPECT_TRUE(adj->reset_btn->isVisible());
}

TEST_F(AdjustTest, ResetButtonResetsEverythingLeavesCropModeAndSaysSo) {
    open_clip(fixtures::media(QStringLiteral("h264_480x360_1s.mp4")), 0, 480, 360);
    for (const char* f : {"exposure", "tint", "rotate", "crop_l", "off_x"}) adj->_grade_set(QString::fromLatin1(f), 20);
    adj->chk_crop->setChecked(true);
    ASSERT_TRUE(view->crop_mode());
    QSignalSpy gif(adj, &ui::AdjustColumn::gifChanged);
    QTest::mouseClick(adj->reset_btn, Qt::LeftButton);
    // Neutral; the trim choice is no adjustment and stays.
    render::Grade neutral;
    neutral.trim_to_crop = adj->chk_trim->isChecked();
    EXPECT_EQ(s().grade, neutral);
    EXPECT_FALSE(adj->chk_crop->isChecked());
    EXPECT_FALSE(view->crop_mode());
    EXPECT_FALSE(adj->reset_btn->isVisible());
    EXPECT_EQ(w->overlays().toast_label()->text(), t("grade.was_reset"));
    settle();
    EXPECT_EQ(view->grade(), neutral);
    EXPECT_EQ(gif.count(), 1);
    for (const auto& [field, row] : adj->rows)
        EXPECT_EQ(row->slider->value(), static_cast<int>(render::Grade::default_(field))) << field.toStdString();
}

// ---- Crop dragging ------------------------------------------------------------------------------------

class CropTest : public AdjustTest {
protected:
    void SetUp() override {
        AdjustTest::SetUp();
        open_clip(fixtures::media(QStringLiteral("h264_480x360_1s.mp4")), 0, 480, 360);
    }
    // Drags the crop box's left edge 25 % of the picture inwards.
    void drag_left_edge() {
        const QRectF box = view->crop_rect();
        const QPointF from(box.left(), box.center().y());
        const QPointF to = from + QPointF(view->image_rect().width() / 4.0, 0);
        press(view, from);
        for (int i = 1; i <= 10; ++i) drag_to(view, from + (to - from) * (i / 10.0));
        release(view, to);
    }
};

TEST_F(CropTest, TickingTheBoxEntersCropModeWithTheKeysOnTheView) {
    adj->chk_crop->setChecked(true);
    EXPECT_TRUE(view->crop_mode());
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(w->overlays().toast_label()->text(), t("grade.drag_tip"));
    adj->chk_crop->setChecked(false);
    EXPECT_FALSE(view->crop_mode());
}

TEST_F(CropTest, DraggingTheBoxMovesTheCropRowsAndMarksTheGifStale) {
    adj->chk_crop->setChecked(true);
    QSignalSpy gif(adj, &ui::AdjustColumn::gifChanged);
    drag_left_edge();
    EXPECT_NEAR(s().grade.crop_l, 25.0, 1.0);
    EXPECT_EQ(s().grade.crop_r, 0.0);
    EXPECT_NEAR(adj->rows.at(QStringLiteral("crop_l"))->slider->value(), 25, 1);
    EXPECT_TRUE(adj->reset_btn->isVisible());
    EXPECT_GE(gif.count(), 1);
    // Straight from the drag, not through the redraw timer.
    EXPECT_FALSE(adj->redraw_pending());
}

// Every way crop mode ends unticks the box and leaves the view's crop mode;
// only Escape, the reset and a new clip drop the box the user dragged.
TEST_F(CropTest, EveryWayOutOfCropMode) {
    struct Case {
        const char* name;
        std::function<void()> leave;
        bool box_kept;
    };
    const Case cases[] = {
        {"Enter", [this] { QTest::keyClick(view, Qt::Key_Return); }, true},
        {"keypad Enter", [this] { QTest::keyClick(view, Qt::Key_Enter); }, true},
        {"Escape", [this] { QTest::keyClick(view, Qt::Key_Escape); }, false},
        {"unticking", [this] { adj->chk_crop->setChecked(false); }, true},
        {"hiding the column", [this] { chrome().grade_toggle->setChecked(false); }, true},
        {"reset all", [this] { adj->reset_grade(); }, false},
        {"a new clip", [this] { EXPECT_TRUE(adj->reset_for_load()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chrome().grade_toggle->setChecked(true);
        s().grade.reset();
        adj->_grade_set(QStringLiteral("exposure"), 30);
        adj->chk_crop->setChecked(true);
        drag_left_edge();
        const double dragged = s().grade.crop_l;
        ASSERT_GT(dragged, 10.0);
        c.leave();
        settle();
        EXPECT_FALSE(adj->chk_crop->isChecked());
        EXPECT_FALSE(view->crop_mode());
        EXPECT_EQ(s().grade.crop_l, c.box_kept ? dragged : 0.0);
        EXPECT_EQ(adj->rows.at(QStringLiteral("crop_l"))->slider->value(),
                  c.box_kept ? static_cast<int>(std::nearbyint(dragged)) : 0);
        EXPECT_EQ(view->grade(), s().grade);
        // Escape drops the box but no other adjustment.
        if (std::string(c.name) == "Escape") {
            EXPECT_EQ(s().grade.exposure, 30);
        }
    }
}

TEST_F(CropTest, NothingAdjustedMeansNothingToResetOnLoad) {
    QSignalSpy gif(adj, &ui::AdjustColumn::gifChanged);
    EXPECT_FALSE(adj->reset_for_load());
    EXPECT_EQ(gif.count(), 0);
    // Crop mode alone (no box dragged yet) still ends.
    adj->chk_crop->setChecked(true);
    EXPECT_TRUE(adj->reset_for_load());
    EXPECT_FALSE(view->crop_mode());
}

// ---- Output size ----------------------------------------------------------------------------------------

// With the trim box off the design's frame stays: a crop blacks out, the
// export size does not follow it.
TEST_F(AdjustTest, OutputSizeLineFollowsTheExportSizeNotTheCrop) {
    EXPECT_TRUE(adj->out_size->text().isEmpty());
    adj->chk_trim->setChecked(false);
    open_clip(fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")), 0, 1280, 720);
    const QString expect = t("grade.out_size", {{"w", 1280}, {"h", 720}});
    EXPECT_EQ(adj->out_size->text(), expect);
    for (const char* f : {"crop_l", "crop_r", "crop_t", "crop_b"}) adj->_grade_set(QString::fromLatin1(f), 20);
    adj->_grade_set(QStringLiteral("zoom"), 300);
    EXPECT_EQ(adj->out_size->text(), expect);
    // The export size changes: the next sync (the readout's) follows it.
    s().st.width = 640;
    s().st.height = 360;
    adj->_sync_grade();
    EXPECT_EQ(adj->out_size->text(), t("grade.out_size", {{"w", 640}, {"h", 360}}));
    s().info.reset();
    adj->_sync_grade();
    EXPECT_TRUE(adj->out_size->text().isEmpty());
}

// ---- Trimming the GIF to the crop ---------------------------------------------------------------------------

TEST_F(AdjustTest, TrimBoxSitsInTheCropCardOnByDefaultAndIsRemembered) {
    ASSERT_NE(adj->chk_trim, nullptr);
    EXPECT_EQ(adj->chk_trim->text(), t("grade.trim_crop"));
    EXPECT_EQ(adj->chk_trim->parentWidget(), adj->chk_crop->parentWidget());
    EXPECT_TRUE(adj->chk_trim->isChecked());
    EXPECT_TRUE(s().grade.trim_to_crop);
    adj->chk_trim->setChecked(false);
    EXPECT_FALSE(s().grade.trim_to_crop);
    EXPECT_FALSE(settings::get_bool("crop_trim", true));
    // A new window takes the remembered choice.
    w.reset();
    w = std::make_unique<ui::MainWindow>();
    EXPECT_FALSE(w->adjust_column().chk_trim->isChecked());
    EXPECT_FALSE(w->session().grade.trim_to_crop);
}

QStringList chooser_items(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// A trimmed crop is the picture the size chooser, the presets and the
// output line work on; every change of the crop or of the box reshapes the
// export size by what the user chose (a preset, a step).
TEST_F(AdjustTest, ATrimmedCropSizesTheGifOnTheCroppedPicture) {
    ui::SettingsColumn& side = w->settings_column();
    open_clip(fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")), 0, 0, 0);
    ASSERT_EQ(std::make_pair(s().info->width, s().info->height), std::make_pair(1080, 720));
    side._fill_dim_combo();
    side._pick_preset(QStringLiteral("sd"));
    ASSERT_EQ(std::make_pair(s().st.width, s().st.height), std::make_pair(720, 480));
    auto size_is = [&](int w_, int h_) {
        EXPECT_EQ(std::make_pair(s().st.width, s().st.height), std::make_pair(w_, h_));
        EXPECT_EQ(side.w_edit->text(), QString::number(w_));
        EXPECT_EQ(side.h_edit->text(), QString::number(h_));
        EXPECT_EQ(adj->out_size->text(), t("grade.out_size", {{"w", w_}, {"h", h_}}));
    };

    // A quarter off the left: the picture is 810 x 720; the preset takes
    // 480 of its height and the width follows its shape (810 x 480 / 720).
    adj->_grade_set(QStringLiteral("crop_l"), 25);
    size_is(540, 480);
    EXPECT_EQ(s().preset_key, QStringLiteral("sd"));
    EXPECT_EQ(chooser_items(side.dim_combo),
              (QStringList{t("dyn.original_dim", {{"w", 810}, {"h", 720}}), side.dim_item_text(480, 810, 720),
                           side.dim_item_text(360, 810, 720), t("side.custom_dim")}));
    EXPECT_EQ(side.dim_item_text(360, 810, 720), QStringLiteral("360p, 404×360"));

    // A step chosen by hand stays the choice as the crop moves on.
    side.dim_combo->setCurrentIndex(side.dim_combo->findData(360));
    size_is(404, 360);
    adj->_grade_set(QStringLiteral("crop_l"), 50);  // 540 x 720
    size_is(270, 360);
    EXPECT_EQ(side.dim_combo->currentData().toInt(), 360);
    // Original: the cropped picture itself, never the source.
    side.dim_combo->setCurrentIndex(0);
    size_is(540, 720);

    // Off: the whole frame again, the crop blacks out.
    adj->chk_trim->setChecked(false);
    size_is(1080, 720);
    EXPECT_EQ(chooser_items(side.dim_combo).first(), t("dyn.original_dim", {{"w", 1080}, {"h", 720}}));
    adj->_grade_set(QStringLiteral("crop_l"), 30);
    size_is(1080, 720);
    // On again, with the preset: the picture is 756 x 720.
    adj->chk_trim->setChecked(true);
    side._pick_preset(QStringLiteral("hd"));
    size_is(756, 720);
    // No crop: the source's own sizes.
    adj->_grade_reset_one({QStringLiteral("crop_l")});
    size_is(1080, 720);
}

// The paused preview shows what the GIF will: the crop window alone once
// trimmed, the whole frame under the box while dragging it, the frame with
// black outside the crop when the box is off.
TEST_F(AdjustTest, TheTrimmedPreviewIsTheCropWindow) {
    open_clip(fixtures::media(QStringLiteral("h264_480x360_1s.mp4")), 0, 480, 360);
    adj->_grade_set(QStringLiteral("crop_r"), 50);
    adj->_grade_set(QStringLiteral("crop_b"), 25);
    settle();
    EXPECT_EQ(view->image().size(), QSize(240, 270));
    adj->chk_crop->setChecked(true);
    EXPECT_EQ(view->image().size(), QSize(480, 360));
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    EXPECT_EQ(view->image().size(), QSize(240, 270));
    adj->chk_trim->setChecked(false);
    settle();
    EXPECT_EQ(view->image().size(), QSize(480, 360));
    EXPECT_LT(mean_grey(view->image().copy(300, 0, 180, 360)), 1.0);  // the cropped-away half is black
}

// ---- What you see is what you get -----------------------------------------------------------------------

// Mean of each `block` x `block` square of an RGB image, per channel.
std::vector<double> block_means(const QImage& rgb, int block) {
    const QImage img = rgb.convertToFormat(QImage::Format_RGB888);
    std::vector<double> out;
    for (int by = 0; by + block <= img.height(); by += block)
        for (int bx = 0; bx + block <= img.width(); bx += block)
            for (int ch = 0; ch < 3; ++ch) {
                double sum = 0;
                for (int y = by; y < by + block; ++y) {
                    const uchar* line = img.constScanLine(y);
                    for (int x = bx; x < bx + block; ++x) sum += line[x * 3 + ch];
                }
                out.push_back(sum / (block * block));
            }
    return out;
}

double worst_gap(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return a.size() == b.size() ? worst : 1e9;
}

// Trimmed or not, the GIF's first frame is the paused preview, at the size
// the export takes (the cropped picture's when trimmed).
TEST_F(AdjustTest, AnAdjustedGifFrameLooksLikeThePausedPreview) {
    const QString clip = fixtures::media(QStringLiteral("h264_480x360_1s.mp4"));
    const int index = 6;
    for (bool trim : {false, true}) {
        SCOPED_TRACE(trim ? "trimmed" : "framed");
        adj->chk_trim->setChecked(trim);
        s().grade.reset();
        open_clip(clip, index, 480, 360);
        const std::vector<std::pair<const char*, double>> look{
            {"exposure", 35}, {"contrast", 20}, {"shadow", -30}, {"temp", 40},   {"saturation", -45},
            {"zoom", 125},    {"off_x", 8},     {"rotate", 12},  {"crop_l", 10}, {"crop_b", 15}};
        for (const auto& [f, v] : look) adj->_grade_set(QString::fromLatin1(f), v);
        settle();
        // 90 % of 480 by 85 % of 360 when trimmed, under the preset's 480 lines.
        const QSize size = trim ? QSize(432, 306) : QSize(480, 360);
        ASSERT_EQ(QSize(s().st.width, s().st.height), size);
        const QImage preview = view->image();
        ASSERT_EQ(preview.size(), size);
        const QImage plain = view->raw().scaled(size);

        QTemporaryDir dir;
        const QString gif = dir.filePath(QStringLiteral("graded.gif"));
        const double fps = s().info->fps;
        render::Settings st = s().st;
        st.fps = fps;
        render::ExportThread job(clip, gif, index / fps, 3 / fps, st, s().grade);
        QString failure;
        bool done = false;
        QObject::connect(&job, &render::ExportThread::done, [&] { done = true; });
        QObject::connect(&job, &render::ExportThread::failed, [&](const QString& text) { failure = text; });
        job.run();
        ASSERT_TRUE(done) << failure.toStdString();

        const int w_ = size.width(), h_ = size.height();
        const auto frames = fixtures::decode_frames(gif, QStringLiteral("rgb24"), w_, h_);
        ASSERT_FALSE(frames.empty());
        const QImage first(reinterpret_cast<const uchar*>(frames[0].constData()), w_, h_, w_ * 3,
                           QImage::Format_RGB888);
        const int block = 24;
        const double gap = worst_gap(block_means(preview, block), block_means(first, block));
        // Within what a 256-colour palette with dithering costs a block's mean.
        EXPECT_LT(gap, 12.0);
        // And the adjustment is plain to see, so the agreement means something.
        EXPECT_GT(worst_gap(block_means(plain, block), block_means(first, block)), 60.0);
    }
}

}  // namespace

MORVANE_WIDGETS_TEST_MAIN
