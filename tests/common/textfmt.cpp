// The text forms the window shows: the decimal mark, file sizes, lengths, time
// codes, and free file names.
#include "common/textfmt.h"

#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace morvane;

namespace {

constexpr double NTSC = 30000.0 / 1001;

// A frame count (or number) at a frame rate and the text it gives.
struct AtRate {
    long long frames;
    double fps;
    const char* want;
};
void expect_all(const std::function<QString(long long, double)>& form, std::initializer_list<AtRate> cases) {
    for (const auto& c : cases)
        EXPECT_EQ(form(c.frames, c.fps), QString::fromUtf8(c.want)) << c.frames << " @ " << c.fps;
}

const QChar COMMA = QLatin1Char(',');
const QChar POINT = QLatin1Char('.');

TEST(TextForms, DecimalMarkOfEachLanguage) {
    EXPECT_EQ(decimal_mark(u"vi"), COMMA);
    EXPECT_EQ(decimal_mark(u"en"), POINT);
    EXPECT_EQ(decimal_mark(u""), POINT);
    EXPECT_EQ(decimal_mark(u"th"), POINT);
    // Without the message module (this test links none) the mark is ".".
    EXPECT_EQ(decimal_mark(), POINT);
    EXPECT_EQ(vn(QStringLiteral("12.5 fps")), QStringLiteral("12.5 fps"));
}

TEST(TextForms, DecimalMarkSourceIsAsked) {
    set_mark_source([] { return QChar(u','); });
    EXPECT_EQ(decimal_mark(), COMMA);
    EXPECT_EQ(vn(QStringLiteral("12.5 fps")), QStringLiteral("12,5 fps"));
    EXPECT_EQ(human_size(1572864), QStringLiteral("1,5 MB"));
    set_mark_source(nullptr);
    EXPECT_EQ(decimal_mark(), POINT);
}

TEST(TextForms, NumbersWithEitherMark) {
    struct Case {
        const char* in;
        QChar mark;
        const char* want;
    };
    const Case cases[] = {{"12.5 fps", COMMA, "12,5 fps"},
                          {"1.2.3", COMMA, "1,2,3"},
                          {"25 fps", COMMA, "25 fps"},
                          {"", COMMA, ""},
                          {"12.5 fps", POINT, "12.5 fps"}};
    for (const Case& c : cases) EXPECT_EQ(vn(QString::fromUtf8(c.in), c.mark), QString::fromUtf8(c.want)) << c.in;
    EXPECT_EQ(shown(12.5, COMMA), QStringLiteral("12,5"));
    EXPECT_EQ(shown(12.5, POINT), QStringLiteral("12.5"));
    EXPECT_EQ(shown(29.97, COMMA), QStringLiteral("29,97"));
    EXPECT_EQ(shown(25, COMMA), QStringLiteral("25"));
}

TEST(TextForms, TypedNumbersTakeEitherMark) {
    const std::pair<const char*, std::optional<double>> cases[] = {{"12.5", 12.5},
                                                                   {"12,5", 12.5},
                                                                   {" 0,25 ", 0.25},
                                                                   {"-3", -3.0},
                                                                   {"8", 8.0},
                                                                   {"", std::nullopt},
                                                                   {"abc", std::nullopt},
                                                                   {"1,2,3", std::nullopt},
                                                                   {"inf", std::nullopt},
                                                                   {"nan", std::nullopt}};
    for (const auto& [text, want] : cases) EXPECT_EQ(read_number(QString::fromUtf8(text)), want) << text;
}

TEST(TextForms, HumanSize) {
    const long long MB = 1048576;
    struct Case {
        long long bytes;
        const char* comma;
        const char* point;
    };
    const Case cases[] = {{MB + MB / 2, "1,5 MB", "1.5 MB"},
                          {1000, "1 KB", "1 KB"},
                          {2 * 1024 * MB + 256 * MB, "2,25 GB", "2.25 GB"},
                          {980 * 1024, "980 KB", "980 KB"},
                          // Whole kilobytes are rounded to the nearest, a half to the even one.
                          {0, "0 KB", "0 KB"},
                          {512, "0 KB", "0 KB"},
                          {1536, "2 KB", "2 KB"},
                          {2560, "2 KB", "2 KB"},
                          // Unit boundaries: below 1 MiB always KB, never "0 MB" or "0,9 MB".
                          {MB - 1, "1024 KB", "1024 KB"},
                          {MB, "1,0 MB", "1.0 MB"},
                          {1024 * MB, "1,00 GB", "1.00 GB"},
                          {1024 * MB - 1, "1024,0 MB", "1024.0 MB"},
                          {-5, "0 KB", "0 KB"}};
    for (const Case& c : cases) {
        EXPECT_EQ(human_size(c.bytes, COMMA), QString::fromUtf8(c.comma)) << c.bytes;
        EXPECT_EQ(human_size(c.bytes, POINT), QString::fromUtf8(c.point)) << c.bytes;
    }
}

TEST(TextForms, DurText) {
    const auto comma = [](long long f, double fps) { return dur_text(f, fps, COMMA); };
    expect_all(comma, {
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
    const auto point = [](long long f, double fps) { return dur_text(f, fps, POINT); };
    expect_all(point, {
                          {1625, 25, "1:05.0"},
                          {100, 25, "4.0 s"},
                          {1001, NTSC, "33.4 s"},
                          {1499, 25, "1:00.0"},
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
