/* An outside program that uses an installed kolumet42: one call of each
 * kind, checked against answers worked out by hand. */
#include <allegro.h>
#include <kolumet42.h>
#include <stdio.h>
#include <string.h>

/* Puts one pair of identical sprites through the box, pixel and mask calls and compares each
   answer with a fixed number. The expect function adds one to failures for a wrong answer and lets
   the run go on, and main turns the count into the exit status: 0 for none, 1 for some. A setup
   step that fails returns 2 at once, before there is an answer to judge. */
static int failures;

static void expect(int got, int want, const char *what)
{
    if (got != want) {
        fprintf(stderr, "consumer: %s: got %d, want %d\n", what, got, want);
        failures++;
    }
}

int main(void)
{
    BITMAP *a, *b;
    LUMET_MASK *ma, *mb;

    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 2;
    expect(strcmp(ko_lumet_version_str(), "1.4"), 0, "version text");

    /* Two 40 x 3 sprites, solid only in column 35. */
    a = create_bitmap_ex(32, 40, 3);
    b = create_bitmap_ex(32, 40, 3);
    if (!a || !b)
        return 2;
    clear_to_color(a, bitmap_mask_color(a));
    clear_to_color(b, bitmap_mask_color(b));
    vline(a, 35, 0, 2, makecol32(255, 255, 255));
    vline(b, 35, 0, 2, makecol32(255, 255, 255));

    expect(ko_check_bb_collision_general(0, 0, 4, 4, 3, 3, 4, 4), 1, "boxes");
    expect(ko_check_bb_collision_bmp(a, b, 0, 0, 1, 0), 1, "bitmap boxes");
    /* With the second sprite two rows lower, row 2 of the first meets row 0 of the second, and
       both are solid in column 35. */
    expect(ko_check_pp_collision(a, b, 0, 0, 0, 2), 1, "bitmap pixels");
    expect(ko_check_pp_collision(a, b, 0, 0, 1, 0), 0, "bitmap pixels, shifted");
    expect(ko_check_pp_collision_amount(a, b, 0, 0, 0, 0, 1, 0), 1, "bitmap push-out");

    ma = ko_create_lumet_mask(a);
    mb = ko_create_lumet_mask(b);
    if (!ma || !mb)
        return 2;
    expect(ma->w, 40, "mask width");
    /* Column 39, the last one, lies in word 39 / 32 = 1, counted from 0. */
    expect(ma->last_word, 1, "mask last word");
    expect(ko_check_bb_collision_mask(ma, mb, 0, 0, 39, 2), 1, "mask boxes");
    expect(ko_check_ppmask_collision(ma, mb, 0, 0, 0, 2), 1, "mask pixels");
    expect(ko_check_ppmask_collision(ma, mb, 0, 0, -1, 0), 0, "mask pixels, shifted");
    expect(ko_check_ppmask_collision_amount(ma, mb, 0, 0, 0, 0, 0, 0), KO_NO_SEPARATION,
           "mask push-out, zero step");
    /* The first sprite covers rows 0 to 2 and the second rows 1 to 3. One step up leaves row 1
       shared; the second step ends at rows -2 to 0. */
    expect(ko_check_ppmask_collision_amount(ma, mb, 0, 0, 0, 1, 0, -1), 2,
           "mask push-out");
    ko_destroy_lumet_mask(ma);
    ko_destroy_lumet_mask(mb);
    ko_destroy_lumet_mask(NULL);

    destroy_bitmap(a);
    destroy_bitmap(b);
    if (failures == 0)
        printf("consumer: ok\n");
    return failures != 0;
}
END_OF_MAIN()
