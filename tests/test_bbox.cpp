// Bounding boxes and the overlap window.
#include <limits.h>

#include <gtest/gtest.h>

#include "support.h"
#include "window.h"

namespace {

constexpr int kMax = INT_MAX;
constexpr int kMin = INT_MIN;

// One row of the table below: two rectangles as position and size, and the answer expected, 1 for
// overlap and 0 for none. The name is both the failure text and, after rewriting, part of the test
// name, so it must stay unique even when every character other than a letter or digit has become
// an underscore.
struct BoxCase {
    const char *name;
    int x1, y1, w1, h1, x2, y2, w2, h2;
    int expect;
};

// A box covers x1 up to but not including x1 + w1. In the row "huge sizes span the whole range"
// the first box ends at INT_MIN + INT_MAX = -1, so its last pixel is -2 and a box starting at 0
// misses it. In the next row the second box starts at -2 and shares exactly that pixel on each
// axis.
const BoxCase kBoxCases[] = {
    {"identical", 0, 0, 3, 3, 0, 0, 3, 3, 1},
    {"touching right edge", 0, 0, 3, 1, 3, 0, 3, 1, 0},
    {"touching left edge", 3, 0, 3, 1, 0, 0, 3, 1, 0},
    {"touching bottom edge", 0, 0, 3, 3, 0, 3, 3, 3, 0},
    {"touching corner", 0, 0, 3, 3, 3, 3, 3, 3, 0},
    {"one pixel in", 0, 0, 3, 3, 2, 2, 3, 3, 1},
    {"inside", 0, 0, 10, 10, 4, 4, 1, 1, 1},
    {"zero width on a large one", 0, 0, 0, 5, 0, 0, 100, 100, 0},
    {"zero height on a large one", 0, 0, 5, 0, 0, 0, 100, 100, 0},
    {"second zero-sized", 0, 0, 100, 100, 5, 5, 0, 0, 0},
    {"negative positions", -5, -5, 6, 6, 0, 0, 1, 1, 1},
    {"negative positions apart", -5, -5, 5, 5, 0, 0, 1, 1, 0},
    {"far apart", 0, 0, 3, 3, 100, 0, 3, 3, 0},
    // x1 + w1 and x2 + w2 pass INT_MAX: exact arithmetic still overlaps.
    {"near INT_MAX overlap", kMax - 5, 0, 10, 1, kMax - 2, 0, 10, 1, 1},
    {"near INT_MAX at the edge", kMax - 10, 0, 10, 1, kMax, 0, 10, 1, 0},
    {"INT_MAX one pixel in", kMax - 10, 0, 11, 1, kMax, 0, 1, 1, 1},
    {"INT_MAX vertical", 0, kMax - 5, 1, 10, 0, kMax - 2, 1, 10, 1},
    {"near INT_MIN overlap", kMin, kMin, 10, 10, kMin + 9, kMin + 9, 1, 1, 1},
    {"near INT_MIN apart", kMin, 0, 10, 1, kMin + 10, 0, 1, 1, 0},
    {"min and max far apart", kMin, 0, kMax, 1, kMax, 0, kMax, 1, 0},
    {"huge sizes span the whole range", kMin, kMin, kMax, kMax, 0, 0, kMax, kMax, 0},
    {"huge sizes meet at -1", kMin, kMin, kMax, kMax, -2, -2, kMax, kMax, 1},
};

// GoogleTest shows a case by its name, not by its raw bytes.
void PrintTo(const BoxCase &c, std::ostream *os) { *os << c.name; }

class BoundingBox : public testing::TestWithParam<BoxCase> {};

TEST_P(BoundingBox, GeneralAndSwapped) {
    const BoxCase &c = GetParam();
    EXPECT_EQ(ko_check_bb_collision_general(c.x1, c.y1, c.w1, c.h1, c.x2, c.y2, c.w2, c.h2),
              c.expect);
    // Overlap does not depend on which box comes first, so every row must give the same answer
    // with the boxes exchanged.
    EXPECT_EQ(ko_check_bb_collision_general(c.x2, c.y2, c.w2, c.h2, c.x1, c.y1, c.w1, c.h1),
              c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundingBox, testing::ValuesIn(kBoxCases),
                         [](const testing::TestParamInfo<BoxCase> &i) {
                             std::string n = i.param.name;
                             // GoogleTest accepts only letters, digits and underscores in the name
                             // of a parameterised case, so "near INT_MIN apart" becomes
                             // near_INT_MIN_apart. The cast in the loop is needed because isalnum
                             // is undefined for negative char values.
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST(BoundingBox, BitmapVariantTakesSizesFromBitmaps) {
    std::mt19937 rng(7);
    for (int depth : kotest::kDepths) {
        for (int trial = 0; trial < 40; ++trial) {
            const int w1 = 1 + rng() % 40, h1 = 1 + rng() % 40;
            const int w2 = 1 + rng() % 40, h2 = 1 + rng() % 40;
            kotest::Bitmap a = kotest::make_bitmap(depth, w1, h1);
            kotest::Bitmap b = kotest::make_bitmap(depth, w2, h2);
            for (int i = 0; i < 20; ++i) {
                // The cast comes before the subtraction: rng() is unsigned, so taking 50 away
                // first would wrap round instead of giving -50 to 49.
                const int x1 = static_cast<int>(rng() % 100) - 50, y1 = static_cast<int>(rng() % 100) - 50;
                const int x2 = static_cast<int>(rng() % 100) - 50, y2 = static_cast<int>(rng() % 100) - 50;
                ASSERT_EQ(ko_check_bb_collision_bmp(a.get(), b.get(), x1, y1, x2, y2),
                          ko_check_bb_collision_general(x1, y1, w1, h1, x2, y2, w2, h2))
                    << "depth " << depth << " sizes " << w1 << "x" << h1 << ", " << w2 << "x"
                    << h2 << " at " << x1 << "," << y1 << " / " << x2 << "," << y2;
            }
        }
    }
}

// One axis of an overlap: positions p1, p2 and sizes s1, s2 go in; off1 and off2 are where the
// shared stretch starts inside each sprite, and len is how long it is. Positions are 64-bit so
// that a position plus a size can pass INT_MAX.
struct SpanCase {
    int64_t p1;
    int s1;
    int64_t p2;
    int s2;
    int off1, off2, len;
};

TEST(OverlapWindow, OffsetsAndLength) {
    // The shared stretch runs from the larger start to the smaller end. In the first row that is
    // from 8 to min(10, 12) = 10, giving off1 = 8 - 0, off2 = 8 - 8 and len = 2. Every row here
    // does overlap.
    const SpanCase cases[] = {
        {0, 10, 8, 4, 8, 0, 2},    // sprite 2 hangs off sprite 1's right end
        {8, 4, 0, 10, 0, 8, 2},    // the same, roles swapped
        {0, 10, 0, 10, 0, 0, 10},  // same place
        {0, 10, 3, 2, 3, 0, 2},    // sprite 2 inside
        {3, 2, 0, 10, 0, 3, 2},    // sprite 1 inside
        {-5, 6, 0, 1, 5, 0, 1},
        {INT_MAX - 5, 10, INT_MAX - 2, 10, 3, 0, 7},
        {INT_MIN, 10, INT_MIN + 9, 1, 9, 0, 1},
    };
    for (const SpanCase &c : cases) {
        const kolumet::core::Span s = kolumet::core::overlap_span(c.p1, c.s1, c.p2, c.s2);
        EXPECT_EQ(s.off1, c.off1) << c.p1 << " " << c.p2;
        EXPECT_EQ(s.off2, c.off2) << c.p1 << " " << c.p2;
        EXPECT_EQ(s.len, c.len) << c.p1 << " " << c.p2;
    }
}

}  // namespace
