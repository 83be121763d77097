// The push-out count from the lines along the step, in time that grows with
// the sprites' area rather than with area x steps.
//
// A pixel a of sprite 1 lies on a pixel b of sprite 2 after k steps when
// a + D + k*v = b, where D is sprite 1's position relative to sprite 2 and
// v the step.  Both pixels then lie on one line q + s*v (s an integer): the
// plane splits into such lines, and on each one a meeting after k steps is
// a pair of positions k apart.  With v = (2, 1), two of the lines through
// sprite 2's box, one drawn with 'o' and one with '+':
//
//        x: 0 1 2 3 4 5 6        s: positions along a line, one step apart
//   y = 0   o . + . . . .           o at s = 0, 1, 2;  + at s = 0, 1, 2
//   y = 1   . . o . + . .
//   y = 2   . . . . o . +        a step of (2, 1) moves sprite 1's pixel on
//                                 the 'o' line from s to s + 1: it meets
//                                 sprite 2's pixel at s + k after k steps.
//
// A step whose components share a factor g > 1 splits every straight line
// into g such lines, interleaved; the walk from a line's entry point by
// whole steps v keeps to one of them, so nothing else is needed for it.
//
// On one line, with sprite 1's solid positions X (taken where it stands)
// and sprite 2's Y, the counts k at which the two meet are the differences
// Y - X: for each x in X, the bits of Y shifted by x.  The answer is the
// smallest k that no line produces.  k is taken in blocks of kBlockBits
// values, each a bitset on the stack: every line ORs into it, 64 values per
// word, the shifted copies of one side's bits for each solid position of
// the other, sparser, side.  The words at the bottom of the block that are
// full are never touched again, and a block that fills up is left at once:
//
//   block k0 .. k0+B-1:  [1111][1111][1101][0100] ...
//                                     ^ first word not full
//   the answer, once every line is in, is the first 0 from that word on.
//
// A line's cost is its length plus, for each solid position of the sparser
// side, the words of the other side's solid span; a sprite with few solid
// pixels per line, the case the rescanning count is slowest on, costs a few
// passes over its rows.  Lines solid over long stretches on both sides cost
// the most, up to (length / 2) x (length / 64) words: the count weighs that
// before it hands over (lines_cost, and amount.h).  Lines longer than kChunkBits are taken a
// piece of sprite 2 at a time, so every buffer has a fixed size and lives
// on the stack (about 7 KiB in all).
#ifndef KOLUMET_CORE_LINES_H
#define KOLUMET_CORE_LINES_H

#include <stdint.h>

#include "window.h"

