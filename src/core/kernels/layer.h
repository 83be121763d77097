// The contact layer's walks of an overlap window: its first colliding pair
// in reading order, the number of pairs, their box, the mask of them and
// the normal.  Each is written once here over an instruction set's own
// pieces (its row scan and its count, in the struct given as Isa), and
// layer_plain.cpp, layer_sse2.cpp and layer_avx2.cpp compile it for theirs.
// The word walk of two masks is drawn in kernels.h.
//
// The first pair and the box lean on the boolean test's row scan, which
// answers the LAST colliding row of a range of rows.  Reading order wants
// the first, so after the window's top row the scan runs up from the bottom
// to the last colliding row L, and only then is the first colliding row
// looked for from the top, in blocks of eight rows above L: every row is
// read once, as the scan stopped at L and the search from the top stops at L
// at the latest.  (The first pair on masks asks the boolean test's whole
// kernel instead, which is faster still on a window of no pairs.)
//
// Everything here has internal linkage (see kernels.h).
#ifndef KOLUMET_CORE_KERNELS_LAYER_H
#define KOLUMET_CORE_KERNELS_LAYER_H

#include <stddef.h>
#include <string.h>

#include "kernels.h"

#if defined(__GNUC__)
#define LAYER_INLINE static inline __attribute__((always_inline))
#define LAYER_MEMBER inline __attribute__((always_inline))
#else
#define LAYER_INLINE static inline
#define LAYER_MEMBER inline
#endif

