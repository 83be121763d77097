// The mask scan on AVX2 registers, 8 words per step, with SSE-width steps
// for windows too small for them; the algorithm is in mask_simd.h.
#include "kernels.h"

#if KOLUMET_X86_KERNELS
#include "mask_simd.h"
#include "steps.h"

namespace kolumet::core::kernels {

namespace {

__attribute__((always_inline)) inline int64_t scan(const MaskRows &r, int64_t hi, int64_t lo) {
    switch (r.a_stride) {
    case 1:
        if (flat(r, 1, 8, hi, lo))
            return flat_of<V256, 1>(r, hi, lo);
        if (flat(r, 1, 4, hi, lo))
            return flat_of<V128, 1>(r, hi, lo);
        break;
    case 2:
        if (flat(r, 2, 8, hi, lo))
            return flat_of<V256, 2>(r, hi, lo);
        if (flat(r, 2, 4, hi, lo))
            return flat_of<V128, 2>(r, hi, lo);
        break;
    case 4:
        if (flat(r, 4, 8, hi, lo))
            return flat_of<V256, 4>(r, hi, lo);
        if (flat(r, 4, 4, hi, lo))
            return flat_of<V128, 4>(r, hi, lo);
        break;
    case 8:
        if (flat(r, 8, 8, hi, lo))
            return flat_of<V256, 8>(r, hi, lo);
        break;
    }
    // Shifted rows of 8 words or more take whole 256-bit steps: on the Zen
    // CPU this was measured on, steps of half the width ran 1.3 to 1.5 times
    // as long on rows of 16 to 32 words, whose loads are its limit.
    return rows_any<V256>(r, hi, lo);
}

struct Scan {
    __attribute__((always_inline)) int64_t operator()(const MaskRows &r, int64_t hi,
                                                      int64_t lo) const {
        return scan(r, hi, lo);
    }
};

}  // namespace

int64_t scan_mask_avx2(const MaskRows &r, int64_t hi, int64_t lo) {
    return scan(r, hi, lo);
}

int count_mask_steps_avx2(const MaskSteps &m, CountState &st, int64_t budget) {
    auto rest = [](const MaskRows &r, int64_t hi, int64_t lo) { return scan_mask_avx2(r, hi, lo); };
    return count_steps(m, st, budget, Scan{}, rest);
}

int collide_mask_avx2(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx, int64_t dy,
                      int64_t w, int64_t h) {
    return collide<V256, Scan>(m1, m2, dx, dy, w, h);
}

}  // namespace kolumet::core::kernels
#endif
