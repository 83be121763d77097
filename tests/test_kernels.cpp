// Every scan kernel the machine can run (plain, SSE2, AVX2) against the
// per-pixel reference: masks whose windows take 1 to 33 words per row at
// offsets across the 32- and 64-pixel boundaries, bitmaps of every depth
// and sub-bitmaps in solid parents, the full tests, the amounts and the
// row each scan answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core.h"
#include "dispatch.h"
#include "reference.h"
#include "support.h"

namespace kolumet::core {
// Test listings show the kernel's name, not the enum's bytes.
void PrintTo(Isa isa, std::ostream *os);
}  // namespace kolumet::core

namespace {

namespace core = kolumet::core;
using core::Isa;
using kotest::Bitmap;
using kotest::Mask;

class Kernel : public testing::TestWithParam<Isa> {
protected:
    void SetUp() override {
        if (!core::isa_available(GetParam()))
            GTEST_SKIP() << "the " << name(GetParam())
                         << " kernel is not available on this machine; its tests did not run";
    }

public:
    static const char *name(Isa isa) {
        switch (isa) {
        case Isa::plain: return "plain";
        case Isa::sse2: return "sse2";
        case Isa::avx2: return "avx2";
        }
        return "unknown";
    }
};

}  // namespace

void kolumet::core::PrintTo(Isa isa, std::ostream *os) { *os << Kernel::name(isa); }

