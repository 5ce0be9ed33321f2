/*
 * Looks up message rows for this platform and a language, fills their named placeholders through
 * fmt, and settles the interface language once per run. t reads LANG, fixed on its first call
 * through current(): the stored setting is used when it is offered, otherwise the system is asked,
 * first macOS defaults, then Qt's UI languages, then the process locale or LANG, and finally
 * English. Filling builds a dynamic fmt argument list and retries with integers as floats when the
 * first try fails. Static initialisers hook mark() and t into textfmt and the media layer, and
 * phim rewrites the macOS key glyphs off macOS.
 */
#include "settings/i18n.h"

#include "common/textfmt.h"
#include "settings/i18n_table.h"
#include "settings/settings.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <exception>
#include <string>

#include <fmt/args.h>
#include <fmt/format.h>

namespace morvane::i18n {

namespace {

// A string_view need not end in a null, so the key's size is passed explicitly.
QString key_text(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

// A float value shown with a decimal mark: formatted by its spec as fmt does
// ("{secs:.1f}", "{pct:g}"), then its "." replaced by the mark.
struct Marked {
    // Always a double, even when the value came from an integer on fill's retry.
    double v;
    // Replaces every "." of the formatted number; a mark of "." leaves the text as fmt wrote it.
    char mark;
};

}  // namespace
}  // namespace morvane::i18n

// Lets a Marked sit in fmt's dynamic argument store with its own spec: the spec text is kept at
// parse time and applied to the double at format time.
template <>
struct fmt::formatter<morvane::i18n::Marked> {
    std::string spec;
    auto parse(format_parse_context& ctx) -> format_parse_context::iterator {
        // Every character up to the closing brace is taken as the spec without checks; a bad spec
        // fails later inside vformat as fmt::format_error, which try_format catches.
        auto it = ctx.begin();
        while (it != ctx.end() && *it != '}') ++it;
        spec.assign(ctx.begin(), it);
        return it;
    }
    template <typename Context>
    auto format(const morvane::i18n::Marked& m, Context& ctx) const -> decltype(ctx.out()) {
        // With spec ".1f", value 2.5 and mark ',' this gives "2.5", and the replace below turns it
        // into "2,5".
        std::string s = fmt::vformat("{:" + spec + "}", fmt::make_format_args(m.v));
        if (m.mark != '.') std::replace(s.begin(), s.end(), '.', m.mark);
        return std::copy(s.begin(), s.end(), ctx.out());
    }
};

namespace morvane::i18n {
namespace {

// One attempt at formatting; nothing when fmt rejects the text or a value.
std::optional<std::string> try_format(const std::string& text, Args args, bool ints_as_floats, char mark) {
    // fmt throws format_error for a placeholder with no value, a malformed field, or a spec that
    // does not fit the value's type; each case becomes nullopt so that fill can retry or give up.
    try {
        fmt::dynamic_format_arg_store<fmt::format_context> store;
        for (const Arg& a : args) {
            // An argument without a name cannot fill a named placeholder, so it is dropped.
            if (!a.name) continue;
            const auto& v = a.value.get();
            if (const auto* i = std::get_if<long long>(&v)) {
                // On the first try an integer meets "{secs:.0f}" as an integer and fmt rejects the
                // spec; on the retry it becomes a Marked double, so 3 gives "3".
                if (ints_as_floats)
                    store.push_back(fmt::arg(a.name, Marked{static_cast<double>(*i), mark}));
                else
                    store.push_back(fmt::arg(a.name, *i));
            } else if (const auto* d = std::get_if<double>(&v)) {
                // Doubles always go through Marked, so their decimal point follows the language's
                // mark.
                store.push_back(fmt::arg(a.name, Marked{*d, mark}));
            } else {
                store.push_back(fmt::arg(a.name, std::get<QString>(v).toStdString()));
            }
        }
        return fmt::vformat(fmt::string_view(text), store);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString lookup(std::string_view lang, std::string_view key, Args args) {
#if defined(Q_OS_MACOS)
    // The row is chosen for the desktop this build is compiled for.
    const Row* row = find_row_on(key, Desk::macos);
#elif defined(Q_OS_WIN)
    const Row* row = find_row_on(key, Desk::windows);
#else
    const Row* row = find_row_on(key, Desk::freedesktop);
#endif
    // Fallback order: the language's text, then English, then the key itself, so a missing row or
    // an empty text shows the key rather than nothing.
    if (!row) return key_text(key);
    const char* text = row->in(lang);
    if (!text || !*text) text = row->en;
    if (!text || !*text) return key_text(key);
    const QString stored = QString::fromUtf8(text);
    // With no arguments the text is returned unfilled, so any braces in it stay as written.
    if (args.size() == 0) return stored;
    // The mark follows the language asked for, so t_in("vi", …) writes decimal commas even when
    // the interface is English.
    return fill(stored, args, decimal_mark(QString::fromUtf8(lang.data(), static_cast<qsizetype>(lang.size()))));
}

}  // namespace

QString fill(const QString& text, Args args, QChar mark) {
    const std::string utf8 = text.toStdString();
    // A mark outside Latin-1 makes toLatin1() return 0, and '.' is used in its place.
    const char m = mark.toLatin1() ? mark.toLatin1() : '.';
    if (auto out = try_format(utf8, args, false, m)) return QString::fromStdString(*out);
    // Written for Python-style specs, where a whole number fits "{secs:.0f}"
    // and "{pct:g}" too: try again with the integers as floats.
    bool has_int = false;
    // A retry can only change the result when some value is an integer; with none, it would fail
    // the same way.
    for (const Arg& a : args) has_int = has_int || std::holds_alternative<long long>(a.value.get());
    if (has_int)
        if (auto out = try_format(utf8, args, true, m)) return QString::fromStdString(*out);
    // When both attempts fail, the text comes back with its placeholders as written.
    return text;
}

QString t(std::string_view key, Args args) {
    // The language is captured on the first call, so a later change to the setting is not seen by
    // t during this run.
    static const std::string lang = LANG().toStdString();
    // Only t passes its text through phim; t_in returns the stored glyphs unchanged.
    return phim(lookup(lang, key, args));
}

QString t_in(std::string_view lang, std::string_view key, Args args) { return lookup(lang, key, args); }

// ---- Languages ---------------------------------------------------------------

const std::vector<Lang>& LANGS() {
    static const std::vector<Lang> langs{
        {"vi", QStringLiteral("Tiếng Việt")},
        {"en", QStringLiteral("English")},
    };
    return langs;
}

const std::map<QString, QString>& LANGS_BY_CODE() {
    static const std::map<QString, QString> by_code = [] {
        std::map<QString, QString> m;
        for (const Lang& l : LANGS()) m.emplace(QString::fromLatin1(l.code), l.name);
        return m;
    }();
    return by_code;
}

const QString& LANG() {
    // Resolved once (thread-safe static initialisation) and never changed.
    static const QString lang = current();
    return lang;
}

QChar mark() {
    // Fixed on its first call, like the LANG it is derived from.
    static const QChar m = decimal_mark(LANG());
    return m;
}

namespace {
// Every number formatted for the window (textfmt's `vn`, `human_size`, …)
// takes the interface language's mark from here.
[[maybe_unused]] const bool mark_hooked = (set_mark_source(&mark), true);
// The few texts the media layer raises come from the table too.
QString table_text(const char* key) { return t(key); }
// These hooks are set while this file's statics are initialised, not by any call from elsewhere.
[[maybe_unused]] const bool text_hooked = (set_text_source(&table_text), true);
}  // namespace

std::optional<QString> _match(const QString& tag) {
    if (tag.isEmpty()) return std::nullopt;
    // Lower-cased, with '_' made '-', then compared by prefix: "vi_VN" becomes "vi-vn" and
    // "Vietnamese_Vietnam" becomes "vietnamese-vietnam", and both start with "vi".
    const QString t = tag.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const Lang& l : LANGS())
        if (t.startsWith(QLatin1String(l.code))) return QString::fromLatin1(l.code);
    return std::nullopt;
}

QString current() { return current(settings::store()); }

QString current(settings::Store& store) {
    // A value of another type than text counts as absent.
    QString wanted = settings::text(store.get("language")).trimmed().toLower();
    // A missing or empty setting is treated as "auto".
    if (wanted.isEmpty()) wanted = QStringLiteral("auto");
    // The value is trimmed and lower-cased first, so " VI " selects "vi".
    if (LANGS_BY_CODE().count(wanted)) return wanted;
    // An unknown stored value is replaced by "auto", so the store holds "auto" for later runs;
    // "auto" itself is not written again.
    if (wanted != QLatin1String("auto")) store.set("language", "auto");
    return _system_lang();
}

// ---- System language -----------------------------------------------------------

std::optional<QString> _lang_in_defaults_output(const QString& out) {
    // Matches tags such as "vi-VN", "en_US" or "zh-Hans", or a bare two-letter word; at each
    // position the longer form is tried first.
    static const QRegularExpression tag_re(QStringLiteral("[A-Za-z]{2}[-_][A-Za-z]{2,4}|[A-Za-z]{2}"));
    auto it = tag_re.globalMatch(out);
    while (it.hasNext()) {
        // The first tag that starts with an offered code wins, so the order of the output decides.
        if (auto code = _match(it.next().captured(0))) return code;
    }
    return std::nullopt;
}

std::optional<QString> _ask_defaults(const QString& key, int timeout_ms) {
    // One deadline covers both the start and the finish, so the whole run stays within timeout_ms.
    QDeadlineTimer deadline(timeout_ms);
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard input is the null device, so the child never waits for input.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("defaults"), {QStringLiteral("read"), QStringLiteral("-g"), key});
    if (!p.waitForStarted(static_cast<int>(deadline.remainingTime()))) return std::nullopt;
    if (!p.waitForFinished(static_cast<int>(deadline.remainingTime()))) {
        // A run past the deadline is killed, and the kill is waited on for up to a second before
        // giving up.
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    // A crash or a non-zero exit code gives nothing.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString _system_lang_from(const SystemLangInputs& in) {
    if (in.ask_defaults) {
        // AppleLanguages is asked before AppleLocale; a key whose run fails or whose output names
        // no offered language moves on to the next.
        for (const char* key : {"AppleLanguages", "AppleLocale"}) {
            if (auto out = _ask_defaults(QString::fromLatin1(key), in.defaults_timeout_ms))
                if (auto code = _lang_in_defaults_output(*out)) return *code;
        }
    }
    // Next come Qt's UI languages in their order, then the process locale, or LANG when the locale
    // was unset or C/POSIX.
    for (const QString& ui : in.ui_languages)
        if (auto code = _match(ui)) return *code;
    const QString name = in.process_locale.isEmpty() ? in.env_lang : in.process_locale;
    if (auto code = _match(name)) return *code;
    // When nothing matches, the fallback language is used.
    return QString::fromLatin1(FALLBACK);
}

SystemLangInputs system_lang_inputs() {
    SystemLangInputs in;
#ifdef Q_OS_MACOS
    in.ask_defaults = true;
#endif
    try {
        in.ui_languages = QLocale::system().uiLanguages();
    } catch (const std::exception&) {
        in.ui_languages.clear();
    }
    // The process locale; "C" and "POSIX" mean none was chosen.
    if (const char* loc = std::setlocale(LC_CTYPE, nullptr)) {
        const QString s = QString::fromLocal8Bit(loc);
        // "C.UTF-8" and "POSIX." forms also count as no choice, which leaves env_lang to decide.
        const bool none = s == QLatin1String("C") || s == QLatin1String("POSIX") || s.startsWith(QLatin1String("C.")) ||
                          s.startsWith(QLatin1String("POSIX."));
        if (!none) in.process_locale = s;
    }
    // Always read, but used only when process_locale is empty.
    in.env_lang = QString::fromLocal8Bit(qgetenv("LANG"));
    return in;
}

QString _system_lang() { return _system_lang_from(system_lang_inputs()); }

// ---- Key glyphs ------------------------------------------------------------------

QString phim_on(const QString& text, bool key_names) {
    // Empty text, or a platform that keeps the glyphs, returns the text as given.
    if (!key_names || text.isEmpty()) return text;
    QString out = text;
    // Order matters: "⇧⌘G" becomes "Shift+Ctrl+G", keeping the keys' order.
    out.replace(QStringLiteral("⇧"), QStringLiteral("Shift+"));
    out.replace(QStringLiteral("⌘"), QStringLiteral("Ctrl+"));
    out.replace(QStringLiteral("⌥"), QStringLiteral("Alt+"));
    // Both Command and Control become "Ctrl+".
    out.replace(QStringLiteral("⌃"), QStringLiteral("Ctrl+"));
    return out;
}

QString phim(const QString& text) {
    // Only macOS keyboards carry the glyphs; Windows and Linux users read
    // the keys' names.
#ifdef Q_OS_MACOS
    return phim_on(text, false);
#else
    return phim_on(text, true);
#endif
}

}  // namespace morvane::i18n
