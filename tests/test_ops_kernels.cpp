// The mask tools' word loops on every kernel the machine runs (plain, SSE2,
// AVX2) against per-pixel references: counting, inverting, drawing and
// erasing at every shift and across the word boundaries, a mask drawn into
// itself, and the rows re-read from bitmaps of every depth, sub-bitmaps
// included, by the mask colour and by alpha.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "core.h"
#include "mask_build.h"
#include "ops.h"
#include "reference.h"
#include "support.h"

namespace kolumet::core {
// Defined beside the scan kernels' tests.
void PrintTo(Isa isa, std::ostream *os);
}  // namespace kolumet::core

namespace {

namespace core = kolumet::core;
using core::Isa;
using kotest::Bitmap;

struct MaskDeleter {
    void operator()(LUMET_MASK *m) const { core::destroy_lumet_mask(m); }
};
using Mask = std::unique_ptr<LUMET_MASK, MaskDeleter>;

class OpsKernel : public testing::TestWithParam<Isa> {
protected:
    void SetUp() override {
        if (!core::isa_available(GetParam()))
            GTEST_SKIP() << "this kernel is not available on this machine; its tests did not run";
    }
};

INSTANTIATE_TEST_SUITE_P(Isas, OpsKernel, testing::Values(Isa::plain, Isa::sse2, Isa::avx2),
                         [](const testing::TestParamInfo<Isa> &info) {
                             switch (info.param) {
                             case Isa::plain: return std::string("plain");
                             case Isa::sse2: return std::string("sse2");
                             case Isa::avx2: return std::string("avx2");
                             }
                             return std::string("unknown");
                         });

constexpr int kWidths[] = {0, 1, 31, 32, 33, 63, 64, 65, 100, 257, 1000};

// A mask whose pixels are set with probability density; the bits past the
// width stay 0, as the builder leaves them.
Mask random_mask(std::mt19937 &rng, int w, int h, double density) {
    Mask m(core::create_blank_mask(w, h));
    if (!m)
        abort();
    std::bernoulli_distribution on(density);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (on(rng))
                m->rows[y][x / 32] |= 0x80000000u >> (x % 32);
    return m;
}

std::vector<bool> pixels(const LUMET_MASK *m) {
    std::vector<bool> p(static_cast<size_t>(m->w) * m->h);
    for (int y = 0; y < m->h; ++y)
        for (int x = 0; x < m->w; ++x)
            p[static_cast<size_t>(y) * m->w + x] = ref::mask_bit(m, x, y);
    return p;
}

// Empty when every bit past the width is 0, else the first row that has one.
std::string tail_fault(const LUMET_MASK *m) {
    if (m->w % 32 == 0)
        return "";
    const uint32_t outside = ~0u >> (m->w % 32);
    for (int y = 0; y < m->h; ++y)
        if (m->rows[y][m->last_word] & outside)
            return "bits past the width set in row " + std::to_string(y);
    return "";
}

// The first pixel where m differs from the expected pixels, or "".
std::string first_difference(const LUMET_MASK *m, const std::vector<bool> &want) {
    for (int y = 0; y < m->h; ++y)
        for (int x = 0; x < m->w; ++x)
            if (ref::mask_bit(m, x, y) != want[static_cast<size_t>(y) * m->w + x])
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       std::to_string(ref::mask_bit(m, x, y));
    return tail_fault(m);
}

TEST_P(OpsKernel, CountAndInvertMatchReference) {
    const uint32_t seed = 0x5eed0001u;
    std::mt19937 rng(seed);
    for (int w : kWidths)
        for (int h : {0, 1, 3, 17})
            for (double density : {0.0, 0.3, 1.0}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(w) + "x" +
                             std::to_string(h) + ", density " + std::to_string(density));
                Mask m = random_mask(rng, w, h, density);
                std::vector<bool> want = pixels(m.get());
                int64_t set = 0;
                for (bool b : want)
                    set += b;
                EXPECT_EQ(core::mask_count(m.get(), GetParam()), set);
                core::mask_invert(m.get(), GetParam());
                for (size_t i = 0; i < want.size(); ++i)
                    want[i] = !want[i];
                EXPECT_EQ(first_difference(m.get(), want), "");
                EXPECT_EQ(core::mask_count(m.get(), GetParam()),
                          static_cast<int64_t>(want.size()) - set);
            }
}

