// The mask tools' word loops with AVX2, 8 words a step.  Every CPU with
// AVX2 also counts bits in one instruction (popcnt), whose 64-bit form
// runs several a cycle: the count is a loop of it over two words at a time,
// in four independent sums.
#include "ops.h"

#if KOLUMET_X86_KERNELS
#include <immintrin.h>

namespace kolumet::core::kernels {

namespace {

inline __m256i load(const uint32_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
inline void store(uint32_t *p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}
inline __m128i load4(const uint32_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline void store4(uint32_t *p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

struct Invert {
    int operator()(uint32_t *w, int count) const {
        const __m256i ones = _mm256_set1_epi32(-1);
        int i = 0;
        for (; i + 8 <= count; i += 8)
            store(w + i, _mm256_xor_si256(load(w + i), ones));
        return i;
    }
};

// As on SSE2, each step loads before it stores, and a run that does not
// end on a step ends with one that overlaps, combined before the run's
// stores (ops_sse2.cpp says why).  Runs of 4 to 7 words take 128-bit steps.
template <bool Erase, bool Shifted>
struct Draw {
    int count, steps8;
    bool step4, tail;  // one 128-bit step after the 256-bit ones; an overlapping last step
    __m128i left, right;

    Draw(int n, int s, bool in_place)
        : count(n), steps8(n >= 8 ? n / 8 : 0),
          step4(n >= 4 && n % 8 >= 4 && (n < 8 || in_place)),
          tail(n > 4 && n % (n >= 8 ? 8 : 4) != 0 && !in_place), left(_mm_cvtsi32_si128(s)),
          right(_mm_cvtsi32_si128(32 - s)) {}

    __m256i at8(const uint32_t *d, const uint32_t *from) const {
        const __m256i v = Shifted ? _mm256_or_si256(_mm256_sll_epi32(load(from), left),
                                                    _mm256_srl_epi32(load(from + 1), right))
                                  : load(from);
        const __m256i o = load(d);
        return Erase ? _mm256_andnot_si256(v, o) : _mm256_or_si256(o, v);
    }

    __m128i at4(const uint32_t *d, const uint32_t *from) const {
        const __m128i v = Shifted ? _mm_or_si128(_mm_sll_epi32(load4(from), left),
                                                 _mm_srl_epi32(load4(from + 1), right))
                                  : load4(from);
        const __m128i o = load4(d);
        return Erase ? _mm_andnot_si128(v, o) : _mm_or_si128(o, v);
    }

    int run(uint32_t *d, const uint32_t *from) const {
        if (steps8 == 0) {
            // 4 to 7 words: one 128-bit step, and one that overlaps it.
            if (!step4)
                return 0;
            const __m128i last = tail ? at4(d + count - 4, from + count - 4) : _mm_setzero_si128();
            store4(d, at4(d, from));
            if (!tail)
                return 4;
            store4(d + count - 4, last);
            return count;
        }
        const __m256i last = tail ? at8(d + count - 8, from + count - 8) : _mm256_setzero_si256();
        int i = 0;
        for (int k = 0; k < steps8; ++k, i += 8)
            store(d + i, at8(d + i, from + i));
        if (tail) {
            store(d + count - 8, last);
            return count;
        }
        if (step4) {
            store4(d + i, at4(d + i, from + i));
            i += 4;
        }
        return i;
    }

    bool whole() const { return steps8 > 0 && (tail || count % 8 == 0); }

    // Rows of 8k words, and rows that end on an overlapping step, each in
    // a loop of its own.
    void rows(uint32_t *d, const uint32_t *from, int64_t dst_stride, int64_t src_stride,
              int64_t n) const {
        if (!tail) {
            for (int64_t j = 0; j < n; ++j, d += dst_stride, from += src_stride)
                for (int i = 0; i < 8 * steps8; i += 8)
                    store(d + i, at8(d + i, from + i));
            return;
        }
        for (int64_t j = 0; j < n; ++j, d += dst_stride, from += src_stride) {
            const __m256i last = at8(d + count - 8, from + count - 8);
            for (int i = 0; i < 8 * steps8; i += 8)
                store(d + i, at8(d + i, from + i));
            store(d + count - 8, last);
        }
    }
};

// Four pixels' alphas compared in 32-bit lanes and packed down to 16
// bytes in pixel order; one shuffle reverses them, so that the movemask
// holds pixel i at bit 15 - i.  (8 pixels to a register would need a
// permute across the halves, which is slow on AMD's Zen; the mask
// builder's reader found the same.)
struct Avx2Alpha {
    __m128i threshold;
    uint32_t solid16(const unsigned char *p) const {
        const auto gt4 = [&](int k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
            return _mm_cmpgt_epi32(_mm_srli_epi32(v, 24), threshold);
        };
        const __m128i reversed =
            _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        const __m128i lo = _mm_packs_epi32(gt4(0), gt4(1)), hi = _mm_packs_epi32(gt4(2), gt4(3));
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_shuffle_epi8(_mm_packs_epi16(lo, hi), reversed)));
    }
};

// The bits of words k and k + 1.
__attribute__((target("popcnt"), always_inline)) inline uint64_t pair_count(const uint32_t *words,
                                                                           int64_t k) {
    uint64_t v;
    memcpy(&v, words + k, sizeof v);
    return static_cast<uint64_t>(__builtin_popcountll(v));
}

}  // namespace

__attribute__((target("popcnt"))) int64_t count_words_avx2(const uint32_t *words, int64_t n) {
    uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        s0 += pair_count(words, i);
        s1 += pair_count(words, i + 2);
        s2 += pair_count(words, i + 4);
        s3 += pair_count(words, i + 6);
    }
    for (; i + 2 <= n; i += 2)
        s0 += pair_count(words, i);
    if (i < n)
        s1 += static_cast<uint64_t>(__builtin_popcount(words[i]));
    return static_cast<int64_t>(s0 + s1 + s2 + s3);
}

void invert_rows_avx2(const RowWords &r) { invert_rows(r, Invert{}); }

void draw_rows_avx2(const DrawRows &r) { draw_rows<false, Draw>(r); }

void erase_rows_avx2(const DrawRows &r) { draw_rows<true, Draw>(r); }

void alpha_words_avx2(const AlphaRows &r) {
    alpha_rows(r, Avx2Alpha{_mm_set1_epi32(r.threshold)});
}

}  // namespace kolumet::core::kernels
#endif
