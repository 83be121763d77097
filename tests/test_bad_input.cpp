// Bad input that every function must answer without a fault: zero-sized
// sprites, and positions and steps near the int limits, at every colour
// depth and through every exported test.  The other kinds of bad input
// (null pointers to the builder and destroyer, refused depths, zero steps,
// allocation failure) have their own tests beside the code they exercise.
#include <limits.h>

#include <gtest/gtest.h>

#include "reference.h"
#include "support.h"

namespace {

using kotest::Bitmap;
using kotest::Mask;

class BadInput : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Depths, BadInput, testing::ValuesIn(kotest::kDepths),
                         kotest::DepthName());

struct Pos {
    int x, y;
};

struct Step {
    int vx, vy;
};

int clamp_int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Every exported test on one pair, with the answers it must give.
void expect_answers(BITMAP *a, BITMAP *b, LUMET_MASK *ma, LUMET_MASK *mb, Pos p1, Pos p2,
                    Step s, int bb, int pp, int amount, const std::string &where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(ko_check_bb_collision_bmp(a, b, p1.x, p1.y, p2.x, p2.y), bb);
    EXPECT_EQ(ko_check_bb_collision_general(p1.x, p1.y, a->w, a->h, p2.x, p2.y, b->w, b->h), bb);
    EXPECT_EQ(ko_check_pp_collision(a, b, p1.x, p1.y, p2.x, p2.y), pp);
    EXPECT_EQ(ko_check_pp_collision_amount(a, b, p1.x, p1.y, p2.x, p2.y, s.vx, s.vy), amount);
    if (!ma || !mb)
        return;
    EXPECT_EQ(ko_check_bb_collision_mask(ma, mb, p1.x, p1.y, p2.x, p2.y), bb);
    EXPECT_EQ(ko_check_ppmask_collision(ma, mb, p1.x, p1.y, p2.x, p2.y), pp);
    EXPECT_EQ(ko_check_ppmask_collision_amount(ma, mb, p1.x, p1.y, p2.x, p2.y, s.vx, s.vy),
              amount);
}

std::string describe(int depth, const BITMAP *a, const BITMAP *b, Pos p1, Pos p2, Step s) {
    return "depth " + std::to_string(depth) + ", " + std::to_string(a->w) + "x" +
           std::to_string(a->h) + " at (" + std::to_string(p1.x) + ", " + std::to_string(p1.y) +
           ") on " + std::to_string(b->w) + "x" + std::to_string(b->h) + " at (" +
           std::to_string(p2.x) + ", " + std::to_string(p2.y) + "), step (" +
           std::to_string(s.vx) + ", " + std::to_string(s.vy) + ")";
}

// A sprite of no width or no height covers nothing, even lying inside a
// fully solid one, where the span comparisons alone would call it an
// overlap.  Real Allegro bitmaps of width or height 0.
TEST_P(BadInput, ZeroSizedSpritesGiveZero) {
    const int depth = GetParam();
    kotest::start_allegro();
    Bitmap full = kotest::make_bitmap(depth, 40, 40);
    clear_to_color(full.get(), 1);
    Mask mfull = kotest::make_mask(full.get());
    ASSERT_TRUE(mfull);

    const Pos places[] = {{0, 0}, {5, 5}, {39, 39}, {40, 0}, {-1, 5}};
    const Pos bases[] = {{0, 0}, {INT_MAX - 20, INT_MIN}, {INT_MIN, INT_MAX - 20}};
    const Step steps[] = {{1, 0}, {0, -1}, {0, 0}, {-3, 2}, {INT_MIN, INT_MAX}};
    for (auto [w, h] : {std::pair{0, 7}, std::pair{7, 0}, std::pair{0, 0}}) {
        Bitmap empty(create_bitmap_ex(depth, w, h));
        ASSERT_TRUE(empty) << w << "x" << h;
        // The heap may refuse an empty block, and then there is no mask.
        Mask mempty = kotest::make_mask(empty.get());
        for (Pos base : bases) {
            for (Pos at : places) {
                const Pos pe{clamp_int(int64_t{base.x} + at.x), clamp_int(int64_t{base.y} + at.y)};
                for (Step s : steps) {
                    expect_answers(empty.get(), full.get(), mempty.get(), mfull.get(), pe, base,
                                   s, 0, 0, 0, describe(depth, empty.get(), full.get(), pe, base, s));
                    expect_answers(full.get(), empty.get(), mfull.get(), mempty.get(), base, pe,
                                   s, 0, 0, 0, describe(depth, full.get(), empty.get(), base, pe, s));
                    expect_answers(empty.get(), empty.get(), mempty.get(), mempty.get(), pe, pe,
                                   s, 0, 0, 0, describe(depth, empty.get(), empty.get(), pe, pe, s));
                }
            }
        }
    }
}

