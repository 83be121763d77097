/* The public header as a C99 program sees it, calling every function. */
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "kolumet42.h"

/* Builds two identical 3x1 sprites and their masks, runs the library's calls on placements whose
   answers can be worked out by hand, and exits with 1 if setup or a check fails. */
int main(void) {
    BITMAP *a, *b;
    LUMET_MASK *ma, *mb;
    int failures = 0;

    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    a = create_bitmap_ex(8, 3, 1);
    b = create_bitmap_ex(8, 3, 1);
    /* Colour 1 is not the 8-bit mask colour 0, so all three pixels are solid. */
    clear_to_color(a, 1);
    clear_to_color(b, 1);
    ma = ko_create_lumet_mask(a);
    mb = ko_create_lumet_mask(b);
    if (!ma || !mb)
        return 1;

    failures += strcmp(ko_lumet_version_str(), "1.4") != 0;
    failures += ko_check_bb_collision_general(0, 0, 3, 1, 2, 0, 3, 1) != 1;
    /* Columns 0-2 and 3-5 only touch, which is no collision; at x = 2 they share column 2. */
    failures += ko_check_bb_collision_bmp(a, b, 0, 0, 3, 0) != 0;
    failures += ko_check_bb_collision_mask(ma, mb, 0, 0, 2, 0) != 1;
    failures += ko_check_pp_collision(a, b, 0, 0, 2, 0) != 1;
    /* Moving right by 1 from full overlap, the sprites still collide at 0, 1 and 2 and part at 3. */
    failures += ko_check_pp_collision_amount(a, b, 0, 0, 0, 0, 1, 0) != 3;
    failures += ko_check_ppmask_collision(ma, mb, 0, 0, 2, 0) != 1;
    /* A zero step can never part sprites that already overlap. */
    failures += ko_check_ppmask_collision_amount(ma, mb, 0, 0, 0, 0, 0, 0) != KO_NO_SEPARATION;
    failures += ma->w != 3 || ma->h != 1 || ma->last_word != 0 || ma->rows[0] != ma->block;
    /* The leftmost pixel is the top bit, so three solid pixels set bits 31 to 29. */
    failures += ma->rows[0][0] != 0xE0000000u;

    ko_destroy_lumet_mask(ma);
    ko_destroy_lumet_mask(mb);
    ko_destroy_lumet_mask(NULL);
    destroy_bitmap(a);
    destroy_bitmap(b);
    if (failures) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    puts("header_c: ok");
    return 0;
}
