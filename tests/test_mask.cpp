// Collision masks: the record, the builder, the word walk and its amount.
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
using kotest::make_mask;
using kotest::Mask;

// For a width above 0, last_word is (w - 1) / 32, the index of the word that holds the last pixel:
// 32 gives 0 and 33 gives 1.
TEST(MaskRecord, LastWordAndRowSpacing) {
    const struct {
        int w, last_word;
    } cases[] = {{1, 0},  {5, 0},  {31, 0}, {32, 0}, {33, 1}, {63, 1}, {64, 1},
                 {65, 2}, {95, 2}, {96, 2}, {97, 3}, {128, 3}, {129, 4}};
    for (const auto &c : cases) {
        Bitmap b = make_bitmap(8, c.w, 4);
        Mask m = make_mask(b.get());
        ASSERT_TRUE(m);
        EXPECT_EQ(m->w, c.w);
        EXPECT_EQ(m->h, 4);
        EXPECT_EQ(m->last_word, c.last_word) << "width " << c.w;
        // Together with the spacing below, this fixes the layout: rows follow one another from
        // block without padding, so a mask can be read as one run of h * (last_word + 1) words.
        EXPECT_EQ(m->rows[0], m->block);
        for (int j = 1; j < m->h; ++j)
            EXPECT_EQ(m->rows[j] - m->rows[j - 1], c.last_word + 1) << "width " << c.w;
    }
}

TEST(MaskRecord, EmptyBitmapsGiveMasksWithoutPixels) {
    // This test calls create_bitmap_ex itself, and Allegro has to be running before that.
    kotest::start_allegro();
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        Bitmap b(create_bitmap_ex(8, w, h));
        if (!b)
            continue;  // Allegro may refuse an empty bitmap.
        Mask m = make_mask(b.get());
        ASSERT_TRUE(m);
        EXPECT_EQ(m->w, w);
        EXPECT_EQ(m->h, h);
        // For width 5 this is 0. For width 0 it is 0 - 1 = -1, so that last_word + 1 still gives
        // the words of a row, none.
        EXPECT_EQ(m->last_word, w / 32 - (w % 32 == 0 ? 1 : 0));
        // A mask without pixels collides with nothing, not even itself at the same place. The
        // amount is then 0 as well, since no step is needed.
        EXPECT_EQ(ko_check_ppmask_collision(m.get(), m.get(), 0, 0, 0, 0), 0);
        EXPECT_EQ(ko_check_ppmask_collision_amount(m.get(), m.get(), 0, 0, 0, 0, 1, 0), 0);
    }
}

TEST(MaskBuilder, NullBitmapGivesNull) {
    EXPECT_EQ(ko_create_lumet_mask(nullptr), nullptr);
}

// Pixel 0 is the mask colour; pixel 1 equals it in the low 16 bits only,
// pixel 2 in the third byte only.  Only whole-value equality is transparent.
TEST(MaskBuilder, Depth24ComparesWholeValues) {
    Bitmap b = make_bitmap(24, 3, 1);
    const uint32_t m = static_cast<uint32_t>(bitmap_mask_color(b.get())) & 0xFFFFFF;
    kotest::poke(b.get(), 0, 0, m);
    // Pixel 1 keeps the low 16 bits and flips bit 16; pixel 2 keeps the third byte and flips bits
    // 0 and 8. From a mask colour of 0xFF00FF they become 0xFE00FF and 0xFF01FE, so a comparison
    // of only part of the value would take one of them for transparent.
    kotest::poke(b.get(), 1, 0, (m & 0x00FFFF) | ((m ^ 0x010000) & 0xFF0000));
    kotest::poke(b.get(), 2, 0, (m & 0xFF0000) | ((m ^ 0x000101) & 0x00FFFF));
    Mask mask = make_mask(b.get());
    ASSERT_TRUE(mask);
    // Pixel 0 is bit 31 and stays clear. Pixels 1 and 2 are bits 30 and 29, which together make
    // 0x60000000.
    EXPECT_EQ(mask->rows[0][0], 0x60000000u);
}

