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
 *                           kox_overlap_mask_*    a mask of exactly them
 *   which way they press    kox_overlap_normal_*  the contact direction, from
 *                                                 the areas one pixel around
 *   where a move first hits kox_first_contact_*   the first colliding step
 *   which way out           kox_separate_*        the unit direction that
 *                                                 separates in fewest steps
 *                           kox_separate_among_*  the same among the caller's
 *                                                 steps, by distance
 *   masks                   kox_solid_at, kox_bounds, kox_mask_from_alpha,
 *                           kox_mask_flipped, kox_mask_refresh,
 *                           kox_mask_refresh_alpha
 *   mask toolkit            kox_mask_new, _copy, _set_at, _fill, _invert,
 *                           _count, _draw, _erase: terrain and damage
 *   turned masks            kox_mask_rotated, kox_mask_pivoted,
 *                           kox_mask_stretched, kox_rotations_*
 *   bitmap pairs            kox_compatible
 *   many sprites            kox_world_*           every colliding pair of a
 *                                                 scene, queries, sweeps
 *
 * Linking.  This header only declares; the code is in libkolumet42x (or
 * kolumet42x.dll), which is built from the same core as libkolumet42 and
 * picks the same kernels for the processor it runs on.  Link both:
 *
 *   pkg-config --cflags --libs kolumet42x
 *   target_link_libraries(game kolumet42::kolumet42x)      (CMake)
 *
 * A program that links the static libkolumet42x.a defines KOLUMET42X_STATIC
 * (pkg-config kolumet42x-static and the static CMake target do it).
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

/* A new mask of sprite 1's size whose set bits are exactly its pixels that
 * lie on a solid pixel of sprite 2: all clear when the sprites do not
 * overlap (or the bitmaps are a pair kox_compatible refuses), 0 x 0 for a
 * sprite 1 of size 0.  Allocates: free it with ko_destroy_lumet_mask.  Null
 * for a null mask or bitmap, or when memory runs out. */
KOX_API LUMET_MASK *KOX_CALL kox_overlap_mask_mask(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                                   int x1, int y1, int x2, int y2);
KOX_API LUMET_MASK *KOX_CALL kox_overlap_mask_bmp(const struct BITMAP *spr1,
                                                  const struct BITMAP *spr2, int x1, int y1,
                                                  int x2, int y2);

/* Which way the overlap grows: with A(x, y) the overlap area of sprite 1 at
 * (x, y),
 *     *dx = A(x1 + 1, y1) - A(x1 - 1, y1),  *dy = A(x1, y1 + 1) - A(x1, y1 - 1),
 * so (-*dx, -*dy) points the way out.  1 while the sprites overlap at
 * (x1, y1) (A(x1, y1) > 0), else 0 with *dx and *dy untouched.  Positions
 * one pixel past the int limits count as the sprite placed there.  dx and dy
 * must point to storage; the rest as for the other contact functions. */
KOX_API int KOX_CALL kox_overlap_normal_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                             int y1, int x2, int y2, int64_t *dx, int64_t *dy);
KOX_API int KOX_CALL kox_overlap_normal_bmp(const struct BITMAP *spr1,
                                            const struct BITMAP *spr2, int x1, int y1, int x2,
                                            int y2, int64_t *dx, int64_t *dy);

/* ==== Motion ================================================================ */

/* The smallest k in [0, max_steps] at which sprite 1, at (x1 + k*vx,
 * y1 + k*vy), collides with sprite 2: 1 and k in *step, else 0 (also for a
 * negative max_steps).  A step of (0, 0) tests k = 0 only.  Only the steps
 * at which the boxes overlap are looked at, and once testing them one by
 * one has cost a few full tests, the rest of the sweep is answered along
 * the step in about the time of a push-out count: the cost is bounded
 * whatever max_steps and the sprites' sizes. */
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
   null bitmap, one of another depth, or when memory runs out.  The alpha is
   the top byte of the pixel (bits 24..31), where Allegro keeps it in every
   pixel format it sets up but one: the SVGAlib driver's BGR modes on Linux,
   where geta32 reads the lowest byte instead. */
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

