// The contact layer's walks on AVX2: the mask scans and counts eight words
// a step; 8-bit bitmaps are counted as on SSE2 (layer_simd.h).
#include "kernels.h"

#if KOLUMET_X86_KERNELS
#include "layer_simd.h"

namespace kolumet::core::kernels {
namespace {

struct Avx2 {
    static int64_t scan_mask(const MaskRows &r, int64_t hi, int64_t lo) {
        return scan_mask_avx2(r, hi, lo);
    }
    static int collide_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx,
                            int64_t dy, int64_t w, int64_t h) {
        return collide_mask_avx2(m1, m2, dx, dy, w, h);
    }
    static void and_mask(const MaskRows &r, int64_t h, uint32_t *out, int64_t out_stride) {
        and_masks_avx2(r, h, out, out_stride);
    }
    static LayerNormal normal_mask(const MaskPlace &m) {
        return kernels::normal_mask(m, NormalRows256());
    }
    static int64_t scan_bitmap(const BitmapRows &r, int64_t hi, int64_t lo) {
        return scan_bitmap_avx2(r, hi, lo);
    }
    static int64_t count_mask(const MaskRows &r, int64_t h) { return count_masks_avx2(r, h); }
    static int64_t count_bitmap(const BitmapRows &r, int64_t h) {
        return r.bytes == 1 && r.width >= 16 ? count_bytes(r, h) : count_bitmap_rows(r, h);
    }
};

}  // namespace

const LayerKernels layer_avx2 = LayerOf<Avx2>::table;

}  // namespace kolumet::core::kernels
#endif
