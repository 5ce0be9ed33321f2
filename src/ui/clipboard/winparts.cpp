/*
 * Builds the DROPFILES block by hand as little-endian bytes and retries opening the clipboard with
 * a sleep passed in by the caller, so both can run without Win32.
 */
#include "ui/clipboard/winparts.h"

#include <QtEndian>
#include <cstdint>

namespace morvane::clipboard {

namespace {

constexpr std::uint32_t HEADER_BYTES = 20;

void put_u32(QByteArray& out, std::uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

}  // namespace

QByteArray dropfiles_block(const QString& path) {
    QByteArray out;
    // The 20 header bytes plus two bytes for each UTF-16 unit and the four closing zeros; a
    // 10-unit path reserves 20 + 12 × 2 = 44 bytes.
    out.reserve(qsizetype(HEADER_BYTES) + (path.size() + 2) * 2);
    put_u32(out, HEADER_BYTES);  // pFiles
    put_u32(out, 0);             // pt.x
    put_u32(out, 0);             // pt.y
    put_u32(out, 0);             // fNC
    put_u32(out, 1);             // fWide
    for (const QChar c : path) {
        char b[2];
        qToLittleEndian(c.unicode(), b);
        out.append(b, 2);
    }
    out.append(4, '\0');
    return out;
}

bool open_with_retry(const std::function<bool()>& try_open, const std::function<void(int)>& sleep_ms) {
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        // There is no sleep before the first try, so 12 attempts wait at most 11 × 50 = 550 ms.
        if (attempt > 0) sleep_ms(OPEN_RETRY_MS);
        if (try_open()) return true;
    }
    return false;
}

}  // namespace morvane::clipboard
