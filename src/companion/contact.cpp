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

// Two masks' window as the mask kernels take it: mask 2's offset (dx, dy)
// from mask 1 and the window's size, worked out as the boolean test does
// (src/core/mask_collision.cpp); false when the rectangles do not overlap.
struct MaskWindow {
    int64_t dx, dy, w, h;
    int64_t x() const { return dx > 0 ? dx : 0; }  // the window's first pixel in mask 1
    int64_t y() const { return dy > 0 ? dy : 0; }
};

KOLUMET_INLINE bool mask_window(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1, int y1,
                                int x2, int y2, MaskWindow &mw) {
    const int64_t dx = int64_t{x2} - x1;
    const int64_t off1x = dx > 0 ? dx : 0, off2x = off1x - dx;
    const int64_t w1 = m1->w - off1x, w2 = m2->w - off2x;
    const int64_t w = w1 < w2 ? w1 : w2;
    if (w <= 0)
        return false;
    const int64_t dy = int64_t{y2} - y1;
    const int64_t off1y = dy > 0 ? dy : 0, off2y = off1y - dy;
    const int64_t h1 = m1->h - off1y, h2 = m2->h - off2y;
    const int64_t h = h1 < h2 ? h1 : h2;
    if (h <= 0)
        return false;
    mw = MaskWindow{dx, dy, w, h};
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
    return kolumet::core::bytes_per_pixel(depth);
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

// A first pair's point, from the window's first pixel in sprite 1.  Written
// as one 64-bit store where the point's layout allows it: a caller that
// reads the point back whole (a C++ optional does) then gets it forwarded
// from the store.
KOLUMET_INLINE int put_point(int64_t x0, int64_t y0, int64_t found, KOX_POINT *out) {
    const int x = static_cast<int>(x0 + (found & 0xFFFFFFFF));
    const int y = static_cast<int>(y0 + (found >> 32));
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

KOLUMET_INLINE int put_rect(int64_t x0, int64_t y0, const kernels::LayerBox &b, KOX_RECT *out) {
    out->x = static_cast<int>(x0 + b.left);
    out->y = static_cast<int>(y0 + b.top);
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
    MaskWindow mw;
    if (!mask_window(m1, m2, x1, y1, x2, y2, mw))
        return 0;
    const int64_t found = layer().first_mask(m1, m2, mw.dx, mw.dy, mw.w, mw.h);
    return found >= 0 && put_point(mw.x(), mw.y(), found, out);
}

KOX_API int KOX_CALL kox_overlap_point_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1,
                                           int y1, int x2, int y2, KOX_POINT *out) {
    core::Window w;
    kernels::BitmapRows r;
    if (!bitmap_window(spr1, spr2, x1, y1, x2, y2, w, r))
        return 0;
    const int64_t found = layer().first_bitmap(r, w.y.len);
    return found >= 0 && put_point(w.x.off1, w.y.off1, found, out);
}

KOX_API int64_t KOX_CALL kox_overlap_area_mask(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                               int x1, int y1, int x2, int y2) {
    MaskWindow mw;
    if (!mask_window(m1, m2, x1, y1, x2, y2, mw))
        return 0;
    return layer().count_mask(m1, m2, mw.dx, mw.dy, mw.w, mw.h);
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
    MaskWindow mw;
    kernels::LayerBox b;
    if (!mask_window(m1, m2, x1, y1, x2, y2, mw) ||
        !layer().box_mask(m1, m2, mw.dx, mw.dy, mw.w, mw.h, b))
        return 0;
    return put_rect(mw.x(), mw.y(), b, out);
}

KOX_API int KOX_CALL kox_overlap_rect_bmp(const BITMAP *spr1, const BITMAP *spr2, int x1,
                                          int y1, int x2, int y2, KOX_RECT *out) {
    core::Window w;
    kernels::BitmapRows r;
    kernels::LayerBox b;
    if (!bitmap_window(spr1, spr2, x1, y1, x2, y2, w, r) || !layer().box_bitmap(r, w.y.len, b))
        return 0;
    return put_rect(w.x.off1, w.y.off1, b, out);
}

// The window's words are written in mask 1's grid, as the new mask holds
// them.  When mask 1's offset in the window is 0 that is the window's own
// grid (kernels.h).  Otherwise mask 2 starts o = 32c + s pixels into mask 1,
// and word c + i of mask 1 meets mask 2's words i - 1 and i shifted right
// by s: the same join, shifted left by 32 - s, from mask 2's word i - 1.  So
// from word c + 1 on it is a window of the kernels' kind (for s = 0 from
// word c on, unshifted), and word c alone meets mask 2's word 0 only.
KOX_API LUMET_MASK *KOX_CALL kox_overlap_mask_mask(const LUMET_MASK *m1, const LUMET_MASK *m2,
                                                   int x1, int y1, int x2, int y2) {
    if (!m1 || !m2)
        return nullptr;
    LUMET_MASK *out = core::create_blank_mask(m1->w, m1->h);
    core::Window w;
    if (!out || !window_of(x1, y1, m1->w, m1->h, x2, y2, m2->w, m2->h, w))
        return out;
    const int64_t stride = int64_t{out->last_word} + 1, stride2 = int64_t{m2->last_word} + 1;
    uint32_t *rows = out->block + w.y.off1 * stride;
    const int o = w.x.off1;
    if (o == 0) {
        layer().and_mask(mask_rows(m1, m2, w), w.y.len, rows, stride);
        return out;
    }
    const int c = o / 32, s = o % 32;
    const int words = (o + w.x.len - 1) / 32 - c + 1;  // of mask 1 the window touches
    const uint32_t *a = m1->block + w.y.off1 * stride + c;
    const uint32_t *b = m2->block + w.y.off2 * stride2;
    kernels::MaskRows r{a, b, stride, stride2, words, 0, 0, words < stride2};
    if (s != 0) {
        for (int j = 0; j < w.y.len; ++j)
            rows[j * stride + c] = a[j * stride] & b[j * stride2] >> s;
        r = kernels::MaskRows{a + 1, b, stride, stride2, words - 1, 0, 32 - s, words - 1 < stride2};
    }
    if (r.words > 0)
        layer().and_mask(r, w.y.len, rows + (r.a - m1->block - w.y.off1 * stride), stride);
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
