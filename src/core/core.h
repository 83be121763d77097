// The core collision routines.  The export layer forwards each ko_ function
// to the routine of the same name here; the tests call them directly.
#ifndef KOLUMET_CORE_CORE_H
#define KOLUMET_CORE_CORE_H

#include <allegro.h>

#include "kolumet42.h"

namespace kolumet::core {

// The instruction sets the scans have kernels for.  The library picks the
// best one the CPU has (dispatch.h); the overloads that take an Isa let the
// tests and benchmarks run a chosen kernel, which must be available.
enum class Isa { plain, sse2, avx2 };

// Whether this build has the kernel and this CPU can run it.
bool isa_available(Isa isa);

int check_pp_collision(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2);
int check_pp_collision(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2, Isa isa);
int check_pp_collision_amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2,
                              int vx, int vy);
int check_pp_collision_amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2,
                              int vx, int vy, Isa isa);

LUMET_MASK *create_lumet_mask(BITMAP *bmp);
// A w x h mask with every bit clear; null for a negative or overflowing
// size, or when memory runs out.
LUMET_MASK *create_blank_mask(int w, int h);
void destroy_lumet_mask(LUMET_MASK *mask);

int check_ppmask_collision(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2);
int check_ppmask_collision(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2,
                           Isa isa);
int check_ppmask_collision_amount(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2,
                                  int y2, int vx, int vy);
int check_ppmask_collision_amount(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2,
                                  int y2, int vx, int vy, Isa isa);

}  // namespace kolumet::core

#endif
