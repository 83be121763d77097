// Building and releasing collision masks.
//
// A mask costs exactly two allocations: the header with its row table, and
// one block that holds the words of every row, row after row.
//
//     header allocation                 block allocation
//     +-----------+                     +----+----+----+----+----+----+
//     | h, w      |             rows[0]>| w0 | w1 | w2 | w0 | w1 | w2 | ...
//     | last_word |  (here 2)           +----+----+----+----+----+----+
//     | block ----+-------------------->^              ^ rows[1]
//     | rows[0..h-1]
//     +-----------+
//
// This is the only place in the library that allocates.
//
// The words come straight from the rows of a memory bitmap (or a sub-bitmap
// of one), where getpixel would only read the same row through a call per
// pixel: 16 pixels at a time are compared with the mask colour in vector
// registers, and the compare's movemask turns into mask bits.  Every other
// bitmap (video, system) is read through getpixel, its driver's own access.
#include <emmintrin.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core.h"
#include "window.h"

namespace kolumet::core {
namespace {

// a * b + c in size_t, or false when it does not fit.
bool size_of(size_t a, size_t b, size_t c, size_t *out) {
    if (b != 0 && a > (SIZE_MAX - c) / b)
        return false;
    *out = a * b + c;
    return true;
}

// ---------------------------------------------------------------- rows

// A memory bitmap's getpixel reads pixel x of row y at line[y] + x * bytes
// per pixel and answers it as a whole unsigned value: one byte at depth 8,
// 16 bits at 15 and 16 (the top bit of a 15-bit pixel included), three
// bytes at 24 and all 32 bits at 32 (the alpha byte included).  A pixel is
// transparent exactly when that value equals the mask colour.
template <int Bytes>
KOLUMET_INLINE uint32_t pixel_value(const unsigned char *row, int x) {
    const unsigned char *p = row + Bytes * x;
    if (Bytes == 1)
        return p[0];
    if (Bytes == 2) {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    if (Bytes == 3)
        return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

KOLUMET_INLINE __m128i load16(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// The mask colour laid out as 16 bytes of pixels.  At depth 24 a pixel's
// three bytes fall on every byte position in turn, so the 48 bytes of 16
// pixels are compared against three vectors, each the colour's bytes
// starting one byte further on: key[k] starts at byte (16k mod 3).
template <int Bytes>
struct Key {
    __m128i v[Bytes == 3 ? 3 : 1];

    explicit Key(uint32_t clear) {
        if constexpr (Bytes == 1) {
            v[0] = _mm_set1_epi8(static_cast<char>(clear));
        } else if constexpr (Bytes == 2) {
            v[0] = _mm_set1_epi16(static_cast<short>(clear));
        } else if constexpr (Bytes == 4) {
            v[0] = _mm_set1_epi32(static_cast<int>(clear));
        } else {
            unsigned char b[48];
            for (int i = 0; i < 48; ++i)
                b[i] = static_cast<unsigned char>(clear >> (8 * (i % 3)));
            for (int k = 0; k < 3; ++k)
                v[k] = load16(b + 16 * k);
        }
    }
};

// Reverses the 16 bytes, so that a movemask puts the first byte's bit at
// bit 15: a mask word's leftmost pixel is its most significant bit.
KOLUMET_INLINE __m128i reverse_bytes(__m128i v) {
    v = _mm_shuffle_epi32(v, 0x1B);                                      // dwords 3 2 1 0
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);         // words in dwords
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));     // bytes in words
}

// Depth 24: for 12 consecutive byte matches (4 pixels of 3 bytes, the
// first pixel's bytes lowest), the 4 solid bits, the first pixel highest.
// A constant table, in read-only data.
struct SolidOf12 {
    unsigned char bits[4096];
    constexpr SolidOf12() : bits() {
        for (int m = 0; m < 4096; ++m)
            for (int i = 0; i < 4; ++i)
                if (((m >> (3 * i)) & 7) != 7)
                    bits[m] = static_cast<unsigned char>(bits[m] | 8 >> i);
    }
};
constexpr SolidOf12 kSolidOf12;

// The solid pixels among the 16 at p, pixel i at bit 15 - i.
template <int Bytes>
KOLUMET_INLINE uint32_t solid16(const unsigned char *p, const Key<Bytes> &key) {
    __m128i eq;
    if constexpr (Bytes == 1) {
        eq = _mm_cmpeq_epi8(load16(p), key.v[0]);
    } else if constexpr (Bytes == 2) {
        const __m128i a = _mm_cmpeq_epi16(load16(p), key.v[0]);
        const __m128i b = _mm_cmpeq_epi16(load16(p + 16), key.v[0]);
        eq = _mm_packs_epi16(a, b);
    } else if constexpr (Bytes == 4) {
        // Packed last pixel first, so the bytes come out reversed already.
        const auto eq4 = [&](int k) {
            return _mm_shuffle_epi32(_mm_cmpeq_epi32(load16(p + 16 * k), key.v[0]), 0x1B);
        };
        const __m128i hi = _mm_packs_epi32(eq4(3), eq4(2)), lo = _mm_packs_epi32(eq4(1), eq4(0));
        return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(hi, lo))) & 0xFFFFu;
    } else {
        // Byte matches of the 48 bytes, byte k at bit k, read 4 pixels at a
        // time through the table.
        const auto bytes = [&](int k) {
            const __m128i e = _mm_cmpeq_epi8(load16(p + 16 * k), key.v[k]);
            return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(e)));
        };
        const uint64_t m = bytes(0) | bytes(1) << 16 | bytes(2) << 32;
        return static_cast<uint32_t>(kSolidOf12.bits[m & 0xFFF]) << 12 |
               static_cast<uint32_t>(kSolidOf12.bits[m >> 12 & 0xFFF]) << 8 |
               static_cast<uint32_t>(kSolidOf12.bits[m >> 24 & 0xFFF]) << 4 |
               kSolidOf12.bits[m >> 36 & 0xFFF];
    }
    return ~static_cast<uint32_t>(_mm_movemask_epi8(reverse_bytes(eq))) & 0xFFFFu;
}

