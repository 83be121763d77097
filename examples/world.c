/* A scene of many sprites: a kolumet42x world finds every colliding pair,
 * and a bullet's sweep finds the first rock in its way. */
#include <allegro.h>
#include <kolumet42x.h>
#include <stdio.h>

enum { ROCK = 1, BULLET = 2 };

int main(void)
{
    BITMAP *rock, *bullet;
    LUMET_MASK *rock_mask, *bullet_mask;
    KOX_WORLD *world;
    KOX_PAIR pairs[16];
    size_t n, i;
    int ids[3], step, hit, failed;

    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    rock = create_bitmap_ex(8, 32, 32);
    bullet = create_bitmap_ex(8, 4, 4);
    if (!rock || !bullet)
        return 1;
    clear_to_color(rock, 0);
    circlefill(rock, 16, 16, 15, 1);
    clear_to_color(bullet, 1);
    rock_mask = ko_create_lumet_mask(rock);
    bullet_mask = ko_create_lumet_mask(bullet);
    world = kox_world_new(0); /* 0: the world picks its cell size */
    if (!rock_mask || !bullet_mask || !world)
        return 1;

    /* Rocks hit rocks; bullets are tested against rocks only. */
    ids[0] = kox_world_add(world, rock_mask, 0, 0, ROCK, ROCK, "rock A");
    ids[1] = kox_world_add(world, rock_mask, 28, 10, ROCK, ROCK, "rock B");
    ids[2] = kox_world_add(world, rock_mask, 300, 0, ROCK, ROCK, "rock C");

    /* Each frame: move what moved, then ask for every colliding pair. */
    kox_world_move(world, ids[2], 200, 0);
    n = kox_world_pairs(world, pairs, 16);
    for (i = 0; i < n && i < 16; ++i)
        printf("%s touches %s\n", (const char *)pairs[i].user_a, (const char *)pairs[i].user_b);

    /* A bullet at (100, 14) flies 9 px a frame to the right for 20 frames:
     * at which frame does it first touch a rock, and which one? */
    failed = n != 1;
    if (kox_world_sweep(world, bullet_mask, 100, 14, 9, 0, 20, ROCK, &step, &hit)) {
        printf("the bullet hits sprite %d at step %d\n", hit, step);
        failed |= hit != ids[2] || step != 11;
    } else {
        failed = 1;
    }

    kox_world_free(world); /* the masks stay ours */
    ko_destroy_lumet_mask(rock_mask);
    ko_destroy_lumet_mask(bullet_mask);
    destroy_bitmap(rock);
    destroy_bitmap(bullet);
    return failed;
}
END_OF_MAIN()
