#include "kernels.h"

#if KOLUMET_X86_KERNELS
namespace kolumet::core::kernels {

int64_t scan_mask_sse2(const MaskRows &r, int64_t hi, int64_t lo) {
    return scan_mask_plain(r, hi, lo);
}

}  // namespace kolumet::core::kernels
#endif