namespace kolumet::core::kernels {
namespace {

/* Set bits of a word: the popcount instruction where the file is built
   with it, else in ever wider fields, as the baseline x86-64 has no such
   instruction and the compiler would call a library routine for it. */
LAYER_INLINE uint32_t bits(uint32_t v) {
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

/* The same on 64 bits. */
LAYER_INLINE uint32_t bits64(uint64_t v) {
#if defined(__POPCNT__)
    return (uint32_t)__builtin_popcountll(v);
#else
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return (uint32_t)((v * 0x0101010101010101u) >> 56);
#endif
}

LAYER_INLINE int leading_zeros(uint32_t v) { /* v != 0 */
#if defined(__GNUC__)
    return __builtin_clz(v);
#else
    int n = 0;
    while (!(v & 0x80000000u))
        v <<= 1, ++n;
    return n;
#endif
}

LAYER_INLINE int trailing_zeros(uint32_t v) { /* v != 0 */
#if defined(__GNUC__)
    return __builtin_ctz(v);
#else
    int n = 0;
    while (!(v & 1u))
        v >>= 1, ++n;
    return n;
#endif
}

// B's words i and i + 1 joined for word i of A (kernels.h); b[i + 1] must
// exist.  (next >> 1) >> (31 - s) is next >> (32 - s), and 0 for s = 0.
LAYER_INLINE uint32_t join(const uint32_t *b, int64_t i, int s) {
    return b[i] << s | (b[i + 1] >> 1) >> (31 - s);
}

// Word i of the window row whose words start at a and b; the row's last
// word has B's next word only when r.tail says it exists.
LAYER_INLINE uint32_t window_word(const MaskRows &r, const uint32_t *a, const uint32_t *b,
                                  int64_t i) {
    const int s = r.shift;
    const uint32_t next = i + 1 < r.words || r.tail ? b[i + 1] : 0u;
    return a[i] & (b[i] << s | (next >> 1) >> (31 - s));
}

// The first row of [lo, last] that collides, row 'last' being one that
// does: blocks of eight rows through the scan, then the rows of the first
// block that collides one by one.
template <class Scan, class Hits>
LAYER_INLINE int64_t first_from(int64_t lo, int64_t last, Scan scan, Hits hits) {
    for (;; lo += 8) {
        const int64_t hi = lo + 7 < last ? lo + 7 : last;
        if (hi == last || scan(hi, lo) >= 0) {
            while (!hits(lo))
                ++lo;
            return lo;
        }
    }
}

// The first colliding row of a window of h rows, or -1 (see the top).
template <class Scan, class Hits>
LAYER_INLINE int64_t first_row(int64_t h, Scan scan, Hits hits) {
    if (hits(0))
        return 0;
    const int64_t last = h > 1 ? scan(h - 1, 1) : -1;
    return last < 0 ? -1 : first_from(1, last, scan, hits);
}

// The same when some row of [lo, hi] is known to collide, but not which.
template <class Scan, class Hits>
LAYER_INLINE int64_t first_within(int64_t lo, int64_t hi, Scan scan, Hits hits) {
    for (;; lo += 8)
        if (scan(lo + 7 < hi ? lo + 7 : hi, lo) >= 0) {
            while (!hits(lo))
                ++lo;
            return lo;
        }
}

// A first pair packed in one register: row << 32 | column.
LAYER_INLINE int64_t packed(int64_t row, int64_t column) { return row << 32 | column; }

// ---- Masks ---------------------------------------------------------------------

// The mask walks take the two masks, mask 2's offset (dx, dy) from mask 1
// and the window's size, as the boolean test's kernels do: in registers, so
// that an early hit reads no record back from memory.
//
// On masks the window's first word is tried alone, in a small function;
// most early hits end there.  Then the whole window goes to the boolean
// test's own kernel, which answers a window that holds no pair fastest;
// only a window that does is searched from the top.
template <class Isa>
__attribute__((noinline)) int64_t first_mask_rest(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                                  int64_t dx, int64_t dy, int64_t w, int64_t h) {
    const MaskRows r = whole_window(m1, m2, dx, dy, w);
    const int64_t j = first_within(
        0, h - 1, [&r](int64_t hi, int64_t lo) { return Isa::scan_mask(r, hi, lo); },
        [&r](int64_t row) { return row_collides<0>(r, row); });
    const uint32_t *a = r.a + j * r.a_stride, *b = r.b + j * r.b_stride;
    for (int64_t i = 0;; ++i)
        if (const uint32_t word = window_word(r, a, b, i))
            return packed(j, 32 * i + leading_zeros(word));
}

// The window's first word as mask_rows lays it out, worked out for that
// word alone.  B's next word exists when the window has a second word or
// B a word after it: either way when B has a word after c.
template <class Isa>
int64_t first_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx, int64_t dy,
                   int64_t w, int64_t h) {
    const bool m1_is_b = dx > 0;
    const LUMET_MASK *ma = m1_is_b ? m2 : m1, *mb = m1_is_b ? m1 : m2;
    const int64_t o = m1_is_b ? dx : -dx, off1y = dy > 0 ? dy : 0, off2y = off1y - dy;
    const int64_t c = o / 32;
    const int s = static_cast<int>(o % 32);
    const uint32_t *a = ma->block + (m1_is_b ? off2y : off1y) * (int64_t{ma->last_word} + 1);
    const uint32_t *b = mb->block + (m1_is_b ? off1y : off2y) * (int64_t{mb->last_word} + 1) + c;
    const uint32_t next = c < mb->last_word ? b[1] : 0u;
    if (const uint32_t word = a[0] & (b[0] << s | (next >> 1) >> (31 - s)))
        return leading_zeros(word);
    if (!Isa::collide_mask(m1, m2, dx, dy, w, h))
        return -1;
    return first_mask_rest<Isa>(m1, m2, dx, dy, w, h);
}

// The count in plain words: all but the last word of a row without a test,
// so the loop has no branch; the last word alone may lack B's next word.
LAYER_INLINE int64_t count_mask_words(const MaskRows &r, int64_t h) {
    const int64_t n = r.words;
    const int s = r.shift;
    int64_t total = 0;
    for (int64_t j = 0; j < h; ++j) {
        const uint32_t *a = r.a + j * r.a_stride, *b = r.b + j * r.b_stride;
        uint32_t sum = 0;
        if (s == 0)
            for (int64_t i = 0; i < n - 1; ++i)
                sum += bits(a[i] & b[i]);
        else
            for (int64_t i = 0; i < n - 1; ++i)
                sum += bits(a[i] & join(b, i, s));
        total += sum + bits(window_word(r, a, b, n - 1));
    }
    return total;
}

template <class Isa>
LAYER_INLINE int64_t count_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx,
                                int64_t dy, int64_t w, int64_t h) {
    return Isa::count_mask(whole_window(m1, m2, dx, dy, w), h);
}

// Window words k0 .. k1 - 1 of rows top .. bottom ORed into acc.  The
// words before a row's last have B's next word in the row, so their loop
// has no test and the compiler runs it several words a step.
LAYER_INLINE void or_rows(const MaskRows &r, int64_t top, int64_t bottom, int64_t k0,
                          int64_t k1, uint32_t *__restrict acc) {
    const int64_t n = r.words, end = k1 < n ? k1 : n - 1;
    const int s = r.shift;
    for (int64_t j = top; j <= bottom; ++j) {
        const uint32_t *__restrict a = r.a + j * r.a_stride;
        const uint32_t *__restrict b = r.b + j * r.b_stride;
        for (int64_t i = k0; i < end; ++i)
            acc[i - k0] |= a[i] & join(b, i, s);
        if (k1 == n)
            acc[n - 1 - k0] |= window_word(r, a, b, n - 1);
    }
}

// The box: the bottom row from the scan, the top row as the first pair's,
// and the columns from the rows between them ORed together, in strips of
// words from the left until one holds a bit, and from the right.  The rows
// go in eight at a time, and stop once the window's first and last columns
// are both in, as they soon are on solid sprites.
template <class Isa>
LAYER_INLINE int box_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx, int64_t dy,
                          int64_t w, int64_t h, LayerBox &out) {
    const MaskRows r = whole_window(m1, m2, dx, dy, w);
    const int64_t bottom = Isa::scan_mask(r, h - 1, 0);
    if (bottom < 0)
        return 0;
    const int64_t top = first_from(
        0, bottom, [&r](int64_t hi, int64_t lo) { return Isa::scan_mask(r, hi, lo); },
        [&r](int64_t row) { return row_collides<0>(r, row); });
    enum { strip = 64 };
    uint32_t acc[strip];
    const int64_t n = r.words;
    const uint32_t last_bit = 0x80000000u >> ((w - 1) % 32);
    // All the columns at once while the window fits in one strip.
    if (n <= strip) {
        for (int64_t i = 0; i < n; ++i)
            acc[i] = 0;
        for (int64_t j = top; j <= bottom; j += 8) {
            const int64_t end = j + 7 < bottom ? j + 7 : bottom;
            or_rows(r, j, end, 0, n, acc);
            if ((acc[0] & 0x80000000u) && (acc[n - 1] & last_bit))
                break;
        }
        int64_t left = 0, right = n - 1;
        while (!acc[left])
            ++left;
        while (!acc[right])
            --right;
        out = LayerBox{top, 32 * left + leading_zeros(acc[left]), bottom,
                       32 * right + 31 - trailing_zeros(acc[right])};
        return 1;
    }
    int64_t left = -1, right = -1;
    for (int64_t k0 = 0; left < 0; k0 += strip) {  // some word holds a bit
        const int64_t k1 = k0 + strip < n ? k0 + strip : n;
        for (int64_t i = k0; i < k1; ++i)
            acc[i - k0] = 0;
        or_rows(r, top, bottom, k0, k1, acc);
        for (int64_t i = k0; i < k1 && left < 0; ++i)
            if (acc[i - k0])
                left = 32 * i + leading_zeros(acc[i - k0]);
        for (int64_t i = k1 - 1; i >= k0 && right < 0 && k1 == n; --i)
            if (acc[i - k0])
                right = 32 * i + 31 - trailing_zeros(acc[i - k0]);
    }
    for (int64_t k1 = n; right < 0; k1 -= strip) {
        const int64_t k0 = k1 - strip > 0 ? k1 - strip : 0;
        for (int64_t i = k0; i < k1; ++i)
            acc[i - k0] = 0;
        or_rows(r, top, bottom, k0, k1, acc);
        for (int64_t i = k1 - 1; i >= k0 && right < 0; --i)
            if (acc[i - k0])
                right = 32 * i + 31 - trailing_zeros(acc[i - k0]);
    }
    out = LayerBox{top, left, bottom, right};
    return 1;
}

