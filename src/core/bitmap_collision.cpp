// Pixel-perfect tests read straight from two Allegro bitmaps.
//
// Both bitmaps are read in the pixel format of the first one's colour depth
// and compared with its mask colour cut to the pixel width.  The scan goes
// row by row, from the window's last row to its first, and tests a whole
// row at a time: which pixel of a row collides first does not matter.  The
// row scans are the kernels in kernels/.
#include <limits.h>
#include <stdint.h>

#include "amount.h"
#include "core.h"
#include "dispatch.h"
#include "kernels/steps.h"
#include "window.h"

namespace kolumet::core {
namespace {

// The pixel width both bitmaps are read in, or 0 when the pair is refused:
// an unsupported depth, or a second bitmap whose pixels have another width
// (reading it in the first one's width would run past its rows).
int common_width(BITMAP *spr1, BITMAP *spr2) {
    const int depth = bitmap_color_depth(spr1);
    if (bitmap_color_depth(spr2) != depth)
        return 0;
    return bytes_per_pixel(depth);
}

// The pair being compared, in pixels of `bytes` bytes.
struct Pair {
    BITMAP *a;
    BITMAP *b;
    int bytes;
    uint32_t clear;
};

Pair pair_of(BITMAP *spr1, BITMAP *spr2, int bytes) {
    const uint32_t bits = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    return Pair{spr1, spr2, bytes, static_cast<uint32_t>(bitmap_mask_color(spr1)) & bits};
}

KOLUMET_INLINE kernels::BitmapRows bitmap_rows(const Pair &p, const Window &w) {
    return kernels::BitmapRows{p.a->line + w.y.off1, p.b->line + w.y.off2,
                               int64_t{p.bytes} * w.x.off1, int64_t{p.bytes} * w.x.off2,
                               w.x.len, p.bytes, p.clear};
}

}  // namespace

int check_pp_collision(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2) {
    return check_pp_collision(spr1, spr2, x1, y1, x2, y2, best_isa());
}

int check_pp_collision(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2, Isa isa) {
    if (!rects_overlap(x1, y1, spr1->w, spr1->h, x2, y2, spr2->w, spr2->h))
        return 0;
    const Window w = overlap_window(x1, y1, spr1->w, spr1->h, x2, y2, spr2->w, spr2->h);
    const int bytes = common_width(spr1, spr2);
    if (bytes == 0)
        return 0;
    const Pair p = pair_of(spr1, spr2, bytes);
    return scan_bitmap(bitmap_rows(p, w), w.y.len - 1, 0, isa) >= 0 ? 1 : 0;
}

int64_t last_colliding_row(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2,
                           int64_t hi, int64_t lo, Isa isa) {
    const Window w = overlap_window(x1, y1, spr1->w, spr1->h, x2, y2, spr2->w, spr2->h);
    const Pair p = pair_of(spr1, spr2, bytes_per_pixel(bitmap_color_depth(spr1)));
    return scan_bitmap(bitmap_rows(p, w), hi, lo, isa);
}

namespace {

template <int Bytes>
int64_t amount(const Pair &p, int x1, int y1, int x2, int y2, int vx, int vy, Isa isa,
               AmountMethod method) {
    return count_colliding_steps(
        x1, y1, p.a->w, p.a->h, x2, y2, p.b->w, p.b->h, vx, vy,
        [&p, isa, vx, vy](kernels::CountState &st, int64_t budget) KOLUMET_INLINE_LAMBDA {
            return kernels::run_steps(
                st, budget, p.a->w, p.a->h, p.b->w, p.b->h, vx, vy,
                [&p, isa](int off1x, int off2x, int len_x, int off1y, int off2y, int len_y,
                          int64_t start, int64_t last) KOLUMET_INLINE_LAMBDA {
                    const Window w{{off1x, off2x, len_x}, {off1y, off2y, len_y}};
                    const kernels::BitmapRows r = bitmap_rows(p, w);
                    const int64_t j = scan_bitmap(r, start, 0, isa);
                    return j >= 0 || start == last ? j : scan_bitmap(r, last, start + 1, isa);
                });
        },
        BitmapLines<Bytes>{p.a, p.b, p.clear}, method);
}

KOLUMET_INLINE int any_amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2,
                              int vx, int vy, Isa isa, AmountMethod method) {
    if (!rects_overlap(x1, y1, spr1->w, spr1->h, x2, y2, spr2->w, spr2->h))
        return 0;
    if (vx == 0 && vy == 0)
        return check_pp_collision(spr1, spr2, x1, y1, x2, y2, isa) ? KO_NO_SEPARATION : 0;
    const int bytes = common_width(spr1, spr2);
    if (bytes == 0)
        return 0;
    const Pair p = pair_of(spr1, spr2, bytes);
    int64_t k;
    switch (bytes) {
    case 1: k = amount<1>(p, x1, y1, x2, y2, vx, vy, isa, method); break;
    case 2: k = amount<2>(p, x1, y1, x2, y2, vx, vy, isa, method); break;
    case 3: k = amount<3>(p, x1, y1, x2, y2, vx, vy, isa, method); break;
    default: k = amount<4>(p, x1, y1, x2, y2, vx, vy, isa, method); break;
    }
    // Only sprites wider or taller than 2^30 pixels could need more steps
    // than an int holds.
    return k > INT_MAX ? INT_MAX : static_cast<int>(k);
}

}  // namespace

int check_pp_collision_amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2,
                              int vx, int vy) {
    return any_amount(spr1, spr2, x1, y1, x2, y2, vx, vy, best_isa(), AmountMethod::budgeted);
}

int check_pp_collision_amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2,
                              int vx, int vy, Isa isa) {
    return any_amount(spr1, spr2, x1, y1, x2, y2, vx, vy, isa, AmountMethod::budgeted);
}

int pp_collision_amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2, int vx,
                        int vy, AmountMethod method) {
    return any_amount(spr1, spr2, x1, y1, x2, y2, vx, vy, best_isa(), method);
}

}  // namespace kolumet::core