namespace kolumet::core::lines {
// Everything here has internal linkage: bitmap_collision.cpp and
// mask_collision.cpp each get their own copy.  Shared inline copies would be
// COMDAT sections, which the static library's partial link cannot merge on
// Windows once their names are made local.
namespace {

constexpr int kBlockBits = 8192;  // counts k per block
constexpr int kChunkBits = 8192;  // sprite-2 positions per piece of a line
constexpr int kBlockWords = kBlockBits / 64;
// A line buffer's bits start after kPad zero words and are followed by at
// least kPad more, so that a 64-bit read that starts up to 63 positions
// before the first bit or after the last one stays inside the buffer.
constexpr int kPad = 2;
constexpr int kLineWords = (kChunkBits + kBlockBits) / 64;

// Bits in most-significant-first order: position p is bit 63 - p % 64 of
// word p / 64, as in the mask rows (only 64 bits wide).
struct LineBits {
    uint64_t w[kPad + kLineWords + kPad];
    int n;        // positions
    int64_t first, last;  // first and last solid position, first > last when none
    int64_t count;        // solid positions
};

constexpr uint64_t kTop = uint64_t{1} << 63;

KOLUMET_INLINE int leading_zeros(uint64_t v) { return __builtin_clzll(v); }
KOLUMET_INLINE int trailing_zeros(uint64_t v) { return __builtin_ctzll(v); }

// Without POPCNT, which plain x86-64 lacks.
KOLUMET_INLINE int64_t ones(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int64_t>((v * 0x0101010101010101u) >> 56);
}

KOLUMET_INLINE uint64_t reverse(uint64_t v) {
    v = ((v >> 1) & 0x5555555555555555u) | ((v & 0x5555555555555555u) << 1);
    v = ((v >> 2) & 0x3333333333333333u) | ((v & 0x3333333333333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((v & 0x0F0F0F0F0F0F0F0Fu) << 4);
    return __builtin_bswap64(v);
}

// The 64 positions p .. p + 63 of a buffer; -64 < p.
KOLUMET_INLINE uint64_t bits_at(const LineBits &b, int64_t p) {
    const int64_t q = p + 64 * kPad;
    const uint64_t *w = b.w + (q >> 6);
    const int r = static_cast<int>(q & 63);
    return r == 0 ? w[0] : (w[0] << r) | (w[1] >> (64 - r));
}

// After a source has written a line's words: clears the padding behind
// them and notes where the solid positions are.
inline void finish(LineBits &b, int n) {
    b.n = n;
    const int words = (n + 63) / 64;
    b.w[kPad + words] = 0;
    b.w[kPad + words + 1] = 0;
    b.count = 0;
    b.first = 1;
    b.last = 0;
    int fw = -1, lw = -1;
    for (int i = 0; i < words; ++i) {
        const uint64_t v = b.w[kPad + i];
        if (v) {
            if (fw < 0)
                fw = i;
            lw = i;
            b.count += ones(v);
        }
    }
    if (fw >= 0) {
        b.first = 64 * int64_t{fw} + leading_zeros(b.w[kPad + fw]);
        b.last = 64 * int64_t{lw} + 63 - trailing_zeros(b.w[kPad + lw]);
    }
}

// The same positions in the opposite order, shifted: position p of `from`
// becomes position 64 * words - 1 - p of `to`.
inline void reversed(const LineBits &from, LineBits &to) {
    const int words = (from.n + 63) / 64;
    for (int i = 0; i < words; ++i)
        to.w[kPad + i] = reverse(from.w[kPad + words - 1 - i]);
    to.w[kPad + words] = 0;
    to.w[kPad + words + 1] = 0;
    const int64_t top = 64 * int64_t{words} - 1;
    to.n = 64 * words;
    to.first = top - from.last;
    to.last = top - from.first;
    to.count = from.count;
}

// The block of counts being filled: bit m stands for k0 + m.
struct Block {
    uint64_t w[kBlockWords];
    int words;  // words in use
    int full;   // words below this one are all ones
};

// The same lines answer two questions.  The push-out count wants the first
// k that no line produces (Meet false): words at the bottom that fill up
// are left behind.  A sweep wants the first k that some line produces (Meet
// true): the block is cut after the first word that holds a meeting, since
// no later k can be the answer, and every line after that fills at most
// that much of it.
template <bool Meet>
KOLUMET_INLINE void advance_full(Block &blk) {
    if constexpr (!Meet)
        while (blk.full < blk.words && blk.w[blk.full] == ~uint64_t{0})
            ++blk.full;
}

// Nothing a further line adds can change the answer.
template <bool Meet>
KOLUMET_INLINE bool settled(const Block &blk) {
    return Meet ? (blk.w[0] & kTop) != 0 : blk.full == blk.words;
}

// ORs into block bits m_lo .. m_hi the source positions off + m; every
// solid position of the source in that range lies in [first, last], and
// every other position there is 0.
template <bool Meet>
KOLUMET_INLINE void or_shifted(Block &blk, int64_t m_lo, int64_t m_hi, const LineBits &src,
                               int64_t off) {
    if (m_lo < int64_t{64} * blk.full)
        m_lo = int64_t{64} * blk.full;
    if (m_hi >= int64_t{64} * blk.words)
        m_hi = int64_t{64} * blk.words - 1;
    if (m_lo > m_hi)
        return;
    const int64_t w_lo = m_lo >> 6, w_hi = m_hi >> 6;
    for (int64_t i = w_lo; i <= w_hi; ++i) {
        const uint64_t v = blk.w[i] | bits_at(src, off + 64 * i);
        blk.w[i] = v;
        if (Meet && v) {
            blk.words = static_cast<int>(i) + 1;
            return;
        }
    }
}

// One line's meetings: x holds the positions of the side that is behind,
// y those of the side ahead, and position j of y meets position i of x at
// block bit j - i + base.
template <bool Meet>
inline void meet(Block &blk, const LineBits &x, const LineBits &y, int64_t base,
                 LineBits &scratch) {
    if (x.count == 0 || y.count == 0)
        return;
    if (y.last - x.first + base < int64_t{64} * blk.full || y.first - x.last + base >= 64 * int64_t{blk.words})
        return;
    if (x.count <= y.count) {
        // For each solid i: block bit m gets y's position m + i - base.
        for (int wi = static_cast<int>(x.first >> 6); wi <= x.last >> 6; ++wi) {
            uint64_t v = x.w[kPad + wi];
            while (v) {
                const int z = leading_zeros(v);
                v &= ~(kTop >> z);
                const int64_t i = 64 * int64_t{wi} + z, off = i - base;
                or_shifted<Meet>(blk, y.first - off, y.last - off, y, off);
            }
            advance_full<Meet>(blk);
            if (settled<Meet>(blk))
                return;
        }
    } else {
        // For each solid j: block bit m gets x's position j + base - m,
        // which the reversed copy r holds at top - (j + base - m).
        reversed(x, scratch);
        const int64_t top = scratch.n - 1;
        for (int wi = static_cast<int>(y.first >> 6); wi <= y.last >> 6; ++wi) {
            uint64_t v = y.w[kPad + wi];
            while (v) {
                const int z = leading_zeros(v);
                v &= ~(kTop >> z);
                const int64_t j = 64 * int64_t{wi} + z, off = top - j - base;
                or_shifted<Meet>(blk, scratch.first - off, scratch.last - off, scratch, off);
            }
            advance_full<Meet>(blk);
            if (settled<Meet>(blk))
                return;
        }
    }
}

// b > 0.  Unit steps, the common case, skip the division: one per line end
// would cost more than walking a short line.
constexpr int64_t floor_div(int64_t a, int64_t b) {
    if (b == 1)
        return a;
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The s with 0 <= p + s*v < size, as [lo, hi); every s when v = 0 and p is
// inside.
struct Steps {
    int64_t lo, hi;
};

constexpr int64_t kFar = int64_t{1} << 60;

constexpr Steps steps_within(int64_t p, int64_t v, int64_t size) {
    if (v == 0)
        return 0 <= p && p < size ? Steps{-kFar, kFar} : Steps{0, 0};
    if (v > 0)
        return Steps{-floor_div(p, v), -floor_div(p - size, v)};
    return Steps{floor_div(p - size, -v) + 1, floor_div(p, -v) + 1};
}

constexpr Steps meet_steps(Steps a, Steps b) {
    return Steps{a.lo > b.lo ? a.lo : b.lo, a.hi < b.hi ? a.hi : b.hi};
}

// The steps after which two rectangles still overlap, from 0 on, when they
// overlap at 0: rectangle 1 at d (relative to rectangle 2) moving by v.
constexpr int64_t overlapping_steps(int64_t dx, int64_t dy, int w1, int h1, int w2, int h2,
                                    int64_t vx, int64_t vy) {
    // On one axis the spans overlap while 0 <= d + s*v + w1 - 1 < w1 + w2 - 1.
    const Steps s = meet_steps(steps_within(dx + w1 - 1, vx, int64_t{w1} + w2 - 1),
                               steps_within(dy + h1 - 1, vy, int64_t{h1} + h2 - 1));
    return s.lo <= 0 && s.hi > 0 ? s.hi : 0;
}

// The lines through a w x h box along (vx, vy): those entered from the first
// |vx| columns, and from the first |vy| rows of the remaining columns.
constexpr int64_t line_count(int w, int h, int64_t vx, int64_t vy) {
    const int64_t ex = (vx < 0 ? -vx : vx) < w ? (vx < 0 ? -vx : vx) : w;
    const int64_t ey = (vy < 0 ? -vy : vy) < h ? (vy < 0 ? -vy : vy) : h;
    return h * ex + (w - ex) * ey;
}

// The smallest k in [0, end) after which no solid pixels of the two sprites
// lie on each other (Meet false), or after which some do (Meet true); end
// when there is none.  Sprite 1 starts at d relative to sprite 2 and moves
// by v, which is not (0, 0); end is at most the number of steps the
// rectangles overlap for.
//
// src.gather(which, x, y, sx, sy, n, out) writes into out.w[kPad ..] the
// solidity of the n pixels (x, y), (x + sx, y + sy), ... of sprite `which`
// (1 or 2), all inside it, one bit each, first pixel first, with 0 bits up
// to the end of the last word.
// Kept out of line: inlined into the count loop it would crowd the
// registers of the window scans, which short counts depend on.
template <bool Meet, class Source>
KOLUMET_NOINLINE int64_t first_step(const Source &src, int64_t dx, int64_t dy, int w1, int h1,
                                    int w2, int h2, int64_t vx, int64_t vy, int64_t end) {
    // Lines are walked in +x (or +y for vertical steps), so that mask rows
    // are read forwards.  Walking against the step, sprite 1 is ahead of
    // sprite 2 on the line rather than behind it.
    const bool ahead = vx < 0 || (vx == 0 && vy < 0);
    const int64_t ux = ahead ? -vx : vx, uy = ahead ? -vy : vy;

    // A line is entered at a pixel of sprite 2's box one step before which
    // lies outside it: the first columns (ux of them) on every row, and on
    // the other columns the first |uy| rows from the side the walk comes in.
    const int64_t ex_lo = 0, ex_hi = ux < w2 ? ux : w2;  // entry columns
    const int64_t ey_lo = uy >= 0 ? 0 : (h2 + uy > 0 ? h2 + uy : 0);
    const int64_t ey_hi = uy >= 0 ? (uy < h2 ? uy : h2) : h2;  // entry rows

    Block blk;
    LineBits b1, b2, scratch;
    for (int i = 0; i < kPad; ++i)
        b1.w[i] = b2.w[i] = scratch.w[i] = 0;
    for (int64_t k0 = 0; k0 < end; k0 += kBlockBits) {
        const int64_t k_end = end - k0 < kBlockBits ? end : k0 + kBlockBits;
        const int bits = static_cast<int>(k_end - k0);
        blk.words = (bits + 63) / 64;
        blk.full = 0;
        for (int i = 0; i < blk.words; ++i)
            blk.w[i] = 0;
        if (!Meet && bits % 64)
            blk.w[blk.words - 1] = ~uint64_t{0} >> (bits % 64);  // past end: taken

        // One line from entry (qx, qy): sprite 2's positions 0 .. n2 - 1.
        auto line = [&](int64_t qx, int64_t qy) {
            const Steps in2 = meet_steps(steps_within(qx, ux, w2), steps_within(qy, uy, h2));
            const Steps in1 =
                meet_steps(steps_within(qx - dx, ux, w1), steps_within(qy - dy, uy, h1));
            if (in1.lo >= in1.hi)
                return;
            for (int64_t c0 = 0; c0 < in2.hi && !settled<Meet>(blk); c0 += kChunkBits) {
                const int64_t c1 = in2.hi - c0 < kChunkBits ? in2.hi : c0 + kChunkBits;
                // A sweep's meetings past the block's cut are not wanted.
                const int64_t k_last =
                    Meet && k0 + 64 * int64_t{blk.words} < k_end ? k0 + 64 * int64_t{blk.words}
                                                                 : k_end;
                // Sprite 1's positions that meet sprite 2's c0 .. c1 - 1 after
                // k0 .. k_end - 1 steps.
                int64_t a0 = ahead ? c0 + k0 : c0 - (k_last - 1);
                int64_t a1 = ahead ? c1 + k_last - 1 : c1 - k0;
                if (a0 < in1.lo)
                    a0 = in1.lo;
                if (a1 > in1.hi)
                    a1 = in1.hi;
                if (a0 >= a1)
                    continue;
                src.gather(2, qx + c0 * ux, qy + c0 * uy, ux, uy, static_cast<int>(c1 - c0), b2);
                finish(b2, static_cast<int>(c1 - c0));
                if (b2.count == 0)
                    continue;
                src.gather(1, qx - dx + a0 * ux, qy - dy + a0 * uy, ux, uy,
                           static_cast<int>(a1 - a0), b1);
                finish(b1, static_cast<int>(a1 - a0));
                // Behind at position i, ahead at j: k = (ahead's s) - (behind's s).
                if (ahead)
                    meet<Meet>(blk, b2, b1, a0 - c0 - k0, scratch);
                else
                    meet<Meet>(blk, b1, b2, c0 - a0 - k0, scratch);
            }
        };
        for (int64_t y = 0; y < h2 && !settled<Meet>(blk); ++y)
            for (int64_t x = ex_lo; x < ex_hi && !settled<Meet>(blk); ++x)
                line(x, y);
        for (int64_t y = ey_lo; y < ey_hi && !settled<Meet>(blk); ++y)
            for (int64_t x = ex_hi; x < w2 && !settled<Meet>(blk); ++x)
                line(x, y);
        if constexpr (Meet) {
            // Only the block's last word can hold a meeting (the cut), and
            // its bits past end are meetings after the sweep.
            const uint64_t v = blk.w[blk.words - 1];
            if (v) {
                const int64_t m = 64 * int64_t{blk.words - 1} + leading_zeros(v);
                return m < bits ? k0 + m : end;
            }
        } else if (blk.full < blk.words) {
            return k0 + 64 * int64_t{blk.full} + leading_zeros(~blk.w[blk.full]);
        }
    }
    return end;
}

// What the lines of a count would cost at most, in 64-bit words ORed into
// the block: each line costs the solid positions of its sparser side times
// the words of the other side's span (meet() above), plus its gathering.
// Along rows a line is (part of) one row of each sprite, and the sparser
// side of the line has at most the solid pixels of the sparser row, so the
// rows' counts bound it line by line: one pass over both sprites' rows, a
// word at a time.  For other steps a line crosses many rows; the bound is
// then the whole sparser sprite's count times the longest line.
// src.count_row(which, y, w) is the number of solid pixels in the first w
// of row y of sprite `which`.
// The pass stops once the cost passes limit: the caller only needs to
// know that it does.
template <class Source>
inline int64_t lines_cost(const Source &src, int64_t dy, int w1, int h1, int w2, int h2,
                          int64_t vx, int64_t vy, int64_t limit) {
    const int64_t ax = vx < 0 ? -vx : vx, ay = vy < 0 ? -vy : vy;
    const int64_t y_lo = dy > 0 ? dy : 0, y_hi = dy + h1 < h2 ? dy + h1 : h2;
    auto count_row = [&](int which, int64_t y, int w) { return src.count_row(which, y, w); };
    const int64_t lines = line_count(w2, h2, vx, vy);
    int64_t cost = lines * 4;
    if (vy == 0) {
        const int64_t span_words = (w2 + ax - 1) / ax / 64 + 2;
        for (int64_t y = y_lo; y < y_hi; ++y) {
            // A sparse row of sprite 2 bounds the line alone.
            const int64_t c2 = count_row(2, y, w2);
            const int64_t c1 = c2 > 64 ? count_row(1, y - dy, w1) : c2;
            cost += (c1 < c2 ? c1 : c2) * span_words;
            if (cost > limit)
                return cost;
        }
        return cost;
    }
    int64_t s1 = 0, s2 = 0;
    for (int64_t y = 0; y < h1; ++y)
        s1 += count_row(1, y, w1);
    for (int64_t y = 0; y < h2; ++y)
        s2 += count_row(2, y, w2);
    const int64_t along_x = ax ? (w2 + ax - 1) / ax : kFar, along_y = (h2 + ay - 1) / ay;
    const int64_t longest = along_x < along_y ? along_x : along_y;
    return cost + (s1 < s2 ? s1 : s2) * (longest / 64 + 2);
}

template <class Source>
KOLUMET_INLINE int64_t first_free_step(const Source &src, int64_t dx, int64_t dy, int w1, int h1,
                                       int w2, int h2, int64_t vx, int64_t vy, int64_t end) {
    return first_step<false>(src, dx, dy, w1, h1, w2, h2, vx, vy, end);
}

template <class Source>
KOLUMET_INLINE int64_t first_meeting_step(const Source &src, int64_t dx, int64_t dy, int w1,
                                          int h1, int w2, int h2, int64_t vx, int64_t vy,
                                          int64_t end) {
    return first_step<true>(src, dx, dy, w1, h1, w2, h2, vx, vy, end);
}

}  // namespace
}  // namespace kolumet::core::lines

#endif
