#include "walk.h"

extern "C" {

KOX_API int KOX_CALL kox_compatible(const BITMAP *spr1, const BITMAP *spr2) {
    return kox__compatible(spr1, spr2);
}

/* The first solid-on-solid pixel in reading order: smallest y, then x. */
KOX_API int KOX_CALL kox_overlap_point_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1,
                                  int x2, int y2, KOX_POINT *out) {
    kox__pair p;
    return kox__pair_masks(m1, m2, x1, y1, x2, y2, &p) && kox__point_of(&p, 1, out);
}

KOX_API int KOX_CALL kox_overlap_point_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1, int x2,
                                 int y2, KOX_POINT *out) {
    kox__pair p;
    return kox__pair_bitmaps(spr1, spr2, x1, y1, x2, y2, &p) && kox__point_of(&p, 0, out);
}

/* The number of solid-on-solid pixels. */
KOX_API int64_t KOX_CALL kox_overlap_area_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1,
                                     int x2, int y2) {
    kox__pair p;
    return kox__pair_masks(m1, m2, x1, y1, x2, y2, &p) ? kox__area_of(&p, 1) : 0;
}

int64_t kox__overlap_area_mask_by(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                         int y1, int x2, int y2, int by) {
    kox__pair p;
    if (by == KOX__BY_AVX2) {
#if KOX__AVX2
        if (kox__avx2_usable())
            return kox__pair_masks(m1, m2, x1, y1, x2, y2, &p) ? kox__count_masks_avx2(&p) : 0;
#endif
        return -1;
    }
#if KOX__SSE2
    return kox__pair_masks(m1, m2, x1, y1, x2, y2, &p) ? kox__count_masks(&p) : 0;
#else
    (void)m1, (void)m2, (void)x1, (void)y1, (void)x2, (void)y2, (void)p;
    return -1;
#endif
}

KOX_API int64_t KOX_CALL kox_overlap_area_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1,
                                    int x2, int y2) {
    kox__pair p;
    return kox__pair_bitmaps(spr1, spr2, x1, y1, x2, y2, &p) ? kox__area_of(&p, 0) : 0;
}

/* The smallest rectangle that holds every solid-on-solid pixel. */
KOX_API int KOX_CALL kox_overlap_rect_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1,
                                 int x2, int y2, KOX_RECT *out) {
    kox__pair p;
    return kox__pair_masks(m1, m2, x1, y1, x2, y2, &p) && kox__rect_of(&p, 1, out);
}

KOX_API int KOX_CALL kox_overlap_rect_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1, int x2,
                                int y2, KOX_RECT *out) {
    kox__pair p;
    return kox__pair_bitmaps(spr1, spr2, x1, y1, x2, y2, &p) && kox__rect_of(&p, 0, out);
}

}  // extern "C"
