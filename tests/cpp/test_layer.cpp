// kolumet42x.h through kolumet42.hpp: every question against the plain
// per-pixel reference, on seeded random sprites at every depth, and the
// masks it builds against what Allegro draws.
#include <gtest/gtest.h>

#include <limits.h>

#include <string>
#include <type_traits>
#include <vector>

#include "kolumet42.hpp"
#include "reference.h"
#include "support.h"

namespace {

using kotest::Bitmap;
using kolumet::mask;
using kolumet::point;
using kolumet::rect;
using kolumet::separation;

// Widths on both sides of the word boundaries, and wide enough for rows that
// are counted four words per step.
constexpr int kWidths[] = {1, 5, 31, 32, 33, 63, 64, 65, 97, 200};
// Right, left, down, up. The order is part of the expected answer, because ref_separate keeps the
// first direction when two need equally many steps.
constexpr point kUnitSteps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

std::string at_text(int x1, int y1, int x2, int y2) {
    return "sprite 1 at (" + std::to_string(x1) + ", " + std::to_string(y1) +
           "), sprite 2 at (" + std::to_string(x2) + ", " + std::to_string(y2) + ")";
}

// The position fields mean something only if a pair was found, so any is looked at first.
std::optional<point> ref_point(const ref::Overlap &o) {
    if (!o.any)
        return std::nullopt;
    return point{o.first_x, o.first_y};
}

// The right and bottom edges are inside the box, hence the + 1: columns 1 to 2 make a width of 2.
std::optional<rect> ref_rect(const ref::Overlap &o) {
    if (!o.any)
        return std::nullopt;
    return rect{o.left, o.top, o.right - o.left + 1, o.bottom - o.top + 1};
}

// The plain answer of separate: every unit direction's count, the first of
// the fewest; with candidates, the shortest k * |v| (squared, exactly).
template <class Amount>
separation ref_separate(bool colliding, Amount amount) {
    if (!colliding)
        return separation{0, 0, 0};
    // Zero steps stands for "no direction tried yet". That cannot be confused with a real count,
    // since a colliding pair needs at least one step.
    separation best{0, 0, 0};
    for (const point &v : kUnitSteps) {
        const int k = amount(v.x, v.y);
        // The strict comparison keeps the earlier direction on a tie.
        if (best.steps == 0 || k < best.steps)
            best = separation{v.x, v.y, k};
    }
    return best;
}

// Squared distances need 125 bits; 32-bit targets have no 128-bit integer,
// and there the test's distances differ by far more than long double's
// rounding.
#if defined(__SIZEOF_INT128__)
using distance2 = unsigned __int128;
#else
using distance2 = long double;
#endif

// Works out by brute force which candidate moves sprite 1 the shortest way. The amount callable
// gives the number of steps along one vector, and that number times the vector's length is the
// distance compared.
template <class Amount>
separation ref_separate_among(bool colliding, const std::vector<point> &candidates,
                              Amount amount) {
    if (!colliding)
        return separation{0, 0, 0};
    // This start value is also the final answer when the list is empty or holds nothing but zero
    // steps.
    separation best{0, 0, KO_NO_SEPARATION};
    distance2 best_d = 0;
    for (const point &v : candidates) {
        // A zero step never parts the sprites, so it has no count to compare.
        if (v.x == 0 && v.y == 0)
            continue;
        const int k = amount(v.x, v.y);
        // Each square is formed in 64 bits, where even INT_MIN squared, 2^62, fits. The sum is
        // formed in the wider type, because two such squares make 2^63, one more than int64_t can
        // hold.
        const distance2 len2 = static_cast<distance2>(int64_t{v.x} * v.x) +
                               static_cast<distance2>(int64_t{v.y} * v.y);
        // Comparing squares avoids a square root and its rounding. One step of (3, 0) and three of
        // (-1, 0) both give 9, a tie that the earlier one keeps; one step of (1, 1) gives 2.
        const distance2 d = static_cast<distance2>(int64_t{k} * k) * len2;
        if (best.steps == KO_NO_SEPARATION || d < best_d)
            best = separation{v.x, v.y, k}, best_d = d;
    }
    return best;
}

// The mask of the pairs: sprite 1's size, its bit (x, y) set exactly where
// the reference finds a pair (sprite 1's pixel on a solid one of sprite 2).
template <class Pair>
void expect_overlap_mask(const mask &got, int w, int h, Pair pair) {
    // A failed assertion here leaves only this helper, so callers that need to stop must look at
    // HasFailure themselves.
    ASSERT_TRUE(got);
    ASSERT_EQ(got.width(), w);
    ASSERT_EQ(got.height(), h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(kolumet::solid_at(got, x, y), pair(x, y)) << "pixel (" << x << ", " << y << ")";
        // Shifts the used bits out of the last word, so what remains must be zero. At width 40
        // that is 7 + 1 = 8 bits. The shift is split in two because at width 32 a single shift by
        // 32 would be undefined, and width 0 is left out because its shift count would be
        // negative.
        if (w > 0)
            ASSERT_EQ(got.get()->rows[y][got.get()->last_word] << ((w - 1) % 32) << 1, 0u)
                << "a bit past the width is set";
    }
}

// The normal from four areas of the reference, positions in 64 bits.
template <class Area>
std::optional<kolumet::normal> ref_normal(int64_t x1, int64_t y1, Area area) {
    // Without a shared pixel there is no contact, and so no direction to give.
    if (area(x1, y1) == 0)
        return std::nullopt;
    // Each component is the overlap one pixel further on minus the overlap one pixel back. For two
    // solid 3 x 1 bars with sprite 1 at x 2 and sprite 2 at 0, x gives 0 - 2 = -2: the overlap
    // grows to the left.
    return kolumet::normal{area(x1 + 1, y1) - area(x1 - 1, y1), area(x1, y1 + 1) - area(x1, y1 - 1)};
}

// Every question of the layer, on masks and on bitmaps, for one placement.
void expect_all_agree(BITMAP *a, BITMAP *b, const mask &ma, const mask &mb, int x1, int y1,
                      int x2, int y2, point step, int max_steps,
                      const std::vector<point> &candidates) {
    SCOPED_TRACE(at_text(x1, y1, x2, y2));
    // The masks and the bitmaps each get their own reference answer, so a fault in building a mask
    // is not hidden by reading the bitmap the same way.
    const ref::Overlap om = ref::mask_overlap(ma.get(), mb.get(), x1, y1, x2, y2);
    const ref::Overlap ob = ref::bmp_overlap(a, b, x1, y1, x2, y2);
    EXPECT_EQ(kolumet::overlap_point(ma, mb, x1, y1, x2, y2), ref_point(om));
    EXPECT_EQ(kolumet::overlap_area(ma, mb, x1, y1, x2, y2), om.area);
    EXPECT_EQ(kolumet::overlap_rect(ma, mb, x1, y1, x2, y2), ref_rect(om));
    EXPECT_EQ(kolumet::overlap_point(a, b, x1, y1, x2, y2), ref_point(ob));
    EXPECT_EQ(kolumet::overlap_area(a, b, x1, y1, x2, y2), ob.area);
    EXPECT_EQ(kolumet::overlap_rect(a, b, x1, y1, x2, y2), ref_rect(ob));
    // Both the pixels and the mask colour are cut to the bits of the depth before they are
    // compared.
    const ref::Rule rule{kotest::width_bits(bitmap_color_depth(a)),
                         static_cast<uint32_t>(bitmap_mask_color(a)) &
                             kotest::width_bits(bitmap_color_depth(a))};
    // Two bitmaps of different depths count as having no pixels in common, so the expected mask is
    // then all clear.
    const bool same_depth = bitmap_color_depth(a) == bitmap_color_depth(b);
    // Tests a position in 64 bits. It has to come before the conversions to int below, which are
    // exact only once the position is known to lie inside the sprite.
    auto on = [&](int64_t X, int64_t Y, int64_t w, int64_t h) {
        return X >= 0 && Y >= 0 && X < w && Y < h;
    };
    {
        // The inner block ends this trace before the other questions are asked.
        SCOPED_TRACE("overlap_mask");
        expect_overlap_mask(kolumet::overlap_mask(ma, mb, x1, y1, x2, y2), a->w, a->h,
                            [&](int x, int y) {
                                // Turns a pixel of sprite 1 into sprite 2's coordinates. The
                                // int64_t operand widens the whole sum, so x1 close to INT_MAX
                                // does not overflow.
                                const int64_t X = x1 + int64_t{x} - x2, Y = y1 + int64_t{y} - y2;
                                return ref::mask_bit(ma.get(), x, y) && on(X, Y, b->w, b->h) &&
                                       ref::mask_bit(mb.get(), int(X), int(Y));
                            });
        expect_overlap_mask(kolumet::overlap_mask(a, b, x1, y1, x2, y2), a->w, a->h,
                            [&](int x, int y) {
                                const int64_t X = x1 + int64_t{x} - x2, Y = y1 + int64_t{y} - y2;
                                return same_depth && rule.solid(a, x, y) &&
                                       on(X, Y, b->w, b->h) && rule.solid(b, int(X), int(Y));
                            });
    }
    EXPECT_EQ(kolumet::overlap_normal(ma, mb, x1, y1, x2, y2),
              ref_normal(x1, y1, [&](int64_t x, int64_t y) {
                  return ref::mask_overlap(ma.get(), mb.get(), x, y, x2, y2).area;
              }))
        << "overlap_normal";
    EXPECT_EQ(kolumet::overlap_normal(a, b, x1, y1, x2, y2),
              ref_normal(x1, y1, [&](int64_t x, int64_t y) {
                  return ref::bmp_overlap(a, b, x, y, x2, y2).area;
              }))
        << "overlap_normal";
    // Counts the steps along one direction for this placement; ref_separate and ref_separate_among
    // call it once for each vector they weigh.
    auto mask_amount = [&](int vx, int vy) {
        return ref::ppmask_amount(ma.get(), mb.get(), x1, y1, x2, y2, vx, vy);
    };
    auto bmp_amount = [&](int vx, int vy) {
        return ref::pp_amount(a, b, x1, y1, x2, y2, vx, vy);
    };
    EXPECT_EQ(kolumet::separate(ma, mb, x1, y1, x2, y2), ref_separate(om.any, mask_amount));
    EXPECT_EQ(kolumet::separate(a, b, x1, y1, x2, y2), ref_separate(ob.any, bmp_amount));
    // Passing a pointer and a length lets the same call cover the empty list.
    EXPECT_EQ(kolumet::separate(ma, mb, x1, y1, x2, y2, candidates.data(), candidates.size()),
              ref_separate_among(om.any, candidates, mask_amount));
    EXPECT_EQ(kolumet::separate(a, b, x1, y1, x2, y2, candidates.data(), candidates.size()),
              ref_separate_among(ob.any, candidates, bmp_amount));

    SCOPED_TRACE("step (" + std::to_string(step.x) + ", " + std::to_string(step.y) +
                 "), max_steps " + std::to_string(max_steps));
    // The reference walks positions in 64 bits, since x1 + k * step can run past int long before
    // max_steps is reached. A negative result means no contact, and opt below turns it into an
    // empty optional.
    const int64_t km = ref::first_contact(
        [&](int64_t x, int64_t y) {
            return ref::ppmask_collision(ma.get(), mb.get(), x, y, x2, y2);
        },
        x1, y1, step.x, step.y, max_steps);
    const int64_t kb = ref::first_contact(
        [&](int64_t x, int64_t y) { return ref::pp_collision(a, b, x, y, x2, y2); }, x1, y1, step.x,
        step.y, max_steps);
    auto opt = [](int64_t k) { return k < 0 ? std::nullopt : std::optional<int>(int(k)); };
    EXPECT_EQ(kolumet::first_contact(ma, mb, x1, y1, x2, y2, step.x, step.y, max_steps),
              opt(km));
    EXPECT_EQ(kolumet::first_contact(a, b, x1, y1, x2, y2, step.x, step.y, max_steps),
              opt(kb));
}

// Random placements of one pair, from apart on every side to fully inside,
// with random steps and step limits (negative ones included).
void compare_pair(std::mt19937 &rng, BITMAP *a, BITMAP *b) {
    const mask ma(a), mb(b);
    ASSERT_TRUE(ma && mb);
    std::uniform_int_distribution<int> dx(-a->w - 1, b->w + 1), dy(-a->h - 1, b->h + 1);
    std::uniform_int_distribution<int> v(-5, 5), limit(-1, 40), pick(0, 7);
    // One plain list, one with nothing usable, one empty, and one with a zero step in the middle.
    // Eight trials taken modulo 4 use each list twice.
    const std::vector<point> candidates[] = {
        {{2, 0}, {-1, 0}, {0, 1}}, {{0, 0}}, {}, {{1, 1}, {0, 0}, {-3, 2}, {0, -2}}};
    for (int trial = 0; trial < 8; ++trial) {
        const int x2 = 100, y2 = -7;
        const int x1 = x2 - dx(rng), y1 = y2 - dy(rng);
        // Start some sweeps well away, so that they enter and leave.
        const point step{v(rng), v(rng)};
        // In three trials out of eight the sweep begins 12 steps back along its own path, so it
        // passes through the drawn placement at k = 12 if the limit allows. With a step of (0, 0)
        // this changes nothing.
        const int back = pick(rng) < 3 ? 12 : 0;
        expect_all_agree(a, b, ma, mb, x1 - back * step.x, y1 - back * step.y, x2, y2, step,
                         limit(rng), candidates[trial % 4]);
        // The checks run in helpers and do not end this loop themselves; without this return one
        // fault would be reported for each remaining trial.
        if (::testing::Test::HasFailure())
            return;
    }
}

// The parameter is the colour depth, so each TEST_P below runs once per depth.
class Layer : public ::testing::TestWithParam<int> {};

TEST_P(Layer, RandomPairsAgreeWithTheReferenceAcrossWordBoundaries) {
    const int depth = GetParam();
    for (int w1 : kWidths)
        for (int w2 : {1, 32, 33, 70, 230}) {
            // Both widths stay under 256, so depth, w1 and w2 occupy separate bits and each
            // combination gets its own seed.
            const uint32_t seed = 0xC0FFEEu ^ static_cast<uint32_t>(depth << 16 | w1 << 8 | w2);
            SCOPED_TRACE("seed " + std::to_string(seed) + ", w1 " + std::to_string(w1) +
                         ", w2 " + std::to_string(w2));
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> h(1, 9);
            // Sparse sprites often miss each other although their boxes overlap, and nearly solid
            // ones meet almost at once; both ends are needed to try early and late answers.
            for (double density : {0.05, 0.4, 0.95}) {
                const Bitmap a = kotest::random_bitmap(rng, depth, w1, h(rng), density);
                const Bitmap b = kotest::random_bitmap(rng, depth, w2, h(rng), density);
                compare_pair(rng, a.get(), b.get());
                if (HasFailure())
                    return;
            }
        }
}

// Sub-bitmaps read through their parent's rows, which are longer than the
// sub-bitmap: the bitmap forms must stop at its edge.
TEST_P(Layer, SubBitmapsAgreeWithTheReference) {
    const int depth = GetParam();
    const uint32_t seed = 0x5B5B00u + static_cast<uint32_t>(depth);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // One engine serves the whole test, so the sprites of a later pair depend on the draws made
    // for the earlier ones.
    const Bitmap pa = kotest::random_bitmap(rng, depth, 140, 24, 0.5);
    const Bitmap pb = kotest::random_bitmap(rng, depth, 100, 30, 0.5);
    // The left edges lie at columns 1, 3, 31 and 64 of the parent, and widths 33 and 65 end one
    // pixel past a word.
    const struct {
        int x, y, w, h;
    } subs[] = {{3, 2, 33, 9}, {31, 5, 65, 7}, {64, 0, 40, 24}, {1, 1, 5, 5}};
    for (const auto &s : subs)
        for (const auto &t : subs) {
            // The list was laid out for the wider parent. The rectangle starting at column 64 ends
            // at 104, beyond the 100 columns of pb, so it is used for sprite 1 only.
            if (t.x + t.w > pb->w || t.y + t.h > pb->h)
                continue;
            // The sub-bitmaps use their parents' pixels, so they must go first; being declared in
            // the inner scope, they are destroyed before pa and pb.
            const Bitmap a(create_sub_bitmap(pa.get(), s.x, s.y, s.w, s.h));
            const Bitmap b(create_sub_bitmap(pb.get(), t.x, t.y, t.w, t.h));
            ASSERT_TRUE(a && b);
            compare_pair(rng, a.get(), b.get());
            if (HasFailure())
                return;
        }
}

// Positions and steps near the int limits: the sums run past int and the
// answers are still those of plain arithmetic.
TEST_P(Layer, PositionsAndStepsNearTheIntLimits) {
    const int depth = GetParam();
    std::mt19937 rng(0x11A117u + static_cast<uint32_t>(depth));
    const Bitmap a = kotest::random_bitmap(rng, depth, 40, 6, 0.6);
    const Bitmap b = kotest::random_bitmap(rng, depth, 70, 5, 0.6);
    const mask ma(a.get()), mb(b.get());
    // Each row makes a different sum leave the int range. In the fourth, two steps take sprite 1
    // from INT_MAX - 39 to INT_MIN - 40, where its 40 columns end one pixel left of sprite 2: a
    // miss that wrapped arithmetic could take for a hit.
    const struct {
        int x1, y1, x2, y2;
        point step;
        int max_steps;
    } cases[] = {
        {INT_MAX - 20, INT_MAX - 3, INT_MAX - 69, INT_MAX - 4, {1, 0}, INT_MAX},
        {INT_MIN, INT_MIN, INT_MIN + 5, INT_MIN + 2, {-1, -1}, 40},
        {INT_MIN + 1, 0, INT_MAX - 80, 1, {INT_MAX, 0}, 3},
        {INT_MAX - 39, 0, INT_MIN, 0, {INT_MIN, 0}, 2},
        {INT_MAX - 39, 2, INT_MIN + 3, 0, {INT_MIN + 1, INT_MAX}, INT_MAX},
        {-60, INT_MIN + 7, 0, INT_MIN + 6, {2, 0}, INT_MAX},
        {INT_MIN + 100, 0, 0, 0, {1, 0}, 1000},  // too far: nothing within reach
        // Sprite 1 at the limits themselves: one step out lies past them.
        {INT_MAX, INT_MAX - 2, INT_MAX - 30, INT_MAX - 4, {0, 0}, 0},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN + 1, {0, 0}, 0},
    };
    // The candidates hold limit values too, which is what makes the squared distances in
    // ref_separate_among so large.
    for (const auto &c : cases)
        expect_all_agree(a.get(), b.get(), ma, mb, c.x1, c.y1, c.x2, c.y2, c.step, c.max_steps,
                         {{INT_MAX, 0}, {0, INT_MIN}, {-7, 3}});
}

