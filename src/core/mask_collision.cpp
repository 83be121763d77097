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
// rects_overlap's, on the offset (dx, dy) of mask 2 from mask 1: the spans
// [x1, x1 + w1) and [x2, x2 + w2) overlap exactly when -w2 < dx < w1.  Two
// numbers in place of four keep the reject path in the argument registers,
// with nothing saved on the stack.
template <class Choose>
KOLUMET_INLINE int collide(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2,
                           Choose isa) {
    const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    // One size at a time, each compared once it is read.
    if (m1->w <= 0 || dx >= m1->w)
        return 0;
    if (m2->w <= 0 || dx <= -int64_t{m2->w})
        return 0;
    if (m1->h <= 0 || dy >= m1->h)
        return 0;
    if (m2->h <= 0 || dy <= -int64_t{m2->h})
        return 0;
    return collide_mask(m1, m2, dx, dy, isa());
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
    const int64_t k = count_colliding_steps(
        x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, vx, vy,
        [m1, m2, isa](const Window &w, int64_t hi, int64_t lo) KOLUMET_INLINE_LAMBDA {
            return scan_mask(mask_rows(m1, m2, w), hi, lo, isa);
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
