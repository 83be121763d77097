// The mask scan on vector registers, for every register width: included by
// mask_sse2.cpp and mask_avx2.cpp, each of which compiles it for its own
// instruction set.  It ANDs exactly the words that the plain kernel ANDs
// (kernels.h draws them); what differs is how they are gathered:
//
// - Flat: both masks have rows of P = 1, 2, 4 or 8 words and the window
//   starts at B's word 0 (or further on, below).  The window's rows of
//   each mask are then one run of words, and a vector of L lanes holds
//   L / P whole rows:
//
//       A run:  | a0 a1 | a0 a1 | a0 a1 | a0 a1 |   (P = 2, L = 8: 4 rows)
//       B run:  | b0 b1 | b0 b1 | b0 b1 | b0 b1 |
//
//   B's next word is the next lane of the same row (0 at the row's end),
//   so a row never needs a load of its own, and the lanes of a row's words
//   past the window (when the window takes n < P words) are masked off.
//   A window that starts at B's word c > 0 (P = 2 or 4) reads B's run from
//   the rows' word 0 as well, each row's words moved down c lanes inside
//   its slot, with zeros behind them:
//
//       B run:  | b0 b1 b2 b3 | ...   moved by c = 1:  | b1 b2 b3 0 | ...
//
//   so the loads are the same as A's, none of them outside B's rows, and
//   B's word c + n, when it is not in the row, is the 0 moved in.
// - Half: rows of 4 words in both masks, the window in the last two words
//   of B's rows: each row's pair of words that meet, twice as many rows
//   to a vector (rows_half).
// - Wide: rows of n >= L words, any stride.  Each row is a run of vectors;
//   B's next words are one more load, one word on; the last vector ends
//   exactly at the row's last window word, overlapping the one before, so
//   nothing past the window is read.
// - Periodic: rows of 3, 5, 6, 7, 10, 12 or 14 words in both masks, the
//   window from B's word 0: one run of words again, as for the flat walk,
//   though a row's words fall on other lanes in each vector (rows_period).
// - Rows of 3 words otherwise: one vector per row from two smaller loads.
// - Windows of 1 or 2 words a row in any other layout (on AVX2, where there
//   are enough rows): the window words of 8 or 4 rows to a vector, gathered
//   by moving lanes inside each half of the register from loads of whole
//   rows where rows are 1, 2 or 4 words (rows_gathered), else, for shifted
//   windows of 2 words a row, from broadcast loads of each row's words
//   (rows_broadcast); vector_narrow says which.
// - Otherwise scalar, each row's window words one 64-bit load of each mask
//   (rows_scalar): a small sprite against a big mask, whose rows lie far
//   apart, and the test's first row costs no setup.
//
// Everything here has internal linkage (see kernels.h).
#ifndef KOLUMET_CORE_KERNELS_MASK_SIMD_H
#define KOLUMET_CORE_KERNELS_MASK_SIMD_H

#include <string.h>

#include <numeric>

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

// v, held in a register.  Left alone, GCC's AVX2 code loads B's words a
// second time for the lane move beside the shift instead of keeping them
// (the flat walk on rows of 4 words had 24 loads for 15); that second load
// cost up to a fifth more time on the Zen CPU this was measured on,
// depending on where the rows fall in memory.  Pinned, they load once.
// The SSE2 code loads them once either way.
template <class T>
inline T loaded_once(T v) {
#if defined(__AVX__)
    asm("" : "+x"(v));
#endif
    return v;
}

// Whether the flat walk applies with rows of P words, and gives at least
// one whole vector of L lanes.  Rows of 2 or 4 words take a window from
// any of B's words; those of 1 have only word 0, and those of 8 must
// start there.
KOLUMET_KERNEL_INLINE bool flat(const MaskRows &r, int64_t p, int lanes, int64_t hi, int64_t lo) {
    return r.a_stride == p && r.b_stride == p && (p != 8 || r.first_word == 0) &&
           (hi - lo + 1) * p >= lanes;
}

// What a flat walk answers: the row, or for the test 1 or 0, in the type
// the test returns, so that the test's calls are all jumps.
template <bool Any>
struct Answer {
    using type = int64_t;
};
template <>
struct Answer<true> {
    using type = int;
};

// The lanes of a flat walk's vectors that hold window words: with Masked,
// the first n of each row's P; swapped with the words for rows of 2.
template <class V, int P, bool Shifted, bool Masked>
inline typename V::T flat_keep(int n) {
    if constexpr (!Masked)
        return V::ones();
    else if constexpr (Shifted && P == 2)
        return V::swap64(V::slot_mask(P, n));
    else
        return V::slot_mask(P, n);
}

// Words w .. w + L - 1 of both runs of a flat walk ANDed, rows w / P on,
// B's words moved into line with A's; the window starts at B's word C,
// and b is B's word 0.
template <class V, int P, bool Shifted, bool Masked, int C>
KOLUMET_KERNEL_INLINE typename V::T flat_and(const uint32_t *a, const uint32_t *b, int64_t w,
                                             const Shift &sh, typename V::T keep) {
    using T = typename V::T;
    T bw = V::load(b + w);
    if constexpr (C > 0)
        bw = V::template slot_down<P, C>(bw);
    // The rotate-and-shift: a row [b0 b1] read as one little-endian
    // 64-bit lane is b1:b0; swapped it is b0:b1, and shifted left by s
    // its upper word is b0 << s | b1 >> (32 - s) and its lower b1 << s,
    // B's words in line with A's swapped words, with the zero past the
    // row's end shifted in for free.
    if constexpr (Shifted && P == 2) {
        const T x = V::and_(V::swap64(V::load(a + w)), V::shl64(V::swap64(bw), sh.left));
        return Masked ? V::and_(x, keep) : x;
    }
    if constexpr (Shifted && P == 1)
        bw = V::shl(bw, sh.left);
    else if constexpr (Shifted) {
        bw = loaded_once(bw);
        bw = join<V>(bw, V::template next_in_slot<P>(bw), sh);
    }
    const T x = V::and_(V::load(a + w), bw);
    return Masked ? V::and_(x, keep) : x;
}