// overlap_area on sprites tall and wide enough for every way the count
// groups its work: rows on both sides of 32, 64, 128 and 256 pixels, many
// rows to a group and rows left over, masks whose rows follow each other
// in one run (same width, same x), and 8-bit rows of over 255 16-byte steps
// that are mostly clear.
TEST_P(Layer, AreaOfWideAndTallSpritesAgreesWithTheReference) {
    const int depth = GetParam();
    const struct {
        int w1, w2;
    } widths[] = {{31, 31},   {32, 32},   {33, 33},   {63, 64},   {64, 64},  {65, 97},
                  {96, 96},   {127, 128}, {128, 128}, {129, 160}, {200, 70}, {255, 256},
                  {256, 256}, {257, 300}, {300, 257}, {16, 17},   {8300, 8200}};
    // At offsets of 0, 32 and -32 the words of the two masks line up, while the others need bits
    // from two neighbouring words. Negative offsets put the first shared column inside sprite 1
    // instead of sprite 2.
    const point offsets[] = {{0, 0},  {0, 3},   {1, 0},  {13, 7}, {31, -2},
                             {32, 1}, {33, 0},  {-5, 2}, {-32, 0}, {-45, -3}};
    for (const auto &wp : widths) {
        const uint32_t seed = 0xA4EAu ^ static_cast<uint32_t>(depth << 20 | wp.w1 << 8 | wp.w2);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", w1 " + std::to_string(wp.w1) +
                     ", w2 " + std::to_string(wp.w2));
        std::mt19937 rng(seed);
        // The pair over 8000 pixels wide gets at most three rows, which bounds the work of the
        // pixel-by-pixel reference.
        const bool wide = wp.w1 > 1000;
        std::uniform_int_distribution<int> h(wide ? 1 : 9, wide ? 3 : 41);
        // At density 1.0 every compared pixel counts, which drives any partial sum to its highest
        // value.
        for (double density : {0.05, 0.5, 1.0}) {
            const Bitmap a = kotest::random_bitmap(rng, depth, wp.w1, h(rng), density);
            const Bitmap b = kotest::random_bitmap(rng, depth, wp.w2, h(rng), density);
            const mask ma(a.get()), mb(b.get());
            ASSERT_TRUE(ma && mb);
            for (const point &o : offsets) {
                SCOPED_TRACE(at_text(o.x, o.y, 0, 0));
                const int64_t area = ref::mask_overlap(ma.get(), mb.get(), o.x, o.y, 0, 0).area;
                EXPECT_EQ(kolumet::overlap_area(ma, mb, o.x, o.y, 0, 0), area);
                EXPECT_EQ(kolumet::overlap_area(a.get(), b.get(), o.x, o.y, 0, 0),
                          ref::bmp_overlap(a.get(), b.get(), o.x, o.y, 0, 0).area);
                if (HasFailure())
                    return;
            }
        }
    }
}