// The solid-on-solid words of the window, row j at out + j * out_stride.
LAYER_INLINE void and_mask(const MaskRows &r, int64_t h, uint32_t *out, int64_t out_stride) {
    const int64_t n = r.words;
    const int s = r.shift;
    for (int64_t j = 0; j < h; ++j) {
        const uint32_t *__restrict a = r.a + j * r.a_stride;
        const uint32_t *__restrict b = r.b + j * r.b_stride;
        uint32_t *__restrict o = out + j * out_stride;
        for (int64_t i = 0; i < n - 1; ++i)
            o[i] = a[i] & join(b, i, s);
        o[n - 1] = window_word(r, a, b, n - 1);
    }
}

// The normal in one walk of mask 1's rows.  A(x, y), mask 1 moved by
// (x, y), pairs its pixel (i, j) with mask 2's pixel (i - dx + x, j - dy + y),
// (dx, dy) being mask 2's place in mask 1's coordinates.  So every solid
// pixel of mask 1 adds, to the difference of two areas, the difference of
// the two pixels of mask 2 it meets in them: its right and left neighbours
// for dx, those below and above for dy.  Only the rows and columns of mask 1
// within one pixel of mask 2 are walked.
//
// Each row of mask 2 is first laid into mask 1's grid once, in a buffer
// with a word of margin at each end and zeros wherever mask 2 has no
// pixel; three such rows (above, at and below a row of mask 1) then meet
// mask 1's words one for one, with no test at the edges, and the left and
// right neighbours are one-bit shifts along the buffer.  Mask 1's row is
// walked in strips of up to normal_strip words so that the buffers stay on
// the stack.
//
// Rows walks such a row: row(a, up, mid, down, n) takes mask 1's words
// a[0 .. n) and the buffers at those words, whose words -1 .. n + 8 may be
// read, and finish() answers the sums.
constexpr int64_t normal_strip = 128, normal_margin = 9;

