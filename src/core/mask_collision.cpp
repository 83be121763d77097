// Pixel-perfect tests on collision masks, 32 pixels per AND.
//
// The word walk.  c1, c2 are word indices into a row of each mask and b1, b2
// bit offsets (0..31) into those words.  The invariant: shifted left by its
// bit offset, each word of the pair starts at a pixel that lies on the other
// word's first pixel, i.e. mask-1 pixel 32*c1 + b1 lies on mask-2 pixel
// 32*c2 + b2.  At most one offset is non-zero.  With mask 2 starting 13
// pixels into mask 1 (b1 = 13, b2 = 0):
//
//   mask 1 words   |  c1=0: 0..31  |  c1=1: 32..63 |  c1=2: 64..95 |
//   mask 2 words                |  c2=0: 0..31  |  c2=1: 32..63 |
//                               ^ pixel 13 of mask 1
//
//   pair 1: (m1[0] << 13) & m2[0]        19 columns: m1 13..31 on m2 0..18
//   pair 2:  m1[1]        & (m2[0] << 19) 13 columns: m1 32..44 on m2 19..31
//   pair 3: (m1[1] << 13) & m2[1]        ... and so on, alternating.
//
// Every column of the overlap is compared exactly once, left to right.  The
// walk is not bounded by the window's width: columns past either mask's width
// hold zero bits, and the walk ends when either mask runs out of words.
#include <limits.h>

#include "core.h"
#include "window.h"

namespace kolumet::core {
namespace {

struct Walk {
    int64_t c1, b1, c2, b2;

    // The pair after this one: the pixels the shift dropped from the word
    // with the non-zero offset meet the next word of the other mask.
    void advance() {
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
};

Walk start_walk(const Span &x) {
    return Walk{x.off1 / 32, x.off1 % 32, x.off2 / 32, x.off2 % 32};
}

uint32_t word(const LUMET_MASK *m, int64_t row, int64_t c, int64_t b) {
    return m->rows[row][c] << b;
}

int64_t floor_div32(int64_t v) {
    return v >= 0 ? v / 32 : -((-v + 31) / 32);
}

// The push-following count on masks; see the bitmap version for the idea.
// A push moves mask 1 by the step while the mask-2 word that overlapped stays
// fixed: the bit offset into mask 1 moves by -vx, carrying whole words into
// c1, and the row offset by -vy.  The moved pair still starts at two pixels
// that lie on each other, though both offsets may now be non-zero; an
// overlap found there is a real one, and when there is none the next pass
// scans everything again.
int64_t push_count(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t x1, int64_t y1,
                   int64_t x2, int64_t y2, int64_t vx, int64_t vy) {
    int64_t total = 0;
    for (;;) {
        if (!rects_overlap(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h))
            return total;
        const Window win = overlap_window(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h);
        Walk walk = start_walk(win.x);
        int64_t off1y = win.y.off1;
        const int64_t off2y = win.y.off2;
        int64_t pushes = 0;
        while (pushes == 0 && walk.c1 <= m1->last_word && walk.c2 <= m2->last_word) {
            for (int64_t j = win.y.len - 1; j >= 0; --j) {
                const uint32_t w2 = word(m2, off2y + j, walk.c2, walk.b2);
                while (word(m1, off1y + j, walk.c1, walk.b1) & w2) {
                    x1 += vx;
                    y1 += vy;
                    const int64_t b = walk.b1 - vx;
                    walk.c1 += floor_div32(b);
                    walk.b1 = b - 32 * floor_div32(b);
                    off1y -= vy;
                    ++pushes;
                    if (walk.c1 < 0 || walk.c1 > m1->last_word || off1y + j < 0 || off1y + j >= m1->h)
                        break;
                }
                if (pushes > 0)
                    break;
            }
            walk.advance();
        }
        if (pushes == 0)
            return total;
        total += pushes;
    }
}

}  // namespace

int check_ppmask_collision(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2) {
    if (!rects_overlap(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h))
        return 0;
    const Window win = overlap_window(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h);
    for (Walk walk = start_walk(win.x); walk.c1 <= m1->last_word && walk.c2 <= m2->last_word;
         walk.advance()) {
        for (int j = win.y.len - 1; j >= 0; --j) {
            if (word(m1, win.y.off1 + j, walk.c1, walk.b1) & word(m2, win.y.off2 + j, walk.c2, walk.b2))
                return 1;
        }
    }
    return 0;
}

int check_ppmask_collision_amount(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2,
                                  int y2, int vx, int vy) {
    if (vx == 0 && vy == 0)
        return check_ppmask_collision(m1, m2, x1, y1, x2, y2) ? KO_NO_SEPARATION : 0;
    const int64_t k = push_count(m1, m2, x1, y1, x2, y2, vx, vy);
    return k > INT_MAX ? INT_MAX : static_cast<int>(k);
}

}  // namespace kolumet::core
