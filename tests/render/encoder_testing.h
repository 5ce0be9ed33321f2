#pragma once
// Shared by the export tests: a Settings record in one line, what a job
// reported and what every job owes, and a home folder of its own for the
// message table (which reads the settings file).
#include "fixtures/fixtures.h"
#include "render/encoder.h"
#include "settings/i18n.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace encoder_testing {

inline morvane::render::Settings settings(int w, int h, double fps, int quality = 55, double speed = 1.0,
                                          bool reverse = false) {
    morvane::render::Settings s;
    s.width = w;
    s.height = h;
    s.fps = fps;
    s.quality = quality;
    s.speed = speed;
    s.reverse = reverse;
    return s;
}

// Everything a job reported, in order; stages as the window shows them.
struct Report {
    std::vector<int> progress;
    QStringList stages;
    int done = 0, failed = 0, cancelled = 0;
    QString failure, path;
    qint64 size = -1;
    int endings() const { return done + failed + cancelled; }
};

inline void listen(morvane::render::ExportThread& job, Report& r, QObject* context,
                   Qt::ConnectionType type = Qt::AutoConnection) {
    QObject::connect(
        &job, &morvane::render::ExportThread::progress, context, [&r](int p) { r.progress.push_back(p); }, type);
    QObject::connect(
        &job, &morvane::render::ExportThread::stage, context,
        [&r](const QString& key) { r.stages << morvane::i18n::t(key.toStdString()); }, type);
    QObject::connect(
        &job, &morvane::render::ExportThread::done, context,
        [&r](const QString& p, qint64 n) { ++r.done, r.path = p, r.size = n; }, type);
    QObject::connect(
        &job, &morvane::render::ExportThread::failed, context, [&r](const QString& t) { ++r.failed, r.failure = t; },
        type);
    QObject::connect(
        &job, &morvane::render::ExportThread::cancelled, context, [&r] { ++r.cancelled; }, type);
}

// What every job owes whatever happened: one ending; progress within 0..100
// that never goes back; 100 only with success, as the last value.
inline void expect_well_reported(const Report& r) {
    EXPECT_EQ(r.endings(), 1) << "done " << r.done << " failed " << r.failed << " cancelled " << r.cancelled;
    for (size_t i = 0; i < r.progress.size(); ++i) {
        EXPECT_GE(r.progress[i], 0);
        EXPECT_LE(r.progress[i], 100);
        if (i > 0) {
            EXPECT_GE(r.progress[i], r.progress[i - 1])
                << "progress went back at report " << i << " " << ::testing::PrintToString(r.progress);
        }
        if (r.progress[i] == 100) {
            EXPECT_EQ(i + 1, r.progress.size()) << "100 before the end";
        }
    }
    const bool hundred = !r.progress.empty() && r.progress.back() == 100;
    EXPECT_EQ(hundred, r.done == 1);
    EXPECT_LE(r.stages.size(), 1);
}

// An export test's folder, the destination in it, and one job run on this
// thread with its reports checked.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString dest(const QString& name = QStringLiteral("out.gif")) const { return dir.filePath(name); }

    // `hook` may attach extra (direct) handlers first.
    Report run(const QString& src, const QString& dst, double start, double duration,
               const morvane::render::Settings& s,
               const std::function<void(morvane::render::ExportThread&)>& hook = {}) {
        Report r;
        morvane::render::ExportThread job(src, dst, start, duration, s);
        QObject context;
        listen(job, r, &context);
        if (hook) hook(job);
        job.run();
        expect_well_reported(r);
        return r;
    }

    QStringList files_left() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    QTemporaryDir dir;
};

// Points HOME at a temporary folder for the rest of the process.
inline const QString home_isolated = fixtures::fake_home();

}  // namespace encoder_testing