// A mask of no pixels (empty, or of width or height 0) and a sprite of size
// 0 touch nothing.
TEST_P(Layer, EmptyMasksAndZeroSizedSpritesTouchNothing) {
    const int depth = GetParam();
    const Bitmap solid = kotest::make_bitmap(depth, 40, 3);
    // Filled with a colour one bit away from the mask colour, so each of the 40 x 3 pixels is
    // solid and any contact reported below is wrong.
    clear_to_color(solid.get(), bitmap_mask_color(solid.get()) ^ 1);
    const mask ms(solid.get()), empty;
    // Zero width, zero height and both at once are separate cases, because a loop over rows and
    // one over words end for different reasons.
    for (const auto &size : {std::pair<int, int>{0, 4}, {4, 0}, {0, 0}}) {
        SCOPED_TRACE("size " + std::to_string(size.first) + " x " + std::to_string(size.second));
        const Bitmap z(create_bitmap_ex(depth, size.first, size.second));
        ASSERT_TRUE(z);
        const mask mz(z.get());
        // The two differ: mz is a real mask without pixels, and empty holds no mask at all.
        for (const mask *m : {&mz, &empty}) {
            EXPECT_FALSE(kolumet::overlap_point(*m, ms, 0, 0, 0, 0));
            EXPECT_EQ(kolumet::overlap_area(ms, *m, 0, 0, 0, 0), 0);
            EXPECT_FALSE(kolumet::overlap_rect(*m, ms, 1, 1, 0, 0));
            EXPECT_FALSE(kolumet::overlap_normal(*m, ms, 0, 0, 0, 0));
            EXPECT_FALSE(kolumet::overlap_normal(ms, *m, 0, 0, 0, 0));
            // A mask of sprite 1's size, all clear: 0 x 0 for a sprite of
            // size 0; an empty mask is no sprite at all.
            const mask om = kolumet::overlap_mask(*m, ms, 0, 0, 0, 0);
            EXPECT_EQ(bool(om), bool(*m));
            EXPECT_FALSE(kolumet::bounds(om));
            const mask os = kolumet::overlap_mask(ms, *m, 0, 0, 0, 0);
            EXPECT_EQ(bool(os), bool(*m));
            EXPECT_FALSE(kolumet::bounds(os));
            if (os) {
                // The result takes its size from sprite 1, here the solid one, even though nothing
                // overlaps.
                EXPECT_EQ(os.width(), 40);
            }
            // The sweep goes from x = -50 to 50, right across the solid sprite, so a touch would
            // be found if there were a pixel to make one.
            EXPECT_FALSE(kolumet::first_contact(*m, ms, -50, 0, 0, 0, 1, 0, 100));
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ(kolumet::separate(ms, *m, 0, 0, 0, 0), (separation{0, 0, 0}));
            EXPECT_EQ(kolumet::separate(*m, ms, 0, 0, 0, 0, {{1, 0}}), (separation{0, 0, 0}));
            EXPECT_FALSE(kolumet::bounds(*m));
            EXPECT_FALSE(kolumet::solid_at(*m, 0, 0));
            // Turning a mask without pixels must also work, and the result has no bounds either.
            const mask f = m->flipped(kolumet::flip::vh);
            EXPECT_FALSE(kolumet::bounds(f));
        }
        EXPECT_FALSE(kolumet::overlap_point(z.get(), solid.get(), 0, 0, 0, 0));
        EXPECT_EQ(kolumet::overlap_area(solid.get(), z.get(), 0, 0, 0, 0), 0);
        EXPECT_FALSE(kolumet::first_contact(z.get(), solid.get(), -50, 0, 0, 0, 1, 0, 100));
        EXPECT_EQ(kolumet::separate(solid.get(), z.get(), 0, 0, 0, 0), (separation{0, 0, 0}));
        // A null bitmap is taken as a sprite without pixels.
        EXPECT_FALSE(kolumet::overlap_point(nullptr, solid.get(), 0, 0, 0, 0));
    }
}

