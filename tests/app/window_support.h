#pragma once
// The real main window in a widget test: built, shown on the offscreen
// platform and exposed before each test.
#include <QTest>
#include <QVariantAnimation>
#include <memory>

#include "ui/app/chrome.h"
#include "ui/app/controllers.h"
#include "ui/app/mainwindow.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/video_view.h"
#include "widgets/widgets_main.h"

namespace app_test {

using morvane::ui::MainWindow;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        w = std::make_unique<MainWindow>();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        w.reset();
        QCoreApplication::processEvents();
    }
    morvane::ui::Chrome& chrome() { return w->chrome(); }
    // Runs the right-hand column's slide, if one is running, to its end.
    void finish_slide() {
        if (QVariantAnimation* a = w->columns().slide()) a->setCurrentTime(a->duration());
        QCoreApplication::processEvents();
    }

    std::unique_ptr<MainWindow> w;
};

}  // namespace app_test