// Words bottom to top - 1 of the two runs, top - bottom >= L; the rows
// are P words each, n of them in the window, and B shifts by s; the
// window starts at B's word C, and b is B's word 0.  Only scalars come in,
// in registers.  The answer is the last colliding row or -1, or with Any,
// for the test, just 1 or 0.
template <class V, int P, bool Shifted, bool Masked, bool Any, int C = 0>
KOLUMET_KERNEL typename Answer<Any>::type rows_flat(const uint32_t *a, const uint32_t *b,
                                                    int64_t bottom, int64_t top, int s, int n) {
    using T = typename V::T;
    constexpr int64_t L = V::lanes;
    const Shift sh(s);
    const T keep = flat_keep<V, P, Shifted, Masked>(n);
    auto at = [&](int64_t w) { return flat_and<V, P, Shifted, Masked, C>(a, b, w, sh, keep); };
    // The same below the top vector, where a row fills the whole register:
    // B's next words come from a second load one word on, which is cheaper
    // than moving lanes across the register's halves.  In the last lane it
    // reads the next row's first word, whose bits land in the lowest s bits
    // of the row's last word: columns 32 P - s on, where B's row has ended,
    // past the window.  Unless the lane is masked off anyway, those bits are
    // cleared from the AND, which a group of vectors ORed together needs
    // only once (edged).
    constexpr bool Edge = Shifted && P == L && C == 0 && !Masked;
    const T edge = Edge ? V::with_last(V::last_lane_clear(), ~0u << s) : V::ones();
    auto edged = [&](T x) { return Edge ? V::and_(x, edge) : x; };
    auto raw_below = [&](int64_t w) {
        if constexpr (Shifted && P == L && C == 0) {
            const T x = V::and_(V::load(a + w),
                                join<V>(V::load(b + w), V::load(b + w + 1), sh));
            return Masked ? V::and_(x, keep) : x;
        } else {
            return at(w);
        }
    };
    auto below = [&](int64_t w) { return edged(raw_below(w)); };
    // The last row that holds a non-zero lane of x, loaded from word w.
    auto row_of = [](T x, int64_t w) -> typename Answer<Any>::type {
        if constexpr (Any)
            return 1;
        else
            return (w + 31 - __builtin_clz(V::lanes_set(x))) / P;
    };
    int64_t w = top - L;
    // For the test on 256-bit registers, the top 4 words first, in a
    // 128-bit one: whole rows where rows are 1, 2 or 4 words, and for rows
    // of 8 the first half of the top row, whose next words are in the same
    // row.  A pixel pair found there is answered before any 256-bit
    // register is written, so the call also skips the vzeroupper that
    // leaving 256-bit code takes: about 2 ns on the Zen 2 CPU this was
    // measured on, a third of an early hit.
    if constexpr (Any && L == 8) {
        const __m128i keep4 = flat_keep<V128, P, Shifted, Masked>(n);
        __m128i half;
        if constexpr (P < L) {
            half = flat_and<V128, P, Shifted, Masked, C>(a, b, top - 4, sh, keep4);
        } else {
            half = V128::load(b + w);
            if constexpr (Shifted)
                half = join<V128>(half, V128::load(b + w + 1), sh);
            half = _mm_and_si128(V128::load(a + w), half);
            if constexpr (Masked)
                half = _mm_and_si128(half, keep4);
        }
        if (V128::any(half))
            return 1;
    }
    // A window of at most four vectors is read whole and tested once,
    // after its top vector on its own, for an early hit: there a test and a
    // branch for each vector cost more than the loads.  The vectors below
    // the top one end inside the window (top - bottom > L), so their second
    // loads, one word on, never reach past it.
    if constexpr (Any) {
        if (top - bottom <= 4 * L) {
            T x = at(w);
            if (top - bottom > 2 * L && V::any(x))
                return 1;
            if (top - bottom > L)
                x = V::or_(x, raw_below(bottom));
            if (top - bottom > 2 * L)
                x = V::or_(x, raw_below(bottom + L));
            if (top - bottom > 3 * L)
                x = V::or_(x, raw_below(bottom + 2 * L));
            return V::any(edged(x)) ? 1 : 0;
        }
    }
    // The first vector on its own: an early hit costs one step.
    T x = at(w);
    if (V::any(x))
        return row_of(x, w);
    for (w -= L; w - 3 * L >= bottom; w -= 4 * L) {
        const T x0 = raw_below(w), x1 = raw_below(w - L), x2 = raw_below(w - 2 * L),
                x3 = raw_below(w - 3 * L);
        if (V::any(edged(V::or_(V::or_(x0, x1), V::or_(x2, x3))))) {
            if (V::any(edged(x0)))
                return row_of(edged(x0), w);
            if (V::any(edged(x1)))
                return row_of(edged(x1), w - L);
            if (V::any(edged(x2)))
                return row_of(edged(x2), w - 2 * L);
            return row_of(edged(x3), w - 3 * L);
        }
    }
    for (; w >= bottom; w -= L) {
        x = below(w);
        if (V::any(x))
            return row_of(x, w);
    }
    // Fewer than L words left: the last vector starts at the bottom and
    // overlaps rows already tested, which hold no collision.
    if (w + L > bottom) {
        x = below(bottom);
        if (V::any(x))
            return row_of(x, bottom);
    }
    return Any ? 0 : -1;
}

