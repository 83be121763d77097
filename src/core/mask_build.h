// The mask builder with a chosen kernel for reading the rows of memory
// bitmaps, for the tests; create_lumet_mask(bmp) picks the best the CPU
// has.  The kernel must be available (isa_available).
#ifndef KOLUMET_CORE_MASK_BUILD_H
#define KOLUMET_CORE_MASK_BUILD_H

#include "core.h"

namespace kolumet::core {

LUMET_MASK *create_lumet_mask(BITMAP *bmp, Isa isa);

// The words of w pixels of row y from column x of a memory bitmap, read as
// the builder reads them, into ceil(w / 32) words at out (the bits past w
// 0); false, with nothing written, for a bitmap the builder reads through
// getpixel.  The pixels must lie inside the bitmap.
bool row_words(BITMAP *bmp, int x, int y, int w, uint32_t *out, Isa isa);

}  // namespace kolumet::core

#endif
