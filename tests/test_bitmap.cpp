// Pixel-perfect tests on bitmaps and the bitmap push-out amount.
#include <limits.h>

#include <gtest/gtest.h>

#include "core.h"
#include "reference.h"
#include "support.h"

namespace {

using kotest::Bitmap;
using kotest::bitmap_from;
using kotest::kDepths;
using kotest::make_bitmap;
using kotest::poke;

// The parameter is a colour depth, so each TEST_P on this fixture runs once for every entry of
// kDepths.
class EveryDepth : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Depths, EveryDepth, testing::ValuesIn(kDepths),
                         kotest::DepthName());

TEST_P(EveryDepth, SinglePixelsMeetOrMiss) {
    const char *first[] = {"..", ".#"};
    const char *second[] = {"#.", ".."};
    Bitmap a = bitmap_from(GetParam(), first, 2);
    Bitmap b = bitmap_from(GetParam(), second, 2);
    // The solid pixel of a is at (1, 1) and that of b at its own origin, so b placed at (1, 1)
    // puts one on the other. Placed at (1, 0), b has its solid pixel one row too high, although
    // the rectangles still overlap.
    EXPECT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, 1, 1), 1);
    EXPECT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, 1, 0), 0);
    // Rectangles overlap, but only where one of them is transparent.
    EXPECT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, 0, 0), 0);
    // Touching rectangles never collide.
    EXPECT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, 2, 1), 0);
}

// Two fully solid 3 x 1 bitmaps at the same place, pushed by various steps.
TEST_P(EveryDepth, AmountsOfTwoSolidBars) {
    const char *bar[] = {"###"};
    Bitmap a = bitmap_from(GetParam(), bar, 1);
    Bitmap b = bitmap_from(GetParam(), bar, 1);
    // k is the number of whole steps until the bars are clear. With step 2 the first move leaves
    // the bars sharing column 2 and the second, to x = 4, frees them, so k is 2. Any step with vy
    // = 1 needs one move, because the bars are one row high.
    const struct {
        int vx, vy, k;
    } cases[] = {{1, 0, 3}, {-1, 0, 3}, {2, 0, 2}, {4, 0, 1}, {-3, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, 0, 0, c.vx, c.vy), c.k)
            << "step " << c.vx << "," << c.vy;
    // Apart where they stand: 0 whatever the step.
    EXPECT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, 3, 0, -1, 0), 0);
    // A zero step is harmless when nothing collides at the start: the bars are five rows apart, so
    // the answer is 0 and not KO_NO_SEPARATION.
    EXPECT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 5, 0, 0, 0, 0), 0);
}

// The width rule: a pixel is transparent only when all its bytes equal the
// first bitmap's mask colour, and bytes past the pixel width never count.
TEST(Transparency, Depth24ComparesAllThreeBytes) {
    Bitmap a = make_bitmap(24, 1, 1);
    Bitmap b = make_bitmap(24, 1, 1);
    // The pixel of b stays solid throughout, so each answer below depends on the pixel of a alone.
    poke(b.get(), 0, 0, 0x123456);
    // Only the low 24 bits belong to a pixel of this depth. The cases flip chosen bits of this
    // value with XOR, so each one differs from the mask colour in known bytes, whatever the mask
    // colour is.
    const uint32_t m = static_cast<uint32_t>(bitmap_mask_color(a.get())) & 0xFFFFFF;
    const struct {
        uint32_t value;
        int solid;
    } cases[] = {
        {m, 0},
        {(m & 0x00FFFF) | ((m ^ 0x010000) & 0xFF0000), 1},  // low 16 bits equal only
        {(m & 0xFF0000) | ((m ^ 0x000101) & 0x00FFFF), 1},  // third byte equal only
        {m ^ 0x000001, 1},
        {m ^ 0x800000, 1},
    };
    for (const auto &c : cases) {
        poke(a.get(), 0, 0, c.value);
        EXPECT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, 0, 0), c.solid)
            << std::hex << c.value;
    }
}

