// The push-out count's window scans, one position after another (amount.h
// says why they go the way they do).  The core's count runs them with the
// bitmap scans; each mask kernel file runs them with its own scan inlined,
// so that a position costs no call into the kernel and its window's rows
// are handed to the scan in registers.  Everything here has internal
// linkage (see kernels.h).
#ifndef KOLUMET_CORE_KERNELS_STEPS_H
#define KOLUMET_CORE_KERNELS_STEPS_H

#include <stdint.h>

#include "kernels.h"

namespace kolumet::core::kernels {
namespace {

// From position st.k on, sprite 1 at (st.ox, st.oy) from sprite 2 and
// moving by (vx, vy), each position's window is scanned starting at the
// row of the last collision found.  The answer is true at the first
// position whose window is empty or holds no collision, which st.k then
// is; false once the rows read pass budget, st.k being the position whose
// scan passed it (it collides).  The sizes are all above 0.
//
// scan(off1x, off2x, len_x, off1y, off2y, len_y, start, last) answers the
// last window row from start down to 0 that collides, else the last from
// last down to start + 1, or -1; rows are counted from the window's top.
// row(off1x, off2x, len_x, off1y, off2y, j) answers whether window row j
// collides.
//
// Besides the row of the last collision, a few other rows that collided
// lately are tried before a scan.  Sprites whose collisions take turns
// between a few rows far apart (a comb, whose bulk of rows meets at odd
// steps and one row of another phase at even ones) then cost a few rows a
// position instead of a whole window at every other one.  On sprites whose
// colliding row jumps at random the tries miss.  So the tries keep an
// account in rows of a scan: a hit earns the rows the scan would have read
// to reach its row, a miss pays what a try costs (a call and a row read
// alone, some kRecentMiss rows of a vector scan), and without credit the
// tries stop, to be taken up again kRecentRetry positions later.  They
// cost at most 2 misses for every kRecentRetry positions more than they
// save.
constexpr int kRecentRows = 16;
constexpr int64_t kRecentMiss = 16;
constexpr int64_t kRecentCredit = 4 * kRecentMiss;  // at the start
constexpr int64_t kRecentRetryCredit = 2 * kRecentMiss;
constexpr int64_t kRecentMost = 64 * kRecentMiss;
constexpr int kRecentRetry = 16;

template <class Scan, class Row>
__attribute__((always_inline)) inline bool run_steps(CountState &st, int64_t budget, int64_t w1,
                                                     int64_t h1, int64_t w2, int64_t h2,
                                                     int64_t vx, int64_t vy, Scan scan, Row row) {
    int64_t k = st.k, ox = st.ox, oy = st.oy, resume = st.resume, spent = st.spent;
    // Sprite 2's rows, most recent first; resume is not among them.
    int64_t recent[kRecentRows];
    int n_recent = 0, depth = 0;
    int64_t credit = kRecentCredit, idle = 0;
    bool free = true;
    for (;; ++k, ox += vx, oy += vy) {
        // The offsets and lengths are compared before they are cut to int.
        const int64_t off1x = ox < 0 ? -ox : 0, off2x = ox > 0 ? ox : 0;
        const int64_t len_x = w1 - off1x < w2 - off2x ? w1 - off1x : w2 - off2x;
        if (len_x <= 0)
            break;
        const int64_t off1y = oy < 0 ? -oy : 0, off2y = oy > 0 ? oy : 0;
        const int64_t len_y = h1 - off1y < h2 - off2y ? h1 - off1y : h2 - off2y;
        if (len_y <= 0)
            break;
        // Rows are counted from sprite 2's top, where the window starts at
        // row off2y: resume is never below 0 once there is one.
        const int64_t last = len_y - 1;
        int64_t start = last;
        if (resume >= 0)
            start = resume - off2y < 0 ? 0 : resume - off2y > last ? last : resume - off2y;
        if (n_recent > 0 && credit < 0 && ++idle >= kRecentRetry)
            credit = kRecentRetryCredit, idle = 0;
        if (n_recent > 0 && credit >= 0) {
            const int ix = static_cast<int>(off1x), jx = static_cast<int>(off2x);
            const int lx = static_cast<int>(len_x), iy = static_cast<int>(off1y),
                      jy = static_cast<int>(off2y);
            if (row(ix, jx, lx, iy, jy, start)) {
                resume = off2y + start;
                continue;
            }
            credit -= kRecentMiss;
            // The depth of the last hit first: rows that take turns in a
            // cycle are found at the same depth each time.
            // (depth < n_recent: a hit is inside the list, which never
            // shrinks.)
            int hit = -1;
            for (int t = 0; t < n_recent && hit < 0; ++t) {
                const int i = t == 0 ? depth : t <= depth ? t - 1 : t;
                const int64_t j = recent[i] - off2y;
                if (j < 0 || j > last)
                    continue;
                if (row(ix, jx, lx, iy, jy, j)) {
                    hit = i;
                    // What the scan from start would have read to reach j.
                    credit += j <= start ? start - j + 1 : start + 1 + last - j + 1;
                    if (credit > kRecentMost)
                        credit = kRecentMost;
                } else {
                    credit -= kRecentMiss;
                }
            }
            if (hit >= 0) {
                // The row found becomes the resume row, the old one the
                // most recent of the others.
                const int64_t found = recent[hit];
                depth = hit;
                for (int i = hit; i > 0; --i)
                    recent[i] = recent[i - 1];
                recent[0] = resume;
                resume = found;
                if (spent > budget) {
                    free = false;
                    break;
                }
                continue;
            }
        }
        const int64_t j = scan(static_cast<int>(off1x), static_cast<int>(off2x),
                               static_cast<int>(len_x), static_cast<int>(off1y),
                               static_cast<int>(off2y), static_cast<int>(len_y), start, last);
        if (j < 0)
            break;
        if (resume >= 0 && off2y + j != resume) {
            int i = 0;
            while (i < n_recent && recent[i] != off2y + j)
                ++i;
            if (i == n_recent && n_recent < kRecentRows)
                ++n_recent;
            for (i = i < kRecentRows ? i : kRecentRows - 1; i > 0; --i)
                recent[i] = recent[i - 1];
            recent[0] = resume;
        }
        resume = off2y + j;
        // Rows read: start down to j, or start down to 0 and last down to j.
        spent += j <= start ? start - j + 1 : start + 1 + last - j + 1;
        if (spent > budget) {
            free = false;
            break;
        }
    }
    st = CountState{k, ox, oy, resume, spent};
    return free;
}

// run_steps with each row tested by a scan of a one-row window.
template <class Scan>
__attribute__((always_inline)) inline bool run_steps(CountState &st, int64_t budget, int64_t w1,
                                                     int64_t h1, int64_t w2, int64_t h2,
                                                     int64_t vx, int64_t vy, Scan scan) {
    return run_steps(st, budget, w1, h1, w2, h2, vx, vy, scan,
                     [&scan](int off1x, int off2x, int len_x, int off1y, int off2y,
                             int64_t j) __attribute__((always_inline)) {
                         const int r = static_cast<int>(j);
                         return scan(off1x, off2x, len_x, off1y + r, off2y + r, 1, 0, 0) >= 0;
                     });
}

// Rows of up to this many words have their resume row tested on its own
// first, in scalar code: on dense sprites that row nearly always collides,
// and a vector walk's set-up costs more than the row.
constexpr int kResumeRowWords = 4;

// run_steps on two masks, with scan(rows, hi, lo) the kernel's scan and
// rest(rows, hi, lo) the one for the rows past start, rarely needed.  With
// P > 0 both masks' rows are P words, which lets the scan's choice of walk
// by row length be made here once.
template <int P, class Scan, class Rest>
__attribute__((always_inline)) inline int mask_steps(const MaskSteps &m, CountState &st,
                                                     int64_t budget, Scan scan, Rest rest) {
    const int64_t stride1 = P > 0 ? P : m.stride1, stride2 = P > 0 ? P : m.stride2;
    return run_steps(st, budget, m.w1, m.h1, m.w2, m.h2, m.vx, m.vy,
                     [&](int off1x, int off2x, int len_x, int off1y, int off2y, int,
                         int64_t start, int64_t last) {
                         const MaskRows r = mask_rows(m.block1, stride1, m.block2, stride2,
                                                      off1x, off2x, off1y, off2y, len_x);
                         int64_t top = start;
                         if ((P > 0 && P <= kResumeRowWords) || r.words <= kResumeRowWords) {
                             if (row_collides<P>(r, start))
                                 return start;
                             --top;
                         }
                         const int64_t j = top >= 0 ? scan(r, top, 0) : -1;
                         return j >= 0 || start == last ? j : rest(r, last, start + 1);
                     },
                     [&](int off1x, int off2x, int len_x, int off1y, int off2y, int64_t j) {
                         const MaskRows r = mask_rows(m.block1, stride1, m.block2, stride2,
                                                      off1x, off2x, off1y, off2y, len_x);
                         if ((P > 0 && P <= kResumeRowWords) || r.words <= kResumeRowWords)
                             return row_collides<P>(r, j);
                         return scan(r, j, j) >= 0;
                     })
               ? 1
               : 0;
}

// mask_steps with the row length fixed where both masks' rows are 1, 2, 4
// or 8 words, the lengths the flat walk takes.
template <class Scan, class Rest>
__attribute__((always_inline)) inline int count_steps(const MaskSteps &m, CountState &st,
                                                      int64_t budget, Scan scan, Rest rest) {
    if (m.stride1 == m.stride2) {
        switch (m.stride1) {
        case 1: return mask_steps<1>(m, st, budget, scan, rest);
        case 2: return mask_steps<2>(m, st, budget, scan, rest);
        case 4: return mask_steps<4>(m, st, budget, scan, rest);
        case 8: return mask_steps<8>(m, st, budget, scan, rest);
        }
    }
    return mask_steps<0>(m, st, budget, scan, rest);
}

}  // namespace
}  // namespace kolumet::core::kernels

#endif
