// The contact layer's counts on vector registers: mask windows four words a
// step on SSE2 and eight on AVX2, 8-bit bitmap windows sixteen pixels a
// step.  Included by layer_sse2.cpp and layer_avx2.cpp, each of which
// compiles it for its own instruction set; the AVX2 part only where the
// file is built for AVX2.  The word walk is drawn in kernels.h.
//
// Everything here has internal linkage (see kernels.h).
#ifndef KOLUMET_CORE_KERNELS_LAYER_SIMD_H
#define KOLUMET_CORE_KERNELS_LAYER_SIMD_H

#include <emmintrin.h>
#include <stddef.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "layer.h"

namespace kolumet::core::kernels {
namespace {

/* Set bits of each 64-bit half of v, in that half: bits in bytes,
   summed by a sum of absolute differences against zero. */
LAYER_INLINE __m128i bits128(__m128i v) {
    const __m128i m1 = _mm_set1_epi8(0x55), m2 = _mm_set1_epi8(0x33);
    const __m128i m4 = _mm_set1_epi8(0x0F);
    v = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 1), m1));
    v = _mm_add_epi8(_mm_and_si128(v, m2), _mm_and_si128(_mm_srli_epi16(v, 2), m2));
    v = _mm_and_si128(_mm_add_epi8(v, _mm_srli_epi16(v, 4)), m4);
    return _mm_sad_epu8(v, _mm_setzero_si128());
}

LAYER_INLINE __m128i load4(const uint32_t *q) {
    return _mm_loadu_si128((const __m128i *)(const void *)q);
}

/* Two words into the low half, the high half 0. */
LAYER_INLINE __m128i load2(const uint32_t *q) {
    return _mm_loadl_epi64((const __m128i *)(const void *)q);
}

LAYER_INLINE __m128i load1(uint32_t w) { return _mm_cvtsi32_si128((int)w); }

/* Lanes a & (b << s | next >> (32 - s)), the shifts given as 'left' = s and
   'right' = 32 - s; just a & b when b is not 'shifted' (s = 0). */
LAYER_INLINE __m128i and_joined(__m128i a, __m128i b, __m128i next, int shifted,
                                           __m128i left, __m128i right) {
    if (!shifted)
        return _mm_and_si128(a, b);
    return _mm_and_si128(a, _mm_or_si128(_mm_sll_epi32(b, left), _mm_srl_epi32(next, right)));
}

/* One row of n = 1 or 2 words in the low half of each vector: a's words, the
   words of b they meet and, in 'after', b's word after those or 0. */
LAYER_INLINE void short_row(const uint32_t *a, const uint32_t *b, int n, int tail,
                                       __m128i *av, __m128i *bv, __m128i *after) {
    if (n == 2) {
        *av = load2(a);
        *bv = load2(b);
        *after = tail ? load1(b[2]) : _mm_setzero_si128();
    } else {
        *av = load1(a[0]);
        *bv = tail ? load2(b) : load1(b[0]);
        *after = _mm_setzero_si128();
    }
}

/* Four lanes of a & b joined, b's next word of a lane being the lane above
   in the same 64-bit half or, for the half's top lane, that half of 'after'
   (b's word after the row, or 0). */
LAYER_INLINE __m128i and_halves(__m128i av, __m128i bv, __m128i after, int shifted,
                                           __m128i left, __m128i right) {
    return and_joined(av, bv, _mm_or_si128(_mm_srli_epi64(bv, 32), _mm_slli_epi64(after, 32)),
                           shifted, left, right);
}

/* A running count of the bits of many vectors, in carry-save form: the
   bits of 'ones' have weight 1, of 'twos' 2, of 'fours' 4, and 'total' (in
   its two 64-bit halves) holds what has been reduced already.  Four vectors
   go in through three full adders and come out as one vector of weight 4;
   two of those make one of weight 8, which alone reaches the costly bit
   count.  Callers compute the vectors four at a time, just before they go
   in, so that few are alive at once. */
typedef struct tally {
    __m128i ones, twos, fours, total;
} tally;

LAYER_INLINE void tally_init(tally *t) {
    t->ones = t->twos = t->fours = t->total = _mm_setzero_si128();
}

/* A full adder on every bit: *high = majority(a, b, c), *low = a ^ b ^ c. */
LAYER_INLINE void full_add(__m128i *high, __m128i *low, __m128i a, __m128i b,
                                      __m128i c) {
    const __m128i u = _mm_xor_si128(a, b);
    *high = _mm_or_si128(_mm_and_si128(a, b), _mm_and_si128(u, c));
    *low = _mm_xor_si128(u, c);
}

/* Four vectors in; their carry of weight 4 out. */
LAYER_INLINE __m128i tally_quad(tally *t, __m128i v0, __m128i v1, __m128i v2,
                                           __m128i v3) {
    __m128i twos_a, twos_b, fours;
    full_add(&twos_a, &t->ones, t->ones, v0, v1);
    full_add(&twos_b, &t->ones, t->ones, v2, v3);
    full_add(&fours, &t->twos, t->twos, twos_a, twos_b);
    return fours;
}

