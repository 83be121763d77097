// Push-out amounts on the sprites that make a rescanning count slow: one
// solid pixel per row that moves to another row at every step.  Every
// count method (window scans only, the lines only, and the library's mix)
// is held to the references: the plain one where it is affordable, the
// pixel-pair one (tests/reference.h) on the large sparse sprites.
#include <limits.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "amount.h"
#include "reference.h"
#include "support.h"

namespace {

namespace core = kolumet::core;
using core::AmountMethod;
using kotest::Bitmap;
using kotest::make_bitmap;
using kotest::Mask;

constexpr AmountMethod kMethods[] = {AmountMethod::budgeted, AmountMethod::resume_scan,
                                     AmountMethod::lines};

const char *method_name(AmountMethod m) {
    switch (m) {
    case AmountMethod::budgeted: return "budgeted";
    case AmountMethod::resume_scan: return "resume_scan";
    case AmountMethod::lines: return "lines";
    }
    return "?";
}

std::string depth_name(const testing::TestParamInfo<int> &info) {
    return "depth" + std::to_string(info.param);
}

class Depth : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Amounts, Depth, testing::ValuesIn(kotest::kDepths), depth_name);

struct Step {
    int vx, vy;
};

std::string where(const std::string &what, int x1, int y1, int x2, int y2, Step s) {
    return what + ": sprite 1 at (" + std::to_string(x1) + ", " + std::to_string(y1) +
           "), sprite 2 at (" + std::to_string(x2) + ", " + std::to_string(y2) + "), step (" +
           std::to_string(s.vx) + ", " + std::to_string(s.vy) + ")";
}

// Every method on the bitmaps and on their masks gives `want`.
void expect_every_method(BITMAP *a, BITMAP *b, int x1, int y1, int x2, int y2, Step s, int want,
                         const std::string &what) {
    Mask ma = kotest::make_mask(a), mb = kotest::make_mask(b);
    ASSERT_TRUE(ma && mb);
    for (AmountMethod m : kMethods) {
        EXPECT_EQ(core::pp_collision_amount(a, b, x1, y1, x2, y2, s.vx, s.vy, m), want)
            << what << ", bitmaps, " << method_name(m);
        EXPECT_EQ(core::ppmask_collision_amount(ma.get(), mb.get(), x1, y1, x2, y2, s.vx, s.vy, m),
                  want)
            << what << ", masks, " << method_name(m);
    }
}

// Pixels set to a solid value; positions relative to the sprite.
using Points = std::vector<std::pair<int, int>>;

void draw(BITMAP *b, const Points &pts) {
    const uint32_t solid = static_cast<uint32_t>(bitmap_mask_color(b)) ^ 1u;
    for (const auto &[x, y] : pts)
        kotest::poke(b, x, y, solid);
}

// The two sprites of the slow case for a step of (1, 0): sprite 1 has one
// pixel per row, at column col[y]; sprite 2 has its last column solid.  With
// col[y] = n - 1 - y (the anti-diagonal) the colliding row moves by one at
// each step, with a random permutation it jumps.
struct Construction {
    Points first, second;
};

Construction one_per_row(const std::vector<int> &col) {
    const int n = static_cast<int>(col.size());
    Construction c;
    for (int y = 0; y < n; ++y) {
        c.first.emplace_back(col[y], y);
        c.second.emplace_back(n - 1, y);
    }
    return c;
}

Construction anti_diagonal(int n) {
    std::vector<int> col(n);
    for (int y = 0; y < n; ++y)
        col[y] = n - 1 - y;
    return one_per_row(col);
}

Construction permutation(int n, unsigned seed) {
    std::vector<int> col(n);
    std::iota(col.begin(), col.end(), 0);
    std::mt19937 rng(seed);
    std::shuffle(col.begin(), col.end(), rng);
    return one_per_row(col);
}

// The construction turned so that it is slow for the given direction:
// mirrored for negative steps, transposed for vertical ones.
Points turned(const Points &pts, int n, bool transpose, bool mirror) {
    Points out;
    for (auto [x, y] : pts) {
        if (mirror)
            x = n - 1 - x;
        out.emplace_back(transpose ? y : x, transpose ? x : y);
    }
    return out;
}

// Steps of every kind: both axes and both signs, diagonals, shared factors,
// steps of several pixels, and steps near the int limits.
constexpr Step kSteps[] = {{1, 0},  {-1, 0},  {0, 1},   {0, -1},     {1, 1},
                           {-1, 1}, {2, 0},   {0, -3},  {2, 2},      {3, -2},
                           {-4, 6}, {5, 1},   {64, 0},  {INT_MAX, 0}, {INT_MIN, 0},
                           {0, INT_MIN}, {INT_MAX, INT_MIN}};