TEST(MaskBuilder, WordsMatchTheBitmapAtEveryDepth) {
    for (int depth : kDepths) {
        const unsigned seed = 4000u + static_cast<unsigned>(depth);
        // One generator runs through all widths of a depth, so repeating a failure from its seed
        // means going through the widths before it as well.
        std::mt19937 rng(seed);
        for (int w : kotest::kEdgeSizes) {
            Bitmap b = kotest::random_bitmap(rng, depth, w, 1 + rng() % 9, 0.5);
            Mask m = make_mask(b.get());
            ASSERT_TRUE(m);
            // The comparison takes in the whole last word, including the bits past the width, not
            // just those that stand for pixels.
            for (int y = 0; y < m->h; ++y)
                for (int k = 0; k <= m->last_word; ++k)
                    ASSERT_EQ(m->rows[y][k], ref::mask_word(b.get(), y, k))
                        << "seed " << seed << " depth " << depth << " width " << w << " row "
                        << y << " word " << k;
        }
    }
}

// The sub-bitmap's rows go on into a parent that is solid beside it; the
// bits past the mask's width stay 0.
TEST(MaskBuilder, SubBitmapBitsPastWidthStayClear) {
    for (int depth : kDepths) {
        Bitmap parent = make_bitmap(depth, 200, 8);
        clear_to_color(parent.get(), 1);
        for (int w : kotest::kEdgeSizes) {
            Bitmap sub(create_sub_bitmap(parent.get(), 3, 2, w, 5));
            ASSERT_TRUE(sub);
            Mask m = make_mask(sub.get());
            ASSERT_TRUE(m);
            for (int y = 0; y < 5; ++y) {
                for (int k = 0; k < m->last_word; ++k)
                    EXPECT_EQ(m->rows[y][k], 0xFFFFFFFFu);
                // used is 1 to 32, the pixels in the last word. Width 33 leaves 1 and expects
                // 0x80000000; width 5 expects 0xF8000000. A full word is a case of its own because
                // shifting a 32-bit value by 32 is undefined.
                const int used = w - 32 * m->last_word;
                const uint32_t expect = used == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> used);
                EXPECT_EQ(m->rows[y][m->last_word], expect) << "depth " << depth << " width " << w;
            }
        }
    }
}

TEST(MaskBuilder, MaskIsASnapshot) {
    std::mt19937 rng(5);
    Bitmap b = kotest::random_bitmap(rng, 16, 70, 10, 0.5);
    Mask m = make_mask(b.get());
    ASSERT_TRUE(m);
    // 70 pixels take three words a row, so 3 * 10 words from block are the whole mask.
    const std::vector<uint32_t> before(m->block, m->block + 3 * 10);
    // The pixels are first all made transparent and then freed. The mask has to keep its words
    // both times, so it can neither look back at the bitmap nor depend on its lifetime.
    clear_to_color(b.get(), bitmap_mask_color(b.get()));
    EXPECT_EQ(std::vector<uint32_t>(m->block, m->block + 3 * 10), before);
    b.reset();
    EXPECT_EQ(std::vector<uint32_t>(m->block, m->block + 3 * 10), before);
}

