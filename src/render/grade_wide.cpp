/*
 * Runs the colour stage's table lookups eight pixels at a time with AVX2 gather instructions,
 * chosen at run time. lookup_row checks available() once per call and hands the row to
 * lookup_avx2, which handles whole groups of eight and answers how many it wrote; the caller's own
 * loop does the rest. Builds for other processors or compilers get stubs that always answer 0, so
 * the caller's loop does the whole row.
 */
#include "render/grade_wide.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// Only set for x86 with GCC or Clang, whose target attribute and __builtin_cpu_supports this file
// relies on.
#define MORVANE_WIDE_GATHER 1
#include <immintrin.h>
#endif

namespace morvane::render::wide {

#ifdef MORVANE_WIDE_GATHER

namespace {

// The target attribute compiles just this function with AVX2, so it may only run after available()
// has answered true.
__attribute__((target("avx2"))) int lookup_avx2(const std::uint8_t* src, int step, std::uint32_t* dst, int n,
                                                const std::uint32_t* blue, const std::uint32_t* green,
                                                const std::uint32_t* red) {
    const auto* tb = reinterpret_cast<const int*>(blue);
    const auto* tg = reinterpret_cast<const int*>(green);
    const auto* tr = reinterpret_cast<const int*>(red);
    // Keeps the low byte of each 32-bit lane, giving table indexes 0..255.
    const __m256i byte = _mm256_set1_epi32(0xff);
    int x = 0;
    if (step == 4) {
        // 0xAARRGGBB words; the fourth byte is carried over untouched.
        const __m256i fourth = _mm256_set1_epi32(static_cast<int>(0xff000000u));
        // Stops before a partial group: for n = 21 it writes 16 pixels and the caller finishes the
        // last 5.
        for (; x + 8 <= n; x += 8) {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
            const __m256i b = _mm256_i32gather_epi32(tb, _mm256_and_si256(p, byte), 4);
            const __m256i g = _mm256_i32gather_epi32(tg, _mm256_and_si256(_mm256_srli_epi32(p, 8), byte), 4);
            const __m256i r = _mm256_i32gather_epi32(tr, _mm256_and_si256(_mm256_srli_epi32(p, 16), byte), 4);
            // The word tables already hold each channel in its own byte position, so ORing them
            // assembles the pixel without shifts.
            const __m256i out = _mm256_or_si256(_mm256_or_si256(b, g), _mm256_or_si256(r, _mm256_and_si256(p, fourth)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), out);
        }
    } else {
        // Bytes red, green, blue: eight pixels are exactly 24 bytes, read as
        // 16 + 8 so that nothing past the row is touched. Dwords 0-2 go to
        // the low lane and 3-5 to the high one, then each lane spreads its
        // four pixels to words 0x00BBGGRR.
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
        const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                                0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
        for (; x + 8 <= n; x += 8) {
            const std::uint8_t* s = src + x * 3;
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            // Reads only 8 bytes here, so the 24-byte group ends exactly at the eighth pixel's
            // last byte.
            const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 16));
            const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
            const __m256i p = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(both, lanes), spread);
            // In RGB888 the first byte is red, so here the low byte indexes the red table, the
            // reverse of the 32-bit path.
            const __m256i r = _mm256_i32gather_epi32(tr, _mm256_and_si256(p, byte), 4);
            const __m256i g = _mm256_i32gather_epi32(tg, _mm256_and_si256(_mm256_srli_epi32(p, 8), byte), 4);
            const __m256i b = _mm256_i32gather_epi32(tb, _mm256_and_si256(_mm256_srli_epi32(p, 16), byte), 4);
            const __m256i out = _mm256_or_si256(_mm256_or_si256(b, g), _mm256_or_si256(r, opaque));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), out);
        }
    }
    return x;
}

}  // namespace

bool available() {
    // A function-local static, so the processor is queried once, on first call, and the check is
    // thread-safe.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

int lookup_row(const std::uint8_t* src, int step, std::uint32_t* dst, int n, const std::uint32_t* blue,
               const std::uint32_t* green, const std::uint32_t* red) {
    return available() ? lookup_avx2(src, step, dst, n, blue, green, red) : 0;
}

#else

bool available() { return false; }

int lookup_row(const std::uint8_t*, int, std::uint32_t*, int, const std::uint32_t*, const std::uint32_t*,
               const std::uint32_t*) {
    return 0;
}

#endif

}  // namespace morvane::render::wide
