// The yardsticks the library is timed against, in the same run.
//
//   naive       the per-pixel loop a user writes by hand: getpixel on
//               bitmaps, one bit test per pixel on masks.
//   literal     the first straightforward version of each test: the mask
//               walk by word columns left to right, rows bottom to top, one
//               32-bit AND per step; the bitmap scan row by row from the last
//               pixel to the first, one loop per pixel width.
//   read limit  a pass that only reads, with the widest vectors the CPU
//               has, every byte a test must look at and ORs it all
//               together: the overlap rows of both masks (back to back in
//               their blocks, so one flat span each), or the window of each
//               bitmap row (read_limit.h).  No test that reads its input can
//               be much faster.
//   stripe      the same masks in the other common layout, 64-pixel column
//               stripes (stripe.h): the design to beat.
//   narrow limit  the read limit of a small window on a big mask or bitmap,
//               whose rows lie far apart: one load per row of each sprite's
//               window words (or bytes), in one flat loop (read_limit.h).
//
// All of them take plain int positions: the benchmark sprites sit near the
// origin, far from any overflow.
#ifndef KOLUMET_BENCH_BASELINES_H
#define KOLUMET_BENCH_BASELINES_H

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <stdint.h>
#include <string.h>

#include "kolumet42.h"

// Each is called as a function, never inlined into the benchmark loop, as
// the library is.
#define BASELINE __attribute__((noinline)) inline
// read_limit.cpp is also built with -mavx2: a helper it shares with the rest
// must be inlined there, so that no AVX2 copy of it can be linked in place
// of the plain one.
#define KOLUMET_BENCH_INLINE inline __attribute__((always_inline))

namespace baseline {

struct Win {
    int off1x, off2x, off1y, off2y, w, h;
};

// The bounding-box test and the overlap window; false when the rectangles
// do not overlap.
KOLUMET_BENCH_INLINE bool window(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2,
                                 Win *out) {
    if (!(x1 < x2 + w2 && x2 < x1 + w1 && y1 < y2 + h2 && y2 < y1 + h1))
        return false;
    Win v;
    if (x1 > x2) {
        v.off1x = 0;
        v.off2x = x1 - x2;
    } else {
        v.off1x = x2 - x1;
        v.off2x = 0;
    }
    if (y1 > y2) {
        v.off1y = 0;
        v.off2y = y1 - y2;
    } else {
        v.off1y = y2 - y1;
        v.off2y = 0;
    }
    v.w = w1 - v.off1x < w2 - v.off2x ? w1 - v.off1x : w2 - v.off2x;
    v.h = h1 - v.off1y < h2 - v.off2y ? h1 - v.off1y : h2 - v.off2y;
    *out = v;
    return true;
}

// ---------------------------------------------------------------- naive

BASELINE
int naive_bitmap(BITMAP *a, BITMAP *b, int x1, int y1, int x2, int y2) {
    Win v;
    if (!window(x1, y1, a->w, a->h, x2, y2, b->w, b->h, &v))
        return 0;
    const int clear = bitmap_mask_color(a);
    for (int j = 0; j < v.h; ++j)
        for (int i = 0; i < v.w; ++i)
            if (getpixel(a, v.off1x + i, v.off1y + j) != clear &&
                getpixel(b, v.off2x + i, v.off2y + j) != clear)
                return 1;
    return 0;
}

inline bool bit(const LUMET_MASK *m, int x, int y) {
    return (m->rows[y][x / 32] >> (31 - x % 32)) & 1u;
}

BASELINE
int naive_mask(const LUMET_MASK *a, const LUMET_MASK *b, int x1, int y1, int x2, int y2) {
    Win v;
    if (!window(x1, y1, a->w, a->h, x2, y2, b->w, b->h, &v))
        return 0;
    for (int j = 0; j < v.h; ++j)
        for (int i = 0; i < v.w; ++i)
            if (bit(a, v.off1x + i, v.off1y + j) && bit(b, v.off2x + i, v.off2y + j))
                return 1;
    return 0;
}

// The hand-written amount: try k = 0, 1, 2, ... with the naive test.
template <class Test>
int naive_amount(Test test, int x1, int y1, int vx, int vy) {
    int k = 0;
    while (test(x1 + k * vx, y1 + k * vy))
        ++k;
    return k;
}

// ---------------------------------------------------------------- literal

// One step of the word-column walk.  With both sides aligned, both move to
// their next word.  Otherwise the shifted side's word is used up: it moves to
// its next word, unshifted, and the other side is shifted past the bits it
// has already compared.
inline void next_column(int &c1, int &b1, int &c2, int &b2) {
    if (b1 == 0 && b2 == 0) {
        ++c1;
        ++c2;
    } else if (b1 == 0) {
        ++c2;
        b1 = 32 - b2;
        b2 = 0;
    } else {
        ++c1;
        b2 = 32 - b1;
        b1 = 0;
    }
}

BASELINE
int literal_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1, int x2,
                 int y2) {
    Win v;
    if (!window(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, &v))
        return 0;
    int c1 = v.off1x / 32, b1 = v.off1x % 32, c2 = v.off2x / 32, b2 = v.off2x % 32;
    while (c1 <= m1->last_word && c2 <= m2->last_word) {
        for (int j = v.h - 1; j >= 0; --j)
            if ((m1->rows[v.off1y + j][c1] << b1) & (m2->rows[v.off2y + j][c2] << b2))
                return 1;
        next_column(c1, b1, c2, b2);
    }
    return 0;
}

