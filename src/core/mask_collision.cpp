// Pixel-perfect tests on collision masks, 32 pixels per AND.  How the
// window's columns fall on the words of the two masks is drawn in
// kernels/kernels.h; the row scans themselves are the kernels there.
#include <limits.h>

#include "amount.h"
#include "core.h"
#include "dispatch.h"
#include "window.h"

namespace kolumet::core {
namespace {

KOLUMET_INLINE kernels::MaskRows mask_rows(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                           const Window &w) {
    return kernels::mask_rows(m1, m2, w.x.off1, w.x.off2, w.y.off1, w.y.off2, w.x.len);
}

// The rectangle test first, before anything else is computed, and the
// kernel chosen only once it passes; the kernel does the rest.  The test is
// rects_overlap's, worked out as the overlap window's width and height on
// the offset (dx, dy) of mask 2 from mask 1: with off1 = max(d, 0) and
// off2 = off1 - d, the window is min(size1 - off1, size2 - off2) wide, and
// it is above 0 exactly when both sizes are and the spans overlap.  One
// number per axis, compared once, and handed on in registers: the kernel
// starts from the window and reads no size again.
template <class Choose>
KOLUMET_INLINE int collide(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2,
                           Choose isa) {
    const int64_t dx = int64_t{x2} - x1;
    const int64_t off1x = dx > 0 ? dx : 0, off2x = off1x - dx;
    const int64_t w1 = m1->w - off1x, w2 = m2->w - off2x;
    const int64_t w = w1 < w2 ? w1 : w2;
    if (w <= 0)
        return 0;
    const int64_t dy = int64_t{y2} - y1;
    const int64_t off1y = dy > 0 ? dy : 0, off2y = off1y - dy;
    const int64_t h1 = m1->h - off1y, h2 = m2->h - off2y;
    const int64_t h = h1 < h2 ? h1 : h2;
    if (h <= 0)
        return 0;
    return collide_mask(m1, m2, dx, dy, w, h, isa());
}

}  // namespace

int check_ppmask_collision(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2) {
    return collide(m1, m2, x1, y1, x2, y2, best_isa);
}

int check_ppmask_collision(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2,
                           Isa isa) {
    return collide(m1, m2, x1, y1, x2, y2, [isa] { return isa; });
}

int64_t last_colliding_row(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2,
                           int64_t hi, int64_t lo, Isa isa) {
    const Window win = overlap_window(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h);
    return scan_mask(mask_rows(m1, m2, win), hi, lo, isa);
}

namespace {

KOLUMET_INLINE int amount(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2, int vx,
                          int vy, Isa isa, AmountMethod method) {
    if (vx == 0 && vy == 0)
        return check_ppmask_collision(m1, m2, x1, y1, x2, y2, isa) ? KO_NO_SEPARATION : 0;
    const kernels::MaskSteps steps{m1->block, m2->block, int64_t{m1->last_word} + 1,
                                   int64_t{m2->last_word} + 1, m1->w, m1->h, m2->w, m2->h,
                                   vx, vy};
    const int64_t k = count_colliding_steps(
        x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, vx, vy,
        [&steps, isa](kernels::CountState &st, int64_t budget) KOLUMET_INLINE_LAMBDA {
            return count_mask_steps(steps, st, budget, isa);
        },
        MaskLines{m1, m2}, method);
    return k > INT_MAX ? INT_MAX : static_cast<int>(k);
}

}  // namespace

int check_ppmask_collision_amount(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2,
                                  int y2, int vx, int vy) {
    return amount(m1, m2, x1, y1, x2, y2, vx, vy, best_isa(), AmountMethod::budgeted);
}

int check_ppmask_collision_amount(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2,
                                  int y2, int vx, int vy, Isa isa) {
    return amount(m1, m2, x1, y1, x2, y2, vx, vy, isa, AmountMethod::budgeted);
}

int ppmask_collision_amount(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2,
                            int vx, int vy, AmountMethod method) {
    return amount(m1, m2, x1, y1, x2, y2, vx, vy, best_isa(), method);
}

}  // namespace kolumet::core
