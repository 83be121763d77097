/*
 * Opens a window in which sprite 1 is moved around a fixed sprite 2, and redraws a panel of
 * collision answers each frame. The layout is planned once, before the window exists, and then
 * fixes the window size, the mouse mapping and the limits of movement. Each pass turns input into
 * a position and a step, asks the library and a reference the same question, and draws the result
 * off screen before showing it.
 */
#include "window.h"

#include <stdio.h>

#include <algorithm>

#include "picture.h"
#include "table.h"

namespace demo {
namespace {

int sign(int v) { return (v > 0) - (v < 0); }

constexpr int hint_h = 24;

}  // namespace

int run_window(const SpriteMaker &make, Point a_at, Point b_at, Point step, int frames,
               const std::string &shot_path) {
    Sprite a, b;
    if (!make(a, b)) return 1;

    // A view that leaves room to fly all the way round sprite 2.
    Frame f;
    f.step = step;
    f.b_at = b_at;
    f.answers = Answers{};
    std::vector<Frame> corners(2, f);
    // The two extreme positions leave an 8 pixel gap diagonally: with sprite 2 at (100, 100) and a
    // 16 x 16 sprite 1, this one is (76, 76).
    corners[0].a_at = Point{b_at.x - a.w() - 8, b_at.y - a.h() - 8};
    corners[1].a_at = Point{b_at.x + b.w() + 8, b_at.y + b.h() + 8};
    const Layout l = plan_layout(a, b, corners, 1, 4, 960, 720);

    set_window_title("kolumet-demo");
    const int desktop = desktop_color_depth();
    // Allegro reports a desktop depth of 0 when it cannot tell, hence the fallback.
    set_color_depth(desktop ? desktop : 32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, l.panel_w, l.panel_h + hint_h, 0, 0) != 0) {
        fprintf(stderr, "kolumet-demo: cannot open a window (is DISPLAY set?): %s\n",
                allegro_error);
        return 1;
    }
    if (!make(a, b)) return 1;
    if (install_keyboard() != 0 || install_mouse() < 0) {
        fprintf(stderr, "kolumet-demo: no keyboard or mouse: %s\n", allegro_error);
        return 1;
    }
    show_mouse(nullptr);
    BITMAP *buffer = create_bitmap_ex(32, SCREEN_W, SCREEN_H);
    if (!buffer) {
        fprintf(stderr, "kolumet-demo: out of memory\n");
        return 1;
    }

    // Undoes the panel's centring and scale, then centres the sprite on the pointer. With panel_w
    // 400, view_w 80 and scale 4, ox is 40, so mx 200 is 40 pixels into the view.
    auto world_of_mouse = [&](int mx, int my) {
        const int ox = (l.panel_w - l.view_w * l.scale) / 2;
        return Point{l.view_x + (mx - ox) / l.scale - a.w() / 2,
                     l.view_y + my / l.scale - a.h() / 2};
    };
    int last_mx = mouse_x, last_my = mouse_y;
    int status = 0;
    for (int n = 1;; ++n) {
        if (keyboard_needs_poll()) poll_keyboard();
        if (mouse_needs_poll()) poll_mouse();
        if (key[KEY_ESC]) break;

        const int speed = (key_shifts & KB_SHIFT_FLAG) ? 4 : 1;
        const int dx = (key[KEY_RIGHT] - key[KEY_LEFT]) * speed;
        const int dy = (key[KEY_DOWN] - key[KEY_UP]) * speed;
        Point target{a_at.x + dx, a_at.y + dy};
        // Only a mouse that has moved overrides the arrows; a resting one would otherwise pin the
        // sprite.
        if (mouse_x != last_mx || mouse_y != last_my) {
            target = world_of_mouse(mouse_x, mouse_y);
            last_mx = mouse_x, last_my = mouse_y;
        }
        // Keeps the sprite's middle within the view, so up to about half of it may hang over an
        // edge.
        target.x = std::clamp(target.x, l.view_x - a.w() / 2, l.view_x + l.view_w - a.w() / 2);
        target.y = std::clamp(target.y, l.view_y - a.h() / 2, l.view_y + l.view_h - a.h() / 2);
        // An unmoved sprite keeps its previous step, as the signs would give (0, 0). Going from
        // (50, 40) to (47, 40) gives (-1, 0).
        if (!(target == a_at)) {
            // Pushing back goes against the way the sprite last moved.
            step = Point{sign(target.x - a_at.x), sign(target.y - a_at.y)};
            a_at = target;
        }

        f.label = "live";
        f.a_at = a_at;
        f.step = step;
        f.answers = ask_library(a, b, a_at, b_at, step);
        f.agrees = f.answers == ask_reference(a, b, a_at, b_at, step);

        clear_to_color(buffer, makecol32(7, 10, 24));
        draw_panel(buffer, 0, 0, l, a, b, f);
        draw_text(buffer, 8, l.panel_h + 8, "arrows or mouse move the " + a.name +
                  " (shift: faster), Esc quits", 0x8395a7, 1);
        blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);

        if (frames > 0 && n >= frames) {
            BITMAP *shot = create_bitmap_ex(32, SCREEN_W, SCREEN_H);
            // This message stands when the bitmap cannot be created, as the save is then skipped.
            std::string error = "out of memory";
            bool saved = false;
            if (shot) {
                blit(screen, shot, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
                saved = save_png_atomically(shot, shot_path, error);
                destroy_bitmap(shot);
            }
            print_table_header(stdout, a.name, b.name, step);
            print_table_row(stdout, f);
            printf("\n");
            if (saved) {
                printf("Screenshot: %s (%d x %d)\n", shot_path.c_str(), SCREEN_W, SCREEN_H);
            } else {
                fprintf(stderr, "kolumet-demo: cannot write '%s': %s\n", shot_path.c_str(),
                        error.c_str());
                status = 1;
            }
            // Only the last frame's agreement counts; leaving with Esc returns 0.
            if (!f.agrees) status = 1;
            break;
        }
        rest(16);
    }
    destroy_bitmap(buffer);
    return status;
}

}  // namespace demo