TEST(MaskBoundingBox, SizesComeFromTheMasks) {
    const char *wide[] = {"################################################################"};
    const char *dot[] = {"#"};
    Bitmap a = bitmap_from(8, wide, 1), b = bitmap_from(8, dot, 1);
    Mask ma = make_mask(a.get()), mb = make_mask(b.get());
    // The bar covers columns 0 to 63. At 63 the dot shares the last column; at 64 it only touches
    // the edge, which does not count as a collision.
    EXPECT_EQ(ko_check_bb_collision_mask(ma.get(), mb.get(), 0, 0, 63, 0), 1);
    EXPECT_EQ(ko_check_bb_collision_mask(ma.get(), mb.get(), 0, 0, 64, 0), 0);
    std::mt19937 rng(9);
    for (int i = 0; i < 200; ++i) {
        // x2 runs from -50 to 49 and y2 from -3 to 2, so the boxes meet when y2 is 0 and x2 is not
        // negative. The right edge at 64 is out of this range and is left to the two fixed cases
        // above.
        const int x2 = static_cast<int>(rng() % 100) - 50, y2 = static_cast<int>(rng() % 6) - 3;
        EXPECT_EQ(ko_check_bb_collision_mask(ma.get(), mb.get(), 0, 0, x2, y2),
                  ko_check_bb_collision_general(0, 0, 64, 1, x2, y2, 1, 1));
        EXPECT_EQ(ko_check_bb_collision_mask(mb.get(), ma.get(), x2, y2, 0, 0),
                  ko_check_bb_collision_general(x2, y2, 1, 1, 0, 0, 64, 1));
    }
}

TEST(MaskCollision, SinglePixels) {
    const char *first[] = {"..", ".#"};
    const char *second[] = {"#.", ".."};
    Bitmap a = bitmap_from(8, first, 2), b = bitmap_from(8, second, 2);
    Mask ma = make_mask(a.get()), mb = make_mask(b.get());
    // The second mask's pixel (0, 0) lands on (1, 1), the first mask's only pixel. One row higher
    // it lands on an empty pixel: the rectangles still overlap, but the answer is 0.
    EXPECT_EQ(ko_check_ppmask_collision(ma.get(), mb.get(), 0, 0, 1, 1), 1);
    EXPECT_EQ(ko_check_ppmask_collision(ma.get(), mb.get(), 0, 0, 1, 0), 0);
}

// Horizontal offset classes: aligned to words, unaligned, several words wide.
struct OffsetClass {
    const char *name;
    int w1, w2;
    std::vector<int> dx;  // x2 - x1
};

// The aligned offsets are multiples of 32, so bits keep their place within a word. In the other
// classes the smallest and largest offsets leave a single shared column: with widths 70 and 45,
// -44 and 69.
const OffsetClass kOffsetClasses[] = {
    {"aligned", 100, 100, {-96, -64, -32, 0, 32, 64, 96}},
    {"unaligned", 70, 45, {-44, -33, -31, -13, -1, 1, 5, 13, 31, 33, 63, 65, 69}},
    {"several words", 200, 170, {-169, -100, -37, -5, 0, 3, 29, 64, 97, 130, 199}},
    {"narrow", 5, 3, {-2, -1, 0, 1, 2, 3, 4}},
};

// Masks built from bitmaps of one depth answer exactly as the bitmaps do,
// and as a pixel-by-pixel comparison of the masks.
TEST(MaskCollision, MatchesBitmapsAndReferenceAtEveryOffset) {
    for (int depth : kDepths) {
        const unsigned seed = 5000u + static_cast<unsigned>(depth);
        std::mt19937 rng(seed);
        for (const OffsetClass &oc : kOffsetClasses) {
            for (double density : {0.001, 0.01, 0.1, 0.5}) {
                Bitmap a = kotest::random_bitmap(rng, depth, oc.w1, 1 + rng() % 30, density);
                Bitmap b = kotest::random_bitmap(rng, depth, oc.w2, 1 + rng() % 30, density);
                Mask ma = make_mask(a.get()), mb = make_mask(b.get());
                ASSERT_TRUE(ma && mb);
                for (int dx : oc.dx) {
                    // The walk starts with b just touching a from above, where no row is shared,
                    // and goes down by a new random step of 1 to 4 rows each time.
                    for (int dy = -b->h; dy <= a->h; dy += 1 + static_cast<int>(rng() % 4)) {
                        // The answer may depend only on the difference of the positions, so the
                        // common origin moves between -32 and 31 while dx stays as listed.
                        const int x1 = static_cast<int>(rng() % 64) - 32, y1 = 3;
                        // One expected value, taken from the masks, serves both checks below. That
                        // ties the mask walk and the bitmap walk to each other as well as to the
                        // reference.
                        const int expect = ref::ppmask_collision(ma.get(), mb.get(), x1, y1, x1 + dx, y1 + dy);
                        ASSERT_EQ(ko_check_ppmask_collision(ma.get(), mb.get(), x1, y1, x1 + dx, y1 + dy), expect)
                            << "seed " << seed << " " << oc.name << " depth " << depth << " dx " << dx
                            << " dy " << dy;
                        ASSERT_EQ(ko_check_pp_collision(a.get(), b.get(), x1, y1, x1 + dx, y1 + dy), expect)
                            << "seed " << seed << " " << oc.name << " depth " << depth << " dx " << dx
                            << " dy " << dy;
                    }
                }
            }
        }
    }
}

