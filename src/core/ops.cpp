#include "ops.h"

#include <string.h>

#include "dispatch.h"
#include "mask_build.h"

namespace kolumet::core {
namespace {

int64_t words_per_row(const LUMET_MASK *m) { return int64_t{m->last_word} + 1; }

// The bits of columns [32k, c) in word k = (c - 1) / 32, for c > 0: the
// leading (c - 1) % 32 + 1 bits.
uint32_t bits_below(int64_t c) {
    const int n = static_cast<int>((c - 1) % 32) + 1;
    return n == 32 ? ~0u : ~(~0u >> n);
}

// The bits of columns 32k + (c % 32) and after, in the word k of column c.
uint32_t bits_from(int64_t c) { return ~0u >> (c % 32); }

// A mask drawn into itself from the left (x > 0) on the same rows: every
// word reads only itself and the words before it, so the row is walked
// from the right.  Rare enough to be left to plain code.
void draw_leftwards(const kernels::DrawRows &r, bool erase) {
    for (int64_t j = 0; j < r.rows; ++j) {
        uint32_t *d = r.dst + j * r.dst_stride;
        const uint32_t *row = r.src + j * r.src_stride;
        for (int i = r.n - 1; i >= 0; --i) {
            const int k = r.q + i;
            uint32_t v = kernels::join(k >= 0 ? row[k] : 0, k + 1 < r.src_words ? row[k + 1] : 0,
                                       r.shift);
            if (i == r.n - 1)
                v &= r.last_mask;
            d[i] = erase ? d[i] & ~v : d[i] | v;
        }
    }
}

// Thresholds below -1 or above 255 answer as -1 and 255 do: every pixel
// solid, or none.  Clamped, they fit a kernel's compare of small ints.
int alpha_threshold(int t) { return t < -1 ? -1 : t > 255 ? 255 : t; }

}  // namespace

int64_t mask_count(const LUMET_MASK *m, Isa isa) {
    // The bits past the width are 0, so the whole block counts.
    return count_words(m->block, words_per_row(m) * m->h, isa);
}

void mask_invert(LUMET_MASK *m, Isa isa) {
    if (m->w == 0 || m->h == 0)
        return;
    invert_rows(kernels::RowWords{m->block, words_per_row(m), m->h, m->last_word + 1,
                                  bits_below(m->w)},
                isa);
}

void mask_draw(LUMET_MASK *dst, const LUMET_MASK *src, int x, int y, bool erase, Isa isa) {
    // In int64 the sums are exact for any x, y.
    const int64_t cx0 = x > 0 ? x : 0, cy0 = y > 0 ? y : 0;
    const int64_t cx1 = int64_t{x} + src->w < dst->w ? int64_t{x} + src->w : dst->w;
    const int64_t cy1 = int64_t{y} + src->h < dst->h ? int64_t{y} + src->h : dst->h;
    if (cx0 >= cx1 || cy0 >= cy1)
        return;
    const int64_t k0 = cx0 / 32, k1 = (cx1 - 1) / 32;
    // The source bit under the first bit of d[0]: above -32, below src->w.
    const int64_t p0 = 32 * k0 - x;
    const int64_t q = p0 >= 0 ? p0 / 32 : -1;
    const int64_t ds = words_per_row(dst), ss = words_per_row(src);
    kernels::DrawRows r;
    r.dst = dst->block + cy0 * ds + k0;
    r.src = src->block + (cy0 - y) * ss;
    r.dst_stride = ds;
    r.src_stride = ss;
    r.rows = cy1 - cy0;
    r.n = static_cast<int>(k1 - k0 + 1);
    r.q = static_cast<int>(q);
    r.shift = static_cast<int>(p0 - 32 * q);
    r.src_words = src->last_word + 1;
    r.last_mask = bits_below(cx1);
    r.in_place = src == dst;
    if (src == dst) {
        // Drawn into itself, a row must be read before it is written: with
        // y > 0 every row reads one above it, so the rows go upwards; with
        // y < 0 they read below and go down.  On the same rows, x < 0 reads
        // words from the right of the one written, which the kernels'
        // left-to-right walk reads first.
        if (y > 0) {
            r.dst += (r.rows - 1) * ds;
            r.src += (r.rows - 1) * ss;
            r.dst_stride = -ds;
            r.src_stride = -ss;
        } else if (y == 0 && x > 0) {
            return draw_leftwards(r, erase);
        }
    }
    draw_rows(r, erase, isa);
}

bool reread_rows(LUMET_MASK *m, BITMAP *bmp, int x0, int y0, int x1, int y1, bool alpha,
                 int threshold, Isa isa) {
    if (!is_memory_bitmap(bmp))
        return false;
    if (x0 >= x1 || y0 >= y1)
        return true;
    // The rectangle's words are read whole, a bounded run at a time, and
    // merged: the columns outside it keep their bits.
    constexpr int kChunk = 64;
    uint32_t words[kChunk];
    const int k0 = x0 / 32, k1 = (x1 - 1) / 32;
    const int t = alpha_threshold(threshold);
    for (int j = y0; j < y1; ++j) {
        uint32_t *row = m->rows[j];
        for (int k = k0; k <= k1; k += kChunk) {
            const int n = k1 - k + 1 < kChunk ? k1 - k + 1 : kChunk;
            const int c = 32 * k;
            const int w = int64_t{32} * (k + n) < m->w ? 32 * n : m->w - c;
            if (alpha)
                alpha_words(kernels::AlphaRows{&bmp->line[j], int64_t{4} * c, w, 1, t, words, 0},
                            isa);
            else if (!row_words(bmp, c, j, w, words, isa))
                return false;  // on the first run, before anything changed
            for (int i = 0; i < n; ++i) {
                uint32_t take = ~0u;
                if (k + i == k0)
                    take &= bits_from(x0);
                if (k + i == k1)
                    take &= bits_below(x1);
                row[k + i] = (row[k + i] & ~take) | (words[i] & take);
            }
        }
    }
    return true;
}

LUMET_MASK *mask_from_alpha(BITMAP *bmp, int threshold, Isa isa) {
    if (!is_memory_bitmap(bmp) || bitmap_color_depth(bmp) != 32)
        return nullptr;
    LUMET_MASK *m = create_blank_mask(bmp->w, bmp->h);
    if (m && m->w > 0)
        alpha_words(kernels::AlphaRows{bmp->line, 0, m->w, m->h, alpha_threshold(threshold),
                                       m->block, words_per_row(m)},
                    isa);
    return m;
}

}  // namespace kolumet::core
