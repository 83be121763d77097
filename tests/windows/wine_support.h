// Fixtures for the tests of kolumet42.dll under wine: Allegro start-up, owned
// memory bitmaps and masks, seeded random sprites, and a plain per-pixel
// reference of every answer the DLL gives.
//
// The reference shares nothing with the library: pixels come through
// Allegro's getpixel, rectangles are intersected in world coordinates, and
// the amounts try k = 0, 1, 2, ... until the sprites are apart.
#ifndef KOLUMET_TESTS_WINDOWS_WINE_SUPPORT_H
#define KOLUMET_TESTS_WINDOWS_WINE_SUPPORT_H

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <random>

#include "kolumet42.h"

namespace wt {

constexpr int kDepths[] = {8, 15, 16, 24, 32};

// Allegro is started once per process, without any driver.
inline void start_allegro() {
    static const bool started = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
    if (!started)
        abort();
}

struct BitmapDeleter {
    void operator()(BITMAP *b) const { destroy_bitmap(b); }
};
using Bitmap = std::unique_ptr<BITMAP, BitmapDeleter>;

struct MaskDeleter {
    void operator()(LUMET_MASK *m) const { ko_destroy_lumet_mask(m); }
};
using Mask = std::unique_ptr<LUMET_MASK, MaskDeleter>;

inline int bytes_per_pixel(int depth) { return (depth + 7) / 8; }

inline uint32_t width_bits(int depth) {
    const int bpp = bytes_per_pixel(depth);
    return bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1;
}

// Writes a raw value into the row in the depth's little-endian format, so a
// test can place values that no colour conversion would produce.
inline void poke(BITMAP *b, int x, int y, uint32_t v) {
    const int bpp = bytes_per_pixel(bitmap_color_depth(b));
    unsigned char *p = b->line[y] + static_cast<size_t>(x) * bpp;
    for (int i = 0; i < bpp; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A w x h memory bitmap filled with its mask colour.
inline Bitmap blank_bitmap(int depth, int w, int h) {
    start_allegro();
    Bitmap b(create_bitmap_ex(depth, w, h));
    if (!b)
        abort();
    clear_to_color(b.get(), bitmap_mask_color(b.get()));
    return b;
}

// A sprite whose pixels are solid with probability `density`.  Solid values
// are random in the depth's width; at depths 24 and 32 some of them agree
// with the mask colour in all but one byte, so that a comparison of too few
// bytes shows up as a wrong answer.
inline Bitmap random_sprite(std::mt19937 &rng, int depth, int w, int h, double density) {
    Bitmap b = blank_bitmap(depth, w, h);
    const uint32_t bits = width_bits(depth);
    const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(b.get())) & bits;
    std::bernoulli_distribution solid(density);
    std::uniform_int_distribution<uint32_t> value(0, bits);
    std::uniform_int_distribution<int> byte(0, bytes_per_pixel(depth) - 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!solid(rng))
                continue;
            uint32_t v = value(rng) & bits;
            if (depth >= 24 && rng() % 4 == 0)
                v = clear ^ (0x01u << (8 * byte(rng)));
            if (v == clear)
                v ^= 1;
            poke(b.get(), x, y, v);
        }
    return b;
}

inline Mask make_mask(BITMAP *b) {
    Mask m(ko_create_lumet_mask(b));
    if (!m)
        abort();
    return m;
}

namespace ref {

inline bool rects_overlap(int64_t x1, int64_t y1, int64_t w1, int64_t h1, int64_t x2,
                          int64_t y2, int64_t w2, int64_t h2) {
    return x1 < x2 + w2 && x2 < x1 + w1 && y1 < y2 + h2 && y2 < y1 + h1;
}

// Solid in the first bitmap's terms: the value cut to the depth's width
// differs from the first bitmap's mask colour cut the same way.
inline bool solid(BITMAP *b, int x, int y, uint32_t bits, uint32_t clear) {
    return (static_cast<uint32_t>(getpixel(b, x, y)) & bits) != clear;
}

inline bool mask_bit(const LUMET_MASK *m, int x, int y) {
    return (m->rows[y][x / 32] >> (31 - x % 32)) & 1u;
}

// Calls hit(i1, j1, i2, j2) for every pair of pixels lying on each other
// until it returns true.
template <class Hit>
bool any_pair(int w1, int h1, int w2, int h2, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
              Hit hit) {
    const int64_t left = std::max(x1, x2), right = std::min(x1 + w1, x2 + w2);
    const int64_t top = std::max(y1, y2), bottom = std::min(y1 + h1, y2 + h2);
    for (int64_t Y = top; Y < bottom; ++Y)
        for (int64_t X = left; X < right; ++X)
            if (hit(static_cast<int>(X - x1), static_cast<int>(Y - y1),
                    static_cast<int>(X - x2), static_cast<int>(Y - y2)))
                return true;
    return false;
}

// Both bitmaps of the same depth, as the pixel tests require.
inline int pp_collision(BITMAP *a, BITMAP *b, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    const uint32_t bits = width_bits(bitmap_color_depth(a));
    const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(a)) & bits;
    return any_pair(a->w, a->h, b->w, b->h, x1, y1, x2, y2, [&](int i1, int j1, int i2, int j2) {
        return solid(a, i1, j1, bits, clear) && solid(b, i2, j2, bits, clear);
    });
}

inline int ppmask_collision(const LUMET_MASK *a, const LUMET_MASK *b, int64_t x1, int64_t y1,
                            int64_t x2, int64_t y2) {
    return any_pair(a->w, a->h, b->w, b->h, x1, y1, x2, y2, [&](int i1, int j1, int i2, int j2) {
        return mask_bit(a, i1, j1) && mask_bit(b, i2, j2);
    });
}

// The smallest k >= 0 for which `collides` is false with sprite 1 moved k
// steps; KO_NO_SEPARATION for a zero step while colliding.
template <class Collides>
int amount(int64_t x1, int64_t y1, int vx, int vy, Collides collides) {
    if (!collides(x1, y1))
        return 0;
    if (vx == 0 && vy == 0)
        return KO_NO_SEPARATION;
    int k = 0;
    while (collides(x1 + static_cast<int64_t>(k) * vx, y1 + static_cast<int64_t>(k) * vy))
        ++k;
    return k;
}

}  // namespace ref
}  // namespace wt

#endif
