// A spinning bar and a ship: the bar's collisions follow the pixels that
// rotate_sprite draws, from kolumet42.hpp.
#include <allegro.h>
#include <kolumet42.hpp>
#include <stdio.h>

int main() {
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    BITMAP *bar = create_bitmap_ex(8, 60, 6), *ship = create_bitmap_ex(8, 8, 8);
    BITMAP *screen_ = create_bitmap_ex(8, 200, 200);
    if (!bar || !ship || !screen_)
        return 1;
    clear_to_color(bar, 1);
    clear_to_color(ship, 2);
    const kolumet::mask bar_mask(bar), ship_mask(ship);

    // 64 turns, built once; each frame takes the nearest and draws with its
    // angle, so that the picture and the mask agree.
    const kolumet::rotations turns(bar_mask, 64);
    if (!turns)
        return 1;
    const int bar_x = 70, bar_y = 97, ship_x = 120, ship_y = 120;
    int hits = 0, wrong = 0;
    for (int frame = 0; frame < 40; ++frame) {
        const kolumet::rotations::turn t = turns.at(itofix(frame * 5) + 0x1234);
        const bool hit = ko_check_ppmask_collision(const_cast<LUMET_MASK *>(t.m),
                                                   ship_mask.get(), bar_x + t.offset.x,
                                                   bar_y + t.offset.y, ship_x, ship_y) != 0;

        // The same question asked of Allegro's own drawing.
        clear_to_color(screen_, 0);
        rotate_sprite(screen_, bar, bar_x, bar_y, t.angle);
        bool drawn = false;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                drawn = drawn || getpixel(screen_, ship_x + x, ship_y + y) != 0;
        hits += hit;
        wrong += hit != drawn;
    }
    printf("the bar hits the ship in %d of 40 frames; %d answers differ from the drawing\n",
           hits, wrong);
    destroy_bitmap(screen_);
    destroy_bitmap(ship);
    destroy_bitmap(bar);
    return wrong == 0 && hits > 0 ? 0 : 1;
}
END_OF_MAIN()
