// Reading a turned or stretched sprite's source pixels along one
// destination row: the loops of those masks that run per pixel.
//
// Allegro's rotation reads, for destination pixel i of a row, the source
// pixel ((sx + i*dx) >> 16, (sy + i*dy) >> 16), the sums wrapping as 32-bit
// ints do.  A kernel sets destination bit col + i of the row to that source
// pixel's bit; the caller has cleared the row, and Allegro's own trimming of
// the row's ends keeps every point inside the source.
#ifndef KOLUMET_CORE_KERNELS_TURN_H
#define KOLUMET_CORE_KERNELS_TURN_H

#include <stdint.h>

#include "kernels.h"

namespace kolumet::core::kernels {

struct TurnSpan {
    const uint32_t *src;  // the source's block: row j starts at src + j * stride
    int64_t stride;
    uint32_t *out;        // the destination row's word 0
    int col;              // the first destination column
    int n;                // pixels, at least 1
    uint32_t sx, sy;      // 16.16 source point of the first pixel
    uint32_t dx, dy;      // and the step from one pixel to the next
};

void turn_span_plain(const TurnSpan &s);
#if KOLUMET_X86_KERNELS
// Eight pixels a step: the eight source words gathered, each shifted so that
// its pixel's bit is the sign bit, and the signs taken as eight mask bits.
void turn_span_avx2(const TurnSpan &s);
#endif

// A stretched row: destination pixel i is source pixel col[i] of the row.
// The destination row is written whole, from word 0, bits past n clear.
struct PickRow {
    const uint32_t *src;  // the source row's word 0
    const int32_t *col;   // n source columns
    int n;                // at least 1
    uint32_t *out;
};

void pick_row_plain(const PickRow &p);
#if KOLUMET_X86_KERNELS
// Gathered eight at a time, as in turn_span_avx2.
void pick_row_avx2(const PickRow &p);
#endif

}  // namespace kolumet::core::kernels

#endif
