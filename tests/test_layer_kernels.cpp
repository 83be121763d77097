// The contact layer's walks (first pair, count, box, mask of the pairs,
// normal), kernel by kernel, against the per-pixel reference: masks whose
// windows take 1 to 33 words a row at offsets across the 32- and 64-pixel
// boundaries, bitmaps of every depth, sub-bitmaps, and runs of rows that
// the scans take in blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core.h"
#include "dispatch.h"
#include "reference.h"
#include "support.h"
#include "window.h"

namespace kolumet::core {
// Test listings show the kernel's name (test_kernels.cpp defines it).
void PrintTo(Isa isa, std::ostream *os);
}  // namespace kolumet::core

namespace {

namespace core = kolumet::core;
namespace kernels = kolumet::core::kernels;
using core::Isa;
using kotest::Bitmap;
using kotest::Mask;

// The result becomes part of the generated test names below, so each kernel needs its own string,
// made of letters, digits and underscores as GoogleTest requires.
const char *isa_name(Isa isa) {
    switch (isa) {
    case Isa::plain: return "plain";
    case Isa::sse2: return "sse2";
    case Isa::avx2: return "avx2";
    }
    return "unknown";
}

class LayerKernel : public testing::TestWithParam<Isa> {
protected:
    // GTEST_SKIP returns from SetUp, and GoogleTest then leaves out the test body, so k() is not
    // asked for the kernels of an instruction set this machine lacks.
    void SetUp() override {
        if (!core::isa_available(GetParam()))
            GTEST_SKIP() << "the " << isa_name(GetParam())
                         << " kernel is not available on this machine; its tests did not run";
    }
    const kernels::LayerKernels &k() const { return core::layer_kernels(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Isas, LayerKernel, testing::Values(Isa::plain, Isa::sse2, Isa::avx2),
                         [](const testing::TestParamInfo<Isa> &info) {
                             return std::string(isa_name(info.param));
                         });

std::string placement(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    return "sprite 1 at (" + std::to_string(x1) + ", " + std::to_string(y1) +
           "), sprite 2 at (" + std::to_string(x2) + ", " + std::to_string(y2) + ")";
}

// What a walk of one placement answers, in sprite 1's coordinates, with the
// solid-on-solid pixels of the window as the mask walk wrote them.
struct Answers {
    ref::Overlap o;
    std::vector<bool> pairs;  // window pixel (x, y) at y * w + x
};

// The reference's normal: four areas.
template <class Area>
kernels::LayerNormal ref_normal(int64_t x1, int64_t y1, Area area) {
    // Sprite 2 stays put while sprite 1 moves one pixel each way. Take two solid 3x1 bars with
    // sprite 1 at x 0 and sprite 2 at x 2: one pixel is shared at 0, two after moving right and
    // none after moving left, so dx is 2 - 0 = 2, dy is 0 and any is true. The last field looks at
    // the unmoved position alone.
    return kernels::LayerNormal{area(x1 + 1, y1) - area(x1 - 1, y1),
                                area(x1, y1 + 1) - area(x1, y1 - 1), area(x1, y1) > 0};
}

// dx and dy are compared only where the reference finds a pair at the placement itself. Without
// one, the kernel may leave any value in them. The flag is compared as zero or nonzero, not by its
// exact value.
void expect_normal(const kernels::LayerNormal &got, const kernels::LayerNormal &want) {
    EXPECT_EQ(got.any != 0, want.any != 0);
    if (want.any) {
        EXPECT_EQ(got.dx, want.dx);
        EXPECT_EQ(got.dy, want.dy);
    }
}

// Every walk of the kernel on one placement of two masks.
void check_masks(const kernels::LayerKernels &k, const LUMET_MASK *m1, const LUMET_MASK *m2,
                 int x1, int y1, int x2, int y2) {
    SCOPED_TRACE(placement(x1, y1, x2, y2));
    const ref::Overlap want = ref::mask_overlap(m1, m2, x1, y1, x2, y2);
    // Only sprite 1's position is a parameter. x2 and y2 are captured, which is what ref_normal
    // needs to see sprite 1 move against a fixed sprite 2.
    auto area = [&](int64_t x, int64_t y) { return ref::mask_overlap(m1, m2, x, y, x2, y2).area; };
    if (core::rects_overlap(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h)) {
        // The normal depends on sprite 1 moved by one pixel, and those positions have other
        // windows than this one. The place therefore describes both whole masks, with last_word +
        // 1 as the words from one row to the next. The offset is widened before the subtraction so
        // that it cannot overflow an int.
        const kernels::MaskPlace place{m1->block, m2->block, int64_t{m1->last_word} + 1,
                                       int64_t{m2->last_word} + 1, m1->w, m1->h, m2->w, m2->h,
                                       int64_t{x2} - x1, int64_t{y2} - y1};
        expect_normal(k.normal_mask(place), ref_normal(x1, y1, area));
    }
    if (!core::rects_overlap(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h))
        return;
    // off1 and off2 are where the shared rectangle starts in each mask, and len is its size. With
    // mask 1 at x 0 and 100 wide, and mask 2 at x 70 and 50 wide, x.off1 is 70, x.off2 is 0 and
    // x.len is 30.
    const core::Window w = core::overlap_window(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h);
    const kernels::MaskRows r =
        kernels::mask_rows(m1, m2, w.x.off1, w.x.off2, w.y.off1, w.y.off2, w.x.len);
    const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    // A negative answer means no pair. Otherwise the low 32 bits hold the window column and the
    // bits above them the row, so 0x0000000200000005 is column 5 of row 2.
    const int64_t first = k.first_mask(m1, m2, dx, dy, w.x.len, w.y.len);
    // This has to be fatal: the unpacking below makes sense only if kernel and reference agree
    // that a pair exists. A fatal assertion leaves just this function, so the tests ask
    // HasFailure() after the calls.
    ASSERT_EQ(first >= 0, want.any) << "first pair";
    EXPECT_EQ(k.count_mask(m1, m2, dx, dy, w.x.len, w.y.len), want.area) << "count";
    kernels::LayerBox box{};
    ASSERT_EQ(k.box_mask(m1, m2, dx, dy, w.x.len, w.y.len, box) != 0, want.any) << "box";
    // The walks count from the window's corner and the reference from sprite 1's, hence off1 is
    // added to each answer. Without a pair there is no position or box to compare.
    if (want.any) {
        EXPECT_EQ(w.x.off1 + (first & 0xFFFFFFFF), want.first_x) << "first pair";
        EXPECT_EQ(w.y.off1 + (first >> 32), want.first_y) << "first pair";
        EXPECT_EQ(w.x.off1 + box.left, want.left) << "box";
        EXPECT_EQ(w.x.off1 + box.right, want.right) << "box";
        EXPECT_EQ(w.y.off1 + box.top, want.top) << "box";
        EXPECT_EQ(w.y.off1 + box.bottom, want.bottom) << "box";
    }
    // The words of the window, in the grid of the mask whose offset is 0;
    // a guard word after each row must stay untouched.
    const int n = r.words;
    // Each row has n words for the kernel and one guard. With n = 2 and three rows that is 9
    // words, with guards at 2, 5 and 8. The nonzero fill also exposes a word the kernel fails to
    // write, because each bit of the n words is checked below.
    std::vector<uint32_t> out(static_cast<size_t>(w.y.len) * (n + 1), 0xA5A5A5A5u);
    k.and_mask(r, w.y.len, out.data(), n + 1);
    for (int j = 0; j < w.y.len; ++j) {
        ASSERT_EQ(out[j * (n + 1) + n], 0xA5A5A5A5u) << "row " << j << " ran past its words";
        // The loop runs to the end of the last word, not to the window's edge, so bits from x.len
        // on are required to be 0.
        for (int t = 0; t < 32 * n; ++t) {
            // The leftmost pixel is the highest bit: t = 33 is read from word 1, bit 30.
            const bool bit = (out[j * (n + 1) + t / 32] >> (31 - t % 32)) & 1u;
            // The bound comes first so that neither mask is read for a column beyond the window.
            const bool pair = t < w.x.len &&
                              ref::mask_bit(m1, w.x.off1 + t, w.y.off1 + j) &&
                              ref::mask_bit(m2, w.x.off2 + t, w.y.off2 + j);
            ASSERT_EQ(bit, pair) << "mask of the pairs, window pixel (" << t << ", " << j << ")";
        }
    }
}

// Widths whose windows take 1 to 33 words a row, and offsets near the word
// boundaries.
constexpr int kWidths[] = {1, 3, 31, 32, 33, 64, 65, 96, 100, 129, 190, 256, 257, 300, 520, 1041};
// Each offset is used with both signs. For narrow masks the large ones leave no overlap, and
// check_masks then returns without calling a kernel.
constexpr int kOffsets[] = {0, 1, 13, 31, 32, 33, 63, 64, 65, 97, 160, 300};

TEST_P(LayerKernel, MaskWalksMatchTheReference) {
    // The seed does not depend on the kernel, so each instruction set meets the same masks and
    // placements.
    const unsigned seed = 0x1A7E5u;
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int w1 : kWidths) {
        // A second width with as many words a row as w1 but its own number of used bits in the
        // last one. For w1 = 100, 99 / 32 * 32 is 96, and the result lies in 97 to 128, four words
        // throughout.
        const int same_words = (w1 - 1) / 32 * 32 + 1 + static_cast<int>(rng() % 32);
        for (int w2 : {w1, same_words, 1 + static_cast<int>(rng() % 300)}) {
            // Tall enough for the scans' blocks of rows; sparse and dense.
            const int h1 = 1 + rng() % 30, h2 = 1 + rng() % 30;
            // The first density gives about 0.4 solid pixels in a row of the wider mask, so many
            // rows are empty and a scan has to carry on past them.
            for (double density : {0.4 / std::max(w1, w2), 0.05, 0.6}) {
                SCOPED_TRACE("widths " + std::to_string(w1) + "/" + std::to_string(w2) +
                             ", density " + std::to_string(density));
                const Bitmap a = kotest::random_bitmap(rng, 8, w1, h1, density);
                const Bitmap b = kotest::random_bitmap(rng, 8, w2, h2, density);
                const Mask ma = kotest::make_mask(a.get()), mb = kotest::make_mask(b.get());
                for (int dx : kOffsets)
                    for (int sign : {1, -1}) {
                        // The range is -h2 - 1 to h1: from one row of gap above mask 1, through
                        // all overlaps, to touching it below. For heights 5 and 3 that is -4 to 5.
                        // The cast precedes the subtraction because rng() is unsigned and the
                        // result can be negative.
                        const int y2 = static_cast<int>(rng() % (h1 + h2 + 2)) - h2 - 1;
                        check_masks(k(), ma.get(), mb.get(), 0, 0, sign * dx, y2);
                        // The same offset with the masks exchanged, so both widths take the part
                        // of mask 1, whose row the normal cuts into strips.
                        check_masks(k(), mb.get(), ma.get(), 0, 0, sign * dx, y2);
                        if (HasFailure())
                            return;
                    }
            }
        }
    }
}

// Short masks wider than the normal's strips of mask 1's row (4096 pixels),
// at offsets that put a strip's edge inside mask 2 and just outside it.
TEST_P(LayerKernel, WideMasksMatchTheReference) {
    const unsigned seed = 0x1A7E7u;
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // 4096 is exactly one strip, 4097 leaves a second strip of one pixel, and 8200 takes two full
    // strips and one of 8 pixels.
    for (int w1 : {4096, 4097, 8200}) {
        const Bitmap a = kotest::random_bitmap(rng, 8, w1, 3, 0.5);
        const Bitmap b = kotest::random_bitmap(rng, 8, 200, 4, 0.5);
        const Mask ma = kotest::make_mask(a.get()), mb = kotest::make_mask(b.get());
        // Mask 2 is 200 wide: at 3896 it ends exactly at the strip's edge, at 3897 it crosses by
        // one column, and at 4096 it starts on the next strip. At 8100 it hangs over the end of
        // the widest mask. With heights 3 and 4, the row offsets -3 and 2 each leave one shared
        // row.
        for (int dx : {0, 3890, 3896, 3897, 4095, 4096, 4097, 8100})
            for (int dy : {-3, 0, 2}) {
                check_masks(k(), ma.get(), mb.get(), 0, 0, dx, dy);
                // The geometry is the same as in the call above, but the wide mask is now mask 2
                // and the offset between the masks changes sign.
                check_masks(k(), mb.get(), ma.get(), dx, dy, 0, 0);
                if (HasFailure())
                    return;
            }
        // A mask against itself gives a window nearly as wide as the mask, off the word grid: by
        // one bit here, by a word and a bit below.
        check_masks(k(), ma.get(), ma.get(), 0, 0, 1, 1);
        check_masks(k(), ma.get(), ma.get(), 0, 0, -33, 0);
    }
}

// One colliding pixel in a tall window, at every row: the scan's blocks of
// eight rows and the row it answers must never hide it, nor stop short of
// the box's last row.
TEST_P(LayerKernel, OnePixelAnywhereInATallWindowIsFound) {
    const unsigned seed = 0x1A7E6u;
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int w : {20, 70, 300}) {
        // 41 rows are five blocks of eight and one row over. The second call below shortens the
        // window to 40 or 39 rows at times, which leaves a remainder of 0 or 7.
        const int h = 41;
        Bitmap solid = kotest::make_bitmap(8, w, h);
        // With one side solid throughout, the pairs are exactly the dots that fall inside the
        // window.
        clear_to_color(solid.get(), 1);
        const Mask ms = kotest::make_mask(solid.get());
        for (int y = 0; y < h; ++y)
            for (int extra = 0; extra < 2; ++extra) {
                Bitmap dots = kotest::make_bitmap(8, w, h);
                kotest::poke(dots.get(), static_cast<int>(rng() % w), y, 1);
                // The second dot may lie above or below the first, or on it, so the first pair
                // need not be in row y.
                if (extra)
                    kotest::poke(dots.get(), static_cast<int>(rng() % w),
                                 static_cast<int>(rng() % h), 1);
                const Mask md = kotest::make_mask(dots.get());
                // Shifting the dots right by up to 4 pushes those in the last columns out of the
                // window, so some placements have no pair at all.
                check_masks(k(), ms.get(), md.get(), 0, 0, static_cast<int>(rng() % 5), 0);
                check_masks(k(), md.get(), ms.get(), 0, 0, 0, -static_cast<int>(rng() % 3));
                if (HasFailure())
                    return;
            }
    }
}

// Every walk of the kernel on one placement of two bitmaps.
void check_bitmaps(const kernels::LayerKernels &k, BITMAP *s1, BITMAP *s2, int x1, int y1,
                   int x2, int y2) {
    SCOPED_TRACE(placement(x1, y1, x2, y2));
    const ref::Overlap want = ref::bmp_overlap(s1, s2, x1, y1, x2, y2);
    if (!core::rects_overlap(x1, y1, s1->w, s1->h, x2, y2, s2->w, s2->h))
        return;
    // The depth, pixel size and mask colour are taken from s1 and applied to both, so callers must
    // pass two bitmaps of one depth.
    const int depth = bitmap_color_depth(s1);
    const int bytes = kotest::bytes_per_pixel(depth);
    // The colour is cut to the bits of a pixel because the walks and the reference's rule compare
    // it with pixel values of that width.
    const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(s1)) & kotest::width_bits(depth);
    auto area = [&](int64_t x, int64_t y) { return ref::bmp_overlap(s1, s2, x, y, x2, y2).area; };
    const kernels::BitmapPlace place{s1->line, s2->line, s1->w, s1->h, s2->w, s2->h,
                                     int64_t{x2} - x1, int64_t{y2} - y1, bytes, clear};
    expect_normal(k.normal_bitmap(place), ref_normal(x1, y1, area));

