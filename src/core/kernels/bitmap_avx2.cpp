#include "kernels.h"

#if KOLUMET_X86_KERNELS
namespace kolumet::core::kernels {

int64_t scan_bitmap_avx2(const BitmapRows &r, int64_t hi, int64_t lo) {
    return scan_bitmap_plain(r, hi, lo);
}

}  // namespace kolumet::core::kernels
#endif
