// The mask scan on SSE2 registers, 4 words per step; the algorithm is in
// mask_simd.h.
#include "kernels.h"

#if KOLUMET_X86_KERNELS
#include "mask_simd.h"
#include "steps.h"

namespace kolumet::core::kernels {

namespace {

// Asks flat about 1, 2, then 4; the first yes picks the flat_of instance built for that same
// number, and rows_any takes what all three refuse.
__attribute__((always_inline)) inline int64_t scan(const MaskRows &r, int64_t hi, int64_t lo) {
    // The 4 is the number of 32-bit words in a 128-bit register, so it has to agree with V128.
    if (flat(r, 1, 4, hi, lo))
        return flat_of<V128, 1>(r, hi, lo);
    if (flat(r, 2, 4, hi, lo))
        return flat_of<V128, 2>(r, hi, lo);
    if (flat(r, 4, 4, hi, lo))
        return flat_of<V128, 4>(r, hi, lo);
    return rows_any<V128>(r, hi, lo);
}

// Makes scan a type, which collide can take as a template argument and count_steps as an object.
struct Scan {
    __attribute__((always_inline)) int64_t operator()(const MaskRows &r, int64_t hi,
                                                      int64_t lo) const {
        return scan(r, hi, lo);
    }
};

}  // namespace

int64_t scan_mask_sse2(const MaskRows &r, int64_t hi, int64_t lo) {
    return scan(r, hi, lo);
}

int count_mask_steps_sse2(const MaskSteps &m, CountState &st, int64_t budget) {
    // Unlike Scan, this goes through the external function, whose inlining is not forced.
    auto rest = [](const MaskRows &r, int64_t hi, int64_t lo) { return scan_mask_sse2(r, hi, lo); };
    return count_steps(m, st, budget, Scan{}, rest);
}

int collide_mask_sse2(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx, int64_t dy,
                      int64_t w, int64_t h) {
    return collide<V128, Scan>(m1, m2, dx, dy, w, h);
}

}  // namespace kolumet::core::kernels
#endif