// Word i of buf is the bits of mask 2's row at mask 1's word k0 - 1 + i,
// for i < n + 2: mask 2's word q0 + i joined with its next word by a shift
// of s, either word 0 outside the row.  The unchecked words are those whose
// two words both lie in the row.
LAYER_INLINE void place_row(const uint32_t *row, int64_t words2, int64_t q0, int s, int64_t n,
                            uint32_t *__restrict buf) {
    const int64_t end = n + 2;
    if (!row) {
        for (int64_t i = 0; i < end; ++i)
            buf[i] = 0;
        return;
    }
    auto at = [row, words2](int64_t q) {
        return static_cast<uint64_t>(q) < static_cast<uint64_t>(words2) ? row[q] : 0u;
    };
    int64_t lo = -q0 > 0 ? -q0 : 0, hi = words2 - 1 - q0 < end ? words2 - 1 - q0 : end;
    lo = lo < end ? lo : end;
    hi = hi > lo ? hi : lo;
    int64_t i = 0;
    for (; i < lo; ++i)
        buf[i] = static_cast<uint32_t>((uint64_t{at(q0 + i)} << 32 | at(q0 + i + 1)) << s >> 32);
    const uint32_t *q = row + q0;
    for (; i < hi; ++i)
        buf[i] = static_cast<uint32_t>((uint64_t{q[i]} << 32 | q[i + 1]) << s >> 32);
    for (; i < end; ++i)
        buf[i] = static_cast<uint32_t>((uint64_t{at(q0 + i)} << 32 | at(q0 + i + 1)) << s >> 32);
}