// What draw (or erase) must leave in dst: src as it was before the call.
std::vector<bool> drawn(const LUMET_MASK *dst, const LUMET_MASK *src, int64_t x, int64_t y,
                        bool erase) {
    std::vector<bool> want = pixels(dst);
    const std::vector<bool> from = pixels(src);
    for (int64_t Y = 0; Y < dst->h; ++Y)
        for (int64_t X = 0; X < dst->w; ++X) {
            const int64_t i = X - x, j = Y - y;
            if (i >= 0 && j >= 0 && i < src->w && j < src->h &&
                from[static_cast<size_t>(j * src->w + i)])
                want[static_cast<size_t>(Y * dst->w + X)] = !erase;
        }
    return want;
}

void check_draw(LUMET_MASK *dst, const LUMET_MASK *src, int x, int y, bool erase, Isa isa,
                uint32_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + (erase ? "erase " : "draw ") +
                 std::to_string(src->w) + "x" + std::to_string(src->h) + " into " +
                 std::to_string(dst->w) + "x" + std::to_string(dst->h) + " at (" +
                 std::to_string(x) + ", " + std::to_string(y) + ")" +
                 (src == dst ? ", into itself" : ""));
    const std::vector<bool> want = drawn(dst, src, x, y, erase);
    core::mask_draw(dst, src, x, y, erase, isa);
    EXPECT_EQ(first_difference(dst, want), "");
}

// Every shift of the source against the destination's words, from wholly
// left of it to wholly right, on sizes that take 1 to 9 words a row.
TEST_P(OpsKernel, DrawAndEraseMatchReferenceAtEveryOffset) {
    struct Sizes {
        int dw, dh, sw, sh;
    };
    const Sizes table[] = {{64, 5, 31, 4}, {100, 6, 33, 3},  {65, 3, 65, 3},  {32, 4, 1, 1},
                           {257, 3, 250, 2}, {33, 2, 100, 3}, {1, 1, 64, 1}, {300, 2, 0, 3},
                           {0, 3, 5, 5}};
    const uint32_t seed = 0x5eed0002u;
    std::mt19937 rng(seed);
    for (const Sizes &s : table)
        for (bool erase : {false, true})
            for (int x = -s.sw - 1; x <= s.dw + 1; ++x) {
                const int y = static_cast<int>(rng() % 5) - 2;
                Mask dst = random_mask(rng, s.dw, s.dh, 0.5);
                Mask src = random_mask(rng, s.sw, s.sh, 0.6);
                check_draw(dst.get(), src.get(), x, y, erase, GetParam(), seed);
            }
}

// Positions far off and near the int limits: nothing drawn, and no
// overflow on the way (the sanitizers' builds see one).
TEST_P(OpsKernel, DrawAtTheIntLimitsClipsExactly) {
    const uint32_t seed = 0x5eed0003u;
    std::mt19937 rng(seed);
    const int far[] = {INT_MIN, INT_MIN + 1, -INT_MAX / 2, -70, INT_MAX / 2, INT_MAX - 1,
                       INT_MAX};
    for (int x : far)
        for (int y : {INT_MIN, -1, 0, 1, INT_MAX})
            for (bool erase : {false, true}) {
                Mask dst = random_mask(rng, 70, 4, 0.5);
                Mask src = random_mask(rng, 40, 3, 0.7);
                check_draw(dst.get(), src.get(), x, y, erase, GetParam(), seed);
                check_draw(dst.get(), src.get(), y, x, erase, GetParam(), seed);
            }
}

// A mask drawn into itself reads its pixels as they were before the call,
// whichever way the rows and words are walked.
TEST_P(OpsKernel, DrawIntoItselfReadsThePixelsBeforeTheCall) {
    const uint32_t seed = 0x5eed0004u;
    std::mt19937 rng(seed);
    for (int w : {1, 33, 64, 100, 300})
        for (bool erase : {false, true})
            for (int x : {-w, -65, -33, -32, -31, -1, 0, 1, 5, 31, 32, 33, 64, 65, w})
                for (int y : {-3, -1, 0, 1, 2}) {
                    Mask m = random_mask(rng, w, 6, erase ? 0.7 : 0.3);
                    check_draw(m.get(), m.get(), x, y, erase, GetParam(), seed);
                }
}