TEST(MaskCollision, RandomSizesMatchReference) {
    const unsigned seed = 6000;
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 300; ++trial) {
        // Adding 0 to 2 also puts widths just past the listed sizes.
        const int w1 = kotest::kEdgeSizes[rng() % std::size(kotest::kEdgeSizes)] + static_cast<int>(rng() % 3);
        const int w2 = 1 + static_cast<int>(rng() % 140);
        Bitmap a = kotest::random_bitmap(rng, 8, w1, 1 + rng() % 20, 0.05);
        Bitmap b = kotest::random_bitmap(rng, 8, w2, 1 + rng() % 20, 0.05);
        Mask ma = make_mask(a.get()), mb = make_mask(b.get());
        for (int i = 0; i < 20; ++i) {
            // x2 runs from -w2 - 5 to w1 + 4, which includes placements with a gap on either side.
            // y2 runs from -23 to 22 and does the same for heights of up to 20.
            const int x2 = static_cast<int>(rng() % (w1 + w2 + 10)) - w2 - 5;
            const int y2 = static_cast<int>(rng() % 46) - 23;
            ASSERT_EQ(ko_check_ppmask_collision(ma.get(), mb.get(), 0, 0, x2, y2),
                      ref::ppmask_collision(ma.get(), mb.get(), 0, 0, x2, y2))
                << "seed " << seed << " trial " << trial << " widths " << w1 << "/" << w2
                << " at " << x2 << "," << y2;
        }
    }
}

TEST(MaskAmount, TwoSolidBars) {
    const char *bar[] = {"###"};
    Bitmap a = bitmap_from(8, bar, 1);
    Mask ma = make_mask(a.get()), mb = make_mask(a.get());
    // The first sprite moves by the step until nothing is shared, and k counts the steps. By 2,
    // the bars still share a column after one step and are apart after two, at offset 4. By 4, one
    // step is enough. A step with a vertical part ends at once, as the bars are one row high.
    const struct {
        int vx, vy, k;
    } cases[] = {{1, 0, 3}, {-1, 0, 3}, {2, 0, 2}, {4, 0, 1}, {-3, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), 0, 0, 0, 0, c.vx, c.vy), c.k)
            << "step " << c.vx << "," << c.vy;
    // Bars that are already apart need 0 steps. A step of (0, 0) can never part bars that collide,
    // which gives KO_NO_SEPARATION, but bars that start apart still get 0.
    EXPECT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), 0, 0, 3, 0, 1, 0), 0);
    EXPECT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), 0, 0, 2, 0, 0, 0), KO_NO_SEPARATION);
    EXPECT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), 0, 0, 3, 0, 0, 0), 0);
}