    const core::Window w = core::overlap_window(x1, y1, s1->w, s1->h, x2, y2, s2->w, s2->h);
    // The row pointers start at the window's first row, and the column offsets are in bytes:
    // column 5 at 24 bits is byte 15.
    const kernels::BitmapRows r{s1->line + w.y.off1, s2->line + w.y.off2,
                                int64_t{bytes} * w.x.off1, int64_t{bytes} * w.x.off2, w.x.len,
                                bytes, clear};
    const int64_t first = k.first_bitmap(r, w.y.len);
    ASSERT_EQ(first >= 0, want.any) << "first pair";
    EXPECT_EQ(k.count_bitmap(r, w.y.len), want.area) << "count";
    kernels::LayerBox box{};
    ASSERT_EQ(k.box_bitmap(r, w.y.len, box) != 0, want.any) << "box";
    if (want.any) {
        EXPECT_EQ(w.x.off1 + (first & 0xFFFFFFFF), want.first_x) << "first pair";
        EXPECT_EQ(w.y.off1 + (first >> 32), want.first_y) << "first pair";
        EXPECT_EQ(w.x.off1 + box.left, want.left) << "box";
        EXPECT_EQ(w.x.off1 + box.right, want.right) << "box";
        EXPECT_EQ(w.y.off1 + box.top, want.top) << "box";
        EXPECT_EQ(w.y.off1 + box.bottom, want.bottom) << "box";
    }
    // Bits set at sprite 1's columns in rows of sprite 1's words.
    const int64_t stride = (int64_t{s1->w} + 31) / 32;
    // and_bitmap sets bits in rows that are as wide as sprite 1, not just as wide as the window.
    // The words start at 0 so that those outside the window can be checked too.
    std::vector<uint32_t> out(static_cast<size_t>(w.y.len * stride), 0u);
    k.and_bitmap(r, w.y.len, out.data(), stride, w.x.off1);
    for (int j = 0; j < w.y.len; ++j)
        for (int x = 0; x < 32 * stride; ++x) {
            const bool bit = (out[j * stride + x / 32] >> (31 - x % 32)) & 1u;
            // t is the window column, negative to the left of the window. With off1 = 37, x = 40
            // gives t = 3. Testing its range first keeps solid() from being asked about columns
            // outside either bitmap.
            const int t = x - w.x.off1;
            const ref::Rule rule{kotest::width_bits(depth), clear};
            const bool pair = t >= 0 && t < w.x.len && rule.solid(s1, x, w.y.off1 + j) &&
                              rule.solid(s2, w.x.off2 + t, w.y.off2 + j);
            ASSERT_EQ(bit, pair) << "mask of the pairs, pixel (" << x << ", " << j << ")";
        }
}