/* Two carries of weight 4 in. */
LAYER_INLINE void tally_fours(tally *t, __m128i fours_a, __m128i fours_b) {
    __m128i eights;
    full_add(&eights, &t->fours, t->fours, fours_a, fours_b);
    t->total = _mm_add_epi64(t->total, _mm_slli_epi64(bits128(eights), 3));
}

/* A vector that makes no group of eight: its bits straight into the
   reduced part. */
LAYER_INLINE void tally1(tally *t, __m128i v) {
    t->total = _mm_add_epi64(t->total, bits128(v));
}

/* The same for a carry of weight 4. */
LAYER_INLINE void tally4(tally *t, __m128i fours) {
    t->total = _mm_add_epi64(t->total, _mm_slli_epi64(bits128(fours), 2));
}

LAYER_INLINE __m128i tally_sum(const tally *t) {
    return _mm_add_epi64(
        _mm_add_epi64(t->total, _mm_slli_epi64(bits128(t->fours), 2)),
        _mm_add_epi64(_mm_slli_epi64(bits128(t->twos), 1), bits128(t->ones)));
}

/* Two rows of n = 1 or 2 words, one in each 64-bit half, at a and b and a
   stride on.  Rows of 2 words that follow each other directly in both masks
   ('packed') are one 16-byte load, and have no word of b after them: with
   the two words of each half swapped, a half of b is its row's first word
   over its second, and one 64-bit shift joins them.  The count does not
   mind the lanes' order. */
LAYER_INLINE __m128i short_pair(const uint32_t *a, const uint32_t *b, ptrdiff_t sa,
                                           ptrdiff_t sb, int n, int tail, int shifted,
                                           int packed, __m128i left, __m128i right) {
    __m128i a0, b0, t0, a1, b1, t1;
    if (packed && !shifted)
        return _mm_and_si128(load4(a), load4(b));
    if (packed)
        return _mm_and_si128(_mm_shuffle_epi32(load4(a), 0xB1),
                             _mm_sll_epi64(_mm_shuffle_epi32(load4(b), 0xB1), left));
    short_row(a, b, n, tail, &a0, &b0, &t0);
    short_row(a + sa, b + sb, n, tail, &a1, &b1, &t1);
    return and_halves(_mm_unpacklo_epi64(a0, a1), _mm_unpacklo_epi64(b0, b1),
                           _mm_unpacklo_epi64(t0, t1), shifted, left, right);
}

/* Eight rows of n = 1 or 2 words from a and b, as four vectors, into a
   tally; the carry of weight 4 out. */
LAYER_INLINE __m128i short_quad(tally *t, const uint32_t *a, const uint32_t *b,
                                           ptrdiff_t sa, ptrdiff_t sb, int n, int tail,
                                           int shifted, int packed, __m128i left,
                                           __m128i right) {
    const __m128i v0 = short_pair(a, b, sa, sb, n, tail, shifted, packed, left, right);
    const __m128i v1 = short_pair(a + 2 * sa, b + 2 * sb, sa, sb, n, tail, shifted, packed,
                                       left, right);
    const __m128i v2 = short_pair(a + 4 * sa, b + 4 * sb, sa, sb, n, tail, shifted, packed,
                                       left, right);
    const __m128i v3 = short_pair(a + 6 * sa, b + 6 * sb, sa, sb, n, tail, shifted, packed,
                                       left, right);
    return tally_quad(t, v0, v1, v2, v3);
}

/* Rows of n = 1 or 2 words, two a vector: sixteen rows a step, then the
   rows left two and one at a time. */
LAYER_INLINE __m128i count_short(const uint32_t *a, const uint32_t *b, ptrdiff_t sa,
                                            ptrdiff_t sb, int h, int n, int tail, int shifted,
                                            int packed, __m128i left, __m128i right) {
    __m128i fours, a0, b0, t0;
    tally t;
    int j;
    tally_init(&t);
    for (j = 0; j + 16 <= h; j += 16, a += 16 * sa, b += 16 * sb) {
        fours = short_quad(&t, a, b, sa, sb, n, tail, shifted, packed, left, right);
        tally_fours(&t, fours, short_quad(&t, a + 8 * sa, b + 8 * sb, sa, sb, n, tail,
                                                    shifted, packed, left, right));
    }
    for (; j + 1 < h; j += 2, a += 2 * sa, b += 2 * sb)
        tally1(&t, short_pair(a, b, sa, sb, n, tail, shifted, packed, left, right));
    if (j < h) {
        short_row(a, b, n, tail, &a0, &b0, &t0);
        tally1(&t, and_halves(a0, b0, t0, shifted, left, right));
    }
    return tally_sum(&t);
}

