// Sweeps: the first step at which a moving sprite collides.  Every way of
// finding it (the steps tested one by one, the lines along the step only,
// and the library's mix) is held to a brute-force loop of the pixel test,
// per pixel on small random sprites and with the library's own pixel test on
// the large constructions whose sweeps hand over to the lines.
#include <limits.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core.h"
#include "motion.h"
#include "reference.h"
#include "support.h"

namespace {

namespace core = kolumet::core;
namespace companion = kolumet::companion;
using core::AmountMethod;
using kotest::Bitmap;
using kotest::make_bitmap;
using kotest::Mask;

constexpr AmountMethod kMethods[] = {AmountMethod::budgeted, AmountMethod::resume_scan,
                                     AmountMethod::lines};

const char *method_name(AmountMethod m) {
    switch (m) {
    case AmountMethod::budgeted: return "budgeted";
    case AmountMethod::resume_scan: return "steps one by one";
    case AmountMethod::lines: return "lines";
    }
    return "?";
}

struct Sweep {
    int x1, y1, x2, y2, vx, vy, max_steps;
};

std::string describe(const Sweep &s) {
    return "sprite 1 at (" + std::to_string(s.x1) + ", " + std::to_string(s.y1) +
           "), sprite 2 at (" + std::to_string(s.x2) + ", " + std::to_string(s.y2) + "), step (" +
           std::to_string(s.vx) + ", " + std::to_string(s.vy) + "), max_steps " +
           std::to_string(s.max_steps);
}

// The answer as the library gives it: the step, or -1 for none.
int64_t contact(const LUMET_MASK *a, const LUMET_MASK *b, const Sweep &s, AmountMethod m) {
    int step = -7;
    return companion::first_contact_mask(a, b, s.x1, s.y1, s.x2, s.y2, s.vx, s.vy, s.max_steps,
                                         &step, m)
               ? step
               : -1;
}

int64_t contact(const BITMAP *a, const BITMAP *b, const Sweep &s, AmountMethod m) {
    int step = -7;
    return companion::first_contact_bmp(a, b, s.x1, s.y1, s.x2, s.y2, s.vx, s.vy, s.max_steps,
                                        &step, m)
               ? step
               : -1;
}

// Every method, on the bitmaps and on their masks, against the per-pixel
// loop of the reference.
void expect_reference(BITMAP *a, BITMAP *b, const Sweep &s, const std::string &what) {
    Mask ma = kotest::make_mask(a), mb = kotest::make_mask(b);
    ASSERT_TRUE(ma && mb);
    const int64_t want_b = ref::first_contact(
        [&](int64_t x, int64_t y) { return ref::pp_collision(a, b, x, y, s.x2, s.y2); }, s.x1,
        s.y1, s.vx, s.vy, s.max_steps);
    const int64_t want_m = ref::first_contact(
        [&](int64_t x, int64_t y) {
            return ref::ppmask_collision(ma.get(), mb.get(), x, y, s.x2, s.y2);
        },
        s.x1, s.y1, s.vx, s.vy, s.max_steps);
    for (AmountMethod m : kMethods) {
        EXPECT_EQ(contact(a, b, s, m), want_b) << what << ", " << describe(s) << ", bitmaps, "
                                               << method_name(m);
        EXPECT_EQ(contact(ma.get(), mb.get(), s, m), want_m)
            << what << ", " << describe(s) << ", masks, " << method_name(m);
    }
}

class SweepDepth : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Sweeps, SweepDepth, testing::ValuesIn(kotest::kDepths), kotest::DepthName{});

// Random sprites of every density and of sizes across the word boundaries,
// swept from every side by steps of every direction, long and short.
TEST_P(SweepDepth, RandomSweepsMatchThePixelLoop) {
    const int depth = GetParam();
    const unsigned seed = 7100u + static_cast<unsigned>(depth);
    std::mt19937 rng(seed);
    const double densities[] = {0.01, 0.05, 0.3, 1.0};
    const int limits[] = {-1, -5, 0, 1, 3, 40, 1000, INT_MAX};
    for (int trial = 0; trial < 40; ++trial) {
        const int w1 = kotest::kEdgeSizes[rng() % std::size(kotest::kEdgeSizes)];
        const int w2 = 1 + rng() % 100, h1 = 1 + rng() % 30, h2 = 1 + rng() % 40;
        Bitmap a = kotest::random_bitmap(rng, depth, w1, h1, densities[rng() % 4]);
        Bitmap b = kotest::random_bitmap(rng, depth, w2, h2, densities[rng() % 4]);
        for (int i = 0; i < 6; ++i) {
            Sweep s{static_cast<int>(rng() % 400) - 200, static_cast<int>(rng() % 200) - 100,
                    static_cast<int>(rng() % 60) - 30, static_cast<int>(rng() % 40) - 20,
                    static_cast<int>(rng() % 15) - 7, static_cast<int>(rng() % 11) - 5,
                    limits[rng() % std::size(limits)]};
            if (rng() % 4 == 0)
                s.vy = 0;
            expect_reference(a.get(), b.get(), s,
                             "seed " + std::to_string(seed) + " trial " + std::to_string(trial) +
                                 ", sizes " + std::to_string(w1) + "x" + std::to_string(h1) +
                                 " / " + std::to_string(w2) + "x" + std::to_string(h2));
            if (testing::Test::HasFailure())
                return;
        }
    }
}

