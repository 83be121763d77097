// kolumet42.hpp: the mask's ownership, and every wrapper against the C
// function it stands for, on real Allegro memory bitmaps.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <errno.h>
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "hpp_probe.h"
#include "kolumet42.hpp"

namespace {

// Puts the C++ wrappers next to their C counterparts on the same sprites, so a wrapper that swaps
// arguments or misreads a result shows up as a difference. The ownership tests compare raw
// pointers and sizes, the later ones compare answers, first on seeded random sprites and then on
// small pictures worked out by hand. The helpers picture and random_sprite start Allegro
// themselves, so a test that draws through them needs no set-up of its own. These are the colour
// depths that the depth loops go through.
constexpr int kDepths[] = {8, 15, 16, 24, 32};

// ASSERT_TRUE can only stand in a function that returns void, and on failure it leaves just this
// one. The caller goes on, which is why the helpers also hand back a null bitmap for the test to
// assert on.
void start_allegro() {
    // A static local is set on the first call alone, so install_allegro runs once however many
    // bitmaps are made.
    static const bool started = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
    ASSERT_TRUE(started);
}

// unique_ptr calls its deleter for a non-null pointer only, so a bitmap that could not be created
// never reaches destroy_bitmap.
struct BitmapDeleter {
    void operator()(BITMAP *b) const { destroy_bitmap(b); }
};
using Bitmap = std::unique_ptr<BITMAP, BitmapDeleter>;

// A bitmap of the mask colour with the '#' cells of the picture solid.
Bitmap picture(int depth, const std::vector<std::string> &rows) {
    start_allegro();
    // The first row sets the width. There must be at least one row, and the others must be no
    // shorter, since the loop below indexes them up to w.
    const int w = static_cast<int>(rows[0].size());
    const int h = static_cast<int>(rows.size());
    Bitmap b(create_bitmap_ex(depth, w, h));
    if (!b)
        return b;
    // Flipping the lowest bit of the mask colour gives a colour that differs from it at any depth;
    // at 8 bits, where the mask colour is 0, solid pixels get colour 1.
    const int clear = bitmap_mask_color(b.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            putpixel(b.get(), x, y, rows[y][x] == '#' ? clear ^ 1 : clear);
    return b;
}

// Makes about one pixel in five solid. The draws come from the caller's engine, so whatever the
// test draws next depends on the sprite's size as well as on the seed.
Bitmap random_sprite(std::mt19937 &rng, int depth, int w, int h) {
    start_allegro();
    Bitmap b(create_bitmap_ex(depth, w, h));
    if (!b)
        return b;
    const int clear = bitmap_mask_color(b.get());
    std::bernoulli_distribution solid(0.2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            putpixel(b.get(), x, y, solid(rng) ? clear ^ 1 : clear);
    return b;
}

// Maps the C function's special return value to an empty optional. A result of 0 stays a real
// answer: the sprites are already apart.
std::optional<int> expected_steps(int c_result) {
    if (c_result == KO_NO_SEPARATION)
        return std::nullopt;
    return c_result;
}

// ---- The mask's ownership -----------------------------------------------------

static_assert(!std::is_copy_constructible_v<kolumet::mask>);
// A copied mask would leave two owners of one LUMET_MASK, and both would free it.
static_assert(!std::is_copy_assignable_v<kolumet::mask>);
static_assert(std::is_nothrow_move_constructible_v<kolumet::mask>);
static_assert(std::is_nothrow_move_assignable_v<kolumet::mask>);
static_assert(std::is_nothrow_destructible_v<kolumet::mask>);
static_assert(!std::is_convertible_v<BITMAP *, kolumet::mask>,
              "building a mask is a costly step and must be written out");
// The test for emptiness has to be asked for, as in an if; an implicit conversion would let a mask
// slip into arithmetic or an int parameter.
static_assert(!std::is_convertible_v<kolumet::mask, bool>);
// Pins the return type, so that "no separation" cannot come back as a plain number. The calls sit
// inside decltype and are never run, which is what allows declval here.
static_assert(std::is_same_v<decltype(kolumet::push_out(std::declval<BITMAP *>(),
                                                        std::declval<BITMAP *>(), 0, 0, 0,
                                                        0, 0, 0)),
                             std::optional<int>>);

TEST(CppMask, EmptyWhenBuiltFromNull) {
    kolumet::mask m(nullptr);
    EXPECT_FALSE(m);
    EXPECT_EQ(m.get(), nullptr);
    EXPECT_EQ(m.width(), 0);
    EXPECT_EQ(m.height(), 0);
    EXPECT_FALSE(kolumet::mask());
}

TEST(CppMask, HoldsTheShapeOfItsBitmap) {
    const Bitmap b = picture(16, {"#....", ".....", "....#"});
    ASSERT_TRUE(b);
    const kolumet::mask m(b.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(m.width(), 5);
    EXPECT_EQ(m.height(), 3);
    // Column 0 is the highest bit of a word, so column 4 is 0x80000000 >> 4 = 0x08000000.
    EXPECT_EQ(m.get()->rows[0][0], 0x80000000u);
    EXPECT_EQ(m.get()->rows[1][0], 0u);
    EXPECT_EQ(m.get()->rows[2][0], 0x08000000u);
}

// The two masks differ in height, 1 and 3, and their addresses are noted before the first move.
// Each check can therefore tell whose mask is held, not merely that one is.
TEST(CppMask, MovesHandOverOwnership) {
    const Bitmap a = picture(8, {"##"});
    const Bitmap b = picture(8, {"#", "#", "#"});
    kolumet::mask ma(a.get());
    kolumet::mask mb(b.get());
    LUMET_MASK *const pa = ma.get();
    LUMET_MASK *const pb = mb.get();
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);

    kolumet::mask moved(std::move(ma));
    EXPECT_EQ(moved.get(), pa);
    EXPECT_FALSE(ma);  // NOLINT(bugprone-use-after-move): the moved-from state is specified

    // Assigning over a mask frees the old one (the sanitizer build sees a
    // leak otherwise) and empties the source.
    moved = std::move(mb);
    EXPECT_EQ(moved.get(), pb);
    EXPECT_FALSE(mb);  // NOLINT(bugprone-use-after-move)

    // The source and the target are now one object. An assignment that freed its old pointer
    // before taking the new one would destroy the very mask it is about to keep.
    kolumet::mask &same = moved;
    moved = std::move(same);
    EXPECT_EQ(moved.get(), pb) << "self-move emptied or freed the mask";
    EXPECT_EQ(moved.height(), 3);

    // Moving an empty mask over a full one frees the full one.
    moved = kolumet::mask();
    EXPECT_FALSE(moved);
}

// Widths 3 and 1 tell the masks apart after each exchange.
TEST(CppMask, ReleaseResetSwapAndAdopt) {
    const Bitmap a = picture(32, {"###"});
    const Bitmap b = picture(32, {"#"});
    kolumet::mask ma(a.get());
    kolumet::mask mb(b.get());

    // The unqualified call is found through the argument's namespace, the way generic code calls
    // swap; the member form below then undoes the exchange.
    swap(ma, mb);
    EXPECT_EQ(ma.width(), 1);
    EXPECT_EQ(mb.width(), 3);
    ma.swap(mb);
    EXPECT_EQ(ma.width(), 3);

    // From here until adopt takes it, raw has no owner, and nothing would free it.
    LUMET_MASK *raw = ma.release();
    EXPECT_FALSE(ma);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->w, 3);

    kolumet::mask adopted = kolumet::mask::adopt(raw);
    EXPECT_EQ(adopted.get(), raw);

    // reset frees what it held; the sanitizer build catches a leak or a
    // double free.
    adopted.reset(ko_create_lumet_mask(b.get()));
    EXPECT_EQ(adopted.width(), 1);
    adopted.reset();
    EXPECT_FALSE(adopted);
    EXPECT_FALSE(kolumet::mask::adopt(nullptr));
}

// ---- The wrappers against the C functions ------------------------------------

// Seeded random sprites of every depth and of widths across the word
// boundaries, at random positions around each other: each wrapper must give
// the answer of its C function (a wrapper that mixes up its arguments fails
// here).
TEST(CppApi, AgreesWithTheCFunctions) {
    constexpr int kWidths[] = {1, 5, 31, 32, 33, 64, 65};
    constexpr int kSteps[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {3, -2}, {-33, 1}, {0, 0}};
    for (const int depth : kDepths) {
        for (unsigned seed = 1; seed <= 40; ++seed) {
            // Mixing the depth into the seed gives each depth its own sprites: seed 1 at depth 8
            // starts the engine at 7919 + 8 = 7927. The trace prints both numbers, so a failing
            // pair can be built again.
            std::mt19937 rng(seed * 7919u + static_cast<unsigned>(depth));
            SCOPED_TRACE("depth " + std::to_string(depth) + ", seed " + std::to_string(seed));
            // pick_w draws an index into the seven widths, so its upper bound has to follow any
            // change to kWidths.
            std::uniform_int_distribution<int> pick_w(0, 6), pick_h(1, 9);
            const Bitmap a =
                random_sprite(rng, depth, kWidths[pick_w(rng)], pick_h(rng));
            const Bitmap b =
                random_sprite(rng, depth, kWidths[pick_w(rng)], pick_h(rng));
            ASSERT_TRUE(a && b);
            const kolumet::mask ma(a.get()), mb(b.get());
            ASSERT_TRUE(ma && mb);

            std::uniform_int_distribution<int> pos(-70, 70), small(-10, 10);
            for (int trial = 0; trial < 30; ++trial) {
                const int x1 = pos(rng), y1 = small(rng);
                // The second sprite lands up to 50 columns and 10 rows from the first. With widths
                // up to 65 and heights up to 9, that range holds overlapping pairs as well as
                // pairs that are apart.
                const int x2 = x1 + small(rng) * 4 + small(rng), y2 = y1 + small(rng);
                // Thirty trials go round the seven steps at least four times, so each pair of
                // sprites also meets the (0, 0) step, at trials 6, 13, 20 and 27.
                const auto &step = kSteps[trial % std::size(kSteps)];
                SCOPED_TRACE("sprites at (" + std::to_string(x1) + ", " + std::to_string(y1) +
                             ") and (" + std::to_string(x2) + ", " + std::to_string(y2) +
                             "), step (" + std::to_string(step[0]) + ", " +
                             std::to_string(step[1]) + ")");
                BITMAP *const pa = a.get();
                BITMAP *const pb = b.get();

                // The C functions answer with an int and the wrappers with a bool; != 0 brings
                // both to one type before they are compared.
                EXPECT_EQ(kolumet::collides(pa, pb, x1, y1, x2, y2),
                          ko_check_pp_collision(pa, pb, x1, y1, x2, y2) != 0);
                EXPECT_EQ(kolumet::collides(ma, mb, x1, y1, x2, y2),
                          ko_check_ppmask_collision(ma.get(), mb.get(), x1, y1, x2, y2) != 0);
                EXPECT_EQ(kolumet::bb_collides(pa, pb, x1, y1, x2, y2),
                          ko_check_bb_collision_bmp(pa, pb, x1, y1, x2, y2) != 0);
                EXPECT_EQ(kolumet::bb_collides(ma, mb, x1, y1, x2, y2),
                          ko_check_bb_collision_mask(ma.get(), mb.get(), x1, y1, x2, y2) != 0);
                // The plain rectangle form is given the bitmaps' own sizes, so it describes the
                // same two boxes as the bitmap form above.
                EXPECT_EQ(kolumet::bb_collides(x1, y1, pa->w, pa->h, x2, y2, pb->w, pb->h),
                          ko_check_bb_collision_general(x1, y1, pa->w, pa->h, x2, y2, pb->w,
                                                        pb->h) != 0);
                EXPECT_EQ(kolumet::push_out(pa, pb, x1, y1, x2, y2, step[0], step[1]),
                          expected_steps(ko_check_pp_collision_amount(pa, pb, x1, y1, x2, y2,
                                                                      step[0], step[1])));
                EXPECT_EQ(kolumet::push_out(ma, mb, x1, y1, x2, y2, step[0], step[1]),
                          expected_steps(ko_check_ppmask_collision_amount(
                              ma.get(), mb.get(), x1, y1, x2, y2, step[0], step[1])));
            }
        }
    }
}

// Answers worked out by hand, on two fully solid 3 x 1 sprites; a step of
// (0, 0) has no answer while they collide and 0 steps when they do not.
TEST(CppApi, PushOutCounts) {
    struct Case {
        int x2, vx, vy;
        std::optional<int> want;
    };
    // Sprite 1 starts at x 0 and is the one that moves; sprite 2 stays at x2. For {2, 1, 0, 5} it
    // has to go right until x = 5, just past columns 2 to 4, while for {2, -1, 0, 1} a single step
    // left is enough. With step 2 from the same place, one step still leaves a shared column, so
    // the count is 2.
    const Case cases[] = {
        {0, 1, 0, 3},   {0, -1, 0, 3},  {0, 2, 0, 2},           {0, 4, 0, 1},
        {0, -3, 0, 1},  {0, 1, 1, 1},   {0, 0, 1, 1},           {2, 1, 0, 5},
        {2, -1, 0, 1},  {3, 1, 0, 0},   {0, 0, 0, std::nullopt}, {3, 0, 0, 0},
    };
    for (const int depth : kDepths) {
        const Bitmap a = picture(depth, {"###"});
        const Bitmap b = picture(depth, {"###"});
        ASSERT_TRUE(a && b);
        const kolumet::mask ma(a.get()), mb(b.get());
        for (const Case &c : cases) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", second at x " +
                         std::to_string(c.x2) + ", step (" + std::to_string(c.vx) + ", " +
                         std::to_string(c.vy) + ")");
            EXPECT_EQ(kolumet::push_out(a.get(), b.get(), 0, 0, c.x2, 0, c.vx, c.vy), c.want);
            EXPECT_EQ(kolumet::push_out(ma, mb, 0, 0, c.x2, 0, c.vx, c.vy), c.want);
        }
    }
}

