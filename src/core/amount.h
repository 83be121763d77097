// The push-out count shared by the bitmap and mask amounts: window scans
// while they are cheap, the lines along the step (lines.h) once they are not.
#ifndef KOLUMET_CORE_AMOUNT_H
#define KOLUMET_CORE_AMOUNT_H

#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "core.h"
#include "kernels/kernels.h"
#include "lines.h"
#include "window.h"

namespace kolumet::core {

// How a count is found.  The library always uses `budgeted`; the tests and
// benchmarks hold each method against the others.
enum class AmountMethod {
    budgeted,     // window scans, then the lines once the scans have cost too much
    resume_scan,  // window scans only
    lines,        // the lines only
};

int pp_collision_amount(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2, int vx,
                        int vy, AmountMethod method);
int ppmask_collision_amount(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2,
                            int vx, int vy, AmountMethod method);

// What follows has internal linkage, as in lines.h: the bitmap and mask
// amounts and the sweeps of the companion library each get their own copy.
namespace {

// The window scans may read about what sparse lines would cost before the
// lines are weighed (count_colliding_steps says what then): Source::scan_windows
// full windows' worth of rows (one figure
// for steps along rows, whose lines are read many pixels at a time, another
// for every other step, whose lines are read a pixel per row), plus
// Source::line_cost pixels' worth for each line the lines would walk.  The
// lines are not used when so few positions are left before the rectangles
// part that scanning each of them costs less.
constexpr int64_t kFewSteps = 64;

struct ScanWindows {
    int64_t along_rows;   // steps (vx, 0)
    int64_t across_rows;  // every other step
};

// The push-out count: the number of positions x1 + k*vx, y1 + k*vy, from
// k = 0 on, that collide before the first that does not.  Each position is
// tested by a scan of the whole window that starts at the row where the
// previous position found its collision: the sprites move by one step
// between two positions, so they are most likely to meet there again.  The
// order of the rows changes only how soon a scan finds a collision, never
// whether it finds one.
//
// On dense sprites a scan finds its collision within a few rows.  On sparse
// ones the colliding row can move far at each step, so each position may
// cost a whole window: once the scans have read about as much as the lines
// along the step would (a few windows, and a fixed cost per line that
// matters on small sprites), the rest of the count comes from the lines,
// whose cost does not grow with the number of steps.
//
// What a count costs.  Let S be what the scans would read to the end and L
// what the lines would cost, both in window rows.  The scans read B0 rows
// first (the budget above: one or two windows and a fixed cost per line),
// which is L or more for lines sparse on one side.  Past B0, one pass over
// both sprites' rows bounds L from above by E (lines::lines_cost: for each
// line its sparser side's solid pixels times the other side's words).  The
// count then hands over at once, or, when the scans' own rate so far over
// the positions left (A) comes under E, scans on for at most 2A rows more
// before it does; the pass stops once E passes A, so it costs at most a
// pass over the rows and at most A.  So a count costs at most
//
//     B0 + pass + L                  when it hands over at once, E <= A,
//     B0 + pass + 2A + L             when the scans then fail, A < E,
//
// and B0 + pass + S when they finish, S < 2A: in full scans of two N x N
// sprites, a few scans plus the cheaper of the two ways, up to three
// times, since A < E and L <= E.  The scans are cheap wherever collisions
// take turns among a few rows (kernels/steps.h remembers 16); the lines
// wherever a line is sparse on one side.  Neither is cheap on pairs whose
// lines are dense on both sides and whose colliding rows take turns among
// more rows than the scans remember: a comb of period p > 17, each phase
// class meeting through its own row.  There the scans cost about a window
// a position (N windows) and the lines about (N / p) x (N / 64) words a
// line, N^3 / (64 p) in all: on masks at N = 4000 and p = 24, 570 to 670
// full scans as measured, growing as N^3 / p where the area grows as N^2.  That class is the
// floor this count leaves: no method here computes a dense line's
// differences in less than its solid pixels times its words.
//
// run(st, budget) runs the window scans of kernels/steps.h from where st
// stands: true when it has found the first position without a collision
// (st.k), false when its scans have read more rows than budget (st.k is the
// position that did, and it collides).  src gathers the sprites' lines
// (lines.h).  The step is not (0, 0).
template <class Run, class Source>
KOLUMET_INLINE int64_t count_colliding_steps(int64_t x1, int64_t y1, int w1, int h1, int64_t x2,
                                             int64_t y2, int w2, int h2, int64_t vx, int64_t vy,
                                             Run run, const Source &src, AmountMethod method) {
    if (method == AmountMethod::lines)
        return !rects_overlap(x1, y1, w1, h1, x2, y2, w2, h2) ? 0 : lines::first_free_step(
            src, x1 - x2, y1 - y2, w1, h1, w2, h2, vx, vy,
            lines::overlapping_steps(x1 - x2, y1 - y2, w1, h1, w2, h2, vx, vy));
    // Rectangles of no size never overlap; with sizes above 0, the scans
    // find an empty window exactly when the rectangles do not overlap.
    if (w1 <= 0 || h1 <= 0 || w2 <= 0 || h2 <= 0)
        return 0;
    // The budget is counted in window rows, each as wide as a window can
    // be; a position may read past it by one window at most.  The per-line
    // part takes a division, so it is added only once the rest has run out.
    const int64_t min_w = w1 < w2 ? w1 : w2, min_h = h1 < h2 ? h1 : h2;
    int64_t budget = method != AmountMethod::budgeted ? INT64_MAX
                     : vy == 0 ? Source::scan_windows.along_rows * min_h
                               : Source::scan_windows.across_rows * min_h;
    bool per_line_added = false, estimated = false;
    // Only sprite 1's offset from sprite 2 matters, so that is all that
    // moves.
    kernels::CountState st{0, x1 - x2, y1 - y2, -1, 0};
    for (;;) {
        if (run(st, budget))
            return st.k;
        bool scan_on = false;
        if (!per_line_added) {
            per_line_added = true;
            budget += Source::line_cost * lines::line_count(w2, h2, vx, vy) / min_w;
            scan_on = st.spent <= budget;
        }
        // Sprite 1 is at position k now; the lines start from k + 1.
        const int64_t end =
            scan_on ? 0 : lines::overlapping_steps(st.ox + vx, st.oy + vy, w1, h1, w2, h2, vx, vy);
        if (!scan_on && end > kFewSteps && !estimated) {
            // The figures above hold for lines that are sparse on one side.
            // Lines dense on both sides cost up to (length / 2) x (length /
            // 64) words each, far more than the scans of sprites on which
            // every position collides within a few rows (kernels/steps.h).
            // So before the lines are taken, their cost is bounded from the
            // sprites' rows (lines_cost), and the scans go on until they
            // have read that much again.
            // The pass stops once the lines are known to cost more than
            // the scans would at their rate so far (rows per position, over
            // the positions left), so it costs no more than that either;
            // the scans then go on for twice that at most.
            estimated = true;
            const int64_t row_words = Source::scan_per_word16 * (min_w / 64 + 1);
            const int64_t ahead = st.spent / (st.k + 1) * end;
            const int64_t limit = ahead < INT64_MAX / row_words ? ahead * row_words / 16 : INT64_MAX;
            const int64_t words =
                lines::lines_cost(src, st.oy + vy, w1, h1, w2, h2, vx, vy, limit);
            const int64_t rows = words * 16 / row_words;
            if (rows > budget && ahead > 0 && rows > ahead) {
                budget = st.spent + (rows < 2 * ahead ? rows : 2 * ahead);
                scan_on = true;
            }
        }
        if (!scan_on) {
            if (end > kFewSteps)
                return st.k + 1 + lines::first_free_step(src, st.ox + vx, st.oy + vy, w1, h1,
                                                         w2, h2, vx, vy, end);
            budget = INT64_MAX;
        }
        ++st.k;
        st.ox += vx;
        st.oy += vy;
    }
}

// The first of `end` steps of a sweep at which the sprites collide, or end:
// sprite 1 starts at d from sprite 2, where the rectangles overlap, and
// moves by v; end is at most the number of steps they overlap for.
// test(ox, oy) is the pixel test with sprite 1 at (ox, oy) from sprite 2.
//
// A sweep is mostly short, and a hit is found by the test of its step, so
// the steps are tested one by one while that is cheap.  Each step that
// misses has read its whole window, and a sweep of large sprites that meet
// late would pay a full scan for every step; once the misses have read as
// many rows as the count's budget allows (above), the rest of the sweep
// comes from the lines, which find the first step that some line meets at
// in the time the push-out count's lines take.  So a sweep costs at most
// about twice the cheaper of the two ways, whatever its number of steps.
//
// The count's per-line figure suits the long lines of big sprites.  On
// game-sized sprites a line costs more than that: on 64 x 64 sprites over
// 320-pixel ground, gathering both sides of a line and meeting them over a
// few hundred steps costs 2,000 to 4,000 pixels of scan (the most on 8-bit
// bitmaps).  With the larger figure a sweep of 100 steps of such sprites
// stays with the tests, whose cost is known; on big sprites the figure
// adds a fraction of a window.
constexpr int64_t kSweepLineCost = 4096;

template <class Test, class Source>
KOLUMET_INLINE int64_t first_colliding_step(int64_t dx, int64_t dy, int w1, int h1, int w2,
                                            int h2, int64_t vx, int64_t vy, int64_t end,
                                            Test test, const Source &src, AmountMethod method) {
    if (method == AmountMethod::lines)
        return lines::first_meeting_step(src, dx, dy, w1, h1, w2, h2, vx, vy, end);
    const int64_t min_w = w1 < w2 ? w1 : w2, min_h = h1 < h2 ? h1 : h2;
    const int64_t budget =
        method != AmountMethod::budgeted
            ? INT64_MAX
            : (vy == 0 ? Source::scan_windows.along_rows : Source::scan_windows.across_rows) *
                      min_h +
                  (Source::line_cost > kSweepLineCost ? Source::line_cost : kSweepLineCost) *
                      lines::line_count(w2, h2, vx, vy) / min_w;
    int64_t spent = 0, ox = dx, oy = dy;
    for (int64_t k = 0; k < end; ++k, ox += vx, oy += vy) {
        if (test(ox, oy))
            return k;
        // A miss reads every row of its window.
        const int64_t top = oy > 0 ? oy : 0, bottom = oy + h1 < h2 ? oy + h1 : h2;
        spent += bottom - top;
        if (spent > budget && end - k - 1 > kFewSteps)
            return k + 1 + lines::first_meeting_step(src, ox + vx, oy + vy, w1, h1, w2, h2, vx,
                                                     vy, end - k - 1);
    }
    return end;
}

// Lines of two bitmaps read in one pixel width of Bytes bytes.
template <int Bytes>
struct BitmapLines {
    BITMAP *spr1;
    BITMAP *spr2;
    uint32_t clear;  // the transparent value, cut to the pixel width