TEST(Transparency, Depth8MaskZeroMakesEveryOtherByteSolid) {
    Bitmap a = make_bitmap(8, 256, 1);
    Bitmap b = make_bitmap(8, 256, 1);
    // The expectation v != 0 below rests on the mask colour being 0, so the test stops here if it
    // is not.
    ASSERT_EQ(bitmap_mask_color(a.get()), 0);
    // All of b is made solid. The case v = 0 therefore expects no collision only because the other
    // 255 pixels of a are transparent as well; just pixel 0 of a changes in the loop.
    for (int x = 0; x < 256; ++x)
        poke(b.get(), x, 0, 1);
    for (int v = 0; v < 256; ++v) {
        poke(a.get(), 0, 0, static_cast<uint32_t>(v));
        EXPECT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, 0, 0), v != 0) << v;
    }
}

// A bitmap whose vtable reports another colour depth; Allegro itself cannot
// make one.
class OtherDepth {
public:
    // The depth is changed in a private copy of the vtable, because Allegro shares one vtable
    // between bitmaps and writing to it would change the others too. The copy is taken before the
    // bitmap is pointed at it, so all other entries keep their values.
    OtherDepth(BITMAP *b, int depth) : bmp_(b), saved_(b->vtable), copy_(*b->vtable) {
        copy_.color_depth = depth;
        bmp_->vtable = &copy_;
    }
    // The bitmap must get its own vtable back before copy_ goes away, or it would be left pointing
    // into a dead object.
    ~OtherDepth() { bmp_->vtable = saved_; }

private:
    // Borrowed, not owned: the bitmap has to outlive this object.
    BITMAP *bmp_;
    GFX_VTABLE *saved_;
    GFX_VTABLE copy_;
};

TEST(Refused, UnsupportedDepthGivesZero) {
    Bitmap a = make_bitmap(16, 8, 8);
    Bitmap b = make_bitmap(16, 8, 8);
    clear_to_color(a.get(), 1);
    clear_to_color(b.get(), 1);
    // Shows that the pair collides at its real depth, so the zeros below can come only from the
    // changed depth.
    ASSERT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, 0, 0), 1);
    // Declared after the bitmaps, so destroyed before them: both vtables are restored by the time
    // the bitmaps are released.
    OtherDepth twelve_a(a.get(), 12), twelve_b(b.get(), 12);
    EXPECT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, 0, 0), 0);
    EXPECT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, 0, 0, 1, 0), 0);
    // With a zero step a colliding pair would answer KO_NO_SEPARATION; a refused pair must answer
    // 0 even then.
    EXPECT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, 0, 0, 0, 0), 0);
}

// A second bitmap of another depth would be read in the wrong pixel width,
// past the end of its rows; the pair is refused.
TEST(Refused, DifferentDepthsGiveZero) {
    for (int d1 : kDepths) {
        for (int d2 : kDepths) {
            // Depths with the same number of bytes per pixel are passed over here; 15 against 16
            // is checked by itself after the loops.
            if (d1 == d2 || kotest::bytes_per_pixel(d1) == kotest::bytes_per_pixel(d2))
                continue;
            Bitmap a = make_bitmap(d1, 40, 40);
            Bitmap b = make_bitmap(d2, 40, 40);
            clear_to_color(a.get(), 1);
            clear_to_color(b.get(), 1);
            EXPECT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, 0, 0), 0) << d1 << "/" << d2;
            EXPECT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, 0, 0, 1, 0), 0);
            EXPECT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, 0, 0, 0, 0), 0);
        }
    }
    // 15 and 16 share a pixel width but are still different depths.
    Bitmap a = make_bitmap(15, 4, 4), b = make_bitmap(16, 4, 4);
    clear_to_color(a.get(), 1);
    clear_to_color(b.get(), 1);
    EXPECT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, 0, 0), 0);
    // Masks keep no depth: the masks of the same two bitmaps do collide.
    kotest::Mask ma = kotest::make_mask(a.get()), mb = kotest::make_mask(b.get());
    EXPECT_EQ(ko_check_ppmask_collision(ma.get(), mb.get(), 0, 0, 0, 0), 1);
    // Both masks are 4 pixels wide and lie at the same place, so a single step of 4 to the right
    // leaves them only touching.
    EXPECT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), 0, 0, 0, 0, 4, 0), 1);
}

