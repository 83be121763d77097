// A lander over ground that gets a crater: masks that follow drawing,
// flipped and alpha masks, with kolumet42.hpp.
#include <allegro.h>
#include <kolumet42.hpp>

#include <cstdio>

int main() {
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    // Solid ground at (0, 100); a 32-bit lander, opaque where it is drawn.
    BITMAP *ground = create_bitmap_ex(8, 200, 50);
    BITMAP *lander = create_bitmap_ex(32, 16, 8);
    if (!ground || !lander)
        return 1;
    clear_to_color(ground, 1);
    clear_to_color(lander, makeacol32(0, 0, 0, 0));
    rectfill(lander, 2, 0, 15, 5, makeacol32(200, 200, 200, 255));  // body
    rectfill(lander, 0, 6, 3, 7, makeacol32(90, 90, 90, 255));      // a leg on the left

    kolumet::mask ground_mask(ground);
    kolumet::mask lander_mask = kolumet::mask::from_alpha(lander);  // alpha above 127
    kolumet::mask facing_left = lander_mask.flipped(kolumet::flip::h);
    if (!ground_mask || !lander_mask || !facing_left)
        return 1;

    // A crater: draw it, then re-read only that rectangle into the mask.
    circlefill(ground, 100, 0, 20, bitmap_mask_color(ground));
    ground_mask.refresh(ground, 80, 0, 41, 21);

    // Falling 1 px a step from (92, 60), flipped: when does it touch, where?
    const std::optional<int> k =
        kolumet::first_contact(facing_left, ground_mask, 92, 60, 0, 100, 0, 1, 100);
    if (!k)
        return 1;
    const int y = 60 + *k;
    const std::optional<kolumet::point> touch =
        kolumet::overlap_point(facing_left, ground_mask, 92, y, 0, 100);
    std::printf("touches down after %d px, first at lander pixel (%d, %d)\n", *k,
                touch ? touch->x : -1, touch ? touch->y : -1);

    // The crater let it fall past the ground's top edge, and the leg, now on
    // the right, lands first.
    bool failed = *k <= 100 - 60 - 8 || !touch || touch->x < 12;
    failed |= kolumet::collides(facing_left, ground_mask, 92, y - 1, 0, 100);

    // Pushed out the shortest way among up and sideways.
    const kolumet::separation out =
        kolumet::separate(facing_left, ground_mask, 92, y, 0, 100, {{0, -1}, {1, 0}, {-1, 0}});
    std::printf("out: %d step(s) of (%d, %d)\n", out.steps, out.vx, out.vy);
    failed |= out.vx != 0 || out.vy != -1 || out.steps != 1;

    destroy_bitmap(ground);
    destroy_bitmap(lander);
    return failed ? 1 : 0;
}
END_OF_MAIN()
