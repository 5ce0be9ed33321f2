// The path-data reader and the SVG glyph table.
#include "look/icons_svg.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <vector>

using namespace morvane::look;

namespace {

struct El {
    QPainterPath::ElementType type;
    double x, y;
};

std::vector<El> elements(const QPainterPath& p) {
    std::vector<El> out;
    for (int i = 0; i < p.elementCount(); ++i) {
        const auto e = p.elementAt(i);
        out.push_back({e.type, e.x, e.y});
    }
    return out;
}

constexpr auto MOVE = QPainterPath::MoveToElement;
constexpr auto LINE = QPainterPath::LineToElement;
constexpr auto CURVE = QPainterPath::CurveToElement;
constexpr auto DATA = QPainterPath::CurveToDataElement;

void expect_elements(const QString& d, const std::vector<El>& want) {
    const auto got = elements(duong(d));
    ASSERT_EQ(got.size(), want.size()) << d.toStdString();
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << d.toStdString() << " element " << i;
        EXPECT_DOUBLE_EQ(got[i].x, want[i].x) << d.toStdString() << " element " << i;
        EXPECT_DOUBLE_EQ(got[i].y, want[i].y) << d.toStdString() << " element " << i;
    }
}

}  // namespace

TEST(Duong, ReadsTheCommandsInBothForms) {
    struct Case {
        const char* d;
        std::vector<El> want;
    };
    const Case cases[] = {
        // One L with two pairs draws two lines; z closes back to the start.
        {"M0 0 L10 0 10 10 z", {{MOVE, 0, 0}, {LINE, 10, 0}, {LINE, 10, 10}, {LINE, 0, 0}}},
        // Pairs after M are lines; after m they are relative lines.
        {"M1 1 4 1", {{MOVE, 1, 1}, {LINE, 4, 1}}},
        {"m1 1 3 0 0 2", {{MOVE, 1, 1}, {LINE, 4, 1}, {LINE, 4, 3}}},
        // Relative h and v after a relative m measure from the point just reached.
        {"m5 5 h3 v4 h-1", {{MOVE, 5, 5}, {LINE, 8, 5}, {LINE, 8, 9}, {LINE, 7, 9}}},
        {"M5 5 H3 V4", {{MOVE, 5, 5}, {LINE, 3, 5}, {LINE, 3, 4}}},
        // Separators: commas, tabs, line breaks; signs and exponents split numbers.
        {"M10.5-3.2L1e-3,2\t\r\n3E1 -4", {{MOVE, 10.5, -3.2}, {LINE, 0.001, 2}, {LINE, 30, -4}}},
        // C, and S mirroring the previous second control point through the current point.
        {"M0 0C1 2 3 4 5 6S9 10 11 12",
         {{MOVE, 0, 0}, {CURVE, 1, 2}, {DATA, 3, 4}, {DATA, 5, 6}, {CURVE, 7, 8}, {DATA, 9, 10}, {DATA, 11, 12}}},
        // Relative c and s.
        {"M1 1c1 0 2 1 2 2s1 2 2 2",
         {{MOVE, 1, 1}, {CURVE, 2, 1}, {DATA, 3, 2}, {DATA, 3, 3}, {CURVE, 3, 4}, {DATA, 4, 5}, {DATA, 5, 5}}},
        // S after a line: the first control point is the current point.
        {"M0 0L4 0S6 2 8 0", {{MOVE, 0, 0}, {LINE, 4, 0}, {CURVE, 4, 0}, {DATA, 6, 2}, {DATA, 8, 0}}},
        // After Z the current point is the subpath's start.
        {"M2 2L6 2 6 6Zl1 1", {{MOVE, 2, 2}, {LINE, 6, 2}, {LINE, 6, 6}, {LINE, 2, 2}, {MOVE, 2, 2}, {LINE, 3, 3}}},
    };
    for (const Case& c : cases) expect_elements(QString::fromLatin1(c.d), c.want);
}

TEST(Duong, StopsAtWhatItCannotRead) {
    // Numbers before any command.
    EXPECT_TRUE(duong("10 10 L5 5").isEmpty());
    // An unsupported command ends the reading; what came before stays.
    expect_elements("M0 0L5 5A1 1 0 0 1 9 9L1 1", {{MOVE, 0, 0}, {LINE, 5, 5}});
    expect_elements("M0 0L5 5Q1 1 2 2", {{MOVE, 0, 0}, {LINE, 5, 5}});
    // A command short of its numbers is dropped.
    expect_elements("M0 0L5 5C1 2 3", {{MOVE, 0, 0}, {LINE, 5, 5}});
    // Numbers after Z.
    expect_elements("M0 0L5 5Z 3 3", {{MOVE, 0, 0}, {LINE, 5, 5}, {LINE, 0, 0}});
    EXPECT_TRUE(duong("").isEmpty());
}

TEST(Hinh, GlyphsCarryTheirFillRuleAndViewBox) {
    const auto [eye, eye_side] = hinh("eye");
    EXPECT_EQ(eye.fillRule(), Qt::OddEvenFill);
    EXPECT_EQ(eye_side, 25.0);
    const auto [gear, gear_side] = hinh("gear");
    EXPECT_EQ(gear.fillRule(), Qt::WindingFill);
    EXPECT_EQ(gear_side, 24.0);
    // The gear's hole stays empty under the non-zero rule, and the glyph is
    // centred on the 24-unit grid after its translation.
    EXPECT_FALSE(gear.contains(QPointF(12, 12)));
    EXPECT_TRUE(gear.contains(QPointF(12, 17.5)));
    const QRectF box = gear.boundingRect();
    EXPECT_NEAR(box.center().x(), 12.0, 0.05);
    EXPECT_NEAR(box.center().y(), 12.0, 0.05);
    for (const char* name : {"camera", "eye_off"}) {
        const QRectF b = hinh(name).first.boundingRect();
        EXPECT_GT(b.left(), 0.5) << name;
        EXPECT_LT(b.right(), 23.5) << name;
        EXPECT_GT(b.top(), 0.5) << name;
        EXPECT_LT(b.bottom(), 23.5) << name;
    }
    // The camera's lens: a hollow ring around a filled glass.
    const QPainterPath cam = hinh("camera").first;
    EXPECT_TRUE(cam.contains(QPointF(12, 13.5)));
    EXPECT_FALSE(cam.contains(QPointF(12, 13.5 - 4.2)));
    EXPECT_TRUE(hinh("no_such_glyph").first.isEmpty());
}