// solid when the alpha byte of the pixel (geta32, Allegro's own reading) is
// above t; by the mask colour otherwise.
bool reference_solid(BITMAP *b, int x, int y, bool alpha, int t) {
    const int c = getpixel(b, x, y);
    return alpha ? geta32(c) > t : c != bitmap_mask_color(b);
}

// A bitmap of every depth with random pixels; 32-bit ones with random
// alpha, a third of it 0 and a third 255.
Bitmap random_pixels(std::mt19937 &rng, int depth, int w, int h) {
    Bitmap b = kotest::random_bitmap(rng, depth, w, h, 0.5);
    if (depth == 32)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t pick = rng() % 3;
                const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : rng() & 0xFF;
                b->line[y][4 * x + 3] = static_cast<unsigned char>(a);
            }
    return b;
}

TEST_P(OpsKernel, AlphaMasksMatchGeta32OnBitmapsAndSubBitmaps) {
    const uint32_t seed = 0x5eed0005u;
    std::mt19937 rng(seed);
    for (int w : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100})
        for (bool sub : {false, true}) {
            Bitmap parent = random_pixels(rng, 32, w + 9, 5 + 4);
            Bitmap view(sub ? create_sub_bitmap(parent.get(), 7, 3, w, 5) : nullptr);
            BITMAP *b = sub ? view.get() : parent.get();
            for (int t : {-5, -1, 0, 127, 254, 255, 300}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", width " + std::to_string(w) +
                             (sub ? " sub-bitmap" : "") + ", threshold " + std::to_string(t));
                Mask m(core::mask_from_alpha(b, t, GetParam()));
                ASSERT_NE(m, nullptr);
                ASSERT_EQ(m->w, b->w);
                ASSERT_EQ(m->h, b->h);
                std::vector<bool> want(static_cast<size_t>(b->w) * b->h);
                for (int y = 0; y < b->h; ++y)
                    for (int x = 0; x < b->w; ++x)
                        want[static_cast<size_t>(y) * b->w + x] = reference_solid(b, x, y, true, t);
                EXPECT_EQ(first_difference(m.get(), want), "");
            }
        }
}

// Rectangles of every width across the words re-read into a mask of other
// bits: inside they follow the bitmap, outside they keep their values.
TEST_P(OpsKernel, RereadRowsMatchReferenceInsideAndKeepTheRest) {
    const uint32_t seed = 0x5eed0006u;
    std::mt19937 rng(seed);
    for (int depth : kotest::kDepths)
        for (int w : {1, 31, 33, 64, 65, 100, 2100})
            for (bool sub : {false, true})
                for (bool alpha : {false, true}) {
                    if (alpha && depth != 32)
                        continue;
                    Bitmap parent = random_pixels(rng, depth, w + 11, 7);
                    Bitmap view(sub ? create_sub_bitmap(parent.get(), 5, 2, w, 4) : nullptr);
                    BITMAP *b = sub ? view.get() : parent.get();
                    for (int round = 0; round < 12; ++round) {
                        const int x0 = static_cast<int>(rng() % b->w);
                        const int x1 = x0 + 1 + static_cast<int>(rng() % (b->w - x0));
                        const int y0 = static_cast<int>(rng() % b->h);
                        const int y1 = y0 + 1 + static_cast<int>(rng() % (b->h - y0));
                        const int t = static_cast<int>(rng() % 258) - 1;
                        SCOPED_TRACE("seed " + std::to_string(seed) + ", depth " +
                                     std::to_string(depth) + ", width " + std::to_string(w) +
                                     (sub ? " sub-bitmap" : "") + (alpha ? ", alpha " : ", ") +
                                     "rows " + std::to_string(y0) + ".." + std::to_string(y1) +
                                     ", columns " + std::to_string(x0) + ".." +
                                     std::to_string(x1));
                        Mask m = random_mask(rng, b->w, b->h, 0.5);
                        std::vector<bool> want = pixels(m.get());
                        for (int y = y0; y < y1; ++y)
                            for (int x = x0; x < x1; ++x)
                                want[static_cast<size_t>(y) * b->w + x] =
                                    reference_solid(b, x, y, alpha, t);
                        ASSERT_TRUE(
                            core::reread_rows(m.get(), b, x0, y0, x1, y1, alpha, t, GetParam()));
                        EXPECT_EQ(first_difference(m.get(), want), "");
                    }
                }
}

}  // namespace
