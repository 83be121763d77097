/*
 * kolumet42x.h -- kolumet42x, the companion library: more answers about two
 * sprites, tools for masks, for C and C++.
 *
 * The ten functions of kolumet42.h say whether two sprites collide and how
 * many steps of a vector push them apart.  This library adds, on masks and
 * on bitmaps:
 *
 *   where they touch        kox_overlap_point_*   first solid-on-solid pixel
 *   how much overlaps       kox_overlap_area_*    solid-on-solid pixel count
 *                           kox_overlap_rect_*    the box around all of them
 *   where a move first hits kox_first_contact_*   the first colliding step
 *   which way out           kox_separate_*        the unit direction that
 *                                                 separates in fewest steps
 *                           kox_separate_among_*  the same among the caller's
 *                                                 steps, by distance
 *   masks                   kox_solid_at, kox_bounds, kox_mask_from_alpha,
 *                           kox_mask_flipped, kox_mask_refresh,
 *                           kox_mask_refresh_alpha
 *   bitmap pairs            kox_compatible
 *
 * Linking.  This header only declares; the code is in libkolumet42x (or
 * kolumet42x.dll), which is built from the same core as libkolumet42 and
 * picks the same kernels for the processor it runs on.  Link both:
 *
 *   pkg-config --cflags --libs kolumet42x
 *   target_link_libraries(game kolumet42::kolumet42x)      (CMake)
 *
 * A program that links the static libkolumet42x.a defines KOLUMET42X_STATIC
 * (pkg-config --static and the CMake target do it).
 *
 * Coordinates are those of the pixel tests: sprite 1 at (x1, y1), sprite 2
 * at (x2, y2).  Answers "in sprite 1's coordinates" have 0 <= x < w1 and
 * 0 <= y < h1.  The bitmap functions read both bitmaps as
 * ko_check_pp_collision does (in the format of sprite 1's depth, against its
 * mask colour) and see no pixels in a pair that kox_compatible refuses.  As
 * in kolumet42.h, no pointer is checked except where a function says so.
 *
 * Ownership.  A function allocates only when it hands out a new object, and
 * says so.  Every mask handed out here is freed with ko_destroy_lumet_mask,
 * and every mask of ko_create_lumet_mask is accepted here: both libraries
 * take masks from the same C runtime heap, also on Windows, where both DLLs
 * use msvcrt.dll.  No function keeps a pointer it was given after it
 * returns, unless it says so.  Every function may be called from many
 * threads at once, on shared masks and bitmaps that no thread changes.
 */
#ifndef KOLUMET42X_H
#define KOLUMET42X_H

#include <stddef.h>
#include <stdint.h>

#include "kolumet42.h"

#if defined(_WIN32) || defined(__CYGWIN__)
#  define KOX_CALL __cdecl
#  if defined(KOLUMET42X_BUILDING)
#    define KOX_API __declspec(dllexport)
#  elif defined(KOLUMET42X_STATIC)
#    define KOX_API
#  else
#    define KOX_API __declspec(dllimport)
#  endif
#else
#  define KOX_CALL
#  if defined(KOLUMET42X_BUILDING) && defined(__GNUC__)
#    define KOX_API __attribute__((visibility("default")))
#  else
#    define KOX_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KOX_POINT {
    int x, y;
} KOX_POINT;

typedef struct KOX_RECT {
    int x, y, w, h;
} KOX_RECT;

/* steps pushes of (vx, vy); KO_NO_SEPARATION steps when nothing separates. */
typedef struct KOX_SEPARATION {
    int vx, vy, steps;
} KOX_SEPARATION;

/* How draw_sprite_h_flip, draw_sprite_v_flip and draw_sprite_vh_flip turn a
   sprite: the bits say which axes are mirrored. */
enum { KOX_FLIP_H = 1, KOX_FLIP_V = 2, KOX_FLIP_VH = 3 };

/* ==== Contact ===============================================================
 * 1 and the answer in *out when a solid pixel lies on a solid pixel, else 0
 * (and *out untouched).  Positions are in sprite 1's coordinates. */

/* 1 when the pixel tests read this pair: both bitmaps non-null and of one
   supported depth (8, 15, 16, 24 or 32). */
KOX_API int KOX_CALL kox_compatible(const struct BITMAP *spr1, const struct BITMAP *spr2);

/* The first solid-on-solid pixel in reading order: smallest y, then x. */
KOX_API int KOX_CALL kox_overlap_point_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                            int y1, int x2, int y2, KOX_POINT *out);
KOX_API int KOX_CALL kox_overlap_point_bmp(const struct BITMAP *spr1,
                                           const struct BITMAP *spr2, int x1, int y1, int x2,
                                           int y2, KOX_POINT *out);

