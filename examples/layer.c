/* A bullet and a thin wall: where a fast move first hits, with kolumet42x.h
 * from C. */
#include <allegro.h>
#include <kolumet42x.h>
#include <stdio.h>

int main(void)
{
    BITMAP *bullet, *wall;
    LUMET_MASK *bullet_mask, *wall_mask;
    KOX_POINT touch = {0, 0};
    KOX_RECT in_wall = {0, 0, 0, 0};
    KOX_SEPARATION out;
    int step = -1, frame_hits, failed;
    long long area;

    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    bullet = create_bitmap_ex(8, 8, 4); /* solid everywhere */
    wall = create_bitmap_ex(8, 6, 40);
    if (!bullet || !wall)
        return 1;
    clear_to_color(bullet, 1);
    clear_to_color(wall, 1);
    bullet_mask = ko_create_lumet_mask(bullet);
    wall_mask = ko_create_lumet_mask(wall);
    if (!bullet_mask || !wall_mask)
        return 1;

    /* The wall stands at (100, 0).  The bullet flies 40 px a frame: at
     * (52, 10), then (92, 10), then (132, 10).  No frame finds it in the
     * wall... */
    frame_hits = ko_check_ppmask_collision(bullet_mask, wall_mask, 92, 10, 100, 0) +
                 ko_check_ppmask_collision(bullet_mask, wall_mask, 132, 10, 100, 0);

    /* ...but sweeping the move from (92, 10) pixel by pixel does. */
    if (kox_first_contact_mask(bullet_mask, wall_mask, 92, 10, 100, 0, 1, 0, 39, &step)) {
        kox_overlap_point_mask(bullet_mask, wall_mask, 92 + step, 10, 100, 0, &touch);
        area = (long long)kox_overlap_area_mask(bullet_mask, wall_mask, 92 + step, 10, 100, 0);
        /* The box around the overlap: as wide as the bullet is into the wall. */
        kox_overlap_rect_mask(bullet_mask, wall_mask, 92 + step, 10, 100, 0, &in_wall);
        printf("hit after %d px, at bullet pixel (%d, %d): %d px into the wall, "
               "%lld px of overlap\n",
               step, touch.x, touch.y, in_wall.w, area);
    }

    /* Which way out, fewest steps first: one step back. */
    out = kox_separate_mask(bullet_mask, wall_mask, 92 + step, 10, 100, 0);
    printf("out: %d step(s) of (%d, %d)\n", out.steps, out.vx, out.vy);

    failed = frame_hits != 0 || step != 1 || touch.x != 7 || touch.y != 0 || in_wall.w != 1 ||
             area != 4 || out.vx != -1 || out.vy != 0 || out.steps != 1;
    ko_destroy_lumet_mask(bullet_mask);
    ko_destroy_lumet_mask(wall_mask);
    destroy_bitmap(bullet);
    destroy_bitmap(wall);
    return failed;
}
END_OF_MAIN()
