#pragma once
// Message table and interface language.
//
//   t("dyn.exported", {{"name", file}, {"size", text}})
//
// looks the key up in the start-up language, falls back to English and then to
// the key itself, and fills named placeholders ("{name}", "{secs:.0f}",
// "{pct:g}") from the named values.
#include <QString>
#include <initializer_list>
#include <string_view>
#include <variant>

namespace morvane::i18n {

class Value {
public:
    Value(int v) : v_(static_cast<long long>(v)) {}
    Value(long v) : v_(static_cast<long long>(v)) {}
    Value(long long v) : v_(v) {}
    Value(unsigned v) : v_(static_cast<long long>(v)) {}
    Value(double v) : v_(v) {}
    Value(const QString& v) : v_(v) {}
    Value(const char* v) : v_(QString::fromUtf8(v)) {}
    const std::variant<long long, double, QString>& get() const { return v_; }

private:
    std::variant<long long, double, QString> v_;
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

}  // namespace morvane::i18n
