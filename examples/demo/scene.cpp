/*
 * Draws the demo's two scenes in memory and answers the same collision questions twice, once
 * through the library and once by walking over pixels. The scene makers come first and keep a
 * fixed order: create a bitmap, draw on it, then build its mask. Ship placements then go through
 * make_frame and bullet frames through bullet_shots; both store the library's answers with a flag
 * that says whether the reference gave the same. The reference rests on solid and ref_pixels,
 * which read the bitmaps and leave the masks alone.
 */
#include "scene.h"

#include <math.h>

namespace demo {

bool Answers::operator==(const Answers &o) const {
    return boxes == o.boxes && pixels_bmp == o.pixels_bmp && pixels_mask == o.pixels_mask &&
           forward_bmp == o.forward_bmp && forward_mask == o.forward_mask &&
           back_bmp == o.back_bmp && back_mask == o.back_mask;
}

bool build_mask(Sprite &sprite) {
    sprite.mask = kolumet::mask(sprite.bmp.get());
    return static_cast<bool>(sprite.mask);
}

Answers ask_library(const Sprite &a, const Sprite &b, Point pa, Point pb, Point v) {
    BITMAP *ba = a.bmp.get(), *bb = b.bmp.get();
    LUMET_MASK *ma = a.mask.get(), *mb = b.mask.get();
    Answers r;
    r.boxes = ko_check_bb_collision_bmp(ba, bb, pa.x, pa.y, pb.x, pb.y);
    r.pixels_bmp = ko_check_pp_collision(ba, bb, pa.x, pa.y, pb.x, pb.y);
    r.pixels_mask = ko_check_ppmask_collision(ma, mb, pa.x, pa.y, pb.x, pb.y);
    r.forward_bmp = ko_check_pp_collision_amount(ba, bb, pa.x, pa.y, pb.x, pb.y, v.x, v.y);
    r.forward_mask =
        ko_check_ppmask_collision_amount(ma, mb, pa.x, pa.y, pb.x, pb.y, v.x, v.y);
    r.back_bmp = ko_check_pp_collision_amount(ba, bb, pa.x, pa.y, pb.x, pb.y, -v.x, -v.y);
    r.back_mask =
        ko_check_ppmask_collision_amount(ma, mb, pa.x, pa.y, pb.x, pb.y, -v.x, -v.y);
    return r;
}

// Callers check the range first: getpixel returns -1 outside a bitmap, which differs from the mask
// colour and would count as solid.
bool solid(const Sprite &a, const Sprite &b, int x, int y) {
    return getpixel(b.bmp.get(), x, y) != bitmap_mask_color(a.bmp.get());
}

namespace {

bool ref_boxes(const Sprite &a, const Sprite &b, Point pa, Point pb) {
    // Strict comparisons make boxes that only share an edge count as apart. In the first ship
    // frame the ship ends at 16 + 44 = 60 and the rock starts at 60, so 60 < 60 is false.
    return pa.x < pb.x + b.w() && pb.x < pa.x + a.w() && pa.y < pb.y + b.h() &&
           pb.y < pa.y + a.h();
}

// Every world pixel both sprites cover, one at a time.
bool ref_pixels(const Sprite &a, const Sprite &b, Point pa, Point pb) {
    for (int y = 0; y < a.h(); ++y) {
        for (int x = 0; x < a.w(); ++x) {
            // Goes from a's own pixel to the world, then to b's own pixel. With the ship at
            // (37,48) and the rock at (60,12), ship pixel (23,0) is rock pixel (0,36), while
            // (22,0) gives bx = -1 and is skipped.
            const int bx = pa.x + x - pb.x, by = pa.y + y - pb.y;
            if (bx < 0 || by < 0 || bx >= b.w() || by >= b.h()) continue;
            if (solid(a, a, x, y) && solid(a, b, bx, by)) return true;
        }
    }
    return false;
}

// Counts the whole steps a must move, with b fixed, until no solid pixels meet: 0 when they are
// already apart. The first clear position ends the search, even if a further step would collide
// again.
int ref_amount(const Sprite &a, const Sprite &b, Point pa, Point pb, Point v) {
    if (!ref_pixels(a, b, pa, pb)) return 0;
    // Must come before the loop: a zero step leaves a where it is, and the loop would not end.
    if (v.x == 0 && v.y == 0) return KO_NO_SEPARATION;
    int k = 1;
    while (ref_pixels(a, b, Point{pa.x + k * v.x, pa.y + k * v.y}, pb)) ++k;
    return k;
}

}  // namespace

Answers ask_reference(const Sprite &a, const Sprite &b, Point pa, Point pb, Point v) {
    Answers r;
    r.boxes = ref_boxes(a, b, pa, pb);
    // One pixel walk fills both the bitmap and the mask field, so the library agrees only if its
    // two kinds of test also agree with each other.
    r.pixels_bmp = r.pixels_mask = ref_pixels(a, b, pa, pb);
    r.forward_bmp = r.forward_mask = ref_amount(a, b, pa, pb, v);
    r.back_bmp = r.back_mask = ref_amount(a, b, pa, pb, Point{-v.x, -v.y});
    return r;
}

Frame make_frame(const std::string &label, const Sprite &a, const Sprite &b, Point pa,
                 Point pb, Point step) {
    Frame f;
    f.label = label;
    f.a_at = pa;
    f.b_at = pb;
    f.step = step;
    f.answers = ask_library(a, b, pa, pb, step);
    f.agrees = f.answers == ask_reference(a, b, pa, pb, step);
    return f;
}

std::vector<Frame> scene_frames(const Scene &sc) {
    std::vector<Frame> frames;
    for (size_t i = 0; i < sc.ship_at.size(); ++i)
        frames.push_back(make_frame(std::to_string(i + 1), sc.ship, sc.rock, sc.ship_at[i],
                                    sc.rock_at, sc.step));
    return frames;
}

bool valid_scene_depth(int depth) {
    for (int d : scene_depths)
        if (d == depth) return true;
    return false;
}

namespace {

// The scene's colours.  At depth 8 a colour's index is its pixel value; index
// 0 is the mask colour there, so it is left unused.  None of them is the
// magenta that serves as mask colour at the other depths.
enum Ink {
    INK_NONE,
    HULL, HULL_DARK, HULL_LIGHT, WING, COCKPIT, COCKPIT_SHINE, FLAME, FLAME_CORE,
    ROCK, ROCK_DARK, ROCK_LIGHT, CRATER, SPIKE, SPIKE_TIP,
    BRASS, BRASS_LIGHT, BRICK, BRICK_DARK,
    INK_COUNT
};

// Rows follow the order of Ink. A row forgotten in the middle still compiles: later inks shift by
// one colour and the last becomes all zeros.
constexpr unsigned char ink_rgb[INK_COUNT][3] = {
    {0, 0, 0},
    {196, 204, 220}, {104, 112, 136}, {240, 244, 252}, {60, 120, 210},
    {40, 220, 250}, {200, 250, 255}, {255, 140, 30}, {255, 236, 120},
    {150, 118, 92}, {96, 72, 58}, {198, 168, 136}, {72, 54, 44},
    {150, 230, 210}, {230, 255, 248},
    {222, 170, 60}, {255, 226, 140}, {170, 84, 70}, {112, 52, 46},
};

struct Pen {
    int depth;
    int operator()(Ink ink) const {
        // At this depth makecol_depth would look for a near match in the current palette, and the
        // pixels would depend on which palette is set.
        if (depth == 8) return ink;
        return makecol_depth(depth, ink_rgb[ink][0], ink_rgb[ink][1], ink_rgb[ink][2]);
    }
};

bool new_sprite(Sprite &s, const char *name, int depth, int w, int h) {
    s.name = name;
    s.bmp.reset(create_bitmap_ex(depth, w, h));
    if (!s.bmp) return false;
    // A new bitmap's contents are undefined. Filling it before any drawing makes every pixel left
    // untouched transparent.
    clear_to_color(s.bmp.get(), bitmap_mask_color(s.bmp.get()));
    // Allegro palette entries run from 0 to 63, hence the shift by two: 196 becomes 49. Entry i
    // must show ink i, because Pen uses the ink as the pixel value at depth 8.
    for (int i = 0; i < INK_COUNT; ++i) {
        s.pal[i].r = static_cast<unsigned char>(ink_rgb[i][0] >> 2);
        s.pal[i].g = static_cast<unsigned char>(ink_rgb[i][1] >> 2);
        s.pal[i].b = static_cast<unsigned char>(ink_rgb[i][2] >> 2);
    }
    return true;
}

// 44 x 26, nose to the right: wider than one 32-pixel mask word.
void draw_ship(BITMAP *b, Pen pen) {
    const int top_wing[] = {10, 9, 24, 9, 8, 1, 3, 1};
    const int low_wing[] = {10, 16, 24, 16, 8, 24, 3, 24};
    polygon(b, 4, top_wing, pen(WING));
    polygon(b, 4, low_wing, pen(WING));
    line(b, 3, 1, 8, 1, pen(HULL_LIGHT));
    line(b, 3, 24, 8, 24, pen(HULL_LIGHT));
    const int hull[] = {5, 9, 30, 9, 43, 12, 43, 13, 30, 16, 5, 16};
    polygon(b, 6, hull, pen(HULL));
    line(b, 6, 9, 30, 9, pen(HULL_LIGHT));
    line(b, 6, 16, 30, 16, pen(HULL_DARK));
    line(b, 31, 15, 42, 13, pen(HULL_DARK));
    rectfill(b, 12, 12, 20, 13, pen(HULL_DARK));
    ellipsefill(b, 32, 12, 5, 2, pen(COCKPIT));
    putpixel(b, 30, 11, pen(COCKPIT_SHINE));
    putpixel(b, 31, 11, pen(COCKPIT_SHINE));
    const int flame[] = {4, 10, 4, 15, 0, 12, 0, 13};
    polygon(b, 4, flame, pen(FLAME));
    line(b, 2, 12, 4, 12, pen(FLAME_CORE));
    line(b, 2, 13, 4, 13, pen(FLAME_CORE));
}

// 72 x 72: a lumpy body with three holes and crystal spikes that reach out
// toward the corners, so the bitmap's rectangle is mostly empty.
void draw_rock(BITMAP *b, Pen pen) {
    const int cx = 36, cy = 36;
    static const double spike_deg[] = {20, 64, 98, 176, 212, 250, 296, 338};
    static const int spike_len[] = {34, 33, 34, 30, 35, 33, 35, 31};
    // Screen y grows downward, so the sine is subtracted: the first spike, 20 degrees and 34 long,
    // ends at (68,24).
    for (int i = 0; i < 8; ++i) {
        const double a = spike_deg[i] * M_PI / 180.0;
        const int ex = cx + static_cast<int>(lround(cos(a) * spike_len[i]));
        const int ey = cy - static_cast<int>(lround(sin(a) * spike_len[i]));
        line(b, cx, cy, ex, ey, pen(SPIKE));
        if (i % 2 == 0) line(b, cx + 1, cy, ex + 1, ey, pen(SPIKE));
        putpixel(b, ex, ey, pen(SPIKE_TIP));
    }
    // The body is drawn over the spikes and hides their inner ends, so only the outer parts stay
    // thin.
    circlefill(b, cx, cy, 19, pen(ROCK_DARK));
    circlefill(b, cx - 1, cy - 1, 18, pen(ROCK));
    circlefill(b, cx - 12, cy + 9, 8, pen(ROCK_DARK));
    circlefill(b, cx - 13, cy + 8, 7, pen(ROCK));
    circlefill(b, cx + 11, cy - 12, 9, pen(ROCK_DARK));
    circlefill(b, cx + 10, cy - 13, 8, pen(ROCK));
    circlefill(b, cx - 6, cy - 8, 6, pen(ROCK_LIGHT));
    circlefill(b, cx - 5, cy - 7, 5, pen(ROCK));
    circlefill(b, cx + 8, cy + 10, 4, pen(CRATER));
    circlefill(b, cx - 14, cy - 4, 2, pen(CRATER));
    // Holes straight through: mask colour inside the body.
    const int none = bitmap_mask_color(b);
    circlefill(b, cx + 2, cy + 1, 5, none);
    circlefill(b, cx - 12, cy + 9, 3, none);
    circlefill(b, cx + 12, cy - 12, 2, none);
    circle(b, cx + 2, cy + 1, 6, pen(ROCK_DARK));
}

// 12 x 5, nose to the right: a blunt three-pixel tip.
void draw_bullet(BITMAP *b, Pen pen) {
    static const char *const rows[] = {
        "..#######...",
        ".##########.",
        "############",
        ".##########.",
        "..#######...",
    };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 12; ++x)
            if (rows[y][x] == '#')
                putpixel(b, x, y, pen(y == 1 && x > 2 ? BRASS_LIGHT : BRASS));
}

// 6 x 40 bricks with a rough face on the side the bullet comes from: some
// rows start a pixel or two in.
void draw_wall(BITMAP *b, Pen pen) {
    for (int y = 0; y < b->h; ++y) {
        // The first test wins. Row 1 gives 10 % 5 == 0 and starts two pixels in; row 3 gives 9 % 4
        // == 1 and starts one in; row 11 meets both tests and gets two.
        const int in = (y * 7 + 3) % 5 == 0 ? 2 : (y * 3) % 4 == 1 ? 1 : 0;
        for (int x = in; x < b->w; ++x)
            putpixel(b, x, y, pen(y % 5 == 4 || (x + (y / 5) * 3) % 6 == 0 ? BRICK_DARK : BRICK));
    }
}

}  // namespace