// A step of 2 that carries the bit offset across a word boundary.
TEST(MaskAmount, StepAcrossAWordBoundary) {
    // wide keeps a pointer into this string, so the string must stay alive and unchanged until
    // bitmap_from has read it.
    std::string row(64, '.');
    row[31] = row[32] = '#';
    const char *wide[] = {row.c_str()};
    const char *dot[] = {"#"};
    Bitmap a = bitmap_from(8, wide, 1), b = bitmap_from(8, dot, 1);
    Mask ma = make_mask(a.get()), mb = make_mask(b.get());
    // Moving the row right by 2 takes the dot from its column 32 to column 30, from the second
    // word to the first, and off the solid pair: 1 step.
    EXPECT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), 0, 0, 32, 0, 2, 0), 1);
    // Moving the row left by 1 takes the dot from column 31 to 32, which is solid too, and then to
    // 33: 2 steps.
    EXPECT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), 0, 0, 31, 0, -1, 0), 2);
}

TEST(MaskAmount, PositionsAndStepsNearTheIntLimits) {
    const char *bar[] = {"######################################"};  // 38 wide: two words
    Bitmap a = bitmap_from(8, bar, 1);
    Mask ma = make_mask(a.get()), mb = make_mask(a.get());
    // With 38 columns, the bars near INT_MAX have right edges that do not fit an int, and a step
    // of INT_MIN has no positive counterpart. The last three cases use plain positions: by -7 from
    // a distance of 5, five steps give 40, the first distance of at least 38.
    const struct {
        int x1, x2, vx;
    } cases[] = {{INT_MAX - 5, INT_MAX - 2, 1},   {INT_MAX - 5, INT_MAX - 2, -1},
                 {INT_MIN, INT_MIN + 5, -1},      {INT_MIN + 2, INT_MIN, INT_MIN},
                 {INT_MAX - 3, INT_MAX - 3, INT_MAX}, {INT_MAX - 3, INT_MAX - 30, INT_MIN},
                 {0, 0, -33},                     {0, 0, 37}, {0, 5, -7}};
    for (const auto &c : cases) {
        EXPECT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), c.x1, 0, c.x2, 0, c.vx, 0),
                  ref::ppmask_amount(ma.get(), mb.get(), c.x1, 0, c.x2, 0, c.vx, 0))
            << c.x1 << " vs " << c.x2 << " step " << c.vx;
        // The same numbers along y, where the bar is one row high, so different positions are
        // apart from the start and equal ones part after a single step.
        EXPECT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), 0, c.x1, 0, c.x2, 0, c.vx),
                  ref::ppmask_amount(ma.get(), mb.get(), 0, c.x1, 0, c.x2, 0, c.vx));
    }
    // A fixed number that does not rest on the reference: sprite 2 starts 3 columns to the right
    // and is 38 wide, so sprite 1 must move 3 + 38 = 41 columns. Its position passes INT_MAX on
    // the way.
    EXPECT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), INT_MAX - 5, 0, INT_MAX - 2, 0, 1, 0), 41);
}

