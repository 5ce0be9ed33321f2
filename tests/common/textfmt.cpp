// The text forms the window shows: decimal comma, file sizes, lengths, time
// codes, and free file names.
#include "common/textfmt.h"

#include "fixtures/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace morvane;

namespace {

constexpr double NTSC = 30000.0 / 1001;

// A frame count (or number) at a frame rate and the text it gives.
struct AtRate {
    long long frames;
    double fps;
    const char* want;
};
void expect_all(QString (*form)(long long, double), std::initializer_list<AtRate> cases) {
    for (const auto& c : cases)
        EXPECT_EQ(form(c.frames, c.fps), QString::fromUtf8(c.want)) << c.frames << " @ " << c.fps;
}

TEST(TextForms, DecimalComma) {
    EXPECT_EQ(vn(QStringLiteral("12.5 fps")), QStringLiteral("12,5 fps"));
    EXPECT_EQ(vn(QStringLiteral("1.2.3")), QStringLiteral("1,2,3"));
    EXPECT_EQ(vn(QStringLiteral("25 fps")), QStringLiteral("25 fps"));
    EXPECT_EQ(vn(QString()), QString());
}

TEST(TextForms, HumanSize) {
    const long long MB = 1048576;
    const std::pair<long long, const char*> cases[] = {
        {MB + MB / 2, "1,5 MB"},
        {1000, "1 KB"},
        {2 * 1024 * MB + 256 * MB, "2,25 GB"},
        {980 * 1024, "980 KB"},
        // Whole kilobytes are rounded to the nearest, a half to the even one.
        {0, "0 KB"}, {512, "0 KB"}, {1536, "2 KB"}, {2560, "2 KB"},
        // Unit boundaries.
        {MB - 1, "1024 KB"}, {MB, "1,0 MB"}, {1024 * MB, "1,00 GB"}, {1024 * MB - 1, "1024,0 MB"},
        {-5, "0 KB"}};
    for (const auto& [bytes, want] : cases) EXPECT_EQ(human_size(bytes), QString::fromUtf8(want)) << bytes;
}

TEST(TextForms, DurText) {
    expect_all(dur_text, {
        {1625, 25, "1:05,0"},
        {100, 25, "4,0 s"},
        {100, 0, "4,0 s"},  // no frame rate: 25
        {100, -3, "4,0 s"},
        {1500, 25, "1:00,0"},
        {90000, 25, "60:00,0"},
        {1001, NTSC, "33,4 s"},
        {1, 30, "0,0 s"},
        {0, 25, "0,0 s"},
        {-10, 25, "0,0 s"},
        // A length that rounds up to the next second or minute carries over
        // instead of reading "60,0 s" or "1:60,0".
        {1499, 25, "1:00,0"},
        {2999, 25, "2:00,0"},
        {1498, 25, "59,9 s"},
        // Tenths are rounded to the nearest, a half to the even tenth.
        {5, 20, "0,2 s"},
        {7, 20, "0,4 s"},
    });
}

TEST(TextForms, Timecode) {
    expect_all(timecode, {
        {0, 25, "00:00:00"},
        {24, 25, "00:00:00"},  // whole seconds: no rounding up
        {25, 25, "00:00:01"},
        {1625, 25, "00:01:05"},
        {90000, 25, "01:00:00"},
        {9000000, 25, "100:00:00"},  // at least two digits
        {50, 0, "00:00:02"},         // no frame rate: 25
        {-5, 25, "00:00:00"},
        // A frame exactly on a second reads that second, though the division
        // lands just below it (24000 / (24000/1001) is 1000.9999999999999).
        {24000, 24000.0 / 1001, "00:16:41"},
        {23999, 24000.0 / 1001, "00:16:40"},
        {30000, NTSC, "00:16:41"},
        {29999, NTSC, "00:16:40"},
        {3003, NTSC, "00:01:40"},
    });
}

class UniquePath : public ::testing::Test {
protected:
    QString at(const QString& rel) const { return QDir(tmp.path()).filePath(rel); }
    void make(const QString& rel) {
        QDir().mkpath(QFileInfo(at(rel)).absolutePath());
        fixtures::write_file(at(rel), "x");
    }
    QTemporaryDir tmp;
};

TEST_F(UniquePath, FreePathIsKept) {
    EXPECT_EQ(unique_path(at(QStringLiteral("report.gif"))), at(QStringLiteral("report.gif")));
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("report.gif"))));  // nothing is created
}

TEST_F(UniquePath, CounterGoesBeforeTheExtension) {
    make(QStringLiteral("report.gif"));
    EXPECT_EQ(unique_path(at(QStringLiteral("report.gif"))), at(QStringLiteral("report_2.gif")));
    make(QStringLiteral("report_2.gif"));
    make(QStringLiteral("report_3.gif"));
    EXPECT_EQ(unique_path(at(QStringLiteral("report.gif"))), at(QStringLiteral("report_4.gif")));
}

TEST_F(UniquePath, SplitsAtTheLastDotOfTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"clip.v2.gif", "clip.v2_2.gif"},
        {"notes", "notes_2"},
        {"ảnh động.GIF", "ảnh động_2.GIF"},
        {"x.d/notes", "x.d/notes_2"},  // a dot in the folder's name is not the extension
    };
    for (const auto& [name, want] : cases) {
        make(QString::fromUtf8(name));
        EXPECT_EQ(unique_path(at(QString::fromUtf8(name))), at(QString::fromUtf8(want))) << name;
    }
}

TEST_F(UniquePath, FoldersAndDanglingLinksAreTaken) {
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("out.gif"))));
    EXPECT_EQ(unique_path(at(QStringLiteral("out.gif"))), at(QStringLiteral("out_2.gif")));
    // Writing through a dangling link would create its target somewhere else.
    ASSERT_TRUE(QFile::link(at(QStringLiteral("gone/target.gif")), at(QStringLiteral("link.gif"))));
    EXPECT_EQ(unique_path(at(QStringLiteral("link.gif"))), at(QStringLiteral("link_2.gif")));
}

}  // namespace
