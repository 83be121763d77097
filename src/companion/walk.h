// The walks behind the contact layer: the overlap window of two sprites
// and the row scans that find its first solid pair, count its pairs or box
// them.  Only the companion library's own files include this.
#ifndef KOLUMET_COMPANION_WALK_H
#define KOLUMET_COMPANION_WALK_H

#include <allegro.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kolumet42x.h"

// Everything here has internal linkage: a function built for AVX2 must not
// be the one copy of an inline function that the linker keeps for a caller
// built without it.
#define KOX_FN static inline
#if defined(__GNUC__)
#define KOX__ALWAYS_INLINE static inline __attribute__((always_inline))
#else
#define KOX__ALWAYS_INLINE static inline
#endif

/* ==== Internals: the overlap window and the row walk ========================
 *
 * Every scan below walks the overlap window row by row, top to bottom, and
 * each row from the left.  On masks a row is read in words of 32 window
 * columns, most significant bit first, as the mask words are laid out: word
 * i of window row j has bit (31 - t) set when window column 32i + t is solid
 * in both masks.
 *
 *   window column:  0 .. 31 | 32 .. 63 | ... | 32(n-1) .. W-1, then zeros
 *   word:               0   |     1    | ... |      n - 1
 *
 * Bitmaps are read pixel by pixel in the first one's format.  The three
 * scans differ only in what they do with a row: stop at its first solid
 * pair (FIRST), count its pairs (COUNT) or note its first and last (BOX).
 * Counting has no exit, so the compiler runs it many pixels per step.
 */


typedef struct kox__window {
    int off1x, off1y; /* where the window starts inside sprite 1 */
    int off2x, off2y; /* ... and inside sprite 2 */
    int w, h;
} kox__window;

/* The overlap of [p1, p1 + s1) and [p2, p2 + s2); 0 when there is none.
   The sums are exact in 64 bits; the offsets are below the sizes. */
KOX__ALWAYS_INLINE int kox__span(int64_t p1, int64_t s1, int64_t p2, int64_t s2, int *off1,
                                 int *off2, int *len) {
    const int64_t lo = p1 > p2 ? p1 : p2;
    const int64_t hi = p1 + s1 < p2 + s2 ? p1 + s1 : p2 + s2;
    if (s1 <= 0 || s2 <= 0 || lo >= hi)
        return 0;
    *off1 = (int)(lo - p1);
    *off2 = (int)(lo - p2);
    *len = (int)(hi - lo);
    return 1;
}

/* The overlap window; 0 when the rectangles do not overlap, which is the
   rectangle test of ko_check_bb_collision_general done on the way. */
KOX__ALWAYS_INLINE int kox__window_of(int x1, int y1, int w1, int h1, int x2, int y2, int w2,
                                      int h2, kox__window *win) {
    return kox__span(x1, w1, x2, w2, &win->off1x, &win->off2x, &win->w) &&
           kox__span(y1, h1, y2, h2, &win->off1y, &win->off2y, &win->h);
}

/* Bytes per pixel of a depth the pixel tests read, else 0. */
KOX__ALWAYS_INLINE int kox__bytes_per_pixel(int depth) {
    switch (depth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

/* Two sprites set up for the walk: either two masks or two bitmaps. */
typedef struct kox__pair {
    kox__window win;
    /* Masks.  Of the two horizontal offsets at least one is 0: 'a' is that
       mask, 'b' the other, whose offset o gives its first word c = o / 32 and
       bit offset s = o % 32.  Word i of a row meets b's words c + i and
       c + i + 1, joined and shifted left by s.  A row takes n = ceil(W / 32)
       words of a; b's word c + n exists only when 'tail' is set, and stands
       for zero bits otherwise (as do the bits past either mask's width). */
    const LUMET_MASK *a, *b;
    int ay, by, c, s, n, tail;
    /* Bitmaps: both read with 'bpp' bytes a pixel, solid when not 'clear'. */
    const BITMAP *b1, *b2;
    int bpp;
    uint32_t clear;
} kox__pair;

KOX_FN int kox__pair_masks(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1,
                                       int x2, int y2, kox__pair *p) {
    int o;
    if (!kox__window_of(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, &p->win))
        return 0;
    p->n = (int)(((unsigned)p->win.w + 31u) / 32u);
    if (p->win.off1x != 0) {
        p->a = m2, p->b = m1, o = p->win.off1x;
        p->ay = p->win.off2y, p->by = p->win.off1y;
    } else {
        p->a = m1, p->b = m2, o = p->win.off2x;
        p->ay = p->win.off1y, p->by = p->win.off2y;
    }
    p->c = (int)((unsigned)o / 32u);
    p->s = (int)((unsigned)o % 32u);
    p->tail = p->c + p->n <= p->b->last_word;
    return 1;
}

/* 1 when the pixel tests read this pair: one supported depth for both. */
KOX_FN int kox__compatible(const BITMAP *spr1, const BITMAP *spr2) {
    if (!spr1 || !spr2)
        return 0;
    return bitmap_color_depth((BITMAP *)spr1) == bitmap_color_depth((BITMAP *)spr2) &&
           kox__bytes_per_pixel(bitmap_color_depth((BITMAP *)spr1)) != 0;
}

KOX__ALWAYS_INLINE int kox__pair_bitmaps(const BITMAP *s1, const BITMAP *s2, int x1, int y1, int x2,
                                         int y2, kox__pair *p) {
    const int depth = bitmap_color_depth((BITMAP *)s1);
    if (!kox__window_of(x1, y1, s1->w, s1->h, x2, y2, s2->w, s2->h, &p->win) ||
        bitmap_color_depth((BITMAP *)s2) != depth || !kox__bytes_per_pixel(depth))
        return 0;
    p->b1 = s1, p->b2 = s2;
    p->bpp = kox__bytes_per_pixel(depth);
    p->clear = (uint32_t)bitmap_mask_color((BITMAP *)s1);
    if (p->bpp < 4)
        p->clear &= (1u << (8 * p->bpp)) - 1u;
    return 1;
}

KOX__ALWAYS_INLINE int kox__leading_zeros(uint32_t v) { /* v != 0 */
#if defined(__GNUC__)
    return __builtin_clz(v);
#else
    int n = 0;
    while (!(v & 0x80000000u))
        v <<= 1, ++n;
    return n;
#endif
}

KOX__ALWAYS_INLINE int kox__trailing_zeros(uint32_t v) { /* v != 0 */
#if defined(__GNUC__)
    return __builtin_ctz(v);
#else
    int n = 0;
    while (!(v & 1u))
        v >>= 1, ++n;
    return n;
#endif
}

/* Set bits of a word: the popcount instruction where the compiler may use
   it (built with -mpopcnt or a -march that has it), else in ever wider
   fields, as the baseline x86-64 has no such instruction and the compiler
   would call a library routine for it. */
KOX__ALWAYS_INLINE uint32_t kox__bits(uint32_t v) {
#if defined(__POPCNT__)
    return (uint32_t)__builtin_popcount(v);
#else
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    v += v >> 8;
    v += v >> 16;
    return v & 0x3Fu;
#endif
}

/* SSE2 is part of every x86-64 processor: mask rows are counted four words
   a step with it, and rows of one or two words two rows a step. */
#if defined(__SSE2__)
#include <emmintrin.h>
#define KOX__SSE2 1

/* Set bits of each 64-bit half of v, in that half: kox__bits in bytes,
   summed by a sum of absolute differences against zero. */
KOX__ALWAYS_INLINE __m128i kox__bits128(__m128i v) {
    const __m128i m1 = _mm_set1_epi8(0x55), m2 = _mm_set1_epi8(0x33);
    const __m128i m4 = _mm_set1_epi8(0x0F);
    v = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 1), m1));
    v = _mm_add_epi8(_mm_and_si128(v, m2), _mm_and_si128(_mm_srli_epi16(v, 2), m2));
    v = _mm_and_si128(_mm_add_epi8(v, _mm_srli_epi16(v, 4)), m4);
    return _mm_sad_epu8(v, _mm_setzero_si128());
}

