// The application style sheet applied to real widgets.
#include "ui/widgets/shared_widgets.h"
#include "widgets_main.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionButton>

using namespace morvane;
using namespace widgets_test;

namespace {
// Messages gathered while collect is the installed handler; the parse test clears it before
// installing.
QStringList g_warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    // Debug output is dropped; only warnings and worse can carry a complaint about the sheet.
    if (type != QtDebugMsg) g_warnings << msg;
}
}  // namespace

TEST(Sheet, ParsesWithoutComplaint) {
    g_warnings.clear();
    // The previous handler is saved so it can be put back once the widgets have been painted.
    const auto old = qInstallMessageHandler(collect);
    qApp->setStyleSheet(look::QSS() + look::_combo_arrow_qss());
    QWidget w;
    auto* box = new QCheckBox(QStringLiteral("x"), &w);
    box->setChecked(true);
    new QLineEdit(&w);
    w.show();
    // Showing and painting a checked box and a line edit applies their rules, so complaints raised
    // at polish or paint time are caught as well as those at parse time.
    render(&w);
    qInstallMessageHandler(old);
    for (const QString& m : g_warnings) {
        EXPECT_FALSE(m.contains(QStringLiteral("parse"), Qt::CaseInsensitive)) << m.toStdString();
        EXPECT_FALSE(m.contains(QStringLiteral("Unknown property"), Qt::CaseInsensitive)) << m.toStdString();
    }
}

TEST(Sheet, CheckedTickBoxShowsAWhiteTickOnAccent) {
    QCheckBox box(QStringLiteral("Loop"));
    box.setChecked(true);
    box.resize(box.sizeHint());
    const QImage img = render(&box);
    QStyleOptionButton opt;
    opt.initFrom(&box);
    const QRect ind = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, &box);
    ASSERT_EQ(ind.size(), QSize(16, 16));  // 14 inside a 1 px border
    int accent = 0, white = 0;
    // Sampling from 2 px inside each edge skips the 1 px border and its blended edge: a 16 px
    // indicator gives a 12 by 12 patch of fill and tick.
    for (int y = ind.top() + 2; y <= ind.bottom() - 2; ++y)
        for (int x = ind.left() + 2; x <= ind.right() - 2; ++x) {
            const QRgb p = img.pixel(x, y);
            accent += near_colour(p, QColor(look::ACCENT));
            // White gets a tolerance of 20 because the tick's edges blend into the accent.
            white += near_colour(p, Qt::white, 20);
        }
    EXPECT_GT(accent, 20);
    EXPECT_GT(white, 5);

    box.setEnabled(false);
    const QImage off = render(&box);
    // Disabled, the centre should show the panel colour and the top edge the soft stroke, with no
    // accent left.
    EXPECT_TRUE(near_colour(off.pixel(ind.center().x(), ind.center().y()), QColor(look::PANEL), 3));
    EXPECT_TRUE(near_colour(off.pixel(ind.center().x(), ind.top()), QColor(look::STROKE_SOFT), 6));
}

TEST(Sheet, GhostButtonAndLineEditShareTheirHeight) {
    QWidget row;
    auto* ghost = new QPushButton(QStringLiteral("Browse"), &row);
    ghost->setObjectName(QStringLiteral("Ghost"));
    auto* edit = new QLineEdit(&row);
    // ensurePolished applies the sheet before sizeHint is read, so both heights come from the
    // styled widgets.
    ghost->ensurePolished();
    edit->ensurePolished();
    EXPECT_EQ(ghost->sizeHint().height(), 34);
    EXPECT_EQ(edit->sizeHint().height(), 34);
}

TEST(Sheet, StatusToneRecoloursAtOnce) {
    QLabel text(QStringLiteral("Ready"));
    text.setObjectName(QStringLiteral("StatusText"));
    // The palette is read at once, with no repaint or event loop turn in between.
    ui::set_style_prop(&text, "tone", QStringLiteral("ok"));
    EXPECT_EQ(text.palette().color(QPalette::WindowText), QColor(look::GREEN));
    ui::set_style_prop(&text, "tone", QStringLiteral("bad"));
    EXPECT_EQ(text.palette().color(QPalette::WindowText), QColor(look::RED));
}

TEST(Sheet, DisabledSliderFillIsGrey) {
    QSlider s(Qt::Horizontal);
    s.setRange(0, 100);
    s.setValue(80);
    s.resize(200, 28);
    // y 14 is the middle of the 28 px slider; x 30 lies well inside the fill, since 80 of 100
    // fills most of the 200 px groove.
    const int y = 14;
    const QRgb on = render(&s).pixel(30, y);
    EXPECT_TRUE(near_colour(on, QColor(look::ACCENT), 8));
    s.setEnabled(false);
    const QRgb off = render(&s).pixel(30, y);
    // A fully transparent pixel would pass the grey check by default, so alpha must be above 0.
    EXPECT_GT(qAlpha(off), 0);
    EXPECT_NEAR(qRed(off), qBlue(off), 2);  // grey, not the accent
}

MORVANE_WIDGETS_TEST_MAIN
