// The sweeps of the companion library with the way they are found made a
// choice, for the tests and benchmarks that hold the ways against each
// other; kox_first_contact_* are these with the library's choice.
#ifndef KOLUMET_COMPANION_MOTION_H
#define KOLUMET_COMPANION_MOTION_H

#include <allegro.h>

#include "amount.h"
#include "kolumet42.h"

namespace kolumet::companion {

int first_contact_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1, int x2,
                       int y2, int vx, int vy, int max_steps, int *step,
                       core::AmountMethod method);
int first_contact_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1, int x2, int y2,
                      int vx, int vy, int max_steps, int *step, core::AmountMethod method);

}  // namespace kolumet::companion

#endif
