// The mask scan on vector registers, for every register width: included by
// mask_sse2.cpp and mask_avx2.cpp, each of which compiles it for its own
// instruction set.  It ANDs exactly the words that the plain kernel ANDs
// (kernels.h draws them); what differs is how they are gathered:
//
// - Flat: both masks have rows of P = 1, 2, 4 or 8 words and the window
//   starts at B's word 0.  The window's rows of each mask are then one run
//   of words, and a vector of L lanes holds L / P whole rows:
//
//       A run:  | a0 a1 | a0 a1 | a0 a1 | a0 a1 |   (P = 2, L = 8: 4 rows)
//       B run:  | b0 b1 | b0 b1 | b0 b1 | b0 b1 |
//
//   B's next word is the next lane of the same row (0 at the row's end),
//   so a row never needs a load of its own, and the lanes of a row's words
//   past the window (when the window takes n < P words) are masked off.
// - Wide: rows of n >= L words, any stride.  Each row is a run of vectors;
//   B's next words are one more load, one word on; the last vector ends
//   exactly at the row's last window word, overlapping the one before, so
//   nothing past the window is read.
// - Rows of 3 words: one vector per row from two smaller loads.
// - Rows of 1 or 2 words in any other layout: scalar, B's two words taken
//   as one 64-bit number.
//
// Everything here has internal linkage (see kernels.h).
#ifndef KOLUMET_CORE_KERNELS_MASK_SIMD_H
#define KOLUMET_CORE_KERNELS_MASK_SIMD_H

#include "kernels.h"
#include "vectors.h"

#define KOLUMET_KERNEL static __attribute__((noinline))
#define KOLUMET_KERNEL_INLINE inline __attribute__((always_inline))

namespace kolumet::core::kernels {
namespace {

// B's words shifted into line with A's: b << s joined with next >> (32 - s).
template <class V>
inline typename V::T join(typename V::T b, typename V::T next, const Shift &sh) {
    return V::or_(V::shl(b, sh.left), V::shr(next, sh.right));
}

// Whether the flat walk applies with rows of P words, and gives at least
// one whole vector of L lanes.
KOLUMET_KERNEL_INLINE bool flat(const MaskRows &r, int64_t p, int lanes, int64_t hi, int64_t lo) {
    return r.a_stride == p && r.b_stride == p && r.first_word == 0 && (hi - lo + 1) * p >= lanes;
}

// Words bottom to top - 1 of the two runs, top - bottom >= L; the rows
// are P words each, n of them in the window, and B shifts by s.  Only
// scalars come in, in registers.
template <class V, int P, bool Shifted>
KOLUMET_KERNEL int64_t rows_flat(const uint32_t *a, const uint32_t *b, int64_t bottom,
                                 int64_t top, int s, int n) {
    using T = typename V::T;
    constexpr int64_t L = V::lanes;
    const Shift sh(s);
    const T keep = n == P ? V::ones() : V::slot_mask(P, n);
    // Words w .. w + L - 1 of both runs: rows (w / P) on, ANDed.
    auto at = [&](int64_t w) {
        T bw = V::load(b + w);
        if constexpr (Shifted && P == 1)
            bw = V::shl(bw, sh.left);
        else if constexpr (Shifted)
            bw = join<V>(bw, V::template next_in_slot<P>(bw), sh);
        return V::and_(V::and_(V::load(a + w), bw), keep);
    };
    // The last row that holds a non-zero lane of x, loaded from word w.
    auto row_of = [](T x, int64_t w) {
        return (w + 31 - __builtin_clz(V::lanes_set(x))) / P;
    };
    int64_t w = top - L;
    // The first vector on its own: an early hit costs one step.
    T x = at(w);
    if (V::any(x))
        return row_of(x, w);
    for (w -= L; w - 3 * L >= bottom; w -= 4 * L) {
        const T x0 = at(w), x1 = at(w - L), x2 = at(w - 2 * L), x3 = at(w - 3 * L);
        if (V::any(V::or_(V::or_(x0, x1), V::or_(x2, x3)))) {
            if (V::any(x0))
                return row_of(x0, w);
            if (V::any(x1))
                return row_of(x1, w - L);
            if (V::any(x2))
                return row_of(x2, w - 2 * L);
            return row_of(x3, w - 3 * L);
        }
    }
    for (; w >= bottom; w -= L) {
        x = at(w);
        if (V::any(x))
            return row_of(x, w);
    }
    // Fewer than L words left: the last vector starts at the bottom and
    // overlaps rows already tested, which hold no collision.
    if (w + L > bottom) {
        x = at(bottom);
        if (V::any(x))
            return row_of(x, bottom);
    }
    return -1;
}

template <class V>
KOLUMET_KERNEL int64_t rows_wide(const MaskRows &r, int64_t hi, int64_t lo) {
    using T = typename V::T;
    constexpr int L = V::lanes;
    const Shift sh(r.shift);
    const int n = r.words;
    for (int64_t j = hi; j >= lo; --j) {
        const uint32_t *a = r.a + j * r.a_stride, *b = r.b + j * r.b_stride;
        T acc = V::zero();
        for (int i = 0; i + L < n; i += L)
            acc = V::or_(acc, V::and_(V::load(a + i), join<V>(V::load(b + i), V::load(b + i + 1), sh)));
        const int i = n - L;
        const T bl = V::load(b + i);
        T next = V::template next_in_slot<L>(bl);
        if (r.tail)
            next = V::with_last(next, b[n]);
        acc = V::or_(acc, V::and_(V::load(a + i), join<V>(bl, next, sh)));
        if (V::any(acc))
            return j;
    }
    return -1;
}

// Words 0, 1 and 2 in lanes 0 to 2, lane 3 zero, without reading word 3.
inline __m128i load3(const uint32_t *p) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)),
                              _mm_cvtsi32_si128(static_cast<int>(p[2])));
}

