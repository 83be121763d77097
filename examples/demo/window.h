// The interactive mode: an Allegro window in which the user moves sprite 1.
#ifndef KOLUMET_DEMO_WINDOW_H
#define KOLUMET_DEMO_WINDOW_H

#include <string>

#include "scene.h"

namespace demo {

// Runs until Esc, or for 'frames' frames when frames > 0 and then saves the
// window's contents as a PNG at shot_path.  Allegro must have been installed
// with a real system driver.  Returns the process exit status.
int run_window(const Sprite &a, const Sprite &b, Point a_at, Point b_at, Point step,
               int frames, const std::string &shot_path);

}  // namespace demo

#endif
