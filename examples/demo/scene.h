// The demo's world: two sprites, where they stand, and the questions asked
// of them.  Shared by the demo program and its tests.
#ifndef KOLUMET_DEMO_SCENE_H
#define KOLUMET_DEMO_SCENE_H

#include <allegro.h>

#include <memory>
#include <string>
#include <vector>

#include "kolumet42.h"

namespace demo {

struct Point {
    int x;
    int y;
    bool operator==(const Point &o) const { return x == o.x && y == o.y; }
};

struct BitmapDeleter {
    void operator()(BITMAP *b) const { destroy_bitmap(b); }
};
struct MaskDeleter {
    void operator()(LUMET_MASK *m) const { ko_destroy_lumet_mask(m); }
};

// A bitmap, the collision mask built from it, and the palette that shows an
// 8-bit bitmap's indices as colours.
struct Sprite {
    std::string name;
    std::unique_ptr<BITMAP, BitmapDeleter> bmp;
    std::unique_ptr<LUMET_MASK, MaskDeleter> mask;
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

}  // namespace demo

#endif
