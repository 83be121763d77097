/* Destructible terrain with the mask toolkit of kolumet42x.h: a shell
 * blows a crater out of the ground, a bridge is drawn in, and a walker
 * tests against the changed ground without rebuilding its mask. */
#include <allegro.h>
#include <kolumet42x.h>
#include <stdio.h>

int main(void)
{
    LUMET_MASK *ground, *crater, *bridge, *walker;
    int64_t before, after;
    int failed = 0, r, x, y;

    /* Flat ground: the lower half of a 640 x 200 level is solid. */
    ground = kox_mask_new(640, 200);
    bridge = kox_mask_new(120, 6);
    walker = kox_mask_new(8, 16);
    /* A round crater, 48 px across: its pixels set one by one. */
    crater = kox_mask_new(48, 48);
    if (!ground || !bridge || !walker || !crater)
        return 1;
    for (y = 100; y < 200; ++y)
        for (x = 0; x < 640; ++x)
            kox_mask_set_at(ground, x, y, 1);
    for (y = 0; y < 48; ++y)
        for (x = 0; x < 48; ++x)
            kox_mask_set_at(crater, x, y, (x - 24) * (x - 24) + (y - 24) * (y - 24) < 24 * 24);
    kox_mask_fill(bridge, 1);
    kox_mask_fill(walker, 1);

    /* The shell lands at (300, 100): the crater's centre on the surface. */
    before = kox_mask_count(ground);
    kox_mask_erase(ground, crater, 300 - 24, 100 - 24);
    after = kox_mask_count(ground);
    printf("the blast took %lld pixels of ground\n", (long long)(before - after));
    failed |= after >= before;

    /* Standing over the crater's middle, the walker's feet find nothing. */
    r = ko_check_ppmask_collision(walker, ground, 296, 100 - 16 + 20, 0, 0);
    printf("over the crater: %s\n", r ? "ground" : "no ground");
    failed |= r != 0;

    /* A bridge across the crater, its top on the old surface. */
    kox_mask_draw(ground, bridge, 300 - 60, 100);
    r = ko_check_ppmask_collision(walker, ground, 296, 100 - 16 + 1, 0, 0);
    printf("on the bridge: %s\n", r ? "ground" : "no ground");
    failed |= r != 1;

    ko_destroy_lumet_mask(crater);
    ko_destroy_lumet_mask(bridge);
    ko_destroy_lumet_mask(walker);
    ko_destroy_lumet_mask(ground);
    return failed ? 1 : 0;
}
END_OF_MAIN()
