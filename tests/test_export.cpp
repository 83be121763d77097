// The exported layer: version text and forwarding to the core.
#include <string.h>

#include <gtest/gtest.h>

#include "core.h"
#include "support.h"

namespace {

namespace core = kolumet::core;

// The first check compares addresses, not text: two calls must return the same storage. The second
// compares the characters.
TEST(Version, SameStaticText) {
    const char *a = ko_lumet_version_str();
    const char *b = ko_lumet_version_str();
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "1.4");
    EXPECT_EQ(strlen(a), 3u);
}

// Nothing is returned to compare; the test passes when both calls come back.
TEST(Destroy, NullIsIgnored) {
    ko_destroy_lumet_mask(nullptr);
    core::destroy_lumet_mask(nullptr);
}

// Each forwarder must hand back exactly what its core routine answers.
TEST(Forwarders, ReturnTheCoreAnswer) {
    // Both layers get the same arguments and must agree. This says nothing about whether the
    // answer is right, which the comparisons with the reference check elsewhere.
    std::mt19937 rng(11);
    for (int depth : kotest::kDepths) {
        kotest::Bitmap a = kotest::random_bitmap(rng, depth, 37, 21, 0.3);
        kotest::Bitmap b = kotest::random_bitmap(rng, depth, 45, 17, 0.3);
        kotest::Mask ma = kotest::make_mask(a.get()), mb = kotest::make_mask(b.get());
        ASSERT_TRUE(ma && mb);
        // The cases mix overlapping rectangles, a zero step, steps in several directions and, with
        // x2 = 100 against a width of 37, sprites that are far apart.
        const struct {
            int x1, y1, x2, y2, vx, vy;
        } cases[] = {{0, 0, 5, 3, 1, 0},   {0, 0, 30, 10, -3, 2}, {10, 4, 0, 0, 0, 0},
                     {0, 0, 100, 0, 1, 1}, {-7, -3, 0, 0, 0, -1}, {2, 2, 3, 3, 7, 5}};
        for (const auto &c : cases) {
            EXPECT_EQ(ko_check_pp_collision(a.get(), b.get(), c.x1, c.y1, c.x2, c.y2),
                      core::check_pp_collision(a.get(), b.get(), c.x1, c.y1, c.x2, c.y2));
            EXPECT_EQ(ko_check_pp_collision_amount(a.get(), b.get(), c.x1, c.y1, c.x2, c.y2,
                                                   c.vx, c.vy),
                      core::check_pp_collision_amount(a.get(), b.get(), c.x1, c.y1, c.x2,
                                                      c.y2, c.vx, c.vy));
            EXPECT_EQ(ko_check_ppmask_collision(ma.get(), mb.get(), c.x1, c.y1, c.x2, c.y2),
                      core::check_ppmask_collision(ma.get(), mb.get(), c.x1, c.y1, c.x2, c.y2));
            EXPECT_EQ(ko_check_ppmask_collision_amount(ma.get(), mb.get(), c.x1, c.y1, c.x2,
                                                       c.y2, c.vx, c.vy),
                      core::check_ppmask_collision_amount(ma.get(), mb.get(), c.x1, c.y1,
                                                          c.x2, c.y2, c.vx, c.vy));
        }
        // The exported builder gives the same mask as the core builder.
        LUMET_MASK *mc = core::create_lumet_mask(a.get());
        // Stops the test on a failed build, because the lines below read through mc.
        ASSERT_NE(mc, nullptr);
        EXPECT_EQ(mc->w, ma->w);
        EXPECT_EQ(mc->h, ma->h);
        EXPECT_EQ(mc->last_word, ma->last_word);
        // last_word is an index, so the block holds last_word + 1 words times h, and all of them
        // are compared.
        EXPECT_EQ(memcmp(mc->block, ma->block,
                         sizeof(uint32_t) * (ma->last_word + 1) * static_cast<size_t>(ma->h)),
                  0);
        // mc is a plain pointer that nothing else releases, so it goes back to the core destroyer
        // on each pass of the loop.
        core::destroy_lumet_mask(mc);
    }
    // Two masks alive at once would have different addresses, so equal pointers here mean in
    // effect that both builders answer null.
    EXPECT_EQ(ko_create_lumet_mask(nullptr), core::create_lumet_mask(nullptr));
}

}  // namespace
