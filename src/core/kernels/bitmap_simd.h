// The bitmap scan on vector registers: included by bitmap_sse2.cpp and
// bitmap_avx2.cpp, each of which compiles it for its own instruction set.
//
// A row of the window is tested whole.  For 1-, 2- and 4-byte pixels each
// vector of both rows is compared with the mask colour lane by lane; a pixel
// pair collides where neither lane equals it, so the row collides when the
// AND over the row of (A equal | B equal) has a lane that is not all ones.
// The last vector of a row ends exactly at the window's last byte,
// overlapping the one before: rows are only part of the bitmap's rows (a
// sub-bitmap's go on into the parent's pixels), so nothing is read past
// the window.  Rows too short for a vector take smaller loads, then single
// pixels.  3-byte pixels have kernels of their own below.
//
// Everything here has internal linkage (see kernels.h).
#ifndef KOLUMET_CORE_KERNELS_BITMAP_SIMD_H
#define KOLUMET_CORE_KERNELS_BITMAP_SIMD_H

#include <string.h>

#include "kernels.h"
#include "vectors.h"

namespace kolumet::core::kernels {
namespace {

// Lane compares by pixel width, and the mask colour in every lane.
template <int Bytes>
struct Lanes;

template <>
struct Lanes<1> {
    static __m128i eq(__m128i x, __m128i c) { return _mm_cmpeq_epi8(x, c); }
    static __m128i splat(uint32_t c) { return _mm_set1_epi8(static_cast<char>(c)); }
#if defined(__AVX2__)
    static __m256i eq(__m256i x, __m256i c) { return _mm256_cmpeq_epi8(x, c); }
#endif
};

template <>
struct Lanes<2> {
    static __m128i eq(__m128i x, __m128i c) { return _mm_cmpeq_epi16(x, c); }
    static __m128i splat(uint32_t c) { return _mm_set1_epi16(static_cast<short>(c)); }
#if defined(__AVX2__)
    static __m256i eq(__m256i x, __m256i c) { return _mm256_cmpeq_epi16(x, c); }
#endif
};

template <>
struct Lanes<4> {
    static __m128i eq(__m128i x, __m128i c) { return _mm_cmpeq_epi32(x, c); }
    static __m128i splat(uint32_t c) { return _mm_set1_epi32(static_cast<int>(c)); }
#if defined(__AVX2__)
    static __m256i eq(__m256i x, __m256i c) { return _mm256_cmpeq_epi32(x, c); }
#endif
};

inline __m128i widen(__m128i c, V128) { return c; }
#if defined(__AVX2__)
inline __m256i widen(__m128i c, V256) { return _mm256_broadcastsi128_si256(c); }
inline bool all_ones(__m256i v) { return _mm256_movemask_epi8(v) == -1; }
inline bool all_zero(__m256i v) { return _mm256_testz_si256(v, v) != 0; }
inline __m256i min_bytes(__m256i x, __m256i y) { return _mm256_min_epu8(x, y); }
#endif
inline bool all_ones(__m128i v) { return _mm_movemask_epi8(v) == 0xFFFF; }
inline bool all_zero(__m128i v) { return all_ones(_mm_cmpeq_epi8(v, _mm_setzero_si128())); }
inline __m128i min_bytes(__m128i x, __m128i y) { return _mm_min_epu8(x, y); }

// Does any pixel of the n < 16 bytes at a collide with the one at b?
// Pixels of Bytes bytes, c the mask colour in every lane.
template <int Bytes>
bool short_row_collides(const unsigned char *a, const unsigned char *b, int64_t n, __m128i c,
                        uint32_t clear) {
    if (n >= 8) {
        auto low = [](const unsigned char *p) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
        };
        const __m128i eq = _mm_and_si128(
            _mm_or_si128(Lanes<Bytes>::eq(low(a), c), Lanes<Bytes>::eq(low(b), c)),
            _mm_or_si128(Lanes<Bytes>::eq(low(a + n - 8), c), Lanes<Bytes>::eq(low(b + n - 8), c)));
        return (_mm_movemask_epi8(eq) & 0xFF) != 0xFF;
    }
    for (int64_t i = 0; i < n; i += Bytes) {
        uint32_t pa = 0, pb = 0;
        memcpy(&pa, a + i, Bytes);
        memcpy(&pb, b + i, Bytes);
        if (pa != clear && pb != clear)
            return true;
    }
    return false;
}

// What a vector pair of the two rows gives, and how pairs are gathered.
// In general each vector is compared with the mask colour: a lane pair
// collides where neither lane equals it, so the AND over a row of
// (A equal | B equal) is all ones unless the row collides.
template <class V, int Bytes>
struct EqualPairs {
    using T = typename V::T;
    T c;  // the mask colour in every lane
    T pair(const unsigned char *a, const unsigned char *b) const {
        return V::or_(Lanes<Bytes>::eq(V::load(a), c), Lanes<Bytes>::eq(V::load(b), c));
    }
    static T none() { return V::ones(); }
    static T join(T x, T y) { return V::and_(x, y); }
    static bool collides(T x) { return !all_ones(x); }
};

// Bytes with mask colour 0, which is the mask colour of every 8-bit bitmap
// in Allegro: two bytes are both solid exactly when the smaller of them is
// not 0, so a pair takes one min and the row an OR, against two compares,
// an OR and an AND.
template <class V>
struct ZeroBytePairs {
    using T = typename V::T;
    T pair(const unsigned char *a, const unsigned char *b) const {
        return min_bytes(V::load(a), V::load(b));
    }
    static T none() { return V::zero(); }
    static T join(T x, T y) { return V::or_(x, y); }
    static bool collides(T x) { return !all_zero(x); }
};

// A row of n >= L * 4 bytes gathered with two accumulators, so that one
// pair does not wait for the last.  The row is read from its end to its
// start: the scan goes down the rows, and so the whole window is one
// descending stream, which the hardware prefetch follows (read upwards
// row by row, a window in L2 took 1.2x as long at depth 32).  The first
// vector starts at the row's start, overlapping the one after it; rows of
// at most 2 or 4 vectors (Most) take them without a loop:
//
//   0                                        n
//   [ 0 ]    ...  [ y ][ x ][ y ][ x ][ y ][ x ]
//     [ x ]   (only when short of the start)
template <int Most, class V, class P>
inline typename V::T row_pairs(const unsigned char *a, const unsigned char *b, int64_t n,
                               const P &p) {
    using T = typename V::T;
    constexpr int64_t VB = V::lanes * 4;
    auto pair = [&](int64_t i) { return p.pair(a + i, b + i); };
    if constexpr (Most == 2)
        return P::join(pair(n - VB), pair(0));
    if constexpr (Most == 4)
        return P::join(P::join(pair(n - VB), pair(n - 2 * VB)), P::join(pair(VB), pair(0)));
    T x = pair(n - VB), y = P::none();
    int64_t i = n - 2 * VB;
    for (; i >= VB; i -= 2 * VB) {
        x = P::join(x, pair(i));
        y = P::join(y, pair(i - VB));
    }
    if (i > 0)
        x = P::join(x, pair(i));
    return P::join(P::join(x, y), pair(0));
}

// Rows j - 1 and j of a row table, offset by x bytes.  On x86-64 both
// pointers come from one 16-byte load: the CPUs this is tuned for (AMD's
// Zen) load two vectors of 16 bytes per cycle and nothing more, and at 64
// pixels of depth 8 the row table's loads were a fifth of the row's, which
// cost 1.2x the read limit.
struct TwoRows {
    const unsigned char *upper;  // row j
    const unsigned char *lower;  // row j - 1
};

inline TwoRows two_rows(unsigned char *const *line, int64_t j, int64_t x) {
#if defined(__x86_64__)
    const __m128i both = V128::load(line + j - 1);
    const auto row = [](__m128i v) {
        return reinterpret_cast<const unsigned char *>(_mm_cvtsi128_si64(v));
    };
    return TwoRows{row(_mm_unpackhi_epi64(both, both)) + x, row(both) + x};
#else
    return TwoRows{line[j] + x, line[j - 1] + x};
#endif
}

// The rows from hi down to lo, each gathered by row(a, b) into a vector
// that P tells colliding or not, two rows to a test.
template <class P, class Row>
int64_t rows_by_two(const BitmapRows &r, int64_t hi, int64_t lo, Row row) {
    int64_t j = hi;
    for (; j - 1 >= lo; j -= 2) {
        const TwoRows a = two_rows(r.a_line, j, r.a_x), b = two_rows(r.b_line, j, r.b_x);
        const auto x0 = row(a.upper, b.upper), x1 = row(a.lower, b.lower);
        if (P::collides(P::join(x0, x1)))
            return P::collides(x0) ? j : j - 1;
    }
    if (j >= lo && P::collides(row(r.a_line[j] + r.a_x, r.b_line[j] + r.b_x)))
        return j;
    return -1;
}

// Rows of n >= L * 4 bytes.
template <int Most, class V, class P>
int64_t rows_of_vectors(const BitmapRows &r, int64_t hi, int64_t lo, int64_t n, const P &p) {
    return rows_by_two<P>(r, hi, lo, [&](const unsigned char *a, const unsigned char *b) {
        return row_pairs<Most, V>(a, b, n, p);
    });
}

template <class V, class P>
int64_t rows_by_width(const BitmapRows &r, int64_t hi, int64_t lo, int64_t n, const P &p) {
    constexpr int VB = V::lanes * 4;
    if (n > 4 * VB)
        return rows_of_vectors<0, V>(r, hi, lo, n, p);
    if (n > 2 * VB)
        return rows_of_vectors<4, V>(r, hi, lo, n, p);
    return rows_of_vectors<2, V>(r, hi, lo, n, p);
}

template <class V, int Bytes>
__attribute__((noinline)) int64_t scan_lanes(const BitmapRows &r, int64_t hi, int64_t lo) {
    const __m128i c128 = Lanes<Bytes>::splat(r.clear);
    const int64_t n = int64_t{r.width} * Bytes;
    if (n >= V::lanes * 4) {
        if (Bytes == 1 && r.clear == 0)
            return rows_by_width<V>(r, hi, lo, n, ZeroBytePairs<V>{});
        return rows_by_width<V>(r, hi, lo, n, EqualPairs<V, Bytes>{widen(c128, V{})});
    }
    if (n >= 16)
        return rows_of_vectors<2, V128>(r, hi, lo, n, EqualPairs<V128, Bytes>{c128});
    const uint32_t clear = r.clear;
    return each_row(r, hi, lo, [=](const unsigned char *a, const unsigned char *b) {
        return short_row_collides<Bytes>(a, b, n, c128, clear);
    });
}

// 3-byte pixels with SSE2: 16 pixels are 48 bytes, three vectors, whose
// byte compares give 48 mask bits, three per pixel; a pixel equals the
// mask colour when its three bits are set.  A chunk always starts on a
// pixel, so the mask colour's bytes lie the same way in every chunk.
struct Clear3 {
    __m128i run[3];
    explicit Clear3(uint32_t clear) {
        unsigned char bytes[48];
        clear_run3(bytes, 48, clear);
        for (int k = 0; k < 3; ++k)
            run[k] = V128::load(bytes + 16 * k);
    }
};

// One bit per pixel, at bit 3k for pixel k: set where it is the mask colour.
inline uint64_t clear_pixels16(const unsigned char *p, const Clear3 &c) {
    auto equal = [&](int k) {  // 16 bits, one per byte of the k-th 16 bytes
        const __m128i eq = _mm_cmpeq_epi8(V128::load(p + 16 * k), c.run[k]);
        return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(eq))} << (16 * k);
    };
    const uint64_t m = equal(0) | equal(1) | equal(2);
    return m & m >> 1 & m >> 2;
}

