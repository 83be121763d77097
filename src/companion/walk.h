// Small helpers of the companion library's own files: bit positions in a
// mask word and the pixel widths the bitmap tests read.  The walks of an
// overlap window are the layer's kernels (src/core/kernels/layer.h).
#ifndef KOLUMET_COMPANION_WALK_H
#define KOLUMET_COMPANION_WALK_H

#include <allegro.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kolumet42x.h"
#include "window.h"

// Everything here has internal linkage, so that no file's copy of a helper
// stands in for another's.
#define KOX_FN static inline
#if defined(__GNUC__)
#define KOX__ALWAYS_INLINE static inline __attribute__((always_inline))
#else
#define KOX__ALWAYS_INLINE static inline
#endif

/* 1 when the pixel tests read this pair: one supported depth for both. */
KOX_FN int kox__compatible(const BITMAP *spr1, const BITMAP *spr2) {
    if (!spr1 || !spr2)
        return 0;
    return bitmap_color_depth((BITMAP *)spr1) == bitmap_color_depth((BITMAP *)spr2) &&
           kolumet::core::bytes_per_pixel(bitmap_color_depth((BITMAP *)spr1)) != 0;
}

KOX__ALWAYS_INLINE int kox__leading_zeros(uint32_t v) { /* v != 0 */
#if defined(__GNUC__)
    return __builtin_clz(v);
#else
    int n = 0;
    while (!(v & 0x80000000u))
        v <<= 1, ++n;
    return n;
#endif
}

KOX__ALWAYS_INLINE int kox__trailing_zeros(uint32_t v) { /* v != 0 */
#if defined(__GNUC__)
    return __builtin_ctz(v);
#else
    int n = 0;
    while (!(v & 1u))
        v >>= 1, ++n;
    return n;
#endif
}

#endif
