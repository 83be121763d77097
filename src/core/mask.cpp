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
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core.h"

namespace kolumet::core {
namespace {

// a * b + c in size_t, or false when it does not fit.
bool size_of(size_t a, size_t b, size_t c, size_t *out) {
    if (b != 0 && a > (SIZE_MAX - c) / b)
        return false;
    *out = a * b + c;
    return true;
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
    memset(mask->block, 0, block_bytes);

    // Only pixels x < w are visited, so the bits past the width stay 0 even
    // where the bitmap's memory goes on (a sub-bitmap of a wider parent).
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
