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
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dispatch.h"
#include "kernels/mask_words.h"
#include "mask_build.h"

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

// The SSE2 readers (kernels/mask_words.h says what a reader gives).  SSE2
// is part of every x86-64 CPU; a 32-bit x86 build without it reads the rows
// with PlainReader.
#if defined(__SSE2__)

using kernels::load16;

// Reverses the 16 bytes, so that a movemask puts the first byte's bit at
// bit 15.
KOLUMET_INLINE __m128i reverse_bytes(__m128i v) {
    v = _mm_shuffle_epi32(v, 0x1B);                                   // dwords 3 2 1 0
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);      // words in dwords
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));  // bytes in words
}

struct Sse2Solid {
    static uint32_t of(__m128i eq) {
        return ~static_cast<uint32_t>(_mm_movemask_epi8(reverse_bytes(eq))) & 0xFFFFu;
    }
};
using Sse2Reader8 = kernels::Reader8<Sse2Solid>;
using Sse2Reader16 = kernels::Reader16<Sse2Solid>;

struct Sse2Reader32 {
    static constexpr int bytes = 4;
    __m128i clear;
    // Packed last pixel first, so the bytes come out reversed already.
    uint32_t solid16(const unsigned char *p) const {
        const auto eq4 = [&](int k) {
            return _mm_shuffle_epi32(_mm_cmpeq_epi32(load16(p + 16 * k), clear), 0x1B);
        };
        const __m128i hi = _mm_packs_epi32(eq4(3), eq4(2)), lo = _mm_packs_epi32(eq4(1), eq4(0));
        return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(hi, lo))) & 0xFFFFu;
    }
};

// For 12 consecutive byte matches (4 pixels of 3 bytes, the first pixel's
// bytes lowest), the 4 solid bits, the first pixel highest.  A constant
// table, in read-only data.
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

// The 48 bytes of 16 pixels against three vectors of the mask colour's
// bytes, each starting one byte further on (vector k at byte 16k mod 3);
// the byte matches, byte k at bit k, are read 4 pixels at a time through
// the table.
struct Sse2Reader24 {
    static constexpr int bytes = 3;
    __m128i clear[3];

    explicit Sse2Reader24(uint32_t c) {
        unsigned char b[48];
        for (int i = 0; i < 48; ++i)
            b[i] = static_cast<unsigned char>(c >> (8 * (i % 3)));
        for (int k = 0; k < 3; ++k)
            clear[k] = load16(b + 16 * k);
    }

    uint32_t solid16(const unsigned char *p) const {
        const auto matches = [&](int k) {
            const __m128i e = _mm_cmpeq_epi8(load16(p + 16 * k), clear[k]);
            return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(e)));
        };
        const uint64_t m = matches(0) | matches(1) << 16 | matches(2) << 32;
        return static_cast<uint32_t>(kSolidOf12.bits[m & 0xFFF]) << 12 |
               static_cast<uint32_t>(kSolidOf12.bits[m >> 12 & 0xFFF]) << 8 |
               static_cast<uint32_t>(kSolidOf12.bits[m >> 24 & 0xFFF]) << 4 |
               kSolidOf12.bits[m >> 36 & 0xFFF];
    }
};

#endif

template <int Bytes>
KOLUMET_NOINLINE void words_plain(const kernels::PixelRows &rows, uint32_t *block) {
    kernels::words_from_rows(rows, block, kernels::PlainReader<Bytes>{rows.clear});
}