// Rows of P words in both masks, P = 3, 5, 6, 7, 10, 12 or 14, the window
// from B's word 0.  The window's rows of each mask are one run of words
// again, but a row no longer fills whole vectors, so its words move across
// the lanes from one vector to the next.  The pattern comes back after
// Period vectors, which hold a whole number of rows:
//
//   P = 3, L = 8:  | 0 1 2 0 1 2 0 1 | 2 0 1 2 0 1 2 0 | 1 2 0 1 2 0 1 2 |
//                    (each lane's word of its row, Period = 3)
//
// So the walk takes Period vectors to a step, each with lanes of its own
// to fix.  With Masked, the window takes n < P words a row (B's row then
// has word n), and a keep mask clears the lanes of the words past it.
// Without, shifted, B's second load, one word on, fills the lowest s bits
// of each row's last word from B's next row: a keep mask clears them, or
// on AVX2 the next words shift right by 32 or more in those lanes, which
// leaves nothing of them.  The top vector takes its next words from its
// own lanes instead, so nothing past the window's last word is read.  Rows
// bottom / P to top / P - 1, top - bottom >= L; the answer is as for
// rows_flat.  (For rows of 2 or 4 words the flat walk, which moves lanes
// inside a row where this one loads B again one word on, is faster.)
template <class V, int P, bool Shifted, bool Masked>
KOLUMET_KERNEL int64_t rows_period(const uint32_t *a, const uint32_t *b, int64_t bottom,
                                   int64_t top, int s, int n) {
    using T = typename V::T;
    constexpr int64_t L = V::lanes;
    constexpr int Period = P / std::gcd(P, static_cast<int>(L));
    // place[i] = i mod P: the words of a vector that starts at word k of a
    // row are place[k] to place[k + L - 1].
    struct Places {
        int32_t at[P + L];
    };
    static constexpr Places place = [] {
        Places p{};
        for (int i = 0; i < P + L; ++i)
            p.at[i] = i % P;
        return p;
    }();
    constexpr bool Counts = Shifted && !Masked && V::variable_shifts;
    constexpr bool Keep = Masked || (Shifted && !Counts);
    const Shift sh(s);
    const T words = V::set1(static_cast<uint32_t>(n));
    const T spill = V::set1(Shifted && !Masked ? (1u << s) - 1 : 0u);
    // For a vector that starts at word k of a row: the keep mask, or the
    // right shift counts.
    auto fix = [&](int64_t k) {
        const T pl = V::load(place.at + k);
        const T last = V::cmpeq(pl, V::set1(P - 1));
        if constexpr (Counts)
            return V::or_(V::set1(32u - static_cast<unsigned>(s)), V::and_(last, V::set1(32)));
        else if constexpr (Masked)
            return V::andnot(V::and_(last, spill), V::cmpgt(words, pl));
        else
            return V::andnot(V::and_(last, spill), V::ones());
    };
    // A's words from w ANDed with B's, next B's words one on, f the fix.
    auto and_at = [&](int64_t w, T bw, T next, T f) {
        if constexpr (Counts)
            bw = V::or_(V::shl(bw, sh.left), V::shrv(next, f));
        else if constexpr (Shifted)
            bw = join<V>(bw, next, sh);
        const T x = V::and_(V::load(a + w), bw);
        return Keep ? V::and_(x, f) : x;
    };
    // A vector under the top one: B's next words from a second load.
    auto below = [&](int64_t w, T f) {
        return and_at(w, V::load(b + w), Shifted ? V::load(b + w + 1) : V::zero(), f);
    };
    auto row_of = [](T x, int64_t w) {
        return (w + 31 - __builtin_clz(V::lanes_set(x))) / P;
    };
    // Vector j of a step starts at word top - (j + 2) L mod P of a row, the
    // top vector at top - L, as the last vector of a step does.
    T m[Period];
    for (int j = 0; j < Period; ++j)
        m[j] = fix(((-(j + 2) * L) % P + P) % P);
    int64_t w = top - L;
    {
        const T bw = V::load(b + w);
        const T x = and_at(w, bw, V::template next_in_slot<L>(bw), m[Period - 1]);
        if (V::any(x))
            return row_of(x, w);
    }
    for (w -= L; w - (Period - 1) * L >= bottom; w -= Period * L) {
        T x[Period];
        T all = V::zero();
        for (int j = 0; j < Period; ++j) {
            x[j] = below(w - j * L, m[j]);
            all = V::or_(all, x[j]);
        }
        if (V::any(all))
            for (int j = 0; j < Period; ++j)
                if (V::any(x[j]))
                    return row_of(x[j], w - j * L);
    }
    for (int j = 0; j + 1 < Period && w >= bottom; ++j, w -= L) {
        const T x = below(w, m[j]);
        if (V::any(x))
            return row_of(x, w);
    }
    // The last vector starts at the bottom, at word 0 of a row, and
    // overlaps rows already tested.
    if (w + L > bottom) {
        const T x = below(bottom, fix(0));
        if (V::any(x))
            return row_of(x, bottom);
    }
    return -1;
}

template <class V, int P>
KOLUMET_KERNEL_INLINE int64_t rows_period_of(const uint32_t *a, const uint32_t *b, int64_t bottom,
                                             int64_t top, int s, int n) {
    if (n < P)
        return s ? rows_period<V, P, true, true>(a, b, bottom, top, s, n)
                 : rows_period<V, P, false, true>(a, b, bottom, top, 0, n);
    return s ? rows_period<V, P, true, false>(a, b, bottom, top, s, n)
             : rows_period<V, P, false, false>(a, b, bottom, top, 0, n);
}

template <class V, int P>
KOLUMET_KERNEL_INLINE int64_t period_of(const MaskRows &r, int64_t hi, int64_t lo) {
    return rows_period_of<V, P>(r.a, r.b, lo * P, (hi + 1) * P, r.shift, r.words);
}

// Wide rows, n >= L words, any stride.  A row is a run of vectors: A's
// words i .. i + L - 1 against B's words i .. i + L - 1 joined with B's
// words one on, a second load; every lane shifts by the same counts.  The
// last vector ends at the row's last window word, overlapping the one
// before, so the only word read past the window is B's word n of the last
// vector's second load.  With tail it is in B's row; without, it is the
// first word of B's next row, inside the block, and its lane is cleared.
// The window's top row may be the block's last, so it alone takes its
// last next words from the lanes of its first load instead.  Unshifted,
// B's words are ANDed as they are and the second load is not needed.
//
// Vectors is the number of vectors in a row, 1 to 4, or 0 for any more:
// a row of a known length is straight code, where a loop of a few steps
// per row costs as much again as the loads.
template <class V, int Vectors, bool Shifted, bool Tail>
KOLUMET_KERNEL int64_t rows_wide(const MaskRows &r, int64_t hi, int64_t lo) {
    using T = typename V::T;
    constexpr int L = V::lanes;
    const Shift sh(r.shift);
    const int64_t n = r.words, as = r.a_stride, bs = r.b_stride;
    const T keep = Tail ? V::ones() : V::last_lane_clear();
    // A's words i .. i + L - 1 ANDed with B's, next the words one on.
    auto and_at = [&](const uint32_t *a, const uint32_t *b, int64_t i, T next) {
        T bi = V::load(b + i);
        if constexpr (Shifted)
            bi = join<V>(bi, next, sh);
        return V::and_(V::load(a + i), bi);
    };
    auto vec = [&](const uint32_t *a, const uint32_t *b, int64_t i) {
        return and_at(a, b, i, Shifted ? V::load(b + i + 1) : V::zero());
    };
    // The row's vectors, the last one's next words given.
    auto row_with = [&](const uint32_t *a, const uint32_t *b, T next) {
        T x = and_at(a, b, n - L, next);
        if constexpr (Vectors == 0) {
            for (int64_t i = 0; i < n - L; i += L)
                x = V::or_(x, vec(a, b, i));
        } else {
            for (int k = 0; k + 1 < Vectors; ++k)
                x = V::or_(x, vec(a, b, k * L));
        }
        return x;
    };
    auto row = [&](const uint32_t *a, const uint32_t *b) {
        if constexpr (!Shifted)
            return row_with(a, b, V::zero());
        const T next = V::load(b + n - L + 1);
        return row_with(a, b, Tail ? next : V::and_(next, keep));
    };
    const uint32_t *a = r.a + hi * as, *b = r.b + hi * bs;
    {
        T next = V::zero();
        if constexpr (Shifted && Tail)
            next = V::load(b + n - L + 1);
        else if constexpr (Shifted)
            next = V::template next_in_slot<L>(V::load(b + n - L));
        if (V::any(row_with(a, b, next)))
            return hi;
    }
    // Two rows to a test.
    int64_t j = hi - 1;
    for (; j - 1 >= lo; j -= 2) {
        a -= as;
        b -= bs;
        const T x0 = row(a, b);
        a -= as;
        b -= bs;
        const T x1 = row(a, b);
        if (V::any(V::or_(x0, x1)))
            return V::any(x0) ? j : j - 1;
    }
    if (j >= lo && V::any(row(a - as, b - bs)))
        return j;
    return -1;
}

