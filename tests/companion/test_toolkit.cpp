// The mask toolkit through the public headers: every function against a
// per-pixel reference on seeded random masks, across the word boundaries,
// at sizes 0 and near the int limits, a mask drawn into itself, and the
// bits past the width.  The kernels behind it are tested one by one in
// tests/test_ops_kernels.cpp; here each runs as the CPU dispatches it,
// also against the DLL under wine.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "kolumet42.hpp"
#include "support.h"

namespace {

using kotest::Mask;

constexpr int kWidths[] = {0, 1, 31, 32, 33, 63, 64, 65, 100};

bool bit(const LUMET_MASK *m, int x, int y) { return kox_solid_at(m, x, y) != 0; }

// A random mask built with the toolkit itself, checked against the pixels
// it was given.
Mask random_mask(std::mt19937 &rng, int w, int h, double density, std::vector<bool> *out) {
    Mask m(kox_mask_new(w, h));
    if (!m)
        abort();
    std::bernoulli_distribution on(density);
    std::vector<bool> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((p[static_cast<size_t>(y) * w + x] = on(rng)))
                kox_mask_set_at(m.get(), x, y, 1);
    if (out)
        *out = p;
    return m;
}

std::vector<bool> pixels(const LUMET_MASK *m) {
    std::vector<bool> p(static_cast<size_t>(m->w) * m->h);
    for (int y = 0; y < m->h; ++y)
        for (int x = 0; x < m->w; ++x)
            p[static_cast<size_t>(y) * m->w + x] = bit(m, x, y);
    return p;
}

// "" when m holds exactly want and its bits past the width are 0.
std::string differs(const LUMET_MASK *m, const std::vector<bool> &want) {
    for (int y = 0; y < m->h; ++y)
        for (int x = 0; x < m->w; ++x)
            if (bit(m, x, y) != want[static_cast<size_t>(y) * m->w + x])
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    if (m->w % 32 != 0)
        for (int y = 0; y < m->h; ++y)
            if (m->rows[y][m->last_word] & (~0u >> (m->w % 32)))
                return "bits past the width in row " + std::to_string(y);
    return "";
}

int64_t count_of(const std::vector<bool> &p) {
    int64_t n = 0;
    for (bool b : p)
        n += b;
    return n;
}

TEST(MaskToolkit, NewMasksAreClearAndBadSizesGiveNull) {
    for (int w : kWidths)
        for (int h : {0, 1, 7}) {
            Mask m(kox_mask_new(w, h));
            ASSERT_NE(m, nullptr) << w << "x" << h;
            EXPECT_EQ(m->w, w);
            EXPECT_EQ(m->h, h);
            EXPECT_EQ(kox_mask_count(m.get()), 0);
        }
    // Sizes too big for memory are refused by the heap (tests/test_alloc.cpp
    // refuses them there); a sanitizer's heap would abort instead.
    const int bad[][2] = {{-1, 1}, {1, -1}, {INT_MIN, 0}, {-1, -1}};
    for (const auto &s : bad)
        EXPECT_EQ(kox_mask_new(s[0], s[1]), nullptr) << s[0] << "x" << s[1];
}

// set_at, fill, invert and count on each width, each checked against the
// pixels it should leave; set_at outside the mask changes nothing.
TEST(MaskToolkit, SetFillInvertAndCountMatchReference) {
    const uint32_t seed = 0x70010001u;
    std::mt19937 rng(seed);
    for (int w : kWidths)
        for (int h : {0, 1, 5}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(w) + "x" +
                         std::to_string(h));
            std::vector<bool> want;
            Mask m = random_mask(rng, w, h, 0.4, &want);
            EXPECT_EQ(differs(m.get(), want), "");
            EXPECT_EQ(kox_mask_count(m.get()), count_of(want));

            for (int out : {INT_MIN, -1, w > h ? w : h, INT_MAX})
                for (int in : {0, w - 1, h - 1}) {
                    kox_mask_set_at(m.get(), out, in, 1);
                    kox_mask_set_at(m.get(), in, out, 1);
                }
            EXPECT_EQ(differs(m.get(), want), "");

            if (w > 0 && h > 0) {
                kox_mask_set_at(m.get(), w - 1, h - 1, 0);
                want[want.size() - 1] = false;
                EXPECT_EQ(differs(m.get(), want), "");
            }

            kox_mask_invert(m.get());
            for (size_t i = 0; i < want.size(); ++i)
                want[i] = !want[i];
            EXPECT_EQ(differs(m.get(), want), "");
            EXPECT_EQ(kox_mask_count(m.get()), count_of(want));

            kox_mask_fill(m.get(), 1);
            EXPECT_EQ(differs(m.get(), std::vector<bool>(want.size(), true)), "");
            EXPECT_EQ(kox_mask_count(m.get()), int64_t{w} * h);
            kox_mask_fill(m.get(), 0);
            EXPECT_EQ(differs(m.get(), std::vector<bool>(want.size(), false)), "");
        }
}

