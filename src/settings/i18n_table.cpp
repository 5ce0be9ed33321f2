#include "settings/i18n_table.h"

#include <unordered_map>

namespace morvane::i18n {
namespace {

// Conventions of the texts: a tooltip naming a shortcut ends with two spaces
// and the shortcut in parentheses, in macOS glyphs (⇧ ⌘ ⌥), rewritten on
// Windows by `phim`; "·" with a space each side separates parts of a status
// line; "…" is one character; apostrophes and quotes are typographic.
constexpr Row ROWS[] = {
    // preset
    {"preset.high", "High", "Cao"},
    {"preset.high_note", "Full HD 1080p · 25 fps, sharpest, heaviest, for detail review",
     "Full HD 1080p · 25 fps, nét nhất, nặng nhất, để soi chi tiết"},
    {"preset.medium_note", "HD 720p · 12.5 fps, balanced, for chat review or slides",
     "HD 720p · 12,5 fps, cân bằng, để duyệt qua chat hoặc chèn slide"},
    {"preset.low_note", "480p · 12.5 fps, lightest, quick to send, fine on a phone",
     "480p · 12,5 fps, nhẹ nhất, gửi nhanh, xem tốt trên điện thoại"},
    {"preset.medium", "Medium", "Trung bình"},
    {"preset.low", "Low", "Thấp"},

    // dyn
    {"dyn.building", "Building the GIF…", "Đang tạo GIF…"},
};

}  // namespace

std::span<const Row> T() { return ROWS; }

const Row* find_row(std::string_view key) {
    // Built once, thread-safely, on first use; read-only afterwards.
    static const std::unordered_map<std::string_view, const Row*> index = [] {
        std::unordered_map<std::string_view, const Row*> m;
        for (const Row& r : ROWS) m.emplace(r.key, &r);
        return m;
    }();
    auto it = index.find(key);
    return it == index.end() ? nullptr : it->second;
}

}  // namespace morvane::i18n