// draw_sprite_h_flip, _v_flip and _vh_flip on a cleared bitmap, and the mask
// built from that: flipped() must give the same words.
TEST_P(Layer, FlippedMasksMatchWhatAllegroDraws) {
    const int depth = GetParam();
    // Pairs each flip with the Allegro routine that draws it; the name is there for the trace.
    const struct {
        kolumet::flip f;
        void (*draw)(BITMAP *, BITMAP *, int, int);
        const char *name;
    } flips[] = {{kolumet::flip::h, draw_sprite_h_flip, "h"},
                 {kolumet::flip::v, draw_sprite_v_flip, "v"},
                 {kolumet::flip::vh, draw_sprite_vh_flip, "vh"}};
    for (int w : kWidths) {
        const uint32_t seed = 0xF11Bu + static_cast<uint32_t>(depth * 1000 + w);
        std::mt19937 rng(seed);
        // Seven rows, an odd number, leave a middle row that an upside-down flip must keep in
        // place.
        const Bitmap sprite = kotest::random_bitmap(rng, depth, w, 7, 0.4);
        const mask m(sprite.get());
        for (const auto &f : flips) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", width " + std::to_string(w) +
                         ", flip " + f.name);
            const Bitmap drawn = kotest::make_bitmap(depth, w, 7);
            // Allegro does not draw pixels of the mask colour, so these stay as the target was
            // cleared, and the new mask sees only the turned solid pixels.
            f.draw(drawn.get(), sprite.get(), 0, 0);
            const mask want(drawn.get());
            const mask got = m.flipped(f.f);
            ASSERT_TRUE(got);
            ASSERT_EQ(got.width(), w);
            ASSERT_EQ(got.height(), 7);
            // Comparing whole words, and not single pixels, also covers the unused bits behind the
            // last column.
            for (int y = 0; y < 7; ++y)
                for (int k = 0; k <= want.get()->last_word; ++k)
                    ASSERT_EQ(got.get()->rows[y][k], want.get()->rows[y][k]) << "row " << y;
        }
    }
}