// The push-following amount on masks, one 32-bit word pair at a time.
BASELINE
int literal_mask_amount(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1,
                        int x2, int y2, int vx, int vy) {
    int total = 0;
    for (;;) {
        Win v;
        if (!window(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, &v))
            return total;
        int c1 = v.off1x / 32, b1 = v.off1x % 32, c2 = v.off2x / 32, b2 = v.off2x % 32;
        int off1y = v.off1y;
        int pushes = 0;
        while (pushes == 0 && c1 <= m1->last_word && c2 <= m2->last_word) {
            for (int j = v.h - 1; j >= 0 && pushes == 0; --j) {
                const uint32_t w2 = m2->rows[v.off2y + j][c2] << b2;
                while (w2 & (m1->rows[off1y + j][c1] << b1)) {
                    x1 += vx;
                    y1 += vy;
                    b1 -= vx;
                    while (b1 < 0) {
                        b1 += 32;
                        --c1;
                    }
                    while (b1 > 31) {
                        b1 -= 32;
                        ++c1;
                    }
                    off1y -= vy;
                    ++pushes;
                    if (static_cast<unsigned>(c1) > static_cast<unsigned>(m1->last_word) ||
                        static_cast<unsigned>(off1y + j) >= static_cast<unsigned>(m1->h))
                        break;
                }
            }
            next_column(c1, b1, c2, b2);
        }
        if (pushes == 0)
            return total;
        total += pushes;
    }
}