// The rows two words at a time, as one 64-bit number with the first word
// high, so that its bits run left to right as the pixels do and a pixel's
// neighbour is one shift away; an odd last word alone.
struct NormalRows {
    uint32_t any = 0;
    int64_t dx = 0, dy = 0;
    LAYER_MEMBER static uint64_t pair(const uint32_t *q) { return uint64_t{q[0]} << 32 | q[1]; }
    LAYER_MEMBER void row(const uint32_t *__restrict a, const uint32_t *up, const uint32_t *mid,
                          const uint32_t *down, int64_t n) {
        uint32_t sum_r = 0, sum_l = 0, sum_d = 0, sum_u = 0, seen = 0;
        int64_t i = 0;
        uint64_t seen2 = 0;
        for (; i + 2 <= n; i += 2) {
            const uint64_t w = pair(a + i), m = pair(mid + i);
            seen2 |= w & m;
            sum_r += bits64(w & (m << 1 | mid[i + 2] >> 31));
            sum_l += bits64(w & (m >> 1 | uint64_t{mid[i - 1]} << 63));
            sum_d += bits64(w & pair(down + i));
            sum_u += bits64(w & pair(up + i));
        }
        seen = static_cast<uint32_t>(seen2 | seen2 >> 32);
        for (; i < n; ++i) {
            const uint32_t w = a[i], m = mid[i];
            seen |= w & m;
            sum_r += bits(w & (m << 1 | mid[i + 1] >> 31));
            sum_l += bits(w & (m >> 1 | mid[i - 1] << 31));
            sum_d += bits(w & down[i]);
            sum_u += bits(w & up[i]);
        }
        any |= seen;
        dx += int64_t{sum_r} - sum_l;
        dy += int64_t{sum_d} - sum_u;
    }
    LAYER_MEMBER LayerNormal finish() const { return LayerNormal{dx, dy, any != 0}; }
};

template <class Rows = NormalRows>
LAYER_INLINE LayerNormal normal_mask(const MaskPlace &m, Rows rows = Rows()) {
    const int64_t y0 = m.dy - 1 > 0 ? m.dy - 1 : 0;
    const int64_t y1 = m.dy + m.h2 + 1 < m.h1 ? m.dy + m.h2 + 1 : m.h1;
    const int64_t x0 = m.dx - 1 > 0 ? m.dx - 1 : 0;
    const int64_t x1 = m.dx + m.w2 + 1 < m.w1 ? m.dx + m.w2 + 1 : m.w1;
    if (y0 >= y1 || x0 >= x1)
        return LayerNormal{0, 0, 0};
    const int64_t k0 = x0 / 32, k1 = (x1 - 1) / 32 + 1;
    // Mask 1's word k starts at mask 2's column 32k - dx = 32(k + qoff) + s.
    const int64_t qoff = m.dx > 0 ? -((m.dx + 31) / 32) : -m.dx / 32;
    const int s = static_cast<int>(-m.dx - 32 * qoff);
    auto row2 = [&m](int64_t y) -> const uint32_t * {
        return y >= 0 && y < m.h2 ? m.block2 + y * m.stride2 : nullptr;
    };
    uint32_t store[3][normal_strip + 2 + normal_margin];
    for (int64_t ks = k0; ks < k1; ks += normal_strip) {
        const int64_t n = k1 - ks < normal_strip ? k1 - ks : normal_strip, q0 = ks - 1 + qoff;
        uint32_t *up = store[0], *mid = store[1], *down = store[2];
        for (int t = 0; t < 3; ++t)
            for (int64_t i = n + 2; i < n + 2 + normal_margin; ++i)
                store[t][i] = 0;
        const int64_t j = y0 - m.dy;
        place_row(row2(j - 1), m.stride2, q0, s, n, up);
        place_row(row2(j), m.stride2, q0, s, n, mid);
        place_row(row2(j + 1), m.stride2, q0, s, n, down);
        for (int64_t y = y0;; ++y) {
            rows.row(m.block1 + y * m.stride1 + ks, up + 1, mid + 1, down + 1, n);
            if (y + 1 == y1)
                break;
            uint32_t *const spare = up;
            up = mid, mid = down, down = spare;
            place_row(row2(y + 2 - m.dy), m.stride2, q0, s, n, down);
        }
    }
    return rows.finish();
}