/* ==== Mask toolkit ==========================================================
 * Masks as terrain and damage: made empty, copied, set bit by bit, drawn
 * into and erased from.  Every function keeps the bits past a mask's width
 * clear, as the collision tests expect.  The functions that change a mask
 * may not run while another thread reads or changes it.  A null mask is
 * accepted everywhere here: nothing happens and the answer is 0 (or null). */

/* A new w x h mask with every bit clear.  Allocates: free it with
   ko_destroy_lumet_mask.  Null for a negative w or h, for a size whose
   bytes overflow size_t, or when memory runs out; a w or h of 0 gives a
   mask of no pixels. */
KOX_API LUMET_MASK *KOX_CALL kox_mask_new(int w, int h);

/* A new mask equal to m.  Allocates, as kox_mask_new; null when m is null
   or memory runs out. */
KOX_API LUMET_MASK *KOX_CALL kox_mask_copy(const LUMET_MASK *m);

/* Sets pixel (x, y) when 'on' is non-zero, else clears it; outside the mask
   nothing changes. */
KOX_API void KOX_CALL kox_mask_set_at(LUMET_MASK *m, int x, int y, int on);

/* Sets every pixel when 'on' is non-zero, else clears every pixel. */
KOX_API void KOX_CALL kox_mask_fill(LUMET_MASK *m, int on);

/* Flips every pixel. */
KOX_API void KOX_CALL kox_mask_invert(LUMET_MASK *m);

/* The number of set pixels. */
KOX_API int64_t KOX_CALL kox_mask_count(const LUMET_MASK *m);

/* Draws src into dst: with src's pixel (0, 0) on dst's pixel (x, y), every
 * pixel of dst under a set pixel of src is set; the pixels of src outside
 * dst are cut off.  Any x and y will do, the int limits included, and src
 * may be dst (the pixels are read as they were before the call).  Does not
 * allocate. */
KOX_API void KOX_CALL kox_mask_draw(LUMET_MASK *dst, const LUMET_MASK *src, int x, int y);

/* The same, clearing every pixel of dst under a set pixel of src: a hole
   of src's shape. */
KOX_API void KOX_CALL kox_mask_erase(LUMET_MASK *dst, const LUMET_MASK *src, int x, int y);

/* ==== Turned and stretched masks ============================================
 * The pixels that Allegro's rotate_scaled_sprite, pivot_scaled_sprite (and
 * their _v_flip forms) and stretch_sprite make solid, bit for bit, for a
 * sprite whose mask is m: a drawn pixel is solid when the sprite pixel that
 * Allegro reads for it is, so no bitmap is needed.  rotate_sprite and
 * pivot_sprite are the case scale = itofix(1); a horizontal flip is the
 * _v_flip form turned by itofix(128).
 *
 * Angles and scales are Allegro's 16.16 fixed numbers (kox_fixed is the
 * same type as Allegro's fixed): 256 is a full turn, clockwise on screen,
 * and any angle is taken modulo 256 as Allegro takes it.  The masks follow
 * the fixed-point rules of the Allegro C build of the platform this library
 * is built for (Allegro's own headers pick them).
 *
 * A turned mask is the tight box of the drawn pixels, to be placed at
 * (x + *dx, y + *dy) when the game draws at (x, y), whatever the integer
 * (x, y); a sprite that draws nothing gives a 0 x 0 mask and (0, 0).  Each
 * function allocates the mask it returns (free it with
 * ko_destroy_lumet_mask) and gives null, with *dx and *dy untouched, for a
 * null m, a scale <= 0, a sprite or pivot whose coordinates Allegro could not
 * hold in 16.16 (a sprite of 32768 px or more, a scaled size or distance of
 * 16384 px or more), or when memory runs out. */
typedef int32_t kox_fixed;

/* rotate_scaled_sprite (v_flip 0) or rotate_scaled_sprite_v_flip. */
KOX_API LUMET_MASK *KOX_CALL kox_mask_rotated(const LUMET_MASK *m, kox_fixed angle,
                                              kox_fixed scale, int v_flip, int *dx, int *dy);

