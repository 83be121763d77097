// kolumet42.dll against the per-pixel reference, on seeded random sprites in
// real Allegro memory bitmaps, at every colour depth and at widths on both
// sides of the 32- and 64-pixel word boundaries.
#include <gtest/gtest.h>

#include <string>

#include "reference.h"
#include "support.h"

namespace {

using kotest::Bitmap;
using kotest::Mask;

// A mask row is packed into 32-bit words, so these widths straddle the word counts: 32 fills one
// word, 33 spills into a second, 65 into a third and 97 into a fourth.
constexpr int kWidths[] = {1, 5, 31, 32, 33, 63, 64, 65, 97};

// Every DLL answer for one pair of sprites, placed at random around each
// other, must equal the reference's.
void compare_pair(std::mt19937 &rng, int depth, int w1, int h1, int w2, int h2,
                  double density) {
    Bitmap a = kotest::random_bitmap(rng, depth, w1, h1, density);
    Bitmap b = kotest::random_bitmap(rng, depth, w2, h2, density);
    // Both masks are built once from the finished sprites, so the bitmap and mask calls in all
    // twelve trials describe the same pixels.
    Mask ma = kotest::make_mask(a.get());
    Mask mb = kotest::make_mask(b.get());

    // Positions reach one pixel past touching on every side.
    std::uniform_int_distribution<int> dx(-w1 - 1, w2 + 1);
    std::uniform_int_distribution<int> dy(-h1 - 1, h2 + 1);
    std::uniform_int_distribution<int> step(-3, 3);
    for (int trial = 0; trial < 12; ++trial) {
        // Sprite 2 stays put and only the offset varies; the negative y2 brings negative
        // coordinates into the trials.
        const int x2 = 100, y2 = -7;
        const int x1 = x2 - dx(rng), y1 = y2 - dy(rng);
        int vx = step(rng), vy = step(rng);
        // A zero step can never part overlapping sprites and has its own result, KO_NO_SEPARATION,
        // so it becomes (1, 0) here and every trial has a real direction.
        if (vx == 0 && vy == 0)
            vx = 1;
        SCOPED_TRACE("x1=" + std::to_string(x1) + " y1=" + std::to_string(y1) +
                     " x2=" + std::to_string(x2) + " y2=" + std::to_string(y2) +
                     " step=(" + std::to_string(vx) + "," + std::to_string(vy) + ")");

        const int bb = ref::bb_collision(x1, y1, w1, h1, x2, y2, w2, h2);
        ASSERT_EQ(ko_check_bb_collision_bmp(a.get(), b.get(), x1, y1, x2, y2), bb);
        ASSERT_EQ(ko_check_bb_collision_mask(ma.get(), mb.get(), x1, y1, x2, y2), bb);

        const int pp = ref::pp_collision(a.get(), b.get(), x1, y1, x2, y2);
        ASSERT_EQ(ko_check_pp_collision(a.get(), b.get(), x1, y1, x2, y2), pp);
        ASSERT_EQ(ko_check_ppmask_collision(ma.get(), mb.get(), x1, y1, x2, y2), pp);

        const int k = ref::pp_amount(a.get(), b.get(), x1, y1, x2, y2, vx, vy);
        ASSERT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), x1, y1, x2, y2, vx, vy), k);
        ASSERT_EQ(
            ko_check_ppmask_collision_amount(ma.get(), mb.get(), x1, y1, x2, y2, vx, vy), k);
    }
}

class Differential : public testing::TestWithParam<int> {};

TEST_P(Differential, RandomPairsAcrossWordBoundaries) {
    const int depth = GetParam();
    for (int w1 : kWidths)
        for (int w2 : {1, 32, 33, 70}) {
            // Both widths are below 256, so the shifted fields don't overlap and each combination
            // gets its own seed: depth 8, w1 33, w2 70 packs to 0x082146 before the XOR.
            const uint32_t seed = 0x9E3779B9u ^ static_cast<uint32_t>(depth << 16 | w1 << 8 | w2);
            SCOPED_TRACE("seed=" + std::to_string(seed) + " depth=" + std::to_string(depth) +
                         " w1=" + std::to_string(w1) + " w2=" + std::to_string(w2));
            // One generator runs through all three densities, so replaying a later density needs
            // the draws of the earlier ones first.
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> h(1, 9);
            for (double density : {0.05, 0.3, 0.9}) {
                compare_pair(rng, depth, w1, h(rng), w2, h(rng), density);
                // A failed ASSERT in compare_pair returns from that helper only; without this
                // check the loops would carry on after a mismatch.
                if (HasFatalFailure())
                    return;
            }
        }
}

// The builder's bits are getpixel's answer, and nothing past the width is set.
TEST_P(Differential, MaskBitsFollowGetpixel) {
    const int depth = GetParam();
    for (int w : kWidths) {
        const uint32_t seed = 0x5EEDu + static_cast<uint32_t>(depth * 131 + w);
        SCOPED_TRACE("seed=" + std::to_string(seed) + " w=" + std::to_string(w));
        std::mt19937 rng(seed);
        Bitmap b = kotest::random_bitmap(rng, depth, w, 3, 0.5);
        Mask m = kotest::make_mask(b.get());
        ASSERT_EQ(m->w, w);
        ASSERT_EQ(m->h, 3);
        // Rounds up to whole words, then takes the last index: w = 32 gives 0, w = 33 gives 1.
        ASSERT_EQ(m->last_word, (w + 31) / 32 - 1);
        for (int y = 0; y < 3; ++y) {
            ASSERT_EQ(m->rows[y], m->block + y * (m->last_word + 1));
            // Runs to the end of the last word, not to w: at w = 33 it reads 64 bits, of which the
            // last 31 must be clear.
            for (int x = 0; x < 32 * (m->last_word + 1); ++x) {
                // The x < w test has to come first, because getpixel returns -1 outside the
                // bitmap, which would count as solid.
                const bool expect =
                    x < w && getpixel(b.get(), x, y) != bitmap_mask_color(b.get());
                ASSERT_EQ(ref::mask_bit(m.get(), x, y), expect) << "x=" << x << " y=" << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, Differential, testing::ValuesIn(kotest::kDepths),
                         kotest::DepthName());

}  // namespace