// ---- Bitmaps -------------------------------------------------------------------

// Pixel x of a row, in the machine's byte order as Allegro stores it (3-byte
// pixels little-endian, as Allegro packs them).
LAYER_INLINE uint32_t pixel(const unsigned char *row, int bytes, int64_t x) {
    const unsigned char *q = row + bytes * x;
    uint16_t v16;
    uint32_t v32;
    switch (bytes) {
    case 1: return q[0];
    case 2: memcpy(&v16, q, 2); return v16;
    case 3: return read3(q);
    default: memcpy(&v32, q, 4); return v32;
    }
}

LAYER_INLINE bool pair_at(const BitmapRows &r, int64_t j, int64_t x) {
    return pixel(r.a_line[j] + r.a_x, r.bytes, x) != r.clear &&
           pixel(r.b_line[j] + r.b_x, r.bytes, x) != r.clear;
}

// Columns c0 .. c1 - 1 of the window alone.
LAYER_INLINE BitmapRows columns(const BitmapRows &r, int64_t c0, int64_t c1) {
    BitmapRows s = r;
    s.a_x += r.bytes * c0;
    s.b_x += r.bytes * c0;
    s.width = static_cast<int>(c1 - c0);
    return s;
}

template <class Isa>
LAYER_INLINE int64_t first_bitmap(const BitmapRows &r, int64_t h) {
    auto scan = [&r](int64_t hi, int64_t lo) { return Isa::scan_bitmap(r, hi, lo); };
    const int64_t j = first_row(h, scan, [&scan](int64_t row) { return scan(row, row) >= 0; });
    if (j < 0)
        return -1;
    int64_t x = 0;
    while (!pair_at(r, j, x))
        ++x;
    return packed(j, x);
}

/* Solid pairs of a row of w pixels.  Whole bytes and words are compared
   in their own width and counted in blocks into a counter just as narrow
   (255 for a byte, 65535 for a 16-bit word, so a block never overflows it):
   the compiler then keeps one counter a vector lane. */
LAYER_INLINE int64_t count_row(const unsigned char *r1, const unsigned char *r2, int w, int bpp,
                               uint32_t clear) {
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
            n += (unsigned)(read3(r1 + 3 * (int64_t)x) != clear) &
                 (unsigned)(read3(r2 + 3 * (int64_t)x) != clear);
    }
    return n;
}

// Each pixel width gets its own loops: 'bytes' is a constant at every call.
template <int Bytes>
LAYER_INLINE int64_t count_rows_of(const BitmapRows &r, int64_t h) {
    int64_t n = 0;
    for (int64_t j = 0; j < h; ++j)
        n += count_row(r.a_line[j] + r.a_x, r.b_line[j] + r.b_x, r.width, Bytes, r.clear);
    return n;
}

LAYER_INLINE int64_t count_bitmap_rows(const BitmapRows &r, int64_t h) {
    switch (r.bytes) {
    case 1: return count_rows_of<1>(r, h);
    case 2: return count_rows_of<2>(r, h);
    case 3: return count_rows_of<3>(r, h);
    default: return count_rows_of<4>(r, h);
    }
}

