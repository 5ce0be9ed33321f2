#pragma once
// Running a clipboard reader (xclip, wl-paste) from a test whose own process
// owns the clipboard: the reader asks this process for the data, so the event
// loop must turn while it runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

struct Read {
    int code = -1;
    QByteArray out;
};

// Runs a program and keeps this process's event loop turning while it runs, so
// that the clipboard owner (this process) can answer its requests.
inline Read run_serving(const QStringList& command, const QByteArray& input = {}) {
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer limit;  // against a hang only
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    p.start(command.first(), command.mid(1));
    p.write(input);
    p.closeWriteChannel();
    limit.start(20000);
    if (p.state() != QProcess::NotRunning) loop.exec();
    Read r;
    if (p.state() != QProcess::NotRunning) {
        ADD_FAILURE() << command.join(u' ').toStdString() << " did not finish";
        p.kill();
        p.waitForFinished(2000);
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// A test of a clipboard form on a real display server: skipped with `cannot`
// when there is none; GIFs are made in a fresh folder.
class ClipboardTest : public ::testing::Test {
protected:
    explicit ClipboardTest(const QString& cannot) : _cannot(cannot) {}
    void SetUp() override {
        if (!_cannot.isEmpty()) GTEST_SKIP() << _cannot.toStdString();
        ASSERT_TRUE(tmp.isValid());
    }
    QString make_gif(const QString& name) {
        const QString path = QDir(tmp.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("GIF89a");
        return QFileInfo(path).absoluteFilePath();
    }
    QTemporaryDir tmp;

private:
    const QString& _cannot;
};