constexpr uint64_t kPixelBits16 = 0x249249249249u;  // bits 0, 3, ..., 45

[[maybe_unused]] __attribute__((noinline)) int64_t scan_rgb_sse2(const BitmapRows &r, int64_t hi,
                                                                 int64_t lo) {
    const Clear3 c(r.clear);
    const int n = r.width;
    const uint32_t clear = r.clear;
    return each_row(r, hi, lo, [&](const unsigned char *a, const unsigned char *b) {
        if (n < 16)
            return pixels3_collide(a, b, n, clear);
        uint64_t solid = 0;
        for (int i = 0; i + 16 < n; i += 16)
            solid |= ~(clear_pixels16(a + 3 * i, c) | clear_pixels16(b + 3 * i, c));
        const int last = 3 * (n - 16);
        solid |= ~(clear_pixels16(a + last, c) | clear_pixels16(b + last, c));
        return (solid & kPixelBits16) != 0;
    });
}

#if defined(__AVX2__)
// 3-byte pixels with AVX2: 8 pixels, 24 bytes, spread into 32-bit lanes and
// compared with the mask colour like 4-byte pixels.  Inside a row one
// 32-byte load from 4 bytes before the 8 pixels holds pixels 0..3 in bytes
// 4..15 of its lower half and pixels 4..7 in bytes 0..11 of its upper half,
// and a byte shuffle in each half puts them into 4 lanes, the fourth byte
// zero:
//
//   load from byte -4:  [ -4 .. 11 | 12 .. 27 ]
//   lower half: pixels 0..3 at bytes 4..15,  upper half: pixels 4..7 at 0..11
//
// At the row's ends, where those 4 bytes before or after may lie outside
// the window, the halves are two 16-byte loads, of bytes 0..15 and 8..23.
struct RgbPairs {
    __m256i c;  // the mask colour in every 32-bit lane
    static __m256i join(__m256i x, __m256i y) { return _mm256_and_si256(x, y); }
    static bool collides(__m256i x) { return !all_ones(x); }
};