// The box: the bottom row from the scan and the top row as the first
// pair's, as on masks; then the left column by halving, each step one scan
// of the rows between them over the columns left of the guess, from the
// leftmost pair of those two rows; the right column the same way.
template <class Isa>
LAYER_INLINE int box_bitmap(const BitmapRows &r, int64_t h, LayerBox &out) {
    const int64_t bottom = Isa::scan_bitmap(r, h - 1, 0);
    if (bottom < 0)
        return 0;
    auto scan = [&r](int64_t hi, int64_t lo) { return Isa::scan_bitmap(r, hi, lo); };
    const int64_t top =
        first_from(0, bottom, scan, [&scan](int64_t row) { return scan(row, row) >= 0; });
    const int64_t w = r.width;
    int64_t lt = 0, lb = 0, rt = w - 1, rb = w - 1;
    while (!pair_at(r, top, lt))
        ++lt;
    while (!pair_at(r, bottom, lb))
        ++lb;
    while (!pair_at(r, top, rt))
        --rt;
    while (!pair_at(r, bottom, rb))
        --rb;
    int64_t lo = 0, hi = lt < lb ? lt : lb;  // the left column is in [lo, hi]
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (Isa::scan_bitmap(columns(r, 0, mid + 1), bottom, top) >= 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    const int64_t left = lo;
    lo = rt > rb ? rt : rb, hi = w - 1;  // the right column is in [lo, hi]
    while (lo < hi) {
        const int64_t mid = hi - (hi - lo) / 2;
        if (Isa::scan_bitmap(columns(r, mid, w), bottom, top) >= 0)
            lo = mid;
        else
            hi = mid - 1;
    }
    out = LayerBox{top, left, bottom, lo};
    return 1;
}

// The solid-on-solid pixels of the window as mask bits: window pixel (x, j)
// is bit out_x + x of the row at out + j * out_stride, which must be clear.
LAYER_INLINE void and_bitmap(const BitmapRows &r, int64_t h, uint32_t *out, int64_t out_stride,
                             int64_t out_x) {
    for (int64_t j = 0; j < h; ++j) {
        uint32_t *o = out + j * out_stride;
        for (int64_t x = 0; x < r.width; ++x)
            if (pair_at(r, j, x))
                o[(out_x + x) / 32] |= 0x80000000u >> ((out_x + x) % 32);
    }
}

// The normal on bitmaps, pixel by pixel, as normal_mask has it.
LAYER_INLINE LayerNormal normal_bitmap(const BitmapPlace &m) {
    LayerNormal n{0, 0, 0};
    const int64_t y0 = m.dy - 1 > 0 ? m.dy - 1 : 0;
    const int64_t y1 = m.dy + m.h2 + 1 < m.h1 ? m.dy + m.h2 + 1 : m.h1;
    const int64_t x0 = m.dx - 1 > 0 ? m.dx - 1 : 0;
    const int64_t x1 = m.dx + m.w2 + 1 < m.w1 ? m.dx + m.w2 + 1 : m.w1;
    auto solid2 = [&m](int64_t x, int64_t y) -> int64_t {
        return x >= 0 && x < m.w2 && y >= 0 && y < m.h2 &&
               pixel(m.line2[y], m.bytes, x) != m.clear;
    };
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            if (pixel(m.line1[y], m.bytes, x) == m.clear)
                continue;
            const int64_t i = x - m.dx, j = y - m.dy;
            n.any |= static_cast<int>(solid2(i, j));
            n.dx += solid2(i + 1, j) - solid2(i - 1, j);
            n.dy += solid2(i, j + 1) - solid2(i, j - 1);
        }
    return n;
}

// The entry points of one instruction set: Isa gives its row scans, its
// counts and its mask of the pairs.
template <class Isa>
struct LayerOf {
    static constexpr LayerKernels table{
        first_mask<Isa>,   count_mask<Isa>,   box_mask<Isa>,   Isa::and_mask, Isa::normal_mask,
        first_bitmap<Isa>, Isa::count_bitmap, box_bitmap<Isa>, and_bitmap, normal_bitmap,
    };
};

}  // namespace
}  // namespace kolumet::core::kernels

#endif
