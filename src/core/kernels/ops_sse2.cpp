// The mask tools' word loops on SSE2 registers, 4 words a step.  SSE2 has
// no bit count, so the count adds the bits in each byte (the classic
// halving sums) and sums the bytes with psadbw.
#include "ops.h"

#if KOLUMET_X86_KERNELS
#include <emmintrin.h>

namespace kolumet::core::kernels {

namespace {

inline __m128i load(const uint32_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline void store(uint32_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// The bits of each byte of v, in that byte.
inline __m128i byte_counts(__m128i v) {
    const __m128i m1 = _mm_set1_epi8(0x55), m2 = _mm_set1_epi8(0x33), m4 = _mm_set1_epi8(0x0F);
    v = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 1), m1));
    v = _mm_add_epi8(_mm_and_si128(v, m2), _mm_and_si128(_mm_srli_epi16(v, 2), m2));
    return _mm_and_si128(_mm_add_epi8(v, _mm_srli_epi16(v, 4)), m4);
}

struct Invert {
    int operator()(uint32_t *w, int count) const {
        const __m128i ones = _mm_set1_epi32(-1);
        int i = 0;
        for (; i + 4 <= count; i += 4)
            store(w + i, _mm_xor_si128(load(w + i), ones));
        return i;
    }
};

// Each step loads the source words before it stores, so a mask drawn into
// itself from the right reads words before they are written.
//
// A run that does not end on a step ends with one that overlaps the step
// before it.  Its words are loaded and combined before the run's first
// store and stored after its last: loaded after a wider store that covers
// part of them, they would wait for it to reach the cache (the store
// buffer cannot forward them), which doubled the time of 9-word rows.
// Doing a word twice is harmless, each word's result depending only on its
// own old value and the source, but not when the source is the
// destination: then the last words go to the scalar loop.
template <bool Erase, bool Shifted>
struct Draw {
    int count, steps;
    bool tail;
    __m128i left, right;

    Draw(int n, int s, bool in_place)
        : count(n), steps(n > 0 ? n / 4 : 0), tail(n > 4 && n % 4 != 0 && !in_place),
          left(_mm_cvtsi32_si128(s)), right(_mm_cvtsi32_si128(32 - s)) {}

    __m128i at(const uint32_t *d, const uint32_t *from) const {
        const __m128i v = Shifted ? _mm_or_si128(_mm_sll_epi32(load(from), left),
                                                 _mm_srl_epi32(load(from + 1), right))
                                  : load(from);
        const __m128i o = load(d);
        return Erase ? _mm_andnot_si128(v, o) : _mm_or_si128(o, v);
    }

    int run(uint32_t *d, const uint32_t *from) const {
        if (steps == 0)
            return 0;
        const __m128i last = tail ? at(d + count - 4, from + count - 4) : _mm_setzero_si128();
        for (int k = 0; k < steps; ++k)
            store(d + 4 * k, at(d + 4 * k, from + 4 * k));
        if (!tail)
            return 4 * steps;
        store(d + count - 4, last);
        return count;
    }

    bool whole() const { return steps > 0 && (tail || count % 4 == 0); }

    void rows(uint32_t *d, const uint32_t *from, int64_t dst_stride, int64_t src_stride,
              int64_t n) const {
        for (int64_t j = 0; j < n; ++j, d += dst_stride, from += src_stride)
            run(d, from);
    }
};

// Four pixels' alphas compared in 32-bit lanes, each group turned last
// pixel first and packed down to bytes, last group first, so that the
// movemask holds pixel i at bit 15 - i.
struct Sse2Alpha {
    __m128i threshold;
    uint32_t solid16(const unsigned char *p) const {
        const auto gt4 = [&](int k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
            return _mm_shuffle_epi32(_mm_cmpgt_epi32(_mm_srli_epi32(v, 24), threshold), 0x1B);
        };
        const __m128i hi = _mm_packs_epi32(gt4(3), gt4(2)), lo = _mm_packs_epi32(gt4(1), gt4(0));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(hi, lo)));
    }
};

}  // namespace

int64_t count_words_sse2(const uint32_t *words, int64_t n) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    int64_t i = 0;
    // Four vectors' byte counts (at most 32 a byte) summed before psadbw.
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes =
            _mm_add_epi8(_mm_add_epi8(byte_counts(load(words + i)), byte_counts(load(words + i + 4))),
                         _mm_add_epi8(byte_counts(load(words + i + 8)),
                                      byte_counts(load(words + i + 12))));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, zero));
    }
    for (; i + 4 <= n; i += 4)
        sums = _mm_add_epi64(sums, _mm_sad_epu8(byte_counts(load(words + i)), zero));
    int64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), sums);
    int64_t total = lanes[0] + lanes[1];
    for (; i < n; ++i)
        total += popcount32(words[i]);
    return total;
}

void invert_rows_sse2(const RowWords &r) { invert_rows(r, Invert{}); }

void draw_rows_sse2(const DrawRows &r) { draw_rows<false, Draw>(r); }

void erase_rows_sse2(const DrawRows &r) { draw_rows<true, Draw>(r); }

void alpha_words_sse2(const AlphaRows &r) {
    alpha_rows(r, Sse2Alpha{_mm_set1_epi32(r.threshold)});
}

}  // namespace kolumet::core::kernels
#endif