__attribute__((noinline)) int64_t scan_rgb_avx2(const BitmapRows &r, int64_t hi, int64_t lo) {
    const __m256i inner =
        _mm256_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1,  //
                         0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i edge =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                         4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const RgbPairs p{_mm256_set1_epi32(static_cast<int>(r.clear))};
    const int64_t n = r.width;
    const uint32_t clear = r.clear;
    if (n < 8)
        return each_row(r, hi, lo, [=](const unsigned char *a, const unsigned char *b) {
            return pixels3_collide(a, b, static_cast<int>(n), clear);
        });
    auto equal = [&](__m256i v, __m256i spread) {
        return _mm256_cmpeq_epi32(_mm256_shuffle_epi8(v, spread), p.c);
    };
    auto at_edge = [&](const unsigned char *q) {
        return equal(_mm256_inserti128_si256(_mm256_castsi128_si256(V128::load(q)),
                                             V128::load(q + 8), 1),
                     edge);
    };
    // From the row's end to its start, like the other rows (see row_pairs):
    // pixels n - 8 .. n - 1 at the edge, the inner groups 8 pixels lower
    // each while at least 8 pixels lie before them, one more group at the
    // edge when pixels 8 .. q + 7 are left, and pixels 0 .. 7.
    return rows_by_two<RgbPairs>(r, hi, lo, [&](const unsigned char *a, const unsigned char *b) {
        __m256i x = _mm256_or_si256(at_edge(a + 3 * (n - 8)), at_edge(b + 3 * (n - 8)));
        __m256i y = _mm256_set1_epi32(-1);
        int64_t q = n - 16;
        for (; q >= 16; q -= 16) {
            x = _mm256_and_si256(x, _mm256_or_si256(equal(V256::load(a + 3 * q - 4), inner),
                                                    equal(V256::load(b + 3 * q - 4), inner)));
            const int64_t q2 = q - 8;
            y = _mm256_and_si256(y, _mm256_or_si256(equal(V256::load(a + 3 * q2 - 4), inner),
                                                    equal(V256::load(b + 3 * q2 - 4), inner)));
        }
        if (q >= 8) {
            x = _mm256_and_si256(x, _mm256_or_si256(equal(V256::load(a + 3 * q - 4), inner),
                                                    equal(V256::load(b + 3 * q - 4), inner)));
            q -= 8;
        }
        if (q > 0)
            y = _mm256_and_si256(y, _mm256_or_si256(at_edge(a + 3 * q), at_edge(b + 3 * q)));
        return _mm256_and_si256(_mm256_and_si256(x, y),
                                _mm256_or_si256(at_edge(a), at_edge(b)));
    });
}
#endif

}  // namespace
}  // namespace kolumet::core::kernels

#endif
