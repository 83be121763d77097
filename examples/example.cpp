// A ball falls onto a ledge: kolumet42 from C++, with kolumet42.hpp.
#include <allegro.h>
#include <kolumet42.hpp>

#include <cstdio>

int main() {
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    std::printf("kolumet42 %s\n", kolumet::version());

    BITMAP *ball = create_bitmap_ex(8, 16, 16);
    BITMAP *ledge = create_bitmap_ex(8, 64, 8);
    if (!ball || !ledge)
        return 1;
    clear_to_color(ball, bitmap_mask_color(ball));
    circlefill(ball, 8, 8, 7, 1);
    clear_to_color(ledge, 1);

    // The masks free themselves; an empty one means the builder failed.
    kolumet::mask ball_mask(ball), ledge_mask(ledge);
    if (!ball_mask || !ledge_mask)
        return 1;

    bool failed = false;

    // The boxes overlap in the ball's corner, where the ball has no pixels.
    failed |= !kolumet::bb_collides(ball_mask, ledge_mask, -4, 26, 10, 40);
    failed |= kolumet::collides(ball_mask, ledge_mask, -4, 26, 10, 40);

    // Sunk 3 pixels into the ledge: 3 steps up push it out.
    std::optional<int> steps = kolumet::push_out(ball_mask, ledge_mask, 20, 27, 10, 40, 0, -1);
    if (steps)
        std::printf("sunk in: %d steps of (0, -1) push the ball out\n", *steps);
    failed |= steps != 3;

    // A step of (0, 0) cannot separate two sprites that collide.
    if (!kolumet::push_out(ball, ledge, 20, 27, 10, 40, 0, 0))
        std::printf("standing still: no number of steps separates them\n");
    else
        failed = true;

    destroy_bitmap(ball);
    destroy_bitmap(ledge);
    return failed ? 1 : 0;
}
END_OF_MAIN()
