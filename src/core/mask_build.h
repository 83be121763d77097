// The mask builder with a chosen kernel for reading the rows of memory
// bitmaps, for the tests; create_lumet_mask(bmp) picks the best the CPU
// has.  The kernel must be available (isa_available).
#ifndef KOLUMET_CORE_MASK_BUILD_H
#define KOLUMET_CORE_MASK_BUILD_H

#include "core.h"

namespace kolumet::core {

LUMET_MASK *create_lumet_mask(BITMAP *bmp, Isa isa);

}  // namespace kolumet::core

#endif
