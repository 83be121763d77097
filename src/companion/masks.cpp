#include "walk.h"

#include "core.h"
#include "dispatch.h"
#include "ops.h"

namespace core = kolumet::core;

extern "C" {

/* 1 when pixel (x, y) is set; 0 outside the mask. */
KOX_API int KOX_CALL kox_solid_at(const LUMET_MASK *m, int x, int y) {
    if (x < 0 || y < 0 || x >= m->w || y >= m->h)
        return 0;
    return (int)(m->rows[y][x / 32] >> (31 - x % 32)) & 1;
}

KOX_FN void kox__put_bit(LUMET_MASK *m, int x, int y, int on) {
    const uint32_t bit = 0x80000000u >> (x % 32);
    if (on)
        m->rows[y][x / 32] |= bit;
    else
        m->rows[y][x / 32] &= ~bit;
}

/* The tight box of the set bits: 1 and the box in *out, or 0 when none is
   set. */
KOX_API int KOX_CALL kox_bounds(const LUMET_MASK *m, KOX_RECT *out) {
    int y, k, any = 0, top = 0, bottom = 0, left = 0, right = 0;
    for (y = 0; y < m->h; ++y) {
        const uint32_t *row = m->rows[y];
        int first, last;
        for (k = 0; k <= m->last_word && !row[k]; ++k) {
        }
        if (k > m->last_word)
            continue;
        first = 32 * k + kox__leading_zeros(row[k]);
        for (k = m->last_word; !row[k]; --k) {
        }
        last = 32 * k + 31 - kox__trailing_zeros(row[k]);
        if (!any || first < left)
            left = first;
        if (!any || last > right)
            right = last;
        if (!any)
            top = y;
        bottom = y;
        any = 1;
    }
    if (any) {
        out->x = left, out->y = top;
        out->w = right - left + 1, out->h = bottom - top + 1;
    }
    return any;
}

/* The rectangle [x, x + w) x [y, y + h) clipped to the mask, in int64 so
   that x + w is exact; false when nothing of it is left. */
KOX_FN int kox__clip(const LUMET_MASK *m, int x, int y, int w, int h, int *x0, int *y0, int *x1,
                     int *y1) {
    const int64_t l = x < 0 ? 0 : x, t = y < 0 ? 0 : y;
    const int64_t r = (int64_t)x + w > m->w ? m->w : (int64_t)x + w;
    const int64_t b = (int64_t)y + h > m->h ? m->h : (int64_t)y + h;
    if (l >= r || t >= b)
        return 0;
    *x0 = (int)l, *y0 = (int)t, *x1 = (int)r, *y1 = (int)b;
    return 1;
}

/* Re-reads the pixels of [x, x + w) x [y, y + h), clipped to the mask, with
   the builder's rule or, when 'alpha' is set, alpha above 'threshold'.  The
   rows of a memory bitmap are read directly; any other bitmap through
   getpixel, its driver's own access.
   The alpha is the top byte of a 32-bit pixel.  geta32 shifts by
   _rgb_a_shift_32, which Allegro 4.4 sets to 24 in every driver's pixel
   format but the SVGAlib driver's BGR modes (src/linux/svgalib.c, 0 there);
   the library cannot read that global (it links no Allegro symbol, and the
   DLL could not), so it keeps the top byte and the header states the
   limit. */
KOX_FN void kox__reread(LUMET_MASK *m, const BITMAP *bmp, int x, int y, int w, int h, int alpha,
                        int threshold) {
    BITMAP *b = (BITMAP *)bmp;
    int x0, y0, x1, y1, i, j;
    if (!kox__clip(m, x, y, w, h, &x0, &y0, &x1, &y1) ||
        core::reread_rows(m, b, x0, y0, x1, y1, alpha != 0, threshold, core::best_isa()))
        return;
    const int clear = bitmap_mask_color(b);
    for (j = y0; j < y1; ++j)
        for (i = x0; i < x1; ++i) {
            const int c = getpixel(b, i, j);
            kox__put_bit(m, i, j, alpha ? ((c >> 24) & 0xFF) > threshold : c != clear);
        }
}

/* A new mask of a 32-bit bitmap's shape by its alpha channel: a pixel is
   solid when geta32 of it is above 'threshold'.  Null for a null bitmap, one
   of another depth, or when memory runs out.  A memory bitmap's rows are
   read straight into the words; any other bitmap's record is the library's
   own mask of it, rewritten by alpha. */
KOX_API LUMET_MASK * KOX_CALL kox_mask_from_alpha(const BITMAP *bmp, int threshold) {
    LUMET_MASK *m;
    if (!bmp || bitmap_color_depth((BITMAP *)bmp) != 32)
        return NULL;
    if (is_memory_bitmap((BITMAP *)bmp))
        return core::mask_from_alpha((BITMAP *)bmp, threshold, core::best_isa());
    m = core::create_lumet_mask((BITMAP *)bmp);
    if (m)
        kox__reread(m, bmp, 0, 0, m->w, m->h, 1, threshold);
    return m;
}

/* A new mask of the sprite as draw_sprite_h_flip (KOX_FLIP_H),
   draw_sprite_v_flip (KOX_FLIP_V) or draw_sprite_vh_flip (KOX_FLIP_VH)
   draws it.  Null for another 'flip' or when memory runs out. */
KOX_API LUMET_MASK * KOX_CALL kox_mask_flipped(const LUMET_MASK *m, int flip) {
    LUMET_MASK *out;
    int x, y;
    if (flip < KOX_FLIP_H || flip > KOX_FLIP_VH)
        return NULL;
    out = core::create_blank_mask(m->w, m->h);
    if (!out)
        return NULL;
    for (y = 0; y < m->h; ++y) {
        const int ty = flip & KOX_FLIP_V ? m->h - 1 - y : y;
        for (x = 0; x < m->w; ++x)
            if (kox_solid_at(m, x, y))
                kox__put_bit(out, flip & KOX_FLIP_H ? m->w - 1 - x : x, ty, 1);
    }
    return out;
}

/* Re-reads the rectangle (x, y, w, h) of bmp, clipped to the mask, into m
 * with the rule of ko_create_lumet_mask; bits outside it keep their values.
 * For terrain that is drawn on: bmp must have the mask's size, else nothing
 * changes and the answer is 0.  1 otherwise. */
KOX_API int KOX_CALL kox_mask_refresh(LUMET_MASK *m, const BITMAP *bmp, int x, int y, int w, int h) {
    if (!m || !bmp || bmp->w != m->w || bmp->h != m->h)
        return 0;
    kox__reread(m, bmp, x, y, w, h, 0, 0);
    return 1;
}

/* The same with the rule of kox_mask_from_alpha; 0 also for a bitmap that is
   not 32-bit. */
KOX_API int KOX_CALL kox_mask_refresh_alpha(LUMET_MASK *m, const BITMAP *bmp, int x, int y, int w, int h,
                                  int threshold) {
    if (!m || !bmp || bmp->w != m->w || bmp->h != m->h ||
        bitmap_color_depth((BITMAP *)bmp) != 32)
        return 0;
    kox__reread(m, bmp, x, y, w, h, 1, threshold);
    return 1;
}

}  // extern "C"
