// The mask scan in plain C++: the statement of the algorithm that the
// vector kernels compute faster (the word walk is drawn in kernels.h).
#include "kernels.h"
#include "steps.h"

namespace kolumet::core::kernels {

int64_t scan_mask_plain(const MaskRows &r, int64_t hi, int64_t lo) {
    const int n = r.words, s = r.shift;
    for (int64_t j = hi; j >= lo; --j) {
        const uint32_t *a = r.a + j * r.a_stride;
        const uint32_t *b = r.b + j * r.b_stride;
        // (next >> 1) >> (31 - s) is next >> (32 - s), and 0 for s = 0.
        uint32_t acc = 0;
        for (int i = 0; i + 1 < n; ++i)
            acc |= a[i] & (b[i] << s | (b[i + 1] >> 1) >> (31 - s));
        const uint32_t next = r.tail ? b[n] : 0;
        acc |= a[n - 1] & (b[n - 1] << s | (next >> 1) >> (31 - s));
        if (acc)
            return j;
    }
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