template <class V, bool Shifted, bool Tail>
KOLUMET_KERNEL_INLINE int64_t wide_of(const MaskRows &r, int64_t hi, int64_t lo) {
    constexpr int L = V::lanes;
    switch ((r.words + L - 1) / L) {
    case 1: return rows_wide<V, 1, Shifted, Tail>(r, hi, lo);
    case 2: return rows_wide<V, 2, Shifted, Tail>(r, hi, lo);
    case 3: return rows_wide<V, 3, Shifted, Tail>(r, hi, lo);
    case 4: return rows_wide<V, 4, Shifted, Tail>(r, hi, lo);
    }
    return rows_wide<V, 0, Shifted, Tail>(r, hi, lo);
}

// Rows of at least L words.  Unshifted, B's word n is never read.
template <class V>
KOLUMET_KERNEL_INLINE int64_t wide(const MaskRows &r, int64_t hi, int64_t lo) {
    if (r.shift == 0)
        return wide_of<V, false, true>(r, hi, lo);
    return r.tail ? wide_of<V, true, true>(r, hi, lo) : wide_of<V, true, false>(r, hi, lo);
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

inline uint64_t load64(const uint32_t *p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Windows of N = 1 or 2 words a row, rows of any lengths: a small sprite
// against a big mask, whose rows lie far apart, so that each row's window
// words are a few bytes on a line of their own.  Vector gathers of such
// rows cost more moves than the words are worth; here a row's words are
// one 64-bit load of each mask, plus a 32-bit one of B's word 2 when N = 2
// and the window is shifted, and A moves instead of B.
//
// A 64-bit load of two words holds them little-endian, word 1 above word
// 0, while the word walk joins them word 0 first; the pixels of both
// masks' loads still lie at the same places of the same two halves, only
// B's lie s pixels on.  Rotating A's load right by s lines them up:
//
//   A load:  | a1 | a0 |        rotated right by s:  a0's low 32 - s bits
//   B load:  | b1 | b0 |        meet b0's, and a0's top s bits meet b1's
//                               top s bits, at the top of the high half
//
// and a1 alike against b1 and b2.  What a1's top s bits wrap onto is the
// low half's top s bits, which in B's load are b0's pixels before the
// window: there B's word 2 takes their place, or, without it, they are
// cleared.  Every shift is by s, so the count stays in one register.
// Tail: B's rows have the word after the window; without it nothing past
// the window is read, so a window on the block's last word reads nothing
// outside the block.
inline uint64_t rotate_right(uint64_t v, int s) { return v >> s | v << ((64 - s) & 63); }

template <int N, bool Shifted, bool Tail>
KOLUMET_KERNEL_INLINE uint64_t narrow_row(const uint32_t *a, const uint32_t *b, int s,
                                          uint64_t keep) {
    if constexpr (!Shifted)
        return N == 1 ? a[0] & b[0] : load64(a) & load64(b);
    else if constexpr (N == 1 && Tail)
        return rotate_right(a[0], s) & load64(b);
    else if constexpr (N == 1)
        return a[0] & (b[0] << s);
    else if constexpr (Tail)
        return rotate_right(load64(a), s) & ((load64(b) & keep) | (b[2] & ~keep));
    else
        return rotate_right(load64(a), s) & load64(b) & keep;
}

// Rows from rows - 1 down to 0, a and b at row 0, four to a branch; the
// answer is the last colliding row or -1, or with Any, for the test, 1 or
// 0.  Six arguments, all in registers, and few values live in the loop, so
// that the test's first rows come after little setup.
template <int N, bool Shifted, bool Tail, bool Any>
KOLUMET_KERNEL typename Answer<Any>::type rows_scalar(const uint32_t *a, const uint32_t *b,
                                                      int64_t as, int64_t bs, int64_t rows,
                                                      int s) {
    // Everything but B's word 0's top s bits, in the low half.
    const uint64_t keep = ~((0xFFFFFFFF00000000u >> s) & 0xFFFFFFFFu);
    int64_t j = rows - 1;
    a += j * as;
    b += j * bs;
    // The top row on its own, before the loop needs its registers: an
    // early hit returns from here.
    if (narrow_row<N, Shifted, Tail>(a, b, s, keep))
        return Any ? 1 : j;
    a -= as;
    b -= bs;
    --j;
    for (; j >= 3; j -= 4) {
        const uint64_t x0 = narrow_row<N, Shifted, Tail>(a, b, s, keep);
        a -= as;
        b -= bs;
        const uint64_t x1 = narrow_row<N, Shifted, Tail>(a, b, s, keep);
        a -= as;
        b -= bs;
        const uint64_t x2 = narrow_row<N, Shifted, Tail>(a, b, s, keep);
        a -= as;
        b -= bs;
        const uint64_t x3 = narrow_row<N, Shifted, Tail>(a, b, s, keep);
        a -= as;
        b -= bs;
        if ((x0 | x1) | (x2 | x3)) {
            if constexpr (Any)
                return 1;
            else
                return x0 ? j : x1 ? j - 1 : x2 ? j - 2 : j - 3;
        }
    }
    for (; j >= 0; --j, a -= as, b -= bs)
        if (narrow_row<N, Shifted, Tail>(a, b, s, keep))
            return Any ? 1 : j;
    return Any ? 0 : -1;
}

template <int N, bool Any>
KOLUMET_KERNEL_INLINE typename Answer<Any>::type scalar_n(const uint32_t *a, const uint32_t *b,
                                                          int64_t as, int64_t bs, int64_t rows,
                                                          int s, bool tail) {
    if (s == 0)
        return rows_scalar<N, false, false, Any>(a, b, as, bs, rows, 0);
    return tail ? rows_scalar<N, true, true, Any>(a, b, as, bs, rows, s)
                : rows_scalar<N, true, false, Any>(a, b, as, bs, rows, s);
}

// Rows hi down to lo of the window whose row 0 is at a and b.
template <bool Any>
KOLUMET_KERNEL_INLINE typename Answer<Any>::type scalar_of(const uint32_t *a, const uint32_t *b,
                                                           int64_t as, int64_t bs, int64_t hi,
                                                           int64_t lo, int s, int n, bool tail) {
    a += lo * as;
    b += lo * bs;
    const auto j = n == 1 ? scalar_n<1, Any>(a, b, as, bs, hi - lo + 1, s, tail)
                          : scalar_n<2, Any>(a, b, as, bs, hi - lo + 1, s, tail);
    if constexpr (Any)
        return j;
    else
        return j < 0 ? j : j + lo;
}

#if defined(__AVX2__)
// Windows of N = 1 or 2 words a row on masks of 1, 2 or 4 words a row, of
// different lengths (sprites of two sizes): a vector holds the window
// words of R = 8 / N rows, gathered from loads of 8 words, each of which
// holds 8 / P whole rows of a mask of P words a row (so nothing past the
// window's rows is read).  Moving lanes across the two halves of a
// register is slow, so every load has its lanes moved inside each half,
// all by the same control, and blends keep each load's own lanes; the
// rows then stand in an order of their own, which one permute at the end
// sets straight:
//
//   P = 4, N = 1, word 1:  load 0: | r0: w0 w1 w2 w3 | r1: w0 w1 w2 w3 |
//                          load 1: | r2 ...          | r3 ...          |  (loads 2, 3 alike)
//   moved and blended:     | r0 r2 r4 r6 | r1 r3 r5 r7 |   (each row's w1)
//
// Lane l of a half takes word w = l % N of row t of its half in load i,
// with l mod 4 = (i H + t) N + w, where H = 4 / P rows fill a half.
template <int P, int N>
struct Gather {
    static constexpr int H = 4 / P, loads = 8 / N * P / 8;
    static constexpr int place(int l) { return (l & 3) / N % H; }
    static constexpr int load(int l) { return (l & 3) / N / H; }
    static constexpr int row(int l) { return load(l) * (8 / P) + l / 4 * H + place(l); }
    static constexpr bool in_order = [] {
        for (int l = 0; l < 8; ++l)
            if (row(l) * N + l % N != l)
                return false;
        return true;
    }();
    static constexpr int lanes_of(int i) {
        int m = 0;
        for (int l = 0; l < 8; ++l)
            m |= load(l) == i ? 1 << l : 0;
        return m;
    }
    // The control for word `first` of each row, and whether each lane's
    // word is in its row.
    static __m256i control(int first) {
        auto at = [](int l) { return place(l) * P + l % N; };
        return _mm256_add_epi32(
            _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)),
            _mm256_set1_epi32(first));
    }
    static __m256i in_row(int first) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(P),
                                  _mm256_add_epi32(_mm256_setr_epi32(0, 1 % N, 0, 1 % N, 0, 1 % N,
                                                                     0, 1 % N),
                                                   _mm256_set1_epi32(first)));
    }
    // The words the control picks from the R rows from p, in gathered order.
    static __m256i words(const uint32_t *p, __m256i control) {
        auto at = [&](int i) {
            return _mm256_castps_si256(_mm256_permutevar_ps(
                _mm256_castsi256_ps(V256::load(p + 8 * i)), control));
        };
        if constexpr (loads == 1)
            return at(0);
        else if constexpr (loads == 2)
            return blend<lanes_of(1)>(at(0), at(1));
        else
            return blend<lanes_of(3)>(blend<lanes_of(2)>(blend<lanes_of(1)>(at(0), at(1)), at(2)),
                                      at(3));
    }
    // y's lanes M of x; a template argument is an immediate in every build.
    template <int M>
    static __m256i blend(__m256i x, __m256i y) {
        return _mm256_blend_epi32(x, y, M);
    }
    // Gathered order to row order.
    static __m256i ordered(__m256i x) {
        if constexpr (in_order) {
            return x;
        } else {
            auto from = [](int k) {  // the lane that holds row k / N's word k % N
                for (int l = 0; l < 8; ++l)
                    if (row(l) * N + l % N == k)
                        return l;
                return 0;
            };
            return _mm256_permutevar8x32_epi32(
                x, _mm256_setr_epi32(from(0), from(1), from(2), from(3), from(4), from(5),
                                     from(6), from(7)));
        }
    }
};

