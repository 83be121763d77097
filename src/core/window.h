// Bounding-box test and overlap window shared by every pixel test.
//
// Positions are taken as int64_t: a position plus a size or a step can pass
// the int limits, and 64 bits hold every such sum exactly.  The push-out
// routines move their positions in the same type.
#ifndef KOLUMET_CORE_WINDOW_H
#define KOLUMET_CORE_WINDOW_H

#include <stdint.h>

// For the small helpers of the hot paths: passed through memory, their
// little structs stall the store-to-load forwarding of an early-out call.
// A row loop kept out of line is compiled, and vectorised, on its own
// instead of inside a caller short of registers.  The scans handed to the
// push-out count are inlined into its loop, as the tests' own scans are.
#if defined(__GNUC__)
#define KOLUMET_INLINE inline __attribute__((always_inline))
#define KOLUMET_INLINE_LAMBDA __attribute__((always_inline))
#define KOLUMET_NOINLINE __attribute__((noinline))
#else
#define KOLUMET_INLINE inline
#define KOLUMET_INLINE_LAMBDA
#define KOLUMET_NOINLINE
#endif

namespace kolumet::core {

// Bytes per pixel of a colour depth the pixel tests read, 0 for any other.
constexpr int bytes_per_pixel(int depth) {
    switch (depth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

// 1-D overlap of [p1, p1 + s1) and [p2, p2 + s2).
constexpr bool spans_overlap(int64_t p1, int64_t s1, int64_t p2, int64_t s2) {
    return p1 < p2 + s2 && p2 < p1 + s1;
}

// Half-open rectangles overlap when both are non-empty and their spans
// overlap on both axes.  The emptiness test matters only for a rectangle of
// no width or height that lies inside the other: the span comparisons alone
// would call that an overlap.
constexpr bool rects_overlap(int64_t x1, int64_t y1, int64_t w1, int64_t h1,
                             int64_t x2, int64_t y2, int64_t w2, int64_t h2) {
    return w1 > 0 && h1 > 0 && w2 > 0 && h2 > 0 && spans_overlap(x1, w1, x2, w2) &&
           spans_overlap(y1, h1, y2, h2);
}

// Where the overlap of two spans starts inside each sprite, and its length.
// At least one offset is 0.  Only meaningful once the spans overlap; the
// offsets are then smaller than the sizes, so they fit in an int.
struct Span {
    int off1;
    int off2;
    int len;
};

constexpr Span overlap_span(int64_t p1, int s1, int64_t p2, int s2) {
    const int off1 = p1 > p2 ? 0 : static_cast<int>(p2 - p1);
    const int off2 = p1 > p2 ? static_cast<int>(p1 - p2) : 0;
    const int len1 = s1 - off1;
    const int len2 = s2 - off2;
    return Span{off1, off2, len1 < len2 ? len1 : len2};
}

// The overlap window: offsets inside both sprites, width and height.
struct Window {
    Span x;
    Span y;
};

constexpr Window overlap_window(int64_t x1, int64_t y1, int w1, int h1,
                                int64_t x2, int64_t y2, int w2, int h2) {
    return Window{overlap_span(x1, w1, x2, w2), overlap_span(y1, h1, y2, h2)};
}

}  // namespace kolumet::core

#endif
