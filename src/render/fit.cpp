/*
 * Builds the ladder of ever smaller settings, runs the bounded search over it, and parses a typed
 * size limit. fit_ladder carries one Settings value through three passes (height, then frame rate,
 * then quality), so each rung differs from the one before in one field and later passes start from
 * the smallest size reached. fit_search shares an estimate cache and one correction factor among
 * its lambdas; each render over the limit raises that factor for every later test.
 */
#include "render/fit.h"

#include "common/textfmt.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>

namespace morvane::render {

std::vector<Settings> fit_ladder(const Settings& user) {
    std::vector<Settings> ladder{user};
    Settings s = user;
    for (const int h : SIZE_STEPS) {
        // Only heights below the current one become rungs: a 1280×720 user gets 480 and 360; the
        // width is recomputed from the user's shape, 1280 × 480 ÷ 720 = 853.33, before even().
        if (h >= s.height) continue;
        s.width = even(static_cast<double>(user.width) * h / std::max(1, user.height));
        s.height = even(h);
        ladder.push_back(s);
    }
    for (auto it = FPS_STEPS.rbegin(); it != FPS_STEPS.rend(); ++it) {
        // The 1e-9 margin keeps a rate equal to the current one, despite float rounding, from
        // becoming a rung of its own.
        if (*it >= s.fps - 1e-9) continue;
        s.fps = *it;
        ladder.push_back(s);
    }
    for (const int q : QUALITY_STEPS) {
        if (q >= s.quality) continue;
        s.quality = q;
        ladder.push_back(s);
    }
    return ladder;
}

FitResult fit_search(long long limit, int rungs, const std::function<std::optional<long long>(int)>& estimate,
                     const std::function<std::optional<long long>(int)>& render) {
    FitResult r;
    std::map<int, long long> known;  // estimates taken so far
    bool stopped = false;
    // A stopped estimate sets `stopped` and is not cached; r.estimates counts only estimates
    // actually taken, not cache hits.
    auto est = [&](int i) -> std::optional<long long> {
        if (const auto it = known.find(i); it != known.end()) return it->second;
        const std::optional<long long> e = estimate(i);
        if (!e) {
            stopped = true;
            return std::nullopt;
        }
        ++r.estimates;
        known[i] = *e;
        return e;
    };
    double error = 1.0;  // real ÷ estimated, as last measured
    auto fits = [&](int i) -> std::optional<bool> {
        const std::optional<long long> e = est(i);
        if (!e) return std::nullopt;
        // For example an estimate of 9,000,000 with error 1.2 tests as 10,800,000, which is over a
        // limit of 10,000,000.
        return static_cast<double>(*e) * error <= static_cast<double>(limit);
    };
    long long smallest = -1;
    auto met = [&](long long bytes) { smallest = smallest < 0 ? bytes : std::min(smallest, bytes); };
    int lo = 0;
    while (r.renders < FIT_RENDERS && lo < rungs) {
        // The highest rung in [lo, rungs) that fits: lo itself, else a
        // binary search between lo (over) and the last rung (which must fit).
        std::optional<bool> f = fits(lo);
        if (!f) break;
        int pick = lo;
        if (!*f) {
            const std::optional<bool> last = fits(rungs - 1);
            if (!last) break;
            if (!*last) {
                // Even the last rung is over after correction: no render is spent, and its
                // corrected estimate becomes the smallest size met.
                met(static_cast<long long>(std::llround(static_cast<double>(known[rungs - 1]) * error)));
                break;
            }
            int over = lo, under = rungs - 1;
            // `over` is a rung known not to fit and `under` one known to fit; with over 0 and
            // under 9 the tests go to 4, then 2 or 6, until they are adjacent.
            while (under - over > 1) {
                const int mid = over + (under - over) / 2;
                const std::optional<bool> m = fits(mid);
                if (!m) break;
                (*m ? under : over) = mid;
            }
            // A stopped estimate inside the binary search only breaks the inner loop, so the outer
            // one checks here.
            if (stopped) break;
            pick = under;
        }
        const std::optional<long long> real = render(pick);
        if (!real) {
            stopped = true;
            break;
        }
        ++r.renders;
        if (*real <= limit) {
            r.outcome = FitOutcome::fitted;
            r.index = pick;
            r.bytes = *real;
            return r;
        }
        met(*real);
        const long long e = known[pick];
        // Real ÷ estimated, at least 1; an estimate of 0 takes 2. For example 12,000,000 real on
        // 10,000,000 estimated gives 1.2, applied to every later test, cached estimates included.
        error = std::max(1.0, e > 0 ? static_cast<double>(*real) / static_cast<double>(e) : 2.0);
        lo = pick + 1;
    }
    // smallest stays -1 when no size was met, which max() reports as 0.
    r.outcome = stopped ? FitOutcome::cancelled : FitOutcome::cannot_fit;
    r.bytes = std::max(0LL, smallest);
    return r;
}

std::optional<long long> parse_size_limit(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\s*([0-9]+(?:[.,][0-9]+)?)\\s*([a-z]*)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    QString digits = m.captured(1);
    digits.replace(u',', u'.');
    bool ok = false;
    // The C locale parses the dot form whatever the system locale, since commas were turned into
    // dots first.
    const double v = QLocale::c().toDouble(digits, &ok);
    if (!ok) return std::nullopt;
    const QString unit = m.captured(2).toLower();
    double scale = 0;
    if (unit == QLatin1String("b"))
        scale = 1;
    else if (unit == QLatin1String("kb") || unit == QLatin1String("k"))
        scale = 1e3;
    else if (unit.isEmpty() || unit == QLatin1String("mb") || unit == QLatin1String("m"))
        scale = 1e6;
    else if (unit == QLatin1String("gb") || unit == QLatin1String("g"))
        scale = 1e9;
    else if (unit == QLatin1String("kib"))
        scale = 1024.0;
    else if (unit == QLatin1String("mib"))
        scale = 1024.0 * 1024.0;
    else if (unit == QLatin1String("gib"))
        scale = 1024.0 * 1024.0 * 1024.0;
    else
        return std::nullopt;
    const double bytes = std::floor(v * scale);
    // 0.5 B floors to 0 and is refused; the upper bound keeps the value inside long long and
    // exactly representable as a double.
    if (!std::isfinite(bytes) || bytes < 1 || bytes > 9e15) return std::nullopt;
    return static_cast<long long>(bytes);
}

}  // namespace morvane::render