TEST(MaskToolkit, CopiesAreEqualAndIndependent) {
    const uint32_t seed = 0x70010002u;
    std::mt19937 rng(seed);
    for (int w : kWidths) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", width " + std::to_string(w));
        std::vector<bool> want;
        Mask m = random_mask(rng, w, 3, 0.5, &want);
        Mask c(kox_mask_copy(m.get()));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->w, w);
        EXPECT_EQ(c->h, 3);
        EXPECT_EQ(differs(c.get(), want), "");
        kox_mask_invert(c.get());
        EXPECT_EQ(differs(m.get(), want), "");
    }
}

// What draw or erase leaves, from dst and src as they were before the call.
std::vector<bool> reference_draw(const std::vector<bool> &dst, int dw, int dh,
                                 const std::vector<bool> &src, int sw, int sh, int64_t x,
                                 int64_t y, bool erase) {
    std::vector<bool> out = dst;
    for (int64_t Y = 0; Y < dh; ++Y)
        for (int64_t X = 0; X < dw; ++X) {
            const int64_t i = X - x, j = Y - y;
            if (i >= 0 && j >= 0 && i < sw && j < sh && src[static_cast<size_t>(j * sw + i)])
                out[static_cast<size_t>(Y * dw + X)] = !erase;
        }
    return out;
}

// Pairs of widths across the word boundaries at positions around every
// edge, far off and near the int limits, and masks drawn into themselves.
TEST(MaskToolkit, DrawAndEraseMatchReference) {
    const uint32_t seed = 0x70010003u;
    std::mt19937 rng(seed);
    std::vector<int> positions = {INT_MIN, INT_MIN + 1, -INT_MAX / 2, INT_MAX / 2, INT_MAX - 1,
                                  INT_MAX};
    for (int p = -102; p <= 102; p += 3)
        positions.push_back(p);
    const int sizes[][2] = {{0, 3}, {1, 1}, {31, 2}, {33, 3}, {64, 2}, {65, 4}, {100, 3}};
    for (const auto &d : sizes)
        for (const auto &s : sizes)
            for (bool erase : {false, true})
                for (int x : positions) {
                    const int y = static_cast<int>(rng() % 7) - 3;
                    std::vector<bool> dp, sp;
                    Mask dst = random_mask(rng, d[0], d[1], 0.5, &dp);
                    Mask src = random_mask(rng, s[0], s[1], 0.5, &sp);
                    SCOPED_TRACE("seed " + std::to_string(seed) + ", " +
                                 std::to_string(s[0]) + "x" + std::to_string(s[1]) + " into " +
                                 std::to_string(d[0]) + "x" + std::to_string(d[1]) + " at (" +
                                 std::to_string(x) + ", " + std::to_string(y) + ")" +
                                 (erase ? ", erased" : ""));
                    (erase ? kox_mask_erase : kox_mask_draw)(dst.get(), src.get(), x, y);
                    EXPECT_EQ(differs(dst.get(), reference_draw(dp, d[0], d[1], sp, s[0], s[1],
                                                                x, y, erase)),
                              "");
                    if (&d == &s) {
                        (erase ? kox_mask_erase : kox_mask_draw)(src.get(), src.get(), x, y);
                        EXPECT_EQ(differs(src.get(), reference_draw(sp, s[0], s[1], sp, s[0],
                                                                    s[1], x, y, erase)),
                                  "")
                            << "drawn into itself";
                    }
                }
}

// A crater in the ground: erased terrain no longer collides where the hole
// is, and drawing the piece back restores it.
TEST(MaskToolkit, ErasedTerrainStopsCollidingAndDrawnBackCollidesAgain) {
    Mask ground(kox_mask_new(200, 50));
    ASSERT_NE(ground, nullptr);
    kox_mask_fill(ground.get(), 1);
    Mask hole(kox_mask_new(20, 20));
    kox_mask_fill(hole.get(), 1);
    Mask probe(kox_mask_new(4, 4));
    kox_mask_fill(probe.get(), 1);

    kox_mask_erase(ground.get(), hole.get(), 90, -5);
    EXPECT_EQ(ko_check_ppmask_collision(probe.get(), ground.get(), 98, 2, 0, 0), 0);
    EXPECT_EQ(kox_mask_count(ground.get()), 200 * 50 - 20 * 15);
    kox_mask_draw(ground.get(), hole.get(), 90, -5);
    EXPECT_EQ(ko_check_ppmask_collision(probe.get(), ground.get(), 98, 2, 0, 0), 1);
    EXPECT_EQ(kox_mask_count(ground.get()), 200 * 50);
}

