// Mask words from the rows with AVX2.  SSE2 has no byte shuffle, so its
// readers reverse the compare results with five steps before the movemask
// (mask words hold the leftmost pixel highest), and at depth 24 compare the
// 48 bytes of 16 pixels and regroup the byte matches by threes.  Here one
// shuffle reverses the bytes (at depth 32 after packing the compares down
// to bytes), and at depth 24 one shuffle per 16 bytes moves 4 pixels into
// 32-bit lanes, last pixel first, for one 32-bit compare per lane:
//
//   bytes of pixels 0..3    r0 g0 b0 r1 g1 b1 r2 g2 b2 r3 g3 b3 . . . .
//   after the shuffle       [r3 g3 b3 0] [r2 g2 b2 0] [r1 g1 b1 0] [r0 g0 b0 0]
//
// Pixels 12..15 are loaded from byte 32 rather than 36, so that the 16
// bytes read end exactly at the group's last byte (byte 47): a row's last
// group reads nothing past the row.
//
// The compares at depths 24 and 32 are 4 pixels wide and packed down to
// bytes.  With 8 pixels to a register, the halves must be joined or
// permuted across (slow on AMD's Zen): the readers took 1.15x and 2x as
// long.
#include "mask_words.h"

#if KOLUMET_X86_KERNELS
#include <immintrin.h>

namespace kolumet::core::kernels {
namespace {

// The 16 bytes reversed in one shuffle, so that a movemask puts the first
// byte's bit at bit 15.
struct Avx2Solid {
    static uint32_t of(__m128i eq) {
        const __m128i reversed =
            _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_shuffle_epi8(eq, reversed))) &
               0xFFFFu;
    }
};
using Avx2Reader8 = Reader8<Avx2Solid>;
using Avx2Reader16 = Reader16<Avx2Solid>;

// The compares packed into 16 bytes in pixel order, and reversed like
// those of 1-byte pixels.
struct Avx2Reader32 {
    static constexpr int bytes = 4;
    __m128i clear;
    uint32_t solid16(const unsigned char *p) const {
        const auto eq4 = [&](int k) { return _mm_cmpeq_epi32(load16(p + 16 * k), clear); };
        const __m128i lo = _mm_packs_epi32(eq4(0), eq4(1)), hi = _mm_packs_epi32(eq4(2), eq4(3));
        return Avx2Solid::of(_mm_packs_epi16(lo, hi));
    }
};

// Shuffle control for one lane whose 4 pixels start at byte o: 32-bit lane
// d takes pixel 3 - d, its fourth byte zero.
#define KOLUMET_PIXELS_REVERSED(o)                                                         \
    (o) + 9, (o) + 10, (o) + 11, -1, (o) + 6, (o) + 7, (o) + 8, -1, (o) + 3, (o) + 4, (o) + 5, \
        -1, (o) + 0, (o) + 1, (o) + 2, -1

struct Avx2Rgb24Reader {
    static constexpr int bytes = 3;
    __m128i clear;        // the mask colour in every 32-bit lane
    __m128i first, last;  // shuffles for 4 pixels from byte 0 and from byte 4

    explicit Avx2Rgb24Reader(uint32_t c)
        : clear(_mm_set1_epi32(static_cast<int>(c))),
          first(_mm_setr_epi8(KOLUMET_PIXELS_REVERSED(0))),
          last(_mm_setr_epi8(KOLUMET_PIXELS_REVERSED(4))) {}

    // Each group of 4 pixels compared last pixel first; the groups packed
    // down to bytes, last group first, put pixel i at byte 15 - i, so the
    // movemask holds it at bit 15 - i.
    uint32_t solid16(const unsigned char *p) const {
        const auto eq4 = [this](const unsigned char *q, __m128i spread) {
            return _mm_cmpeq_epi32(_mm_shuffle_epi8(load16(q), spread), clear);
        };
        const __m128i hi = _mm_packs_epi32(eq4(p + 32, last), eq4(p + 24, first));  // 15..8
        const __m128i lo = _mm_packs_epi32(eq4(p + 12, first), eq4(p, first));      // 7..0
        return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(hi, lo))) & 0xFFFFu;
    }
};

#undef KOLUMET_PIXELS_REVERSED

}  // namespace

void mask_words_avx2(const PixelRows &rows, int bytes, uint32_t *block) {
    const uint32_t c = rows.clear;
    switch (bytes) {
    case 1:
        return words_from_rows(rows, block, Avx2Reader8{_mm_set1_epi8(static_cast<char>(c))});
    case 2:
        return words_from_rows(rows, block, Avx2Reader16{_mm_set1_epi16(static_cast<short>(c))});
    case 3: return words_from_rows(rows, block, Avx2Rgb24Reader(c));
    default:
        return words_from_rows(rows, block, Avx2Reader32{_mm_set1_epi32(static_cast<int>(c))});
    }
}

}  // namespace kolumet::core::kernels
#endif