bool make_bullet_scene(int depth, BulletScene &scene) {
    const Pen pen{depth};
    if (!new_sprite(scene.bullet, "bullet", depth, 12, 5)) return false;
    draw_bullet(scene.bullet.bmp.get(), pen);
    if (!new_sprite(scene.wall, "wall", depth, 6, 40)) return false;
    draw_wall(scene.wall.bmp.get(), pen);
    if (!build_mask(scene.bullet) || !build_mask(scene.wall)) return false;
    scene.wall_at = Point{150, 10};
    scene.start = Point{8, 30};
    // One frame's move is longer than bullet and wall together (12 + 6), so the bullet stands at x
    // = 128, then at 168, while the wall covers 150 to 155. The sub-steps must add up to this
    // move, 10 x 4 = 40, or the sweep would leave a gap or run into the next frame's.
    scene.velocity = Point{40, 0};
    scene.substep = Point{4, 0};
    scene.substeps = 10;
    scene.frames = 6;
    return true;
}

// Labels and agrees flags are left out, and the contact details count only when there was a
// contact.
bool Shot::operator==(const Shot &o) const {
    return at == o.at && frame_hit == o.frame_hit && contact == o.contact &&
           (contact < 0 || (contact_at == o.contact_at && touch == o.touch && area == o.area));
}

