// The word loops of the mask tools: counting bits, flipping rows, drawing
// one mask into another and reading an alpha channel into words.  Each
// loop is stated once here with its scalar ends; every kernel file gives
// the long runs in between vector steps of its own width (or none: the
// plain kernel).  Everything here but the entry points has internal
// linkage, for the reason given in kernels.h.
#ifndef KOLUMET_CORE_KERNELS_OPS_H
#define KOLUMET_CORE_KERNELS_OPS_H

#include <stdint.h>
#include <string.h>

#include "kernels.h"

namespace kolumet::core::kernels {

// The rows of one mask: n words each, stride words apart, the last word of
// a row flipped by 'last' only (its bits past the width must stay 0).
struct RowWords {
    uint32_t *words;
    int64_t stride;
    int64_t rows;
    int n;
    uint32_t last;
};

// A source mask ORed into (or cleared from) a window of a destination,
// row by row.  Destination word i of a row takes the 32 source bits from
// bit 32q + 32i + s on, which straddle source words q + i and q + i + 1:
//
//   dst words        |    d[0]     |    d[1]     |
//   src words   | S[q]      | S[q+1]      | S[q+2] ...
//                     ^ bit s of S[q]
//
//   d[i] op= S[q+i] << s | S[q+i+1] >> (32 - s)
//
// q is -1 when the source starts inside d[0] (then S[-1] stands for 0),
// and S[q+n] may lie past the source row (then it stands for 0 too); the
// bits past the source's width are 0, so nothing else needs clearing but
// the columns past the destination's right edge, which last_mask keeps
// out of d[n-1].  The strides may be negative, to walk the rows upwards.
struct DrawRows {
    uint32_t *dst;          // the destination's word d[0] in the first row
    const uint32_t *src;    // word 0 of the source row that meets it
    int64_t dst_stride;     // words from one row to the next, in either
    int64_t src_stride;
    int64_t rows;
    int n;                  // destination words a row, at least 1
    int q;                  // -1 .. src_words - 1
    int shift;              // s, 0..31
    int src_words;          // the source's words a row
    uint32_t last_mask;
    bool in_place;          // src is dst: no word may be done twice
};

// A 32-bit bitmap's alpha channel, bits 24..31 of each pixel, as mask
// words: w pixels of h rows, each starting at byte x_bytes of its row,
// solid when alpha > threshold (-1..255).  A row's words go to out, stride
// words apart; the bits past w are written 0.
struct AlphaRows {
    unsigned char *const *line;
    int64_t x_bytes;
    int w, h;
    int threshold;
    uint32_t *out;
    int64_t stride;
};

int64_t count_words_plain(const uint32_t *words, int64_t n);
void invert_rows_plain(const RowWords &r);
void draw_rows_plain(const DrawRows &r);
void erase_rows_plain(const DrawRows &r);
void alpha_words_plain(const AlphaRows &r);
#if KOLUMET_X86_KERNELS
int64_t count_words_sse2(const uint32_t *words, int64_t n);
int64_t count_words_avx2(const uint32_t *words, int64_t n);
void invert_rows_sse2(const RowWords &r);
void invert_rows_avx2(const RowWords &r);
void draw_rows_sse2(const DrawRows &r);
void draw_rows_avx2(const DrawRows &r);
void erase_rows_sse2(const DrawRows &r);
void erase_rows_avx2(const DrawRows &r);
void alpha_words_sse2(const AlphaRows &r);
void alpha_words_avx2(const AlphaRows &r);
#endif

namespace {

inline int popcount32(uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int>((v * 0x01010101u) >> 24);
}

// Every word of a row flipped but the last, which flips by r.last;
// middle(w, count) flips a prefix of the count words from w in vectors and
// answers its length.
template <class Middle>
inline void invert_rows(const RowWords &r, Middle middle) {
    for (int64_t j = 0; j < r.rows; ++j) {
        uint32_t *w = r.words + j * r.stride;
        int i = middle(w, r.n - 1);
        for (; i < r.n - 1; ++i)
            w[i] = ~w[i];
        w[r.n - 1] ^= r.last;
    }
}

// (hi >> 1) >> (31 - s) is hi >> (32 - s), and 0 for s = 0.
inline uint32_t join(uint32_t lo, uint32_t hi, int s) {
    return lo << s | (hi >> 1) >> (31 - s);
}

template <bool Erase>
inline void apply(uint32_t &d, uint32_t v) {
    d = Erase ? d & ~v : d | v;
}

// Which source words exist: S[q + i] for every word but d[0] when q = -1,
// and S[q + i + 1] for every word but the last.  The last one's S[q + n]
// is missing only where the source ends inside d[n - 1]: then its bits
// would fall on columns past the source, which last_mask clears, so with
// last_mask all ones (the window ending on a word boundary) every word up
// to d[n - 1] has its next source word, or s = 0 and needs none.
//
// The words between the first and the last go to a kernel's Step, set up
// once a call for their count: Step<Erase, Shifted>(count, s, in_place)
// and step.run(d, from), which does a prefix of a row's count words from
// d, their source words from 'from' (and, Shifted, from[count] too),
// answering how many it did.  When that prefix is the whole row,
// step.rows(d, from, dst_stride, src_stride, rows) does every row, in a
// loop that has nothing else to decide.
template <bool Erase, bool Shifted, template <bool, bool> class Step>
inline void draw_rows_as(const DrawRows &r) {
    const int n = r.n, q = r.q, s = r.shift;
    const uint32_t last_mask = r.last_mask;
    const bool head = q < 0, tail = q + n < r.src_words;
    // Words [first, end) need no guard and no mask.
    const int first = head ? 1 : 0, end = last_mask == ~0u ? n : n - 1;
    const Step<Erase, Shifted> step(end - first, s, r.in_place);
    const int64_t rows = r.rows, dst_stride = r.dst_stride, src_stride = r.src_stride;
    uint32_t *d = r.dst;
    const uint32_t *row = r.src;
    if (!head && end == n && step.whole())
        return step.rows(d, row + q, dst_stride, src_stride, rows);
    for (int64_t j = 0; j < rows; ++j, d += dst_stride, row += src_stride) {
        if (head && n == 1) {
            apply<Erase>(d[0], join(0, tail ? row[0] : 0, s) & last_mask);
            continue;
        }
        if (head)
            apply<Erase>(d[0], join(0, row[0], s));
        int i = first;
        if (i < end) {
            // q + i >= 0 from here.
            i += step.run(d + i, row + (q + i));
            for (; i < end; ++i)
                apply<Erase>(d[i], Shifted ? join(row[q + i], row[q + i + 1], s) : row[q + i]);
        }
        if (end < n)
            apply<Erase>(d[n - 1],
                         join(row[q + n - 1], tail ? row[q + n] : 0, s) & last_mask);
    }
}

// Rows of N <= 4 words, too short for a vector step: each word reads its
// two source words through indices and masks set up once a call (a missing
// word is read as a word that exists, and masked to 0), so that a row is N
// straight-line steps with no branch.
template <bool Erase, int N>
inline void draw_narrow(const DrawRows &r) {
    const int q = r.q, s = r.shift, sw = r.src_words;
    int lo[N], hi[N];
    uint32_t lo_keep[N], hi_keep[N], keep[N];
    for (int i = 0; i < N; ++i) {
        const int k = q + i;
        lo[i] = k >= 0 ? k : 0;
        lo_keep[i] = k >= 0 ? ~0u : 0;
        hi[i] = k + 1 < sw ? k + 1 : k;
        hi_keep[i] = k + 1 < sw ? ~0u : 0;
        keep[i] = i == N - 1 ? r.last_mask : ~0u;
    }
    const int64_t rows = r.rows, dst_stride = r.dst_stride, src_stride = r.src_stride;
    uint32_t *d = r.dst;
    const uint32_t *row = r.src;
    for (int64_t j = 0; j < rows; ++j, d += dst_stride, row += src_stride)
        for (int i = 0; i < N; ++i)
            apply<Erase>(d[i],
                         join(row[lo[i]] & lo_keep[i], row[hi[i]] & hi_keep[i], s) & keep[i]);
}

template <bool Erase, template <bool, bool> class Step>
inline void draw_rows(const DrawRows &r) {
    switch (r.n) {
    case 1: return draw_narrow<Erase, 1>(r);
    case 2: return draw_narrow<Erase, 2>(r);
    case 3: return draw_narrow<Erase, 3>(r);
    default: break;
    }
    if (r.shift == 0)
        draw_rows_as<Erase, false, Step>(r);
    else
        draw_rows_as<Erase, true, Step>(r);
}

inline uint32_t alpha_bit(const unsigned char *px, int threshold) {
    return px[3] > threshold;
}

// The rows of r, 32 pixels a word, through reader.solid16(p, t): the
// solid pixels among 16 from p, the first in bit 15.  A row's last,
// partial group is read as the 16 pixels that end at its last pixel, so
// nothing past the row is read; rows of fewer than 16 pixels are read
// pixel by pixel.
template <class Reader>
inline void alpha_rows(const AlphaRows &r, const Reader &reader) {
    const int w = r.w, full = w / 32, rest = w % 32, t = r.threshold;
    const auto run = [&](const unsigned char *row, int x, int n) -> uint32_t {
        if (w >= 16)
            return reader.solid16(row + 4 * (x + n - 16)) << (16 - n) & 0xFFFFu;
        uint32_t bits = 0;
        for (int i = 0; i < n; ++i)
            bits |= alpha_bit(row + 4 * (x + i), t) << (15 - i);
        return bits;
    };
    for (int j = 0; j < r.h; ++j) {
        const unsigned char *row = r.line[j] + r.x_bytes;
        uint32_t *out = r.out + j * r.stride;
        for (int k = 0; k < full; ++k)
            out[k] = reader.solid16(row + 128 * k) << 16 | reader.solid16(row + 128 * k + 64);
        if (rest != 0) {
            const int x = 32 * full;
            uint32_t bits = run(row, x, rest < 16 ? rest : 16) << 16;
            if (rest > 16)
                bits |= run(row, x + 16, rest - 16);
            out[full] = bits;
        }
    }
}

struct PlainAlpha {
    int threshold;
    uint32_t solid16(const unsigned char *p) const {
        uint32_t bits = 0;
        for (int i = 0; i < 16; ++i)
            bits |= alpha_bit(p + 4 * i, threshold) << (15 - i);
        return bits;
    }
};

}  // namespace
}  // namespace kolumet::core::kernels

#endif