KOX__ALWAYS_INLINE __m128i kox__load4(const uint32_t *q) {
    return _mm_loadu_si128((const __m128i *)(const void *)q);
}

/* Two words into the low half, the high half 0. */
KOX__ALWAYS_INLINE __m128i kox__load2(const uint32_t *q) {
    return _mm_loadl_epi64((const __m128i *)(const void *)q);
}

KOX__ALWAYS_INLINE __m128i kox__load1(uint32_t w) { return _mm_cvtsi32_si128((int)w); }

/* Lanes a & (b << s | next >> (32 - s)), the shifts given as 'left' = s and
   'right' = 32 - s; just a & b when b is not 'shifted' (s = 0). */
KOX__ALWAYS_INLINE __m128i kox__and_joined(__m128i a, __m128i b, __m128i next, int shifted,
                                           __m128i left, __m128i right) {
    if (!shifted)
        return _mm_and_si128(a, b);
    return _mm_and_si128(a, _mm_or_si128(_mm_sll_epi32(b, left), _mm_srl_epi32(next, right)));
}

/* One row of n = 1 or 2 words in the low half of each vector: a's words, the
   words of b they meet and, in 'after', b's word after those or 0. */
KOX__ALWAYS_INLINE void kox__short_row(const uint32_t *a, const uint32_t *b, int n, int tail,
                                       __m128i *av, __m128i *bv, __m128i *after) {
    if (n == 2) {
        *av = kox__load2(a);
        *bv = kox__load2(b);
        *after = tail ? kox__load1(b[2]) : _mm_setzero_si128();
    } else {
        *av = kox__load1(a[0]);
        *bv = tail ? kox__load2(b) : kox__load1(b[0]);
        *after = _mm_setzero_si128();
    }
}

/* Four lanes of a & b joined, b's next word of a lane being the lane above
   in the same 64-bit half or, for the half's top lane, that half of 'after'
   (b's word after the row, or 0). */
KOX__ALWAYS_INLINE __m128i kox__and_halves(__m128i av, __m128i bv, __m128i after, int shifted,
                                           __m128i left, __m128i right) {
    return kox__and_joined(av, bv, _mm_or_si128(_mm_srli_epi64(bv, 32), _mm_slli_epi64(after, 32)),
                           shifted, left, right);
}

/* A running count of the bits of many vectors, in carry-save form: the
   bits of 'ones' have weight 1, of 'twos' 2, of 'fours' 4, and 'total' (in
   its two 64-bit halves) holds what has been reduced already.  Four vectors
   go in through three full adders and come out as one vector of weight 4;
   two of those make one of weight 8, which alone reaches the costly bit
   count.  Callers compute the vectors four at a time, just before they go
   in, so that few are alive at once. */
typedef struct kox__tally {
    __m128i ones, twos, fours, total;
} kox__tally;

KOX__ALWAYS_INLINE void kox__tally_init(kox__tally *t) {
    t->ones = t->twos = t->fours = t->total = _mm_setzero_si128();
}

/* A full adder on every bit: *high = majority(a, b, c), *low = a ^ b ^ c. */
KOX__ALWAYS_INLINE void kox__full_add(__m128i *high, __m128i *low, __m128i a, __m128i b,
                                      __m128i c) {
    const __m128i u = _mm_xor_si128(a, b);
    *high = _mm_or_si128(_mm_and_si128(a, b), _mm_and_si128(u, c));
    *low = _mm_xor_si128(u, c);
}

/* Four vectors in; their carry of weight 4 out. */
KOX__ALWAYS_INLINE __m128i kox__tally_quad(kox__tally *t, __m128i v0, __m128i v1, __m128i v2,
                                           __m128i v3) {
    __m128i twos_a, twos_b, fours;
    kox__full_add(&twos_a, &t->ones, t->ones, v0, v1);
    kox__full_add(&twos_b, &t->ones, t->ones, v2, v3);
    kox__full_add(&fours, &t->twos, t->twos, twos_a, twos_b);
    return fours;
}

/* Two carries of weight 4 in. */
KOX__ALWAYS_INLINE void kox__tally_fours(kox__tally *t, __m128i fours_a, __m128i fours_b) {
    __m128i eights;
    kox__full_add(&eights, &t->fours, t->fours, fours_a, fours_b);
    t->total = _mm_add_epi64(t->total, _mm_slli_epi64(kox__bits128(eights), 3));
}

/* A vector that makes no group of eight: its bits straight into the
   reduced part. */
KOX__ALWAYS_INLINE void kox__tally1(kox__tally *t, __m128i v) {
    t->total = _mm_add_epi64(t->total, kox__bits128(v));
}

/* The same for a carry of weight 4. */
KOX__ALWAYS_INLINE void kox__tally4(kox__tally *t, __m128i fours) {
    t->total = _mm_add_epi64(t->total, _mm_slli_epi64(kox__bits128(fours), 2));
}

