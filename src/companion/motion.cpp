#include "motion.h"

#include "walk.h"

#include "amount.h"
#include "core.h"

namespace core = kolumet::core;

/* ==== Motion ================================================================ */

/* a / b for a >= 0 and b > 0, in 32 bits where they do: a 64-bit division
   costs several times a 32-bit one on common x86-64 cores. */
KOX__ALWAYS_INLINE int64_t kox__div(int64_t a, int64_t b) {
    if (b == 1)
        return a;
    if (a <= 0xFFFFFFFF && b <= 0xFFFFFFFF)
        return (int64_t)((uint32_t)a / (uint32_t)b);
    return a / b;
}

/* Raises *k0 to the first step at which [p + k*v, p + k*v + s1) can overlap
   [q, q + s2); 0 when it never does, standing still apart.  Moving up the
   axis, that is the first k with k*v > q - s1 - p: the gap sprite 1 has to
   close, over its speed, plus 1; moving down, the same mirrored.  A gap
   below 0 gives step 0 or one before, so only a sprite that starts short of
   the other divides.  Where the overlap ends needs no division: the sweep
   stops at the first step whose boxes are apart again, as the steps at
   which both axes overlap form one run. */
KOX__ALWAYS_INLINE int kox__first_step_on_axis(int64_t p, int64_t s1, int64_t q, int64_t s2,
                                               int64_t v, int64_t *k0) {
    const int64_t lo = q - s1 - p, hi = q + s2 - p;
    const int64_t gap = v > 0 ? lo : -hi;
    int64_t first;
    if (v == 0)
        return lo < 0 && 0 < hi;
    if (gap >= 0) {
        first = kox__div(gap, v > 0 ? v : -v) + 1;
        if (first > *k0)
            *k0 = first;
    }
    return 1;
}

/* The steps of a sweep that the pixel test must see: from the first whose
   boxes overlap, while they overlap, up to max_steps.  'test' is the
   library's pixel test of the sprite kind, called with sprite 2 moved to
   (0, 0), which keeps positions past the int limits representable. */
typedef struct kox__sweep {
    int w1, h1, w2, h2;
    int64_t x, y, vx, vy; /* sprite 1 at step 0, relative to sprite 2 */
    int64_t k0, k1;
} kox__sweep;

KOX__ALWAYS_INLINE int kox__sweep_of(int w1, int h1, int w2, int h2, int x1, int y1, int x2, int y2,
                                     int vx, int vy, int max_steps, kox__sweep *s) {
    if (max_steps < 0 || w1 <= 0 || h1 <= 0 || w2 <= 0 || h2 <= 0)
        return 0;
    s->w1 = w1, s->h1 = h1, s->w2 = w2, s->h2 = h2;
    s->x = (int64_t)x1 - x2, s->y = (int64_t)y1 - y2, s->vx = vx, s->vy = vy;
    s->k0 = 0;
    s->k1 = vx == 0 && vy == 0 ? 0 : max_steps;
    return kox__first_step_on_axis(s->x, w1, 0, w2, vx, &s->k0) &&
           kox__first_step_on_axis(s->y, h1, 0, h2, vy, &s->k0);
}

/* Sprite 1's position at step k when the boxes overlap there, else 0. */
KOX__ALWAYS_INLINE int kox__sweep_at(const kox__sweep *s, int64_t k, int *x, int *y) {
    const int64_t dx = s->x + k * s->vx, dy = s->y + k * s->vy;
    if (dx <= -s->w1 || dx >= s->w2 || dy <= -s->h1 || dy >= s->h2)
        return 0;
    *x = (int)dx;
    *y = (int)dy;
    return 1;
}