    // Measured on 1000- and 4000-pixel sprites: along rows the lines cost
    // about one window scan, across them (rows read one pixel per row) 30
    // to 150; plus 256 pixels of scan per line.
    static constexpr ScanWindows scan_windows{1, 32};
    static constexpr int64_t line_cost = 256;
    // Sixteenths of a word of lines_cost that cost as much time as 64
    // pixels of a window row: measured on combs of 1000 pixels, where a
    // word of the lines takes about 1.2 ns, 64 pixels of a row of 8-bit
    // pixels take the time of about 1.5 words, of 32-bit ones 6.
    static constexpr int64_t scan_per_word16 = 24 * Bytes;

    static KOLUMET_INLINE uint32_t pixel(const unsigned char *p) {
        if constexpr (Bytes == 1) {
            return p[0];
        } else if constexpr (Bytes == 2) {
            uint16_t v;
            memcpy(&v, p, sizeof v);
            return v;
        } else if constexpr (Bytes == 3) {
            return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
        } else {
            uint32_t v;
            memcpy(&v, p, sizeof v);
            return v;
        }
    }

    // Along a row, 64 pixels at a time: first one byte per pixel, 1 for a
    // solid one, in a loop the compiler vectorises, then each 8 bytes packed
    // into 8 bits by one multiplication (byte i, 0 or 1, lands on bit
    // 63 - i of the product, and no two bytes' terms meet).
    static KOLUMET_INLINE uint64_t row_word(const unsigned char *p, uint32_t clear) {
        unsigned char solid[64];
        for (int t = 0; t < 64; ++t)
            solid[t] = pixel(p + Bytes * t) != clear;
        uint64_t w = 0;
        for (int g = 0; g < 8; ++g) {
            uint64_t v;
            memcpy(&v, solid + 8 * g, 8);
            w |= ((v * 0x8040201008040201u) >> 56) << (56 - 8 * g);
        }
        return w;
    }