/* Four words of a row of n >= 4 words from word i, i + 4 < n: b's next
   words are loaded one word on, as b's word after them lies in the row. */
LAYER_INLINE __m128i long_step(const uint32_t *a, const uint32_t *b, int shifted,
                                          __m128i left, __m128i right) {
    return and_joined(load4(a), load4(b), load4(b + 1), shifted, left,
                           right);
}

/* The last step of a row of n >= 3 words: it ends at the row's last word,
   overlapping the step before, and 'keep' clears the lanes counted already;
   a row of 3 words is loaded as 2 and 1.  b's word after the row is loaded
   only when it exists ('tail'). */
LAYER_INLINE __m128i long_last(const uint32_t *a, const uint32_t *b, int n, int tail,
                                          int shifted, __m128i keep, __m128i left,
                                          __m128i right) {
    __m128i av, bv, after;
    if (n >= 4) {
        av = _mm_and_si128(load4(a + n - 4), keep);
        bv = load4(b + n - 4);
        after = tail ? _mm_slli_si128(load1(b[n]), 12) : _mm_setzero_si128();
    } else {
        av = _mm_unpacklo_epi64(load2(a), load1(a[2]));
        bv = _mm_unpacklo_epi64(load2(b), load1(b[2]));
        after = tail ? _mm_slli_si128(load1(b[3]), 8) : _mm_setzero_si128();
    }
    return and_joined(av, bv, _mm_or_si128(_mm_srli_si128(bv, 4), after), shifted, left,
                           right);
}

/* Two rows, a row apart, at step i (i + 4 < n) and at the step after it,
   the last step when 'last' is set; into a tally, the carry out. */
LAYER_INLINE __m128i long_quad(tally *t, const uint32_t *a, const uint32_t *b,
                                          ptrdiff_t sa, ptrdiff_t sb, int i, int last, int n,
                                          int tail, int shifted, __m128i keep, __m128i left,
                                          __m128i right) {
    const __m128i v0 = long_step(a + i, b + i, shifted, left, right);
    const __m128i v1 = last ? long_last(a, b, n, tail, shifted, keep, left, right)
                            : long_step(a + i + 4, b + i + 4, shifted, left, right);
    const __m128i v2 = long_step(a + sa + i, b + sb + i, shifted, left, right);
    const __m128i v3 =
        last ? long_last(a + sa, b + sb, n, tail, shifted, keep, left, right)
             : long_step(a + sa + i + 4, b + sb + i + 4, shifted, left, right);
    return tally_quad(t, v0, v1, v2, v3);
}

/* Rows of n >= 3 words, four words a step.  Four rows are walked side by
   side, two steps at a time (the last step alone when the steps are odd);
   the rows left over go one step at a time. */
LAYER_INLINE __m128i count_long(const uint32_t *a, const uint32_t *b, ptrdiff_t sa,
                                           ptrdiff_t sb, int h, int n, int tail, int shifted,
                                           __m128i left, __m128i right) {
    const int last = (n - 1) % 4 + 1; /* words of the last step */
    const __m128i keep = _mm_cmpgt_epi32(_mm_set_epi32(3, 2, 1, 0), _mm_set1_epi32(3 - last));
    __m128i fours;
    tally t;
    int j, i;
    tally_init(&t);
    for (j = 0; j + 4 <= h; j += 4, a += 4 * sa, b += 4 * sb) {
        for (i = 0; i + 8 < n; i += 8) {
            fours = long_quad(&t, a, b, sa, sb, i, 0, n, tail, shifted, keep, left, right);
            tally_fours(&t, fours,
                             long_quad(&t, a + 2 * sa, b + 2 * sb, sa, sb, i, 0, n, tail,
                                            shifted, keep, left, right));
        }
        if (i + 4 < n) {
            fours = long_quad(&t, a, b, sa, sb, i, 1, n, tail, shifted, keep, left, right);
            tally_fours(&t, fours,
                             long_quad(&t, a + 2 * sa, b + 2 * sb, sa, sb, i, 1, n, tail,
                                            shifted, keep, left, right));
        } else {
            tally4(&t, tally_quad(
                                &t, long_last(a, b, n, tail, shifted, keep, left, right),
                                long_last(a + sa, b + sb, n, tail, shifted, keep, left,
                                               right),
                                long_last(a + 2 * sa, b + 2 * sb, n, tail, shifted, keep,
                                               left, right),
                                long_last(a + 3 * sa, b + 3 * sb, n, tail, shifted, keep,
                                               left, right)));
        }
    }
    for (; j < h; ++j, a += sa, b += sb) {
        for (i = 0; i + 4 < n; i += 4)
            tally1(&t, long_step(a + i, b + i, shifted, left, right));
        tally1(&t, long_last(a, b, n, tail, shifted, keep, left, right));
    }
    return tally_sum(&t);
}

/* Unshifted rows that follow each other directly in both masks are one run
   of 'len' words: thirty-two words a step, then four and one at a time. */
