// Pictures of the answers: each placement drawn as a panel of enlarged
// pixels, the panels side by side on one canvas, saved as PNG.
#ifndef KOLUMET_DEMO_PICTURE_H
#define KOLUMET_DEMO_PICTURE_H

#include <string>
#include <vector>

#include "scene.h"

namespace demo {

// Where a panel looks and how large everything is drawn.
struct Layout {
    int scale = 3;            // canvas pixels per sprite pixel
    int view_x = 0, view_y = 0, view_w = 1, view_h = 1;  // world rectangle shown
    int panel_w = 0, panel_h = 0;  // one panel, caption included
    int cols = 1, rows = 1;
    int width = 0, height = 0;     // the whole canvas
    int band_y = 0, band_h = 0;    // the bullet scene's band, when there is one
};

// A view that holds every placement of the frames (and where the push-out
// would put sprite 1), at the largest scale up to max_scale that keeps a
// panel within max_panel_w x max_panel_h, on a canvas wide enough for the
// title and subtitle as render_picture draws them.
Layout plan_layout(const Sprite &a, const Sprite &b, const std::vector<Frame> &frames,
                   int cols, int max_scale, int max_panel_w, int max_panel_h,
                   const std::string &title = "", const std::string &subtitle = "");

// The built-in scenes' picture: its layout, title and subtitle.  The ship's
// frames are panels; the bullet scene is a band below them.
Layout plan_scene_picture(const Scene &scene, const std::vector<Frame> &frames,
                          const BulletScene &bullets, int depth, std::string &title,
                          std::string &subtitle);

// Draws the bullet scene into its band of a picture planned as above.
void draw_bullet_band(BITMAP *dst, const Layout &layout, const BulletScene &scene,
                      const std::vector<Shot> &shots);

// Draws one frame's panel with its top-left corner at (x, y) of a 32-bit
// bitmap.
void draw_panel(BITMAP *dst, int x, int y, const Layout &layout, const Sprite &a,
                const Sprite &b, const Frame &frame);

// The whole picture as a new 32-bit bitmap of layout.width x layout.height:
// title, panels, legend.  Null when out of memory.
BITMAP *render_picture(const Layout &layout, const Sprite &a, const Sprite &b,
                       const std::vector<Frame> &frames, const std::string &title,
                       const std::string &subtitle);

// Text in Allegro's built-in 8x8 font, enlarged by scale, with a shadow.
void draw_text(BITMAP *dst, int x, int y, const std::string &s, int rgb, int scale);
int text_width(const std::string &s, int scale);

// Writes bmp as a PNG at path through a temporary file in the same
// directory, so that path never holds a partly written picture.  On failure
// returns false and says why in error.
bool save_png_atomically(BITMAP *bmp, const std::string &path, std::string &error);

}  // namespace demo

#endif
