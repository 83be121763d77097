// The demo's spinning scene: a rock turns among ships, and its collisions
// follow the pixels that rotate_sprite draws.
#ifndef KOLUMET_DEMO_SPIN_H
#define KOLUMET_DEMO_SPIN_H

#include <string>

namespace demo {

// Spins the rock through a set of prebuilt turns for a few frames, prints
// which ships each turn hits, checks every answer against Allegro's own
// drawing of the frame, and draws the frames into a PNG at out with the
// mask's set bits over the drawn rock.  0 when every answer agrees, 1
// otherwise or when the picture cannot be written.
int run_spin(const std::string &out);

}  // namespace demo

#endif
