// Pixel-perfect tests read straight from two Allegro bitmaps.
//
// Both bitmaps are read in the pixel format of the first one's colour depth
// and compared with its mask colour cut to the pixel width.  The format is
// chosen once per call; each width has its own instance of the scan below.
#include <string.h>

#include <limits.h>

#include "core.h"
#include "window.h"

namespace kolumet::core {
namespace {

// One pixel format: how to read pixel x of a row, and how many bits count.
template <int Bytes>
struct Format;

template <>
struct Format<1> {
    static constexpr uint32_t bits = 0xFFu;
    static uint32_t read(const unsigned char *row, int64_t x) { return row[x]; }
};

template <>
struct Format<2> {
    static constexpr uint32_t bits = 0xFFFFu;
    static uint32_t read(const unsigned char *row, int64_t x) {
        uint16_t v;
        memcpy(&v, row + 2 * x, sizeof v);
        return v;
    }
};

template <>
struct Format<3> {
    static constexpr uint32_t bits = 0xFFFFFFu;
    static uint32_t read(const unsigned char *row, int64_t x) {
        const unsigned char *p = row + 3 * x;
        return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    }
};

template <>
struct Format<4> {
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

// The pair of bitmaps being compared, with the transparent value already
// cut to the pixel width.
template <int Bytes>
struct Pair {
    using F = Format<Bytes>;
    BITMAP *a;
    BITMAP *b;
    uint32_t clear;

    bool solid_a(int64_t x, int64_t y) const { return F::read(a->line[y], x) != clear; }
    bool solid_b(int64_t x, int64_t y) const { return F::read(b->line[y], x) != clear; }
};

// Scans the window from its last row to its first and, in each row, from its
// last column to its first.  The second bitmap is read only under a solid
// pixel of the first.
template <int Bytes>
bool scan(const Pair<Bytes> &p, const Window &w) {
    using F = Format<Bytes>;
    for (int j = w.y.len - 1; j >= 0; --j) {
        const unsigned char *r1 = p.a->line[w.y.off1 + j];
        const unsigned char *r2 = p.b->line[w.y.off2 + j];
        for (int i = w.x.len - 1; i >= 0; --i) {
            if (F::read(r1, w.x.off1 + i) != p.clear && F::read(r2, w.x.off2 + i) != p.clear)
                return true;
        }
    }
    return false;
}

// The push-following count.  Each pass scans the window at the current
// position; on a colliding pair it keeps the second bitmap's pixel fixed and
// pushes the first bitmap along the step for as long as the pixel that moves
// onto it is solid too.  Every position pushed past collides, so the first
// pass whose scan is clean ends the count with the smallest k.
template <int Bytes>
int64_t push_count(const Pair<Bytes> &p, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                   int64_t vx, int64_t vy) {
    const int w1 = p.a->w, h1 = p.a->h, w2 = p.b->w, h2 = p.b->h;
    int64_t total = 0;
    for (;;) {
        if (!rects_overlap(x1, y1, w1, h1, x2, y2, w2, h2))
            return total;
        const Window w = overlap_window(x1, y1, w1, h1, x2, y2, w2, h2);
        int64_t pushes = 0;
        for (int j = w.y.len - 1; j >= 0 && pushes == 0; --j) {
            const int64_t r2 = w.y.off2 + j;
            for (int i = w.x.len - 1; i >= 0; --i) {
                const int64_t c2 = w.x.off2 + i;
                int64_t c1 = w.x.off1 + i;
                int64_t r1 = w.y.off1 + j;
                while (p.solid_a(c1, r1) && p.solid_b(c2, r2)) {
                    x1 += vx;
                    y1 += vy;
                    c1 -= vx;
                    r1 -= vy;
                    ++pushes;
                    if (c1 < 0 || c1 >= w1 || r1 < 0 || r1 >= h1)
                        break;
                }
                if (pushes > 0)
                    break;
            }
        }
        if (pushes == 0)
            return total;
        total += pushes;
    }
}

template <int Bytes>
int collide(BITMAP *spr1, BITMAP *spr2, const Window &w) {
    const Pair<Bytes> p{spr1, spr2, static_cast<uint32_t>(bitmap_mask_color(spr1)) &
                                        Format<Bytes>::bits};
    return scan(p, w) ? 1 : 0;
}

template <int Bytes>
int64_t amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2, int vx, int vy) {
    const Pair<Bytes> p{spr1, spr2, static_cast<uint32_t>(bitmap_mask_color(spr1)) &
                                        Format<Bytes>::bits};
    return push_count(p, x1, y1, x2, y2, vx, vy);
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

int check_pp_collision_amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2,
                              int vx, int vy) {
    if (!rects_overlap(x1, y1, spr1->w, spr1->h, x2, y2, spr2->w, spr2->h))
        return 0;
    if (vx == 0 && vy == 0)
        return check_pp_collision(spr1, spr2, x1, y1, x2, y2) ? KO_NO_SEPARATION : 0;
    int64_t k;
    switch (common_width(spr1, spr2)) {
    case 1: k = amount<1>(spr1, spr2, x1, y1, x2, y2, vx, vy); break;
    case 2: k = amount<2>(spr1, spr2, x1, y1, x2, y2, vx, vy); break;
    case 3: k = amount<3>(spr1, spr2, x1, y1, x2, y2, vx, vy); break;
    case 4: k = amount<4>(spr1, spr2, x1, y1, x2, y2, vx, vy); break;
    default: return 0;
    }
    // Only sprites wider or taller than 2^30 pixels could need more steps
    // than an int holds.
    return k > INT_MAX ? INT_MAX : static_cast<int>(k);
}

}  // namespace kolumet::core
