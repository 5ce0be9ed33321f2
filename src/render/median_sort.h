#pragma once
// The in-place quicksort of FFmpeg's libavutil (AV_QSORT), which both of its
// palette filters sort with: median-of-three pivot, Hoare partition, an early
// exit for runs already in order. It is not stable, and which of several
// equal keys ends where decides the palette filters' results, so the steps
// are followed one for one.
#include <utility>

namespace morvane::render {

// Sorts `n` elements at `base`; `cmp(a, b)` answers below, at or above zero.
template <class T, class Cmp>
inline void median_quicksort(T* base, int n, Cmp cmp) {
    if (n < 2) return;
    struct Span {
        T* first;
        T* last;
    };
    Span stack[64];
    int sp = 0;
    stack[sp++] = {base, base + n - 1};
    while (sp > 0) {
        --sp;
        T* first = stack[sp].first;
        T* last = stack[sp].last;
        while (first < last) {
            if (last - first < 2) {
                if (cmp(*first, *last) > 0) std::swap(*first, *last);
                break;
            }
            bool maybe_sorted = false;
            T* mid = first + ((last - first) >> 1);
            if (cmp(*first, *last) > 0) {
                std::swap(*first, cmp(*last, *mid) > 0 ? *mid : *last);
            } else if (cmp(*first, *mid) > 0) {
                std::swap(*first, *mid);
            } else {
                maybe_sorted = true;
            }
            if (cmp(*mid, *last) > 0) {
                std::swap(*mid, *last);
                maybe_sorted = false;
            }
            if (last - first == 2) break;
            T* const pivot = last - 1;
            std::swap(*pivot, *mid);
            T* lo = first + 1;
            T* hi = last - 2;
            while (lo <= hi) {
                while (lo <= hi && cmp(*lo, *pivot) < 0) ++lo;
                while (lo <= hi && cmp(*hi, *pivot) > 0) --hi;
                if (lo <= hi) {
                    std::swap(*lo, *hi);
                    ++lo;
                    --hi;
                }
            }
            std::swap(*pivot, *lo);
            if (maybe_sorted && (mid == lo - 1 || mid == lo)) {
                T* p = first;
                while (p < last && cmp(*p, p[1]) <= 0) ++p;
                if (p == last) break;
            }
            if (last - lo < lo - first) {
                stack[sp++] = {first, hi};
                first = lo + 1;
            } else {
                stack[sp++] = {lo + 1, last};
                last = hi;
            }
        }
    }
}

}  // namespace morvane::render