// Sub-bitmaps at odd offsets in parents solid all round, and positions and
// steps near the int limits, where a position past the limits must not be
// tested as a wrapped one.
TEST_P(SweepDepth, SubBitmapsAndTheIntLimits) {
    const int depth = GetParam();
    const unsigned seed = 7200u + static_cast<unsigned>(depth);
    std::mt19937 rng(seed);
    Bitmap pa = make_bitmap(depth, 120, 50), pb = make_bitmap(depth, 150, 60);
    clear_to_color(pa.get(), 1);
    clear_to_color(pb.get(), 1);
    Bitmap a(create_sub_bitmap(pa.get(), 13, 5, 70, 33));
    Bitmap b(create_sub_bitmap(pb.get(), 33, 3, 97, 40));
    ASSERT_TRUE(a && b);
    kotest::fill_random(a.get(), rng, 0.05);
    kotest::fill_random(b.get(), rng, 0.05);
    const Sweep cases[] = {
        {-300, 3, 0, 0, 1, 0, INT_MAX},
        {200, -100, 0, 0, -3, 2, 500},
        {10, -90, 0, 0, 0, 1, 200},
        {INT_MAX - 10, INT_MIN, INT_MAX - 200, INT_MIN + 5, 1, 0, INT_MAX},
        {INT_MIN, INT_MAX - 40, INT_MIN + 30, INT_MAX - 50, 7, -1, 100},
        {INT_MAX, 0, INT_MAX - 150, 0, -1, 0, INT_MAX},
        {INT_MIN + 100, 0, INT_MIN, 0, INT_MAX, 0, INT_MAX},
        {0, 0, 5, 3, INT_MAX, INT_MIN, INT_MAX},
        {5, 2, 0, 0, 0, 0, 10},
        {5, 2, 0, 0, 0, 0, -1},
    };
    for (const Sweep &s : cases)
        expect_reference(a.get(), b.get(), s, "seed " + std::to_string(seed) + ", sub-bitmaps");
}

// Pixels set to a solid value; positions relative to the sprite.
using Points = std::vector<std::pair<int, int>>;

Bitmap sprite(int depth, int w, int h, const Points &pts) {
    Bitmap b = make_bitmap(depth, w, h);
    const uint32_t solid = static_cast<uint32_t>(bitmap_mask_color(b.get())) ^ 1u;
    for (const auto &[x, y] : pts)
        kotest::poke(b.get(), x, y, solid);
    return b;
}

// Sprite 1 one pixel per row at col[y] (the anti-diagonal, or a random
// permutation), sprite 2 its last column: swept into each other from far
// apart they meet late, after many steps whose windows hold no collision,
// which is where the lines take over.  Also the comb: sprite 1 solid on
// every other column, sprite 2 on the others but for its last row.
struct Construction {
    const char *name;
    Points first, second;
};

std::vector<Construction> constructions(int n, unsigned seed) {
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    std::mt19937 rng(seed);
    std::shuffle(perm.begin(), perm.end(), rng);
    Construction diag{"anti-diagonal", {}, {}}, per{"permutation", {}, {}}, comb{"comb", {}, {}};
    for (int y = 0; y < n; ++y) {
        diag.first.emplace_back(n - 1 - y, y);
        per.first.emplace_back(perm[y], y);
        diag.second.emplace_back(n - 1, y);
        per.second.emplace_back(n - 1, y);
        for (int x = 0; x < n; ++x) {
            if (x % 2 == 0)
                comb.first.emplace_back(x, y);
            if ((x % 2 == 1) != (y == n - 1))
                comb.second.emplace_back(x, y);
        }
    }
    return {diag, per, comb};
}

TEST_P(SweepDepth, ConstructionsSweptIntoEachOther) {
    const int depth = GetParam(), n = 300;
    for (const Construction &c : constructions(n, 7u)) {
        Bitmap a = sprite(depth, n, n, c.first), b = sprite(depth, n, n, c.second);
        Mask ma = kotest::make_mask(a.get()), mb = kotest::make_mask(b.get());
        ASSERT_TRUE(ma && mb);
        const Sweep sweeps[] = {
            {-2 * n, 0, 0, 0, 1, 0, INT_MAX},   {2 * n, 0, 0, 0, -1, 0, INT_MAX},
            {-2 * n, 5, 0, 0, 3, 0, INT_MAX},   {0, -2 * n, 0, 0, 0, 1, INT_MAX},
            {-n, -n, 0, 0, 1, 1, INT_MAX},      {-3 * n, -n, 0, 0, 3, 1, INT_MAX},
            {-2 * n, 0, 0, 0, 2, 0, n + 150},   {-2 * n, 0, 0, 0, 1, 0, n},
        };
        for (const Sweep &s : sweeps) {
            const int64_t want_b = ref::first_contact(
                [&](int64_t x, int64_t y) {
                    return core::check_pp_collision(a.get(), b.get(), static_cast<int>(x),
                                                    static_cast<int>(y), s.x2, s.y2);
                },
                s.x1, s.y1, s.vx, s.vy, s.max_steps);
            for (AmountMethod m : {AmountMethod::budgeted, AmountMethod::lines}) {
                EXPECT_EQ(contact(a.get(), b.get(), s, m), want_b)
                    << c.name << ", " << describe(s) << ", bitmaps, " << method_name(m);
                EXPECT_EQ(contact(ma.get(), mb.get(), s, m), want_b)
                    << c.name << ", " << describe(s) << ", masks, " << method_name(m);
            }
        }
    }
}

}  // namespace
