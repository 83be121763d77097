// Pixel-perfect tests read straight from two Allegro bitmaps.
//
// Both bitmaps are read in the pixel format of the first one's colour depth
// and compared with its mask colour cut to the pixel width.  The format is
// chosen once per call; each width has its own instance of the scan below.
// The scan goes row by row, from the window's last row to its first, and
// tests a whole row at a time: which pixel of a row collides first does not
// matter, and a row loop without an exit compares many pixels per step.
#include <string.h>

#include <limits.h>
#include <stdint.h>

#include "amount.h"
#include "core.h"
#include "window.h"

namespace kolumet::core {
namespace {

// One pixel format: how to read pixel x of a row, and how many bits count.
template <int Bytes>
struct Format;

template <>
struct Format<1> {
    using word = uint8_t;
    static constexpr uint32_t bits = 0xFFu;
    static uint32_t read(const unsigned char *row, int64_t x) { return row[x]; }
};

template <>
struct Format<2> {
    using word = uint16_t;
    static constexpr uint32_t bits = 0xFFFFu;
    static uint32_t read(const unsigned char *row, int64_t x) {
        uint16_t v;
        memcpy(&v, row + 2 * x, sizeof v);
        return v;
    }
};

template <>
struct Format<3> {
    using word = uint32_t;
    static constexpr uint32_t bits = 0xFFFFFFu;
    static uint32_t read(const unsigned char *row, int64_t x) {
        const unsigned char *p = row + 3 * x;
        return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    }
};

template <>
struct Format<4> {
    using word = uint32_t;
    static constexpr uint32_t bits = 0xFFFFFFFFu;
    static uint32_t read(const unsigned char *row, int64_t x) {
        uint32_t v;
        memcpy(&v, row + 4 * x, sizeof v);
        return v;
    }
};

// Bytes per pixel of a supported colour depth, 0 for any other depth.
constexpr int bytes_per_pixel(int depth) {
    switch (depth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

// The transparent value, cut to the pixel width, and for 3-byte pixels the
// same value laid out as 96 bytes of row (32 pixels) in 12 words.
template <int Bytes>
struct Clear {
    uint32_t value;
    uint64_t run[Bytes == 3 ? 12 : 1];

    explicit Clear(uint32_t mask_colour) : value(mask_colour & Format<Bytes>::bits), run{} {
        if (Bytes == 3) {
            unsigned char bytes[96];
            for (int i = 0; i < 96; ++i)
                bytes[i] = static_cast<unsigned char>(value >> (8 * (i % 3)));
            memcpy(run, bytes, sizeof bytes);
        }
    }
};

// Pixel by pixel: does any of the n pixels collide?
template <int Bytes>
KOLUMET_INLINE bool pixels_collide(const unsigned char *r1, const unsigned char *r2, int n,
                                   uint32_t clear) {
    using F = Format<Bytes>;
    for (int i = 0; i < n; ++i)
        if (F::read(r1, i) != clear && F::read(r2, i) != clear)
            return true;
    return false;
}

// Does any pixel of the n at r1 collide with the one at r2?  For whole
// bytes and words the loop has no exit and no dependence between pixels, so
// the compiler compares many pixels per vector step.
template <int Bytes>
KOLUMET_NOINLINE bool row_collides(const unsigned char *r1, const unsigned char *r2, int n,
                                 const Clear<Bytes> &c) {
    using T = typename Format<Bytes>::word;
    const T clear = static_cast<T>(c.value);
    T acc = 0;
    for (int i = 0; i < n; ++i) {
        T a, b;
        memcpy(&a, r1 + sizeof(T) * i, sizeof(T));
        memcpy(&b, r2 + sizeof(T) * i, sizeof(T));
        acc |= static_cast<T>((a != clear) & (b != clear));
    }
    return acc != 0;
}

// 3-byte pixels do not fall on vector lanes.  Runs of 32 pixels are first
// compared whole with the transparent run: only when both bitmaps hold
// something other than the mask colour there are the pixels compared one by
// one.
template <>
KOLUMET_NOINLINE bool row_collides<3>(const unsigned char *r1, const unsigned char *r2, int n,
                                    const Clear<3> &c) {
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const unsigned char *a = r1 + 3 * i, *b = r2 + 3 * i;
        uint64_t da = 0, db = 0;
        for (int k = 0; k < 12; ++k) {
            uint64_t va, vb;
            memcpy(&va, a + 8 * k, 8);
            memcpy(&vb, b + 8 * k, 8);
            da |= va ^ c.run[k];
            db |= vb ^ c.run[k];
        }
        if (da != 0 && db != 0 && pixels_collide<3>(a, b, 32, c.value))
            return true;
    }
    return pixels_collide<3>(r1 + 3 * i, r2 + 3 * i, n - i, c.value);
}

// The pair of bitmaps being compared.
template <int Bytes>
struct Pair {
    BITMAP *a;
    BITMAP *b;
    Clear<Bytes> clear;
};

// The last window row from hi down to lo that holds a colliding pixel, or -1.
template <int Bytes>
KOLUMET_INLINE int64_t scan_rows(const Pair<Bytes> &p, const Window &w, int64_t hi, int64_t lo) {
    for (int64_t j = hi; j >= lo; --j) {
        const unsigned char *r1 = p.a->line[w.y.off1 + j] + Bytes * int64_t{w.x.off1};
        const unsigned char *r2 = p.b->line[w.y.off2 + j] + Bytes * int64_t{w.x.off2};
        if (row_collides<Bytes>(r1, r2, w.x.len, p.clear))
            return j;
    }
    return -1;
}

template <int Bytes>
int collide(BITMAP *spr1, BITMAP *spr2, const Window &w) {
    const Pair<Bytes> p{spr1, spr2, Clear<Bytes>(static_cast<uint32_t>(bitmap_mask_color(spr1)))};
    return scan_rows(p, w, w.y.len - 1, 0) >= 0 ? 1 : 0;
}

template <int Bytes>
int64_t amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2, int vx, int vy,
               AmountMethod method) {
    const Pair<Bytes> p{spr1, spr2, Clear<Bytes>(static_cast<uint32_t>(bitmap_mask_color(spr1)))};
    return count_colliding_steps(
        x1, y1, spr1->w, spr1->h, x2, y2, spr2->w, spr2->h, vx, vy,
        [&p](const Window &w, int64_t hi, int64_t lo)
            KOLUMET_INLINE_LAMBDA { return scan_rows(p, w, hi, lo); },
        BitmapLines<Bytes>{spr1, spr2, p.clear.value}, method);
}

// The pixel width both bitmaps are read in, or 0 when the pair is refused:
// an unsupported depth, or a second bitmap whose pixels have another width
// (reading it in the first one's width would run past its rows).
int common_width(BITMAP *spr1, BITMAP *spr2) {
    const int depth = bitmap_color_depth(spr1);
    if (bitmap_color_depth(spr2) != depth)
        return 0;
    return bytes_per_pixel(depth);
}

}  // namespace

int check_pp_collision(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2) {
    if (!rects_overlap(x1, y1, spr1->w, spr1->h, x2, y2, spr2->w, spr2->h))
        return 0;
    const Window w = overlap_window(x1, y1, spr1->w, spr1->h, x2, y2, spr2->w, spr2->h);
    switch (common_width(spr1, spr2)) {
    case 1: return collide<1>(spr1, spr2, w);
    case 2: return collide<2>(spr1, spr2, w);
    case 3: return collide<3>(spr1, spr2, w);
    case 4: return collide<4>(spr1, spr2, w);
    default: return 0;
    }
}

namespace {

KOLUMET_INLINE int any_amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2,
                              int vx, int vy, AmountMethod method) {
    if (!rects_overlap(x1, y1, spr1->w, spr1->h, x2, y2, spr2->w, spr2->h))
        return 0;
    if (vx == 0 && vy == 0)
        return check_pp_collision(spr1, spr2, x1, y1, x2, y2) ? KO_NO_SEPARATION : 0;
    int64_t k;
    switch (common_width(spr1, spr2)) {
    case 1: k = amount<1>(spr1, spr2, x1, y1, x2, y2, vx, vy, method); break;
    case 2: k = amount<2>(spr1, spr2, x1, y1, x2, y2, vx, vy, method); break;
    case 3: k = amount<3>(spr1, spr2, x1, y1, x2, y2, vx, vy, method); break;
    case 4: k = amount<4>(spr1, spr2, x1, y1, x2, y2, vx, vy, method); break;
    default: return 0;
    }
    // Only sprites wider or taller than 2^30 pixels could need more steps
    // than an int holds.
    return k > INT_MAX ? INT_MAX : static_cast<int>(k);
}

}  // namespace

int check_pp_collision_amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2,
                              int vx, int vy) {
    return any_amount(spr1, spr2, x1, y1, x2, y2, vx, vy, AmountMethod::budgeted);
}

int pp_collision_amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2, int vx,
                        int vy, AmountMethod method) {
    return any_amount(spr1, spr2, x1, y1, x2, y2, vx, vy, method);
}

}  // namespace kolumet::core
