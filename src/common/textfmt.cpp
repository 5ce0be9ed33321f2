/*
 * Formats numbers, file sizes, lengths and time codes for display, and finds a free file name. The
 * decimal mark and the translated texts come through two atomic function pointers that the message
 * module sets once. Until they are set, or when they never are, '.' and the English text are used,
 * so the lower layers work without that module.
 */
#include "common/textfmt.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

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

QChar decimal_mark(QStringView lang) { return lang == u"vi" ? QLatin1Char(',') : QLatin1Char('.'); }

namespace {
// Set once by the message module at load time, read from any thread.
std::atomic<MarkSource> g_mark_source{nullptr};
}  // namespace

void set_mark_source(MarkSource source) { g_mark_source.store(source, std::memory_order_release); }

QChar decimal_mark() {
    // This acquire pairs with the release in set_mark_source, so any thread that sees the pointer
    // also sees the source fully set up.
    const MarkSource source = g_mark_source.load(std::memory_order_acquire);
    return source ? source() : QLatin1Char('.');
}

namespace {
std::atomic<TextSource> g_text_source{nullptr};  // as g_mark_source
}  // namespace

void set_text_source(TextSource source) { g_text_source.store(source, std::memory_order_release); }

QString ui_text(const char* key, const char* english) {
    const TextSource source = g_text_source.load(std::memory_order_acquire);
    return source ? source(key) : QString::fromUtf8(english);
}

QString vn(const QString& text, QChar mark) {
    QString out = text;
    if (mark != QLatin1Char('.')) out.replace(QLatin1Char('.'), mark);
    return out;
}

QString shown(double v, QChar mark) { return vn(shortest(v), mark); }

std::optional<double> read_number(const QString& text) {
    QString s = text.trimmed();
    // The comma is turned into a dot and the text is parsed in the C locale, so "12,5" and "12.5"
    // both read as 12.5 whatever the system locale is.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString human_size(long long bytes, QChar mark) {
    // A negative size is clamped to 0. One MB here is 1048576 bytes.
    const double b = static_cast<double>(std::max(0LL, bytes));
    const double mb = b / 1048576.0;
    if (mb >= 1024.0) return vn(from(fmt::format("{:.2f} GB", mb / 1024.0)), mark);
    if (mb >= 1.0) return vn(from(fmt::format("{:.1f} MB", mb)), mark);
    // Whole KB carry no decimal mark, so vn is not needed. For example, 1000000 bytes is 976.5625
    // KB, which rounds to "977 KB".
    return from(fmt::format("{} KB", round_even(b / 1024.0)));
}

QString dur_text(long long frames, double fps, QChar mark) {
    const double tenths_exact = static_cast<double>(std::max(0LL, frames)) * 10.0 / rate_or_25(fps);
    // The length is rounded to tenths before it is split into minutes and seconds. For example,
    // 2999 frames at 25 fps give 1199.6 tenths, which round to 1200, so the result reads "2:00.0".
    // The cap keeps the conversion to long long defined.
    const long long tenths = round_even(std::min(tenths_exact, MAX_SECONDS * 10));
    const long long minutes = tenths / 600;
    const double rest = static_cast<double>(tenths % 600) / 10.0;
    // {:04.1f} pads the seconds to two digits, so 65.0 s reads "1:05.0" and not "1:5.0".
    if (minutes > 0) return vn(from(fmt::format("{}:{:04.1f}", minutes, rest)), mark);
    return vn(from(fmt::format("{:.1f} s", rest)), mark);
}

QString timecode(long long frame, double fps) {
    const double seconds = static_cast<double>(std::max(0LL, frame)) / rate_or_25(fps);
    // A frame that falls exactly on a second must not read as the second
    // before through rounding in the division (frame 30000 at 30000/1001 fps).
    const auto whole = static_cast<long long>(std::floor(std::min(seconds, MAX_SECONDS) + 1e-9));
    // For example, 3725 seconds give 01:02:05. Hours are not capped at two digits.
    return from(fmt::format("{:02}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60));
}

QString unique_path(const QString& path) {
    // exists() follows a link, so a dangling link needs the isSymLink check to count as taken.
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
    // The folder part is the path without the file name, with its separator kept as written.
    const QString folder = path.left(path.size() - name.size());
    for (long long n = 2;; ++n) {
        const QString candidate = folder + stem + QStringLiteral("_%1").arg(n) + ext;
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace morvane
