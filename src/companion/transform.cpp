// Masks of turned, scaled and stretched sprites.
//
// Allegro's rotation and stretch read the sprite one source pixel per
// destination pixel and skip the transparent ones, so the pixels a drawing
// makes solid are the destination pixels whose source pixel is solid.  The
// functions here take the same steps as Allegro's rasteriser, with the same
// fixed-point arithmetic, and read the source pixel's mask bit where Allegro
// reads its colour.  Nothing is drawn and Allegro is not called: its fixed
// arithmetic touches errno through a global, so it is restated here.
//
// A rotation is rasterised at the origin.  Allegro adds the drawing
// position as x << 16 to every corner, and each rounding it does afterwards
// (x >> 16, (x + 0x8000) & ~0xffff) commutes with adding a whole number of
// pixels, so the pattern found at the origin is the pattern at every
// position.  The tests draw at several positions to show it.
#include <limits.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dispatch.h"
#include "kolumet42x.h"

namespace core = kolumet::core;

namespace {

using fix = int32_t;

// ---------------------------------------------------------------- Allegro's fixed arithmetic
//
// Allegro's C builds pick fixmul by platform: through doubles, rounded to
// nearest, where ALLEGRO_I386 is defined (every Windows build, 32-bit x86),
// and through a 64-bit product shifted down (rounded toward minus infinity)
// elsewhere.  The two differ by one in the last bit often enough to move a
// pixel, so the choice follows the same macros that allegro.h defines for
// the platform this library is built for.

fix fix_wrap(int64_t v) { return static_cast<fix>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
fix fix_add(fix a, fix b) { return fix_wrap(static_cast<int64_t>(a) + b); }
fix fix_sub(fix a, fix b) { return fix_wrap(static_cast<int64_t>(a) - b); }

// ftofix: saturates beyond +-32767 and rounds half away from zero.
fix to_fix(double x) {
    if (x > 32767.0)
        return 0x7FFFFFFF;
    if (x < -32767.0)
        return -0x7FFFFFFF;
    return static_cast<fix>(x * 65536.0 + (x < 0 ? -0.5 : 0.5));
}

double of_fix(fix x) { return static_cast<double>(x) / 65536.0; }

#if defined(ALLEGRO_I386) || !defined(LONG_LONG)
fix fix_mul(fix x, fix y) { return to_fix(of_fix(x) * of_fix(y)); }
#else
fix fix_mul(fix x, fix y) {
    const int64_t p = static_cast<int64_t>(x) * y;
    if (p > 0x7FFFFFFF0000LL)
        return 0x7FFFFFFF;
    if (p < -0x7FFFFFFF0000LL)
        return INT32_MIN;
    return static_cast<fix>(p >> 16);
}
#endif

fix fix_div(fix x, fix y) {
    if (y == 0)
        return x < 0 ? -0x7FFFFFFF : 0x7FFFFFFF;
    return to_fix(of_fix(x) / of_fix(y));
}

// itofix: n << 16, for negative n too (the rows above the origin).
fix whole(int n) { return static_cast<fix>(static_cast<uint32_t>(n) << 16); }

// A double cast to int as x86 does it: NaN and values out of range give
// INT_MIN (the cast itself would be undefined in C++).
fix truncate(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return INT32_MIN;
    return static_cast<fix>(d);
}

// ---------------------------------------------------------------- the rotation's corners

// The four destination corners of the sprite's outer edges, clockwise from
// its top left as it lies before turning (a v_flip swaps top and bottom).
struct Corners {
    fix xs[4], ys[4];
};

// Coordinates beyond this many pixels from the origin are refused: Allegro
// holds them as 16.16 numbers, which end at 32768 px, and a corner must stay
// below that wherever on a drawable bitmap the sprite is placed.
constexpr int64_t kReach = int64_t{1} << 30;

// _rotate_scale_flip_coordinates with h_flip clear and both scales equal:
// false when a size or a corner is beyond kReach, where Allegro's own
// numbers would overflow.
bool corners_of(int w, int h, int64_t x, int64_t y, int64_t cx, int64_t cy, fix angle,
                fix scale, int v_flip, Corners *c) {
    const int64_t sw = static_cast<int64_t>(w) * scale, sh = static_cast<int64_t>(h) * scale;
    const int64_t scx = cx * scale / 65536, scy = cy * scale / 65536;
    if (sw >= kReach || sh >= kReach || scx >= kReach || scx <= -kReach || scy >= kReach ||
        scy <= -kReach || x >= kReach || x <= -kReach || y >= kReach || y <= -kReach)
        return false;

    // A half turn each way from zero keeps sin and cos at their most
    // precise; Allegro rounds them to 16.16 away from zero.
    fix a = angle & 0xFFFFFF;
    if (a >= 0x800000)
        a -= 0x1000000;
    double s, co;
    _AL_SINCOS(a * (AL_PI / static_cast<double>(0x800000)), s, co);
    const fix fcos = static_cast<fix>(co >= 0 ? co * 0x10000 + 0.5 : co * 0x10000 - 0.5);
    const fix fsin = static_cast<fix>(s >= 0 ? s * 0x10000 + 0.5 : s * 0x10000 - 0.5);

    const int tl = v_flip ? 3 : 0, tr = v_flip ? 2 : 1, bl = v_flip ? 0 : 3, br = v_flip ? 1 : 2;
    const fix fw = fix_mul(w << 16, scale), fh = fix_mul(h << 16, scale);
    const fix fcx = fix_mul(static_cast<fix>(cx), scale), fcy = fix_mul(static_cast<fix>(cy), scale);
    const int64_t xofs = x - fix_mul(fcx, fcos) + fix_mul(fcy, fsin);
    const int64_t yofs = y - fix_mul(fcx, fsin) - fix_mul(fcy, fcos);
    int64_t xs[4], ys[4];
    xs[tl] = xofs;
    ys[tl] = yofs;
    xs[tr] = xofs + fix_mul(fw, fcos);
    ys[tr] = yofs + fix_mul(fw, fsin);
    xs[bl] = xofs - fix_mul(fh, fsin);
    ys[bl] = yofs + fix_mul(fh, fcos);
    xs[br] = xs[tr] + xs[bl] - xs[tl];
    ys[br] = ys[tr] + ys[bl] - ys[tl];
    for (int i = 0; i < 4; ++i) {
        if (xs[i] >= kReach || xs[i] <= -kReach || ys[i] >= kReach || ys[i] <= -kReach)
            return false;
        c->xs[i] = static_cast<fix>(xs[i]);
        c->ys[i] = static_cast<fix>(ys[i]);
    }
    return true;
}

// ---------------------------------------------------------------- the scanline walk

// What Allegro's scanline drawer is given for one destination row: pixels
// left .. right (inclusive) of row y, the first one reading the source at
// (sx >> 16, sy >> 16), each next one (dx, dy) further on.
struct Span {
    int y, left, right;
    fix sx, sy;
};

// _parallelogram_map without sub-pixel accuracy, on a destination that
// clips nothing: calls visit(const Span &) for each row it would draw, in
// order.  Every step, including the integer wrap of its sums, is Allegro's.
template <class Visit>
void walk(const Corners &c, int spr_w, int spr_h, fix *out_dx, fix *out_dy, Visit &&visit) {
    const fix *xs = c.xs, *ys = c.ys;
    int top = 0;
    if (ys[1] < ys[0])
        top = 1;
    if (ys[2] < ys[top])
        top = 2;
    if (ys[3] < ys[top])
        top = 3;
    const int right_index = static_cast<double>(xs[(top + 1) & 3] - xs[top]) *
                                        static_cast<double>(ys[(top - 1) & 3] - ys[top]) >
                                    static_cast<double>(xs[(top - 1) & 3] - xs[top]) *
                                        static_cast<double>(ys[(top + 1) & 3] - ys[top])
                                ? 1
                                : -1;

    // [0] top, [1] right, [2] bottom, [3] left.
    fix bx[4], by[4], sx[4], sy[4];
    for (int i = 0, index = top; i < 4; ++i) {
        bx[i] = xs[index];
        by[i] = ys[index];
        sy[i] = index < 2 ? 0 : (spr_h << 16) - 1;
        sx[i] = (index == 0 || index == 3) ? 0 : (spr_w << 16) - 1;
        index = (index + right_index) & 3;
    }

    const int clip_bottom = fix_add(by[2], 0x8000) >> 16;
    int y = fix_add(by[0], 0x8000) >> 16;
    if (y >= clip_bottom)
        return;

    fix extra = fix_sub(fix_add(whole(y), 0x8000), by[0]);
    fix l_bmp_dx = fix_div(fix_sub(bx[3], bx[0]), fix_sub(by[3], by[0]));
    fix l_bmp_x = fix_add(bx[0], fix_mul(extra, l_bmp_dx));
    fix l_spr_dx = fix_div(fix_sub(sx[3], sx[0]), fix_sub(by[3], by[0]));
    fix l_spr_x = fix_add(sx[0], fix_mul(extra, l_spr_dx));
    fix l_spr_dy = fix_div(fix_sub(sy[3], sy[0]), fix_sub(by[3], by[0]));
    fix l_spr_y = fix_add(sy[0], fix_mul(extra, l_spr_dy));
    int l_bottom = fix_add(by[3], 0x8000) >> 16;
    if (l_bottom > clip_bottom)
        l_bottom = clip_bottom;
    fix r_bmp_dx = fix_div(fix_sub(bx[1], bx[0]), fix_sub(by[1], by[0]));
    fix r_bmp_x = fix_add(bx[0], fix_mul(extra, r_bmp_dx));
    int r_bottom = fix_add(by[1], 0x8000) >> 16;

    // The source step along a destination row, from the inverse of the
    // matrix that maps the sprite onto the parallelogram; Allegro computes
    // it in doubles, in this order.
    const fix dx = truncate(
        static_cast<double>(ys[3] - ys[0]) * 65536.0 * (65536.0 * spr_w) /
        (static_cast<double>(xs[1] - xs[0]) * static_cast<double>(ys[3] - ys[0]) -
         static_cast<double>(xs[3] - xs[0]) * static_cast<double>(ys[1] - ys[0])));
    const fix dy = truncate(
        static_cast<double>(ys[1] - ys[0]) * 65536.0 * (65536.0 * spr_h) /
        (static_cast<double>(xs[3] - xs[0]) * static_cast<double>(ys[1] - ys[0]) -
         static_cast<double>(xs[1] - xs[0]) * static_cast<double>(ys[3] - ys[0])));
    *out_dx = dx;
    *out_dy = dy;
    const unsigned uw = static_cast<unsigned>(spr_w), uh = static_cast<unsigned>(spr_h);

    for (;; ++y) {
        if (y >= l_bottom) {
            if (y >= clip_bottom)
                break;
            extra = fix_sub(fix_add(whole(y), 0x8000), by[3]);
            l_bmp_dx = fix_div(fix_sub(bx[2], bx[3]), fix_sub(by[2], by[3]));
            l_bmp_x = fix_add(bx[3], fix_mul(extra, l_bmp_dx));
            l_spr_dx = fix_div(fix_sub(sx[2], sx[3]), fix_sub(by[2], by[3]));
            l_spr_x = fix_add(sx[3], fix_mul(extra, l_spr_dx));
            l_spr_dy = fix_div(fix_sub(sy[2], sy[3]), fix_sub(by[2], by[3]));
            l_spr_y = fix_add(sy[3], fix_mul(extra, l_spr_dy));
            l_bottom = clip_bottom;
        }
        if (y >= r_bottom) {
            extra = fix_sub(fix_add(whole(y), 0x8000), by[1]);
            r_bmp_dx = fix_div(fix_sub(bx[2], bx[1]), fix_sub(by[2], by[1]));
            r_bmp_x = fix_add(bx[1], fix_mul(extra, r_bmp_dx));
            r_bottom = clip_bottom;
        }

        // The first and last destination pixels whose centres the row's
        // edges cover, and the source point of the first one's centre.
        fix l = fix_add(l_bmp_x, 0x8000) & ~0xffff;
        fix r = fix_sub(r_bmp_x, 0x8000) & ~0xffff;
        fix lsx = fix_add(l_spr_x, fix_mul(fix_sub(fix_add(l, 0x7fff), l_bmp_x), dx));
        fix lsy = fix_add(l_spr_y, fix_mul(fix_sub(fix_add(l, 0x7fff), l_bmp_x), dy));

        // Allegro trims the ends of a row whose accumulated rounding would
        // read outside the sprite, and skips the row when it cannot.
        bool draw = l <= r;
        if (draw && static_cast<unsigned>(lsx >> 16) >= uw) {
            if ((lsx < 0 && dx <= 0) || (lsx > 0 && dx >= 0)) {
                draw = false;
            } else {
                do {
                    lsx = fix_add(lsx, dx);
                    l = fix_add(l, 65536);
                    if (l > r)
                        draw = false;
                } while (draw && static_cast<unsigned>(lsx >> 16) >= uw);
            }
        }
        if (draw) {
            fix edge = fix_wrap(lsx + static_cast<int64_t>(fix_sub(r, l) >> 16) * dx);
            if (static_cast<unsigned>(edge >> 16) >= uw) {
                if ((edge < 0 && dx <= 0) || (edge > 0 && dx >= 0)) {
                    do {
                        r = fix_sub(r, 65536);
                        edge = fix_sub(edge, dx);
                        if (l > r)
                            draw = false;
                    } while (draw && static_cast<unsigned>(edge >> 16) >= uw);
                } else {
                    draw = false;
                }
            }
        }
        if (draw && static_cast<unsigned>(lsy >> 16) >= uh) {
            if ((lsy < 0 && dy <= 0) || (lsy > 0 && dy >= 0)) {
                draw = false;
            } else {
                do {
                    lsy = fix_add(lsy, dy);
                    l = fix_add(l, 65536);
                    if (l > r)
                        draw = false;
                    // Allegro shifts the unsigned value here, unlike the
                    // other three tests.
                } while (draw && (static_cast<unsigned>(lsy) >> 16) >= uh);
            }
        }
        if (draw) {
            fix edge = fix_wrap(lsy + static_cast<int64_t>(fix_sub(r, l) >> 16) * dy);
            if (static_cast<unsigned>(edge >> 16) >= uh) {
                if ((edge < 0 && dy <= 0) || (edge > 0 && dy >= 0)) {
                    do {
                        r = fix_sub(r, 65536);
                        edge = fix_sub(edge, dy);
                        if (l > r)
                            draw = false;
                    } while (draw && static_cast<unsigned>(edge >> 16) >= uh);
                } else {
                    draw = false;
                }
            }
        }
        if (draw)
            visit(Span{y, l >> 16, r >> 16, lsx, lsy});

        l_bmp_x = fix_add(l_bmp_x, l_bmp_dx);
        l_spr_x = fix_add(l_spr_x, l_spr_dx);
        l_spr_y = fix_add(l_spr_y, l_spr_dy);
        r_bmp_x = fix_add(r_bmp_x, r_bmp_dx);
    }
}

// ---------------------------------------------------------------- building the result

// Cuts m down, in place, to the box (x, y, w, h) of its pixels.  The
// allocations stay as they are (ko_destroy_lumet_mask frees the same two);
// the rows move to the front of the block at the new row length.  Each row
// is written at or before where it is read from, so moving them in order
// reads every word before it is overwritten.
void crop(LUMET_MASK *m, int x, int y, int w, int h) {
    const int last_word = w / 32 - (w % 32 == 0 ? 1 : 0);
    const size_t stride = static_cast<size_t>(last_word + 1);
    const int skip = x / 32, shift = x % 32;
    for (int j = 0; j < h; ++j) {
        const uint32_t *from = m->rows[y + j] + skip;
        uint32_t *to = m->block + static_cast<size_t>(j) * stride;
        const int have = m->last_word - skip;  // words of 'from' after the first
        for (int k = 0; k <= last_word; ++k) {
            const uint32_t hi = from[k];
            const uint32_t lo = k + 1 <= have ? from[k + 1] : 0;
            to[k] = shift ? (hi << shift | lo >> (32 - shift)) : hi;
        }
        if (w % 32)
            to[last_word] &= ~(0xFFFFFFFFu >> (w % 32));
    }
    m->w = w;
    m->h = h;
    m->last_word = last_word;
    for (int j = 0; j < h; ++j)
        m->rows[j] = m->block + static_cast<size_t>(j) * stride;
}

// Crops m to the box of its set bits and adds the box's corner to (*dx,
// *dy); with no bits set, to 0 x 0 at (0, 0).
void crop_to_bits(LUMET_MASK *m, int *dx, int *dy) {
    KOX_RECT box;
    if (!kox_bounds(m, &box)) {
        crop(m, 0, 0, 0, 0);
        *dx = 0;
        *dy = 0;
        return;
    }
    if (box.x != 0 || box.y != 0 || box.w != m->w || box.h != m->h)
        crop(m, box.x, box.y, box.w, box.h);
    *dx += box.x;
    *dy += box.y;
}

// The mask that pivot_scaled_sprite(_v_flip) draws with the sprite's point
// (cx, cy) (16.16) at (x, y) (16.16, near the origin).
LUMET_MASK *turned(const LUMET_MASK *m, int64_t x, int64_t y, int64_t cx, int64_t cy,
                   fix angle, fix scale, int v_flip, int *dx, int *dy) {
    if (!m || scale <= 0 || m->w >= 32768 || m->h >= 32768)
        return nullptr;
    Corners c;
    if (!corners_of(m->w, m->h, x, y, cx, cy, angle, scale, v_flip, &c))
        return nullptr;
    *dx = 0;
    *dy = 0;
    if (m->w == 0 || m->h == 0)
        return core::create_blank_mask(0, 0);

    // The rows run from the top corner's to the bottom corner's, and every
    // span lies between the leftmost and the rightmost corner, give or take
    // the rounding of the edges' steps, far below the two pixels of margin.
    // So the box is known before the walk, and one walk fills it.  Should a
    // span fall outside after all, a first walk finds the box of the spans
    // and a second fills that.
    fix lo_x = c.xs[0], hi_x = c.xs[0], lo_y = c.ys[0], hi_y = c.ys[0];
    for (int i = 1; i < 4; ++i) {
        lo_x = c.xs[i] < lo_x ? c.xs[i] : lo_x;
        hi_x = c.xs[i] > hi_x ? c.xs[i] : hi_x;
        lo_y = c.ys[i] < lo_y ? c.ys[i] : lo_y;
        hi_y = c.ys[i] > hi_y ? c.ys[i] : hi_y;
    }
    int top = (lo_y + 0x8000) >> 16, bottom = ((hi_y + 0x8000) >> 16) - 1;
    int left = (lo_x >> 16) - 2, right = (hi_x >> 16) + 2;
    if (top > bottom)
        return core::create_blank_mask(0, 0);
    LUMET_MASK *r = core::create_blank_mask(right - left + 1, bottom - top + 1);
    if (!r)
        return nullptr;
    const core::Isa isa = core::best_isa();
    fix sdx = 0, sdy = 0;
    const auto fill = [&](const Span &s) {
        core::kernels::TurnSpan t;
        t.src = m->rows[0];
        t.stride = m->last_word + 1;
        t.out = r->rows[s.y - top];
        t.col = s.left - left;
        t.n = s.right - s.left + 1;
        t.sx = static_cast<uint32_t>(s.sx);
        t.sy = static_cast<uint32_t>(s.sy);
        t.dx = static_cast<uint32_t>(sdx);
        t.dy = static_cast<uint32_t>(sdy);
        core::turn_span(t, isa);
    };
    bool inside = true;
    walk(c, m->w, m->h, &sdx, &sdy, [&](const Span &s) {
        if (s.y >= top && s.y <= bottom && s.left >= left && s.right <= right)
            fill(s);
        else
            inside = false;
    });
    if (!inside) {
        core::destroy_lumet_mask(r);
        top = INT_MAX, bottom = INT_MIN, left = INT_MAX, right = INT_MIN;
        walk(c, m->w, m->h, &sdx, &sdy, [&](const Span &s) {
            top = s.y < top ? s.y : top;
            bottom = s.y;
            left = s.left < left ? s.left : left;
            right = s.right > right ? s.right : right;
        });
        r = core::create_blank_mask(right - left + 1, bottom - top + 1);
        if (!r)
            return nullptr;
        walk(c, m->w, m->h, &sdx, &sdy, fill);
    }
    *dx = left;
    *dy = top;
    crop_to_bits(r, dx, dy);
    return r;
}

// ---------------------------------------------------------------- stretching

// The source index of each destination index along one axis of
// _al_stretch_blit: a whole step of sw / dw, and one more whenever the
// counter, started at dw - sw % dw and lowered by sw % dw a step, has come
// down to zero or below (then it is raised by dw - sw % dw instead).
struct Stepper {
    int at, inc, dec, add, counter;
    Stepper(int sw, int dw)
        : at(0), inc(sw / dw), dec(sw - (sw / dw) * dw), add(dw - dec), counter(add) {}
    void next() {
        at += inc;
        if (counter <= 0) {
            ++at;
            counter += add;
        } else {
            counter -= dec;
        }
    }
};

void stretch_row(const uint32_t *src, int sw, uint32_t *out, int w) {
    Stepper s(sw, w);
    uint32_t acc = 0;
    int bit = 0;
    for (int i = 0; i < w; ++i) {
        const uint32_t v = src[static_cast<unsigned>(s.at) >> 5] << (s.at & 31);
        acc |= (v & 0x80000000u) >> bit;
        s.next();
        if (++bit == 32) {
            *out++ = acc;
            acc = 0;
            bit = 0;
        }
    }
    if (bit)
        *out = acc;
}

}  // namespace

// ---------------------------------------------------------------- the C functions

extern "C" {

KOX_API LUMET_MASK *KOX_CALL kox_mask_rotated(const LUMET_MASK *m, kox_fixed angle, kox_fixed scale,
                                              int v_flip, int *dx, int *dy) {
    if (!m || scale <= 0)
        return nullptr;
    // rotate_scaled_sprite puts the sprite's centre at (x, y) plus half its
    // scaled size, w * scale / 2 in int arithmetic.
    const int64_t hx = static_cast<int64_t>(m->w) * scale, hy = static_cast<int64_t>(m->h) * scale;
    if (hx > INT_MAX || hy > INT_MAX)
        return nullptr;
    return turned(m, hx / 2, hy / 2, static_cast<int64_t>(m->w) << 15,
                  static_cast<int64_t>(m->h) << 15, angle, scale, v_flip, dx, dy);
}

KOX_API LUMET_MASK *KOX_CALL kox_mask_pivoted(const LUMET_MASK *m, int cx, int cy, kox_fixed angle,
                                              kox_fixed scale, int v_flip, int *dx, int *dy) {
    if (!m || cx >= 32768 || cx <= -32768 || cy >= 32768 || cy <= -32768)
        return nullptr;
    return turned(m, 0, 0, static_cast<int64_t>(cx) * 65536, static_cast<int64_t>(cy) * 65536,
                  angle, scale, v_flip, dx, dy);
}

KOX_API LUMET_MASK *KOX_CALL kox_mask_stretched(const LUMET_MASK *m, int w, int h) {
    if (!m || w < 0 || h < 0)
        return nullptr;
    LUMET_MASK *r = core::create_blank_mask(w, h);
    if (!r || w == 0 || h == 0 || m->w <= 0 || m->h <= 0)
        return r;
    // Every row reads the same columns: for rows up to kCols wide they are
    // listed once, for the kernel to gather.  Rows that read the same source
    // row are the same row: built once and copied.
    constexpr int kCols = 2048;
    int32_t cols[kCols];
    const bool listed = w <= kCols;
    if (listed) {
        Stepper c(m->w, w);
        for (int i = 0; i < w; ++i, c.next())
            cols[i] = c.at;
    }
    const core::Isa isa = core::best_isa();
    Stepper rows(m->h, h);
    const size_t bytes = static_cast<size_t>(r->last_word + 1) * sizeof(uint32_t);
    int built = -1;
    for (int j = 0; j < h; ++j, rows.next()) {
        if (rows.at == built) {
            memcpy(r->rows[j], r->rows[j - 1], bytes);
            continue;
        }
        if (listed)
            core::pick_row(core::kernels::PickRow{m->rows[rows.at], cols, w, r->rows[j]}, isa);
        else
            stretch_row(m->rows[rows.at], m->w, r->rows[j], w);
        built = rows.at;
    }
    return r;
}

// ---------------------------------------------------------------- sets of turns

struct KOX_ROTATIONS {
    int n;
    struct Turn {
        LUMET_MASK *mask;
        int32_t angle;
        int dx, dy;
    } turns[1];
};

KOX_API void KOX_CALL kox_rotations_free(KOX_ROTATIONS *r) {
    if (!r)
        return;
    for (int k = 0; k < r->n; ++k)
        core::destroy_lumet_mask(r->turns[k].mask);
    free(r);
}

KOX_API KOX_ROTATIONS *KOX_CALL kox_rotations_new(const LUMET_MASK *m, int n, kox_fixed scale,
                                                  int v_flip) {
    if (!m || n <= 0 || scale <= 0 ||
        static_cast<size_t>(n) > (SIZE_MAX - offsetof(KOX_ROTATIONS, turns)) / sizeof(KOX_ROTATIONS::Turn))
        return nullptr;
    const size_t bytes = offsetof(KOX_ROTATIONS, turns) + sizeof(KOX_ROTATIONS::Turn) * static_cast<size_t>(n);
    KOX_ROTATIONS *r = static_cast<KOX_ROTATIONS *>(malloc(bytes));
    if (!r)
        return nullptr;
    r->n = 0;
    for (int k = 0; k < n; ++k) {
        KOX_ROTATIONS::Turn &t = r->turns[k];
        t.angle = static_cast<int32_t>((static_cast<int64_t>(k) << 24) / n);
        t.mask = kox_mask_rotated(m, t.angle, scale, v_flip, &t.dx, &t.dy);
        if (!t.mask) {
            kox_rotations_free(r);
            return nullptr;
        }
        r->n = k + 1;
    }
    return r;
}

KOX_API const LUMET_MASK *KOX_CALL kox_rotations_at(const KOX_ROTATIONS *r, kox_fixed angle,
                                                    kox_fixed *used, int *dx, int *dy) {
    // Angles repeat every itofix(256), as Allegro draws them; of the two
    // turns either side of the angle the nearer one is taken, the earlier
    // on a tie.
    const int64_t a = angle & 0xFFFFFF, n = r->n;
    int64_t k = a * n >> 24;
    const int64_t next = (k + 1) * 0x1000000 / n;  // the next turn, itofix(256) past the last
    if (next - a < a - r->turns[k].angle)
        k = k + 1 == n ? 0 : k + 1;
    const KOX_ROTATIONS::Turn &t = r->turns[k];
    if (used)
        *used = t.angle;
    if (dx)
        *dx = t.dx;
    if (dy)
        *dy = t.dy;
    return t.mask;
}

KOX_API int KOX_CALL kox_rotations_count(const KOX_ROTATIONS *r) { return r ? r->n : 0; }

}  // extern "C"
