// Mask words from the rows with AVX2.  SSE2 has no byte shuffle, so its
// readers reverse the compare results with five steps before the movemask
// (mask words hold the leftmost pixel highest), and at depth 24 compare the
// 48 bytes of 16 pixels and regroup the byte matches by threes.  Here one
// shuffle reverses the bytes, one permute the 32-bit lanes, and at depth 24
// one shuffle per 128-bit lane moves 4 pixels into 32-bit lanes, last pixel
// first, for one 32-bit compare per lane:
//
//   bytes of pixels 0..3    r0 g0 b0 r1 g1 b1 r2 g2 b2 r3 g3 b3 . . . .
//   after the shuffle       [r3 g3 b3 0] [r2 g2 b2 0] [r1 g1 b1 0] [r0 g0 b0 0]
//
// Pixels 12..15 are loaded from byte 32 rather than 36, so that the 16
// bytes read end exactly at the group's last byte (byte 47): a row's last
// group reads nothing past the row.
#include "mask_words.h"

#if KOLUMET_X86_KERNELS
#include <immintrin.h>

namespace kolumet::core::kernels {
namespace {

inline __m256i load32(const unsigned char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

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

// 4 pixels per compare, the results packed into 16 bytes in pixel order
// and reversed like those of 1-byte pixels.  (Two 8-pixel compares need a
// permute across the halves of the register to come out in order, which
// made this reader 1.6x slower than the SSE2 one on AMD's Zen.)
struct Avx2Reader32 {
    static constexpr int bytes = 4;
    __m128i clear;
    uint32_t solid16(const unsigned char *p) const {
        const auto eq4 = [&](int k) { return _mm_cmpeq_epi32(load16(p + 16 * k), clear); };
        const __m128i lo = _mm_packs_epi32(eq4(0), eq4(1)), hi = _mm_packs_epi32(eq4(2), eq4(3));
        return Avx2Solid::of(_mm_packs_epi16(lo, hi));
    }
};

inline __m256i lanes(const unsigned char *lo, const unsigned char *hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(lo)), load16(hi), 1);
}

// Shuffle control for one lane whose 4 pixels start at byte o: 32-bit lane
// d takes pixel 3 - d, its fourth byte zero.
#define KOLUMET_PIXELS_REVERSED(o)                                                         \
    (o) + 9, (o) + 10, (o) + 11, -1, (o) + 6, (o) + 7, (o) + 8, -1, (o) + 3, (o) + 4, (o) + 5, \
        -1, (o) + 0, (o) + 1, (o) + 2, -1

struct Avx2Rgb24Reader {
    static constexpr int bytes = 3;
    __m256i clear;      // the mask colour in every 32-bit lane
    __m256i late, early;  // shuffles for pixels 15..8 and 7..0

    explicit Avx2Rgb24Reader(uint32_t c)
        : clear(_mm256_set1_epi32(static_cast<int>(c))),
          late(_mm256_setr_epi8(KOLUMET_PIXELS_REVERSED(4), KOLUMET_PIXELS_REVERSED(0))),
          early(_mm256_setr_epi8(KOLUMET_PIXELS_REVERSED(0), KOLUMET_PIXELS_REVERSED(0))) {}

    // Lane order puts pixel 15 in 32-bit lane 0 of the first vector and
    // pixel 0 in lane 7 of the second, so the two movemasks, second one
    // higher, hold pixel i at bit 15 - i.
    uint32_t solid16(const unsigned char *p) const {
        const __m256i hi = _mm256_shuffle_epi8(lanes(p + 32, p + 24), late);    // 15..8
        const __m256i lo = _mm256_shuffle_epi8(lanes(p + 12, p + 0), early);    // 7..0
        const auto clear8 = [this](__m256i v) {
            const __m256 eq = _mm256_castsi256_ps(_mm256_cmpeq_epi32(v, clear));
            return static_cast<uint32_t>(_mm256_movemask_ps(eq));
        };
        return ~(clear8(lo) << 8 | clear8(hi)) & 0xFFFFu;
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
