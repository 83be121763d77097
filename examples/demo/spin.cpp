/*
 * Renders a turning rock among fixed ships as a grid of enlarged panels and tests the collision
 * answers against the drawing itself. Each frame asks for an angle, takes the prebuilt turn the
 * set offers, and uses that turn's angle for drawing and its mask for the collision calls. The
 * scratch bitmap holds the rock at world size; the panel is painted from it, and drawn_hit clears
 * and redraws it for every ship. A single disagreement makes the whole run return 1, though the
 * picture is still written.
 */
#include "spin.h"

#include <allegro.h>
#include <kolumet42.hpp>

#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "picture.h"

namespace demo {
namespace {

constexpr int kTurns = 64;         // prebuilt turns of the rock
constexpr int kFrames = 8;         // frames shown
// Scratch has this size too. The rock's diagonal is about 76 pixels, so it stays inside at any
// angle when turned about the middle.
constexpr int kView = 120;         // the world square each panel shows
constexpr int kZoom = 4;           // canvas pixels per world pixel
constexpr int kCaption = 22;

struct Ship {
    int x, y;
};

// A long rock with a notch, so that its turns reach different ships.
BITMAP *make_rock() {
    BITMAP *b = create_bitmap_ex(32, 70, 30);
    if (!b) return nullptr;
    clear_to_color(b, bitmap_mask_color(b));
    ellipsefill(b, 35, 15, 34, 13, makecol32(150, 128, 104));
    circlefill(b, 12, 9, 5, makecol32(118, 100, 82));
    // Painting with the mask colour after the body cuts the notch out; drawn before the ellipse,
    // it would be covered again.
    circlefill(b, 52, 17, 7, bitmap_mask_color(b));
    triangle(b, 30, 0, 42, 0, 36, 10, bitmap_mask_color(b));
    return b;
}

BITMAP *make_ship() {
    BITMAP *b = create_bitmap_ex(32, 12, 10);
    if (!b) return nullptr;
    clear_to_color(b, bitmap_mask_color(b));
    triangle(b, 0, 9, 11, 9, 5, 0, makecol32(120, 200, 255));
    return b;
}

// Whether a solid pixel of the rock as Allegro draws it at (rx, ry) with
// this angle lies on a solid pixel of the ship: the drawing, read back.
bool drawn_hit(BITMAP *scratch, BITMAP *rock, BITMAP *ship, int rx, int ry, fixed angle,
               const Ship &s) {
    const int clear = bitmap_mask_color(scratch);
    // rotate_sprite skips transparent pixels, so without this the rock from an earlier angle would
    // still show and count as a hit.
    clear_to_color(scratch, clear);
    rotate_sprite(scratch, rock, rx, ry, angle);
    for (int y = 0; y < ship->h; ++y)
        for (int x = 0; x < ship->w; ++x)
            if (getpixel(ship, x, y) != bitmap_mask_color(ship) &&
                getpixel(scratch, s.x + x, s.y + y) != clear)
                return true;
    return false;
}

void zoomed_pixel(BITMAP *dst, int ox, int oy, int x, int y, int rgb) {
    // rectfill includes both corners, hence the -1: with no offset, pixel (3,2) fills x 12 to 15
    // and y 8 to 11.
    rectfill(dst, ox + x * kZoom, oy + y * kZoom, ox + x * kZoom + kZoom - 1,
             oy + y * kZoom + kZoom - 1, rgb);
}

}  // namespace

int run_spin(const std::string &out) {
    BITMAP *rock = make_rock(), *ship = make_ship();
    BITMAP *scratch = create_bitmap_ex(32, kView, kView);
    if (!rock || !ship || !scratch) {
        fprintf(stderr, "kolumet-demo: out of memory for the spinning rock\n");
        return 1;
    }
    const kolumet::mask rock_mask(rock), ship_mask(ship);
    const kolumet::rotations turns(rock_mask, kTurns);
    if (!rock_mask || !ship_mask || !turns) {
        fprintf(stderr, "kolumet-demo: out of memory for the spinning rock\n");
        return 1;
    }
    // The rock turns about the middle of the view; the ships wait around it.
    const int rx = kView / 2 - rock->w / 2, ry = kView / 2 - rock->h / 2;
    // Top left corners in view coordinates. Ships must lie wholly inside the view, since drawn_hit
    // reads scratch at their pixels and getpixel gives -1 outside it, which would pass for rock.
    const std::vector<Ship> ships = {{22, 50}, {86, 58}, {54, 16}, {56, 94}, {28, 88}, {84, 24}};

    // Rounds up, so a partly filled last row still gets space: (8 + 3) / 4 is 2 rows.
    const int cols = 4, rows = (kFrames + cols - 1) / cols;
    const int panel = kView * kZoom, top = 44;
    BITMAP *canvas = create_bitmap_ex(32, cols * (panel + 8) + 8,
                                      top + rows * (panel + kCaption + 8));
    if (!canvas) {
        fprintf(stderr, "kolumet-demo: out of memory for the picture\n");
        return 1;
    }
    clear_to_color(canvas, makecol32(12, 14, 28));
    draw_text(canvas, 8, 6,
              "kolumet42x: a spinning rock; cyan dots: its turned mask, red: ships it hits", 
              makecol32(230, 230, 230), 2);
    draw_text(canvas, 8, 26, "every answer checked against rotate_sprite's own drawing",
              makecol32(160, 160, 170), 1);

    printf("A rock spins among %zu ships through %d prebuilt turns (kolumet::rotations)\n",
           ships.size(), kTurns);
    int status = 0;
    for (int f = 0; f < kFrames; ++f) {
        // A game's angle, which is seldom one of the turns: the set gives the
        // nearest, and the rock is drawn with that one.
        const fixed wanted = itofix(f * 21) + 0x3A00;
        const kolumet::rotations::turn t = turns.at(wanted);
        // A turned mask has its own size, so its corner is not the sprite's. The offset leads from
        // the place given to rotate_sprite to the mask's corner.
        const int mx = rx + t.offset.x, my = ry + t.offset.y;

        const int ox = 8 + (f % cols) * (panel + 8), oy = top + (f / cols) * (panel + kCaption + 8);
        rectfill(canvas, ox, oy, ox + panel - 1, oy + panel - 1, makecol32(24, 28, 48));
        // Shares the canvas's pixels, so what is drawn here lands in the picture, with coordinates
        // starting at the panel's corner and clipped to it.
        BITMAP *frame = create_sub_bitmap(canvas, ox, oy, panel, panel);
        clear_to_color(scratch, bitmap_mask_color(scratch));
        rotate_sprite(scratch, rock, rx, ry, t.angle);
        for (int y = 0; y < kView; ++y)
            for (int x = 0; x < kView; ++x) {
                const int c = getpixel(scratch, x, y);
                if (c != bitmap_mask_color(scratch)) zoomed_pixel(frame, 0, 0, x, y, c);
            }

        std::string hits;
        for (size_t i = 0; i < ships.size(); ++i) {
            const Ship &s = ships[i];
            const bool hit = ko_check_ppmask_collision(const_cast<LUMET_MASK *>(t.m),
                                                       ship_mask.get(), mx, my, s.x, s.y) != 0;
            // Compares with the same turn's angle, not the wanted one; the mask belongs to that
            // turn and would differ from a drawing at another angle. Status is not set back by
            // later matches.
            if (hit != drawn_hit(scratch, rock, ship, rx, ry, t.angle, s)) status = 1;
            for (int y = 0; y < ship->h; ++y)
                for (int x = 0; x < ship->w; ++x)
                    if (getpixel(ship, x, y) != bitmap_mask_color(ship)) {
                        // World position minus the mask's corner gives the mask's own pixel.
                        // Shared pixels come out red, the rest of a hit ship pale red, and a
                        // missed ship keeps its colour.
                        const bool on_rock = kox_solid_at(t.m, s.x + x - mx, s.y + y - my);
                        zoomed_pixel(frame, 0, 0, s.x + x, s.y + y,
                                     on_rock ? makecol32(255, 50, 40)
                                     : hit   ? makecol32(255, 150, 140)
                                             : getpixel(ship, x, y));
                    }
            if (hit) hits += (hits.empty() ? "" : ", ") + std::to_string(i + 1);
        }
        // The mask's set bits, a dot in the middle of each drawn pixel.
        for (int y = 0; y < t.m->h; ++y)
            for (int x = 0; x < t.m->w; ++x)
                if (kox_solid_at(t.m, x, y))
                    rectfill(frame, (mx + x) * kZoom + 1, (my + y) * kZoom + 1,
                             (mx + x) * kZoom + 2, (my + y) * kZoom + 2, makecol32(0, 255, 230));
        // Frees only the view, not the canvas's pixels, and must happen before the canvas itself
        // is destroyed.
        destroy_bitmap(frame);

        char caption[96];
        snprintf(caption, sizeof caption, "angle %.2f -> turn %.2f: hits %s", fixtof(wanted),
                 fixtof(t.angle), hits.empty() ? "none" : hits.c_str());
        draw_text(canvas, ox, oy + panel + 6, caption, makecol32(220, 220, 220), 1);
        printf("  frame %d: angle %6.2f, drawn with turn %6.2f, mask %dx%d at (%d, %d): hits "
               "ship %s\n",
               f + 1, fixtof(wanted), fixtof(t.angle), t.m->w, t.m->h, t.offset.x, t.offset.y,
               hits.empty() ? "none" : hits.c_str());
    }
    printf(status ? "Some answers differ from the drawing.\n"
                  : "Every answer agrees with rotate_sprite's drawing.\n");

    std::string error;
    // A failed save also gives status 1, but comes after the verdict is printed, so that line
    // speaks of the collision answers alone.
    if (!save_png_atomically(canvas, out, error)) {
        fprintf(stderr, "kolumet-demo: %s\n", error.c_str());
        status = 1;
    } else {
        printf("Picture: %s\n", out.c_str());
    }
    destroy_bitmap(canvas);
    destroy_bitmap(scratch);
    destroy_bitmap(ship);
    destroy_bitmap(rock);
    return status;
}

}  // namespace demo