namespace {

INSTANTIATE_TEST_SUITE_P(Isas, Kernel, testing::Values(Isa::plain, Isa::sse2, Isa::avx2),
                         [](const testing::TestParamInfo<Isa> &info) {
                             return std::string(Kernel::name(info.param));
                         });

// The reference's answer row: the last window row, from hi down to lo, in
// which some pixel pair collides.
template <class Collides>
int64_t ref_last_row(int64_t x1, int64_t y1, int w1, int64_t x2, int64_t y2, int w2, int64_t hi,
                     int64_t lo, Collides collides) {
    const int64_t left = std::max(x1, x2), right = std::min(x1 + w1, x2 + w2);
    const int64_t top = std::max(y1, y2);
    for (int64_t j = hi; j >= lo; --j)
        for (int64_t X = left; X < right; ++X)
            if (collides(static_cast<int>(X - x1), static_cast<int>(top + j - y1),
                         static_cast<int>(X - x2), static_cast<int>(top + j - y2)))
                return j;
    return -1;
}

struct MaskPair {
    Bitmap a, b;
    Mask ma, mb;
};

MaskPair random_masks(std::mt19937 &rng, int w1, int h1, int w2, int h2, double density) {
    MaskPair p{kotest::random_bitmap(rng, 8, w1, h1, density),
               kotest::random_bitmap(rng, 8, w2, h2, density), nullptr, nullptr};
    p.ma = kotest::make_mask(p.a.get());
    p.mb = kotest::make_mask(p.b.get());
    return p;
}

// One placement of two masks: the test, and the answer row over a random
// range of the window's rows, both ways round.
void check_masks(LUMET_MASK *ma, LUMET_MASK *mb, int x2, int y2, Isa isa, std::mt19937 &rng,
                 const std::string &what) {
    for (int swap = 0; swap < 2; ++swap) {
        LUMET_MASK *m1 = swap ? mb : ma, *m2 = swap ? ma : mb;
        const int x1 = swap ? x2 : 0, y1 = swap ? y2 : 0;
        const int px = swap ? 0 : x2, py = swap ? 0 : y2;
        const int expect = ref::ppmask_collision(m1, m2, x1, y1, px, py);
        ASSERT_EQ(core::check_ppmask_collision(m1, m2, x1, y1, px, py, isa), expect)
            << what << " at " << px - x1 << "," << py - y1;
        if (!ref::bb_collision(x1, y1, m1->w, m1->h, px, py, m2->w, m2->h))
            continue;
        const int h = std::min(y1 + m1->h, py + m2->h) - std::max(y1, py);
        const int64_t hi = rng() % h, lo = rng() % (hi + 1);
        auto bits = [&](int i1, int j1, int i2, int j2) {
            return ref::mask_bit(m1, i1, j1) && ref::mask_bit(m2, i2, j2);
        };
        ASSERT_EQ(core::last_colliding_row(m1, m2, x1, y1, px, py, hi, lo, isa),
                  ref_last_row(x1, y1, m1->w, px, py, m2->w, hi, lo, bits))
            << what << " at " << px - x1 << "," << py - y1 << " rows " << hi << ".." << lo;
    }
}

// Widths whose windows take 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 17
// and 33 words.
constexpr int kMaskWidths[] = {1,   3,   31,  32,  33,  48,  64,  65,  96,  100, 128, 129,
                               160, 190, 224, 256, 257, 288, 300, 380, 430, 512, 520, 1041};

// Horizontal offsets near the word boundaries, within and past one word.
constexpr int kMaskOffsets[] = {0,  1,  3,  13, 17,  31,  32,  33,  63,
                                64, 65, 95, 97, 127, 160, 191, 255, 300};

TEST_P(Kernel, MasksOfEveryWordCountMatchReference) {
    const unsigned seed = 8100;
    std::mt19937 rng(seed);
    for (int w1 : kMaskWidths) {
        // The same width, another width of as many words a row, and any.
        const int same_words = (w1 - 1) / 32 * 32 + 1 + static_cast<int>(rng() % 32);
        for (int w2 : {w1, same_words, 1 + static_cast<int>(rng() % 300)}) {
            const int h1 = 1 + rng() % 40, h2 = 1 + rng() % 40;
            // Sparse, so that most scans run to the end without a hit.
            const MaskPair p = random_masks(rng, w1, h1, w2, h2, 0.3 / std::max(w1, w2));
            for (int dx : kMaskOffsets) {
                for (int sign : {1, -1}) {
                    const int y2 = static_cast<int>(rng() % (h1 + h2)) - h2;
                    check_masks(p.ma.get(), p.mb.get(), sign * dx, y2, GetParam(), rng,
                                "seed " + std::to_string(seed) + " widths " +
                                    std::to_string(w1) + "/" + std::to_string(w2));
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

// Two masks that meet nowhere: B is solid wherever, placed, it lies over a
// clear pixel of A or off A, and clear over A's solid pixels.  Every word
// that a kernel ANDs by mistake (a lane past the window, B's bits from its
// next row, a row out of line) then finds a collision that is not there.
TEST_P(Kernel, ComplementaryMasksNeverCollide) {
    const unsigned seed = 8150;
    std::mt19937 rng(seed);
    for (int w1 : kMaskWidths) {
        const int same_words = (w1 - 1) / 32 * 32 + 1 + static_cast<int>(rng() % 32);
        // The same row length, and rows of 1, 2 and 4 words beside any.
        for (int w2 : {w1, same_words, 16, 31, 48, 64, 100, 128}) {
            const int h1 = 1 + rng() % 40, h2 = 1 + rng() % 40;
            Bitmap a = kotest::random_bitmap(rng, 8, w1, h1, 0.5);
            Mask ma = kotest::make_mask(a.get());
            for (int dx : kMaskOffsets) {
                for (int sign : {1, -1}) {
                    const int x2 = sign * dx, y2 = static_cast<int>(rng() % (h1 + h2)) - h2;
                    Bitmap b = kotest::make_bitmap(8, w2, h2);
                    for (int y = 0; y < h2; ++y)
                        for (int x = 0; x < w2; ++x) {
                            const int ax = x + x2, ay = y + y2;
                            const bool on_a = ax >= 0 && ax < w1 && ay >= 0 && ay < h1;
                            if (!on_a || !ref::mask_bit(ma.get(), ax, ay))
                                kotest::poke(b.get(), x, y, 1);
                        }
                    Mask mb = kotest::make_mask(b.get());
                    check_masks(ma.get(), mb.get(), x2, y2, GetParam(), rng,
                                "seed " + std::to_string(seed) + " widths " +
                                    std::to_string(w1) + "/" + std::to_string(w2));
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

// Masks of one size, where the fast kernels read the rows as one flat run
// of words, many rows per vector: every single pixel of B over a solid A
// must be found, in whichever lane of whichever group of rows it falls,
// also with the window starting one or more words into a row.  Strips of
// 4 rows give windows of one to four rows, which the test reads whole.
TEST_P(Kernel, EveryPixelOfEqualSquaresIsFound) {
    const unsigned seed = 8200;
    std::mt19937 rng(seed);
    for (int size : {5, 16, 32, 48, 64, 80, 96, 100, 128, 160, 192, 224, 256, 300}) {
        for (int h : {std::min(size, 70), 4}) {
            Bitmap solid = kotest::make_bitmap(8, size, h);
            clear_to_color(solid.get(), 1);
            Mask ma = kotest::make_mask(solid.get());
            for (int trial = 0; trial < 40; ++trial) {
                Bitmap dot = kotest::make_bitmap(8, size, h);
                const int px = static_cast<int>(rng() % size), py = static_cast<int>(rng() % h);
                kotest::poke(dot.get(), px, py, 1);
                Mask mb = kotest::make_mask(dot.get());
                const int near = static_cast<int>(rng() % 34) - 17;
                const int dy = static_cast<int>(rng() % 19) - 9;
                for (int words : {0, 1, 2, 3}) {
                    const int dx = near < 0 ? near - 32 * words : near + 32 * words;
                    if (dx <= -size || dx >= size)
                        continue;
                    const std::string what =
                        "seed " + std::to_string(seed) + " size " + std::to_string(size) + "x" +
                        std::to_string(h) + " pixel " + std::to_string(px) + "," +
                        std::to_string(py) + " at " + std::to_string(dx) + "," +
                        std::to_string(dy);
                    const int expect = ref::ppmask_collision(ma.get(), mb.get(), 0, 0, dx, dy);
                    ASSERT_EQ(core::check_ppmask_collision(ma.get(), mb.get(), 0, 0, dx, dy,
                                                           GetParam()),
                              expect)
                        << what;
                    ASSERT_EQ(core::check_ppmask_collision(mb.get(), ma.get(), dx, dy, 0, 0,
                                                           GetParam()),
                              expect)
                        << what << ", masks swapped";
                    // The pixel's row, wherever it falls among a vector's rows.
                    if (dy <= -h || dy >= h)
                        continue;
                    auto bits = [&](int i1, int j1, int i2, int j2) {
                        return ref::mask_bit(ma.get(), i1, j1) &&
                               ref::mask_bit(mb.get(), i2, j2);
                    };
                    const int64_t top = h - (dy < 0 ? -dy : dy) - 1;
                    ASSERT_EQ(core::last_colliding_row(ma.get(), mb.get(), 0, 0, dx, dy, top, 0,
                                                       GetParam()),
                              ref_last_row(0, 0, size, dx, dy, size, top, 0, bits))
                        << what << ", answer row";
                }
            }
        }
    }
}

// The same for masks of two sizes, whose rows lie at different strides:
// one pixel of B over a solid A, the test and the row it is in.
TEST_P(Kernel, EveryPixelOverASolidMaskOfAnotherSizeIsFound) {
    const unsigned seed = 8250;
    std::mt19937 rng(seed);
    const int sizes[] = {16, 32, 48, 64, 100, 128};
    for (int size1 : sizes) {
        for (int size2 : sizes) {
            if (size1 == size2)
                continue;
            Bitmap solid = kotest::make_bitmap(8, size1, size1);
            clear_to_color(solid.get(), 1);
            Mask ma = kotest::make_mask(solid.get());
            for (int trial = 0; trial < 20; ++trial) {
                Bitmap dot = kotest::make_bitmap(8, size2, size2);
                const int px = static_cast<int>(rng() % size2);
                const int py = static_cast<int>(rng() % size2);
                kotest::poke(dot.get(), px, py, 1);
                Mask mb = kotest::make_mask(dot.get());
                const int dx = static_cast<int>(rng() % (size1 + size2)) - size2;
                const int dy = static_cast<int>(rng() % (size1 + size2)) - size2;
                const std::string what = "seed " + std::to_string(seed) + " sizes " +
                                         std::to_string(size1) + "/" + std::to_string(size2) +
                                         " pixel " + std::to_string(px) + "," +
                                         std::to_string(py) + " at " + std::to_string(dx) + "," +
                                         std::to_string(dy);
                ASSERT_EQ(
                    core::check_ppmask_collision(ma.get(), mb.get(), 0, 0, dx, dy, GetParam()),
                    ref::ppmask_collision(ma.get(), mb.get(), 0, 0, dx, dy))
                    << what;
                if (dx <= -size2 || dx >= size1 || dy <= -size2 || dy >= size1)
                    continue;
                auto bits = [&](int i1, int j1, int i2, int j2) {
                    return ref::mask_bit(ma.get(), i1, j1) && ref::mask_bit(mb.get(), i2, j2);
                };
                const int64_t top = std::min(size1, dy + size2) - std::max(0, dy) - 1;
                ASSERT_EQ(core::last_colliding_row(ma.get(), mb.get(), 0, 0, dx, dy, top, 0,
                                                   GetParam()),
                          ref_last_row(0, 0, size1, dx, dy, size2, top, 0, bits))
                    << what << ", answer row";
            }
        }
    }
}

// Small sprites on masks of every row length, windows of one or two words
// a row: at every offset near a word boundary, and placed so that the
// window takes the wide mask's last row and its last word, where a walk
// that reads B's word after the window would leave the block (ASan reports
// it).  The small sprite is solid or sparse, so that scans run to the end
// as often as they stop early.
TEST_P(Kernel, NarrowWindowsOnWideMasksMatchReference) {
    const unsigned seed = 8270;
    std::mt19937 rng(seed);
    const int wide_widths[] = {65, 96, 129, 160, 256, 300, 520, 1041, 2048, 2055};
    const int small_widths[] = {1, 8, 16, 31, 32, 33, 40, 63, 64};
    for (int ww : wide_widths) {
        const int wh = 8 + static_cast<int>(rng() % 40);
        const MaskPair wide = random_masks(rng, ww, wh, 1, 1, 0.02);
        for (int sw : small_widths) {
            const int sh = 1 + static_cast<int>(rng() % 24);
            Bitmap sprite = rng() % 2 ? kotest::random_bitmap(rng, 8, sw, sh, 0.3)
                                      : kotest::make_bitmap(8, sw, sh);
            if (rng() % 2 == 0)
                clear_to_color(sprite.get(), 1);
            const Mask small = kotest::make_mask(sprite.get());
            const std::string what = "seed " + std::to_string(seed) + " wide " +
                                     std::to_string(ww) + "x" + std::to_string(wh) + " small " +
                                     std::to_string(sw) + "x" + std::to_string(sh);
            // Near word boundaries, then the right edge, then the last row.
            std::vector<std::pair<int, int>> at;
            for (int base : {0, 32, ww / 64 * 32, ww - sw})
                for (int d : {0, 1, 13, 31})
                    at.push_back({base + d, static_cast<int>(rng() % wh)});
            for (int d = -sw + 1; d <= 1; d += 1 + sw / 4)
                at.push_back({ww - sw + d, wh - sh + static_cast<int>(rng() % (sh + 1))});
            for (auto [x, y] : at) {
                check_masks(wide.ma.get(), small.get(), x, y - sh / 2, GetParam(), rng, what);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

TEST_P(Kernel, MaskAmountsMatchReference) {
    const unsigned seed = 8300;
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 60; ++trial) {
        const int w1 = kMaskWidths[rng() % 15], w2 = kMaskWidths[rng() % 15];
        const int h1 = 1 + rng() % 30, h2 = 1 + rng() % 30;
        const MaskPair p = random_masks(rng, w1, h1, w2, h2, std::array{0.01, 0.1, 0.5}[rng() % 3]);
        for (int i = 0; i < 8; ++i) {
            const int x2 = static_cast<int>(rng() % (w1 + w2 + 6)) - w2 - 3;
            const int y2 = static_cast<int>(rng() % (h1 + h2 + 6)) - h2 - 3;
            const int vx = static_cast<int>(rng() % 41) - 20, vy = static_cast<int>(rng() % 7) - 3;
            ASSERT_EQ(core::check_ppmask_collision_amount(p.ma.get(), p.mb.get(), 0, 0, x2, y2,
                                                          vx, vy, GetParam()),
                      ref::ppmask_amount(p.ma.get(), p.mb.get(), 0, 0, x2, y2, vx, vy))
                << "seed " << seed << " trial " << trial << " widths " << w1 << "/" << w2
                << " at " << x2 << "," << y2 << " step " << vx << "," << vy;
        }
    }
}

// One placement of two bitmaps: the test, the amount for a small step, and
// the answer row over a random range of the window's rows.
void check_bitmaps(BITMAP *a, BITMAP *b, int x2, int y2, Isa isa, std::mt19937 &rng,
                   const std::string &what) {
    const int expect = ref::pp_collision(a, b, 0, 0, x2, y2);
    ASSERT_EQ(core::check_pp_collision(a, b, 0, 0, x2, y2, isa), expect)
        << what << " at " << x2 << "," << y2;
    if (!expect && !ref::bb_collision(0, 0, a->w, a->h, x2, y2, b->w, b->h))
        return;
    const int vx = static_cast<int>(rng() % 9) - 4, vy = static_cast<int>(rng() % 5) - 2;
    ASSERT_EQ(core::check_pp_collision_amount(a, b, 0, 0, x2, y2, vx, vy, isa),
              ref::pp_amount(a, b, 0, 0, x2, y2, vx, vy))
        << what << " at " << x2 << "," << y2 << " step " << vx << "," << vy;
    const int depth = bitmap_color_depth(a);
    const uint32_t bits = kotest::width_bits(depth);
    const ref::Rule rule{bits, static_cast<uint32_t>(bitmap_mask_color(a)) & bits};
    const int h = std::min(a->h, y2 + b->h) - std::max(0, y2);
    const int64_t hi = rng() % h, lo = rng() % (hi + 1);
    auto solid = [&](int i1, int j1, int i2, int j2) {
        return rule.solid(a, i1, j1) && rule.solid(b, i2, j2);
    };
    ASSERT_EQ(core::last_colliding_row(a, b, 0, 0, x2, y2, hi, lo, isa),
              ref_last_row(0, 0, a->w, x2, y2, b->w, hi, lo, solid))
        << what << " at " << x2 << "," << y2 << " rows " << hi << ".." << lo;
}

// Window widths from 1 pixel to several vectors at every depth, in
// sub-bitmaps whose parents are solid all round: a kernel that reads a byte
// beside the window finds a collision that is not there.
TEST_P(Kernel, SubBitmapsOfEveryDepthMatchReference) {
    for (int depth : kotest::kDepths) {
        const unsigned seed = 8400u + static_cast<unsigned>(depth);
        std::mt19937 rng(seed);
        Bitmap parent_a = kotest::make_bitmap(depth, 400, 40);
        Bitmap parent_b = kotest::make_bitmap(depth, 400, 40);
        clear_to_color(parent_a.get(), 1);
        clear_to_color(parent_b.get(), 1);
        for (int trial = 0; trial < 80; ++trial) {
            const int w1 = trial < 40 ? 1 + trial : 1 + static_cast<int>(rng() % 300);
            const int w2 = 1 + static_cast<int>(rng() % 300);
            const int h1 = 1 + rng() % 12, h2 = 1 + rng() % 12;
            Bitmap a(create_sub_bitmap(parent_a.get(), static_cast<int>(rng() % 90) + 1,
                                       1 + rng() % 20, w1, h1));
            Bitmap b(create_sub_bitmap(parent_b.get(), static_cast<int>(rng() % 90) + 1,
                                       1 + rng() % 20, w2, h2));
            ASSERT_TRUE(a && b);
            const double density = std::array{0.0, 0.005, 0.05, 0.5}[rng() % 4];
            kotest::fill_random(a.get(), rng, density);
            kotest::fill_random(b.get(), rng, density);
            for (int i = 0; i < 6; ++i) {
                const int x2 = static_cast<int>(rng() % (w1 + w2 + 4)) - w2 - 2;
                const int y2 = static_cast<int>(rng() % (h1 + h2 + 2)) - h2 - 1;
                check_bitmaps(a.get(), b.get(), x2, y2, GetParam(), rng,
                              "seed " + std::to_string(seed) + " depth " + std::to_string(depth) +
                                  " trial " + std::to_string(trial) + " widths " +
                                  std::to_string(w1) + "/" + std::to_string(w2));
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// A small bitmap against a sub-bitmap of a wide parent, at every depth:
// the window's rows are a few pixels of rows that lie far apart, inside a
// parent that is solid all round the sub-bitmap.
TEST_P(Kernel, SmallBitmapsOnSubBitmapsOfWideParentsMatchReference) {
    for (int depth : kotest::kDepths) {
        const unsigned seed = 8460u + static_cast<unsigned>(depth);
        std::mt19937 rng(seed);
        Bitmap parent = kotest::make_bitmap(depth, 1500, 24);
        clear_to_color(parent.get(), 1);
        for (int trial = 0; trial < 12; ++trial) {
            const int lw = 200 + static_cast<int>(rng() % 1200), lh = 4 + static_cast<int>(rng() % 16);
            Bitmap level(create_sub_bitmap(parent.get(), static_cast<int>(rng() % (1500 - lw)),
                                           static_cast<int>(rng() % (24 - lh)), lw, lh));
            ASSERT_TRUE(level);
            kotest::fill_random(level.get(), rng, std::array{0.0, 0.01, 0.2}[rng() % 3]);
            const int sw = std::array{1, 7, 16, 31, 33, 64}[rng() % 6], sh = 1 + rng() % 8;
            Bitmap sprite = kotest::random_bitmap(rng, depth, sw, sh, 0.7);
            for (int i = 0; i < 8; ++i) {
                const int x2 = static_cast<int>(rng() % (lw + sw)) - sw;
                const int y2 = static_cast<int>(rng() % (lh + sh)) - sh;
                const std::string what = "seed " + std::to_string(seed) + " depth " +
                                         std::to_string(depth) + " trial " +
                                         std::to_string(trial);
                check_bitmaps(level.get(), sprite.get(), x2, y2, GetParam(), rng, what);
                if (HasFatalFailure())
                    return;
                check_bitmaps(sprite.get(), level.get(), -x2, -y2, GetParam(), rng, what);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// Whole bitmaps, whose last row ends the allocation: a kernel reading past
// the window's last byte runs off the end (ASan reports it).  One solid
// pixel in each bitmap, at every column of a window several vectors wide.
TEST_P(Kernel, EveryColumnOfEveryDepthIsFound) {
    for (int depth : kotest::kDepths) {
        const unsigned seed = 8500u + static_cast<unsigned>(depth);
        std::mt19937 rng(seed);
        for (int w : {1, 2, 3, 5, 7, 8, 10, 11, 12, 15, 16, 17, 31, 32, 33, 47, 64, 65, 100}) {
            Bitmap a = kotest::make_bitmap(depth, w, 3);
            Bitmap b = kotest::make_bitmap(depth, w, 3);
            const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(a.get()));
            for (int x = 0; x < w; ++x) {
                const int y = static_cast<int>(rng() % 3);
                const uint32_t solid = kotest::random_solid(rng, depth, clear);
                kotest::poke(a.get(), x, y, solid);
                kotest::poke(b.get(), x, y, solid);
                check_bitmaps(a.get(), b.get(), 0, 0, GetParam(), rng,
                              "seed " + std::to_string(seed) + " depth " + std::to_string(depth) +
                                  " width " + std::to_string(w) + " column " + std::to_string(x));
                if (HasFatalFailure())
                    return;
                kotest::poke(a.get(), x, y, clear);
                kotest::poke(b.get(), x, y, clear);
            }
        }
    }
}

}  // namespace