// Drawing on a bitmap, then refreshing a rectangle of its mask: inside the
// rectangle (clipped to the mask) the bits are those of a fresh build,
// outside they are the old ones.
TEST_P(Layer, RefreshReadsTheRectangleAndKeepsTheRest) {
    const int depth = GetParam();
    const uint32_t seed = 0x7E44Au + static_cast<uint32_t>(depth);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // The rectangles cover the full mask, a part of one word, word edges, clipping, empty sizes
    // and the int limits. {31, 0, 34, 20} takes columns 31 to 64: the last bit of word 0, all of
    // word 1 and the first bit of word 2. {90, 15, 100, 100} is clipped to columns 90 to 96 and
    // rows 15 to 19.
    const struct {
        int x, y, w, h;
    } rects[] = {{0, 0, 97, 20},           {30, 3, 5, 4},
                 {31, 0, 34, 20},          {-10, -10, 50, 15},
                 {90, 15, 100, 100},       {20, 5, 0, 4},
                 {20, 5, -3, 4},           {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                 {INT_MAX, 0, INT_MAX, 20}};
    for (const auto &r : rects) {
        SCOPED_TRACE("rectangle (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " +
                     std::to_string(r.w) + ", " + std::to_string(r.h) + ")");
        // Each rectangle starts from new terrain, since the drawing below would otherwise pile up
        // from one case to the next.
        const Bitmap terrain = kotest::random_bitmap(rng, depth, 97, 20, 0.6);
        mask m(terrain.get());
        // A mask cannot be copied, so the old state is built a second time, and this has to happen
        // before the drawing.
        const mask before(terrain.get());
        // A crater and new rubble.
        circlefill(terrain.get(), 40, 10, 9, bitmap_mask_color(terrain.get()));
        // Columns 60 to 70 cross the word edge at 64, so the new solid pixels fall into two words.
        rectfill(terrain.get(), 60, 2, 70, 6, bitmap_mask_color(terrain.get()) ^ 1);
        // Built after the drawing, this is what m must equal inside the rectangle.
        const mask fresh(terrain.get());
        // An empty rectangle, or one wholly outside the mask, still counts as success; it just
        // changes nothing.
        ASSERT_TRUE(m.refresh(terrain.get(), r.x, r.y, r.w, r.h));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 97; ++x) {
                // The far edge is added up in 64 bits, because INT_MAX + INT_MAX does not fit an
                // int. A width of 0 or less leaves no x that passes both tests.
                const bool inside = int64_t{x} >= r.x && int64_t{x} < int64_t{r.x} + r.w &&
                                    int64_t{y} >= r.y && int64_t{y} < int64_t{r.y} + r.h;
                ASSERT_EQ(kolumet::solid_at(m, x, y),
                          kolumet::solid_at(inside ? fresh : before, x, y))
                    << "pixel (" << x << ", " << y << ")";
            }
        // 97 columns are three full words and one bit, so in word 3 only the top bit may be set.
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ(m.get()->rows[y][3] & 0x7FFFFFFFu, 0u) << "a bit past the width is set";
    }

    // One column narrower than the mask: a size that is nearly right must be refused as well.
    const Bitmap other = kotest::make_bitmap(depth, 96, 20);
    const Bitmap terrain = kotest::make_bitmap(depth, 97, 20);
    mask m(terrain.get()), empty;
    EXPECT_FALSE(m.refresh(other.get(), 0, 0, 10, 10)) << "a bitmap of another size";
    EXPECT_FALSE(empty.refresh(terrain.get(), 0, 0, 10, 10));
    EXPECT_FALSE(m.refresh(nullptr, 0, 0, 10, 10));
    // Alpha is read from 32-bit bitmaps only, so the expected answer follows the depth under test.
    EXPECT_EQ(m.refresh_alpha(terrain.get(), 0, 0, 10, 10), depth == 32);
}

