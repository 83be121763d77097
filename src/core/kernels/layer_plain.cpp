// The contact layer's walks in plain C++, over the plain row scans: the
// statement of each algorithm (layer.h) that the vector kernels run faster.
#include "kernels.h"
#include "layer.h"

namespace kolumet::core::kernels {
namespace {

struct Plain {
    static int64_t scan_mask(const MaskRows &r, int64_t hi, int64_t lo) {
        return scan_mask_plain(r, hi, lo);
    }
    static int collide_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx,
                            int64_t dy, int64_t w, int64_t h) {
        return collide_mask_plain(m1, m2, dx, dy, w, h);
    }
    static void and_mask(const MaskRows &r, int64_t h, uint32_t *out, int64_t out_stride) {
        kernels::and_mask(r, h, out, out_stride);
    }
    static LayerNormal normal_mask(const MaskPlace &m) {
        return kernels::normal_mask(m);
    }
    static int64_t scan_bitmap(const BitmapRows &r, int64_t hi, int64_t lo) {
        return scan_bitmap_plain(r, hi, lo);
    }
    static int64_t count_mask(const MaskRows &r, int64_t h) { return count_mask_words(r, h); }
    static int64_t count_bitmap(const BitmapRows &r, int64_t h) {
        return count_bitmap_rows(r, h);
    }
};

}  // namespace

const LayerKernels layer_plain = LayerOf<Plain>::table;

}  // namespace kolumet::core::kernels