// A null bitmap or an empty mask is a sprite of no pixels, whichever side it
// is on, even where the C functions would read through the pointer.
TEST(CppApi, NullAndEmptySpritesCollideWithNothing) {
    const Bitmap solid = picture(8, {"##", "##"});
    ASSERT_TRUE(solid);
    BITMAP *const s = solid.get();
    const kolumet::mask ms(s), empty;
    ASSERT_TRUE(ms);

    // A control: the solid sprite does collide with itself here, so each false below comes from
    // the missing partner and not from the position.
    EXPECT_TRUE(kolumet::collides(s, s, 0, 0, 0, 0));
    EXPECT_TRUE(kolumet::collides(ms, ms, 0, 0, 0, 0));

    for (const bool first_null : {true, false}) {
        SCOPED_TRACE(first_null ? "first missing" : "second missing");
        BITMAP *const b1 = first_null ? nullptr : s;
        BITMAP *const b2 = first_null ? s : nullptr;
        const kolumet::mask &m1 = first_null ? empty : ms;
        const kolumet::mask &m2 = first_null ? ms : empty;
        EXPECT_FALSE(kolumet::collides(b1, b2, 0, 0, 0, 0));
        EXPECT_FALSE(kolumet::collides(m1, m2, 0, 0, 0, 0));
        EXPECT_FALSE(kolumet::bb_collides(b1, b2, 0, 0, 0, 0));
        EXPECT_FALSE(kolumet::bb_collides(m1, m2, 0, 0, 0, 0));
        // A zero step gives no answer while sprites collide, so a result of 0 shows that the
        // missing sprite was noticed before the step was looked at.
        EXPECT_EQ(kolumet::push_out(b1, b2, 0, 0, 0, 0, 0, 0), std::optional<int>(0));
        EXPECT_EQ(kolumet::push_out(m1, m2, 0, 0, 0, 0, 1, 0), std::optional<int>(0));
    }
}

