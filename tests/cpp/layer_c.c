/* kolumet42x.h as a C99 program sees it: every function once, on answers
 * worked out by hand, and every mask it builds freed by the library. */
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <errno.h>
#include <stdio.h>

#include "kolumet42x.h"

/* Calls the library's C functions on three tiny bitmaps and adds up the wrong answers in failures.
   Each check adds 0 or 1, and its || chain stops at a failed call, so the output structs and the
   rows of a null mask are not read. The order matters from the alpha checks on: they change rgba,
   then bar, then m, and later expectations rest on those changes. */
int main(void) {
    BITMAP *bar, *rgba, *sprite;
    LUMET_MASK *m, *alpha, *flipped;
    KOX_POINT p = {0, 0};
    KOX_RECT r = {0, 0, 0, 0};
    KOX_SEPARATION s;
    const KOX_POINT steps[] = {{0, 0}, {3, 0}, {-1, 0}};
    int k = -1, failures = 0;

    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    /* A solid 3 x 1 bar, and a 32-bit 2 x 1 bitmap whose right pixel is
     * opaque. */
    bar = create_bitmap_ex(8, 3, 1);
    rgba = create_bitmap_ex(32, 2, 1);
    sprite = create_bitmap_ex(8, 2, 2);
    if (!bar || !rgba || !sprite)
        return 1;
    clear_to_color(bar, 1);
    putpixel(rgba, 0, 0, makeacol32(9, 9, 9, 0));
    putpixel(rgba, 1, 0, makeacol32(9, 9, 9, 255));
    clear_to_color(sprite, 0);
    putpixel(sprite, 0, 0, 1); /* top left only */
    m = ko_create_lumet_mask(bar);
    if (!m)
        return 1;

    /* Sprite 1 one pixel to the left of sprite 2. */
    failures += !kox_overlap_point_mask(m, m, -1, 0, 0, 0, &p) || p.x != 1 || p.y != 0;
    /* Sprite 1 covers x 2 to 4 and sprite 2 covers 0 to 2, so they share x = 2, which is column 0
       of sprite 1. */
    failures += !kox_overlap_point_bmp(bar, bar, 2, 0, 0, 0, &p) || p.x != 0;
    failures += kox_overlap_area_mask(m, m, -1, 0, 0, 0) != 2;
    failures += kox_overlap_area_bmp(bar, bar, 0, 0, 0, 0) != 3;
    failures += !kox_overlap_rect_mask(m, m, -1, 0, 0, 0, &r) || r.x != 1 || r.w != 2;
    failures += !kox_overlap_rect_bmp(bar, bar, 1, 0, 0, 0, &r) || r.x != 0 || r.w != 2;
    failures += kox_overlap_point_mask(m, m, 3, 0, 0, 0, &p) != 0;

    /* The bars touch once sprite 1 is at -2 or further right: -10 + 2 * 4 = -2. The next line
       needs all 8 of its steps, so the limit itself counts. */
    failures += !kox_first_contact_mask(m, m, -10, 0, 0, 0, 4, 0, 100, &k) || k != 2;
    failures += !kox_first_contact_bmp(bar, bar, -10, 0, 0, 0, 1, 0, 8, &k) || k != 8;
    failures += kox_first_contact_mask(m, m, -10, 0, 0, 0, 1, 0, -1, &k) != 0;

    /* Down and up both need one step, left and right three; the tie goes to down. */
    s = kox_separate_mask(m, m, 0, 0, 0, 0);
    failures += s.vx != 0 || s.vy != 1 || s.steps != 1;
    s = kox_separate_bmp(bar, bar, 0, 5, 0, 0);
    failures += s.vx != 0 || s.vy != 0 || s.steps != 0;
    /* The zero step is passed over. One step of (3, 0) and three of (-1, 0) go equally far, so the
       earlier wins. */
    s = kox_separate_among_mask(m, m, 0, 0, 0, 0, steps, 3);
    failures += s.vx != 3 || s.vy != 0 || s.steps != 1;
    /* A count of 1 leaves just the zero step, which cannot part the bars. */
    s = kox_separate_among_bmp(bar, bar, 0, 0, 0, 0, steps, 1);
    failures += s.steps != KO_NO_SEPARATION;

    failures += kox_solid_at(m, 2, 0) != 1 || kox_solid_at(m, 3, 0) != 0;
    failures += !kox_bounds(m, &r) || r.x != 0 || r.y != 0 || r.w != 3 || r.h != 1;
    failures += kox_compatible(bar, rgba) != 0 || kox_compatible(bar, bar) != 1;

    alpha = kox_mask_from_alpha(rgba, 127);
    /* Pixel 0 is the top bit of a word, so the opaque pixel 1 is 0x40000000. */
    failures += !alpha || alpha->rows[0][0] != 0x40000000u;
    failures += kox_mask_from_alpha(bar, 127) != NULL;
    putpixel(rgba, 0, 0, makeacol32(9, 9, 9, 200));
    failures += !alpha || !kox_mask_refresh_alpha(alpha, rgba, 0, 0, 1, 1, 127) ||
                alpha->rows[0][0] != 0xC0000000u;
    failures += kox_mask_refresh(m, rgba, 0, 0, 1, 1) != 0; /* not the mask's size */
    clear_to_color(bar, 0);
    /* Only column 1 is read again from the cleared bar: bits 111 become 101, or 0xA0000000. */
    failures += !kox_mask_refresh(m, bar, 1, 0, 1, 1) || m->rows[0][0] != 0xA0000000u;

    ko_destroy_lumet_mask(m);
    m = ko_create_lumet_mask(sprite);
    flipped = m ? kox_mask_flipped(m, KOX_FLIP_VH) : NULL;
    /* Top left turns into bottom right, so row 1 holds pixel 1. */
    failures += !flipped || flipped->rows[0][0] != 0 || flipped->rows[1][0] != 0x40000000u;

    ko_destroy_lumet_mask(flipped);
    ko_destroy_lumet_mask(alpha);
    ko_destroy_lumet_mask(m);
    destroy_bitmap(bar);
    destroy_bitmap(rgba);
    destroy_bitmap(sprite);
    if (failures) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    puts("layer_c: ok");
    return 0;
}