namespace kolumet::companion {

/* The first step of the sweep at which test(x, y) (sprite 1 at (x, y), sprite 2
   at (0, 0)) finds a collision; the lines of src answer for the long sweeps
   (amount.h). */
template <class Test, class Source>
KOX__ALWAYS_INLINE int kox__first_contact(const kox__sweep *s, Test test, const Source &src,
                                          core::AmountMethod method, int *step) {
    int x, y;
    if (s->k0 > s->k1 || !kox__sweep_at(s, s->k0, &x, &y))
        return 0;
    if (s->vx == 0 && s->vy == 0) {
        if (!test(x, y))
            return 0;
        *step = 0;
        return 1;
    }
    // Overlapping, sprite 1's offsets lie inside (-w1, w2) x (-h1, h2) and
    // fit in an int.
    const int64_t overlap =
        core::lines::overlapping_steps(x, y, s->w1, s->h1, s->w2, s->h2, s->vx, s->vy);
    const int64_t end = overlap < s->k1 - s->k0 + 1 ? overlap : s->k1 - s->k0 + 1;
    const int64_t k = core::first_colliding_step(
        x, y, s->w1, s->h1, s->w2, s->h2, s->vx, s->vy, end,
        [&test](int64_t ox, int64_t oy) KOLUMET_INLINE_LAMBDA {
            return test(static_cast<int>(ox), static_cast<int>(oy));
        },
        src, method);
    if (k >= end)
        return 0;
    *step = static_cast<int>(s->k0 + k);
    return 1;
}

int first_contact_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1, int x2,
                       int y2, int vx, int vy, int max_steps, int *step,
                       core::AmountMethod method) {
    kox__sweep s;
    if (!kox__sweep_of(m1->w, m1->h, m2->w, m2->h, x1, y1, x2, y2, vx, vy, max_steps, &s))
        return 0;
    LUMET_MASK *a = const_cast<LUMET_MASK *>(m1), *b = const_cast<LUMET_MASK *>(m2);
    return kox__first_contact(
        &s,
        [a, b](int x, int y) KOLUMET_INLINE_LAMBDA {
            return core::check_ppmask_collision(a, b, x, y, 0, 0) != 0;
        },
        core::MaskLines{m1, m2}, method, step);
}

template <int Bytes>
static int first_contact_bmp_in(BITMAP *a, BITMAP *b, const kox__sweep *s,
                                core::AmountMethod method, int *step) {
    const uint32_t bits = Bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * Bytes)) - 1;
    const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(a)) & bits;
    return kox__first_contact(
        s,
        [a, b](int x, int y) KOLUMET_INLINE_LAMBDA {
            return core::check_pp_collision(a, b, x, y, 0, 0) != 0;
        },
        core::BitmapLines<Bytes>{a, b, clear}, method, step);
}

int first_contact_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1, int x2, int y2,
                      int vx, int vy, int max_steps, int *step, core::AmountMethod method) {
    kox__sweep s;
    if (!kox_compatible(spr1, spr2) ||
        !kox__sweep_of(spr1->w, spr1->h, spr2->w, spr2->h, x1, y1, x2, y2, vx, vy, max_steps,
                       &s))
        return 0;
    BITMAP *a = const_cast<BITMAP *>(spr1), *b = const_cast<BITMAP *>(spr2);
    switch (kolumet::core::bytes_per_pixel(bitmap_color_depth(a))) {
    case 1: return first_contact_bmp_in<1>(a, b, &s, method, step);
    case 2: return first_contact_bmp_in<2>(a, b, &s, method, step);
    case 3: return first_contact_bmp_in<3>(a, b, &s, method, step);
    default: return first_contact_bmp_in<4>(a, b, &s, method, step);
    }
}

}  // namespace kolumet::companion

extern "C" {

KOX_API int KOX_CALL kox_first_contact_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1,
                                  int x2, int y2, int vx, int vy, int max_steps, int *step) {
    return kolumet::companion::first_contact_mask(m1, m2, x1, y1, x2, y2, vx, vy, max_steps,
                                                  step, core::AmountMethod::budgeted);
}

KOX_API int KOX_CALL kox_first_contact_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1, int x2,
                                 int y2, int vx, int vy, int max_steps, int *step) {
    return kolumet::companion::first_contact_bmp(spr1, spr2, x1, y1, x2, y2, vx, vy, max_steps,
                                                 step, core::AmountMethod::budgeted);
}

/* Pushes of one candidate step, as the amount functions count them. */
KOX_FN int kox__amount(const LUMET_MASK *m1, const LUMET_MASK *m2, const BITMAP *s1,
                       const BITMAP *s2, int x1, int y1, int x2, int y2, int vx, int vy) {
    if (m1)
        return core::check_ppmask_collision_amount((LUMET_MASK *)m1, (LUMET_MASK *)m2, x1, y1, x2,
                                                y2, vx, vy);
    return core::check_pp_collision_amount((BITMAP *)s1, (BITMAP *)s2, x1, y1, x2, y2, vx, vy);
}

/* Of (1, 0), (-1, 0), (0, 1), (0, -1), the first that separates in fewest
   steps.  Sprites that collide need at least one step in every direction, so
   a first count of 0 means they do not. */
