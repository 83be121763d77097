// The plain per-pixel reference every fast path is compared with.
//
// It shares no code with the library: pixels come through Allegro's getpixel,
// rectangles are intersected in world coordinates, and the amounts try
// k = 0, 1, 2, ... until the sprites are apart.  Positions are int64_t so the
// reference can follow a push past the int limits.
#ifndef KOLUMET_TESTS_REFERENCE_H
#define KOLUMET_TESTS_REFERENCE_H

#include <stdint.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "support.h"

namespace ref {

inline bool supported_depth(int d) { return d == 8 || d == 15 || d == 16 || d == 24 || d == 32; }

// Solid in the first bitmap's terms: the value cut to the pixel width differs
// from the first bitmap's mask colour cut the same way.
struct Rule {
    uint32_t bits;
    uint32_t clear;
    bool solid(BITMAP *b, int x, int y) const {
        return (static_cast<uint32_t>(getpixel(b, x, y)) & bits) != clear;
    }
};

// Calls visit(i1, j1, i2, j2) for every pair of pixels lying on each other,
// until it returns true.
template <class Visit>
bool any_overlap(int w1, int h1, int w2, int h2, int64_t x1, int64_t y1, int64_t x2,
                 int64_t y2, Visit visit) {
    const int64_t left = std::max(x1, x2), right = std::min(x1 + w1, x2 + w2);
    const int64_t top = std::max(y1, y2), bottom = std::min(y1 + h1, y2 + h2);
    for (int64_t Y = top; Y < bottom; ++Y)
        for (int64_t X = left; X < right; ++X)
            if (visit(static_cast<int>(X - x1), static_cast<int>(Y - y1),
                      static_cast<int>(X - x2), static_cast<int>(Y - y2)))
                return true;
    return false;
}

// Half-open rectangles overlap when both are non-empty and their
// intersection, in exact arithmetic, is non-empty.
inline int bb_collision(int64_t x1, int64_t y1, int64_t w1, int64_t h1, int64_t x2, int64_t y2,
                        int64_t w2, int64_t h2) {
    return w1 > 0 && h1 > 0 && w2 > 0 && h2 > 0 &&
           std::max(x1, x2) < std::min(x1 + w1, x2 + w2) &&
           std::max(y1, y2) < std::min(y1 + h1, y2 + h2);
}

inline int pp_collision(BITMAP *a, BITMAP *b, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    const int d = bitmap_color_depth(a);
    if (!supported_depth(d) || bitmap_color_depth(b) != d)
        return 0;
    const uint32_t bits = kotest::width_bits(d);
    const Rule rule{bits, static_cast<uint32_t>(bitmap_mask_color(a)) & bits};
    return any_overlap(a->w, a->h, b->w, b->h, x1, y1, x2, y2,
                       [&](int i1, int j1, int i2, int j2) {
                           return rule.solid(a, i1, j1) && rule.solid(b, i2, j2);
                       });
}

inline bool mask_bit(const LUMET_MASK *m, int x, int y) {
    return (m->rows[y][x / 32] >> (31 - x % 32)) & 1u;
}

inline int ppmask_collision(const LUMET_MASK *a, const LUMET_MASK *b, int64_t x1, int64_t y1,
                            int64_t x2, int64_t y2) {
    return any_overlap(a->w, a->h, b->w, b->h, x1, y1, x2, y2,
                       [&](int i1, int j1, int i2, int j2) {
                           return mask_bit(a, i1, j1) && mask_bit(b, i2, j2);
                       });
}

// The smallest k >= 0 with no collision at (x1 + k*vx, y1 + k*vy), or
// KO_NO_SEPARATION for a zero step that starts in a collision.
template <class Collides>
int amount(Collides collides, int64_t x1, int64_t y1, int64_t vx, int64_t vy) {
    if (vx == 0 && vy == 0)
        return collides(x1, y1) ? KO_NO_SEPARATION : 0;
    int k = 0;
    while (collides(x1 + k * vx, y1 + k * vy))
        ++k;
    return k;
}

inline int pp_amount(BITMAP *a, BITMAP *b, int x1, int y1, int x2, int y2, int vx, int vy) {
    return amount([&](int64_t x, int64_t y) { return pp_collision(a, b, x, y, x2, y2); }, x1,
                  y1, vx, vy);
}

inline int ppmask_amount(const LUMET_MASK *a, const LUMET_MASK *b, int x1, int y1, int x2,
                         int y2, int vx, int vy) {
    return amount([&](int64_t x, int64_t y) { return ppmask_collision(a, b, x, y, x2, y2); },
                  x1, y1, vx, vy);
}

// A second reference for the amounts, from pixel pairs: a solid pixel a of
// the first sprite lies on a solid pixel b of the second after k steps when
// (x2, y2) + b - (x1, y1) - a = k * (vx, vy).  Collecting the k of every
// pair costs (solid pixels)^2 rather than area x steps, which is what
// large sparse sprites need; it is held to the plain reference on small
// ones.
struct Solids {
    int w, h;
    std::vector<std::pair<int, int>> at;  // (x, y) of every solid pixel
};

template <class Solid>
Solids solids(int w, int h, Solid solid) {
    Solids s{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (solid(x, y))
                s.at.emplace_back(x, y);
    return s;
}

inline Solids bitmap_solids(BITMAP *b, const Rule &rule) {
    return solids(b->w, b->h, [&](int x, int y) { return rule.solid(b, x, y); });
}

inline Solids mask_solids(const LUMET_MASK *m) {
    return solids(m->w, m->h, [&](int x, int y) { return mask_bit(m, x, y); });
}

inline int pairs_amount(const Solids &a, const Solids &b, int64_t x1, int64_t y1, int64_t x2,
                        int64_t y2, int64_t vx, int64_t vy) {
    // Steps after which the rectangles still overlap.
    int64_t end = 0;
    if (vx != 0 || vy != 0) {
        while (bb_collision(x1 + end * vx, y1 + end * vy, a.w, a.h, x2, y2, b.w, b.h))
            ++end;
    } else {
        end = bb_collision(x1, y1, a.w, a.h, x2, y2, b.w, b.h);
    }
    std::vector<char> hit(static_cast<size_t>(end), 0);
    for (const auto &[ax, ay] : a.at)
        for (const auto &[bx, by] : b.at) {
            const int64_t dx = x2 + bx - x1 - ax, dy = y2 + by - y1 - ay;
            int64_t k;
            if (vx != 0) {
                if (dx % vx != 0)
                    continue;
                k = dx / vx;
            } else if (vy != 0) {
                if (dy % vy != 0)
                    continue;
                k = dy / vy;
            } else {
                k = 0;
            }
            if (k >= 0 && k < end && dx == k * vx && dy == k * vy)
                hit[static_cast<size_t>(k)] = 1;
        }
    int64_t k = 0;
    while (k < end && hit[static_cast<size_t>(k)])
        ++k;
    if (vx == 0 && vy == 0)
        return k > 0 ? KO_NO_SEPARATION : 0;
    return k > INT32_MAX ? INT32_MAX : static_cast<int>(k);
}

inline int pp_pairs_amount(BITMAP *a, BITMAP *b, int x1, int y1, int x2, int y2, int vx, int vy) {
    const int d = bitmap_color_depth(a);
    if (!supported_depth(d) || bitmap_color_depth(b) != d)
        return 0;
    const uint32_t bits = kotest::width_bits(d);
    const Rule rule{bits, static_cast<uint32_t>(bitmap_mask_color(a)) & bits};
    return pairs_amount(bitmap_solids(a, rule), bitmap_solids(b, rule), x1, y1, x2, y2, vx, vy);
}

inline int ppmask_pairs_amount(const LUMET_MASK *a, const LUMET_MASK *b, int x1, int y1, int x2,
                               int y2, int vx, int vy) {
    return pairs_amount(mask_solids(a), mask_solids(b), x1, y1, x2, y2, vx, vy);
}

// The words a mask of this bitmap must hold, row by row.
inline uint32_t mask_word(BITMAP *b, int y, int k) {
    const int clear = bitmap_mask_color(b);
    uint32_t v = 0;
    for (int i = 0; i < 32 && 32 * k + i < b->w; ++i)
        if (getpixel(b, 32 * k + i, y) != clear)
            v |= 0x80000000u >> i;
    return v;
}

// ---- The questions of kolumet42x.h ------------------------------------------

// Every solid-on-solid pixel of one placement, in sprite 1's coordinates.
struct Overlap {
    bool any = false;
    int first_x = 0, first_y = 0;                   // the first in reading order
    int64_t area = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};

// Visits the overlap as any_overlap does, rows from the top and each row from
// the left, so the first pixel found is the first in reading order.
template <class Both>
Overlap overlap(int w1, int h1, int w2, int h2, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                Both both) {
    Overlap o;
    any_overlap(w1, h1, w2, h2, x1, y1, x2, y2, [&](int i1, int j1, int i2, int j2) {
        if (!both(i1, j1, i2, j2))
            return false;
        if (!o.any) {
            o.any = true;
            o.first_x = o.left = o.right = i1;
            o.first_y = o.top = o.bottom = j1;
        }
        o.left = std::min(o.left, i1), o.right = std::max(o.right, i1);
        o.top = std::min(o.top, j1), o.bottom = std::max(o.bottom, j1);
        ++o.area;
        return false;
    });
    return o;
}

inline Overlap mask_overlap(const LUMET_MASK *a, const LUMET_MASK *b, int64_t x1, int64_t y1,
                            int64_t x2, int64_t y2) {
    return overlap(a->w, a->h, b->w, b->h, x1, y1, x2, y2, [&](int i1, int j1, int i2, int j2) {
        return mask_bit(a, i1, j1) && mask_bit(b, i2, j2);
    });
}

inline Overlap bmp_overlap(BITMAP *a, BITMAP *b, int64_t x1, int64_t y1, int64_t x2,
                           int64_t y2) {
    const int d = bitmap_color_depth(a);
    if (!supported_depth(d) || bitmap_color_depth(b) != d)
        return Overlap{};
    const uint32_t bits = kotest::width_bits(d);
    const Rule rule{bits, static_cast<uint32_t>(bitmap_mask_color(a)) & bits};
    return overlap(a->w, a->h, b->w, b->h, x1, y1, x2, y2, [&](int i1, int j1, int i2, int j2) {
        return rule.solid(a, i1, j1) && rule.solid(b, i2, j2);
    });
}

// The smallest k in [0, max_steps] with a collision at (x1 + k*vx, y1 + k*vy),
// trying every k up to 'limit' (callers make sure nothing lies beyond), or -1.
template <class Collides>
int64_t first_contact(Collides collides, int64_t x1, int64_t y1, int64_t vx, int64_t vy,
                      int64_t max_steps, int64_t limit = 5000) {
    if (vx == 0 && vy == 0)
        max_steps = std::min<int64_t>(max_steps, 0);
    for (int64_t k = 0; k <= max_steps && k <= limit; ++k)
        if (collides(x1 + k * vx, y1 + k * vy))
            return k;
    return -1;
}

}  // namespace ref

#endif