KOX__ALWAYS_INLINE __m128i kox__tally_sum(const kox__tally *t) {
    return _mm_add_epi64(
        _mm_add_epi64(t->total, _mm_slli_epi64(kox__bits128(t->fours), 2)),
        _mm_add_epi64(_mm_slli_epi64(kox__bits128(t->twos), 1), kox__bits128(t->ones)));
}

/* Two rows of n = 1 or 2 words, one in each 64-bit half, at a and b and a
   stride on.  Rows of 2 words that follow each other directly in both masks
   ('packed') are one 16-byte load, and have no word of b after them: with
   the two words of each half swapped, a half of b is its row's first word
   over its second, and one 64-bit shift joins them.  The count does not
   mind the lanes' order. */
KOX__ALWAYS_INLINE __m128i kox__short_pair(const uint32_t *a, const uint32_t *b, ptrdiff_t sa,
                                           ptrdiff_t sb, int n, int tail, int shifted,
                                           int packed, __m128i left, __m128i right) {
    __m128i a0, b0, t0, a1, b1, t1;
    if (packed && !shifted)
        return _mm_and_si128(kox__load4(a), kox__load4(b));
    if (packed)
        return _mm_and_si128(_mm_shuffle_epi32(kox__load4(a), 0xB1),
                             _mm_sll_epi64(_mm_shuffle_epi32(kox__load4(b), 0xB1), left));
    kox__short_row(a, b, n, tail, &a0, &b0, &t0);
    kox__short_row(a + sa, b + sb, n, tail, &a1, &b1, &t1);
    return kox__and_halves(_mm_unpacklo_epi64(a0, a1), _mm_unpacklo_epi64(b0, b1),
                           _mm_unpacklo_epi64(t0, t1), shifted, left, right);
}

/* Eight rows of n = 1 or 2 words from a and b, as four vectors, into a
   tally; the carry of weight 4 out. */
KOX__ALWAYS_INLINE __m128i kox__short_quad(kox__tally *t, const uint32_t *a, const uint32_t *b,
                                           ptrdiff_t sa, ptrdiff_t sb, int n, int tail,
                                           int shifted, int packed, __m128i left,
                                           __m128i right) {
    const __m128i v0 = kox__short_pair(a, b, sa, sb, n, tail, shifted, packed, left, right);
    const __m128i v1 = kox__short_pair(a + 2 * sa, b + 2 * sb, sa, sb, n, tail, shifted, packed,
                                       left, right);
    const __m128i v2 = kox__short_pair(a + 4 * sa, b + 4 * sb, sa, sb, n, tail, shifted, packed,
                                       left, right);
    const __m128i v3 = kox__short_pair(a + 6 * sa, b + 6 * sb, sa, sb, n, tail, shifted, packed,
                                       left, right);
    return kox__tally_quad(t, v0, v1, v2, v3);
}

/* Rows of n = 1 or 2 words, two a vector: sixteen rows a step, then the
   rows left two and one at a time. */
KOX__ALWAYS_INLINE __m128i kox__count_short(const uint32_t *a, const uint32_t *b, ptrdiff_t sa,
                                            ptrdiff_t sb, int h, int n, int tail, int shifted,
                                            int packed, __m128i left, __m128i right) {
    __m128i fours, a0, b0, t0;
    kox__tally t;
    int j;
    kox__tally_init(&t);
    for (j = 0; j + 16 <= h; j += 16, a += 16 * sa, b += 16 * sb) {
        fours = kox__short_quad(&t, a, b, sa, sb, n, tail, shifted, packed, left, right);
        kox__tally_fours(&t, fours, kox__short_quad(&t, a + 8 * sa, b + 8 * sb, sa, sb, n, tail,
                                                    shifted, packed, left, right));
    }
    for (; j + 1 < h; j += 2, a += 2 * sa, b += 2 * sb)
        kox__tally1(&t, kox__short_pair(a, b, sa, sb, n, tail, shifted, packed, left, right));
    if (j < h) {
        kox__short_row(a, b, n, tail, &a0, &b0, &t0);
        kox__tally1(&t, kox__and_halves(a0, b0, t0, shifted, left, right));
    }
    return kox__tally_sum(&t);
}

/* Four words of a row of n >= 4 words from word i, i + 4 < n: b's next
   words are loaded one word on, as b's word after them lies in the row. */
KOX__ALWAYS_INLINE __m128i kox__long_step(const uint32_t *a, const uint32_t *b, int shifted,
                                          __m128i left, __m128i right) {
    return kox__and_joined(kox__load4(a), kox__load4(b), kox__load4(b + 1), shifted, left,
                           right);
}

/* The last step of a row of n >= 3 words: it ends at the row's last word,
   overlapping the step before, and 'keep' clears the lanes counted already;
   a row of 3 words is loaded as 2 and 1.  b's word after the row is loaded
   only when it exists ('tail'). */
KOX__ALWAYS_INLINE __m128i kox__long_last(const uint32_t *a, const uint32_t *b, int n, int tail,
                                          int shifted, __m128i keep, __m128i left,
                                          __m128i right) {
    __m128i av, bv, after;
    if (n >= 4) {
        av = _mm_and_si128(kox__load4(a + n - 4), keep);
        bv = kox__load4(b + n - 4);
        after = tail ? _mm_slli_si128(kox__load1(b[n]), 12) : _mm_setzero_si128();
    } else {
        av = _mm_unpacklo_epi64(kox__load2(a), kox__load1(a[2]));
        bv = _mm_unpacklo_epi64(kox__load2(b), kox__load1(b[2]));
        after = tail ? _mm_slli_si128(kox__load1(b[3]), 8) : _mm_setzero_si128();
    }
    return kox__and_joined(av, bv, _mm_or_si128(_mm_srli_si128(bv, 4), after), shifted, left,
                           right);
}

/* Two rows, a row apart, at step i (i + 4 < n) and at the step after it,
   the last step when 'last' is set; into a tally, the carry out. */