    // In a loop the compiler vectorises, as a scan is: the count of each
    // piece is kept in lanes as wide as the pixels, so no piece is longer
    // than 255 pixels.
    int64_t count_row(int which, int64_t y, int w) const {
        using Lane = std::conditional_t<Bytes == 1, uint8_t,
                                        std::conditional_t<Bytes == 2, uint16_t, uint32_t>>;
        const unsigned char *p = (which == 1 ? spr1 : spr2)->line[y];
        const Lane c_clear = static_cast<Lane>(clear);
        int64_t c = 0;
        for (int x0 = 0; x0 < w; x0 += 255) {
            const int n = w - x0 < 255 ? w - x0 : 255;
            Lane part = 0;
            if constexpr (Bytes == 3) {
                for (int x = 0; x < n; ++x)
                    part += pixel(p + 3 * (x0 + x)) != clear;
            } else {
                const unsigned char *q = p + Bytes * x0;
                for (int x = 0; x < n; ++x) {
                    Lane v;
                    memcpy(&v, q + Bytes * x, Bytes);
                    part = static_cast<Lane>(part + (v != c_clear));
                }
            }
            c += part;
        }
        return c;
    }

    void gather(int which, int64_t x, int64_t y, int64_t sx, int64_t sy, int n,
                lines::LineBits &out) const {
        BITMAP *b = which == 1 ? spr1 : spr2;
        uint64_t *o = out.w + lines::kPad;
        int i0 = 0;
        if (sy == 0 && sx == 1) {
            const unsigned char *p = b->line[y] + Bytes * x;
            for (; i0 + 64 <= n; i0 += 64)
                *o++ = row_word(p + Bytes * i0, clear);
        }
        if (sy == 0) {
            // Along a row by a longer step: one row pointer, strided.
            const unsigned char *p = b->line[y] + Bytes * x;
            const int64_t stride = Bytes * sx;
            for (; i0 < n; i0 += 64) {
                const int m = n - i0 < 64 ? n - i0 : 64;
                uint64_t acc = 0;
                for (int t = 0; t < m; ++t)
                    acc |= uint64_t{pixel(p + stride * (i0 + t)) != clear} << (63 - t);
                *o++ = acc;
            }
            return;
        }
        for (; i0 < n; i0 += 64) {
            const int m = n - i0 < 64 ? n - i0 : 64;
            uint64_t acc = 0;
            for (int t = 0; t < m; ++t) {
                const int64_t i = i0 + t;
                const unsigned char *p = b->line[y + i * sy] + Bytes * (x + i * sx);
                acc |= uint64_t{pixel(p) != clear} << (63 - t);
            }
            *o++ = acc;
        }
    }
};

// Lines of two masks.  Along a row the words are copied 64 bits at a time,
// or, for longer steps along a row, their set bits are placed; other lines
// are read bit by bit, one row per bit.
struct MaskLines {
    const LUMET_MASK *m1;
    const LUMET_MASK *m2;