class LayerBitmapKernel : public testing::TestWithParam<std::tuple<Isa, int>> {
protected:
    void SetUp() override {
        if (!core::isa_available(std::get<0>(GetParam())))
            GTEST_SKIP() << "the " << isa_name(std::get<0>(GetParam()))
                         << " kernel is not available on this machine; its tests did not run";
    }
    const kernels::LayerKernels &k() const { return core::layer_kernels(std::get<0>(GetParam())); }
    int depth() const { return std::get<1>(GetParam()); }
};

// Combine pairs each kernel with each depth, and the name carries both to stay unique, as in
// sse2_depth24.
INSTANTIATE_TEST_SUITE_P(
    IsasAndDepths, LayerBitmapKernel,
    testing::Combine(testing::Values(Isa::plain, Isa::sse2, Isa::avx2),
                     testing::ValuesIn(kotest::kDepths)),
    [](const testing::TestParamInfo<std::tuple<Isa, int>> &info) {
        return std::string(isa_name(std::get<0>(info.param))) + "_depth" +
               std::to_string(std::get<1>(info.param));
    });

TEST_P(LayerBitmapKernel, BitmapWalksMatchTheReference) {
    const unsigned seed = 0xB17A7u + static_cast<unsigned>(depth());
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const struct {
        int w1, w2;
    } widths[] = {{1, 5}, {15, 16}, {17, 33}, {31, 64}, {65, 40}, {100, 100}, {300, 70}};
    for (const auto &wp : widths)
        for (double density : {0.02, 0.5}) {
            SCOPED_TRACE("widths " + std::to_string(wp.w1) + "/" + std::to_string(wp.w2) +
                         ", density " + std::to_string(density));
            const int h1 = 1 + rng() % 20, h2 = 1 + rng() % 20;
            const Bitmap a = kotest::random_bitmap(rng, depth(), wp.w1, h1, density);
            const Bitmap b = kotest::random_bitmap(rng, depth(), wp.w2, h2, density);
            for (int trial = 0; trial < 12; ++trial) {
                // From one column of gap left of the first bitmap to touching it on the right: for
                // widths 1 and 5 that is -6 to 1.
                const int x2 = static_cast<int>(rng() % (wp.w1 + wp.w2 + 2)) - wp.w2 - 1;
                const int y2 = static_cast<int>(rng() % (h1 + h2 + 2)) - h2 - 1;
                check_bitmaps(k(), a.get(), b.get(), 0, 0, x2, y2);
                check_bitmaps(k(), b.get(), a.get(), 0, 0, x2, y2);
                if (HasFailure())
                    return;
            }
        }
}

