// The interactive mode: an Allegro window in which the user moves sprite 1.
#ifndef KOLUMET_DEMO_WINDOW_H
#define KOLUMET_DEMO_WINDOW_H

#include <functional>
#include <string>

#include "scene.h"

namespace demo {

// Makes the two sprites; false on failure.
using SpriteMaker = std::function<bool(Sprite &a, Sprite &b)>;

// Runs until Esc, or for 'frames' frames when frames > 0 and then saves the
// window's contents as a PNG at shot_path.  Allegro must have been installed
// with a real system driver.  The sprites are made twice: once to size the
// window and again once it is open, because opening it sets the pixel format
// that true-colour bitmaps are drawn and read in.  Returns the exit status.
int run_window(const SpriteMaker &make, Point a_at, Point b_at, Point step, int frames,
               const std::string &shot_path);

}  // namespace demo

#endif
