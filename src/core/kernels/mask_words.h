// Mask words straight from the rows of a bitmap in memory: the row loop of
// the builder, shared by the builder (mask.cpp) and its AVX2 reader
// (mask_words_avx2.cpp).  Everything here but the entry point has internal
// linkage, for the reason given in kernels.h.
//
// A reader gives the solid pixels among 16 consecutive ones, the first in
// bit 15: a mask word's leftmost pixel is its most significant bit, so a
// word is two such groups, the first one shifted up by 16.
//
//   pixels   | 0 .. 15 | 16 .. 31 |
//   word     | bits 31 .. 16 | bits 15 .. 0 |
#ifndef KOLUMET_CORE_KERNELS_MASK_WORDS_H
#define KOLUMET_CORE_KERNELS_MASK_WORDS_H

#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernels.h"

namespace kolumet::core::kernels {

// A bitmap's rows as the builder reads them.  clear is the mask colour; it
// fits in a pixel of the depth's width.
struct PixelRows {
    unsigned char *const *line;
    int w, h;
    uint32_t clear;
};

// Pixels of 1, 2, 3 or 4 bytes with AVX2; block holds h rows of
// ceil(w / 32) words.
void mask_words_avx2(const PixelRows &rows, int bytes, uint32_t *block);

namespace {

// A pixel as a memory bitmap's getpixel answers it: the whole unsigned value
// of its 1, 2, 3 or 4 bytes, little-endian, so the top bit of a 15-bit
// pixel and the alpha byte of a 32-bit one count.  A pixel is transparent
// exactly when that value equals the mask colour.
template <int Bytes>
inline uint32_t pixel_value(const unsigned char *row, int x) {
    const unsigned char *p = row + Bytes * x;
    if (Bytes == 3)
        return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    uint32_t v = 0;
    memcpy(&v, p, Bytes);  // little-endian
    return v;
}

// The solid pixels among n (1..16) pixels from x on, pixel x + i at bit
// 15 - i.  Only pixels below w are read: a group of fewer than 16 is read as
// the 16 that end exactly at pixel x + n - 1 = w - 1, overlapping the group
// before it, whose bits are shifted out.  Rows narrower than 16 pixels are
// read pixel by pixel.
template <class Reader>
inline uint32_t solid_run(const Reader &reader, const unsigned char *row, int x, int n, int w,
                          uint32_t clear) {
    constexpr int B = Reader::bytes;
    if (w >= 16)
        return reader.solid16(row + B * (x + n - 16)) << (16 - n) & 0xFFFFu;
    uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= static_cast<uint32_t>(pixel_value<B>(row, x + i) != clear) << (15 - i);
    return bits;
}

// Every word of every row: whole words in one loop, then the row's last,
// partial word, whose bits past w stay 0.
template <class Reader>
inline void words_from_rows(const PixelRows &rows, uint32_t *block, const Reader &reader) {
    constexpr int B = Reader::bytes;
    const int w = rows.w, full = w / 32, rest = w % 32;
    uint32_t *out = block;
    for (int j = 0; j < rows.h; ++j) {
        const unsigned char *row = rows.line[j];
        for (int k = 0; k < full; ++k)
            out[k] = reader.solid16(row + B * 32 * k) << 16 |
                     reader.solid16(row + B * (32 * k + 16));
        if (rest != 0) {
            const int x = 32 * full;
            uint32_t bits = solid_run(reader, row, x, rest < 16 ? rest : 16, w, rows.clear)
                            << 16;
            if (rest > 16)
                bits |= solid_run(reader, row, x + 16, rest - 16, w, rows.clear);
            out[full] = bits;
        }
        out += full + (rest != 0);
    }
}

// The reader without vectors: 16 compares.
template <int Bytes>
struct PlainReader {
    static constexpr int bytes = Bytes;
    uint32_t clear;
    uint32_t solid16(const unsigned char *p) const {
        uint32_t bits = 0;
        for (int i = 0; i < 16; ++i)
            bits |= static_cast<uint32_t>(pixel_value<Bytes>(p, i) != clear) << (15 - i);
        return bits;
    }
};

#if defined(__SSE2__)

inline __m128i load16(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// At 1 and 2 bytes per pixel, 16 compare results packed into bytes, pixel i
// in byte i; Solid::of turns them into the solid bits, the first pixel in
// bit 15 (the instruction sets reverse bytes differently).
template <class Solid>
struct Reader8 {
    static constexpr int bytes = 1;
    __m128i clear;
    uint32_t solid16(const unsigned char *p) const {
        return Solid::of(_mm_cmpeq_epi8(load16(p), clear));
    }
};

template <class Solid>
struct Reader16 {
    static constexpr int bytes = 2;
    __m128i clear;
    uint32_t solid16(const unsigned char *p) const {
        const __m128i a = _mm_cmpeq_epi16(load16(p), clear);
        const __m128i b = _mm_cmpeq_epi16(load16(p + 16), clear);
        return Solid::of(_mm_packs_epi16(a, b));
    }
};

#endif

}  // namespace
}  // namespace kolumet::core::kernels

#endif