// Vectors of the window words of R = 8 / N rows, at(j) the one of rows j
// to j + R - 1, from the top down; the last one starts at the bottom row
// and overlaps rows already tested, which hold no collision.
template <int N, class At>
KOLUMET_KERNEL_INLINE int64_t walk_gathered(int64_t hi, int64_t lo, At at) {
    constexpr int64_t R = 8 / N;
    auto row_of = [](__m256i x, int64_t j) {
        return j + (31 - __builtin_clz(V256::lanes_set(x))) / N;
    };
    int64_t j = hi - R + 1;
    for (; j >= lo; j -= R) {
        const __m256i x = at(j);
        if (V256::any(x))
            return row_of(x, j);
    }
    if (j + R > lo) {
        const __m256i x = at(lo);
        if (V256::any(x))
            return row_of(x, lo);
    }
    return -1;
}

template <int PA, int PB, int N>
KOLUMET_KERNEL int64_t rows_gathered(const MaskRows &r, int64_t hi, int64_t lo) {
    using A = Gather<PA, N>;
    using B = Gather<PB, N>;
    const Shift sh(r.shift);
    const int c = r.first_word;
    const uint32_t *b = r.b - c;
    const __m256i ca = A::control(0), cb = B::control(c), cn = B::control(c + 1);
    const __m256i in_row = B::in_row(c + 1);
    auto at = [&](int64_t j) {
        __m256i bw;
        if constexpr (PB > 1) {
            const __m256i next = _mm256_and_si256(B::words(b + j * PB, cn), in_row);
            bw = join<V256>(B::words(b + j * PB, cb), next, sh);
        } else {  // a word a row, without a next one
            bw = V256::shl(V256::load(b + j), sh.left);
        }
        const __m256i aw =
            PA == 1 ? V256::load(r.a + j) : A::ordered(A::words(r.a + j * PA, ca));
        return V256::and_(aw, B::ordered(bw));
    };
    return walk_gathered<N>(hi, lo, at);
}