TEST_P(EveryDepth, ZeroStepWhileCollidingHasNoAnswer) {
    const char *bar[] = {"###"};
    Bitmap a = bitmap_from(GetParam(), bar, 1);
    Bitmap b = bitmap_from(GetParam(), bar, 1);
    // Bars at 0 and 2 share column 2, and a step of nothing never parts them. One column further,
    // at 3, they only touch, so the next check expects 0.
    EXPECT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, 2, 0, 0, 0), KO_NO_SEPARATION);
    EXPECT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, 3, 0, 0, 0), 0);
    const char *gap[] = {"#.#"};
    Bitmap c = bitmap_from(GetParam(), gap, 1);
    // The same bitmap serves as both sprites. Shifted by one, its solid pixels fall on columns 1
    // and 3 while the other copy has them on 0 and 2, so the rectangles overlap but nothing
    // collides and the answer is 0.
    EXPECT_EQ(ko_check_pp_collision_amount(c.get(), c.get(), 1, 0, 0, 0, 0, 0), 0);
}

// Positions and steps near the int limits: the answer is that of exact
// arithmetic, including pushes that walk past INT_MAX or INT_MIN.
TEST(Limits, PositionsAndStepsNearTheIntLimits) {
    const char *bar[] = {"##########"};
    Bitmap a = bitmap_from(32, bar, 1);
    Bitmap b = bitmap_from(32, bar, 1);
    BITMAP *pa = a.get(), *pb = b.get();
    EXPECT_EQ(ko_check_pp_collision(pa, pb, INT_MAX - 5, 0, INT_MAX - 2, 0), 1);
    // The first bar covers INT_MIN to INT_MIN + 9, so the two share just one pixel.
    EXPECT_EQ(ko_check_pp_collision(pa, pb, INT_MIN, 0, INT_MIN + 9, 0), 1);
    // The bars lie at opposite ends of the int range. Their distance does not fit in an int, and a
    // 32-bit difference would wrap to a small number and make them look close.
    EXPECT_EQ(ko_check_pp_collision(pa, pb, INT_MIN, 0, INT_MAX - 9, 0), 0);
    // Both bars are 10 wide, so moving right needs x1 + k * vx >= x2 + 10 and moving left needs x1
    // + k * vx <= x2 - 10. In the first row that is k - 5 >= -2 + 10, so k = 13; in the second -5
    // - k <= -2 - 10, so k = 7. In the last row 3 * k >= 10 rounds up to 4.
    const struct {
        int x1, x2, vx, k;
    } cases[] = {
        {INT_MAX - 5, INT_MAX - 2, 1, 13},      // walks to INT_MAX + 8
        {INT_MAX - 5, INT_MAX - 2, -1, 7},
        {INT_MIN, INT_MIN + 5, -1, 5},          // walks to INT_MIN - 5
        {INT_MIN + 2, INT_MIN, INT_MIN, 1},     // one step to about -2^32
        {INT_MAX - 3, INT_MAX - 3, INT_MAX, 1},
        {INT_MAX - 3, INT_MAX - 3, INT_MIN, 1},
        {0, 0, 3, 4},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ko_check_pp_collision_amount(pa, pb, c.x1, 0, c.x2, 0, c.vx, 0), c.k)
            << c.x1 << " vs " << c.x2 << " step " << c.vx;
        // The fixed numbers above check the library without the reference; this second check ties
        // the reference to the same numbers, since the random tests rely on it.
        EXPECT_EQ(ko_check_pp_collision_amount(pa, pb, c.x1, 0, c.x2, 0, c.vx, 0),
                  ref::pp_amount(pa, pb, c.x1, 0, c.x2, 0, c.vx, 0));
    }
    // The same limits on the vertical axis: columns 10 high give the 13 steps that the bars gave
    // sideways.
    const char *column[] = {"#", "#", "#", "#", "#", "#", "#", "#", "#", "#"};
    Bitmap c = bitmap_from(8, column, 10), d = bitmap_from(8, column, 10);
    EXPECT_EQ(ko_check_pp_collision_amount(c.get(), d.get(), 0, INT_MAX - 5, 0, INT_MAX - 2, 0, 1),
              13);
    EXPECT_EQ(ko_check_pp_collision_amount(c.get(), d.get(), 0, INT_MIN + 1, 0, INT_MIN, 0, INT_MIN),
              1);
}

