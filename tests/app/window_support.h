#pragma once
// The real main window in a widget test: built, shown on the offscreen
// platform and exposed before each test.
#include <QList>
#include <QStringList>
#include <QTest>
#include <QVariantAnimation>
#include <memory>

#include "common/job.h"
#include "fixtures/fixtures.h"
#include "ui/app/board_flow.h"
#include "ui/app/chrome.h"
#include "ui/app/columns.h"
#include "ui/app/export_flow.h"
#include "ui/app/mainwindow.h"
#include "ui/app/media_feed.h"
#include "ui/app/menus.h"
#include "ui/app/playback.h"
#include "ui/app/reverse_player.h"
#include "ui/app/trim_history.h"
#include "ui/app/update_flow.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/video_view.h"
#include "widgets/widgets_main.h"

namespace app_test {

using morvane::ui::MainWindow;

// Takes the place of the message dialog while it lives: records every alert
// and answers it with `answer` instead of running a modal loop. Recorders
// nest; each puts back the hook it replaced.
class AlertRecorder {
public:
    explicit AlertRecorder(bool answer = true) : answer(answer) {
        _old = morvane::ui::set_alert_hook([this](QWidget*, const QString& text, bool ask) {
            texts << text;
            asks << ask;
            return this->answer;
        });
    }
    ~AlertRecorder() { morvane::ui::set_alert_hook(std::move(_old)); }
    AlertRecorder(const AlertRecorder&) = delete;
    AlertRecorder& operator=(const AlertRecorder&) = delete;

    void clear() {
        texts.clear();
        asks.clear();
    }

    bool answer;        // what every alert answers (a question's Yes or No)
    QStringList texts;  // each alert's text, in order
    QList<bool> asks;   // whether each was a question

private:
    morvane::ui::AlertHook _old;
};

// Waits (bounded) until no job thread runs, then delivers what they posted:
// every report a job has sent, a late one of a job given up included, has
// then reached its receiver. True when no job thread was left running.
inline bool settle_jobs(int timeout_ms = 60000) {
    const bool idle = fixtures::wait_until([] { return morvane::running_jobs() == 0; }, timeout_ms);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return idle;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        w = std::make_unique<MainWindow>();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
    }
    // A job the window cancelled may still be on its way out on a loaded
    // machine; it is waited for, and its deferred delete run, so that nothing
    // it holds outlives the test.
    void TearDown() override {
        w.reset();
        morvane::cancel_jobs();
        EXPECT_TRUE(morvane::wait_jobs(60000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