// The N words from p of 8 / N rows stride words apart, a row's words in
// lanes of their own: a broadcast load of each row's words, blended.
template <int N>
KOLUMET_KERNEL_INLINE __m256i broadcast_words(const uint32_t *p, int64_t stride) {
    auto at = [&](int64_t i) {
        if constexpr (N == 1)
            return _mm256_set1_epi32(static_cast<int>(p[i * stride]));
        else
            return _mm256_set1_epi64x(static_cast<long long>(load64(p + i * stride)));
    };
    if constexpr (N == 1) {
        const __m256i x01 = _mm256_blend_epi32(at(0), at(1), 0x02),
                      x23 = _mm256_blend_epi32(at(2), at(3), 0x08),
                      x45 = _mm256_blend_epi32(at(4), at(5), 0x20),
                      x67 = _mm256_blend_epi32(at(6), at(7), 0x80);
        return _mm256_blend_epi32(_mm256_blend_epi32(x01, x23, 0x0C),
                                  _mm256_blend_epi32(x45, x67, 0xC0), 0xF0);
    } else {
        return _mm256_blend_epi32(_mm256_blend_epi32(at(0), at(1), 0x0C),
                                  _mm256_blend_epi32(at(2), at(3), 0xC0), 0xF0);
    }
}

// The same windows on rows of any length: each row's window words come
// from broadcast_words, so only the words the rows need are read.  On the
// Zen CPU this was measured on it took 1.2 to 1.6 times as long as
// rows_gathered where both apply.  Tail: B's rows have the word after the
// window.
template <int N, bool Tail>
KOLUMET_KERNEL int64_t rows_broadcast(const MaskRows &r, int64_t hi, int64_t lo) {
    const Shift sh(r.shift);
    const int64_t as = r.a_stride, bs = r.b_stride;
    auto at = [&](int64_t j) {
        const uint32_t *b = r.b + j * bs;
        const __m256i bw = broadcast_words<N>(b, bs);
        __m256i next;
        if constexpr (Tail)
            next = broadcast_words<N>(b + 1, bs);
        else if constexpr (N == 2)
            next = _mm256_srli_epi64(bw, 32);  // word c + 1, and none after it
        else
            next = _mm256_setzero_si256();
        // Rows of exactly the window's words lie back to back.
        const __m256i aw =
            as == N ? V256::load(r.a + j * as) : broadcast_words<N>(r.a + j * as, as);
        return V256::and_(aw, join<V256>(bw, next, sh));
    };
    return walk_gathered<N>(hi, lo, at);
}

template <int N>
KOLUMET_KERNEL_INLINE int64_t broadcast(const MaskRows &r, int64_t hi, int64_t lo) {
    return r.tail ? rows_broadcast<N, true>(r, hi, lo) : rows_broadcast<N, false>(r, hi, lo);
}

template <int PA, int N>
KOLUMET_KERNEL_INLINE int64_t gathered_b(const MaskRows &r, int64_t hi, int64_t lo) {
    switch (r.b_stride) {
    case 1:
        if constexpr (N == 1)
            return rows_gathered<PA, 1, N>(r, hi, lo);
        break;
    case 2: return rows_gathered<PA, 2, N>(r, hi, lo);
    case 4: return rows_gathered<PA, 4, N>(r, hi, lo);
    }
    return broadcast<N>(r, hi, lo);
}

// Windows of N = 1 or 2 words a row, at least 8 / N rows: the gathered walk
// on rows of 1, 2 or 4 words, else the broadcast walk.
template <int N>
KOLUMET_KERNEL_INLINE int64_t gathered(const MaskRows &r, int64_t hi, int64_t lo) {
    switch (r.a_stride) {
    case 1:
        if constexpr (N == 1)
            return gathered_b<1, N>(r, hi, lo);
        break;
    case 2: return gathered_b<2, N>(r, hi, lo);
    case 4: return gathered_b<4, N>(r, hi, lo);
    }
    return broadcast<N>(r, hi, lo);
}
#endif

// Whether a window of n = 1 or 2 words a row, rows rows high, takes the
// gathered walks rather than the scalar one: on rows of 1, 2 or 4 words,
// where whole rows load at once, with enough rows for a vector; on rows of
// other lengths, whose words are broadcast one row at a time, only for
// shifted windows of two words a row, where the scalar walk needs B's
// third word and more operations a row than the broadcast walk.  Never
// without AVX2.
KOLUMET_KERNEL_INLINE bool vector_narrow(int64_t as, int64_t bs, int n, int s, int64_t rows) {
#if defined(__AVX2__)
    if (rows * n < 8)
        return false;
    const auto loads_whole = [](int64_t p) { return p == 1 || p == 2 || p == 4; };
    return (loads_whole(as) && loads_whole(bs)) || (n == 2 && s != 0);
#else
    (void)as, (void)bs, (void)n, (void)s, (void)rows;
    return false;
#endif
}

// The periodic, wide, three-word and narrow walks, for rows the flat walk
// does not take.
template <class V>
KOLUMET_KERNEL_INLINE int64_t rows_any(const MaskRows &r, int64_t hi, int64_t lo) {
    if (r.a_stride == r.b_stride && r.first_word == 0 && (hi - lo + 1) * r.a_stride >= V::lanes) {
        switch (r.a_stride) {
        case 3: return period_of<V, 3>(r, hi, lo);
        case 5: return period_of<V, 5>(r, hi, lo);
        case 6: return period_of<V, 6>(r, hi, lo);
        case 7: return period_of<V, 7>(r, hi, lo);
        case 10: return period_of<V, 10>(r, hi, lo);
        case 12: return period_of<V, 12>(r, hi, lo);
        case 14: return period_of<V, 14>(r, hi, lo);
        }
    }
    if (r.words >= V::lanes)
        return wide<V>(r, hi, lo);
    if (V::lanes > 4 && r.words >= 4)
        return wide<V128>(r, hi, lo);
    if (r.words == 3)
        return rows_three(r, hi, lo);
#if defined(__AVX2__)
    if (vector_narrow(r.a_stride, r.b_stride, r.words, r.shift, hi - lo + 1))
        return r.words == 1 ? gathered<1>(r, hi, lo) : gathered<2>(r, hi, lo);
#endif
    return scalar_of<false>(r.a, r.b, r.a_stride, r.b_stride, hi, lo, r.shift, r.words, r.tail);
}

