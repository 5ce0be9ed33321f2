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
// The desktop a text is shown on: the main rows speak of macOS's places.
enum class Desk { macos, windows, freedesktop };
// Platform variants: rows whose text names a macOS-only place ("Finder"), as
// `desk` says it (none for macOS). Each key is also a key of T().
std::span<const Row> T_ON(Desk desk);
// The row of `key` on `desk`: its variant there when there is one, else the
// main row; nullptr for an unknown key.
const Row* find_row_on(std::string_view key, Desk desk);

}  // namespace morvane::i18n
