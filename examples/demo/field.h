// The demo's scene of many sprites: an asteroid field with bullets, in a
// kolumet42x world, drawn with every colliding pair marked.
#ifndef KOLUMET_DEMO_FIELD_H
#define KOLUMET_DEMO_FIELD_H

#include <string>

namespace demo {

// Plays the field for a few frames, prints the pairs and the time of a frame
// with the world and with the brute-force loop, checks that both find the
// same pairs, and draws the last frame into a PNG at out.  0 when they
// agree, 1 otherwise or when the picture cannot be written.
int run_field(const std::string &out);

}  // namespace demo

#endif
