#pragma once
// Message table and interface language.
//
//   t("dyn.exported", {{"name", file}, {"size", text}})
//
// looks the key up in the start-up language, falls back to English and then to
// the key itself, and fills named placeholders ("{name}", "{secs:.0f}",
// "{pct:g}") from the named values.
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane::settings {
class Store;
}

namespace morvane::i18n {

class Value {
public:
    Value(int v) : _v(static_cast<long long>(v)) {}
    Value(long v) : _v(static_cast<long long>(v)) {}
    Value(long long v) : _v(v) {}
    Value(unsigned v) : _v(static_cast<long long>(v)) {}
    Value(unsigned long v) : _v(static_cast<long long>(v)) {}
    Value(unsigned long long v) : _v(static_cast<long long>(v)) {}
    Value(double v) : _v(v) {}
    Value(const QString& v) : _v(v) {}
    Value(const char* v) : _v(QString::fromUtf8(v)) {}
    const std::variant<long long, double, QString>& get() const { return _v; }

private:
    std::variant<long long, double, QString> _v;
};

struct Arg {
    const char* name;
    Value value;
};
using Args = std::initializer_list<Arg>;

// Text of `key` in the interface language (LANG, fixed once).
QString t(std::string_view key, Args args = {});
// Text of `key` in the given language code ("vi", "en").
QString t_in(std::string_view lang, std::string_view key, Args args = {});

// ---- Languages ---------------------------------------------------------------

struct Lang {
    const char* code;  // "vi", "en"
    QString name;      // the language's own name
};
// The offered languages, in the order `_match` tries them and the preferences
// list them.
const std::vector<Lang>& LANGS();
// Code -> own name of every offered language.
const std::map<QString, QString>& LANGS_BY_CODE();
// The language of rows that lack the wanted one, and the last resort of the
// system-language search.
inline constexpr const char* FALLBACK = "en";

// The interface language, fixed on the first call for the rest of the run
// (`current()` then). The GUI start-up calls it before any window exists, so
// that a worker thread never is the one to resolve it.
const QString& LANG();
// The decimal mark of LANG: ',' in Vietnamese, '.' in English. Numbers in
// `t`'s placeholders and textfmt's forms (`vn`, `human_size`) use it.
QChar mark();

// The language the settings ask for ("language"), resolved to an offered code.
// A stored value that is not offered (and not "auto") is rewritten to "auto".
// GUI thread only: it may write the settings and run child processes.
QString current();
// The same over a given settings store.
QString current(settings::Store& store);

// The operating system's language, resolved to an offered code.
QString _system_lang();

// Offered code that a language tag (vi-VN, en_US, Vietnamese_Vietnam) begins
// with, or nothing.
std::optional<QString> _match(const QString& tag);

// On Windows and Linux, the macOS key glyphs of `text` rewritten to key
// names ("(⇧⌘G)" -> "(Shift+Ctrl+G)"); on macOS `text` unchanged.
QString phim(const QString& text);

// ---- Seams (pure forms of the platform-dependent pieces) ----------------------

// `phim` with the platform's choice given: `key_names` rewrites the glyphs.
QString phim_on(const QString& text, bool key_names);

// Fills named placeholders ("{name}", "{secs:.0f}", "{pct:g}") of `text`.
// Integers are accepted where a float spec is written; float values are
// written with `mark` for their decimal point. A placeholder without a value or
// a spec that does not fit leaves the whole text unfilled.
QString fill(const QString& text, Args args, QChar mark = QLatin1Char('.'));

// What the system-language search looks at, in its order.
struct SystemLangInputs {
    bool ask_defaults = false;       // macOS: query `defaults read -g ...`
    int defaults_timeout_ms = 2000;  // limit of each `defaults` run
    QStringList ui_languages;        // Qt's system-locale UI languages
    QString process_locale;          // e.g. vi_VN, Vietnamese_Vietnam; empty if unset
    QString env_lang;                // the LANG variable
};
// The inputs of this process and platform.
SystemLangInputs system_lang_inputs();
QString _system_lang_from(const SystemLangInputs& in);
// First offered language among the tags of a `defaults` output, in order.
std::optional<QString> _lang_in_defaults_output(const QString& out);
// Output of `defaults read -g <key>` (found on PATH), or nothing when it does
// not start, fails or runs longer than `timeout_ms`.
std::optional<QString> _ask_defaults(const QString& key, int timeout_ms);

}  // namespace morvane::i18n
