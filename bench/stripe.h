// The stripe baseline: the same masks in 64-pixel column stripes, the
// other common layout for bit masks, walked the way that layout is meant to
// be walked.  It is what the library's row layout has to beat.
//
// Stripe s holds, for every row y, one 64-bit word of pixels 64s..64s+63,
// pixel 64s + i at bit i; the words of one stripe are consecutive, so a
// walk down the rows of a stripe reads memory in order:
//
//   bits:  [stripe 0: row 0, row 1, ... row h-1][stripe 1: row 0, ...] ...
//
// A stripe of A meets the 64 pixels of B starting at B column bx, which lie
// in B's stripes t = floor(bx / 64) and t + 1 at shift r = bx mod 64:
//
//   B word = stripe_t[y] >> r | stripe_t+1[y] << (64 - r)     (r != 0)
//
// A stripe of B that does not exist (t = -1, or past B's last) stands for
// zero pixels, like the bits past either mask's width.
#ifndef KOLUMET_BENCH_STRIPE_H
#define KOLUMET_BENCH_STRIPE_H

#include <stdint.h>

#include <vector>

#include "baselines.h"

namespace baseline {

struct StripeMask {
    int w = 0, h = 0, stripes = 0;
    std::vector<uint64_t> bits;

    const uint64_t *stripe(int s) const {
        return s >= 0 && s < stripes ? bits.data() + static_cast<size_t>(s) * h : nullptr;
    }
};

inline StripeMask to_stripes(const LUMET_MASK *m) {
    StripeMask s;
    s.w = m->w;
    s.h = m->h;
    s.stripes = (m->w + 63) / 64;
    s.bits.assign(static_cast<size_t>(s.stripes) * s.h, 0);
    for (int y = 0; y < m->h; ++y)
        for (int x = 0; x < m->w; ++x)
            if (bit(m, x, y))
                s.bits[static_cast<size_t>(x / 64) * s.h + y] |= uint64_t{1} << (x % 64);
    return s;
}

// One stripe of A against B's joined words, rows [0, h), four rows to a
// test: the first group whose AND is non-zero ends the walk.  (Four rows per
// branch are faster than one from 32 px up and no slower below.)
template <class Join>
KOLUMET_BENCH_INLINE bool stripe_hits(const uint64_t *a, int h, Join join) {
    int j = 0;
    for (; j + 4 <= h; j += 4)
        if ((a[j] & join(j)) | (a[j + 1] & join(j + 1)) | (a[j + 2] & join(j + 2)) |
            (a[j + 3] & join(j + 3)))
            return true;
    for (; j < h; ++j)
        if (a[j] & join(j))
            return true;
    return false;
}

BASELINE
int stripe_mask(const StripeMask *ma, const StripeMask *mb, int x1, int y1, int x2, int y2) {
    Win v;
    if (!window(x1, y1, ma->w, ma->h, x2, y2, mb->w, mb->h, &v))
        return 0;
    const int first = v.off1x / 64, last = (v.off1x + v.w - 1) / 64;
    for (int s = first; s <= last; ++s) {
        const uint64_t *a = ma->stripe(s) + v.off1y;
        const int bx = 64 * s - v.off1x + v.off2x;  // B column under A column 64s
        const int t = bx >= 0 ? bx / 64 : -1;        // bx > -64 always
        const int r = bx - 64 * t;
        const uint64_t *lo = mb->stripe(t), *hi = mb->stripe(t + 1);
        if (lo)
            lo += v.off2y;
        if (hi)
            hi += v.off2y;
        bool hit;
        if (r == 0)
            hit = lo && stripe_hits(a, v.h, [lo](int j) { return lo[j]; });
        else if (lo && hi)
            hit = stripe_hits(a, v.h, [lo, hi, r](int j) { return lo[j] >> r | hi[j] << (64 - r); });
        else if (lo)
            hit = stripe_hits(a, v.h, [lo, r](int j) { return lo[j] >> r; });
        else
            hit = hi && stripe_hits(a, v.h, [hi, r](int j) { return hi[j] << (64 - r); });
        if (hit)
            return 1;
    }
    return 0;
}

}  // namespace baseline

#endif
