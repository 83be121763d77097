// Masks cross the two libraries: what one hands out, the other takes and
// frees.
#include <gtest/gtest.h>

#include "kolumet42x.h"
#include "support.h"

TEST(MasksCrossLibraries, FlippedMaskOfTheBuilderIsFreedByTheMainLibrary) {
    kotest::start_allegro();
    BITMAP *bmp = create_bitmap_ex(8, 37, 5);
    ASSERT_NE(bmp, nullptr);
    clear_to_color(bmp, 0);
    putpixel(bmp, 3, 1, 7);
    LUMET_MASK *built = ko_create_lumet_mask(bmp);
    ASSERT_NE(built, nullptr);
    LUMET_MASK *flipped = kox_mask_flipped(built, KOX_FLIP_H);
    ASSERT_NE(flipped, nullptr);
    EXPECT_EQ(kox_solid_at(flipped, 33, 1), 1);
    EXPECT_EQ(kox_solid_at(flipped, 3, 1), 0);
    ko_destroy_lumet_mask(flipped);
    ko_destroy_lumet_mask(built);
    destroy_bitmap(bmp);
}
