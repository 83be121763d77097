// The scan kernels: one algorithm for each kind of test, in one file for
// each instruction set, every file built with its own target flags.
//
// Only the plain records below cross from the rest of the core into a
// kernel.  A file built with -mavx2 must share no inline function with the
// rest of the library: the linker keeps one copy of an inline function for
// the whole program, and it could keep the AVX2 one for everybody.  So a
// kernel file includes nothing of the core but this header, and everything
// it defines besides its entry point has internal linkage.
#ifndef KOLUMET_CORE_KERNELS_KERNELS_H
#define KOLUMET_CORE_KERNELS_KERNELS_H

#include <stdint.h>

#include "kolumet42.h"

// The SSE2 and AVX2 kernels exist on x86 with a GNU-style compiler.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KOLUMET_X86_KERNELS 1
#else
#define KOLUMET_X86_KERNELS 0
#endif

namespace kolumet::core::kernels {

// How the overlap window falls on the words of two masks.  Of the two
// horizontal offsets at least one is 0; A is the mask it belongs to and B
// the other, whose offset o splits into a word index c = o / 32 and a bit
// offset s = o % 32.  Overlap column 32i + t (t = 0..31) is bit t of A's
// word i and bit s + t of B's words from c + i on, so word i of A meets B's
// words c + i and c + i + 1 joined and shifted left by s.  With s = 13:
//
//   A words          | A[0]: cols 0..31        | A[1]: cols 32..63       |
//   B words    | B[c]: 0..31         | B[c+1]: 32..63          | B[c+2]: ..
//                    ^ B pixel 13
//
//   i = 0:  A[0] & (B[c]   << 13 | B[c+1] >> 19)   B pixels 13..44
//   i = 1:  A[1] & (B[c+1] << 13 | B[c+2] >> 19)   B pixels 45..76
//
// A row of the window takes n = ceil(W / 32) words of A.  B's word c + n,
// which only the last word of A reaches, may lie past B's last word; it
// then stands for zero bits, like the bits past either mask's width (the
// builder leaves those 0).  Every kernel ANDs exactly these words.
//
// The builder lays the rows back to back in the mask's block, row j at
// block + j * (last_word + 1), so a kernel walks them by stride.
struct MaskRows {
    const uint32_t *a;  // A's word 0 in the window's first row
    const uint32_t *b;  // B's word c in the window's first row
    int64_t a_stride;   // words from one row of A to the next
    int64_t b_stride;   // the same for B
    int words;          // n
    int first_word;     // c
    int shift;          // s, 0..31
    int tail;           // B's word c + n exists
};

// The window's rows of two masks given by their blocks and strides, from
// the window's offsets inside each (one of off1x and off2x is 0) and its
// width.  Static: every file gets its own copy, built with its own flags.
static inline MaskRows mask_rows(const uint32_t *block1, int64_t stride1, const uint32_t *block2,
                                 int64_t stride2, int off1x, int off2x, int off1y, int off2y,
                                 int width) {
    const bool m1_is_b = off1x != 0;
    const unsigned o = static_cast<unsigned>(m1_is_b ? off1x : off2x);
    const int64_t a_row = m1_is_b ? off2y : off1y;
    const int64_t b_row = m1_is_b ? off1y : off2y;
    MaskRows r;
    r.a_stride = m1_is_b ? stride2 : stride1;
    r.b_stride = m1_is_b ? stride1 : stride2;
    r.words = static_cast<int>((static_cast<unsigned>(width) + 31) / 32);
    r.first_word = static_cast<int>(o / 32);
    r.shift = static_cast<int>(o % 32);
    r.tail = r.first_word + r.words < r.b_stride;
    r.a = (m1_is_b ? block2 : block1) + a_row * r.a_stride;
    r.b = (m1_is_b ? block1 : block2) + b_row * r.b_stride + r.first_word;
    return r;
}

static inline MaskRows mask_rows(const LUMET_MASK *m1, const LUMET_MASK *m2, int off1x,
                                 int off2x, int off1y, int off2y, int width) {
    return mask_rows(m1->block, int64_t{m1->last_word} + 1, m2->block,
                     int64_t{m2->last_word} + 1, off1x, off2x, off1y, off2y, width);
}

// The rows of the whole window of mask 2 placed (dx, dy) from mask 1, w
// columns wide.
static inline MaskRows whole_window(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx,
                                    int64_t dy, int64_t w) {
    // Overlapping, the offsets are below the sizes and fit in an int.
    const int off1x = dx > 0 ? static_cast<int>(dx) : 0, off2x = dx > 0 ? 0 : static_cast<int>(-dx);
    const int off1y = dy > 0 ? static_cast<int>(dy) : 0, off2y = dy > 0 ? 0 : static_cast<int>(-dy);
    return mask_rows(m1, m2, off1x, off2x, off1y, off2y, static_cast<int>(w));
}

// Whether window row j of r collides: the word walk drawn above, stopping
// at the first word that does.  With P > 0 a row takes at most P words,
// which bounds the loop.
template <int P>
static inline bool row_collides(const MaskRows &r, int64_t j) {
    const uint32_t *a = r.a + j * r.a_stride, *b = r.b + j * r.b_stride;
    const int n = r.words, s = r.shift;
    // (next >> 1) >> (31 - s) is next >> (32 - s), and 0 for s = 0.
    for (int i = 0; (P == 0 || i + 1 < P) && i + 1 < n; ++i)
        if (a[i] & (b[i] << s | (b[i + 1] >> 1) >> (31 - s)))
            return true;
    const uint32_t next = r.tail ? b[n] : 0;
    return (a[n - 1] & (b[n - 1] << s | (next >> 1) >> (31 - s))) != 0;
}

// Where a push-out count stands between runs of its window scans
// (steps.h): position k, sprite 1 at (ox, oy) from sprite 2, the row of the
// last collision found, counted from sprite 2's top (-1 before the first),
// and the window rows read so far.
struct CountState {
    int64_t k, ox, oy, resume, spent;
};

// What a mask kernel's count needs of the two masks and the step: sizes
// above 0, the step not (0, 0).
struct MaskSteps {
    const uint32_t *block1, *block2;
    int64_t stride1, stride2;  // words per row
    int64_t w1, h1, w2, h2;
    int64_t vx, vy;
};

// The window on two bitmaps: rows come through each bitmap's row table,
// and a row of the window is only part of the bitmap's row (a sub-bitmap's
// rows go on into its parent's pixels).
struct BitmapRows {
    unsigned char *const *a_line;  // spr1's row table at the window's first row
    unsigned char *const *b_line;  // spr2's row table at the window's first row
    int64_t a_x;                   // byte offset of the window's first column in spr1's rows
    int64_t b_x;                   // the same in spr2's rows
    int width;                     // W, pixels
    int bytes;                     // bytes per pixel: 1, 2, 3 or 4
    uint32_t clear;                // the mask colour cut to the pixel width
};

// The last window row from hi down to lo for which row(a, b) holds, a and b
// the row's first bytes in the two bitmaps, or -1.
template <class Row>
static inline int64_t each_row(const BitmapRows &r, int64_t hi, int64_t lo, Row row) {
    for (int64_t j = hi; j >= lo; --j)
        if (row(r.a_line[j] + r.a_x, r.b_line[j] + r.b_x))
            return j;
    return -1;
}

// A 3-byte pixel's value, a run of the mask colour in 3-byte pixels, and
// whether any of n pixels of 3 bytes at a and b collide: the pixel-by-pixel
// statement for rows too short for a vector.
static inline uint32_t read3(const unsigned char *p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}

// n bytes of transparent 3-byte pixels, n a multiple of 3.
static inline void clear_run3(unsigned char *bytes, int n, uint32_t clear) {
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(clear >> (8 * (i % 3)));
}

static inline bool pixels3_collide(const unsigned char *a, const unsigned char *b, int n,
                                   uint32_t clear) {
    for (int i = 0; i < n; ++i)
        if (read3(a + 3 * i) != clear && read3(b + 3 * i) != clear)
            return true;
    return false;
}

// Each scan answers the last window row from hi down to lo that holds a
// colliding pair of pixels, or -1; count_mask_steps_* is run_steps
// (steps.h) on the masks' windows, 1 or 0 for its true or false.
// collide_mask_* answers 1 or 0 for the whole window of mask 2 placed
// (dx, dy) from mask 1, w columns by h rows, both above 0; it takes the
// masks themselves so that a test's call reaches the kernel with its
// arguments in registers.
int64_t scan_mask_plain(const MaskRows &r, int64_t hi, int64_t lo);
int count_mask_steps_plain(const MaskSteps &m, CountState &st, int64_t budget);
int collide_mask_plain(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx, int64_t dy,
                       int64_t w, int64_t h);
int64_t scan_bitmap_plain(const BitmapRows &r, int64_t hi, int64_t lo);
#if KOLUMET_X86_KERNELS
int64_t scan_mask_sse2(const MaskRows &r, int64_t hi, int64_t lo);
int64_t scan_mask_avx2(const MaskRows &r, int64_t hi, int64_t lo);
int count_mask_steps_sse2(const MaskSteps &m, CountState &st, int64_t budget);
int count_mask_steps_avx2(const MaskSteps &m, CountState &st, int64_t budget);
int collide_mask_sse2(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx, int64_t dy,
                      int64_t w, int64_t h);
int collide_mask_avx2(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx, int64_t dy,
                      int64_t w, int64_t h);
int64_t scan_bitmap_sse2(const BitmapRows &r, int64_t hi, int64_t lo);
int64_t scan_bitmap_avx2(const BitmapRows &r, int64_t hi, int64_t lo);
#endif

// ---- The contact layer's walks (layer.h) ----------------------------------
// A box of window coordinates, every bound inclusive.
struct LayerBox {
    int64_t top, left, bottom, right;
};

// dx = A(1, 0) - A(-1, 0) and dy = A(0, 1) - A(0, -1), A(x, y) being the
// overlap area with sprite 1 moved by (x, y); 'any' when A(0, 0) > 0.
struct LayerNormal {
    int64_t dx, dy;
    int any;
};

// Two masks, mask 2 at (dx, dy) in mask 1's coordinates.
struct MaskPlace {
    const uint32_t *block1, *block2;
    int64_t stride1, stride2;  // words per row
    int64_t w1, h1, w2, h2;
    int64_t dx, dy;
};

// Two bitmaps the same way, read 'bytes' bytes a pixel against 'clear'.
struct BitmapPlace {
    unsigned char *const *line1, *const *line2;
    int64_t w1, h1, w2, h2;
    int64_t dx, dy;
    int bytes;
    uint32_t clear;
};

// One instruction set's walks of the whole window of h rows (h >= 1); on
// masks the window is given as to collide_mask_*, on bitmaps by its rows:
//   first_*   the first colliding pair in reading order, as row << 32 |
//             column, or -1 (one register, no store to forward)
//   count_*   the number of colliding pairs
//   box_*     1 and the box of every colliding pair, or 0
//   and_*     writes the colliding pairs as mask bits; the mask form writes
//             window row j's words at out + j * out_stride, the bitmap
//             form sets bit out_x + x of that row for pixel x, in rows that
//             are clear
//   normal_*  the normal of two placed sprites
struct LayerKernels {
    int64_t (*first_mask)(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx, int64_t dy,
                          int64_t w, int64_t h);
    int64_t (*count_mask)(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx, int64_t dy,
                          int64_t w, int64_t h);
    int (*box_mask)(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx, int64_t dy,
                    int64_t w, int64_t h, LayerBox &out);
    void (*and_mask)(const MaskRows &r, int64_t h, uint32_t *out, int64_t out_stride);
    LayerNormal (*normal_mask)(const MaskPlace &m);
    int64_t (*first_bitmap)(const BitmapRows &r, int64_t h);
    int64_t (*count_bitmap)(const BitmapRows &r, int64_t h);
    int (*box_bitmap)(const BitmapRows &r, int64_t h, LayerBox &out);
    void (*and_bitmap)(const BitmapRows &r, int64_t h, uint32_t *out, int64_t out_stride,
                       int64_t out_x);
    LayerNormal (*normal_bitmap)(const BitmapPlace &m);
};

extern const LayerKernels layer_plain;
#if KOLUMET_X86_KERNELS
extern const LayerKernels layer_sse2;
extern const LayerKernels layer_avx2;
#endif

}  // namespace kolumet::core::kernels

#endif