// Positions that put the second sprite around, inside and beyond the first.
int random_offset(std::mt19937 &rng, int w1, int w2) {
    // The result runs from -w2 - 4 to w1 + 3. Sprites overlap on this axis for offsets from 1 - w2
    // to w1 - 1, so there are also placements that touch and some that lie a few pixels apart. For
    // w1 = 3 and w2 = 5 the range is -9 to 6, and -4 to 2 overlap.
    return static_cast<int>(rng() % static_cast<unsigned>(w1 + w2 + 8)) - w2 - 4;
}

struct Sizes {
    int w, h;
};

Sizes random_size(std::mt19937 &rng) {
    const int edge = kotest::kEdgeSizes[rng() % std::size(kotest::kEdgeSizes)];
    // About half the widths come from kEdgeSizes and the rest from 1 to 100; neither the width
    // drawn here nor the height, 1 to 40, is zero.
    const int w = rng() % 2 ? edge : 1 + static_cast<int>(rng() % 100);
    return {w, 1 + static_cast<int>(rng() % 40)};
}

// Densities handed to random_bitmap. The 0.0 has to stay first, because AmountMatchesReference
// skips it by index.
const double kDensities[] = {0.0, 0.002, 0.02, 0.2, 0.6, 1.0};

TEST_P(EveryDepth, CollisionMatchesReference) {
    const int depth = GetParam();
    // Each depth gets its own fixed seed, which is printed on failure together with the trial, so
    // a failing run can be repeated.
    const unsigned seed = 1000u + static_cast<unsigned>(depth);
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 60; ++trial) {
        const Sizes s1 = random_size(rng), s2 = random_size(rng);
        const double d1 = kDensities[rng() % std::size(kDensities)];
        const double d2 = kDensities[rng() % std::size(kDensities)];
        Bitmap a = kotest::random_bitmap(rng, depth, s1.w, s1.h, d1);
        Bitmap b = kotest::random_bitmap(rng, depth, s2.w, s2.h, d2);
        for (int i = 0; i < 30; ++i) {
            const int x1 = static_cast<int>(rng() % 21) - 10, y1 = static_cast<int>(rng() % 21) - 10;
            // The second sprite is placed relative to the first, so the pair stays near contact
            // wherever x1 and y1 fall.
            const int x2 = x1 + random_offset(rng, s1.w, s2.w);
            const int y2 = y1 + random_offset(rng, s1.h, s2.h);
            ASSERT_EQ(ko_check_pp_collision(a.get(), b.get(), x1, y1, x2, y2),
                      ref::pp_collision(a.get(), b.get(), x1, y1, x2, y2))
                << "seed " << seed << " trial " << trial << " depth " << depth << " sizes "
                << s1.w << "x" << s1.h << " / " << s2.w << "x" << s2.h << " at " << x1 << ","
                << y1 << " / " << x2 << "," << y2;
        }
    }
}