LAYER_INLINE __m128i count_run(const uint32_t *a, const uint32_t *b, ptrdiff_t len) {
    tally t;
    uint32_t rest = 0;
    tally_init(&t);
    for (; len >= 32; len -= 32, a += 32, b += 32) {
        const __m128i fours = tally_quad(
            &t, _mm_and_si128(load4(a), load4(b)),
            _mm_and_si128(load4(a + 4), load4(b + 4)),
            _mm_and_si128(load4(a + 8), load4(b + 8)),
            _mm_and_si128(load4(a + 12), load4(b + 12)));
        tally_fours(&t, fours,
                         tally_quad(&t, _mm_and_si128(load4(a + 16), load4(b + 16)),
                                         _mm_and_si128(load4(a + 20), load4(b + 20)),
                                         _mm_and_si128(load4(a + 24), load4(b + 24)),
                                         _mm_and_si128(load4(a + 28), load4(b + 28))));
    }
    for (; len >= 4; len -= 4, a += 4, b += 4)
        tally1(&t, _mm_and_si128(load4(a), load4(b)));
    for (; len > 0; --len)
        rest += bits(*a++ & *b++);
    return _mm_add_epi64(tally_sum(&t), load1(rest));
}

/* Solid pairs of the window of two masks.  Rows follow each other at the
   masks' strides (see LUMET_MASK), and each of n, 'tail' and the row kind
   gets its own loop. */
LAYER_INLINE int64_t count_masks(const MaskRows &r, int64_t rows) {
    const ptrdiff_t sa = r.a_stride, sb = r.b_stride;
    const uint32_t *a = r.a, *b = r.b;
    const __m128i left = _mm_cvtsi32_si128(r.shift), right = _mm_cvtsi32_si128(32 - r.shift);
    const int h = (int)rows, n = r.words;
    uint64_t halves[2];
    __m128i sum;
    /* Unshifted rows never read b's next words, and are one run when both
       masks are as many words wide as the window.  Shifted rows of 2 words
       without b's word after them are packed when both masks are 2 words
       wide. */
    const int packed = n == 2 && !r.tail && sa == 2 && sb == 2;
    if (r.shift == 0 && sa == n && sb == n)
        sum = count_run(a, b, (ptrdiff_t)h * n);
    else if (r.shift == 0)
        sum = n == 1   ? count_short(a, b, sa, sb, h, 1, 0, 0, 0, left, right)
              : n == 2 ? count_short(a, b, sa, sb, h, 2, 0, 0, 0, left, right)
                       : count_long(a, b, sa, sb, h, n, 0, 0, left, right);
    else if (packed)
        sum = count_short(a, b, sa, sb, h, 2, 0, 1, 1, left, right);
    else if (n == 1)
        sum = r.tail ? count_short(a, b, sa, sb, h, 1, 1, 1, 0, left, right)
                      : count_short(a, b, sa, sb, h, 1, 0, 1, 0, left, right);
    else if (n == 2)
        sum = r.tail ? count_short(a, b, sa, sb, h, 2, 1, 1, 0, left, right)
                      : count_short(a, b, sa, sb, h, 2, 0, 1, 0, left, right);
    else
        sum = r.tail ? count_long(a, b, sa, sb, h, n, 1, 1, left, right)
                      : count_long(a, b, sa, sb, h, n, 0, 1, left, right);
    _mm_storeu_si128((__m128i *)(void *)halves, sum);
    return (int64_t)(halves[0] + halves[1]);
}

/* ---- Eight words a step, on AVX2 ---- */
#if defined(__AVX2__)
/* Set bits of each byte of v, by a table of the bits of each nibble. */
LAYER_INLINE __m256i bits_bytes256(__m256i v) {
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1,
                                           1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_set1_epi8(0x0F);
    return _mm256_add_epi8(_mm256_shuffle_epi8(table, _mm256_and_si256(v, low)),
                           _mm256_shuffle_epi8(table,
                                               _mm256_and_si256(_mm256_srli_epi16(v, 4), low)));
}

/* Byte counts summed into the four 64-bit lanes of a total.  A byte holds
   at most 8 per vector, so up to 31 vectors' counts may be added in bytes
   before this. */
LAYER_INLINE __m256i add_bytes256(__m256i total, __m256i bytes) {
    return _mm256_add_epi64(total, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
}

LAYER_INLINE __m256i load8(const uint32_t *q) {
    return _mm256_loadu_si256((const __m256i *)(const void *)q);
}

/* The first 'k' words from q (0 <= k <= 8), zeros after them; the masked
   load reads no word past them, so a row's end may be the end of a page. */
LAYER_INLINE __m256i load_first(const uint32_t *q, int k) {
    const __m256i keep =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm256_maskload_epi32((const int *)(const void *)q, keep);
}

/* The carry-save tally of tally on 256 bits: eight vectors in, one bit
   count; 'total' has four 64-bit lanes. */
typedef struct tally256 {
    __m256i ones, twos, fours, total;
} tally256;

LAYER_INLINE void full_add256(__m256i *high, __m256i *low, __m256i a, __m256i b,
                                       __m256i c) {
    const __m256i u = _mm256_xor_si256(a, b);
    *high = _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(u, c));
    *low = _mm256_xor_si256(u, c);
}

