// The suggested name of a saved still: two frames of the same second get two
// names, and the names of one clip sort in frame order.
#include "common/filename.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <algorithm>

using morvane::still_name;

TEST(StillName, TimecodeAndFrameNumber) {
    struct Case {
        const char* stem;
        const char* timecode;
        int frame, last;
        const char* want;
    };
    const Case cases[] = {
        {"holiday", "00:01:12", 302, 4499, "holiday_00-01-12_f0302.png"},
        {"holiday", "00:01:12", 303, 4499, "holiday_00-01-12_f0303.png"},  // the next frame, same second
        {"clip", "00:00:00", 0, 0, "clip_00-00-00_f0.png"},
        {"clip", "00:00:00", 7, 9, "clip_00-00-00_f7.png"},
        {"clip", "00:00:00", 7, 10, "clip_00-00-00_f07.png"},
        {"drop", "00;00;01", 30, 99, "drop_00-00-01_f30.png"},  // a drop-frame separator
        {"odd", "0/1\\2", 1, 1, "odd_0-1-2_f1.png"},            // never a folder in the name
        {"past", "00:00:02", 12, 5, "past_00-00-02_f12.png"},   // a frame past the stated last one keeps its digits
        {"neg", "00:00:00", -3, 9, "neg_00-00-00_f0.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(still_name(QString::fromUtf8(c.stem), QString::fromUtf8(c.timecode), c.frame, c.last),
                  QString::fromUtf8(c.want));
    }
}

TEST(StillName, NamesOfOneClipSortInFrameOrder) {
    QStringList names;
    for (int f : {0, 9, 10, 99, 100, 1000, 2999})
        names << still_name(QStringLiteral("a"), QStringLiteral("00:00:00"), f, 2999);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, names);
    EXPECT_EQ(names.removeDuplicates(), 0);
}