// The flat walk for rows of P words, n of them in the window, B shifted by
// s: shifting and masking the lanes past the window cost only where needed.
template <class V, int P, bool Any = false>
KOLUMET_KERNEL_INLINE typename Answer<Any>::type flat_walk(const uint32_t *a, const uint32_t *b,
                                                           int64_t bottom, int64_t top, int s,
                                                           int n) {
    if constexpr (P > 1)
        if (n < P)
            return s ? rows_flat<V, P, true, true, Any>(a, b, bottom, top, s, n)
                     : rows_flat<V, P, false, true, Any>(a, b, bottom, top, 0, n);
    return s ? rows_flat<V, P, true, false, Any>(a, b, bottom, top, s, n)
             : rows_flat<V, P, false, false, Any>(a, b, bottom, top, 0, n);
}

// Rows of 4 words in both masks, the window from B's word C = 2 or 3, so
// at most 2 - (C - 2) words wide: only A's words 0 and 1 of a row meet
// anything, B's words C and C + 1 (0 past the row's end), so two loads of
// each mask give the words of twice as many rows as the flat walk takes in
// one vector.  An unpack keeps each row's pair of words; in a 256-bit
// register, whose halves unpack apart, the rows of a vector fall in the
// order 0, 2, 1, 3:
//
//   loads:   | r0: w0 w1 w2 w3 | r1: ... |    | r2: ... | r3: ... |
//   A pairs: | r0 w0 w1 | r2 w0 w1 | r1 w0 w1 | r3 w0 w1 |
//   B pairs: the same of words 2 and 3, for C = 3 moved down one word.
//
// Rows lo to hi, at least L / 2 of them; a is A's word 0 in the window's
// first row, b B's word 0 there, and the window takes n words a row.
template <class V, int C, bool Shifted, bool Masked>
KOLUMET_KERNEL int64_t rows_half(const uint32_t *a, const uint32_t *b, int64_t hi, int64_t lo,
                                 int s, int n) {
    using T = typename V::T;
    constexpr int64_t R = V::lanes / 2;  // rows per vector
    const Shift sh(s);
    const T keep = Masked ? V::slot_mask(2, n) : V::ones();
    // Rows i .. i + R - 1, ANDed.
    auto at = [&](int64_t i) {
        const uint32_t *pa = a + 4 * i, *pb = b + 4 * i;
        T bw = V::high64s(V::load(pb), V::load(pb + 2 * R));
        if constexpr (C == 3)
            bw = V::template next_in_slot<2>(bw);
        if constexpr (Shifted)
            bw = join<V>(bw, V::template next_in_slot<2>(bw), sh);
        const T x = V::and_(V::low64s(V::load(pa), V::load(pa + 2 * R)), bw);
        return Masked ? V::and_(x, keep) : x;
    };
    // The last row of x, loaded from row i, that holds a non-zero lane.
    auto row_of = [](T x, int64_t i) {
        const unsigned m = V::lanes_set(x);
        unsigned rows;
        if constexpr (R == 4) {
            // Pairs 0..3 are rows 0, 2, 1, 3: pairs 1 and 2 trade places.
            const unsigned q = (m | m >> 1) & 0x55u;
            rows = (q & 1u) | (q >> 3 & 2u) | (q & 4u) | (q >> 3 & 8u);
        } else {
            rows = ((m | m >> 1) & 1u) | ((m | m >> 1) >> 1 & 2u);
        }
        return i + 31 - __builtin_clz(rows);
    };
    int64_t i = hi - R + 1;
    T x = at(i);
    if (V::any(x))
        return row_of(x, i);
    for (i -= R; i - R >= lo; i -= 2 * R) {
        const T x0 = at(i), x1 = at(i - R);
        if (V::any(V::or_(x0, x1)))
            return V::any(x0) ? row_of(x0, i) : row_of(x1, i - R);
    }
    for (; i >= lo; i -= R) {
        x = at(i);
        if (V::any(x))
            return row_of(x, i);
    }
    // Fewer than R rows left: the last vector starts at lo and overlaps
    // rows already tested, which hold no collision.
    if (i + R > lo) {
        x = at(lo);
        if (V::any(x))
            return row_of(x, lo);
    }
    return -1;
}

template <class V, int C>
KOLUMET_KERNEL_INLINE int64_t half_of(const MaskRows &r, int64_t hi, int64_t lo) {
    const uint32_t *b = r.b - C;
    if (r.words < 2)
        return r.shift ? rows_half<V, C, true, true>(r.a, b, hi, lo, r.shift, r.words)
                       : rows_half<V, C, false, true>(r.a, b, hi, lo, 0, r.words);
    return r.shift ? rows_half<V, C, true, false>(r.a, b, hi, lo, r.shift, r.words)
                   : rows_half<V, C, false, false>(r.a, b, hi, lo, 0, r.words);
}

// A window from B's word C takes at most P - C words of a row, so its
// lanes past the window are always masked off.
template <class V, int P, int C>
KOLUMET_KERNEL_INLINE int64_t flat_from(const MaskRows &r, int64_t hi, int64_t lo) {
    const uint32_t *b = r.b - C;
    return r.shift ? rows_flat<V, P, true, true, false, C>(r.a, b, lo * P, (hi + 1) * P, r.shift,
                                                           r.words)
                   : rows_flat<V, P, false, true, false, C>(r.a, b, lo * P, (hi + 1) * P, 0,
                                                            r.words);
}

// Rows of 4 words, the window from B's word C = 2 or 3: the half walk
// where it fills a vector, else the flat walk.
template <class V, int C>
KOLUMET_KERNEL_INLINE int64_t last_half_of(const MaskRows &r, int64_t hi, int64_t lo) {
    if (hi - lo + 1 >= V::lanes / 2)
        return half_of<V, C>(r, hi, lo);
    return flat_from<V, 4, C>(r, hi, lo);
}

// Rows of P words, the window from any word of B's rows that flat() lets
// through.
template <class V, int P>
KOLUMET_KERNEL_INLINE int64_t flat_of(const MaskRows &r, int64_t hi, int64_t lo) {
    if constexpr (P == 2 || P == 4) {
        switch (r.first_word) {
        case 0: break;
        case 1: return flat_from<V, P, 1>(r, hi, lo);
        case 2:
            if constexpr (P == 4)
                return last_half_of<V, 2>(r, hi, lo);
            break;
        case 3:
            if constexpr (P == 4)
                return last_half_of<V, 3>(r, hi, lo);
            break;
        }
    }
    return flat_walk<V, P>(r.a, r.b, lo * P, (hi + 1) * P, r.shift, r.words);
}

// The test on the whole window of mask 2 placed (dx, dy) from mask 1, w
// by h: 1 or 0.  The commonest shape, two masks of the same row length P
// less than a word apart, goes to the flat walk at once, which answers 1
// or 0 itself, so that every call on the way is a jump; any other goes
// through the general shape of the window to scan(rows, hi, lo), in a
// function of its own, so that the short way saves no registers.
template <class Scan>
KOLUMET_KERNEL int collide_general(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx,
                                   int64_t dy, int64_t w, int64_t h) {
    return Scan{}(whole_window(m1, m2, dx, dy, w), h - 1, 0) >= 0 ? 1 : 0;
}

