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
#endif
inline bool all_ones(__m128i v) { return _mm_movemask_epi8(v) == 0xFFFF; }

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

template <class Row>
int64_t each_row(const BitmapRows &r, int64_t hi, int64_t lo, Row row) {
    for (int64_t j = hi; j >= lo; --j)
        if (row(r.a_line[j] + r.a_x, r.b_line[j] + r.b_x))
            return j;
    return -1;
}

// The AND over a row of n >= L * 4 bytes of (A equal | B equal): all ones
// unless the row collides.  Two accumulators, so that the ANDs of one
// vector pair do not wait for the last; the row's last L * 4 bytes are the
// second's first vector, and the pairs before it take whole steps of two
// vectors and at most one more:
//
//   | 0 | 1 | 2 | 3 | 4 |                  n
//   [ x ][ y ][ x ][ y ][ x ]  |<- last ->|   (x at 4 only when it is short of it)
//                            [    y     ]
template <class V, int Bytes>
inline typename V::T row_equal(const unsigned char *a, const unsigned char *b, int64_t n,
                               typename V::T c) {
    using T = typename V::T;
    constexpr int64_t VB = V::lanes * 4;
    auto pair = [&](int64_t i) {
        return V::or_(Lanes<Bytes>::eq(V::load(a + i), c), Lanes<Bytes>::eq(V::load(b + i), c));
    };
    T x = pair(n - VB), y = V::ones();
    int64_t i = n - 2 * VB;
    for (; i >= VB; i -= 2 * VB) {
        x = V::and_(x, pair(i));
        y = V::and_(y, pair(i - VB));
    }
    if (i > 0)
        x = V::and_(x, pair(i));
    return V::and_(V::and_(x, y), pair(0));
}

// Rows of n >= L * 4 bytes, two rows to a test.
template <class V, int Bytes>
int64_t rows_of_vectors(const BitmapRows &r, int64_t hi, int64_t lo, int64_t n,
                        typename V::T c) {
    using T = typename V::T;
    auto eq = [&](int64_t j) {
        return row_equal<V, Bytes>(r.a_line[j] + r.a_x, r.b_line[j] + r.b_x, n, c);
    };
    int64_t j = hi;
    for (; j - 1 >= lo; j -= 2) {
        const T x0 = eq(j), x1 = eq(j - 1);
        if (!all_ones(V::and_(x0, x1)))
            return all_ones(x0) ? j - 1 : j;
    }
    if (j >= lo && !all_ones(eq(j)))
        return j;
    return -1;
}

template <class V, int Bytes>
__attribute__((noinline)) int64_t scan_lanes(const BitmapRows &r, int64_t hi, int64_t lo) {
    const __m128i c128 = Lanes<Bytes>::splat(r.clear);
    const int64_t n = int64_t{r.width} * Bytes;
    if (n >= V::lanes * 4)
        return rows_of_vectors<V, Bytes>(r, hi, lo, n, widen(c128, V{}));
    if (n >= 16)
        return rows_of_vectors<V128, Bytes>(r, hi, lo, n, c128);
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
// compared with the mask colour like 4-byte pixels.  The lower half of the
// register takes bytes 0..15 and the upper half bytes 8..23, so both loads
// stay inside the 8 pixels; a byte shuffle in each half then puts 4 pixels
// into 4 lanes, the fourth byte zero:
//
//   lower half: bytes  0..15   pixels 0..3 in bytes  0..11 of the half
//   upper half: bytes  8..23   pixels 4..7 in bytes  4..15 of the half
__attribute__((noinline)) int64_t scan_rgb_avx2(const BitmapRows &r, int64_t hi, int64_t lo) {
    const __m256i spread =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                         4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i c = _mm256_set1_epi32(static_cast<int>(r.clear));
    const int n = r.width;
    const uint32_t clear = r.clear;
    auto eq = [&](const unsigned char *p) {
        const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(V128::load(p)),
                                                     V128::load(p + 8), 1);
        return _mm256_cmpeq_epi32(_mm256_shuffle_epi8(both, spread), c);
    };
    return each_row(r, hi, lo, [&](const unsigned char *a, const unsigned char *b) {
        if (n < 8)
            return pixels3_collide(a, b, n, clear);
        __m256i acc = _mm256_set1_epi32(-1);
        for (int i = 0; i + 8 < n; i += 8)
            acc = _mm256_and_si256(acc, _mm256_or_si256(eq(a + 3 * i), eq(b + 3 * i)));
        const int last = 3 * (n - 8);
        acc = _mm256_and_si256(acc, _mm256_or_si256(eq(a + last), eq(b + last)));
        return !all_ones(acc);
    });
}
#endif

}  // namespace
}  // namespace kolumet::core::kernels

#endif