KOLUMET_KERNEL int64_t rows_three(const MaskRows &r, int64_t hi, int64_t lo) {
    const Shift sh(r.shift);
    for (int64_t j = hi; j >= lo; --j) {
        const uint32_t *a = r.a + j * r.a_stride, *b = r.b + j * r.b_stride;
        const __m128i bv = load3(b);
        __m128i next = _mm_srli_si128(bv, 4);
        if (r.tail)
            next = _mm_or_si128(next, _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(b[3])), 8));
        if (V128::any(_mm_and_si128(load3(a), join<V128>(bv, next, sh))))
            return j;
    }
    return -1;
}

// A missing tail word is read as B's word 0 and masked to 0.
KOLUMET_KERNEL int64_t rows_narrow(const MaskRows &r, int64_t hi, int64_t lo) {
    const int s = r.shift;
    const uint32_t tail_mask = r.tail ? 0xFFFFFFFFu : 0u;
    const int tail = r.tail ? r.words : 0;
    if (r.words == 1) {
        for (int64_t j = hi; j >= lo; --j) {
            const uint32_t *a = r.a + j * r.a_stride, *b = r.b + j * r.b_stride;
            if (a[0] & (b[0] << s | ((b[tail] & tail_mask) >> 1) >> (31 - s)))
                return j;
        }
        return -1;
    }
    // Two words as one number, A's word 0 on top: B shifts as a whole.
    for (int64_t j = hi; j >= lo; --j) {
        const uint32_t *a = r.a + j * r.a_stride, *b = r.b + j * r.b_stride;
        const uint64_t a64 = uint64_t{a[0]} << 32 | a[1];
        const uint64_t b64 = (uint64_t{b[0]} << 32 | b[1]) << s |
                             ((b[tail] & tail_mask) >> 1) >> (31 - s);
        if (a64 & b64)
            return j;
    }
    return -1;
}

// The wide, three-word and narrow walks, for rows the flat walk does not
// take.
template <class V>
KOLUMET_KERNEL_INLINE int64_t rows_any(const MaskRows &r, int64_t hi, int64_t lo) {
    if (r.words >= V::lanes)
        return rows_wide<V>(r, hi, lo);
    if (V::lanes > 4 && r.words >= 4)
        return rows_wide<V128>(r, hi, lo);
    if (r.words == 3)
        return rows_three(r, hi, lo);
    return rows_narrow(r, hi, lo);
}

template <class V, int P>
KOLUMET_KERNEL_INLINE int64_t flat_of(const MaskRows &r, int64_t hi, int64_t lo) {
    const int64_t bottom = lo * P, top = (hi + 1) * P;
    return r.shift ? rows_flat<V, P, true>(r.a, r.b, bottom, top, r.shift, r.words)
                   : rows_flat<V, P, false>(r.a, r.b, bottom, top, 0, r.words);
}

}  // namespace
}  // namespace kolumet::core::kernels

#endif