// The name function gives each run a readable suffix such as depth8; test names may hold no spaces
// or signs.
INSTANTIATE_TEST_SUITE_P(Depths, Layer, ::testing::ValuesIn(kotest::kDepths),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "depth" + std::to_string(info.param);
                         });

// ---- Masks by alpha ------------------------------------------------------------

// A 32-bit bitmap with random alpha in every pixel.
Bitmap alpha_bitmap(std::mt19937 &rng, int w, int h) {
    Bitmap b = kotest::make_bitmap(32, w, h);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            putpixel(b.get(), x, y, makeacol32(byte(rng), byte(rng), byte(rng), byte(rng)));
    return b;
}

// The rule is strictly above: a pixel whose alpha equals the threshold stays clear.
TEST(LayerAlpha, FromAlphaSetsPixelsAboveTheThreshold) {
    for (int w : kWidths) {
        const uint32_t seed = 0xA1FAu + static_cast<uint32_t>(w);
        std::mt19937 rng(seed);
        const Bitmap b = alpha_bitmap(rng, w, 5);
        // The ends have fixed outcomes: -1 makes each pixel solid, even at alpha 0, and 255 makes
        // none solid.
        for (int threshold : {-1, 0, 127, 200, 255}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", width " + std::to_string(w) +
                         ", threshold " + std::to_string(threshold));
            // For 127 the argument is left out, so this case also checks the default threshold.
            const mask m = threshold == 127 ? mask::from_alpha(b.get())
                                            : mask::from_alpha(b.get(), threshold);
            ASSERT_TRUE(m);
            ASSERT_EQ(m.width(), w);
            ASSERT_EQ(m.height(), 5);
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(kolumet::solid_at(m, x, y),
                              geta32(getpixel(b.get(), x, y)) > threshold)
                        << "pixel (" << x << ", " << y << ")";
                // The same test of the unused bits as in expect_overlap_mask; the widths here
                // start at 1, so it needs no guard.
                ASSERT_EQ(m.get()->rows[y][m.get()->last_word] << ((w - 1) % 32) << 1, 0u)
                    << "a bit past the width is set";
            }
            if (threshold == 255) {
                EXPECT_FALSE(kolumet::bounds(m)) << "no alpha is above 255";
            }
        }
    }
}

TEST(LayerAlpha, OtherDepthsGiveAnEmptyMask) {
    for (int depth : {8, 15, 16, 24}) {
        const Bitmap b = kotest::make_bitmap(depth, 10, 10);
        EXPECT_FALSE(mask::from_alpha(b.get())) << "depth " << depth;
    }
    EXPECT_FALSE(mask::from_alpha(nullptr));
    // The right depth but no columns: whether a mask comes back is left open, and only the absence
    // of bounds is required.
    const Bitmap none(create_bitmap_ex(32, 0, 3));
    ASSERT_TRUE(none);
    const mask m = mask::from_alpha(none.get());
    EXPECT_FALSE(kolumet::bounds(m));
}

TEST(LayerAlpha, RefreshAlphaReadsTheRectangleAndKeepsTheRest) {
    std::mt19937 rng(0xA1FA2u);
    Bitmap b = alpha_bitmap(rng, 70, 9);
    // All masks in this test must use the same threshold of 100; otherwise pixels would differ for
    // a reason other than the refresh.
    mask m = mask::from_alpha(b.get(), 100);
    const mask before = mask::from_alpha(b.get(), 100);
    // The assignment destroys the first bitmap. The mask m keeps its own bits, and the new bitmap
    // has the same size, which refresh_alpha asks for.
    b = alpha_bitmap(rng, 70, 9);
    const mask fresh = mask::from_alpha(b.get(), 100);
    ASSERT_TRUE(m.refresh_alpha(b.get(), 20, 2, 30, 5, 100));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 70; ++x) {
            // Columns 20 to 49 and rows 2 to 6, from 20 + 30 and 2 + 5 with the far edges left
            // out.
            const bool inside = x >= 20 && x < 50 && y >= 2 && y < 7;
            ASSERT_EQ(kolumet::solid_at(m, x, y), kolumet::solid_at(inside ? fresh : before, x, y))
                << "pixel (" << x << ", " << y << ")";
        }
}

// ---- Masks: single pixels and bounds ------------------------------------------

TEST(LayerMask, SolidAtAndBoundsFollowTheBits) {
    for (int w : kWidths) {
        const uint32_t seed = 0xB0B0u + static_cast<uint32_t>(w);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", width " + std::to_string(w));
        std::mt19937 rng(seed);
        // Density 0.0 gives a mask without bounds, and 0.01 often leaves a few lone pixels, where
        // one wrong edge is easy to see.
        for (double density : {0.0, 0.01, 0.3}) {
            const Bitmap b = kotest::random_bitmap(rng, 8, w, 6, density);
            const mask m(b.get());
            const LUMET_MASK *raw = m.get();
            // Lays the mask over itself at the same place. Each pixel then meets only itself, so
            // the box of the overlap is the box of the solid pixels, and the lambda can ignore the
            // second pair of coordinates.
            const ref::Overlap o = ref::overlap(
                w, 6, w, 6, 0, 0, 0, 0,
                [&](int i, int j, int, int) { return ref::mask_bit(raw, i, j); });
            EXPECT_EQ(kolumet::bounds(m), ref_rect(o));
            // The loops go one pixel beyond each edge, where the answer must be false although the
            // word read there might exist.
            for (int y = -1; y <= 6; ++y)
                for (int x = -1; x <= w; ++x) {
                    const bool inside = x >= 0 && y >= 0 && x < w && y < 6;
                    ASSERT_EQ(kolumet::solid_at(m, x, y), inside && ref::mask_bit(raw, x, y))
                        << "pixel (" << x << ", " << y << ")";
                }
            // Far outside, a word index worked out before the range test would point well beyond
            // the rows.
            EXPECT_FALSE(kolumet::solid_at(m, INT_MIN, 0));
            EXPECT_FALSE(kolumet::solid_at(m, 0, INT_MAX));
        }
    }
}

