/* A ball falls onto a ledge: kolumet42 from C, on Allegro memory bitmaps. */
#include <allegro.h>
#include <kolumet42.h>
#include <stdio.h>

/* A filled circle of the given radius on a transparent square. */
static BITMAP *make_ball(int r)
{
    BITMAP *b = create_bitmap_ex(8, 2 * r, 2 * r);
    if (b) {
        clear_to_color(b, bitmap_mask_color(b));
        circlefill(b, r, r, r - 1, 1);
    }
    return b;
}

int main(void)
{
    BITMAP *ball, *ledge;
    LUMET_MASK *ball_mask, *ledge_mask;
    int overlap_box, overlap_pixels, steps, failed;

    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    printf("kolumet42 %s\n", ko_lumet_version_str());

    ball = make_ball(8);                 /* 16 x 16 */
    ledge = create_bitmap_ex(8, 64, 8);  /* solid everywhere */
    if (!ball || !ledge)
        return 1;
    clear_to_color(ledge, 1);

    /* Ball at (-4, 26), ledge at (10, 40): the boxes overlap in the ball's
     * lower right corner, where the ball has no pixels. */
    overlap_box = ko_check_bb_collision_bmp(ball, ledge, -4, 26, 10, 40);
    overlap_pixels = ko_check_pp_collision(ball, ledge, -4, 26, 10, 40);
    printf("corner:  boxes %d, pixels %d\n", overlap_box, overlap_pixels);

    /* Masks are built once and then tested 32 pixels at a time. */
    ball_mask = ko_create_lumet_mask(ball);
    ledge_mask = ko_create_lumet_mask(ledge);
    if (!ball_mask || !ledge_mask)
        return 1;

    /* The ball has sunk 3 pixels into the ledge: how many steps up? */
    steps = ko_check_ppmask_collision_amount(ball_mask, ledge_mask, 20, 27, 10, 40, 0, -1);
    printf("sunk in: %d steps of (0, -1) push the ball out\n", steps);

    failed = overlap_box != 1 || overlap_pixels != 0 || steps != 3 ||
             ko_check_ppmask_collision(ball_mask, ledge_mask, 20, 27 - steps, 10, 40) != 0;

    ko_destroy_lumet_mask(ball_mask);
    ko_destroy_lumet_mask(ledge_mask);
    destroy_bitmap(ball);
    destroy_bitmap(ledge);
    return failed;
}
END_OF_MAIN()