/* pivot_scaled_sprite(_v_flip), with the sprite's point (cx, cy), the top
   left corner of its pixel (cx, cy), drawn at (x, y); the pivot may lie
   outside the sprite.  Null also for |cx| or |cy| of 32768 or more. */
KOX_API LUMET_MASK *KOX_CALL kox_mask_pivoted(const LUMET_MASK *m, int cx, int cy,
                                              kox_fixed angle, kox_fixed scale, int v_flip,
                                              int *dx, int *dy);

/* stretch_sprite to w x h: a w x h mask placed at (x, y), with no bits when
   w, h or m's size is 0.  Allocates; null for a null m, w or h < 0, or when
   memory runs out. */
KOX_API LUMET_MASK *KOX_CALL kox_mask_stretched(const LUMET_MASK *m, int w, int h);

/* The turns of a sprite that spins every frame, built once: n masks, for
 * the angles k * itofix(256) / n (rounded down) for k = 0 .. n - 1, each as
 * kox_mask_rotated gives it.  Allocates the set and its n masks; null for a
 * null m, n <= 0, a scale <= 0, or when any mask fails (nothing is left
 * allocated).  A set takes one block of 8 + 24 n bytes on 64-bit systems
 * (4 + 16 n on 32-bit ones) besides its masks. */
typedef struct KOX_ROTATIONS KOX_ROTATIONS;
KOX_API KOX_ROTATIONS *KOX_CALL kox_rotations_new(const LUMET_MASK *m, int n, kox_fixed scale,
                                                  int v_flip);

/* The turn nearest to angle (modulo 256; the earlier one on a tie), in
 * *used the angle it was built for, in [0, itofix(256)), and its offsets in
 * *dx, *dy; any of the three may be null.  Draw the sprite with *used, so
 * that the picture and the mask agree.  The mask belongs to r and lives as
 * long as it.  No allocation; r must not be null. */
KOX_API const LUMET_MASK *KOX_CALL kox_rotations_at(const KOX_ROTATIONS *r, kox_fixed angle,
                                                    kox_fixed *used, int *dx, int *dy);

/* n of kox_rotations_new; 0 for null. */
KOX_API int KOX_CALL kox_rotations_count(const KOX_ROTATIONS *r);

/* Frees the set and its masks; null is ignored. */
KOX_API void KOX_CALL kox_rotations_free(KOX_ROTATIONS *r);

/* ==== World =================================================================
 * A scene of many sprites that finds every colliding pair, exactly as
 * ko_check_ppmask_collision decides, without testing every pair: a grid of
 * cells sorts out the sprites whose boxes cannot meet.
 *
 * Sprites are masks at positions anywhere in the int range (boxes are
 * worked out in 64 bits), known by the id the world hands out.  An id stays
 * the sprite's until kox_world_remove, after which the world may hand it out
 * again.  The world borrows every mask: the caller keeps it alive, and
 * unchanged, while a sprite uses it.
 *
 * Two sprites a and b may collide only when (a.layers & b.hits) or
 * (b.layers & a.hits) is non-zero.  'user' is handed back with the answers.
 *
 * Static sprites (kox_world_add_static) are terrain: two of them never form
 * a pair.  The world keeps its own copy of a static sprite's mask, in a
 * layout that small sprites test against quickly, and sees a change the game
 * makes to that mask only after kox_world_refresh_static.
 *
 * Memory.  The world allocates: kox_world_new, and the calls that add, move
 * or change a sprite (its record, the cells it enters, a static copy).  A
 * call that fails, for bad input or because memory runs out, leaves the
 * world as it was.  kox_world_pairs, kox_world_query and kox_world_sweep
 * allocate nothing and write only to the caller's buffers.
 *
 * Threads.  The answering calls (pairs, query, sweep) only read the world,
 * and may run from any number of threads at once while no thread changes
 * it.  Calls that change a world must not overlap any other call on it. */