// Sprites placed against INT_MAX and INT_MIN, pushed by small steps past the
// limits and by steps of nearly the whole int range: every test gives the
// answer of exact arithmetic, as the reference computes it in 64 bits.
TEST_P(BadInput, PositionsNearTheIntLimitsGiveTheExactAnswer) {
    const int depth = GetParam();
    const unsigned seed = 9000u + static_cast<unsigned>(depth);
    std::mt19937 rng(seed);
    const Pos bases[] = {{INT_MAX - 40, 0},          {INT_MIN, 0},
                         {0, INT_MAX - 40},          {0, INT_MIN},
                         {INT_MAX - 40, INT_MIN + 3}, {INT_MIN + 3, INT_MAX - 40}};
    const Step steps[] = {{1, 0},   {-1, 0},        {0, 1},      {0, -1},  {3, -2},
                          {-33, 0}, {INT_MAX, 0},   {INT_MIN, 0}, {0, INT_MIN},
                          {0, 0},   {INT_MAX, INT_MIN}};
    for (int trial = 0; trial < 12; ++trial) {
        const int w1 = kotest::kEdgeSizes[rng() % std::size(kotest::kEdgeSizes)];
        const int w2 = 1 + static_cast<int>(rng() % 40);
        Bitmap a = kotest::random_bitmap(rng, depth, w1, 1 + rng() % 20, 0.4);
        Bitmap b = kotest::random_bitmap(rng, depth, w2, 1 + rng() % 20, 0.4);
        Mask ma = kotest::make_mask(a.get()), mb = kotest::make_mask(b.get());
        ASSERT_TRUE(ma && mb);
        for (Pos base : bases) {
            for (int i = 0; i < 6; ++i) {
                // Sprite 1 around sprite 2, both sums with the sizes past the
                // limit where the base is near it.
                const int64_t dx = static_cast<int64_t>(rng() % (w1 + w2 + 6)) - w1 - 3;
                const int64_t dy = static_cast<int64_t>(rng() % (a->h + b->h + 6)) - a->h - 3;
                const Pos p2 = base;
                const Pos p1{clamp_int(base.x + dx), clamp_int(base.y + dy)};
                const int bb = ref::bb_collision(p1.x, p1.y, a->w, a->h, p2.x, p2.y, b->w, b->h);
                const int pp = ref::pp_collision(a.get(), b.get(), p1.x, p1.y, p2.x, p2.y);
                ASSERT_EQ(pp, ref::ppmask_collision(ma.get(), mb.get(), p1.x, p1.y, p2.x, p2.y));
                for (Step s : steps) {
                    const int amount =
                        ref::pp_amount(a.get(), b.get(), p1.x, p1.y, p2.x, p2.y, s.vx, s.vy);
                    expect_answers(a.get(), b.get(), ma.get(), mb.get(), p1, p2, s, bb, pp, amount,
                                   "seed " + std::to_string(seed) + " trial " +
                                       std::to_string(trial) + ": " +
                                       describe(depth, a.get(), b.get(), p1, p2, s));
                }
            }
        }
    }
}

}  // namespace
