// The mask tools of the companion library, on the core's kernels: each
// takes the kernel to run, so that the tests run every one of them.
#ifndef KOLUMET_CORE_OPS_H
#define KOLUMET_CORE_OPS_H

#include <stdint.h>

#include "core.h"

namespace kolumet::core {

// The set bits of m.
int64_t mask_count(const LUMET_MASK *m, Isa isa);

// Every bit of m flipped, the bits past the width left 0.
void mask_invert(LUMET_MASK *m, Isa isa);

// src placed at (x, y) in dst's coordinates, clipped to dst, ORed into dst
// or (erase) cleared from it.  src may be dst.
void mask_draw(LUMET_MASK *dst, const LUMET_MASK *src, int x, int y, bool erase, Isa isa);

// Re-reads the columns [x0, x1) of rows [y0, y1) of bmp, a bitmap of m's
// size, into m: with the builder's rule, or when alpha is set, solid where
// the alpha byte (bits 24..31 of a 32-bit pixel) is above threshold.  The
// rectangle must lie inside m.  False, with nothing changed, for a bitmap
// whose rows are not read directly (the caller reads it through getpixel).
bool reread_rows(LUMET_MASK *m, BITMAP *bmp, int x0, int y0, int x1, int y1, bool alpha,
                 int threshold, Isa isa);

// A new mask of a 32-bit memory bitmap by its alpha channel, as above;
// null when memory runs out or when bmp is not such a bitmap.
LUMET_MASK *mask_from_alpha(BITMAP *bmp, int threshold, Isa isa);

}  // namespace kolumet::core

#endif
