// The vector registers the kernels use, as small classes with the same
// members, so that one algorithm serves every register width.  Lanes are
// 32-bit words, lane 0 at the lowest address.  Included only by kernel
// files; everything here has internal linkage (see kernels.h).
#ifndef KOLUMET_CORE_KERNELS_VECTORS_H
#define KOLUMET_CORE_KERNELS_VECTORS_H

#include <emmintrin.h>
#include <stdint.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace kolumet::core::kernels {
namespace {

// Shift counts for B's words: left by s, and right by 32 - s for the bits
// the next word brings in (a count of 32 gives 0, so s = 0 needs no case).
//
// Both are plain shifts.  A multiply by 2^s gives the same left shift, but
// on the Zen 2 CPU these kernels were measured on, vpmulld goes down the
// shifter's own pipe (a multiply and a shift take two cycles a pair, as two
// shifts do), so it saves no time there, and it takes longer to answer.
struct Shift {
    __m128i left;
    __m128i right;
    explicit Shift(int s) : left(_mm_cvtsi32_si128(s)), right(_mm_cvtsi32_si128(32 - s)) {}
};

struct V128 {
    using T = __m128i;
    static constexpr int lanes = 4;
    static constexpr bool variable_shifts = false;

    static T load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }
    static T zero() { return _mm_setzero_si128(); }
    static T ones() { return _mm_set1_epi32(-1); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    static T shl(T v, __m128i n) { return _mm_sll_epi32(v, n); }
    static T shl64(T v, __m128i n) { return _mm_sll_epi64(v, n); }
    // The two words of every 64-bit lane swapped.
    static T swap64(T v) { return _mm_shuffle_epi32(v, 0xB1); }
    static T shr(T v, __m128i n) { return _mm_srl_epi32(v, n); }
    static bool any(T v) { return _mm_movemask_epi8(_mm_cmpeq_epi32(v, zero())) != 0xFFFF; }
    // One bit for each non-zero lane.
    static unsigned lanes_set(T v) {
        return ~static_cast<unsigned>(
                   _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, zero())))) &
               0xFu;
    }
    // Every lane takes the next lane of its slot of P lanes; the last lane
    // of each slot gets 0.
    template <int P>
    static T next_in_slot(T v) {
        static_assert(P == 1 || P == 2 || P == 4, "slots of 1, 2 or 4 lanes");
        if constexpr (P == 1)
            return zero();
        else if constexpr (P == 2)
            return _mm_srli_epi64(v, 32);
        else
            return _mm_srli_si128(v, 4);
    }
    // Every lane takes the lane C on in its slot of P lanes, 0 past the
    // slot's end: a row of P words moved down to start at its word C.
    template <int P, int C>
    static T slot_down(T v) {
        static_assert((P == 2 && C == 1) || (P == 4 && C >= 1 && C <= 3), "a word inside a slot");
        if constexpr (P == 2)
            return _mm_srli_epi64(v, 32);
        else
            return _mm_srli_si128(v, 4 * C);
    }
    // The lower (upper) 64 bits of each 128-bit half of a, then those of b.
    static T low64s(T a, T b) { return _mm_unpacklo_epi64(a, b); }
    static T high64s(T a, T b) { return _mm_unpackhi_epi64(a, b); }
    // All ones but the last lane.
    static T last_lane_clear() { return _mm_setr_epi32(-1, -1, -1, 0); }
    // v with its last lane, which must be 0, set to x.
    static T with_last(T v, uint32_t x) {
        return or_(v, _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(x)), 12));
    }
    // All ones in the lanes whose place in their slot of P lanes is below n.
    static T slot_mask(int p, int n) {
        const T place = _mm_and_si128(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(p - 1));
        return _mm_cmpgt_epi32(_mm_set1_epi32(n), place);
    }
    static T cmpeq(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    static T cmpgt(T a, T b) { return _mm_cmpgt_epi32(a, b); }
    static T set1(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
    static T andnot(T a, T b) { return _mm_andnot_si128(a, b); }
};

#if defined(__AVX2__)
struct V256 {
    using T = __m256i;
    static constexpr int lanes = 8;
    // Shifts by a count for each lane, which leave 0 for counts of 32 on.
    static constexpr bool variable_shifts = true;
    static T shrv(T v, T n) { return _mm256_srlv_epi32(v, n); }

    static T load(const void *p) { return _mm256_loadu_si256(static_cast<const __m256i *>(p)); }
    static T zero() { return _mm256_setzero_si256(); }
    static T ones() { return _mm256_set1_epi32(-1); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T or_(T a, T b) { return _mm256_or_si256(a, b); }
    static T shl(T v, __m128i n) { return _mm256_sll_epi32(v, n); }
    static T shl64(T v, __m128i n) { return _mm256_sll_epi64(v, n); }
    static T swap64(T v) { return _mm256_shuffle_epi32(v, 0xB1); }
    static T shr(T v, __m128i n) { return _mm256_srl_epi32(v, n); }
    static bool any(T v) { return !_mm256_testz_si256(v, v); }
    static unsigned lanes_set(T v) {
        return ~static_cast<unsigned>(
                   _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, zero())))) &
               0xFFu;
    }
    template <int P>
    static T next_in_slot(T v) {
        static_assert(P == 1 || P == 2 || P == 4 || P == 8, "slots of 1, 2, 4 or 8 lanes");
        if constexpr (P == 1)
            return zero();
        else if constexpr (P == 2)
            return _mm256_srli_epi64(v, 32);
        else if constexpr (P == 4)
            return _mm256_srli_si256(v, 4);  // byte shifts stay in each 128-bit half
        else  // the upper half brought down, then both halves joined one lane on
            return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 4);
    }
    template <int P, int C>
    static T slot_down(T v) {
        static_assert((P == 2 && C == 1) || (P == 4 && C >= 1 && C <= 3), "a word inside a slot");
        if constexpr (P == 2)
            return _mm256_srli_epi64(v, 32);
        else
            return _mm256_srli_si256(v, 4 * C);
    }
    static T low64s(T a, T b) { return _mm256_unpacklo_epi64(a, b); }
    static T high64s(T a, T b) { return _mm256_unpackhi_epi64(a, b); }
    static T last_lane_clear() { return _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0); }
    static T with_last(T v, uint32_t x) {
        return _mm256_blend_epi32(v, _mm256_set1_epi32(static_cast<int>(x)), 0x80);
    }
    static T slot_mask(int p, int n) {
        const T place =
            _mm256_and_si256(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(p - 1));
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), place);
    }
    static T cmpeq(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static T cmpgt(T a, T b) { return _mm256_cmpgt_epi32(a, b); }
    static T set1(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    static T andnot(T a, T b) { return _mm256_andnot_si256(a, b); }
};
#endif

}  // namespace
}  // namespace kolumet::core::kernels

#endif
