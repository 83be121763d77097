/*
 * Tells whether this CPU can run a given instruction set's kernels.
 */
#include "dispatch.h"

namespace kolumet::core {

bool isa_available(Isa isa) {
    switch (isa) {
    case Isa::plain: return true;
#if KOLUMET_X86_KERNELS
    case Isa::sse2:
#if defined(__x86_64__)
        return true;
#else
        return __builtin_cpu_supports("sse2");
#endif
    case Isa::avx2: return __builtin_cpu_supports("avx2");
#endif
    // Without x86 kernels, every value but plain ends here.
    default: return false;
    }
}

}  // namespace kolumet::core