// Sub-bitmaps of solid parents: a walk that reads past a row's end meets
// the parent's solid pixels and finds pairs that are not there.
TEST_P(LayerBitmapKernel, SubBitmapsStopAtTheirEdges) {
    const unsigned seed = 0x5B17u + static_cast<unsigned>(depth());
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    Bitmap pa = kotest::make_bitmap(depth(), 160, 30), pb = kotest::make_bitmap(depth(), 120, 30);
    // Flipping the lowest bit gives a value that differs from the mask colour at any depth, so the
    // parents start out solid.
    clear_to_color(pa.get(), bitmap_mask_color(pa.get()) ^ 1);
    clear_to_color(pb.get(), bitmap_mask_color(pb.get()) ^ 1);
    // Each rectangle leaves at least one parent column and row on every side. The last columns,
    // such as 64 + 40 = 104, stay inside the narrower parent's 120.
    const struct {
        int x, y, w, h;
    } subs[] = {{3, 2, 33, 9}, {31, 5, 65, 7}, {64, 1, 40, 20}, {1, 1, 5, 5}};
    for (const auto &s : subs) {
        // A sub-bitmap shares its parent's pixels, so the random fill writes into the parent. Both
        // are destroyed at the end of each turn, before the parents that own the memory.
        const Bitmap a(create_sub_bitmap(pa.get(), s.x, s.y, s.w, s.h));
        const Bitmap b(create_sub_bitmap(pb.get(), s.x, s.y, s.w, s.h));
        ASSERT_TRUE(a && b);
        kotest::fill_random(a.get(), rng, 0.3);
        kotest::fill_random(b.get(), rng, 0.3);
        for (int trial = 0; trial < 10; ++trial) {
            const int x2 = static_cast<int>(rng() % (2 * s.w + 2)) - s.w - 1;
            const int y2 = static_cast<int>(rng() % (2 * s.h + 2)) - s.h - 1;
            check_bitmaps(k(), a.get(), b.get(), 0, 0, x2, y2);
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
