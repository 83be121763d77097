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

#include <type_traits>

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

// The narrow read limit: a small window on a big mask or bitmap, whose rows
// lie far apart, so that no flat pass covers only its bytes.  Each row's
// window bytes of each sprite are one load (for bitmaps, the fewest vector
// loads that cover them), all rows in one flat loop with no call per row,
// top row first as memory lies, four rows to a step into separate
// accumulators.  For masks the words a test must look at are A's n window
// words and B's words c .. c + n - 1, and B's word c + n too when the
// window is shifted and B's row has it (kernels.h draws them): 4, 8, 12 or
// 16 bytes a row, read as one 32-, 64- or 128-bit load.
template <int Bytes>
struct RowLoad {
    using T = typename std::conditional<(Bytes > 8), __m128i, uint64_t>::type;
    static KOLUMET_BENCH_INLINE T zero() {
        if constexpr (Bytes > 8)
            return _mm_setzero_si128();
        else
            return 0;
    }
    static KOLUMET_BENCH_INLINE T at(const unsigned char *p) {
        if constexpr (Bytes > 8) {
            return load16(p);
        } else {
            uint64_t v = 0;
            memcpy(&v, p, Bytes);
            return v;
        }
    }
    static KOLUMET_BENCH_INLINE T or_(T x, T y) {
        if constexpr (Bytes > 8)
            return _mm_or_si128(x, y);
        else
            return x | y;
    }
    static KOLUMET_BENCH_INLINE uint64_t fold(T x) {
        if constexpr (Bytes > 8)
            return fold16(x);
        else
            return x;
    }
};

template <int ABytes, int BBytes>
BASELINE uint64_t narrow_rows(const unsigned char *a, size_t as, const unsigned char *b,
                              size_t bs, int h) {
    using LA = RowLoad<ABytes>;
    using LB = RowLoad<BBytes>;
    typename LA::T a0 = LA::zero(), a1 = LA::zero();
    typename LB::T b0 = LB::zero(), b1 = LB::zero();
    int j = 0;
    for (; j + 4 <= h; j += 4, a += 4 * as, b += 4 * bs) {
        a0 = LA::or_(a0, LA::or_(LA::at(a), LA::at(a + as)));
        a1 = LA::or_(a1, LA::or_(LA::at(a + 2 * as), LA::at(a + 3 * as)));
        b0 = LB::or_(b0, LB::or_(LB::at(b), LB::at(b + bs)));
        b1 = LB::or_(b1, LB::or_(LB::at(b + 2 * bs), LB::at(b + 3 * bs)));
    }
    for (; j < h; ++j, a += as, b += bs) {
        a0 = LA::or_(a0, LA::at(a));
        b0 = LB::or_(b0, LB::at(b));
    }
    return LA::fold(LA::or_(a0, a1)) | LB::fold(LB::or_(b0, b1));
}

KOLUMET_BENCH_INLINE uint64_t narrow_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                          int y1, int x2, int y2) {
    Win v;
    if (!window(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, &v))
        return 0;
    // A is the mask whose window starts at its column 0.
    const bool m1_is_b = v.off1x != 0;
    const LUMET_MASK *ma = m1_is_b ? m2 : m1, *mb = m1_is_b ? m1 : m2;
    const int o = m1_is_b ? v.off1x : v.off2x;
    const int ay = m1_is_b ? v.off2y : v.off1y, by = m1_is_b ? v.off1y : v.off2y;
    const int as = ma->last_word + 1, bs = mb->last_word + 1;
    const int n = (v.w + 31) / 32, c = o / 32;
    const int k = n + (o % 32 != 0 && c + n < bs ? 1 : 0);  // B's words read
    if (n > 2 || k > 3 || (k == 3 && bs < 4))
        abort();  // not a narrow window
    // Twelve bytes are read as sixteen that stay inside the row.
    const int first = k == 3 && c + 4 > bs ? c + k - 4 : c;
    const auto *pa = reinterpret_cast<const unsigned char *>(ma->block + size_t(ay) * as);
    const auto *pb = reinterpret_cast<const unsigned char *>(mb->block + size_t(by) * bs + first);
    const size_t sa = 4 * size_t(as), sb = 4 * size_t(bs);
    if (n == 1)
        return k == 1 ? narrow_rows<4, 4>(pa, sa, pb, sb, v.h)
                      : narrow_rows<4, 8>(pa, sa, pb, sb, v.h);
    return k == 2 ? narrow_rows<8, 8>(pa, sa, pb, sb, v.h)
                  : narrow_rows<8, 16>(pa, sa, pb, sb, v.h);
}

// Each bitmap window row as vectors, the last one ending at the row's
// last window byte; rows no longer than a vector take two loads that
// overlap.
KOLUMET_BENCH_INLINE void or_row(Acc &acc, const unsigned char *p, size_t n) {
    if (n >= L) {
        size_t i = 0;
        for (; i + 2 * L <= n; i += 2 * L) {
            acc.a[0] = vor(acc.a[0], vload(p + i));
            acc.a[1] = vor(acc.a[1], vload(p + i + L));
        }
        if (i < n)
            acc.a[2] = vor(acc.a[2], vor(vload(p + i), vload(p + n - L)));
    } else if (n >= 16) {
        const __m128i x = _mm_or_si128(load16(p), load16(p + n - 16));
#if defined(__AVX2__)
        acc.a[3] = vor(acc.a[3], _mm256_zextsi128_si256(x));
#else
        acc.a[3] = vor(acc.a[3], x);
#endif
    } else {
        acc.small |= or_short(p, n);
    }
}

KOLUMET_BENCH_INLINE uint64_t narrow_bitmap(BITMAP *a, BITMAP *b, int x1, int y1, int x2,
                                            int y2) {
    Win v;
    if (!window(x1, y1, a->w, a->h, x2, y2, b->w, b->h, &v))
        return 0;
    const size_t bpp = static_cast<size_t>((bitmap_color_depth(a) + 7) / 8);
    const size_t n = bpp * v.w;
    unsigned char *const *la = a->line + v.off1y, *const *lb = b->line + v.off2y;
    const size_t xa = bpp * v.off1x, xb = bpp * v.off2x;
    Acc acc = acc_zero();
    for (int j = 0; j < v.h; ++j) {
        or_row(acc, la[j] + xa, n);
        or_row(acc, lb[j] + xb, n);
    }
    return acc_fold(acc);
}

}  // namespace
}  // namespace baseline

#endif
