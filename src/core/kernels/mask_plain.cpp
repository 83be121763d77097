// The mask scan in plain C++: the statement of the algorithm that the
// vector kernels compute faster (the word walk is drawn in kernels.h).
#include "kernels.h"
#include "steps.h"

namespace kolumet::core::kernels {

int64_t scan_mask_plain(const MaskRows &r, int64_t hi, int64_t lo) {
    for (int64_t j = hi; j >= lo; --j)
        if (row_collides<0>(r, j))
            return j;
    return -1;
}

int count_mask_steps_plain(const MaskSteps &m, CountState &st, int64_t budget) {
    return mask_steps<0>(m, st, budget, scan_mask_plain, scan_mask_plain);
}

int collide_mask_plain(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx, int64_t dy,
                       int64_t w, int64_t h) {
    return scan_mask_plain(whole_window(m1, m2, dx, dy, w), h - 1, 0) >= 0 ? 1 : 0;
}

}  // namespace kolumet::core::kernels
