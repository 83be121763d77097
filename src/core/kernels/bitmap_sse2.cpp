// The bitmap scan on SSE2 registers, 16 bytes per step; the algorithm is in
// bitmap_simd.h.
#include "kernels.h"

#if KOLUMET_X86_KERNELS
#include "bitmap_simd.h"

namespace kolumet::core::kernels {

int64_t scan_bitmap_sse2(const BitmapRows &r, int64_t hi, int64_t lo) {
    switch (r.bytes) {
    case 1: return scan_lanes<V128, 1>(r, hi, lo);
    case 2: return scan_lanes<V128, 2>(r, hi, lo);
    case 3: return scan_rgb_sse2(r, hi, lo);
    default: return scan_lanes<V128, 4>(r, hi, lo);
    }
}

}  // namespace kolumet::core::kernels
#endif