typedef struct KOX_WORLD KOX_WORLD;

/* A colliding pair: ids a < b and their user pointers. */
typedef struct KOX_PAIR {
    int a, b;
    void *user_a, *user_b;
} KOX_PAIR;

/* A new, empty world.  'cell' is the size of the grid's cells in pixels,
 * rounded up to a power of two; 0 lets the world choose (64, which suits
 * sprites of 8 to 64 px).  Cells about the size of the common sprite work
 * best; sprites far larger than a cell are kept apart from the grid.  Null
 * for a negative cell or when memory runs out.  Allocates. */
KOX_API KOX_WORLD *KOX_CALL kox_world_new(int cell);

/* Frees the world and everything it allocated; the masks stay the caller's.
   Null is ignored. */
KOX_API void KOX_CALL kox_world_free(KOX_WORLD *w);

/* Adds a sprite of mask m at (x, y): its id (>= 0), or -1 for a null world
   or mask or when memory runs out. */
KOX_API int KOX_CALL kox_world_add(KOX_WORLD *w, const LUMET_MASK *m, int x, int y,
                                   uint32_t layers, uint32_t hits, void *user);

/* The same for a static sprite; it copies m (see above). */
KOX_API int KOX_CALL kox_world_add_static(KOX_WORLD *w, const LUMET_MASK *m, int x, int y,
                                          uint32_t layers, uint32_t hits, void *user);

/* Moves sprite id to (x, y): 0, or -1 for an id not in the world or when
   memory runs out. */
KOX_API int KOX_CALL kox_world_move(KOX_WORLD *w, int id, int x, int y);

/* Gives sprite id the mask m (an animation frame, a turned mask); for a
 * static sprite the copy is made anew.  0, or -1 for an id not in the world,
 * a null m or when memory runs out. */
KOX_API int KOX_CALL kox_world_set_mask(KOX_WORLD *w, int id, const LUMET_MASK *m);

/* Takes sprite id out of the world: 0, or -1 for an id not in it. */
KOX_API int KOX_CALL kox_world_remove(KOX_WORLD *w, int id);

/* Re-reads the rectangle (x, y, width, height) of static sprite id's mask,
 * in the mask's own coordinates and clipped to it, into the world's copy:
 * for terrain the game has drawn on (kox_mask_refresh).  0, or -1 for an id
 * that is not a static sprite of the world. */
KOX_API int KOX_CALL kox_world_refresh_static(KOX_WORLD *w, int id, int x, int y, int width,
                                              int height);

/* Every colliding pair the layers allow: writes up to cap of them to out,
 * sorted by a, then b, and returns how many there are, so that a caller
 * whose buffer was too small can call again with a bigger one.  out may be
 * null when cap is 0.  0 for a null world. */
KOX_API size_t KOX_CALL kox_world_pairs(const KOX_WORLD *w, KOX_PAIR *out, size_t cap);

/* The ids of the sprites whose layers share a bit with 'hits' and whose
 * masks mask m at (x, y) collides with: up to cap of them in ids, in
 * ascending order, and how many there are.  0 for a null world or m. */
KOX_API size_t KOX_CALL kox_world_query(const KOX_WORLD *w, const LUMET_MASK *m, int x, int y,
                                        uint32_t hits, int *ids, size_t cap);

/* A bullet's question: the first step k in [0, max_steps] at which mask m
 * at (x + k*vx, y + k*vy) collides with a sprite whose layers share a bit
 * with 'hits', and the lowest id of those it collides with at that step.
 * 1 and k in *step and the id in *id (either pointer may be null), else 0
 * (also for a null world or m, or a negative max_steps).  A step of (0, 0)
 * tests k = 0 only, as kox_first_contact_mask does. */
KOX_API int KOX_CALL kox_world_sweep(const KOX_WORLD *w, const LUMET_MASK *m, int x, int y,
                                     int vx, int vy, int max_steps, uint32_t hits, int *step,
                                     int *id);

#ifdef __cplusplus
}
#endif

#endif /* KOLUMET42X_H */