TEST(MaskToolkit, NullMasksAreAccepted) {
    Mask m(kox_mask_new(5, 5));
    EXPECT_EQ(kox_mask_copy(nullptr), nullptr);
    EXPECT_EQ(kox_mask_count(nullptr), 0);
    kox_mask_set_at(nullptr, 0, 0, 1);
    kox_mask_fill(nullptr, 1);
    kox_mask_invert(nullptr);
    kox_mask_draw(nullptr, m.get(), 0, 0);
    kox_mask_draw(m.get(), nullptr, 0, 0);
    kox_mask_erase(nullptr, m.get(), 0, 0);
    kox_mask_erase(m.get(), nullptr, 0, 0);
    EXPECT_EQ(kox_mask_count(m.get()), 0);
}

// The C++ face: blank, copy, the changes and the count.
TEST(MaskToolkit, CppFaceMatchesTheCFunctions) {
    kolumet::mask ground = kolumet::mask::blank(70, 3);
    ASSERT_TRUE(ground);
    ground.fill(true);
    ground.set_at(69, 2, false);
    EXPECT_EQ(ground.count(), 70 * 3 - 1);
    kolumet::mask copy = ground.copy();
    ASSERT_TRUE(copy);
    copy.invert();
    EXPECT_EQ(copy.count(), 1);
    ground.erase(copy, 0, 0);
    EXPECT_EQ(ground.count(), 70 * 3 - 1);
    ground.draw(copy, 0, 0);
    EXPECT_EQ(ground.count(), 70 * 3);
    EXPECT_FALSE(kolumet::mask::blank(-1, 1));
    EXPECT_FALSE(kolumet::mask().copy());
}

// from_alpha and refresh_alpha against geta32, Allegro's own reading, on
// 32-bit bitmaps and sub-bitmaps across the word boundaries; refresh by the
// mask colour at every depth.
TEST(MaskToolkit, AlphaAndRefreshMatchAllegroOnBitmapsAndSubBitmaps) {
    const uint32_t seed = 0x70010004u;
    std::mt19937 rng(seed);
    for (int depth : kotest::kDepths)
        for (int w : {1, 31, 32, 33, 64, 65, 100})
            for (bool sub : {false, true}) {
                kotest::Bitmap parent = kotest::random_bitmap(rng, depth, w + 7, 6, 0.5);
                if (depth == 32)
                    for (int y = 0; y < parent->h; ++y)
                        for (int x = 0; x < parent->w; ++x)
                            parent->line[y][4 * x + 3] = static_cast<unsigned char>(rng());
                kotest::Bitmap view(sub ? create_sub_bitmap(parent.get(), 3, 1, w, 4) : nullptr);
                BITMAP *b = sub ? view.get() : parent.get();
                const int t = static_cast<int>(rng() % 256);
                SCOPED_TRACE("seed " + std::to_string(seed) + ", depth " + std::to_string(depth) +
                             ", width " + std::to_string(w) + (sub ? ", sub-bitmap" : "") +
                             ", threshold " + std::to_string(t));
                std::vector<bool> colour(static_cast<size_t>(b->w) * b->h),
                    alpha(colour.size());
                for (int y = 0; y < b->h; ++y)
                    for (int x = 0; x < b->w; ++x) {
                        const int c = getpixel(b, x, y);
                        colour[static_cast<size_t>(y) * b->w + x] = c != bitmap_mask_color(b);
                        alpha[static_cast<size_t>(y) * b->w + x] = geta32(c) > t;
                    }
                if (depth != 32) {
                    EXPECT_EQ(kox_mask_from_alpha(b, t), nullptr);
                } else {
                    Mask m(kox_mask_from_alpha(b, t));
                    ASSERT_NE(m, nullptr);
                    EXPECT_EQ(differs(m.get(), alpha), "");
                }
                // A rectangle reaching past the edges, over a mask of other bits.
                std::vector<bool> want;
                Mask m = random_mask(rng, b->w, b->h, 0.5, &want);
                const int x0 = static_cast<int>(rng() % b->w) - 2, y0 = 1;
                std::vector<bool> want_alpha = want;
                for (int y = y0; y < b->h; ++y)
                    for (int x = x0 < 0 ? 0 : x0; x < b->w; ++x) {
                        want[static_cast<size_t>(y) * b->w + x] =
                            colour[static_cast<size_t>(y) * b->w + x];
                        want_alpha[static_cast<size_t>(y) * b->w + x] =
                            alpha[static_cast<size_t>(y) * b->w + x];
                    }
                Mask m2(kox_mask_copy(m.get()));
                EXPECT_EQ(kox_mask_refresh(m.get(), b, x0, y0, INT_MAX, INT_MAX), 1);
                EXPECT_EQ(differs(m.get(), want), "");
                EXPECT_EQ(kox_mask_refresh_alpha(m2.get(), b, x0, y0, INT_MAX, INT_MAX, t),
                          depth == 32 ? 1 : 0);
                if (depth == 32)
                    EXPECT_EQ(differs(m2.get(), want_alpha), "");
            }
}

}  // namespace