// The slow constructions at a size the pixel-pair reference affords, every
// depth, bitmaps and masks, every kind of step, turned for each step.
TEST_P(Depth, SlowConstructionsMatchThePairReference) {
    const int depth = GetParam(), n = 161;
    const Construction cases[] = {anti_diagonal(n), permutation(n, 7u)};
    for (const Construction &c : cases)
        for (const Step s : kSteps) {
            const bool transpose = s.vx == 0, mirror = transpose ? s.vy < 0 : s.vx < 0;
            Bitmap a = make_bitmap(depth, n, n), b = make_bitmap(depth, n, n);
            draw(a.get(), turned(c.first, n, transpose, mirror));
            draw(b.get(), turned(c.second, n, transpose, mirror));
            for (const auto &[x2, y2] : {std::pair{0, 0}, std::pair{3, -2}, std::pair{-40, 17}}) {
                const int want = ref::pp_pairs_amount(a.get(), b.get(), 0, 0, x2, y2, s.vx, s.vy);
                expect_every_method(a.get(), b.get(), 0, 0, x2, y2, s, want,
                                    where("construction", 0, 0, x2, y2, s));
            }
        }
}

// Combs: sprite 1 solid on every p-th column, sprite 2 on the columns of
// phase(y) mod p in row y, so that every step collides, each phase class
// through its own rows, most through the bulk and the others through one
// row each (the push-out count must find them in turn).  With more such
// rows than the count remembers, and with half the rows sparse (one pixel
// per row against a solid last column), the mixed pair.
Construction comb(int n, int p, int others, bool sparse_half) {
    Construction c;
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    std::mt19937 rng(5u);
    std::shuffle(perm.begin(), perm.end(), rng);
    const int dense_rows = sparse_half ? n / 2 : n;
    for (int y = 0; y < n; ++y) {
        if (y >= dense_rows) {
            c.first.emplace_back(perm[y], y);
            c.second.emplace_back(n - 1, y);
            continue;
        }
        int phase = 1 % p;
        if (y == dense_rows - 1)
            phase = 0;
        else if (others > 0 && y % (dense_rows / (others + 1)) == 0 && y > 0 &&
                 y / (dense_rows / (others + 1)) <= others)
            phase = (1 + y / (dense_rows / (others + 1))) % p;
        for (int x = 0; x < n; ++x) {
            if (x % p == 0)
                c.first.emplace_back(x, y);
            if (x % p == phase)
                c.second.emplace_back(x, y);
        }
    }
    return c;
}

TEST_P(Depth, CombsMatchThePlainReference) {
    const int depth = GetParam(), n = 97;
    const struct {
        const char *name;
        Construction c;
    } cases[] = {
        {"comb of period 2", comb(n, 2, 0, false)},
        {"comb of period 4", comb(n, 4, 2, false)},
        {"comb of period 3", comb(n, 3, 1, false)},
        {"comb of period 20, 18 rows of other phases", comb(n, 20, 18, false)},
        {"comb over sparse rows", comb(n, 2, 0, true)},
    };
    const Step steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 0}, {3, 1}, {1, 1}, {-2, -1}};
    for (const auto &cs : cases)
        for (const Step s : steps) {
            const bool transpose = s.vx == 0, mirror = transpose ? s.vy < 0 : s.vx < 0;
            Bitmap a = make_bitmap(depth, n, n), b = make_bitmap(depth, n, n);
            draw(a.get(), turned(cs.c.first, n, transpose, mirror));
            draw(b.get(), turned(cs.c.second, n, transpose, mirror));
            for (const auto &[x2, y2] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{-30, 7}}) {
                const int want = ref::pp_amount(a.get(), b.get(), 0, 0, x2, y2, s.vx, s.vy);
                expect_every_method(a.get(), b.get(), 0, 0, x2, y2, s, want,
                                    where(cs.name, 0, 0, x2, y2, s));
            }
        }
}

