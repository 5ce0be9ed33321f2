#pragma once
// The message table: one row per key, with its English and Vietnamese texts.
#include <span>
#include <string_view>

namespace morvane::i18n {

struct Row {
    std::string_view key;  // "group.name"
    const char* en;        // UTF-8
    const char* vi;        // UTF-8
    // Text of the row in `lang`, or nullptr when the row has none.
    const char* in(std::string_view lang) const {
        if (lang == "en") return en;
        if (lang == "vi") return vi;
        return nullptr;
    }
};

// Every row, in table order. Constant for the life of the process.
std::span<const Row> T();
// The row of `key`, or nullptr.
const Row* find_row(std::string_view key);
// Platform variants: rows whose text names a macOS-only place ("Finder"), as
// the Linux desktop says it. Each key is also a key of T().
std::span<const Row> T_LINUX();
// The row of `key` on Linux (`on_linux`: its variant when there is one) or on
// the other systems.
const Row* find_row_on(std::string_view key, bool on_linux);

}  // namespace morvane::i18n