KOX_FN KOX_SEPARATION kox__separate4(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                     const BITMAP *s1, const BITMAP *s2, int x1, int y1, int x2,
                                     int y2) {
    KOX_SEPARATION best = {0, 0, 0};
    int d;
    for (d = 0; d < 4; ++d) {
        const int vx = d < 2 ? 1 - 2 * d : 0, vy = d < 2 ? 0 : 5 - 2 * d;
        const int k = kox__amount(m1, m2, s1, s2, x1, y1, x2, y2, vx, vy);
        if (k == 0) {
            best.vx = best.vy = best.steps = 0;
            return best;
        }
        if (d == 0 || k < best.steps)
            best.vx = vx, best.vy = vy, best.steps = k;
    }
    return best;
}

KOX_API KOX_SEPARATION KOX_CALL kox_separate_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                        int y1, int x2, int y2) {
    return kox__separate4(m1, m2, NULL, NULL, x1, y1, x2, y2);
}

KOX_API KOX_SEPARATION KOX_CALL kox_separate_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1,
                                       int x2, int y2) {
    return kox__separate4(NULL, NULL, spr1, spr2, x1, y1, x2, y2);
}

/* a * b as 128 bits, high and low halves, without a 128-bit type (32-bit
   targets have none). */
KOX_FN void kox__mul128(uint64_t a, uint64_t b, uint64_t *hi, uint64_t *lo) {
    const uint64_t al = a & 0xFFFFFFFFu, ah = a >> 32, bl = b & 0xFFFFFFFFu, bh = b >> 32;
    const uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
    const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    *lo = (mid << 32) | (ll & 0xFFFFFFFFu);
    *hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
}

/* (k * |v|)^2 = k^2 * (vx^2 + vy^2), exactly: k^2 < 2^62 and the squared
   length <= 2^63 fit 64 bits, their product needs 128. */
KOX_FN void kox__distance2(int k, int vx, int vy, uint64_t *hi, uint64_t *lo) {
    const uint64_t ax = (uint64_t)(vx < 0 ? -(int64_t)vx : vx);
    const uint64_t ay = (uint64_t)(vy < 0 ? -(int64_t)vy : vy);
    kox__mul128((uint64_t)k * (uint64_t)k, ax * ax + ay * ay, hi, lo);
}

KOX_FN KOX_SEPARATION kox__separate_among(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                          const BITMAP *s1, const BITMAP *s2, int x1, int y1,
                                          int x2, int y2, const KOX_POINT *steps,
                                          size_t count) {
    KOX_SEPARATION best = {0, 0, 0};
    uint64_t best_hi = 0, best_lo = 0;
    size_t i;
    int found = 0;
    const int colliding =
        m1 ? core::check_ppmask_collision((LUMET_MASK *)m1, (LUMET_MASK *)m2, x1, y1, x2, y2)
           : core::check_pp_collision((BITMAP *)s1, (BITMAP *)s2, x1, y1, x2, y2);
    if (!colliding)
        return best;
    for (i = 0; i < count; ++i) {
        const int vx = steps[i].x, vy = steps[i].y;
        uint64_t hi, lo;
        int k;
        if (vx == 0 && vy == 0)
            continue;
        k = kox__amount(m1, m2, s1, s2, x1, y1, x2, y2, vx, vy);
        kox__distance2(k, vx, vy, &hi, &lo);
        if (!found || hi < best_hi || (hi == best_hi && lo < best_lo)) {
            best.vx = vx, best.vy = vy, best.steps = k;
            best_hi = hi, best_lo = lo;
            found = 1;
        }
    }
    if (!found)
        best.steps = KO_NO_SEPARATION;
    return best;
}

/* Among the caller's steps, the one that separates over the shortest
 * distance k * |v|; a tie goes to the earlier step and steps of (0, 0) are
 * skipped.  {0, 0, 0} when the sprites do not collide; {0, 0,
 * KO_NO_SEPARATION} when they do and no step is left. */
KOX_API KOX_SEPARATION KOX_CALL kox_separate_among_mask(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                              int x1, int y1, int x2, int y2,
                                              const KOX_POINT *steps, size_t count) {
    return kox__separate_among(m1, m2, NULL, NULL, x1, y1, x2, y2, steps, count);
}

KOX_API KOX_SEPARATION KOX_CALL kox_separate_among_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1,
                                             int y1, int x2, int y2, const KOX_POINT *steps,
                                             size_t count) {
    return kox__separate_among(NULL, NULL, spr1, spr2, x1, y1, x2, y2, steps, count);
}

}  // extern "C"