// The words of a bitmap of this depth, with the reader for the kernel.
KOLUMET_NOINLINE void words_of_depth(int bytes, const kernels::PixelRows &rows, uint32_t *block,
                                     Isa isa) {
#if KOLUMET_X86_KERNELS
    if (isa == Isa::avx2)
        return kernels::mask_words_avx2(rows, bytes, block);
#endif
#if defined(__SSE2__)
    if (isa != Isa::plain) {
        const uint32_t c = rows.clear;
        switch (bytes) {
        case 1:
            return kernels::words_from_rows(rows, block,
                                            Sse2Reader8{_mm_set1_epi8(static_cast<char>(c))});
        case 2:
            return kernels::words_from_rows(rows, block,
                                            Sse2Reader16{_mm_set1_epi16(static_cast<short>(c))});
        case 3: return kernels::words_from_rows(rows, block, Sse2Reader24(c));
        default:
            return kernels::words_from_rows(rows, block,
                                            Sse2Reader32{_mm_set1_epi32(static_cast<int>(c))});
        }
    }
#endif
    (void)isa;
    switch (bytes) {
    case 1: return words_plain<1>(rows, block);
    case 2: return words_plain<2>(rows, block);
    case 3: return words_plain<3>(rows, block);
    default: return words_plain<4>(rows, block);
    }
}

// The rows are read directly when the bitmap lives in memory (a sub-bitmap
// of a memory bitmap does too) in a depth whose pixels can hold the mask
// colour: then true, with the pixel's bytes and the mask colour.  False
// leaves the mask to getpixel.
bool memory_format(BITMAP *bmp, int *bytes_out, uint32_t *clear_out) {
    if (!is_memory_bitmap(bmp))
        return false;
    const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(bmp));
    int bytes;
    switch (bitmap_color_depth(bmp)) {
    case 8: bytes = 1; break;
    case 15:
    case 16: bytes = 2; break;
    case 24: bytes = 3; break;
    case 32: bytes = 4; break;
    default: return false;
    }
    if (bytes < 4 && clear >> (8 * bytes) != 0)
        return false;
    *bytes_out = bytes;
    *clear_out = clear;
    return true;
}

bool words_from_memory(LUMET_MASK *mask, BITMAP *bmp, Isa isa) {
    int bytes;
    uint32_t clear;
    if (!memory_format(bmp, &bytes, &clear))
        return false;
    words_of_depth(bytes, kernels::PixelRows{bmp->line, mask->w, mask->h, clear}, mask->block,
                   isa);
    return true;
}

// A mask record of w x h with its rows set up and its words not yet
// written; null on a size whose bytes overflow, or when memory runs out.
// Every mask of either library comes from here, so ko_destroy_lumet_mask
// frees them all.
LUMET_MASK *allocate_mask(int w, int h, size_t *block_bytes_out) {
    if (w < 0 || h < 0)
        return nullptr;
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
    *block_bytes_out = block_bytes;
    return mask;
}

}  // namespace

LUMET_MASK *create_lumet_mask(BITMAP *bmp) { return create_lumet_mask(bmp, best_isa()); }

LUMET_MASK *create_blank_mask(int w, int h) {
    size_t block_bytes;
    LUMET_MASK *mask = allocate_mask(w, h, &block_bytes);
    if (mask)
        memset(mask->block, 0, block_bytes);
    return mask;
}

LUMET_MASK *create_lumet_mask(BITMAP *bmp, Isa isa) {
    if (!bmp)
        return nullptr;
    const int w = bmp->w;
    const int h = bmp->h;
    size_t block_bytes;
    LUMET_MASK *mask = allocate_mask(w, h, &block_bytes);
    if (!mask)
        return nullptr;
    if (words_from_memory(mask, bmp, isa))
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

bool row_words(BITMAP *bmp, int x, int y, int w, uint32_t *out, Isa isa) {
    int bytes;
    uint32_t clear;
    if (!memory_format(bmp, &bytes, &clear))
        return false;
    unsigned char *const line = bmp->line[y] + static_cast<size_t>(bytes) * x;
    words_of_depth(bytes, kernels::PixelRows{&line, w, 1, clear}, out, isa);
    return true;
}

void destroy_lumet_mask(LUMET_MASK *mask) {
    if (!mask)
        return;
    free(mask->block);
    free(mask);
}

}  // namespace kolumet::core
