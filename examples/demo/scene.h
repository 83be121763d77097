// The demo's world: two sprites, where they stand, and the questions asked
// of them.  Shared by the demo program and its tests.
#ifndef KOLUMET_DEMO_SCENE_H
#define KOLUMET_DEMO_SCENE_H

#include <allegro.h>

#include <memory>
#include <string>
#include <vector>

#include "kolumet42.hpp"

namespace demo {

struct Point {
    int x;
    int y;
    bool operator==(const Point &o) const { return x == o.x && y == o.y; }
};

struct BitmapDeleter {
    void operator()(BITMAP *b) const { destroy_bitmap(b); }
};

// A bitmap, the collision mask built from it, and the palette that shows an
// 8-bit bitmap's indices as colours.
struct Sprite {
    std::string name;
    std::unique_ptr<BITMAP, BitmapDeleter> bmp;
    kolumet::mask mask;
    PALETTE pal{};

    int w() const { return bmp->w; }
    int h() const { return bmp->h; }
    int depth() const { return bitmap_color_depth(bmp.get()); }
};

// Builds sprite.mask from sprite.bmp; false when the library returns null.
bool build_mask(Sprite &sprite);

// Every answer the demo shows for one placement.  Push-out counts are
// KO_NO_SEPARATION when the step is (0, 0) and the sprites collide.
struct Answers {
    int boxes;
    int pixels_bmp;
    int pixels_mask;
    int forward_bmp;   // steps of +step
    int forward_mask;
    int back_bmp;      // steps of -step
    int back_mask;
    bool operator==(const Answers &o) const;
};

// The answers as the library gives them.
Answers ask_library(const Sprite &a, const Sprite &b, Point pa, Point pb, Point step);

// The same answers worked out pixel by pixel with getpixel, with no help from
// the library: the yardstick the library's answers are held against.
Answers ask_reference(const Sprite &a, const Sprite &b, Point pa, Point pb, Point step);

// True when pixel (x, y) of b counts as solid in a test whose first bitmap is
// a: it differs from a's mask colour.
bool solid(const Sprite &a, const Sprite &b, int x, int y);

// One placement of the two sprites and what was answered about it.
struct Frame {
    std::string label;
    Point a_at;
    Point b_at;
    Point step;
    Answers answers;    // the library's
    bool agrees = true; // with the per-pixel reference
};

Frame make_frame(const std::string &label, const Sprite &a, const Sprite &b, Point a_at,
                 Point b_at, Point step);

// The built-in scene: a ship flies toward a rock with holes and thin spikes.
struct Scene {
    Sprite ship;
    Sprite rock;
    Point rock_at;
    Point step;               // the ship's motion per frame
    std::vector<Point> ship_at;  // one position per frame
};

constexpr int scene_depths[] = {8, 15, 16, 24, 32};
bool valid_scene_depth(int depth);

// Draws the scene's sprites at the given colour depth.  Allegro must be
// installed.  False when a bitmap or a mask cannot be made.
bool make_scene(int depth, Scene &scene);

// One frame per position of the ship, labelled 1, 2, ...
std::vector<Frame> scene_frames(const Scene &scene);

// The second scene: a bullet fast enough to pass a thin wall between two
// frames.  Each frame's move is swept in sub-steps with first_contact.
struct BulletScene {
    Sprite bullet;
    Sprite wall;
    Point wall_at;
    Point start;       // the bullet at frame 1
    Point velocity;    // per frame
    Point substep;     // velocity = substeps x substep
    int substeps;
    int frames;
};

bool make_bullet_scene(int depth, BulletScene &scene);

// One frame of the bullet: where it is, whether the test at that position
// hits, and where the sweep to the next frame first touches the wall.
struct Shot {
    std::string label;
    Point at;
    bool frame_hit = false;   // ko_check_ppmask_collision at 'at'
    int contact = -1;         // sub-step of the first contact, or -1
    Point contact_at{0, 0};   // the bullet there
    Point touch{0, 0};        // the first solid-on-solid pixel, world coordinates
    long long area = 0;       // solid-on-solid pixels there
    bool agrees = true;       // with the per-pixel reference
    bool operator==(const Shot &o) const;
};

// One shot per frame, answered by the library.
std::vector<Shot> bullet_shots(const BulletScene &scene);

// The same shot worked out pixel by pixel with getpixel.
Shot reference_shot(const BulletScene &scene, int frame);

}  // namespace demo

#endif