// ---- Motion: the rules worked out by hand --------------------------------------

// Two fully solid 3 x 1 bars.
struct Bars : ::testing::Test {
    Bitmap a = kotest::make_bitmap(8, 3, 1), b = kotest::make_bitmap(8, 3, 1);
    mask ma, mb;
    // The bars must be filled before the masks are built, since a mask takes its shape from the
    // pixels at that moment. Colour 1 is solid because the mask colour at 8 bits is 0.
    void SetUp() override {
        clear_to_color(a.get(), 1);
        clear_to_color(b.get(), 1);
        ma = mask(a.get());
        mb = mask(b.get());
    }
};

TEST_F(Bars, FirstContactCountsFromZeroToMaxStepsInclusive) {
    // Sprite 1 at x = -10 touches the bar at 0 from step 8 on.
    EXPECT_EQ(kolumet::first_contact(ma, mb, -10, 0, 0, 0, 1, 0, 8), 8);
    // At step 7 sprite 1 covers -3 to -1, one column short of the bar.
    EXPECT_EQ(kolumet::first_contact(ma, mb, -10, 0, 0, 0, 1, 0, 7), std::nullopt);
    // Steps of 4 lead to -6 and then -2, where column 0 is shared, so the answer counts steps and
    // not pixels.
    EXPECT_EQ(kolumet::first_contact(ma, mb, -10, 0, 0, 0, 4, 0, 100), 2);
    EXPECT_EQ(kolumet::first_contact(ma, mb, 0, 0, 0, 0, 1, 0, 0), 0);
    // A negative limit leaves no step to test, not even k = 0, although the bars already touch.
    EXPECT_EQ(kolumet::first_contact(ma, mb, 0, 0, 0, 0, 1, 0, -1), std::nullopt);
    // A step of (0, 0) is tested at k = 0 only.
    EXPECT_EQ(kolumet::first_contact(ma, mb, 1, 0, 0, 0, 0, 0, INT_MAX), 0);
    EXPECT_EQ(kolumet::first_contact(ma, mb, 5, 0, 0, 0, 0, 0, INT_MAX), std::nullopt);
    // A step that jumps over the bar never lands on it.
    EXPECT_EQ(kolumet::first_contact(ma, mb, -10, 0, 0, 0, 7, 0, 100), std::nullopt);
    // The positions are -10, -3 and 4: the second ends at column -1 and the third begins at 4, so
    // both miss columns 0 to 2.
    EXPECT_EQ(kolumet::first_contact(a.get(), b.get(), -10, 0, 0, 0, 7, 0, 100), std::nullopt);
    // Moving away: nothing, however far the sweep reaches.
    EXPECT_EQ(kolumet::first_contact(ma, mb, -10, 0, 0, 0, -1, 0, INT_MAX), std::nullopt);
    // Diagonally: x lines up from step 5 on, y only at step 5.
    EXPECT_EQ(kolumet::first_contact(a.get(), b.get(), -5, 5, 0, 0, 1, -1, INT_MAX), 5);
    // The rows meet only at step 5, when sprite 1 is at x = -5 and covers -5 to -3, so the columns
    // do not meet in time.
    EXPECT_EQ(kolumet::first_contact(a.get(), b.get(), -10, 5, 0, 0, 1, -1, INT_MAX),
              std::nullopt);
}

TEST_F(Bars, SeparatePicksTheFewestStepsAndTheFirstOnATie) {
    // Right and left need 3, down and up 1: down comes first of those.
    EXPECT_EQ(kolumet::separate(ma, mb, 0, 0, 0, 0), (separation{0, 1, 1}));
    EXPECT_EQ(kolumet::separate(a.get(), b.get(), 0, 0, 0, 0), (separation{0, 1, 1}));
    // Sprite 1 two to the right: one step right or down or up, five left.
    EXPECT_EQ(kolumet::separate(ma, mb, 2, 0, 0, 0), (separation{1, 0, 1}));
    // At x = 3 the bars are side by side without a shared column, and sprites that merely adjoin
    // need no move.
    EXPECT_EQ(kolumet::separate(ma, mb, 3, 0, 0, 0), (separation{0, 0, 0}));

    // By distance: (3, 0) once and (-1, 0) three times both go 3; the
    // earlier wins.  (0, 2) once goes 2.
    EXPECT_EQ(kolumet::separate(ma, mb, 0, 0, 0, 0, {{3, 0}, {-1, 0}}), (separation{3, 0, 1}));
    // The same two candidates in the other order: the distance is still 3 for both, so now the
    // three steps of (-1, 0) win. The number of steps does not decide.
    EXPECT_EQ(kolumet::separate(ma, mb, 0, 0, 0, 0, {{-1, 0}, {3, 0}}), (separation{-1, 0, 3}));
    // Both need one step, and the shorter one wins although it stands second.
    EXPECT_EQ(kolumet::separate(ma, mb, 0, 0, 0, 0, {{3, 0}, {0, 2}}), (separation{0, 2, 1}));
    // (1, 1) goes sqrt(2), less than (0, 2)'s 2 and more than (0, -1)'s 1.
    EXPECT_EQ(kolumet::separate(a.get(), b.get(), 0, 0, 0, 0, {{0, 2}, {1, 1}}),
              (separation{1, 1, 1}));
    EXPECT_EQ(kolumet::separate(a.get(), b.get(), 0, 0, 0, 0, {{1, 1}, {0, -1}}),
              (separation{0, -1, 1}));
    // Nothing to choose from while they collide; nothing needed when not.
    EXPECT_EQ(kolumet::separate(ma, mb, 0, 0, 0, 0, {{0, 0}}),
              (separation{0, 0, KO_NO_SEPARATION}));
    EXPECT_EQ(kolumet::separate(ma, mb, 0, 0, 0, 0, nullptr, 0),
              (separation{0, 0, KO_NO_SEPARATION}));
    // The bars are five rows apart, so the answer is already there and the useless candidate does
    // not matter.
    EXPECT_EQ(kolumet::separate(ma, mb, 0, 5, 0, 0, {{0, 0}}), (separation{0, 0, 0}));
}

