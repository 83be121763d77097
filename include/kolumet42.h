/*
 * kolumet42 1.4 -- exact 2D collision tests for Allegro 4 sprites.
 *
 * Ten plain C functions answer four questions about two sprites placed at
 * integer positions in one pixel space (x grows to the right, y downwards,
 * a position is the world coordinate of the sprite's top-left pixel):
 *
 *   - bounding boxes:      do the two rectangles overlap?
 *   - pixels on bitmaps:   does a solid pixel of one lie on a solid pixel of
 *                          the other?  Read straight from the BITMAP rows.
 *   - pixels on masks:     the same, on one-bit-per-pixel LUMET_MASKs built
 *                          beforehand and compared 32 pixels at a time.
 *   - push-out amount:     how many whole steps (vx, vy) must sprite 1 move
 *                          so that the two no longer overlap?
 *
 * A sprite at (x, y) of size w x h covers the half-open rectangle
 * x <= X < x + w, y <= Y < y + h.  Rectangles that only share an edge or a
 * corner do not overlap; an empty rectangle overlaps nothing.  Every sum of a
 * position with a size or a step is computed exactly (in 64 bits), so answers
 * near INT_MIN and INT_MAX are those of plain arithmetic.
 *
 * The library keeps no state: no globals, no locks, no threads, no files, no
 * logging, and it allocates memory only in ko_create_lumet_mask.  Calls from
 * any number of threads are independent, as long as nobody changes or
 * destroys a bitmap or mask that another call is reading.
 *
 * OWNERSHIP
 *   Bitmaps always belong to the caller; a call only reads them.  A mask
 *   returned by ko_create_lumet_mask belongs to the caller, is a snapshot
 *   independent of its bitmap, and is released with ko_destroy_lumet_mask.
 *   The version text is static and never released.
 *
 * BAD INPUT
 *   what                                   what it gets
 *   -------------------------------------  ------------------------------------
 *   null bitmap to ko_create_lumet_mask    null
 *   null mask to ko_destroy_lumet_mask     nothing happens
 *   first bitmap of depth not 8/15/16/24/32  0 from the pixel tests and amounts
 *   bitmaps of different colour depths     0 from the pixel tests and amounts
 *   step (0, 0)                            KO_NO_SEPARATION (-1) when the sprites
 *                                          collide, 0 when they do not
 *   positions, steps near the int limits   the exact answer
 *   zero-sized sprite (w or h is 0)        0 from every test and amount
 *   allocation failure in the builder      null, nothing left allocated
 *   null BITMAP or LUMET_MASK to a test    undefined: the caller's contract
 *
 *   The tests do not check their pointers.  A BITMAP passed to a test must be
 *   a valid Allegro bitmap whose rows are addressable through its line table
 *   (memory bitmaps and sub-bitmaps of them are; video bitmaps may not be).
 *   A LUMET_MASK passed to a test must come from ko_create_lumet_mask.
 */
#ifndef KOLUMET42_H
#define KOLUMET42_H

#include <stdint.h>

/* Allegro's own record; its <allegro.h> completes this declaration. */
struct BITMAP;

#if defined(_WIN32) || defined(__CYGWIN__)
#  define KO_CALL __cdecl
#  if defined(KOLUMET42_BUILDING)
#    define KO_API __declspec(dllexport)
#  elif defined(KOLUMET42_STATIC)
#    define KO_API
#  else
#    define KO_API __declspec(dllimport)
#  endif
#else
#  define KO_CALL
#  if defined(KOLUMET42_BUILDING) && defined(__GNUC__)
#    define KO_API __attribute__((visibility("default")))
#  else
#    define KO_API
#  endif
#endif

/* The version text returned by ko_lumet_version_str. */
#define KO_VERSION_STRING "1.4"

/*
 * Returned by the amount functions for a step of (0, 0) while the sprites
 * collide: no number of steps separates them.
 */
#define KO_NO_SEPARATION (-1)

