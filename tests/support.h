// Shared test fixtures: Allegro start-up, owned bitmaps and masks, and
// seeded random sprites.
#ifndef KOLUMET_TESTS_SUPPORT_H
#define KOLUMET_TESTS_SUPPORT_H

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>

#include "kolumet42.h"

namespace kotest {

constexpr int kDepths[] = {8, 15, 16, 24, 32};

// Names a test over kDepths by its depth ("depth24") instead of an index;
// the third argument of INSTANTIATE_TEST_SUITE_P.
struct DepthName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo &info) const {
        return "depth" + std::to_string(info.param);
    }
};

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

// Writes a raw pixel value straight into the row, in the depth's format.
inline void poke(BITMAP *b, int x, int y, uint32_t v) {
    const int bpp = bytes_per_pixel(bitmap_color_depth(b));
    unsigned char *p = b->line[y] + static_cast<size_t>(x) * bpp;
    for (int i = 0; i < bpp; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline Bitmap make_bitmap(int depth, int w, int h) {
    start_allegro();
    Bitmap b(create_bitmap_ex(depth, w, h));
    if (!b)
        abort();
    const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(b.get()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            poke(b.get(), x, y, clear);
    return b;
}

// A pixel value that is solid, chosen to exercise the width rule: often the
// mask colour with a single bit flipped, otherwise any other value.
inline uint32_t random_solid(std::mt19937 &rng, int depth, uint32_t clear) {
    const uint32_t bits = width_bits(depth);
    uint32_t v;
    do {
        if (rng() % 3 == 0) {
            const int nbits = 8 * bytes_per_pixel(depth);
            v = (clear ^ (1u << (rng() % nbits))) & bits;
        } else {
            v = static_cast<uint32_t>(rng()) & bits;
        }
    } while (v == (clear & bits));
    return v;
}

// Fills every pixel: solid with the given probability, else the mask colour.
inline void fill_random(BITMAP *b, std::mt19937 &rng, double density) {
    const int depth = bitmap_color_depth(b);
    const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(b)) & width_bits(depth);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x)
            poke(b, x, y, u(rng) < density ? random_solid(rng, depth, clear) : clear);
}

inline Bitmap random_bitmap(std::mt19937 &rng, int depth, int w, int h, double density) {
    Bitmap b = make_bitmap(depth, w, h);
    fill_random(b.get(), rng, density);
    return b;
}

// Sets the given pixels solid in a bitmap of the mask colour.
inline Bitmap bitmap_from(int depth, const char *const *rows, int h) {
    const int w = static_cast<int>(strlen(rows[0]));
    Bitmap b = make_bitmap(depth, w, h);
    const uint32_t solid = static_cast<uint32_t>(bitmap_mask_color(b.get())) ^ 1u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[y][x] == '#')
                poke(b.get(), x, y, solid);
    return b;
}

inline Mask make_mask(BITMAP *b) { return Mask(ko_create_lumet_mask(b)); }

// Widths and heights that straddle the 32- and 64-pixel word boundaries.
constexpr int kEdgeSizes[] = {1, 2, 5, 31, 32, 33, 63, 64, 65, 95, 96, 97};

}  // namespace kotest

#endif