// Combs large enough for the count to weigh the lines against the scans
// and hand over, or not: against a loop of the pixel test itself.
TEST(Amounts, LargeCombsMatchTheLoopOfThePixelTest) {
    const int n = 600;
    const Construction cases[] = {comb(n, 3, 1, false), comb(n, 24, 22, false),
                                  comb(n, 2, 0, true)};
    for (const int depth : {8, 32})
        for (const Construction &c : cases)
            for (const Step s : {Step{1, 0}, Step{2, 0}, Step{1, 1}}) {
                Bitmap a = make_bitmap(depth, n, n), b = make_bitmap(depth, n, n);
                draw(a.get(), c.first);
                draw(b.get(), c.second);
                int want = 0;
                while (core::check_pp_collision(a.get(), b.get(), want * s.vx, want * s.vy, 0, 0))
                    ++want;
                expect_every_method(a.get(), b.get(), 0, 0, 0, 0, s, want,
                                    where("large comb, depth " + std::to_string(depth), 0, 0, 0,
                                          0, s));
            }
}

// The anti-diagonal pair needs n steps; pushed from far inside the int
// range to past its limits, the count stays exact.
TEST(Amounts, SlowConstructionNearTheIntLimits) {
    const int n = 200;
    const Construction c = anti_diagonal(n);
    Bitmap a = make_bitmap(8, n, n), b = make_bitmap(8, n, n);
    draw(a.get(), c.first);
    draw(b.get(), c.second);
    const struct {
        int x1, y1, x2, y2;
        Step s;
    } cases[] = {
        {INT_MAX - 150, INT_MIN, INT_MAX - 150, INT_MIN, {1, 0}},
        {INT_MAX - 150, INT_MAX - 199, INT_MAX - 150, INT_MAX - 199, {1, 0}},
        {INT_MIN, 0, INT_MIN, 0, {1, 0}},
        {INT_MIN + 20, 5, INT_MIN, 0, {1, 0}},
    };
    for (const auto &q : cases) {
        const int want = ref::pp_pairs_amount(a.get(), b.get(), q.x1, q.y1, q.x2, q.y2, q.s.vx, q.s.vy);
        expect_every_method(a.get(), b.get(), q.x1, q.y1, q.x2, q.y2, q.s, want,
                            where("near the limits", q.x1, q.y1, q.x2, q.y2, q.s));
    }
    EXPECT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, 0, 0, 1, 0), n);
}

// Sub-bitmaps at odd offsets inside wider parents that are solid all round:
// the lines must read the sub-bitmaps' rows only, as the scans do.
TEST_P(Depth, SlowConstructionsInSubBitmaps) {
    const int depth = GetParam(), n = 150;
    const Construction c = permutation(n, 11u);
    Bitmap pa = make_bitmap(depth, n + 37, n + 9), pb = make_bitmap(depth, n + 70, n + 4);
    clear_to_color(pa.get(), 1);
    clear_to_color(pb.get(), 1);
    Bitmap a(create_sub_bitmap(pa.get(), 13, 5, n, n));
    Bitmap b(create_sub_bitmap(pb.get(), 33, 3, n, n));
    ASSERT_TRUE(a && b);
    const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(a.get()));
    clear_to_color(a.get(), static_cast<int>(clear));
    clear_to_color(b.get(), static_cast<int>(clear));
    draw(a.get(), c.first);
    draw(b.get(), c.second);
    for (const Step s : {Step{1, 0}, Step{0, 1}, Step{1, -1}, Step{2, 0}}) {
        const int want = ref::pp_pairs_amount(a.get(), b.get(), 0, 0, 0, 0, s.vx, s.vy);
        expect_every_method(a.get(), b.get(), 0, 0, 0, 0, s, want, where("sub-bitmaps", 0, 0, 0, 0, s));
    }
}

// The pixel-pair reference is itself held to the plain one, on random
// sprites small enough for the plain one.
TEST(Amounts, PairReferenceMatchesThePlainOne) {
    const unsigned seed = 515u;
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 300; ++trial) {
        const int depth = kotest::kDepths[rng() % 5];
        const int w1 = 1 + rng() % 40, h1 = 1 + rng() % 20, w2 = 1 + rng() % 40, h2 = 1 + rng() % 20;
        Bitmap a = kotest::random_bitmap(rng, depth, w1, h1, 0.05 + 0.3 * (rng() % 3));
        Bitmap b = kotest::random_bitmap(rng, depth, w2, h2, 0.05 + 0.3 * (rng() % 3));
        Mask ma = kotest::make_mask(a.get()), mb = kotest::make_mask(b.get());
        const int x2 = static_cast<int>(rng() % 60) - 30, y2 = static_cast<int>(rng() % 30) - 15;
        const int vx = static_cast<int>(rng() % 9) - 4, vy = static_cast<int>(rng() % 5) - 2;
        ASSERT_EQ(ref::pp_pairs_amount(a.get(), b.get(), 0, 0, x2, y2, vx, vy),
                  ref::pp_amount(a.get(), b.get(), 0, 0, x2, y2, vx, vy))
            << "seed " << seed << " trial " << trial;
        ASSERT_EQ(ref::ppmask_pairs_amount(ma.get(), mb.get(), 0, 0, x2, y2, vx, vy),
                  ref::ppmask_amount(ma.get(), mb.get(), 0, 0, x2, y2, vx, vy))
            << "seed " << seed << " trial " << trial;
    }
}

