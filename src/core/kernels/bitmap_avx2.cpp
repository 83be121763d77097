// The bitmap scan on AVX2 registers, 32 bytes per step, with byte shuffles
// for 3-byte pixels; the algorithm is in bitmap_simd.h.
#include "kernels.h"

#if KOLUMET_X86_KERNELS
#include "bitmap_simd.h"

namespace kolumet::core::kernels {

int64_t scan_bitmap_avx2(const BitmapRows &r, int64_t hi, int64_t lo) {
    switch (r.bytes) {
    case 1: return scan_lanes<V256, 1>(r, hi, lo);
    case 2: return scan_lanes<V256, 2>(r, hi, lo);
    case 3: return scan_rgb_avx2(r, hi, lo);
    default: return scan_lanes<V256, 4>(r, hi, lo);
    }
}

}  // namespace kolumet::core::kernels
#endif