/* The number of solid-on-solid pixels; 0 when the sprites do not overlap. */
KOX_API int64_t KOX_CALL kox_overlap_area_mask(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                               int x1, int y1, int x2, int y2);
KOX_API int64_t KOX_CALL kox_overlap_area_bmp(const struct BITMAP *spr1,
                                              const struct BITMAP *spr2, int x1, int y1, int x2,
                                              int y2);

/* The smallest rectangle that holds every solid-on-solid pixel. */
KOX_API int KOX_CALL kox_overlap_rect_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                           int y1, int x2, int y2, KOX_RECT *out);
KOX_API int KOX_CALL kox_overlap_rect_bmp(const struct BITMAP *spr1, const struct BITMAP *spr2,
                                          int x1, int y1, int x2, int y2, KOX_RECT *out);

/* ==== Motion ================================================================ */

/* The smallest k in [0, max_steps] at which sprite 1, at (x1 + k*vx,
 * y1 + k*vy), collides with sprite 2: 1 and k in *step, else 0 (also for a
 * negative max_steps).  A step of (0, 0) tests k = 0 only.  Only the steps
 * at which the boxes overlap are tested, so a long sweep costs no more than
 * the steps that pass sprite 2. */
KOX_API int KOX_CALL kox_first_contact_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                            int y1, int x2, int y2, int vx, int vy,
                                            int max_steps, int *step);
KOX_API int KOX_CALL kox_first_contact_bmp(const struct BITMAP *spr1,
                                           const struct BITMAP *spr2, int x1, int y1, int x2,
                                           int y2, int vx, int vy, int max_steps, int *step);

/* Of (1, 0), (-1, 0), (0, 1), (0, -1), the first that separates the sprites
 * in fewest steps, as the push-out amounts count them.  {0, 0, 0} when they
 * do not collide. */
KOX_API KOX_SEPARATION KOX_CALL kox_separate_mask(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                                  int x1, int y1, int x2, int y2);
KOX_API KOX_SEPARATION KOX_CALL kox_separate_bmp(const struct BITMAP *spr1,
                                                 const struct BITMAP *spr2, int x1, int y1,
                                                 int x2, int y2);

/* Among the caller's steps, the one that separates over the shortest
 * distance k * |v|; a tie goes to the earlier step and steps of (0, 0) are
 * skipped.  {0, 0, 0} when the sprites do not collide; {0, 0,
 * KO_NO_SEPARATION} when they do and no step is left. */
KOX_API KOX_SEPARATION KOX_CALL kox_separate_among_mask(const LUMET_MASK *m1,
                                                        const LUMET_MASK *m2, int x1, int y1,
                                                        int x2, int y2, const KOX_POINT *steps,
                                                        size_t count);
KOX_API KOX_SEPARATION KOX_CALL kox_separate_among_bmp(const struct BITMAP *spr1,
                                                       const struct BITMAP *spr2, int x1, int y1,
                                                       int x2, int y2, const KOX_POINT *steps,
                                                       size_t count);

/* ==== Masks ================================================================= */

/* 1 when pixel (x, y) is set; 0 outside the mask. */
KOX_API int KOX_CALL kox_solid_at(const LUMET_MASK *m, int x, int y);

/* The tight box of the set bits: 1 and the box in *out, or 0 when none is
   set. */
KOX_API int KOX_CALL kox_bounds(const LUMET_MASK *m, KOX_RECT *out);

/* A new mask of a 32-bit bitmap's shape by its alpha channel: a pixel is
   solid when its alpha (geta32) is above 'threshold'.  Allocates; null for a
   null bitmap, one of another depth, or when memory runs out. */
KOX_API LUMET_MASK *KOX_CALL kox_mask_from_alpha(const struct BITMAP *bmp, int threshold);

/* A new mask of the sprite as draw_sprite_h_flip (KOX_FLIP_H),
   draw_sprite_v_flip (KOX_FLIP_V) or draw_sprite_vh_flip (KOX_FLIP_VH)
   draws it.  Allocates; null for another 'flip' or when memory runs out. */
KOX_API LUMET_MASK *KOX_CALL kox_mask_flipped(const LUMET_MASK *m, int flip);

/* Re-reads the rectangle (x, y, w, h) of bmp, clipped to the mask, into m
 * with the rule of ko_create_lumet_mask; bits outside it keep their values.
 * For terrain that is drawn on: bmp must have the mask's size, else nothing
 * changes and the answer is 0 (also for a null m or bmp).  1 otherwise. */
KOX_API int KOX_CALL kox_mask_refresh(LUMET_MASK *m, const struct BITMAP *bmp, int x, int y,
                                      int w, int h);

/* The same with the rule of kox_mask_from_alpha; 0 also for a bitmap that is
   not 32-bit. */
KOX_API int KOX_CALL kox_mask_refresh_alpha(LUMET_MASK *m, const struct BITMAP *bmp, int x,
                                            int y, int w, int h, int threshold);

#ifdef __cplusplus
}
#endif

#endif /* KOLUMET42X_H */
