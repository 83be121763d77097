// The mask builder's two ways of reading a bitmap against getpixel: the
// rows of memory bitmaps and their sub-bitmaps read directly, 16 pixels at
// a time by each kernel, and every other bitmap through getpixel.  Both must give exactly
// the words a getpixel loop gives, at every depth, across the 16-, 32- and
// 64-pixel boundaries, with pixel values that match the mask colour in
// some bytes only.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core.h"
#include "mask_build.h"
#include "reference.h"
#include "support.h"

namespace {

using kolumet::core::Isa;
using kotest::Bitmap;
using kotest::kDepths;

// Every kernel the builder has, where this CPU runs it.
std::vector<Isa> kernels() {
    std::vector<Isa> k;
    for (Isa isa : {Isa::plain, Isa::sse2, Isa::avx2})
        if (kolumet::core::isa_available(isa))
            k.push_back(isa);
    return k;
}

const char *name(Isa isa) {
    return isa == Isa::avx2 ? "avx2" : isa == Isa::sse2 ? "sse2" : "plain";
}

constexpr int kWidths[] = {1,  2,  5,  15, 16, 17, 31, 32,  33,  47,  48,
                           49, 63, 64, 65, 95, 96, 97, 100, 127, 128, 129};

// Values next to the mask colour: equal in all but one byte, or all but the
// alpha byte at 32 bits, or all but the top bit of a 15-bit pixel.
std::vector<uint32_t> near_misses(int depth, uint32_t clear) {
    switch (depth) {
    case 8: return {1, 0xFF, 0x80};
    case 15: return {clear | 0x8000, clear ^ 1, clear ^ 0x0400};
    case 16: return {clear ^ 1, clear ^ 0x0800, clear ^ 0x8000};
    case 24: return {clear ^ 0x000001, clear ^ 0x000100, clear ^ 0x010000, clear & 0x00FFFF};
    default:
        return {clear | 0xFF000000u, clear | 0x01000000u, clear ^ 0x000001, clear ^ 0x000100,
                clear ^ 0x010000};
    }
}

// Every pixel: the mask colour, a near miss, or any value.
void fill(BITMAP *b, std::mt19937 &rng) {
    const int depth = bitmap_color_depth(b);
    const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(b));
    const std::vector<uint32_t> near = near_misses(depth, clear);
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) {
            const unsigned r = rng() % 4;
            const uint32_t v = r < 2   ? clear
                               : r < 3 ? near[rng() % near.size()]
                                       : static_cast<uint32_t>(rng()) & kotest::width_bits(depth);
            kotest::poke(b, x, y, v);
        }
}

// The same bitmap flagged as a system bitmap, which the builder reads
// through getpixel: the record is copied with its row table, so getpixel
// still finds the pixels.
struct SystemView {
    explicit SystemView(BITMAP *b)
        : bytes(sizeof(BITMAP) + sizeof(unsigned char *) * static_cast<size_t>(b->h)) {
        memcpy(bytes.data(), b, bytes.size());
        get()->id |= BMP_ID_SYSTEM;
    }
    BITMAP *get() { return reinterpret_cast<BITMAP *>(bytes.data()); }
    std::vector<unsigned char> bytes;
};

// Every word of the mask each kernel builds equals what getpixel gives;
// reports the first difference of each kernel.
void matches_getpixel(BITMAP *b, const char *path) {
    for (Isa isa : kernels()) {
        LUMET_MASK *m = kolumet::core::create_lumet_mask(b, isa);
        if (!m) {
            ADD_FAILURE() << path << " " << name(isa) << ": no mask";
            continue;
        }
        bool same = true;
        for (int y = 0; y < b->h && same; ++y)
            for (int k = 0; k <= m->last_word && same; ++k) {
                const uint32_t want = ref::mask_word(b, y, k);
                if (m->rows[y][k] != want) {
                    ADD_FAILURE() << path << " " << name(isa) << ": row " << y << " word " << k
                                  << " is " << std::hex << m->rows[y][k] << ", getpixel gives "
                                  << want;
                    same = false;
                }
            }
        kolumet::core::destroy_lumet_mask(m);
    }
}

TEST(MaskBuild, BothPathsMatchGetpixelAtEveryDepthAndWidth) {
    const unsigned seed = 20261222;
    std::mt19937 rng(seed);
    for (int depth : kDepths)
        for (int w : kWidths) {
            SCOPED_TRACE("depth" + std::to_string(depth) + "_w" + std::to_string(w) + " seed " +
                         std::to_string(seed));
            Bitmap b = kotest::make_bitmap(depth, w, 5);
            fill(b.get(), rng);
            ASSERT_TRUE(is_memory_bitmap(b.get()));
            matches_getpixel(b.get(), "rows");
            SystemView view(b.get());
            ASSERT_FALSE(is_memory_bitmap(view.get()));
            matches_getpixel(view.get(), "getpixel");
        }
}

// Sub-bitmaps at odd offsets inside a wider parent whose pixels around the
// window are solid: the bits past the sub-bitmap's width must stay 0, and
// the direct read must stop at each row's last pixel.
TEST(MaskBuild, SubBitmapsOfWiderParents) {
    const unsigned seed = 7411;
    std::mt19937 rng(seed);
    for (int depth : kDepths)
        for (int w : kWidths)
            for (int x : {1, 3, 13, 50}) {
                SCOPED_TRACE("depth" + std::to_string(depth) + "_w" + std::to_string(w) + "_x" +
                             std::to_string(x) + " seed " + std::to_string(seed));
                Bitmap parent = kotest::make_bitmap(depth, x + w + 37, 9);
                fill(parent.get(), rng);
                Bitmap sub(create_sub_bitmap(parent.get(), x, 2, w, 6));
                ASSERT_TRUE(sub);
                ASSERT_TRUE(is_sub_bitmap(sub.get()) && is_memory_bitmap(sub.get()));
                matches_getpixel(sub.get(), "rows");
            }
}

// The row read at the very end of a bitmap's memory: a sub-bitmap ending at
// its parent's last pixel, so a read past a row would leave the allocation
// (the sanitizer build catches that).
TEST(MaskBuild, SubBitmapEndingAtTheParentsLastPixel) {
    std::mt19937 rng(99);
    for (int depth : kDepths)
        for (int w : {1, 17, 33, 100}) {
            SCOPED_TRACE("depth" + std::to_string(depth) + "_w" + std::to_string(w));
            Bitmap parent = kotest::make_bitmap(depth, w + 5, 4);
            fill(parent.get(), rng);
            Bitmap sub(create_sub_bitmap(parent.get(), 5, 1, w, 3));
            ASSERT_TRUE(sub);
            matches_getpixel(sub.get(), "rows");
        }
}

}  // namespace