namespace {

Point shot_at(const BulletScene &sc, int frame) {
    return Point{sc.start.x + frame * sc.velocity.x, sc.start.y + frame * sc.velocity.y};
}

Point sub_at(const BulletScene &sc, Point at, int k) {
    return Point{at.x + k * sc.substep.x, at.y + k * sc.substep.y};
}

}  // namespace

// The sweep of a frame covers the sub-steps 0 to substeps - 1: sub-step
// 'substeps' is the next frame's position, swept by the next frame.
std::vector<Shot> bullet_shots(const BulletScene &sc) {
    const kolumet::mask &mb = sc.bullet.mask, &mw = sc.wall.mask;
    const Point w = sc.wall_at;
    std::vector<Shot> shots;
    for (int f = 0; f < sc.frames; ++f) {
        Shot s;
        s.label = std::to_string(f + 1);
        s.at = shot_at(sc, f);
        s.frame_hit = kolumet::collides(mb, mw, s.at.x, s.at.y, w.x, w.y);
        // Contact at sub-step 0 is a value too, so the test below asks for presence, not for
        // non-zero. In the fourth shot sub-step 3 puts the bullet at x 140 to 151, the first to
        // reach the wall.
        const std::optional<int> k = kolumet::first_contact(
            mb, mw, s.at.x, s.at.y, w.x, w.y, sc.substep.x, sc.substep.y, sc.substeps - 1);
        if (k) {
            s.contact = *k;
            s.contact_at = sub_at(sc, s.at, *k);
            const Point c = s.contact_at;
            const std::optional<kolumet::point> p =
                kolumet::overlap_point(mb, mw, c.x, c.y, w.x, w.y);
            // The point is in the bullet's own coordinates, so the bullet's corner is added:
            // (10,2) and (140,30) make (150,32).
            if (p)
                s.touch = Point{c.x + p->x, c.y + p->y};
            s.area = kolumet::overlap_area(mb, mw, c.x, c.y, w.x, w.y);
        }
        s.agrees = s == reference_shot(sc, f);
        shots.push_back(s);
    }
    return shots;
}

