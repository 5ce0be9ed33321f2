#include "common/textfmt.h"

#include <QDir>
#include <QFileInfo>

#include <fmt/format.h>

#include <algorithm>

namespace morvane {

namespace {

QString from(const std::string& s) { return QString::fromStdString(s); }

// The frame rate a length or time code is counted in.
double rate_or_25(double fps) { return fps > 0 && std::isfinite(fps) ? fps : 25.0; }

// Beyond any clip's length; keeps the conversions to whole numbers defined.
constexpr double MAX_SECONDS = 1e12;

}  // namespace

QString shortest(double v) { return from(fmt::format("{:g}", v)); }
QString shortest4(double v) { return from(fmt::format("{:.4g}", v)); }

QString vn(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('.'), QLatin1Char(','));
    return out;
}

QString human_size(long long bytes) {
    const double b = static_cast<double>(std::max(0LL, bytes));
    const double mb = b / 1048576.0;
    if (mb >= 1024.0) return vn(from(fmt::format("{:.2f} GB", mb / 1024.0)));
    if (mb >= 1.0) return vn(from(fmt::format("{:.1f} MB", mb)));
    return from(fmt::format("{} KB", round_even(b / 1024.0)));
}

QString dur_text(long long frames, double fps) {
    const double tenths_exact = static_cast<double>(std::max(0LL, frames)) * 10.0 / rate_or_25(fps);
    const long long tenths = round_even(std::min(tenths_exact, MAX_SECONDS * 10));
    const long long minutes = tenths / 600;
    const double rest = static_cast<double>(tenths % 600) / 10.0;
    if (minutes > 0) return vn(from(fmt::format("{}:{:04.1f}", minutes, rest)));
    return vn(from(fmt::format("{:.1f} s", rest)));
}

QString timecode(long long frame, double fps) {
    const double seconds = static_cast<double>(std::max(0LL, frame)) / rate_or_25(fps);
    // A frame that falls exactly on a second must not read as the second
    // before through rounding in the division (frame 30000 at 30000/1001 fps).
    const auto whole = static_cast<long long>(std::floor(std::min(seconds, MAX_SECONDS) + 1e-9));
    return from(fmt::format("{:02}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60));
}

QString unique_path(const QString& path) {
    const auto taken = [](const QString& p) {
        const QFileInfo info(p);
        return info.exists() || info.isSymLink();
    };
    if (!taken(path)) return path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    const QString folder = path.left(path.size() - name.size());
    for (long long n = 2;; ++n) {
        const QString candidate = folder + stem + QStringLiteral("_%1").arg(n) + ext;
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace morvane