TEST_F(Bars, ContactAnswersAreInSpriteOnesCoordinates) {
    // At x = -1, columns 1 and 2 of sprite 1 lie on columns 0 and 1 of sprite 2. The answer is 1,
    // sprite 1's own column, and not the shared position 0.
    EXPECT_EQ(kolumet::overlap_point(ma, mb, -1, 0, 0, 0), (point{1, 0}));
    EXPECT_EQ(kolumet::overlap_area(ma, mb, -1, 0, 0, 0), 2);
    EXPECT_EQ(kolumet::overlap_rect(ma, mb, -1, 0, 0, 0), (rect{1, 0, 2, 1}));
    EXPECT_EQ(kolumet::overlap_point(a.get(), b.get(), 2, 0, 0, 0), (point{0, 0}));
    EXPECT_EQ(kolumet::overlap_rect(a.get(), b.get(), 2, 0, 0, 0), (rect{0, 0, 1, 1}));
}

// A bitmap pair the pixel tests refuse has no pixels to touch.
TEST(LayerBitmaps, CompatibleTellsWhichPairsAreRead) {
    // Depths 15 and 16 both take two bytes per pixel, yet the pair is refused: equal depth is what
    // counts, not equal storage.
    const struct {
        int d1, d2;
        bool read;
    } cases[] = {{8, 8, true},    {15, 15, true}, {16, 16, true}, {24, 24, true},
                 {32, 32, true},  {15, 16, false}, {32, 24, false}, {8, 32, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE("depths " + std::to_string(c.d1) + " and " + std::to_string(c.d2));
        const Bitmap a = kotest::make_bitmap(c.d1, 4, 4), b = kotest::make_bitmap(c.d2, 4, 4);
        // Both sprites are solid all over and lie on each other, so a pair that is read gives 4 *
        // 4 = 16 and contact at step 0, and a refused pair gives nothing.
        clear_to_color(a.get(), bitmap_mask_color(a.get()) ^ 1);
        clear_to_color(b.get(), bitmap_mask_color(b.get()) ^ 1);
        EXPECT_EQ(kolumet::compatible(a.get(), b.get()), c.read);
        EXPECT_EQ(kolumet::overlap_area(a.get(), b.get(), 0, 0, 0, 0), c.read ? 16 : 0);
        EXPECT_EQ(kolumet::first_contact(a.get(), b.get(), 0, 0, 0, 0, 1, 0, 5),
                  c.read ? std::optional<int>(0) : std::nullopt);
    }
    const Bitmap a = kotest::make_bitmap(8, 4, 4);
    EXPECT_FALSE(kolumet::compatible(a.get(), nullptr));
}

// ---- The C++ layer's own fixes ---------------------------------------------------

template <class... A>
constexpr auto bb_callable(int, A... a) -> decltype(kolumet::bb_collides(a...), true) {
    return true;
}
// The fallback for calls that do not compile. The leading 0 is an int, so the overload above fits
// better whenever its return type is valid; if the wrapper rejects the arguments, that overload
// drops out silently and this one answers false.
template <class... A>
constexpr bool bb_callable(long, A...) {
    return false;
}
// The same pair of overloads for collides.
template <class... A>
constexpr auto collides_callable(int, A... a) -> decltype(kolumet::collides(a...), true) {
    return true;
}
template <class... A>
constexpr bool collides_callable(long, A...) {
    return false;
}

// The first 0 only selects the overload, so six numbers remain as the arguments under test.
static_assert(!bb_callable(0, 0, 0, 10, 10, 5, 5), "six numbers are no pair of bitmaps");
static_assert(!collides_callable(0, 0, 0, 10, 10, 5, 5));
static_assert(bb_callable(0, 0, 0, 10, 10, 5, 5, 2, 2), "the rectangle form stays");
static_assert(bb_callable(0, static_cast<const BITMAP *>(nullptr),
                          static_cast<const BITMAP *>(nullptr), 0, 0, 1, 1),
              "the wrappers take const BITMAP *");
static_assert(std::is_nothrow_constructible_v<mask, const BITMAP *>);

TEST(LayerOwnership, ResetAndAdoptOfTheOwnPointerFreeNothing) {
    const Bitmap b = kotest::make_bitmap(8, 5, 5);
    mask m(b.get());
    LUMET_MASK *const raw = m.get();
    // A reset that freed the old pointer and then stored the new one would leave m holding freed
    // memory.
    m.reset(m.get());
    EXPECT_EQ(m.get(), raw);
    m = mask::adopt(m.get());  // the temporary hands back what m owns
    EXPECT_EQ(m.get(), raw);
    EXPECT_EQ(m.width(), 5) << "the mask was freed (the sanitizer build says where)";
}

// The masks the layer builds are the library's: ko_destroy_lumet_mask frees
// them (the sanitizer build checks the heap).
TEST(LayerOwnership, BuiltMasksAreFreedByTheLibrary) {
    std::mt19937 rng(5);
    const Bitmap b = alpha_bitmap(rng, 33, 4);
    LUMET_MASK *alpha = kox_mask_from_alpha(b.get(), 127);
    ASSERT_NE(alpha, nullptr);
    LUMET_MASK *flipped = kox_mask_flipped(alpha, KOX_FLIP_VH);
    ASSERT_NE(flipped, nullptr);
    // An unknown flip value gives null and builds no mask, so there is nothing to free for these
    // two calls.
    EXPECT_EQ(kox_mask_flipped(alpha, 0), nullptr);
    EXPECT_EQ(kox_mask_flipped(alpha, 4), nullptr);
    ko_destroy_lumet_mask(flipped);
    ko_destroy_lumet_mask(alpha);
}

}  // namespace