// The lines on ordinary random sprites of every density, sizes across the
// word boundaries, positions all round, steps of every kind: each method
// against the plain reference.
TEST_P(Depth, EveryMethodMatchesThePlainReference) {
    const int depth = GetParam();
    const unsigned seed = 6000u + static_cast<unsigned>(depth);
    std::mt19937 rng(seed);
    const double densities[] = {0.01, 0.05, 0.3, 0.7, 1.0};
    for (int trial = 0; trial < 40; ++trial) {
        const int w1 = kotest::kEdgeSizes[rng() % std::size(kotest::kEdgeSizes)];
        const int w2 = 1 + rng() % 70, h1 = 1 + rng() % 30, h2 = 1 + rng() % 30;
        Bitmap a = kotest::random_bitmap(rng, depth, w1, h1, densities[rng() % 5]);
        Bitmap b = kotest::random_bitmap(rng, depth, w2, h2, densities[rng() % 5]);
        for (int i = 0; i < 8; ++i) {
            const int x2 = static_cast<int>(rng() % (w1 + w2 + 8)) - w2 - 4;
            const int y2 = static_cast<int>(rng() % (h1 + h2 + 8)) - h2 - 4;
            Step s = kSteps[rng() % std::size(kSteps)];
            if (rng() % 2)
                s = Step{static_cast<int>(rng() % 13) - 6, static_cast<int>(rng() % 9) - 4};
            const int want = ref::pp_amount(a.get(), b.get(), 0, 0, x2, y2, s.vx, s.vy);
            expect_every_method(a.get(), b.get(), 0, 0, x2, y2, s, want,
                                "seed " + std::to_string(seed) + " trial " + std::to_string(trial) +
                                    ", sizes " + std::to_string(w1) + "x" + std::to_string(h1) +
                                    " / " + std::to_string(w2) + "x" + std::to_string(h2) + ", " +
                                    where("random", 0, 0, x2, y2, s));
            if (testing::Test::HasFailure())
                return;
        }
    }
}

// Lines longer than one piece of a line, and counts beyond one block.  On
// row 0, 50 solid pixels of sprite 1 meet sprite 2's row, solid but for a
// gap of 50 at 9000, after every count but 9000; row 1 adds many more
// meetings (every fifth pixel against every seventh), none of them at 9000.
TEST(Amounts, LinesLongerThanAPieceAndCountsBeyondABlock) {
    const int w = 12000;
    Bitmap a = make_bitmap(8, w, 2), b = make_bitmap(8, w, 2);
    Points pa, pb;
    for (int x = 0; x < 50; ++x)
        pa.emplace_back(x, 0);
    for (int x = 0; x < w; ++x)
        if (x < 9000 || x >= 9050)
            pb.emplace_back(x, 0);
    for (int x = 0; x < w; x += 5)
        pa.emplace_back(x, 1);
    for (int x = 0; x < 8000; x += 7)
        pb.emplace_back(x, 1);
    draw(a.get(), pa);
    draw(b.get(), pb);
    for (const Step s : {Step{1, 0}, Step{-1, 0}, Step{2, 0}}) {
        for (const int x2 : {0, -5000}) {
            const int want = ref::pp_pairs_amount(a.get(), b.get(), 0, 0, x2, 0, s.vx, s.vy);
            Mask ma = kotest::make_mask(a.get()), mb = kotest::make_mask(b.get());
            for (AmountMethod m : {AmountMethod::budgeted, AmountMethod::lines}) {
                EXPECT_EQ(core::pp_collision_amount(a.get(), b.get(), 0, 0, x2, 0, s.vx, s.vy, m), want)
                    << where("long rows", 0, 0, x2, 0, s) << ", " << method_name(m);
                EXPECT_EQ(core::ppmask_collision_amount(ma.get(), mb.get(), 0, 0, x2, 0, s.vx, s.vy, m),
                          want)
                    << where("long rows", 0, 0, x2, 0, s) << ", masks, " << method_name(m);
            }
        }
    }
}

}  // namespace