#ifdef __cplusplus
extern "C" {
#endif

/*
 * LUMET_MASK -- a one-bit-per-pixel collision mask.  Callers may read it;
 * only ko_create_lumet_mask writes it and only ko_destroy_lumet_mask frees it.
 *
 *   h, w        height and width in pixels, copied from the bitmap
 *   last_word   index of the last 32-bit word of every row: ceil(w / 32) - 1
 *   block       every row's words, h rows of (last_word + 1) words each,
 *               row after row
 *   rows[j]     the first word of row j: rows[0] == block, and each row
 *               starts last_word + 1 words after the one before
 *
 * Bit order: word k of a row holds pixels 32k .. 32k + 31, leftmost pixel in
 * the most significant bit.  A set bit is a solid pixel.  For w = 40:
 *
 *      pixel x:   0  1  2 ...     31   32 33 ... 39   40 ...  63
 *      word 0:   [b31 b30 b29 ... b0]
 *      word 1:                         [b31 b30 ...b24  b23 ... b0]
 *                                                       \_ always 0 _/
 *
 * Bits for pixels x >= w are always 0.  The header and the rows table are
 * one allocation, block is a second one.
 */
typedef struct LUMET_MASK {
    int h;
    int w;
    int last_word;
    uint32_t *block;
    /* A C99 flexible array member, which C++ compilers accept as an
       extension (Allegro's BITMAP::line is declared the same way). */
#if defined(__cplusplus) && defined(__clang__)
#  pragma clang diagnostic push
#  pragma clang diagnostic ignored "-Wc99-extensions"
    uint32_t *rows[]; /* h entries */
#  pragma clang diagnostic pop
#elif defined(__cplusplus) && defined(__GNUC__)
    __extension__ uint32_t *rows[]; /* h entries */
#else
    uint32_t *rows[]; /* h entries */
#endif
} LUMET_MASK;

/* ---- Bounding boxes -------------------------------------------------------
 * 1 if the rectangles overlap, else 0.  No pointer is checked. */

/* Sizes from the bitmaps' w and h. */
KO_API int KO_CALL ko_check_bb_collision_bmp(struct BITMAP *spr1, struct BITMAP *spr2,
                                             int x1, int y1, int x2, int y2);

/* Rectangle 1 at (x1, y1) of w1 x h1, rectangle 2 at (x2, y2) of w2 x h2. */
KO_API int KO_CALL ko_check_bb_collision_general(int x1, int y1, int w1, int h1,
                                                 int x2, int y2, int w2, int h2);

/* Sizes from the masks' w and h. */
KO_API int KO_CALL ko_check_bb_collision_mask(LUMET_MASK *m1, LUMET_MASK *m2,
                                              int x1, int y1, int x2, int y2);

/* ---- Pixel-perfect tests on bitmaps ----------------------------------------
 * Pixels are read in the format of spr1's colour depth (8: one byte; 15, 16:
 * one 16-bit word; 24: three bytes, b0 | b1 << 8 | b2 << 16; 32: one 32-bit
 * word) and a pixel of either bitmap is solid when it differs from spr1's
 * mask colour cut to that width.  spr2 must have the same colour depth as
 * spr1; a pair of different depths is refused with 0.  A first bitmap of any
 * depth other than 8, 15, 16, 24 or 32 also gives 0. */

/* 1 if a solid pixel of spr1 at (x1, y1) lies on a solid pixel of spr2 at
 * (x2, y2), else 0. */
KO_API int KO_CALL ko_check_pp_collision(struct BITMAP *spr1, struct BITMAP *spr2,
                                         int x1, int y1, int x2, int y2);

/* The smallest k >= 0 such that ko_check_pp_collision gives 0 with spr1 at
 * (x1 + k*vx, y1 + k*vy); 0 when they do not collide where they stand.  For
 * a step of (0, 0) while they collide: KO_NO_SEPARATION.  spr2 never moves. */
KO_API int KO_CALL ko_check_pp_collision_amount(struct BITMAP *spr1, struct BITMAP *spr2,
                                                int x1, int y1, int x2, int y2,
                                                int vx, int vy);

/* ---- Pixel-perfect tests on masks ------------------------------------------ */

/* 1 if a set bit of m1 at (x1, y1) lies on a set bit of m2 at (x2, y2), else
 * 0.  For masks built from two bitmaps of the same depth and mask colour the
 * answer equals ko_check_pp_collision on those bitmaps. */
KO_API int KO_CALL ko_check_ppmask_collision(LUMET_MASK *m1, LUMET_MASK *m2,
                                             int x1, int y1, int x2, int y2);

/* The smallest k >= 0 such that ko_check_ppmask_collision gives 0 with m1 at
 * (x1 + k*vx, y1 + k*vy); KO_NO_SEPARATION for a step of (0, 0) while they
 * collide.  Equals ko_check_pp_collision_amount on the source bitmaps when
 * they have the same depth and mask colour. */
KO_API int KO_CALL ko_check_ppmask_collision_amount(LUMET_MASK *m1, LUMET_MASK *m2,
                                                    int x1, int y1, int x2, int y2,
                                                    int vx, int vy);

/* ---- Mask lifetime ---------------------------------------------------------- */

/* A new mask of bmp's shape: bit (x, y) is set when getpixel(bmp, x, y)
 * differs from bitmap_mask_color(bmp).  Works on any bitmap Allegro can read
 * with getpixel.  The caller owns the result and frees it with
 * ko_destroy_lumet_mask.  Null if bmp is null, if the mask's size cannot be
 * represented, or if memory runs out; nothing is left allocated then.  A
 * bitmap of width or height 0 gives a mask of no pixels (or null, if the heap
 * refuses an empty block). */
KO_API LUMET_MASK *KO_CALL ko_create_lumet_mask(struct BITMAP *bmp);

/* Releases a mask made by ko_create_lumet_mask.  Null is accepted and
 * ignored. */
KO_API void KO_CALL ko_destroy_lumet_mask(LUMET_MASK *mask);

/* ---- Version ---------------------------------------------------------------- */

/* The static text "1.4"; every call returns the same pointer. */
KO_API const char *KO_CALL ko_lumet_version_str(void);

#ifdef __cplusplus
}
#endif

#endif /* KOLUMET42_H */