template <int Bytes>
inline uint32_t pixel(const unsigned char *row, int x) {
    const unsigned char *p = row + Bytes * x;
    if (Bytes == 1)
        return p[0];
    if (Bytes == 2) {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    if (Bytes == 3)
        return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

template <int Bytes>
inline int literal_scan(BITMAP *a, BITMAP *b, const Win &v, uint32_t m) {
    for (int r1 = v.off1y + v.h - 1; r1 >= v.off1y; --r1) {
        const unsigned char *row1 = a->line[r1];
        const unsigned char *row2 = b->line[r1 - v.off1y + v.off2y];
        for (int c1 = v.off1x + v.w - 1; c1 >= v.off1x; --c1)
            if (pixel<Bytes>(row1, c1) != m && pixel<Bytes>(row2, c1 - v.off1x + v.off2x) != m)
                return 1;
    }
    return 0;
}

BASELINE
int literal_bitmap(BITMAP *a, BITMAP *b, int x1, int y1, int x2, int y2) {
    Win v;
    if (!window(x1, y1, a->w, a->h, x2, y2, b->w, b->h, &v))
        return 0;
    const int d = bitmap_color_depth(a);
    const uint32_t m = static_cast<uint32_t>(bitmap_mask_color(a));
    switch (d) {
    case 8: return literal_scan<1>(a, b, v, m & 0xFF);
    case 15:
    case 16: return literal_scan<2>(a, b, v, m & 0xFFFF);
    case 24: return literal_scan<3>(a, b, v, m & 0xFFFFFF);
    case 32: return literal_scan<4>(a, b, v, m);
    default: return 0;
    }
}

// ---------------------------------------------------------------- read limit

// Defined in read_limit.h, built once with SSE2 and once with AVX2; the
// AVX2 build may only run where the CPU has it (have_avx2).
uint64_t read_limit_mask_sse2(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1,
                              int x2, int y2);
uint64_t read_limit_mask_avx2(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1,
                              int x2, int y2);
uint64_t read_limit_bitmap_sse2(BITMAP *a, BITMAP *b, int x1, int y1, int x2, int y2);
uint64_t read_limit_bitmap_avx2(BITMAP *a, BITMAP *b, int x1, int y1, int x2, int y2);
uint64_t narrow_limit_mask_sse2(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1,
                                int x2, int y2);
uint64_t narrow_limit_mask_avx2(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1,
                                int x2, int y2);
uint64_t narrow_limit_bitmap_sse2(BITMAP *a, BITMAP *b, int x1, int y1, int x2, int y2);
uint64_t narrow_limit_bitmap_avx2(BITMAP *a, BITMAP *b, int x1, int y1, int x2, int y2);
uint64_t or_bytes_sse2(const unsigned char *p, size_t n);
uint64_t or_bytes_avx2(const unsigned char *p, size_t n);

// What the bitmap read limit relies on: row j starts j pitches after row 0.
inline bool rows_evenly_spaced(BITMAP *b) {
    for (int j = 2; j < b->h; ++j)
        if (b->line[j] - b->line[j - 1] != b->line[1] - b->line[0])
            return false;
    return true;
}

inline bool have_avx2() { return __builtin_cpu_supports("avx2"); }

// The widest the CPU has.
using MaskLimit = uint64_t (*)(const LUMET_MASK *, const LUMET_MASK *, int, int, int, int);
using BitmapLimit = uint64_t (*)(BITMAP *, BITMAP *, int, int, int, int);
inline MaskLimit read_limit_mask() {
    return have_avx2() ? read_limit_mask_avx2 : read_limit_mask_sse2;
}
inline BitmapLimit read_limit_bitmap() {
    return have_avx2() ? read_limit_bitmap_avx2 : read_limit_bitmap_sse2;
}

// For a window of at most two words a row (read_limit.h).
inline MaskLimit narrow_limit_mask() {
    return have_avx2() ? narrow_limit_mask_avx2 : narrow_limit_mask_sse2;
}
inline BitmapLimit narrow_limit_bitmap() {
    return have_avx2() ? narrow_limit_bitmap_avx2 : narrow_limit_bitmap_sse2;
}

// The bytes each read limit reads, for comparing it with a memcpy of as many.
inline size_t mask_limit_bytes(const LUMET_MASK *m1, const LUMET_MASK *m2, int x2, int y2) {
    Win v;
    if (!window(0, 0, m1->w, m1->h, x2, y2, m2->w, m2->h, &v))
        return 0;
    return 4 * static_cast<size_t>(v.h) * (m1->last_word + 1 + m2->last_word + 1);
}

inline size_t bitmap_limit_bytes(BITMAP *a, BITMAP *b, int x2, int y2) {
    Win v;
    if (!window(0, 0, a->w, a->h, x2, y2, b->w, b->h, &v))
        return 0;
    return 2 * static_cast<size_t>(v.h) * v.w * ((bitmap_color_depth(a) + 7) / 8);
}

}  // namespace baseline

#endif