LAYER_INLINE __m256i tally256_quad(tally256 *t, __m256i v0, __m256i v1, __m256i v2,
                                            __m256i v3) {
    __m256i twos_a, twos_b, fours;
    full_add256(&twos_a, &t->ones, t->ones, v0, v1);
    full_add256(&twos_b, &t->ones, t->ones, v2, v3);
    full_add256(&fours, &t->twos, t->twos, twos_a, twos_b);
    return fours;
}

LAYER_INLINE void tally256_fours(tally256 *t, __m256i fours_a, __m256i fours_b) {
    __m256i eights;
    full_add256(&eights, &t->fours, t->fours, fours_a, fours_b);
    t->total = _mm256_add_epi64(
        t->total, _mm256_slli_epi64(
                      _mm256_sad_epu8(bits_bytes256(eights), _mm256_setzero_si256()), 3));
}

/* The whole count of a tally, in 64-bit lanes. */
LAYER_INLINE __m256i tally256_sum(const tally256 *t) {
    const __m256i f = bits_bytes256(t->fours), f2 = _mm256_add_epi8(f, f);
    const __m256i tw = bits_bytes256(t->twos);
    const __m256i bytes = _mm256_add_epi8(_mm256_add_epi8(f2, f2),
                                          _mm256_add_epi8(_mm256_add_epi8(tw, tw),
                                                          bits_bytes256(t->ones)));
    return add_bytes256(t->total, bytes); /* at most 56 a byte */
}

/* Rows that follow each other directly in both masks, 'len' words of them:
   unshifted ones as they are, and shifted rows of two words ('shifted') as
   in short_pair, with the words of each 64-bit lane swapped so that one
   64-bit shift joins a row of b. */
LAYER_INLINE __m256i flat256(__m256i a, __m256i b, int shifted, __m128i left) {
    if (!shifted)
        return _mm256_and_si256(a, b);
    return _mm256_and_si256(_mm256_shuffle_epi32(a, 0xB1),
                            _mm256_sll_epi64(_mm256_shuffle_epi32(b, 0xB1), left));
}

LAYER_INLINE __m256i count_flat256(const uint32_t *a, const uint32_t *b, ptrdiff_t len,
                                            int shifted, __m128i left) {
    tally256 t;
    __m256i bytes = _mm256_setzero_si256(), fours;
    t.ones = t.twos = t.fours = t.total = _mm256_setzero_si256();
    for (; len >= 64; len -= 64, a += 64, b += 64) {
        fours = tally256_quad(
            &t, flat256(load8(a), load8(b), shifted, left),
            flat256(load8(a + 8), load8(b + 8), shifted, left),
            flat256(load8(a + 16), load8(b + 16), shifted, left),
            flat256(load8(a + 24), load8(b + 24), shifted, left));
        tally256_fours(
            &t, fours,
            tally256_quad(&t, flat256(load8(a + 32), load8(b + 32), shifted, left),
                               flat256(load8(a + 40), load8(b + 40), shifted, left),
                               flat256(load8(a + 48), load8(b + 48), shifted, left),
                               flat256(load8(a + 56), load8(b + 56), shifted, left)));
    }
    /* at most eight vectors left, 8 a byte each */
    for (; len >= 8; len -= 8, a += 8, b += 8)
        bytes = _mm256_add_epi8(
            bytes, bits_bytes256(flat256(load8(a), load8(b), shifted, left)));
    if (len > 0)
        bytes = _mm256_add_epi8(
            bytes, bits_bytes256(flat256(load_first(a, (int)len),
                                                   load_first(b, (int)len), shifted, left)));
    return _mm256_add_epi64(tally256_sum(&t),
                            add_bytes256(_mm256_setzero_si256(), bytes));
}

/* Lanes a & (b << s | next >> (32 - s)), or a & b unshifted. */
LAYER_INLINE __m256i joined256(__m256i a, __m256i b, __m256i next, int shifted,
                                        __m128i left, __m128i right) {
    if (!shifted)
        return _mm256_and_si256(a, b);
    return _mm256_and_si256(
        a, _mm256_or_si256(_mm256_sll_epi32(b, left), _mm256_srl_epi32(next, right)));
}

/* The last (or only) step of a row; see count_rows256. */
LAYER_INLINE __m256i row_last256(const uint32_t *a, const uint32_t *b, int r, int tail,
                                          int shifted, int whole, __m128i left, __m128i right) {
    const __m256i av = whole ? load8(a) : load_first(a, r);
    const __m256i bv = whole ? load8(b) : load_first(b, r);
    return joined256(av, bv,
                          !shifted        ? bv
                          : whole && tail ? load8(b + 1)
                                          : load_first(b + 1, r - 1 + tail),
                          shifted, left, right);
}

