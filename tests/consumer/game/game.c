/* The README's consumer project: a game that links both libraries, one call
 * of each kind, checked against answers worked out by hand.  Masks go back
 * and forth between the two libraries. */
#include <allegro.h>
#include <kolumet42x.h>
#include <stdio.h>
#include <string.h>

static int failures;

static void expect(long long got, long long want, const char *what)
{
    if (got != want) {
        fprintf(stderr, "game: %s: got %lld, want %lld\n", what, got, want);
        failures++;
    }
}

int main(void)
{
    BITMAP *ship, *wall;
    LUMET_MASK *ms, *mw, *flipped;
    KOX_POINT at = {-1, -1};
    KOX_RECT box = {0, 0, 0, 0};
    KOX_SEPARATION out;
    int step = -1;

    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 2;
    expect(strcmp(ko_lumet_version_str(), "1.4"), 0, "version text");

    /* A 40 x 3 ship, solid in columns 33 to 35; a 2 x 3 wall, all solid. */
    ship = create_bitmap_ex(32, 40, 3);
    wall = create_bitmap_ex(32, 2, 3);
    if (!ship || !wall)
        return 2;
    clear_to_color(ship, bitmap_mask_color(ship));
    rectfill(ship, 33, 0, 35, 2, makecol32(255, 255, 255));
    clear_to_color(wall, makecol32(255, 0, 0));

    ms = ko_create_lumet_mask(ship);
    mw = ko_create_lumet_mask(wall);
    if (!ms || !mw)
        return 2;
    expect(ko_check_ppmask_collision(ms, mw, 0, 0, 35, 1), 1, "mask pixels");
    expect(kox_overlap_area_mask(ms, mw, 0, 0, 34, 0), 6, "overlap area");
    expect(kox_overlap_point_mask(ms, mw, 0, 0, 35, 1, &at), 1, "overlap point");
    expect(at.x, 35, "overlap point x");
    expect(at.y, 1, "overlap point y");
    expect(kox_overlap_rect_bmp(ship, wall, 0, 0, 34, 1, &box), 1, "overlap box");
    expect(box.x, 34, "overlap box x");
    expect(box.y, 1, "overlap box y");
    expect(box.w, 2, "overlap box w");
    expect(box.h, 2, "overlap box h");
    expect(kox_first_contact_mask(ms, mw, -10, 0, 35, 0, 1, 0, 20, &step), 1, "first contact");
    expect(step, 10, "first contact step");
    out = kox_separate_mask(ms, mw, 0, 0, 35, 0);
    expect(out.vx, -1, "separation x");
    expect(out.vy, 0, "separation y");
    expect(out.steps, 1, "separation steps");

    /* A mask of one library, turned by the other and freed by the first. */
    flipped = kox_mask_flipped(ms, KOX_FLIP_H);
    if (!flipped)
        return 2;
    expect(kox_solid_at(flipped, 4, 2), 1, "flipped mask, turned pixel");
    expect(kox_solid_at(flipped, 33, 2), 0, "flipped mask, old pixel");
    expect(kox_bounds(flipped, &box), 1, "flipped mask bounds");
    expect(box.x, 4, "flipped mask bounds x");
    expect(box.w, 3, "flipped mask bounds w");
    ko_destroy_lumet_mask(flipped);
    ko_destroy_lumet_mask(ms);
    ko_destroy_lumet_mask(mw);

    destroy_bitmap(ship);
    destroy_bitmap(wall);
    if (failures == 0)
        printf("game: ok\n");
    return failures != 0;
}
END_OF_MAIN()
