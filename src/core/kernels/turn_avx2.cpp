// Turned and stretched masks' source reads on AVX2, eight pixels a gather
// (turn.h).
#include "turn.h"

#if KOLUMET_X86_KERNELS
#include <immintrin.h>

namespace kolumet::core::kernels {

// Lane k holds pixel 7 - k, so that the sign mask's bit 7 is the first
// pixel, as the mask's bit order has it.  32 pixels make a word, which goes
// into the row at any bit offset; its second half is written only where it
// has pixels, so nothing past the row's last pixel is touched.
void turn_span_avx2(const TurnSpan &s) {
    const __m256i back = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i vdx = _mm256_set1_epi32(static_cast<int>(s.dx));
    const __m256i vdy = _mm256_set1_epi32(static_cast<int>(s.dy));
    __m256i x = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(s.sx)),
                                 _mm256_mullo_epi32(back, vdx));
    __m256i y = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(s.sy)),
                                 _mm256_mullo_epi32(back, vdy));
    const __m256i step_x = _mm256_slli_epi32(vdx, 3), step_y = _mm256_slli_epi32(vdy, 3);
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(s.stride));
    const __m256i low5 = _mm256_set1_epi32(31);
    const int *src = reinterpret_cast<const int *>(s.src);

    const auto eight = [&](__m256i valid) {
        const __m256i px = _mm256_srli_epi32(x, 16);
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(y, 16), stride),
                                            _mm256_srli_epi32(px, 5));
        __m256i w = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), src, at, valid, 4);
        w = _mm256_sllv_epi32(w, _mm256_and_si256(px, low5));
        x = _mm256_add_epi32(x, step_x);
        y = _mm256_add_epi32(y, step_y);
        return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(w)));
    };

    uint32_t *out = s.out + s.col / 32;
    const int shift = s.col % 32;
    const __m256i all = _mm256_set1_epi32(-1);
    for (int i = 0; i < s.n; i += 32) {
        uint32_t v = 0;
        for (int g = 0; g < 4; ++g) {
            const int left = s.n - i - 8 * g;
            if (left <= 0)
                break;
            // Pixel 7 - k of the group is there when 7 - k < left.
            const __m256i valid =
                left >= 8 ? all : _mm256_cmpgt_epi32(_mm256_set1_epi32(left), back);
            v |= eight(valid) << (24 - 8 * g);
        }
        out[0] |= v >> shift;
        if (shift && (v << (32 - shift)))
            out[1] |= v << (32 - shift);
        ++out;
    }
}

void pick_row_avx2(const PickRow &p) {
    const __m256i back = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i forward = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i low5 = _mm256_set1_epi32(31), all = _mm256_set1_epi32(-1);
    const int *src = reinterpret_cast<const int *>(p.src);
    uint32_t *out = p.out;
    for (int i = 0; i < p.n; i += 32) {
        uint32_t v = 0;
        for (int g = 0; g < 4; ++g) {
            const int at = i + 8 * g, left = p.n - at;
            if (left <= 0)
                break;
            // The last columns are loaded under a mask, which reads nothing
            // past the list.
            __m256i c, valid = all;
            if (left >= 8) {
                c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p.col + at));
            } else {
                c = _mm256_maskload_epi32(p.col + at,
                                          _mm256_cmpgt_epi32(_mm256_set1_epi32(left), forward));
                valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), back);
            }
            c = _mm256_permutevar8x32_epi32(c, back);
            __m256i w = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), src,
                                                    _mm256_srli_epi32(c, 5), valid, 4);
            w = _mm256_sllv_epi32(w, _mm256_and_si256(c, low5));
            v |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(w))) << (24 - 8 * g);
        }
        *out++ = v;
    }
}

}  // namespace kolumet::core::kernels
#endif