// The amount on masks is the smallest separating k, and equals the amount
// on the bitmaps the masks were built from.
TEST(MaskAmount, MatchesReferenceAndBitmapAmount) {
    for (int depth : kDepths) {
        const unsigned seed = 7000u + static_cast<unsigned>(depth);
        std::mt19937 rng(seed);
        for (int trial = 0; trial < 30; ++trial) {
            const int w1 = kotest::kEdgeSizes[rng() % std::size(kotest::kEdgeSizes)];
            const int w2 = 1 + static_cast<int>(rng() % 100);
            const double density = std::array{0.01, 0.05, 0.3, 0.9}[rng() % 4];
            Bitmap a = kotest::random_bitmap(rng, depth, w1, 1 + rng() % 24, density);
            Bitmap b = kotest::random_bitmap(rng, depth, w2, 1 + rng() % 24, density);
            Mask ma = make_mask(a.get()), mb = make_mask(b.get());
            for (int i = 0; i < 10; ++i) {
                const int x2 = static_cast<int>(rng() % (w1 + w2 + 6)) - w2 - 3;
                const int y2 = static_cast<int>(rng() % (a->h + b->h + 6)) - b->h - 3;
                int vx, vy;
                // About a quarter of the steps are long, up to 150 across and 30 down, and tend to
                // part the masks soon. The others stay within 37 and 3, so more of them count, and
                // a shift can still exceed one word. Both parts can be 0, so KO_NO_SEPARATION is
                // among the possible answers.
                if (rng() % 4 == 0) {
                    vx = static_cast<int>(rng() % 301) - 150;
                    vy = static_cast<int>(rng() % 61) - 30;
                } else {
                    vx = static_cast<int>(rng() % 75) - 37;
                    vy = static_cast<int>(rng() % 7) - 3;
                }
                const int expect = ref::ppmask_amount(ma.get(), mb.get(), 0, 0, x2, y2, vx, vy);
                ASSERT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), 0, 0, x2, y2, vx, vy), expect)
                    << "seed " << seed << " trial " << trial << " depth " << depth << " widths "
                    << w1 << "/" << w2 << " at " << x2 << "," << y2 << " step " << vx << "," << vy;
                // The bitmaps must give the same number, KO_NO_SEPARATION included, so a caller
                // can change between bitmaps and masks without a different result.
                ASSERT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), 0, 0, x2, y2, vx, vy), expect)
                    << "seed " << seed << " trial " << trial << " depth " << depth;
            }
        }
    }
}

}  // namespace

namespace {

// Rows many words wide, where the row loop runs several words per step and
// ends on a partial step, at offsets on and off the word boundaries.
TEST(MaskCollision, WideMasksMatchReference) {
    const unsigned seed = 6500;
    std::mt19937 rng(seed);
    // In words a row these are 8 and 8, 9 and 10, 33 and 32, 17 and 4. The widths 257 and 1041
    // leave a last word that is only partly used.
    const struct {
        int w1, w2;
    } sizes[] = {{255, 256}, {257, 300}, {1041, 1024}, {520, 97}};
    for (const auto &sz : sizes) {
        // At 0.0005 even the widest mask has only about three solid pixels in its six rows, so
        // many walks find nothing and must run to the end of each row.
        for (double density : {0.0005, 0.01}) {
            Bitmap a = kotest::random_bitmap(rng, 8, sz.w1, 6, density);
            Bitmap b = kotest::random_bitmap(rng, 8, sz.w2, 6, density);
            Mask ma = make_mask(a.get()), mb = make_mask(b.get());
            for (int i = 0; i < 60; ++i) {
                // The range is -w2 to w1 - 1, so apart from -w2, where the masks only touch, some
                // columns are shared. Both are six rows high and y2 stays within 4, which leaves
                // at least two shared rows.
                const int x2 = static_cast<int>(rng() % (sz.w1 + sz.w2)) - sz.w2;
                const int y2 = static_cast<int>(rng() % 9) - 4;
                ASSERT_EQ(ko_check_ppmask_collision(ma.get(), mb.get(), 0, 0, x2, y2),
                          ref::ppmask_collision(ma.get(), mb.get(), 0, 0, x2, y2))
                    << "seed " << seed << " widths " << sz.w1 << "/" << sz.w2 << " at " << x2
                    << "," << y2;
                // Steps of at most 20 across and 1 down are small against these widths, so one
                // amount can take many steps, each with a different bit offset between the rows.
                const int vx = static_cast<int>(rng() % 41) - 20, vy = static_cast<int>(rng() % 3) - 1;
                ASSERT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), 0, 0, x2, y2, vx, vy),
                          ref::ppmask_amount(ma.get(), mb.get(), 0, 0, x2, y2, vx, vy))
                    << "seed " << seed << " widths " << sz.w1 << "/" << sz.w2 << " at " << x2
                    << "," << y2 << " step " << vx << "," << vy;
            }
        }
    }
}

}  // namespace