TEST(CppApi, VersionIsTheLibrarysText) {
    // Both sides are character pointers, so this compares addresses; the line below compares the
    // text.
    EXPECT_EQ(kolumet::version(), ko_lumet_version_str());
    EXPECT_STREQ(kolumet::version(), "1.4");
}

// The header's inline functions, compiled in a second translation unit
// without exceptions, give the same answers as in this one.
TEST(CppApi, SecondTranslationUnitAgrees) {
    // The sprites share one solid pixel, at (1, 1), and one step to the right parts them. The sum
    // is therefore 31 for the five yes answers, 32 + 1024 for the two push-outs and 3 + 2 for the
    // size: 1092.
    const Bitmap a = picture(16, {"##.", ".#."});
    const Bitmap b = picture(16, {"#.", "##"});
    ASSERT_TRUE(a && b);
    BITMAP *const pa = a.get();
    BITMAP *const pb = b.get();

    kolumet::mask ma(pa), mb(pb);
    // These terms must match those in kolumet_hpp_probe weight for weight. The yes answers take
    // the bits below 32 and the push-outs are scaled above them, so one differing answer changes
    // the sum.
    int want = 0;
    want += kolumet::collides(pa, pb, 0, 0, 1, 1) ? 1 : 0;
    want += kolumet::collides(ma, mb, 0, 0, 1, 1) ? 2 : 0;
    want += kolumet::bb_collides(0, 0, 2, 2, 1, 1, 2, 2) ? 4 : 0;
    want += kolumet::bb_collides(pa, pb, 0, 0, 1, 1) ? 8 : 0;
    want += kolumet::bb_collides(ma, mb, 0, 0, 1, 1) ? 16 : 0;
    // A missing answer counts as -100, which no real step count can equal.
    want += kolumet::push_out(pa, pb, 0, 0, 1, 1, 1, 0).value_or(-100) * 32;
    want += kolumet::push_out(ma, mb, 0, 0, 1, 1, 1, 0).value_or(-100) * 1024;
    want += ma.width() + ma.height();
    EXPECT_EQ(kolumet_hpp_probe(pa, pb), want);
}

}  // namespace
