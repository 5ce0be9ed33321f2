#pragma once
// Small helpers shared by the benchmark programs: a monotonic stopwatch, the
// median of samples, running a reference command, and generating clips into a
// cache folder with the ffmpeg command.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace benchutil {

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * (v.size() - 1) + 0.5));
    return v[i];
}

// Runs a command to completion; returns the wall time in seconds, or -1 on failure.
inline double time_command(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForStarted(10000)) return -1;
    p.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
    return s;
}

// A clip generated once into build/bench/clips with `ffmpeg <args> <out>`.
inline QString clip(const QString& name, const QStringList& args) {
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("bench-clips"));
    QDir().mkpath(dir);
    const QString out = QDir(dir).filePath(name);
    if (QFileInfo::exists(out)) return out;
    QStringList a{QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error")};
    a << args << out;
    std::fprintf(stderr, "generating %s ...\n", qPrintable(name));
    if (time_command(QStringLiteral("ffmpeg"), a) < 0) return {};
    return out;
}

}  // namespace benchutil
