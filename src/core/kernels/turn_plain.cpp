// Turned and stretched masks' source reads, one pixel at a time (turn.h).
#include "turn.h"

namespace kolumet::core::kernels {

void turn_span_plain(const TurnSpan &s) {
    uint32_t *out = s.out + s.col / 32;
    int bit = s.col % 32;
    uint32_t acc = 0, sx = s.sx, sy = s.sy;
    for (int n = s.n; n > 0; --n) {
        const uint32_t px = sx >> 16;
        // Brings the pixel's bit up to bit 31: px = 37 reads word 1 of the row and shifts it left
        // by 5.
        const uint32_t v = s.src[(sy >> 16) * s.stride + (px >> 5)] << (px & 31);
        acc |= (v & 0x80000000u) >> bit;
        sx += s.dx;
        sy += s.dy;
        if (++bit == 32) {
            *out++ |= acc;
            acc = 0;
            bit = 0;
        }
    }
    // When bit is 0 nothing is pending, and out may already point past the row's last word.
    if (bit)
        *out |= acc;
}

void pick_row_plain(const PickRow &p) {
    uint32_t *out = p.out, acc = 0;
    int bit = 0;
    for (int i = 0; i < p.n; ++i) {
        const uint32_t c = static_cast<uint32_t>(p.col[i]);
        // Column 70 is word 2 shifted by 6; its top bit then drops to place bit of acc.
        acc |= ((p.src[c >> 5] << (c & 31)) & 0x80000000u) >> bit;
        if (++bit == 32) {
            *out++ = acc;
            acc = 0;
            bit = 0;
        }
    }
    // With n = 40 this stores 8 pixels above 24 zero bits.
    if (bit)
        *out = acc;
}

}  // namespace kolumet::core::kernels
