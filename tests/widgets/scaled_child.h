#pragma once
// Checks that need a device pixel ratio of 2 run in a child of the test
// program started with QT_SCALE_FACTOR=2: the parent test runs the child's
// suite and expects its one test to pass; in the parent (ratio 1) the child
// suite skips itself.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFileInfo>
#include <QString>

#include "fixtures/fixtures.h"

namespace widgets_test {

inline void run_scaled_child(const char* suite) {
    if (qApp->devicePixelRatio() != 1.0) GTEST_SKIP() << "already scaled";
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    ASSERT_FALSE(self.isEmpty());
    const auto r = fixtures::run(self, {QStringLiteral("--gtest_filter=%1.*").arg(QLatin1String(suite))}, 120000, {},
                                 {QStringLiteral("QT_SCALE_FACTOR=2"), QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test")) << r.out.toStdString();
}

}  // namespace widgets_test

// In the child suite: skip unless running at a device pixel ratio of 2.
#define MORVANE_ONLY_AT_RATIO_TWO() \
    if (qApp->devicePixelRatio() != 2.0) GTEST_SKIP() << "runs at a device pixel ratio of 2 only"