// The solid pixels among n (1..16) pixels from x on, pixel x + i at bit
// 15 - i.  Only pixels below w are read: a group of fewer than 16 is read
// as the 16 that end exactly at pixel x + n - 1 = w - 1, overlapping its
// left neighbour, whose bits are shifted out.  Rows narrower than 16
// pixels are read pixel by pixel.
template <int Bytes>
KOLUMET_INLINE uint32_t solid_run(const unsigned char *row, int x, int n, int w, uint32_t clear,
                                  const Key<Bytes> &key) {
    if (w >= 16)
        return solid16<Bytes>(row + Bytes * (x + n - 16), key) << (16 - n) & 0xFFFFu;
    uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= static_cast<uint32_t>(pixel_value<Bytes>(row, x + i) != clear) << (15 - i);
    return bits;
}

template <int Bytes>
KOLUMET_NOINLINE void words_from_rows(LUMET_MASK *mask, BITMAP *bmp, uint32_t clear) {
    const Key<Bytes> key(clear);
    const int w = mask->w, full = w / 32, rest = w % 32;
    for (int j = 0; j < mask->h; ++j) {
        const unsigned char *row = bmp->line[j];
        uint32_t *out = mask->rows[j];
        for (int k = 0; k < full; ++k, row += 32 * Bytes)
            out[k] = solid16<Bytes>(row, key) << 16 | solid16<Bytes>(row + 16 * Bytes, key);
        if (rest == 0)
            continue;
        const int x = 32 * full;
        uint32_t bits = solid_run<Bytes>(bmp->line[j], x, rest < 16 ? rest : 16, w, clear, key)
                        << 16;
        if (rest > 16)
            bits |= solid_run<Bytes>(bmp->line[j], x + 16, rest - 16, w, clear, key);
        out[full] = bits;
    }
}

// Reads the rows directly when the bitmap lives in memory in one of the
// depths whose pixels can hold the mask colour; false leaves the mask to
// getpixel.
bool words_from_memory(LUMET_MASK *mask, BITMAP *bmp) {
    if (!is_memory_bitmap(bmp))
        return false;
    const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(bmp));
    const auto fits = [clear](uint32_t bits) { return (clear & ~bits) == 0; };
    switch (bitmap_color_depth(bmp)) {
    case 8:
        if (!fits(0xFFu))
            return false;
        words_from_rows<1>(mask, bmp, clear);
        return true;
    case 15:
    case 16:
        if (!fits(0xFFFFu))
            return false;
        words_from_rows<2>(mask, bmp, clear);
        return true;
    case 24:
        if (!fits(0xFFFFFFu))
            return false;
        words_from_rows<3>(mask, bmp, clear);
        return true;
    case 32:
        words_from_rows<4>(mask, bmp, clear);
        return true;
    default:
        return false;
    }
}

}  // namespace

LUMET_MASK *create_lumet_mask(BITMAP *bmp) {
    if (!bmp || bmp->w < 0 || bmp->h < 0)
        return nullptr;
    const int w = bmp->w;
    const int h = bmp->h;
    const int last_word = w / 32 - (w % 32 == 0 ? 1 : 0);
    const size_t row_words = static_cast<size_t>(last_word + 1);

    size_t header_bytes, block_words, block_bytes;
    if (!size_of(static_cast<size_t>(h), sizeof(uint32_t *), sizeof(LUMET_MASK), &header_bytes) ||
        !size_of(row_words, static_cast<size_t>(h), 0, &block_words) ||
        !size_of(block_words, sizeof(uint32_t), 0, &block_bytes))
        return nullptr;

    LUMET_MASK *mask = static_cast<LUMET_MASK *>(malloc(header_bytes));
    if (!mask)
        return nullptr;
    mask->h = h;
    mask->w = w;
    mask->last_word = last_word;
    mask->block = static_cast<uint32_t *>(malloc(block_bytes));
    if (!mask->block) {
        free(mask);
        return nullptr;
    }
    for (int j = 0; j < h; ++j)
        mask->rows[j] = mask->block + static_cast<size_t>(j) * row_words;
    if (words_from_memory(mask, bmp))
        return mask;

    // Only pixels x < w are visited, so the bits past the width stay 0 even
    // where the bitmap's memory goes on (a sub-bitmap of a wider parent).
    memset(mask->block, 0, block_bytes);
    const int clear = bitmap_mask_color(bmp);
    for (int j = 0; j < h; ++j) {
        uint32_t *row = mask->rows[j];
        for (int x = 0; x < w; ++x) {
            if (getpixel(bmp, x, j) != clear)
                row[x / 32] |= 0x80000000u >> (x % 32);
        }
    }
    return mask;
}

void destroy_lumet_mask(LUMET_MASK *mask) {
    if (!mask)
        return;
    free(mask->block);
    free(mask);
}

}  // namespace kolumet::core
