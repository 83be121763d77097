// Calls of kolumet42.hpp that must not compile.  The test that builds this
// file defines one KOLUMET_MISUSE_* and expects the compiler to refuse the
// call as a deleted function; without a define the file compiles, so the
// refusal cannot come from anything else in it.
#include "kolumet42.hpp"

int misuse(const BITMAP *a, const BITMAP *b) {
#if defined(KOLUMET_MISUSE_BB_COLLIDES)
    // Six numbers: 0 would turn into two null bitmaps.
    return kolumet::bb_collides(0, 0, 10, 10, 5, 5);
#elif defined(KOLUMET_MISUSE_COLLIDES)
    return kolumet::collides(0, 0, 10, 10, 5, 5);
#else
    return kolumet::bb_collides(a, b, 0, 0, 10, 10) +
           kolumet::bb_collides(0, 0, 10, 10, 5, 5, 2, 2);
#endif
}