Shot reference_shot(const BulletScene &sc, int f) {
    const Sprite &a = sc.bullet, &b = sc.wall;
    Shot s;
    s.label = std::to_string(f + 1);
    s.at = shot_at(sc, f);
    s.frame_hit = ref_pixels(a, b, s.at, sc.wall_at);
    for (int k = 0; k < sc.substeps && s.contact < 0; ++k) {
        const Point c = sub_at(sc, s.at, k);
        if (!ref_pixels(a, b, c, sc.wall_at)) continue;
        s.contact = k;
        s.contact_at = c;
        bool first = true;
        for (int y = 0; y < a.h(); ++y)
            for (int x = 0; x < a.w(); ++x) {
                const int bx = c.x + x - sc.wall_at.x, by = c.y + y - sc.wall_at.y;
                if (bx < 0 || by < 0 || bx >= b.w() || by >= b.h()) continue;
                if (!solid(a, a, x, y) || !solid(a, b, bx, by)) continue;
                // Pixels are visited row by row from the top, left to right, so the library's
                // touch point must be the first in this order to agree.
                if (first) s.touch = Point{c.x + x, c.y + y};
                first = false;
                ++s.area;
            }
    }
    return s;
}

bool make_scene(int depth, Scene &scene) {
    const Pen pen{depth};
    if (!new_sprite(scene.ship, "ship", depth, 44, 26)) return false;
    draw_ship(scene.ship.bmp.get(), pen);
    if (!new_sprite(scene.rock, "rock", depth, 72, 72)) return false;
    draw_rock(scene.rock.bmp.get(), pen);
    if (!build_mask(scene.ship) || !build_mask(scene.rock)) return false;

    scene.rock_at = Point{60, 12};
    scene.step = Point{7, 2};
    const Point start{16, 42};
    // Emptied first, so that a second call on the same scene does not add to the old positions.
    scene.ship_at.clear();
    for (int i = 0; i < 6; ++i)
        scene.ship_at.push_back(Point{start.x + i * scene.step.x, start.y + i * scene.step.y});
    return true;
}

}  // namespace demo