// Sub-bitmaps address rows inside a wider parent: the parent's pixels beside
// the sub-bitmap must never be read.
TEST_P(EveryDepth, SubBitmapsMatchReference) {
    const int depth = GetParam();
    const unsigned seed = 2000u + static_cast<unsigned>(depth);
    std::mt19937 rng(seed);
    Bitmap parent_a = make_bitmap(depth, 160, 60), parent_b = make_bitmap(depth, 160, 60);
    clear_to_color(parent_a.get(), 1);  // solid all round the sub-bitmaps
    clear_to_color(parent_b.get(), 1);
    for (int trial = 0; trial < 40; ++trial) {
        const int w1 = 1 + rng() % 70, h1 = 1 + rng() % 30, w2 = 1 + rng() % 70, h2 = 1 + rng() % 30;
        // The largest case starts at (60, 20) and is 70 x 30, ending at column 130 and row 50 of a
        // 160 x 60 parent. With starts of at least 1, every sub-bitmap keeps parent pixels on all
        // four sides, so a read beyond its edge would find real pixels. The parents are declared
        // outside the loop and so outlive their sub-bitmaps.
        Bitmap a(create_sub_bitmap(parent_a.get(), 1 + rng() % 60, 1 + rng() % 20, w1, h1));
        Bitmap b(create_sub_bitmap(parent_b.get(), 1 + rng() % 60, 1 + rng() % 20, w2, h2));
        ASSERT_TRUE(a && b);
        kotest::fill_random(a.get(), rng, 0.1);
        kotest::fill_random(b.get(), rng, 0.1);
        for (int i = 0; i < 30; ++i) {
            const int x2 = random_offset(rng, w1, w2), y2 = random_offset(rng, h1, h2);
            // Both components run from -3 to 3 and can be zero together, so the library and the
            // reference must also agree when a colliding pair has no way out.
            const int vx = static_cast<int>(rng() % 7) - 3, vy = static_cast<int>(rng() % 7) - 3;
            ASSERT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, x2, y2),
                      ref::pp_collision(a.get(), b.get(), 0, 0, x2, y2))
                << "seed " << seed << " trial " << trial;
            ASSERT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, x2, y2, vx, vy),
                      ref::pp_amount(a.get(), b.get(), 0, 0, x2, y2, vx, vy))
                << "seed " << seed << " trial " << trial << " step " << vx << "," << vy;
        }
    }
}

// The amount is the smallest k with no collision at (x1 + k*vx, y1 + k*vy).
TEST_P(EveryDepth, AmountMatchesReference) {
    const int depth = GetParam();
    const unsigned seed = 3000u + static_cast<unsigned>(depth);
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 40; ++trial) {
        const Sizes s1 = random_size(rng), s2 = random_size(rng);
        // The index runs from 1 to 5, which leaves out density 0.0.
        Bitmap a = kotest::random_bitmap(rng, depth, s1.w, s1.h, kDensities[1 + rng() % 5]);
        Bitmap b = kotest::random_bitmap(rng, depth, s2.w, s2.h, kDensities[1 + rng() % 5]);
        for (int i = 0; i < 12; ++i) {
            const int x2 = random_offset(rng, s1.w, s2.w), y2 = random_offset(rng, s1.h, s2.h);
            int vx, vy;
            // About one pair in four gets a large step, up to 200 across and 50 down, which can
            // jump clear in one move. The others stay within 5 and 3, so that separation can take
            // many steps and pass through gaps in the sprites.
            if (rng() % 4 == 0) {  // large steps, across several sprite widths
                vx = static_cast<int>(rng() % 401) - 200;
                vy = static_cast<int>(rng() % 101) - 50;
            } else {
                vx = static_cast<int>(rng() % 11) - 5;
                vy = static_cast<int>(rng() % 7) - 3;
            }
            ASSERT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, x2, y2, vx, vy),
                      ref::pp_amount(a.get(), b.get(), 0, 0, x2, y2, vx, vy))
                << "seed " << seed << " trial " << trial << " depth " << depth << " sizes "
                << s1.w << "x" << s1.h << " / " << s2.w << "x" << s2.h << " at " << x2 << ","
                << y2 << " step " << vx << "," << vy;
        }
    }
}

}  // namespace
