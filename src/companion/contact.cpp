// Where two sprites touch: the overlap window is set up here, and the walks
// of it are the layer's kernels (src/core/kernels/layer.h), chosen at the
// core's one dispatch point.
#include <string.h>

#include "core.h"
#include "dispatch.h"
#include "walk.h"
#include "window.h"

namespace {

namespace core = kolumet::core;
namespace kernels = kolumet::core::kernels;

const kernels::LayerKernels &layer() { return core::layer_kernels(core::best_isa()); }

// The pair's window; false when the rectangles do not overlap.
KOLUMET_INLINE bool window_of(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2,
                              core::Window &w) {
    if (!core::rects_overlap(x1, y1, w1, h1, x2, y2, w2, h2))
        return false;
    w = core::overlap_window(x1, y1, w1, h1, x2, y2, w2, h2);
    return true;
}

KOLUMET_INLINE kernels::MaskRows mask_rows(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                           const core::Window &w) {
    return kernels::mask_rows(m1, m2, w.x.off1, w.x.off2, w.y.off1, w.y.off2, w.x.len);
}

// Bytes per pixel both bitmaps are read in, 0 for a pair the tests refuse.
KOLUMET_INLINE int pixel_bytes(const BITMAP *s1, const BITMAP *s2) {
    const int depth = bitmap_color_depth(const_cast<BITMAP *>(s1));
    if (bitmap_color_depth(const_cast<BITMAP *>(s2)) != depth)
        return 0;
    return kox__bytes_per_pixel(depth);
}

KOLUMET_INLINE uint32_t clear_of(const BITMAP *s1, int bytes) {
    const uint32_t c = static_cast<uint32_t>(bitmap_mask_color(const_cast<BITMAP *>(s1)));
    return bytes == 4 ? c : c & ((1u << (8 * bytes)) - 1u);
}

KOLUMET_INLINE kernels::BitmapRows bitmap_rows(const BITMAP *s1, const BITMAP *s2, int bytes,
                                               const core::Window &w) {
    return kernels::BitmapRows{s1->line + w.y.off1, s2->line + w.y.off2,
                               int64_t{bytes} * w.x.off1, int64_t{bytes} * w.x.off2, w.x.len,
                               bytes, clear_of(s1, bytes)};
}

// The pair's window and rows on two bitmaps; false when there are no pixels
// to compare.
KOLUMET_INLINE bool bitmap_window(const BITMAP *s1, const BITMAP *s2, int x1, int y1, int x2,
                                  int y2, core::Window &w, kernels::BitmapRows &r) {
    if (!window_of(x1, y1, s1->w, s1->h, x2, y2, s2->w, s2->h, w))
        return false;
    const int bytes = pixel_bytes(s1, s2);
    if (bytes == 0)
        return false;
    r = bitmap_rows(s1, s2, bytes, w);
    return true;
}

// A first pair's point, in sprite 1's coordinates.  Written as one 64-bit
// store where the point's layout allows it: a caller that reads the point
// back whole (a C++ optional does) then gets it forwarded from the store.
KOLUMET_INLINE int put_point(const core::Window &w, int64_t found, KOX_POINT *out) {
    const int x = w.x.off1 + static_cast<int>(found & 0xFFFFFFFF);
    const int y = w.y.off1 + static_cast<int>(found >> 32);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint64_t both = uint64_t{static_cast<uint32_t>(y)} << 32 | static_cast<uint32_t>(x);
    static_assert(sizeof(KOX_POINT) == sizeof both, "a point is two ints");
    memcpy(out, &both, sizeof both);
#else
    out->x = x;
    out->y = y;
#endif
    return 1;
}

KOLUMET_INLINE int put_rect(const core::Window &w, const kernels::LayerBox &b, KOX_RECT *out) {
    out->x = w.x.off1 + static_cast<int>(b.left);
    out->y = w.y.off1 + static_cast<int>(b.top);
    out->w = static_cast<int>(b.right - b.left + 1);
    out->h = static_cast<int>(b.bottom - b.top + 1);
    return 1;
}

KOLUMET_INLINE int put_normal(const kernels::LayerNormal &n, int64_t *dx, int64_t *dy) {
    if (!n.any)
        return 0;
    *dx = n.dx;
    *dy = n.dy;
    return 1;
}

}  // namespace

extern "C" {

KOX_API int KOX_CALL kox_compatible(const BITMAP *spr1, const BITMAP *spr2) {
    return kox__compatible(spr1, spr2);
}

KOX_API int KOX_CALL kox_overlap_point_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                            int y1, int x2, int y2, KOX_POINT *out) {
    core::Window w;
    if (!window_of(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, w))
        return 0;
    const int64_t found = layer().first_mask(mask_rows(m1, m2, w), w.y.len);
    return found >= 0 && put_point(w, found, out);
}

KOX_API int KOX_CALL kox_overlap_point_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1,
                                           int y1, int x2, int y2, KOX_POINT *out) {
    core::Window w;
    kernels::BitmapRows r;
    if (!bitmap_window(spr1, spr2, x1, y1, x2, y2, w, r))
        return 0;
    const int64_t found = layer().first_bitmap(r, w.y.len);
    return found >= 0 && put_point(w, found, out);
}

