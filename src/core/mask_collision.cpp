// Pixel-perfect tests on collision masks, row by row, 32 pixels per AND.
//
// The row walk.  Of the two horizontal offsets into the masks at least one
// is 0; call the mask it belongs to A and the other B, whose offset o splits
// into a word index c = o / 32 and a bit offset s = o % 32.  Overlap column
// 32i + t (t = 0..31) is bit t of A's word i and bit s + t of B's words from
// c + i on, so word i of A meets B's words c + i and c + i + 1 joined and
// shifted left by s.  With B starting 13 pixels into A's partner (s = 13):
//
//   A words          | A[0]: cols 0..31        | A[1]: cols 32..63       |
//   B words    | B[c]: 0..31         | B[c+1]: 32..63          | B[c+2]: ..
//                    ^ B pixel 13
//
//   i = 0:  A[0] & (B[c]   << 13 | B[c+1] >> 19)   B pixels 13..44
//   i = 1:  A[1] & (B[c+1] << 13 | B[c+2] >> 19)   B pixels 45..76
//
// Every column of the overlap window is compared exactly once per row.  The
// row loop has no dependence from one word to the next, so the compiler
// runs it several words per step in vector registers.  A row needs
// n = ceil(W / 32) words of A; B's word c + n, which only the last step
// reads, may lie past B's last word, and then stands for zero bits, like the
// bits past either mask's width.
#include <limits.h>

#include "amount.h"
#include "core.h"
#include "window.h"

namespace kolumet::core {
namespace {

// How the window's columns fall on the words of one row of each mask.
struct RowShape {
    int m1_is_b;  // mask 1 holds the non-zero offset
    int words;    // n: words of A that hold window columns
    int c;        // B's first word
    int s;        // B's bit offset, 0..31
    int tail;     // B's word c + n exists
};

KOLUMET_INLINE RowShape row_shape(const LUMET_MASK *m1, const LUMET_MASK *m2, const Span &x) {
    const bool m1_is_b = x.off1 != 0;
    const int o = m1_is_b ? x.off1 : x.off2;
    const LUMET_MASK *b = m1_is_b ? m1 : m2;
    RowShape r;
    r.m1_is_b = m1_is_b;
    r.words = static_cast<int>((static_cast<unsigned>(x.len) + 31) / 32);
    r.c = static_cast<int>(static_cast<unsigned>(o) / 32);
    r.s = static_cast<int>(static_cast<unsigned>(o) % 32);
    r.tail = r.c + r.words <= b->last_word;
    return r;
}

// The AND of one row of A with the matching columns of B, all ORed.
KOLUMET_INLINE uint32_t row_and(const uint32_t *a, const uint32_t *b, const RowShape &r) {
    const int n = r.words;
    uint32_t acc = 0;
    if (r.s == 0) {
        for (int i = 0; i < n; ++i)
            acc |= a[i] & b[i];
        return acc;
    }
    const int s = r.s;
    for (int i = 0; i < n - 1; ++i)
        acc |= a[i] & (b[i] << s | b[i + 1] >> (32 - s));
    uint32_t last = b[n - 1] << s;
    if (r.tail)
        last |= b[n] >> (32 - s);
    return acc | (a[n - 1] & last);
}

// Rows of the window, as A and B row tables and the shape of a row.
struct Rows {
    uint32_t *const *a;  // A's row table at the window's first row
    uint32_t *const *b;  // B's row table at the window's first row, word c on
    RowShape shape;
};

KOLUMET_INLINE Rows window_rows(const LUMET_MASK *m1, const LUMET_MASK *m2, const Window &w) {
    const RowShape r = row_shape(m1, m2, w.x);
    if (r.m1_is_b)
        return Rows{m2->rows + w.y.off2, m1->rows + w.y.off1, r};
    return Rows{m1->rows + w.y.off1, m2->rows + w.y.off2, r};
}

// Rows of at most two words, the common sprite sizes, in plain scalar
// code: a vector loop's set-up would cost more than the row.  The bits that
// B's next word shifts in are (next >> 1) >> (31 - s), which is 0 for s = 0
// without a branch; a missing tail word is read as B's word c + n - 1 and
// masked to 0.
template <int N>
KOLUMET_INLINE int64_t scan_narrow(const Rows &rows, int64_t hi, int64_t lo) {
    const RowShape &r = rows.shape;
    const int s = r.s, last = N - 1 + r.tail;
    const uint32_t tail_mask = r.tail ? 0xFFFFFFFFu : 0u;
    for (int64_t j = hi; j >= lo; --j) {
        const uint32_t *a = rows.a[j], *b = rows.b[j] + r.c;
        uint32_t acc = 0;
        for (int i = 0; i < N; ++i) {
            const uint32_t next = i + 1 < N ? b[i + 1] : b[last] & tail_mask;
            acc |= a[i] & (b[i] << s | (next >> 1) >> (31 - s));
        }
        if (acc)
            return j;
    }
    return -1;
}

// The last row from hi down to lo whose columns collide, or -1.
KOLUMET_INLINE int64_t scan_rows(const Rows &rows, int64_t hi, int64_t lo) {
    switch (rows.shape.words) {
    case 1: return scan_narrow<1>(rows, hi, lo);
    case 2: return scan_narrow<2>(rows, hi, lo);
    default:
        for (int64_t j = hi; j >= lo; --j)
            if (row_and(rows.a[j], rows.b[j] + rows.shape.c, rows.shape))
                return j;
        return -1;
    }
}

}  // namespace

int check_ppmask_collision(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2) {
    if (!rects_overlap(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h))
        return 0;
    const Window win = overlap_window(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h);
    return scan_rows(window_rows(m1, m2, win), win.y.len - 1, 0) >= 0 ? 1 : 0;
}

namespace {

KOLUMET_INLINE int amount(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2, int vx,
                          int vy, AmountMethod method) {
    if (vx == 0 && vy == 0)
        return check_ppmask_collision(m1, m2, x1, y1, x2, y2) ? KO_NO_SEPARATION : 0;
    const int64_t k = count_colliding_steps(
        x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, vx, vy,
        [m1, m2](const Window &w, int64_t hi, int64_t lo) KOLUMET_INLINE_LAMBDA {
            return scan_rows(window_rows(m1, m2, w), hi, lo);
        },
        MaskLines{m1, m2}, method);
    return k > INT_MAX ? INT_MAX : static_cast<int>(k);
}

}  // namespace

int check_ppmask_collision_amount(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2,
                                  int y2, int vx, int vy) {
    return amount(m1, m2, x1, y1, x2, y2, vx, vy, AmountMethod::budgeted);
}

int ppmask_collision_amount(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2,
                            int vx, int vy, AmountMethod method) {
    return amount(m1, m2, x1, y1, x2, y2, vx, vy, method);
}

}  // namespace kolumet::core