    // A mask scan reads 32 pixels per AND, so the lines cost several
    // windows' worth of scanning along rows and some 400 across them (one
    // bit per row read), plus about a 128 x 16 window per line.
    static constexpr ScanWindows scan_windows{2, 256};
    static constexpr int64_t line_cost = 2048;
    // As for bitmaps: 64 pixels of a mask row, two ANDs, take about the
    // time of a seventh of a word.
    static constexpr int64_t scan_per_word16 = 2;

    // The bits past the width are 0.
    int64_t count_row(int which, int64_t y, int) const {
        const LUMET_MASK *m = which == 1 ? m1 : m2;
        const uint32_t *r = m->rows[y];
        const int words = m->last_word + 1;
        int64_t c = 0;
        int i = 0;
        for (; i + 4 <= words; i += 4) {
            const uint64_t a = uint64_t{r[i]} << 32 | r[i + 1], b = uint64_t{r[i + 2]} << 32 | r[i + 3];
            if (a | b)
                c += lines::ones(a) + lines::ones(b);
        }
        for (; i < words; ++i)
            c += lines::ones(r[i]);
        return c;
    }

    void gather(int which, int64_t x, int64_t y, int64_t sx, int64_t sy, int n,
                lines::LineBits &out) const {
        const LUMET_MASK *m = which == 1 ? m1 : m2;
        uint64_t *o = out.w + lines::kPad;
        const int words = (n + 63) / 64;
        if (sy == 0 && sx == 1) {
            // Output word i is the row's 32-bit words c + 2i .. c + 2i + 2
            // shifted left by s; the bits that the third word shifts in are
            // (third >> 1) >> (31 - s), which is 0 for s = 0.  Words past the
            // row's last are read as 0, by the loop at the end only.
            const uint32_t *r = m->rows[y];
            const int64_t last = m->last_word, c = x >> 5;
            const int s = static_cast<int>(x & 31);
            int i = 0;
            for (; i < words && c + 2 * i + 2 <= last; ++i) {
                const uint32_t *q = r + c + 2 * i;
                o[i] = (uint64_t{q[0]} << 32 | q[1]) << s | (uint64_t{q[2]} >> 1) >> (31 - s);
            }
            for (; i < words; ++i) {
                const int64_t q = c + 2 * i;
                const uint64_t mid = q + 1 <= last ? r[q + 1] : 0;
                const uint64_t third = q + 2 <= last ? r[q + 2] : 0;
                o[i] = (uint64_t{r[q]} << 32 | mid) << s | (third >> 1) >> (31 - s);
            }
            if (n % 64)
                o[words - 1] &= ~uint64_t{0} << (64 - n % 64);
            return;
        }
        if (sy == 0) {
            // Along a row by a longer step, a word of the row at a time:
            // only its set bits that fall on the line's positions are
            // placed, so a sparse row costs its words.
            for (int i = 0; i < words; ++i)
                o[i] = 0;
            const uint32_t *r = m->rows[y];
            const int64_t end = x + (n - 1) * sx;  // the last position, inside the row
            for (int64_t c = x >> 5; c <= end >> 5; ++c) {
                uint32_t v = r[c];
                if (c == x >> 5)
                    v &= ~0u >> (x & 31);
                while (v) {
                    const int z = __builtin_clz(v);
                    v &= ~(0x80000000u >> z);
                    const int64_t px = 32 * c + z;
                    if (px > end)
                        break;
                    if ((px - x) % sx == 0) {
                        const int64_t i = (px - x) / sx;
                        o[i >> 6] |= lines::kTop >> (i & 63);
                    }
                }
            }
            return;
        }
        for (int i0 = 0; i0 < n; i0 += 64) {
            const int mm = n - i0 < 64 ? n - i0 : 64;
            uint64_t acc = 0;
            for (int t = 0; t < mm; ++t) {
                const int64_t i = i0 + t, px = x + i * sx;
                const uint32_t word = m->rows[y + i * sy][px >> 5];
                acc |= uint64_t{(word >> (31 - (px & 31))) & 1u} << (63 - t);
            }
            *o++ = acc;
        }
    }
};

}  // namespace
}  // namespace kolumet::core

#endif
