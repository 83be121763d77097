// The read limit: every byte a test must read, ORed together as fast as the
// vectors allow.  Included by read_limit.cpp (SSE2) and read_limit_avx2.cpp
// (built with -mavx2); everything here has internal linkage, so the two
// builds never merge into one copy.
//
// A span of n bytes is read in vectors of L bytes, four accumulators deep,
// and its tail with one more load that ends exactly at the span's end:
//
//   |<-------------------- n -------------------->|
//   [ L ][ L ][ L ][ L ][ L ][ L ][ L ]
//                                   [ L ]          <- last load, overlapping
//
// Mask rows lie back to back in the block, so the overlap rows of a mask
// are one flat span; so are a bitmap's window rows (see or_window).
#ifndef KOLUMET_BENCH_READ_LIMIT_H
#define KOLUMET_BENCH_READ_LIMIT_H

#include <immintrin.h>

#include "baselines.h"

namespace baseline {
namespace {

// Spans shorter than 16 bytes: two 8-byte or 4-byte loads that overlap,
// else single bytes.
KOLUMET_BENCH_INLINE uint64_t or_short(const unsigned char *p, size_t n) {
    uint64_t a = 0, b = 0;
    if (n >= 8) {
        memcpy(&a, p, 8);
        memcpy(&b, p + n - 8, 8);
    } else if (n >= 4) {
        uint32_t x, y;
        memcpy(&x, p, 4);
        memcpy(&y, p + n - 4, 4);
        a = x;
        b = y;
    } else {
        for (size_t i = 0; i < n; ++i)
            a |= p[i];
    }
    return a | b;
}

KOLUMET_BENCH_INLINE __m128i load16(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

KOLUMET_BENCH_INLINE uint64_t fold16(__m128i v) {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_or_si128(v, _mm_unpackhi_epi64(v, v))));
}

#if defined(__AVX2__)
using Vec = __m256i;
KOLUMET_BENCH_INLINE Vec vzero() { return _mm256_setzero_si256(); }
KOLUMET_BENCH_INLINE Vec vload(const unsigned char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
KOLUMET_BENCH_INLINE Vec vor(Vec a, Vec b) { return _mm256_or_si256(a, b); }
KOLUMET_BENCH_INLINE uint64_t vfold(Vec v) {
    return fold16(_mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}
#else
using Vec = __m128i;
KOLUMET_BENCH_INLINE Vec vzero() { return _mm_setzero_si128(); }
KOLUMET_BENCH_INLINE Vec vload(const unsigned char *p) { return load16(p); }
KOLUMET_BENCH_INLINE Vec vor(Vec a, Vec b) { return _mm_or_si128(a, b); }
KOLUMET_BENCH_INLINE uint64_t vfold(Vec v) { return fold16(v); }
#endif

constexpr size_t L = sizeof(Vec);

// Accumulators a[0..3] gather one span; several spans may share them.
struct Acc {
    Vec a[4];
    uint64_t small;
};

KOLUMET_BENCH_INLINE void or_span(Acc &acc, const unsigned char *p, size_t n) {
    if (n < L) {
        if (L > 16 && n >= 16)
            acc.small |= fold16(_mm_or_si128(load16(p), load16(p + n - 16)));
        else
            acc.small |= or_short(p, n);
        return;
    }
    size_t i = 0;
    for (; i + 4 * L <= n; i += 4 * L) {
        acc.a[0] = vor(acc.a[0], vload(p + i));
        acc.a[1] = vor(acc.a[1], vload(p + i + L));
        acc.a[2] = vor(acc.a[2], vload(p + i + 2 * L));
        acc.a[3] = vor(acc.a[3], vload(p + i + 3 * L));
    }
    for (; i + L <= n; i += L)
        acc.a[0] = vor(acc.a[0], vload(p + i));
    if (i < n)
        acc.a[1] = vor(acc.a[1], vload(p + n - L));
}

KOLUMET_BENCH_INLINE Acc acc_zero() { return Acc{{vzero(), vzero(), vzero(), vzero()}, 0}; }

KOLUMET_BENCH_INLINE uint64_t acc_fold(const Acc &acc) {
    return vfold(vor(vor(acc.a[0], acc.a[1]), vor(acc.a[2], acc.a[3]))) | acc.small;
}

KOLUMET_BENCH_INLINE uint64_t flat_bytes(const unsigned char *p, size_t n) {
    Acc acc = acc_zero();
    or_span(acc, p, n);
    return acc_fold(acc);
}

// The overlap rows of both masks: two flat spans.
KOLUMET_BENCH_INLINE uint64_t flat_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                        int y1, int x2, int y2) {
    Win v;
    if (!window(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, &v))
        return 0;
    Acc acc = acc_zero();
    const size_t row1 = 4 * static_cast<size_t>(m1->last_word + 1);
    const size_t row2 = 4 * static_cast<size_t>(m2->last_word + 1);
    or_span(acc, reinterpret_cast<const unsigned char *>(m1->rows[v.off1y]), row1 * v.h);
    or_span(acc, reinterpret_cast<const unsigned char *>(m2->rows[v.off2y]), row2 * v.h);
    return acc_fold(acc);
}

// A bitmap window as one span from its first byte to its last.  The rows of
// an Allegro memory bitmap lie evenly spaced, pitch bytes apart (the
// benchmark checks its bitmaps for it, rows_evenly_spaced), so this also
// reads the (pitch - w * bpp) bytes between two window rows; a pass per row
// costs more in loop overhead than those bytes do (4x more at 64x64, depth 8).
KOLUMET_BENCH_INLINE void or_window(Acc &acc, BITMAP *bmp, int x, int y, int w, int h,
                                    size_t bpp) {
    unsigned char *const *line = bmp->line + y;
    const size_t pitch = h > 1 ? static_cast<size_t>(line[1] - line[0]) : 0;
    or_span(acc, line[0] + x * bpp, pitch * (h - 1) + w * bpp);
}

KOLUMET_BENCH_INLINE uint64_t flat_bitmap(BITMAP *a, BITMAP *b, int x1, int y1, int x2,
                                          int y2) {
    Win v;
    if (!window(x1, y1, a->w, a->h, x2, y2, b->w, b->h, &v))
        return 0;
    const size_t bpp = static_cast<size_t>((bitmap_color_depth(a) + 7) / 8);
    Acc acc = acc_zero();
    or_window(acc, a, v.off1x, v.off1y, v.w, v.h, bpp);
    or_window(acc, b, v.off2x, v.off2y, v.w, v.h, bpp);
    return acc_fold(acc);
}

}  // namespace
}  // namespace baseline

#endif