KOX__ALWAYS_INLINE __m128i kox__long_quad(kox__tally *t, const uint32_t *a, const uint32_t *b,
                                          ptrdiff_t sa, ptrdiff_t sb, int i, int last, int n,
                                          int tail, int shifted, __m128i keep, __m128i left,
                                          __m128i right) {
    const __m128i v0 = kox__long_step(a + i, b + i, shifted, left, right);
    const __m128i v1 = last ? kox__long_last(a, b, n, tail, shifted, keep, left, right)
                            : kox__long_step(a + i + 4, b + i + 4, shifted, left, right);
    const __m128i v2 = kox__long_step(a + sa + i, b + sb + i, shifted, left, right);
    const __m128i v3 =
        last ? kox__long_last(a + sa, b + sb, n, tail, shifted, keep, left, right)
             : kox__long_step(a + sa + i + 4, b + sb + i + 4, shifted, left, right);
    return kox__tally_quad(t, v0, v1, v2, v3);
}

/* Rows of n >= 3 words, four words a step.  Four rows are walked side by
   side, two steps at a time (the last step alone when the steps are odd);
   the rows left over go one step at a time. */
KOX__ALWAYS_INLINE __m128i kox__count_long(const uint32_t *a, const uint32_t *b, ptrdiff_t sa,
                                           ptrdiff_t sb, int h, int n, int tail, int shifted,
                                           __m128i left, __m128i right) {
    const int last = (n - 1) % 4 + 1; /* words of the last step */
    const __m128i keep = _mm_cmpgt_epi32(_mm_set_epi32(3, 2, 1, 0), _mm_set1_epi32(3 - last));
    __m128i fours;
    kox__tally t;
    int j, i;
    kox__tally_init(&t);
    for (j = 0; j + 4 <= h; j += 4, a += 4 * sa, b += 4 * sb) {
        for (i = 0; i + 8 < n; i += 8) {
            fours = kox__long_quad(&t, a, b, sa, sb, i, 0, n, tail, shifted, keep, left, right);
            kox__tally_fours(&t, fours,
                             kox__long_quad(&t, a + 2 * sa, b + 2 * sb, sa, sb, i, 0, n, tail,
                                            shifted, keep, left, right));
        }
        if (i + 4 < n) {
            fours = kox__long_quad(&t, a, b, sa, sb, i, 1, n, tail, shifted, keep, left, right);
            kox__tally_fours(&t, fours,
                             kox__long_quad(&t, a + 2 * sa, b + 2 * sb, sa, sb, i, 1, n, tail,
                                            shifted, keep, left, right));
        } else {
            kox__tally4(&t, kox__tally_quad(
                                &t, kox__long_last(a, b, n, tail, shifted, keep, left, right),
                                kox__long_last(a + sa, b + sb, n, tail, shifted, keep, left,
                                               right),
                                kox__long_last(a + 2 * sa, b + 2 * sb, n, tail, shifted, keep,
                                               left, right),
                                kox__long_last(a + 3 * sa, b + 3 * sb, n, tail, shifted, keep,
                                               left, right)));
        }
    }
    for (; j < h; ++j, a += sa, b += sb) {
        for (i = 0; i + 4 < n; i += 4)
            kox__tally1(&t, kox__long_step(a + i, b + i, shifted, left, right));
        kox__tally1(&t, kox__long_last(a, b, n, tail, shifted, keep, left, right));
    }
    return kox__tally_sum(&t);
}

/* Unshifted rows that follow each other directly in both masks are one run
   of 'len' words: thirty-two words a step, then four and one at a time. */
KOX__ALWAYS_INLINE __m128i kox__count_run(const uint32_t *a, const uint32_t *b, ptrdiff_t len) {
    kox__tally t;
    uint32_t rest = 0;
    kox__tally_init(&t);
    for (; len >= 32; len -= 32, a += 32, b += 32) {
        const __m128i fours = kox__tally_quad(
            &t, _mm_and_si128(kox__load4(a), kox__load4(b)),
            _mm_and_si128(kox__load4(a + 4), kox__load4(b + 4)),
            _mm_and_si128(kox__load4(a + 8), kox__load4(b + 8)),
            _mm_and_si128(kox__load4(a + 12), kox__load4(b + 12)));
        kox__tally_fours(&t, fours,
                         kox__tally_quad(&t, _mm_and_si128(kox__load4(a + 16), kox__load4(b + 16)),
                                         _mm_and_si128(kox__load4(a + 20), kox__load4(b + 20)),
                                         _mm_and_si128(kox__load4(a + 24), kox__load4(b + 24)),
                                         _mm_and_si128(kox__load4(a + 28), kox__load4(b + 28))));
    }
    for (; len >= 4; len -= 4, a += 4, b += 4)
        kox__tally1(&t, _mm_and_si128(kox__load4(a), kox__load4(b)));
    for (; len > 0; --len)
        rest += kox__bits(*a++ & *b++);
    return _mm_add_epi64(kox__tally_sum(&t), kox__load1(rest));
}

/* Solid pairs of the window of two masks.  Rows follow each other at the
   masks' strides (see LUMET_MASK), and each of n, 'tail' and the row kind
   gets its own loop. */
KOX__ALWAYS_INLINE int64_t kox__count_masks(const kox__pair *p) {
    const ptrdiff_t sa = p->a->last_word + 1, sb = p->b->last_word + 1;
    const uint32_t *a = p->a->rows[p->ay], *b = p->b->rows[p->by] + p->c;
    const __m128i left = _mm_cvtsi32_si128(p->s), right = _mm_cvtsi32_si128(32 - p->s);
    const int h = p->win.h, n = p->n;
    uint64_t halves[2];
    __m128i sum;
    /* Unshifted rows never read b's next words, and are one run when both
       masks are as many words wide as the window.  Shifted rows of 2 words
       without b's word after them are packed when both masks are 2 words
       wide. */
    const int packed = n == 2 && !p->tail && sa == 2 && sb == 2;
    if (p->s == 0 && sa == n && sb == n)
        sum = kox__count_run(a, b, (ptrdiff_t)h * n);
    else if (p->s == 0)
        sum = n == 1   ? kox__count_short(a, b, sa, sb, h, 1, 0, 0, 0, left, right)
              : n == 2 ? kox__count_short(a, b, sa, sb, h, 2, 0, 0, 0, left, right)
                       : kox__count_long(a, b, sa, sb, h, n, 0, 0, left, right);
    else if (packed)
        sum = kox__count_short(a, b, sa, sb, h, 2, 0, 1, 1, left, right);
    else if (n == 1)
        sum = p->tail ? kox__count_short(a, b, sa, sb, h, 1, 1, 1, 0, left, right)
                      : kox__count_short(a, b, sa, sb, h, 1, 0, 1, 0, left, right);
    else if (n == 2)
        sum = p->tail ? kox__count_short(a, b, sa, sb, h, 2, 1, 1, 0, left, right)
                      : kox__count_short(a, b, sa, sb, h, 2, 0, 1, 0, left, right);
    else
        sum = p->tail ? kox__count_long(a, b, sa, sb, h, n, 1, 1, left, right)
                      : kox__count_long(a, b, sa, sb, h, n, 0, 1, left, right);
    _mm_storeu_si128((__m128i *)(void *)halves, sum);
    return (int64_t)(halves[0] + halves[1]);
}
#else
#define KOX__SSE2 0
#endif