/* Rows of one step (n <= 8), eight rows at a time through a tally. */
LAYER_INLINE __m256i count_rows256_one(const uint32_t *a, const uint32_t *b,
                                                ptrdiff_t sa, ptrdiff_t sb, int h, int n,
                                                int tail, int shifted, int whole, __m128i left,
                                                __m128i right) {
    tally256 t;
    __m256i bytes = _mm256_setzero_si256(), fours;
    int j;
    t.ones = t.twos = t.fours = t.total = _mm256_setzero_si256();
    for (j = 0; j + 8 <= h; j += 8, a += 8 * sa, b += 8 * sb) {
        fours = tally256_quad(
            &t, row_last256(a, b, n, tail, shifted, whole, left, right),
            row_last256(a + sa, b + sb, n, tail, shifted, whole, left, right),
            row_last256(a + 2 * sa, b + 2 * sb, n, tail, shifted, whole, left, right),
            row_last256(a + 3 * sa, b + 3 * sb, n, tail, shifted, whole, left, right));
        tally256_fours(
            &t, fours,
            tally256_quad(
                &t, row_last256(a + 4 * sa, b + 4 * sb, n, tail, shifted, whole, left, right),
                row_last256(a + 5 * sa, b + 5 * sb, n, tail, shifted, whole, left, right),
                row_last256(a + 6 * sa, b + 6 * sb, n, tail, shifted, whole, left, right),
                row_last256(a + 7 * sa, b + 7 * sb, n, tail, shifted, whole, left, right)));
    }
    for (; j < h; ++j, a += sa, b += sb)
        bytes = _mm256_add_epi8(
            bytes, bits_bytes256(row_last256(a, b, n, tail, shifted, whole, left, right)));
    return _mm256_add_epi64(tally256_sum(&t), add_bytes256(_mm256_setzero_si256(), bytes));
}

/* Rows at the masks' strides, eight words a step.  A row's last step takes
   the r words left (1 to 8, r = 8 when 'whole'), and of b's next words
   those in the row and b's word after it when that exists ('tail'); rows
   wider than a step gather byte counts over up to 31 steps. */
LAYER_INLINE __m256i count_rows256(const uint32_t *a, const uint32_t *b, ptrdiff_t sa,
                                            ptrdiff_t sb, int h, int n, int tail, int shifted,
                                            int whole, __m128i left, __m128i right) {
    const int r = (n - 1) % 8 + 1, full = n - r; /* words of the last step; before it */
    __m256i total = _mm256_setzero_si256(), bytes = _mm256_setzero_si256(), v;
    int j, i, k = 0;
    if (n <= 8)
        return count_rows256_one(a, b, sa, sb, h, n, tail, shifted, whole, left, right);
    for (j = 0; j < h; ++j, a += sa, b += sb) {
        for (i = 0; i < full; i += 8) {
            v = joined256(load8(a + i), load8(b + i), load8(b + i + 1),
                               shifted, left, right);
            bytes = _mm256_add_epi8(bytes, bits_bytes256(v));
            if (++k == 31)
                total = add_bytes256(total, bytes), bytes = _mm256_setzero_si256(), k = 0;
        }
        v = row_last256(a + full, b + full, r, tail, shifted, whole, left, right);
        bytes = _mm256_add_epi8(bytes, bits_bytes256(v));
        if (++k == 31)
            total = add_bytes256(total, bytes), bytes = _mm256_setzero_si256(), k = 0;
    }
    return add_bytes256(total, bytes);
}

/* and_mask on AVX2: eight words a step while b's word after the step is in
   reach, then the words left as the count's last step takes them, stored
   in pieces of 4, 2 and 1 words, as a masked store costs more than those. */
LAYER_INLINE void and_masks_avx2(const MaskRows &r, int64_t rows, uint32_t *out,
                                 int64_t out_stride) {
    const __m128i left = _mm_cvtsi32_si128(r.shift), right = _mm_cvtsi32_si128(32 - r.shift);
    const int n = r.words, tail = r.tail, shifted = r.shift != 0;
    const int full = tail ? n / 8 * 8 : (n - 1) / 8 * 8, last = n - full;
    for (int64_t j = 0; j < rows; ++j) {
        const uint32_t *a = r.a + j * r.a_stride, *b = r.b + j * r.b_stride;
        uint32_t *o = out + j * out_stride;
        for (int i = 0; i < full; i += 8)
            _mm256_storeu_si256((__m256i *)(void *)(o + i),
                                joined256(load8(a + i), load8(b + i), load8(b + i + 1), shifted,
                                          left, right));
        if (last == 8) {
            _mm256_storeu_si256((__m256i *)(void *)(o + full),
                                row_last256(a + full, b + full, 8, tail, shifted, 1, left, right));
        } else if (last > 0) {
            const __m256i v = row_last256(a + full, b + full, last, tail, shifted, 0, left, right);
            __m128i x = _mm256_castsi256_si128(v);
            uint32_t *q = o + full;
            if (last & 4) {
                _mm_storeu_si128((__m128i *)(void *)q, x);
                x = _mm256_extracti128_si256(v, 1);
                q += 4;
            }
            if (last & 2) {
                _mm_storel_epi64((__m128i *)(void *)q, x);
                x = _mm_srli_si128(x, 8);
                q += 2;
            }
            if (last & 1)
                *q = (uint32_t)_mm_cvtsi128_si32(x);
        }
    }
}