// The test's flat walk on a window of `words` words in rows of P, at least
// 4 of them, w columns wide.  A window of at most two 256-bit registers'
// worth takes 128-bit steps: four of them cost less than the vzeroupper
// that leaving 256-bit code takes (see rows_flat).  The count of window
// words per row is worked out only here, where the other values are
// already in their argument registers.
template <class V, int P>
KOLUMET_KERNEL_INLINE int flat_test(const uint32_t *a, const uint32_t *b, int64_t words, int s,
                                    int64_t w) {
    const int n = static_cast<int>((w + 31) >> 5);
    if constexpr (V::lanes > 4 && P <= 4)
        if (words <= 2 * V::lanes)
            return flat_walk<V128, P, true>(a, b, 0, words, s, n);
    return flat_walk<V, P, true>(a, b, 0, words, s, n);
}

// The same for rows of 3, 5, 6 or 7 words, the periodic walk; wider rows
// go by the general shape, where the call on the way costs little beside
// the scan.
template <class V, int P>
KOLUMET_KERNEL_INLINE int period_test(const uint32_t *a, const uint32_t *b, int64_t words, int s,
                                      int64_t w) {
    return rows_period_of<V, P>(a, b, 0, words, s, static_cast<int>((w + 31) >> 5)) >= 0;
}

// The test on a window of one or two words a row that the flat walk does
// not take, w <= 64: the scalar walk, straight from the masks, whatever
// their row lengths.  The masks come as A, the one the window starts at
// column 0 of, and B, placed (-o, dy) from A.  Where vector_narrow picks
// the broadcast walk for the rows, the scalar walk still tests the top
// four first, so that an early hit costs no vector setup.  Each way is a
// function of its own, reached by a jump, so that the scalar one saves no
// registers for the other.
template <class Scan>
KOLUMET_KERNEL int narrow_vector_test(const LUMET_MASK *ma, const LUMET_MASK *mb, int64_t o,
                                      int64_t dy, int64_t w, int64_t h) {
    const MaskRows r = whole_window(ma, mb, -o, dy, w);
    if (scalar_of<true>(r.a, r.b, r.a_stride, r.b_stride, h - 1, h - 4, r.shift, r.words, r.tail))
        return 1;
    return Scan{}(r, h - 5, 0) >= 0 ? 1 : 0;
}

template <class Scan, int N>
KOLUMET_KERNEL_INLINE int narrow_n(const LUMET_MASK *ma, const LUMET_MASK *mb, int64_t o,
                                   int64_t dy, int64_t w, int64_t h) {
    const int64_t as = int64_t{ma->last_word} + 1, bs = int64_t{mb->last_word} + 1;
    const int s = static_cast<int>(o & 31);
    if (vector_narrow(as, bs, N, s, h - 4))
        return narrow_vector_test<Scan>(ma, mb, o, dy, w, h);
    const int64_t ay = dy > 0 ? dy : 0, by = ay - dy, c = o >> 5;
    const uint32_t *a = ma->block + ay * as, *b = mb->block + by * bs + c;
    if (s == 0)
        return rows_scalar<N, false, false, true>(a, b, as, bs, h, 0);
    if (c + N < bs)
        return rows_scalar<N, true, true, true>(a, b, as, bs, h, s);
    return rows_scalar<N, true, false, true>(a, b, as, bs, h, s);
}

template <class Scan>
KOLUMET_KERNEL int narrow_test(const LUMET_MASK *ma, const LUMET_MASK *mb, int64_t o,
                               int64_t dy, int64_t w, int64_t h) {
    return w > 32 ? narrow_n<Scan, 2>(ma, mb, o, dy, w, h) : narrow_n<Scan, 1>(ma, mb, o, dy, w, h);
}

template <class V, class Scan>
KOLUMET_KERNEL_INLINE int collide(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx,
                                  int64_t dy, int64_t w, int64_t h) {
    // Masks whose rows are all 1, 2 or 4 words keep to the walks below: the
    // flat and gathered walks load their rows whole.
    const auto whole = [](int p) { return p == 0 || p == 1 || p == 3; };
    if (w <= 64 && (m1->last_word != m2->last_word || dx <= -32 || dx >= 32) &&
        !(whole(m1->last_word) && whole(m2->last_word)))
        return dx > 0 ? narrow_test<Scan>(m2, m1, dx, -dy, w, h)
                      : narrow_test<Scan>(m1, m2, -dx, dy, w, h);
    const int64_t p = int64_t{m1->last_word} + 1;
    if (p == int64_t{m2->last_word} + 1 && dx > -32 && dx < 32) {
        // A is the mask the window starts at column 0 of, and B starts at
        // bit s; the window's rows of each are one run from its first row.
        const int64_t off1y = dy > 0 ? dy : 0, off2y = off1y - dy;
        const uint32_t *r1 = m1->block + off1y * p, *r2 = m2->block + off2y * p;
        const uint32_t *ra = dx > 0 ? r2 : r1, *rb = dx > 0 ? r1 : r2;
        const int64_t off1x = dx > 0 ? dx : 0;
        const int s = static_cast<int>(off1x + off1x - dx);
        const int64_t words = h * p;
        // Rows of 4 or 8 words give at least one vector's worth.
        switch (p) {
        case 1:
            if (words >= 4)
                return flat_test<V, 1>(ra, rb, words, s, w);
            break;
        case 2:
            if (words >= 4)
                return flat_test<V, 2>(ra, rb, words, s, w);
            break;
        case 4: return flat_test<V, 4>(ra, rb, words, s, w);
        case 8:
            if constexpr (V::lanes == 8)
                return flat_test<V, 8>(ra, rb, words, s, w);
            break;
        case 3:
            if (words >= V::lanes)
                return period_test<V, 3>(ra, rb, words, s, w);
            break;
        case 5:
            if (words >= V::lanes)
                return period_test<V, 5>(ra, rb, words, s, w);
            break;
        case 6:
            if (words >= V::lanes)
                return period_test<V, 6>(ra, rb, words, s, w);
            break;
        case 7:
            if (words >= V::lanes)
                return period_test<V, 7>(ra, rb, words, s, w);
            break;
        }
    }
    return collide_general<Scan>(m1, m2, dx, dy, w, h);
}

}  // namespace
}  // namespace kolumet::core::kernels

#endif