/* Processors with AVX2 count the mask window eight words a step.  The code
   is built for AVX2 inside this header alone, in functions of their own,
   and runs only after a look at the processor at each call; everything
   else, and every other compiler, keeps the SSE2 count. */
#if KOX__SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define KOX__AVX2 1
#define KOX__AVX2_INLINE KOX__ALWAYS_INLINE __attribute__((target("avx2,popcnt")))
/* The entry is never inlined, so no caller built without AVX2 takes its
   code; C warns of a static inline function that is not inlined, so there
   it is static alone. */
#define KOX__AVX2_FN static __attribute__((target("avx2,popcnt"), noinline, unused))

KOX__ALWAYS_INLINE int kox__avx2_usable(void) {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

/* Set bits of each byte of v, by a table of the bits of each nibble. */
KOX__AVX2_INLINE __m256i kox__bits_bytes256(__m256i v) {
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
KOX__AVX2_INLINE __m256i kox__add_bytes256(__m256i total, __m256i bytes) {
    return _mm256_add_epi64(total, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
}

KOX__AVX2_INLINE __m256i kox__load8(const uint32_t *q) {
    return _mm256_loadu_si256((const __m256i *)(const void *)q);
}

/* The first 'k' words from q (0 <= k <= 8), zeros after them; the masked
   load reads no word past them, so a row's end may be the end of a page. */
KOX__AVX2_INLINE __m256i kox__load_first(const uint32_t *q, int k) {
    const __m256i keep =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm256_maskload_epi32((const int *)(const void *)q, keep);
}

/* The carry-save tally of kox__tally on 256 bits: eight vectors in, one bit
   count; 'total' has four 64-bit lanes. */
typedef struct kox__tally256 {
    __m256i ones, twos, fours, total;
} kox__tally256;

KOX__AVX2_INLINE void kox__full_add256(__m256i *high, __m256i *low, __m256i a, __m256i b,
                                       __m256i c) {
    const __m256i u = _mm256_xor_si256(a, b);
    *high = _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(u, c));
    *low = _mm256_xor_si256(u, c);
}

KOX__AVX2_INLINE __m256i kox__tally256_quad(kox__tally256 *t, __m256i v0, __m256i v1, __m256i v2,
                                            __m256i v3) {
    __m256i twos_a, twos_b, fours;
    kox__full_add256(&twos_a, &t->ones, t->ones, v0, v1);
    kox__full_add256(&twos_b, &t->ones, t->ones, v2, v3);
    kox__full_add256(&fours, &t->twos, t->twos, twos_a, twos_b);
    return fours;
}

KOX__AVX2_INLINE void kox__tally256_fours(kox__tally256 *t, __m256i fours_a, __m256i fours_b) {
    __m256i eights;
    kox__full_add256(&eights, &t->fours, t->fours, fours_a, fours_b);
    t->total = _mm256_add_epi64(
        t->total, _mm256_slli_epi64(
                      _mm256_sad_epu8(kox__bits_bytes256(eights), _mm256_setzero_si256()), 3));
}

/* The whole count of a tally, in 64-bit lanes. */
KOX__AVX2_INLINE __m256i kox__tally256_sum(const kox__tally256 *t) {
    const __m256i f = kox__bits_bytes256(t->fours), f2 = _mm256_add_epi8(f, f);
    const __m256i tw = kox__bits_bytes256(t->twos);
    const __m256i bytes = _mm256_add_epi8(_mm256_add_epi8(f2, f2),
                                          _mm256_add_epi8(_mm256_add_epi8(tw, tw),
                                                          kox__bits_bytes256(t->ones)));
    return kox__add_bytes256(t->total, bytes); /* at most 56 a byte */
}

/* Rows that follow each other directly in both masks, 'len' words of them:
   unshifted ones as they are, and shifted rows of two words ('shifted') as
   in kox__short_pair, with the words of each 64-bit lane swapped so that one
   64-bit shift joins a row of b. */
KOX__AVX2_INLINE __m256i kox__flat256(__m256i a, __m256i b, int shifted, __m128i left) {
    if (!shifted)
        return _mm256_and_si256(a, b);
    return _mm256_and_si256(_mm256_shuffle_epi32(a, 0xB1),
                            _mm256_sll_epi64(_mm256_shuffle_epi32(b, 0xB1), left));
}

KOX__AVX2_INLINE __m256i kox__count_flat256(const uint32_t *a, const uint32_t *b, ptrdiff_t len,
                                            int shifted, __m128i left) {
    kox__tally256 t;
    __m256i bytes = _mm256_setzero_si256(), fours;
    t.ones = t.twos = t.fours = t.total = _mm256_setzero_si256();
    for (; len >= 64; len -= 64, a += 64, b += 64) {
        fours = kox__tally256_quad(
            &t, kox__flat256(kox__load8(a), kox__load8(b), shifted, left),
            kox__flat256(kox__load8(a + 8), kox__load8(b + 8), shifted, left),
            kox__flat256(kox__load8(a + 16), kox__load8(b + 16), shifted, left),
            kox__flat256(kox__load8(a + 24), kox__load8(b + 24), shifted, left));
        kox__tally256_fours(
            &t, fours,
            kox__tally256_quad(&t, kox__flat256(kox__load8(a + 32), kox__load8(b + 32), shifted, left),
                               kox__flat256(kox__load8(a + 40), kox__load8(b + 40), shifted, left),
                               kox__flat256(kox__load8(a + 48), kox__load8(b + 48), shifted, left),
                               kox__flat256(kox__load8(a + 56), kox__load8(b + 56), shifted, left)));
    }
    /* at most eight vectors left, 8 a byte each */
    for (; len >= 8; len -= 8, a += 8, b += 8)
        bytes = _mm256_add_epi8(
            bytes, kox__bits_bytes256(kox__flat256(kox__load8(a), kox__load8(b), shifted, left)));
    if (len > 0)
        bytes = _mm256_add_epi8(
            bytes, kox__bits_bytes256(kox__flat256(kox__load_first(a, (int)len),
                                                   kox__load_first(b, (int)len), shifted, left)));
    return _mm256_add_epi64(kox__tally256_sum(&t),
                            kox__add_bytes256(_mm256_setzero_si256(), bytes));
}

/* Lanes a & (b << s | next >> (32 - s)), or a & b unshifted. */
KOX__AVX2_INLINE __m256i kox__joined256(__m256i a, __m256i b, __m256i next, int shifted,
                                        __m128i left, __m128i right) {
    if (!shifted)
        return _mm256_and_si256(a, b);
    return _mm256_and_si256(
        a, _mm256_or_si256(_mm256_sll_epi32(b, left), _mm256_srl_epi32(next, right)));
}

/* The last (or only) step of a row; see kox__count_rows256. */
KOX__AVX2_INLINE __m256i kox__row_last256(const uint32_t *a, const uint32_t *b, int r, int tail,
                                          int shifted, int whole, __m128i left, __m128i right) {
    const __m256i av = whole ? kox__load8(a) : kox__load_first(a, r);
    const __m256i bv = whole ? kox__load8(b) : kox__load_first(b, r);
    return kox__joined256(av, bv,
                          !shifted        ? bv
                          : whole && tail ? kox__load8(b + 1)
                                          : kox__load_first(b + 1, r - 1 + tail),
                          shifted, left, right);
}

/* Rows of one step (n <= 8), eight rows at a time through a tally. */
KOX__AVX2_INLINE __m256i kox__count_rows256_one(const uint32_t *a, const uint32_t *b,
                                                ptrdiff_t sa, ptrdiff_t sb, int h, int n,
                                                int tail, int shifted, int whole, __m128i left,
                                                __m128i right) {
    kox__tally256 t;
    __m256i bytes = _mm256_setzero_si256(), fours;
    int j;
    t.ones = t.twos = t.fours = t.total = _mm256_setzero_si256();
    for (j = 0; j + 8 <= h; j += 8, a += 8 * sa, b += 8 * sb) {
        fours = kox__tally256_quad(
            &t, kox__row_last256(a, b, n, tail, shifted, whole, left, right),
            kox__row_last256(a + sa, b + sb, n, tail, shifted, whole, left, right),
            kox__row_last256(a + 2 * sa, b + 2 * sb, n, tail, shifted, whole, left, right),
            kox__row_last256(a + 3 * sa, b + 3 * sb, n, tail, shifted, whole, left, right));
        kox__tally256_fours(
            &t, fours,
            kox__tally256_quad(
                &t, kox__row_last256(a + 4 * sa, b + 4 * sb, n, tail, shifted, whole, left, right),
                kox__row_last256(a + 5 * sa, b + 5 * sb, n, tail, shifted, whole, left, right),
                kox__row_last256(a + 6 * sa, b + 6 * sb, n, tail, shifted, whole, left, right),
                kox__row_last256(a + 7 * sa, b + 7 * sb, n, tail, shifted, whole, left, right)));
    }
    for (; j < h; ++j, a += sa, b += sb)
        bytes = _mm256_add_epi8(
            bytes, kox__bits_bytes256(kox__row_last256(a, b, n, tail, shifted, whole, left, right)));
    return _mm256_add_epi64(kox__tally256_sum(&t), kox__add_bytes256(_mm256_setzero_si256(), bytes));
}

/* Rows at the masks' strides, eight words a step.  A row's last step takes
   the r words left (1 to 8, r = 8 when 'whole'), and of b's next words
   those in the row and b's word after it when that exists ('tail'); rows
   wider than a step gather byte counts over up to 31 steps. */
KOX__AVX2_INLINE __m256i kox__count_rows256(const uint32_t *a, const uint32_t *b, ptrdiff_t sa,
                                            ptrdiff_t sb, int h, int n, int tail, int shifted,
                                            int whole, __m128i left, __m128i right) {
    const int r = (n - 1) % 8 + 1, full = n - r; /* words of the last step; before it */
    __m256i total = _mm256_setzero_si256(), bytes = _mm256_setzero_si256(), v;
    int j, i, k = 0;
    if (n <= 8)
        return kox__count_rows256_one(a, b, sa, sb, h, n, tail, shifted, whole, left, right);
    for (j = 0; j < h; ++j, a += sa, b += sb) {
        for (i = 0; i < full; i += 8) {
            v = kox__joined256(kox__load8(a + i), kox__load8(b + i), kox__load8(b + i + 1),
                               shifted, left, right);
            bytes = _mm256_add_epi8(bytes, kox__bits_bytes256(v));
            if (++k == 31)
                total = kox__add_bytes256(total, bytes), bytes = _mm256_setzero_si256(), k = 0;
        }
        v = kox__row_last256(a + full, b + full, r, tail, shifted, whole, left, right);
        bytes = _mm256_add_epi8(bytes, kox__bits_bytes256(v));
        if (++k == 31)
            total = kox__add_bytes256(total, bytes), bytes = _mm256_setzero_si256(), k = 0;
    }
    return kox__add_bytes256(total, bytes);
}

/* kox__count_masks on AVX2.  Rows of one or two words at strides keep the
   SSE2 count, which takes two rows a vector. */
KOX__AVX2_FN int64_t kox__count_masks_avx2(const kox__pair *p) {
    const ptrdiff_t sa = p->a->last_word + 1, sb = p->b->last_word + 1;
    const uint32_t *a = p->a->rows[p->ay], *b = p->b->rows[p->by] + p->c;
    const __m128i left = _mm_cvtsi32_si128(p->s), right = _mm_cvtsi32_si128(32 - p->s);
    const int h = p->win.h, n = p->n;
    uint64_t lanes[4];
    __m256i sum;
    if (p->s == 0 && sa == n && sb == n)
        sum = kox__count_flat256(a, b, (ptrdiff_t)h * n, 0, left);
    else if (n == 2 && !p->tail && sa == 2 && sb == 2)
        sum = kox__count_flat256(a, b, (ptrdiff_t)h * 2, 1, left);
    else if (n <= 2)
        return kox__count_masks(p);
    else if (p->s == 0)
        sum = n % 8 == 0 ? kox__count_rows256(a, b, sa, sb, h, n, 0, 0, 1, left, right)
                         : kox__count_rows256(a, b, sa, sb, h, n, 0, 0, 0, left, right);
    else if (p->tail)
        sum = n % 8 == 0 ? kox__count_rows256(a, b, sa, sb, h, n, 1, 1, 1, left, right)
                         : kox__count_rows256(a, b, sa, sb, h, n, 1, 1, 0, left, right);
    else
        sum = n % 8 == 0 ? kox__count_rows256(a, b, sa, sb, h, n, 0, 1, 1, left, right)
                         : kox__count_rows256(a, b, sa, sb, h, n, 0, 1, 0, left, right);
    _mm256_storeu_si256((__m256i *)(void *)lanes, sum);
    return (int64_t)(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}
#else
#define KOX__AVX2 0
#endif

enum { KOX__FIRST, KOX__COUNT, KOX__BOX };

/* What a walk found, in window coordinates. */
typedef struct kox__found {
    int any;
    int64_t count;
    int top, left, bottom, right; /* FIRST: the pixel at (left, top) */
} kox__found;

/* Adds row j's solid pairs from column 'first' to column 'last' to a box. */
KOX_FN void kox__box_add(kox__found *f, int j, int first, int last) {
    if (!f->any || first < f->left)
        f->left = first;
    if (!f->any || last > f->right)
        f->right = last;
    if (!f->any)
        f->top = j;
    f->bottom = j;
    f->any = 1;
}

/* Word i of a window row of two masks, a and b at the row. */
KOX__ALWAYS_INLINE uint32_t kox__word(const kox__pair *p, const uint32_t *a, const uint32_t *b,
                                      int i) {
    const int s = p->s;
    uint32_t w;
    if (s == 0)
        return a[i] & b[i];
    w = b[i] << s;
    if (i + 1 < p->n || p->tail)
        w |= b[i + 1] >> (32 - s);
    return a[i] & w;
}

/* The row walk on masks. */
KOX__ALWAYS_INLINE void kox__walk_masks(const kox__pair *p, int mode, kox__found *f) {
    const int n = p->n, s = p->s;
    const ptrdiff_t sa = p->a->last_word + 1, sb = p->b->last_word + 1;
    const uint32_t *a = p->a->rows[p->ay], *b = p->b->rows[p->by] + p->c;
    int j, i;
#if KOX__AVX2
    if (mode == KOX__COUNT && kox__avx2_usable()) {
        f->count = kox__count_masks_avx2(p);
        return;
    }
#endif
#if KOX__SSE2
    if (mode == KOX__COUNT) {
        f->count = kox__count_masks(p);
        return;
    }
#endif
    for (j = 0; j < p->win.h; ++j, a += sa, b += sb) {
        if (mode == KOX__COUNT) {
            /* All but the last word without a test, so the loop has no
               branch; the last word alone may lack b's next word. */
            uint32_t sum = 0;
            if (s == 0)
                for (i = 0; i < n - 1; ++i)
                    sum += kox__bits(a[i] & b[i]);
            else
                for (i = 0; i < n - 1; ++i)
                    sum += kox__bits(a[i] & (b[i] << s | b[i + 1] >> (32 - s)));
            f->count += sum + kox__bits(kox__word(p, a, b, n - 1));
            continue;
        }
        for (i = 0; i < n; ++i) {
            const uint32_t w = kox__word(p, a, b, i);
            if (!w)
                continue;
            if (mode == KOX__FIRST) {
                f->any = 1;
                f->top = j;
                f->left = 32 * i + kox__leading_zeros(w);
                return;
            }
            {
                int k = n - 1;
                uint32_t v = kox__word(p, a, b, k);
                while (!v)
                    v = kox__word(p, a, b, --k);
                kox__box_add(f, j, 32 * i + kox__leading_zeros(w),
                             32 * k + 31 - kox__trailing_zeros(v));
            }
            break;
        }
    }
}

/* Pixel x of a row, 'bpp' bytes a pixel (Allegro's own byte order: the
   machine's, which for 3 bytes is little-endian as Allegro packs them). */
KOX__ALWAYS_INLINE uint32_t kox__pixel(const unsigned char *row, int bpp, int64_t x) {
    const unsigned char *q = row + bpp * x;
    uint16_t v16;
    uint32_t v32;
    switch (bpp) {
    case 1: return q[0];
    case 2: memcpy(&v16, q, 2); return v16;
    case 3: return (uint32_t)q[0] | (uint32_t)q[1] << 8 | (uint32_t)q[2] << 16;
    default: memcpy(&v32, q, 4); return v32;
    }
}

#if KOX__SSE2
/* Bytes of 16 where either of two pixel bytes is the mask colour, as all
   ones: their difference from the colour is then 0, and so is the smaller
   difference.  Subtracting the colour costs nothing when it is 0 ('zero'),
   as it always is at 8 bits. */
KOX__ALWAYS_INLINE __m128i kox__either_clear(const unsigned char *r1, const unsigned char *r2,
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
KOX__ALWAYS_INLINE int64_t kox__count_bytes_of(const kox__pair *p, __m128i c, int zero) {
    const __m128i none = _mm_setzero_si128();
    const int w = p->win.w, h = p->win.h, steps = w / 16, rest = w % 16;
    const __m128i counted =
        _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                       _mm_set1_epi8((char)(16 - rest)));
    unsigned char *const *l1 = p->b1->line + p->win.off1y, *const *l2 = p->b2->line + p->win.off2y;
    __m128i seen = none, some, more;
    uint64_t halves[2];
    int j, x, k, end;
    for (j = 0; j < h; ++j) {
        const unsigned char *r1 = l1[j] + p->win.off1x, *r2 = l2[j] + p->win.off2x;
        some = more = none;
        for (k = 0, x = 0;; k = end) {
            end = steps - k <= 255 ? steps : k + 255;
            /* Four steps a turn into two counts that take turns, so that a
               step does not wait for the one before. */
            for (; k + 4 <= end; k += 4, x += 64) {
                some = _mm_sub_epi8(some, kox__either_clear(r1 + x, r2 + x, c, zero));
                more = _mm_sub_epi8(more, kox__either_clear(r1 + x + 16, r2 + x + 16, c, zero));
                some = _mm_sub_epi8(some, kox__either_clear(r1 + x + 32, r2 + x + 32, c, zero));
                more = _mm_sub_epi8(more, kox__either_clear(r1 + x + 48, r2 + x + 48, c, zero));
            }
            for (; k < end; ++k, x += 16)
                some = _mm_sub_epi8(some, kox__either_clear(r1 + x, r2 + x, c, zero));
            if (end == steps)
                break;
            seen = _mm_add_epi64(seen,
                                 _mm_add_epi64(_mm_sad_epu8(some, none), _mm_sad_epu8(more, none)));
            some = more = none;
        }
        if (rest)
            some = _mm_sub_epi8(some, _mm_andnot_si128(counted, kox__either_clear(
                                                                    r1 + w - 16, r2 + w - 16, c,
                                                                    zero)));
        seen = _mm_add_epi64(seen, _mm_add_epi64(_mm_sad_epu8(some, none), _mm_sad_epu8(more, none)));
    }
    _mm_storeu_si128((__m128i *)(void *)halves, seen);
    return (int64_t)w * h - (int64_t)(halves[0] + halves[1]);
}

KOX__ALWAYS_INLINE int64_t kox__count_bytes(const kox__pair *p) {
    const __m128i c = _mm_set1_epi8((char)p->clear);
    return p->clear == 0 ? kox__count_bytes_of(p, c, 1) : kox__count_bytes_of(p, c, 0);
}
#endif

/* Solid pairs of a row of w pixels.  Whole bytes and words are compared
   in their own width and counted in blocks into a counter just as narrow
   (255 for a byte, 65535 for a 16-bit word, so a block never overflows it):
   the compiler then keeps one counter a vector lane. */
KOX__ALWAYS_INLINE int64_t kox__count_row(const unsigned char *r1, const unsigned char *r2,
                                          int w, int bpp, uint32_t clear) {
    int64_t n = 0;
    int x = 0;
    if (bpp == 1) {
        const uint8_t c = (uint8_t)clear;
        while (x < w) {
            const int end = w - x < 255 ? w : x + 255;
            uint8_t sum = 0;
            for (; x < end; ++x)
                sum = (uint8_t)(sum + ((unsigned)(r1[x] != c) & (unsigned)(r2[x] != c)));
            n += sum;
        }
    } else if (bpp == 2) {
        const uint16_t c = (uint16_t)clear;
        while (x < w) {
            const int end = w - x < 65535 ? w : x + 65535;
            uint16_t sum = 0;
            for (; x < end; ++x) {
                uint16_t a, b;
                memcpy(&a, r1 + 2 * (int64_t)x, 2);
                memcpy(&b, r2 + 2 * (int64_t)x, 2);
                sum = (uint16_t)(sum + ((unsigned)(a != c) & (unsigned)(b != c)));
            }
            n += sum;
        }
    } else if (bpp == 4) {
        uint32_t sum = 0;
        for (; x < w; ++x) {
            uint32_t a, b;
            memcpy(&a, r1 + 4 * (int64_t)x, 4);
            memcpy(&b, r2 + 4 * (int64_t)x, 4);
            sum += (unsigned)(a != clear) & (unsigned)(b != clear);
        }
        n = sum;
    } else {
        for (; x < w; ++x)
            n += (unsigned)(kox__pixel(r1, 3, x) != clear) &
                 (unsigned)(kox__pixel(r2, 3, x) != clear);
    }
    return n;
}

/* The row walk on bitmaps, for one pixel width: 'bpp' is a constant at
   every call, so each width gets its own loops. */
KOX__ALWAYS_INLINE void kox__walk_bitmaps_of(const kox__pair *p, int mode, int bpp,
                                             kox__found *f) {
    const uint32_t clear = p->clear;
    const int w = p->win.w;
    int j, x;
#if KOX__SSE2
    if (mode == KOX__COUNT && bpp == 1 && w >= 16) {
        f->count = kox__count_bytes(p);
        return;
    }
#endif
    for (j = 0; j < p->win.h; ++j) {
        const unsigned char *r1 = p->b1->line[p->win.off1y + j] + bpp * (int64_t)p->win.off1x;
        const unsigned char *r2 = p->b2->line[p->win.off2y + j] + bpp * (int64_t)p->win.off2x;
        if (mode == KOX__COUNT) {
            f->count += kox__count_row(r1, r2, w, bpp, clear);
            continue;
        }
        for (x = 0; x < w; ++x) {
            if (kox__pixel(r1, bpp, x) == clear || kox__pixel(r2, bpp, x) == clear)
                continue;
            if (mode == KOX__FIRST) {
                f->any = 1;
                f->top = j;
                f->left = x;
                return;
            }
            {
                int last = w - 1;
                while (kox__pixel(r1, bpp, last) == clear || kox__pixel(r2, bpp, last) == clear)
                    --last;
                kox__box_add(f, j, x, last);
            }
            break;
        }
    }
}

KOX__ALWAYS_INLINE void kox__walk(const kox__pair *p, int masks, int mode, kox__found *f) {
    f->any = 0;
    f->count = 0;
    f->top = f->left = f->bottom = f->right = 0;
    if (masks) {
        kox__walk_masks(p, mode, f);
        return;
    }
    switch (p->bpp) {
    case 1: kox__walk_bitmaps_of(p, mode, 1, f); break;
    case 2: kox__walk_bitmaps_of(p, mode, 2, f); break;
    case 3: kox__walk_bitmaps_of(p, mode, 3, f); break;
    default: kox__walk_bitmaps_of(p, mode, 4, f); break;
    }
}

KOX__ALWAYS_INLINE int kox__point_of(const kox__pair *p, int masks, KOX_POINT *at) {
    kox__found f;
    kox__walk(p, masks, KOX__FIRST, &f);
    if (f.any) {
        at->x = p->win.off1x + f.left;
        at->y = p->win.off1y + f.top;
    }
    return f.any;
}

KOX__ALWAYS_INLINE int64_t kox__area_of(const kox__pair *p, int masks) {
    kox__found f;
    kox__walk(p, masks, KOX__COUNT, &f);
    return f.count;
}

KOX__ALWAYS_INLINE int kox__rect_of(const kox__pair *p, int masks, KOX_RECT *r) {
    kox__found f;
    kox__walk(p, masks, KOX__BOX, &f);
    if (f.any) {
        r->x = p->win.off1x + f.left;
        r->y = p->win.off1y + f.top;
        r->w = f.right - f.left + 1;
        r->h = f.bottom - f.top + 1;
    }
    return f.any;
}


/* For the tests: the area of two masks by one count alone, KOX__BY_SSE2 or
   KOX__BY_AVX2; -1 when this build or this processor has no such count. */
enum { KOX__BY_SSE2, KOX__BY_AVX2 };
extern "C" int64_t kox__overlap_area_mask_by(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                             int y1, int x2, int y2, int by);


#endif