/* count_masks on AVX2.  Rows of one or two words at strides keep the
   SSE2 count, which takes two rows a vector. */
LAYER_INLINE int64_t count_masks_avx2(const MaskRows &r, int64_t rows) {
    const ptrdiff_t sa = r.a_stride, sb = r.b_stride;
    const uint32_t *a = r.a, *b = r.b;
    const __m128i left = _mm_cvtsi32_si128(r.shift), right = _mm_cvtsi32_si128(32 - r.shift);
    const int h = (int)rows, n = r.words;
    uint64_t lanes[4];
    __m256i sum;
    if (r.shift == 0 && sa == n && sb == n)
        sum = count_flat256(a, b, (ptrdiff_t)h * n, 0, left);
    else if (n == 2 && !r.tail && sa == 2 && sb == 2)
        sum = count_flat256(a, b, (ptrdiff_t)h * 2, 1, left);
    else if (n <= 2)
        return count_masks(r, rows);
    else if (r.shift == 0)
        sum = n % 8 == 0 ? count_rows256(a, b, sa, sb, h, n, 0, 0, 1, left, right)
                         : count_rows256(a, b, sa, sb, h, n, 0, 0, 0, left, right);
    else if (r.tail)
        sum = n % 8 == 0 ? count_rows256(a, b, sa, sb, h, n, 1, 1, 1, left, right)
                         : count_rows256(a, b, sa, sb, h, n, 1, 1, 0, left, right);
    else
        sum = n % 8 == 0 ? count_rows256(a, b, sa, sb, h, n, 0, 1, 1, left, right)
                         : count_rows256(a, b, sa, sb, h, n, 0, 1, 0, left, right);
    _mm256_storeu_si256((__m256i *)(void *)lanes, sum);
    return (int64_t)(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}
#endif

/* The normal's rows eight words a step (see normal_mask), the last step of
   a row loaded under a mask.  The four counts of a step go in as two
   differences of byte counts, each byte within -8 .. 8, so fifteen steps
   fit in signed bytes before they are summed. */
#if defined(__AVX2__)
struct NormalRows256 {
    __m256i seen = _mm256_setzero_si256(), tx = seen, ty = seen, bx = seen, by = seen;
    int steps = 0;
    // Rows of a few words go a word at a time, with the popcount
    // instruction: a vector step would cost more than their words.
    enum { narrow_row = 4 };
    NormalRows narrow;
    // Signed byte sums into 64-bit lanes: each byte biased by 128 first.
    static __m256i widen(__m256i bytes) {
        const __m256i bias = _mm256_set1_epi8((char)0x80);
        return _mm256_sub_epi64(
            _mm256_sad_epu8(_mm256_xor_si256(bytes, bias), _mm256_setzero_si256()),
            _mm256_set1_epi64x(8 * 128));
    }
    static int64_t sum(__m256i v) {
        uint64_t lanes[4];
        _mm256_storeu_si256((__m256i *)(void *)lanes, v);
        return (int64_t)(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
    }
    LAYER_MEMBER void flush() {
        tx = _mm256_add_epi64(tx, widen(bx));
        ty = _mm256_add_epi64(ty, widen(by));
        bx = by = _mm256_setzero_si256();
        steps = 0;
    }
    LAYER_MEMBER void step(__m256i w, const uint32_t *up, const uint32_t *mid,
                           const uint32_t *down) {
        const __m256i m = load8(mid);
        const __m256i right = _mm256_or_si256(_mm256_slli_epi32(m, 1),
                                              _mm256_srli_epi32(load8(mid + 1), 31));
        const __m256i left = _mm256_or_si256(_mm256_srli_epi32(m, 1),
                                             _mm256_slli_epi32(load8(mid - 1), 31));
        seen = _mm256_or_si256(seen, _mm256_and_si256(w, m));
        bx = _mm256_add_epi8(bx, _mm256_sub_epi8(bits_bytes256(_mm256_and_si256(w, right)),
                                                 bits_bytes256(_mm256_and_si256(w, left))));
        by = _mm256_add_epi8(
            by, _mm256_sub_epi8(bits_bytes256(_mm256_and_si256(w, load8(down))),
                                bits_bytes256(_mm256_and_si256(w, load8(up)))));
        if (++steps == 15)
            flush();
    }
    LAYER_MEMBER void row(const uint32_t *a, const uint32_t *up, const uint32_t *mid,
                          const uint32_t *down, int64_t n) {
        if (n < narrow_row) {
            narrow.row(a, up, mid, down, n);
            return;
        }
        int64_t i = 0;
        for (; i + 8 <= n; i += 8)
            step(load8(a + i), up + i, mid + i, down + i);
        if (i < n)
            step(load_first(a + i, (int)(n - i)), up + i, mid + i, down + i);
    }
    LAYER_MEMBER LayerNormal finish() {
        flush();
        const LayerNormal words = narrow.finish();
        return LayerNormal{sum(tx) + words.dx, sum(ty) + words.dy,
                           !_mm256_testz_si256(seen, seen) || words.any};
    }
};
#endif

/* ---- 8-bit bitmaps ---- */

/* Bytes of 16 where either of two pixel bytes is the mask colour, as all
   ones: their difference from the colour is then 0, and so is the smaller
   difference.  Subtracting the colour costs nothing when it is 0 ('zero'),
   as it always is at 8 bits. */
LAYER_INLINE __m128i either_clear(const unsigned char *r1, const unsigned char *r2,
                                             __m128i c, int zero) {
    __m128i v1 = _mm_loadu_si128((const __m128i *)(const void *)r1);
    __m128i v2 = _mm_loadu_si128((const __m128i *)(const void *)r2);
    if (!zero) {
        v1 = _mm_sub_epi8(v1, c);
        v2 = _mm_sub_epi8(v2, c);
    }
    return _mm_cmpeq_epi8(_mm_min_epu8(v1, v2), _mm_setzero_si128());
}

/* Solid pairs of the window of two 8-bit bitmaps, w >= 16 pixels wide, 16
   bytes a step: subtracting the compare counts the pixels where either is
   clear, in bytes.  Blocks of at most 255 steps, shared by two counters,
   and the row's last step keep every byte of a count below 256 until the
   bytes are summed.  That last step ends at the row's end, overlapping the
   one before, and leaves out the bytes counted already. */
LAYER_INLINE int64_t count_bytes_of(const BitmapRows &r, int64_t rows, __m128i c, int zero) {
    const __m128i none = _mm_setzero_si128();
    const int w = r.width, h = (int)rows, steps = w / 16, rest = w % 16;
    const __m128i counted =
        _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                       _mm_set1_epi8((char)(16 - rest)));
    unsigned char *const *l1 = r.a_line, *const *l2 = r.b_line;
    __m128i seen = none, some, more;
    uint64_t halves[2];
    int j, x, k, end;
    for (j = 0; j < h; ++j) {
        const unsigned char *r1 = l1[j] + r.a_x, *r2 = l2[j] + r.b_x;
        some = more = none;
        for (k = 0, x = 0;; k = end) {
            end = steps - k <= 255 ? steps : k + 255;
            /* Four steps a turn into two counts that take turns, so that a
               step does not wait for the one before. */
            for (; k + 4 <= end; k += 4, x += 64) {
                some = _mm_sub_epi8(some, either_clear(r1 + x, r2 + x, c, zero));
                more = _mm_sub_epi8(more, either_clear(r1 + x + 16, r2 + x + 16, c, zero));
                some = _mm_sub_epi8(some, either_clear(r1 + x + 32, r2 + x + 32, c, zero));
                more = _mm_sub_epi8(more, either_clear(r1 + x + 48, r2 + x + 48, c, zero));
            }
            for (; k < end; ++k, x += 16)
                some = _mm_sub_epi8(some, either_clear(r1 + x, r2 + x, c, zero));
            if (end == steps)
                break;
            seen = _mm_add_epi64(seen,
                                 _mm_add_epi64(_mm_sad_epu8(some, none), _mm_sad_epu8(more, none)));
            some = more = none;
        }
        if (rest)
            some = _mm_sub_epi8(some, _mm_andnot_si128(counted, either_clear(
                                                                    r1 + w - 16, r2 + w - 16, c,
                                                                    zero)));
        seen = _mm_add_epi64(seen, _mm_add_epi64(_mm_sad_epu8(some, none), _mm_sad_epu8(more, none)));
    }
    _mm_storeu_si128((__m128i *)(void *)halves, seen);
    return (int64_t)w * h - (int64_t)(halves[0] + halves[1]);
}

LAYER_INLINE int64_t count_bytes(const BitmapRows &r, int64_t rows) {
    const __m128i c = _mm_set1_epi8((char)r.clear);
    return r.clear == 0 ? count_bytes_of(r, rows, c, 1) : count_bytes_of(r, rows, c, 0);
}

}  // namespace
}  // namespace kolumet::core::kernels

#endif