KOX_API int64_t KOX_CALL kox_overlap_area_mask(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                               int x1, int y1, int x2, int y2) {
    core::Window w;
    if (!window_of(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, w))
        return 0;
    return layer().count_mask(mask_rows(m1, m2, w), w.y.len);
}

KOX_API int64_t KOX_CALL kox_overlap_area_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1,
                                              int y1, int x2, int y2) {
    core::Window w;
    kernels::BitmapRows r;
    if (!bitmap_window(spr1, spr2, x1, y1, x2, y2, w, r))
        return 0;
    return layer().count_bitmap(r, w.y.len);
}

KOX_API int KOX_CALL kox_overlap_rect_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                           int y1, int x2, int y2, KOX_RECT *out) {
    core::Window w;
    kernels::LayerBox b;
    if (!window_of(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, w) ||
        !layer().box_mask(mask_rows(m1, m2, w), w.y.len, b))
        return 0;
    return put_rect(w, b, out);
}

KOX_API int KOX_CALL kox_overlap_rect_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1,
                                          int y1, int x2, int y2, KOX_RECT *out) {
    core::Window w;
    kernels::BitmapRows r;
    kernels::LayerBox b;
    if (!bitmap_window(spr1, spr2, x1, y1, x2, y2, w, r) || !layer().box_bitmap(r, w.y.len, b))
        return 0;
    return put_rect(w, b, out);
}

// The window's words are written in the grid of the mask whose horizontal
// offset is 0 (kernels.h).  When that is mask 1 they land as they are;
// otherwise mask 2's offset o inside mask 1 is a whole number of words
// only when o % 32 == 0, and the words are first built in mask 2's grid in
// the new mask's rows, then moved right by o bits in place.
KOX_API LUMET_MASK *KOX_CALL kox_overlap_mask_mask(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                                   int x1, int y1, int x2, int y2) {
    if (!m1 || !m2)
        return nullptr;
    LUMET_MASK *out = core::create_blank_mask(m1->w, m1->h);
    core::Window w;
    if (!out || !window_of(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, w))
        return out;
    const int64_t stride = int64_t{out->last_word} + 1;
    uint32_t *rows = out->block + w.y.off1 * stride;
    layer().and_mask(mask_rows(m1, m2, w), w.y.len, rows, stride);
    const int o = w.x.off1;
    if (o == 0)
        return out;
    const int n = (w.x.len + 31) / 32, c = o / 32, s = o % 32;
    for (int j = 0; j < w.y.len; ++j) {
        uint32_t *row = rows + j * stride;
        // From the right, so that no word is overwritten before it is read.
        for (int i = n - 1; i >= 0; --i) {
            const uint32_t v = row[i];
            row[i] = 0;
            if (s == 0) {
                row[c + i] = v;
                continue;
            }
            if (c + i + 1 < stride)
                row[c + i + 1] |= v << (32 - s);
            row[c + i] |= v >> s;
        }
    }
    return out;
}

KOX_API LUMET_MASK *KOX_CALL kox_overlap_mask_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1,
                                                  int y1, int x2, int y2) {
    if (!spr1 || !spr2)
        return nullptr;
    LUMET_MASK *out = core::create_blank_mask(spr1->w, spr1->h);
    core::Window w;
    kernels::BitmapRows r;
    if (!out || !bitmap_window(spr1, spr2, x1, y1, x2, y2, w, r))
        return out;
    const int64_t stride = int64_t{out->last_word} + 1;
    layer().and_bitmap(r, w.y.len, out->block + w.y.off1 * stride, stride, w.x.off1);
    return out;
}

KOX_API int KOX_CALL kox_overlap_normal_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                             int y1, int x2, int y2, int64_t *dx, int64_t *dy) {
    if (!core::rects_overlap(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h))
        return 0;
    const kernels::MaskPlace m{m1->block, m2->block, int64_t{m1->last_word} + 1,
                               int64_t{m2->last_word} + 1, m1->w, m1->h, m2->w, m2->h,
                               int64_t{x2} - x1, int64_t{y2} - y1};
    return put_normal(layer().normal_mask(m), dx, dy);
}

KOX_API int KOX_CALL kox_overlap_normal_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1,
                                            int y1, int x2, int y2, int64_t *dx, int64_t *dy) {
    if (!core::rects_overlap(x1, y1, spr1->w, spr1->h, x2, y2, spr2->w, spr2->h))
        return 0;
    const int bytes = pixel_bytes(spr1, spr2);
    if (bytes == 0)
        return 0;
    const kernels::BitmapPlace m{spr1->line, spr2->line, spr1->w, spr1->h, spr2->w, spr2->h,
                                 int64_t{x2} - x1, int64_t{y2} - y1, bytes,
                                 clear_of(spr1, bytes)};
    return put_normal(layer().normal_bitmap(m), dx, dy);
}

}  // extern "C"
