// The ten exports of kolumet42.dll, called through its import library, on
// small hand-drawn sprites whose answers are known.
#include <gtest/gtest.h>

#include <string.h>

#include "support.h"

namespace {

using kotest::Bitmap;
using kotest::Mask;

TEST(Version, SameStaticText) {
    const char *a = ko_lumet_version_str();
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "1.4");
    EXPECT_EQ(strlen(a), 3u);
    EXPECT_EQ(ko_lumet_version_str(), a);
}

TEST(MaskLifetime, NullInNullOut) {
    EXPECT_EQ(ko_create_lumet_mask(nullptr), nullptr);
    ko_destroy_lumet_mask(nullptr);
}

struct BoxCase {
    int x1, y1, w1, h1, x2, y2, w2, h2, expect;
};

TEST(BoundingBox, GeneralBitmapAndMaskAgree) {
    const BoxCase cases[] = {
        {0, 0, 3, 3, 0, 0, 3, 3, 1},    // identical
        {0, 0, 3, 1, 3, 0, 3, 1, 0},    // touching edge
        {0, 0, 2, 2, 2, 2, 2, 2, 0},    // touching corner
        {-5, -5, 6, 6, 0, 0, 1, 1, 1},  // negative positions
        {0, 0, 64, 1, 63, 0, 1, 1, 1},  // last pixel of a two-word row
        {0, 0, 64, 1, 64, 0, 1, 1, 0},
        {0, 0, 10, 4, 8, 0, 4, 4, 1},
    };
    for (const BoxCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.w1 << "x" << c.h1
                                        << " vs " << c.x2 << "," << c.y2 << " " << c.w2 << "x"
                                        << c.h2);
        EXPECT_EQ(ko_check_bb_collision_general(c.x1, c.y1, c.w1, c.h1, c.x2, c.y2, c.w2, c.h2),
                  c.expect);
        Bitmap a = kotest::make_bitmap(8, c.w1, c.h1);
        Bitmap b = kotest::make_bitmap(8, c.w2, c.h2);
        EXPECT_EQ(ko_check_bb_collision_bmp(a.get(), b.get(), c.x1, c.y1, c.x2, c.y2), c.expect);
        Mask ma = kotest::make_mask(a.get());
        Mask mb = kotest::make_mask(b.get());
        EXPECT_EQ(ko_check_bb_collision_mask(ma.get(), mb.get(), c.x1, c.y1, c.x2, c.y2),
                  c.expect);
    }
    // A zero-width rectangle overlaps nothing, even one covering it.
    EXPECT_EQ(ko_check_bb_collision_general(0, 0, 0, 5, 0, 0, 10, 10), 0);
}

class PerDepth : public testing::TestWithParam<int> {};

// Sprite 1 has only (1, 1) solid, sprite 2 only (0, 0).
TEST_P(PerDepth, DiagonalPixels) {
    Bitmap a = kotest::make_bitmap(GetParam(), 2, 2);
    Bitmap b = kotest::make_bitmap(GetParam(), 2, 2);
    kotest::poke(a.get(), 1, 1, 1);
    kotest::poke(b.get(), 0, 0, 1);
    Mask ma = kotest::make_mask(a.get());
    Mask mb = kotest::make_mask(b.get());
    EXPECT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, 1, 1), 1);
    EXPECT_EQ(ko_check_pp_collision(a.get(), b.get(), 0, 0, 1, 0), 0);
    EXPECT_EQ(ko_check_ppmask_collision(ma.get(), mb.get(), 0, 0, 1, 1), 1);
    EXPECT_EQ(ko_check_ppmask_collision(ma.get(), mb.get(), 0, 0, 1, 0), 0);
}

struct StepCase {
    int vx, vy, expect;
};

// Two fully solid 3 x 1 sprites at the same place, pushed apart.
TEST_P(PerDepth, AmountsOfTwoSolidBars) {
    const StepCase cases[] = {{1, 0, 3},  {-1, 0, 3}, {2, 0, 2}, {4, 0, 1},
                              {-3, 0, 1}, {1, 1, 1},  {0, 1, 1}, {0, 0, KO_NO_SEPARATION}};
    Bitmap a = kotest::make_bitmap(GetParam(), 3, 1);
    for (int x = 0; x < 3; ++x)
        kotest::poke(a.get(), x, 0, 1);
    Mask m = kotest::make_mask(a.get());
    for (const StepCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "step (" << c.vx << ", " << c.vy << ")");
        EXPECT_EQ(ko_check_pp_collision_amount(a.get(), a.get(), 0, 0, 0, 0, c.vx, c.vy),
                  c.expect);
        EXPECT_EQ(ko_check_ppmask_collision_amount(m.get(), m.get(), 0, 0, 0, 0, c.vx, c.vy),
                  c.expect);
    }
    // Apart where they stand: 0 for any step, the zero step included.
    EXPECT_EQ(ko_check_pp_collision_amount(a.get(), a.get(), 0, 0, 3, 0, 0, 0), 0);
    EXPECT_EQ(ko_check_ppmask_collision_amount(m.get(), m.get(), 0, 0, 3, 0, -1, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, PerDepth, testing::ValuesIn(kotest::kDepths),
                         kotest::DepthName());

// A two-pixel step across a word boundary lands on a clear pixel.
TEST(MaskAmount, StepOverWordBoundary) {
    Bitmap a = kotest::make_bitmap(32, 64, 1);
    kotest::poke(a.get(), 31, 0, 1);
    kotest::poke(a.get(), 32, 0, 1);
    Bitmap b = kotest::make_bitmap(32, 1, 1);
    kotest::poke(b.get(), 0, 0, 1);
    Mask ma = kotest::make_mask(a.get());
    Mask mb = kotest::make_mask(b.get());
    EXPECT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), 0, 0, 32, 0, 2, 0), 1);
    EXPECT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, 32, 0, 2, 0), 1);
}

// At depth 24 a pixel is transparent only when all three bytes match.
TEST(Depth24, EveryByteCounts) {
    Bitmap a = kotest::make_bitmap(24, 3, 1);
    const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(a.get())) & 0xFFFFFFu;
    kotest::poke(a.get(), 1, 0, clear ^ 0x010000u);  // low 16 bits match
    kotest::poke(a.get(), 2, 0, clear ^ 0x000101u);  // third byte matches
    Mask m = kotest::make_mask(a.get());
    EXPECT_EQ(m->rows[0][0], 0x60000000u);
    Bitmap solid = kotest::make_bitmap(24, 1, 1);
    kotest::poke(solid.get(), 0, 0, 0);
    EXPECT_EQ(ko_check_pp_collision(a.get(), solid.get(), 0, 0, 0, 0), 0);
    EXPECT_EQ(ko_check_pp_collision(a.get(), solid.get(), 0, 0, 1, 0), 1);
    EXPECT_EQ(ko_check_pp_collision(a.get(), solid.get(), 0, 0, 2, 0), 1);
}

// The mask is a snapshot: drawing on the bitmap afterwards changes nothing.
TEST(MaskLifetime, SnapshotOfTheBitmap) {
    Bitmap a = kotest::make_bitmap(16, 40, 2);
    kotest::poke(a.get(), 39, 1, 1);
    Mask m = kotest::make_mask(a.get());
    clear_to_color(a.get(), 1);
    EXPECT_EQ(m->rows[1][1], 0x01000000u);
    EXPECT_EQ(m->rows[0][0], 0u);
}

}  // namespace
