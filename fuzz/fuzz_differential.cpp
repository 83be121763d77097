// Differential fuzz target: every exported function against the plain
// per-pixel reference of tests/reference.h.
//
// The input is decoded into two sprites (colour depth, sizes up to 400 x 400
// with widths on both sides of the 32-, 64-, 128- and 256-pixel word
// boundaries, and widths up to 2100 for a level under a small sprite; a
// layout; pixels), two positions (near INT_MIN and INT_MAX as often as near
// 0), a step, and a second set of sizes for the general
// bounding-box test.  A layout adds one solid pixel per row (at random
// columns or on the anti-diagonal), a solid last column, or a comb of
// periodic columns (or rows) with one line of another phase, the sprites
// that make a push-out count walk many positions, and may make the sprite a
// sub-bitmap at an odd offset inside a wider parent that is solid all round.
// Short inputs still make whole sprites: pixels the input does not spell out
// come from a generator seeded by the input.  Any disagreement is printed and
// aborts, so libFuzzer keeps the input as a crash; the replay driver
// (replay_main.cpp) fails the same way.
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>

#include "amount.h"
#include "core.h"
#include "kolumet42x.h"
#include "ops.h"
#include "reference.h"
#include "support.h"

namespace {

using kotest::Bitmap;
using kotest::Mask;

// The fuzzer's bytes, read front to back; past the end every read is 0.
class Input {
public:
    Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}

    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }

    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t{byte()} << (8 * i);
        return v;
    }

    // The rest of the input, one bit at a time; false once it is used up.
    bool next_bit(bool *bit) {
        if (p_ == end_)
            return false;
        *bit = (*p_ >> bit_) & 1;
        if (++bit_ == 8) {
            bit_ = 0;
            ++p_;
        }
        return true;
    }

private:
    const uint8_t *p_;
    const uint8_t *end_;
    int bit_ = 0;
};

// A small generator with the same output on every platform and library.
struct SplitMix {
    uint64_t s;
    uint32_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
};

constexpr int kEdgeSizes[] = {0,   1,   2,   5,   31,  32,  33,  63,  64,  65,  95,
                               96,  97,  100, 127, 128, 129, 255, 256, 257, 300, 301};

// Up to 100, one of the edge sizes, or 101 to 400; a width may also be 401
// to 2100, a level whose rows a small sprite meets a word or two of.
int decode_size(Input &in, bool width = false) {
    const uint8_t b = in.byte();
    if (width && (b & 0xE0) == 0xE0)
        return 401 + ((b & 0x1F) << 8 | in.byte()) % 1700;
    if ((b & 0xC0) == 0xC0)
        return 101 + ((b & 0x3F) << 8 | in.byte()) % 300;
    if (b & 0x80)
        return kEdgeSizes[(b & 0x3F) % std::size(kEdgeSizes)];
    return (b & 0x7F) % 101;
}

// Near 0, near INT_MAX, near INT_MIN, or anywhere, each a quarter of the time.
int decode_int(Input &in) {
    const uint8_t mode = in.byte();
    switch (mode & 3) {
    case 0: return static_cast<int8_t>(in.byte());
    case 1: return INT_MAX - in.byte();
    case 2: return INT_MIN + in.byte();
    default: return static_cast<int>(in.u32());
    }
}

int clamp_int(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Sprite 1 is mostly placed around sprite 2 (from just apart on one side to
// just apart on the other), so that the pixel tests have work to do wherever
// sprite 2 stands; otherwise it is placed on its own.
int decode_first(Input &in, int p2, int s1, int s2) {
    const uint8_t mode = in.byte();
    if (mode & 1)
        return decode_int(in);
    const int span = s1 + s2 + 9;
    const int pick = span > 256 ? in.byte() | in.byte() << 8 : in.byte();
    return clamp_int(int64_t{p2} + pick % span - s1 - 4);
}

// Step components: small (zero included), up to a sprite's size, or near the
// int limits.
int decode_step(Input &in) {
    const uint8_t mode = in.byte();
    switch (mode & 7) {
    case 0: case 1: case 2: case 3: return static_cast<int>(in.byte() % 9) - 4;
    case 4: case 5: return static_cast<int8_t>(in.byte());
    case 6: return mode & 8 ? INT_MAX - in.byte() : INT_MIN + in.byte();
    default: return static_cast<int>(in.u32());
    }
}

struct SpriteInput {
    int w, h;
    uint32_t seed;
    uint8_t density;  // 0: empty, 255: full, else the chance of a solid pixel
    // Bits 0-1: 0 nothing more, 1 one solid pixel per row at a random column,
    // 2 the same on the anti-diagonal, 3 the last column solid.  Bit 2: a
    // sub-bitmap of a parent 1..16 pixels wider on each side (bits 3-6) and
    // 1..2 rows taller (bit 7), at an odd x.  With bits 0-2 clear, bits 3-5
    // set a comb of period 2..8 (0: none): row r solid on the columns c
    // with c mod p = its phase, the seed's bits 16-23 mod p for every row but
    // the last, bits 0-7 mod p for the last; bit 7 turns it (columns for
    // rows), as the push-out count meets it along either axis.
    uint8_t layout;
};

SpriteInput decode_sprite(Input &in) {
    SpriteInput s;
    s.w = decode_size(in, true);
    s.h = decode_size(in);
    s.seed = in.u32();
    s.density = in.byte();
    s.layout = in.byte();
    return s;
}

// Solid values are often the mask colour with one bit flipped, which is the
// value a wrong pixel width or a wrong byte order would misjudge.
uint32_t solid_value(SplitMix &g, int depth, uint32_t clear) {
    const uint32_t bits = kotest::width_bits(depth);
    const int nbits = 8 * kotest::bytes_per_pixel(depth);
    for (;;) {
        const uint32_t r = g.next();
        const uint32_t v = (r & 3) == 0 ? (clear ^ (1u << (g.next() % nbits))) & bits
                                        : g.next() & bits;
        if (v != clear)
            return v;
    }
}

// A sprite, and the parent it is a sub-bitmap of when it is one (released
// after it).
struct Sprite {
    Bitmap parent;
    Bitmap bmp;
};

Sprite make_sprite(const SpriteInput &s, int depth, Input &tail) {
    Sprite sp;
    if (s.layout & 4) {
        const int margin = 1 + ((s.layout >> 3) & 15), ox = margin | 1, oy = 1 + (s.layout >> 7);
        sp.parent = kotest::make_bitmap(depth, s.w + 2 * margin + 1, s.h + 2 * oy);
        clear_to_color(sp.parent.get(), bitmap_mask_color(sp.parent.get()) ^ 1);
        sp.bmp.reset(create_sub_bitmap(sp.parent.get(), ox, oy, s.w, s.h));
        if (!sp.bmp)
            abort();
        clear_to_color(sp.bmp.get(), bitmap_mask_color(sp.bmp.get()));
    } else {
        sp.bmp = kotest::make_bitmap(depth, s.w, s.h);
    }
    BITMAP *b = sp.bmp.get();
    const uint32_t clear =
        static_cast<uint32_t>(bitmap_mask_color(b)) & kotest::width_bits(depth);
    SplitMix g{s.seed};
    const uint32_t threshold = static_cast<uint32_t>(s.density) * 0x01010101u;
    for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
            bool solid;
            if (!tail.next_bit(&solid))
                solid = s.density == 255 || (s.density != 0 && g.next() < threshold);
            if (solid)
                kotest::poke(b, x, y, solid_value(g, depth, clear));
        }
    }
    const int period = (s.layout & 7) == 0 ? 1 + ((s.layout >> 3) & 7) : 1;
    if (period > 1) {
        const bool turned = (s.layout & 0x80) != 0;
        const int lines = turned ? s.w : s.h, across = turned ? s.h : s.w;
        for (int r = 0; r < lines; ++r) {
            const int phase = static_cast<int>((r == lines - 1 ? s.seed : s.seed >> 16) & 0xFF) % period;
            for (int c = phase; c < across; c += period)
                kotest::poke(b, turned ? r : c, turned ? c : r, solid_value(g, depth, clear));
        }
    }
    if (s.w > 0) {
        for (int y = 0; y < s.h; ++y) {
            switch (s.layout & 3) {
            case 1: kotest::poke(b, static_cast<int>(g.next() % s.w), y, solid_value(g, depth, clear)); break;
            case 2: kotest::poke(b, s.w - 1 - y % s.w, y, solid_value(g, depth, clear)); break;
            case 3: kotest::poke(b, s.w - 1, y, solid_value(g, depth, clear)); break;
            default: break;
            }
        }
    }
    return sp;
}

int64_t magnitude(int v) { return v < 0 ? -int64_t{v} : int64_t{v}; }

// Pixel visits the plain reference may spend on one amount: about the cost
// of a 100 x 100 pair pushed apart by steps of 4 pixels.
constexpr int64_t kReferenceBudget = 60 * 100 * 100;
// Pixel pairs the pair reference may look at on one amount.
constexpr int64_t kPairBudget = 20 * 1000 * 1000;

// The plain reference tries k = 0, 1, 2, ... and scans the window for each:
// at most this many visits.
int64_t plain_visits(int w1, int h1, int w2, int h2, int vx, int vy) {
    const int64_t area = int64_t{std::min(w1, w2)} * std::min(h1, h2);
    int64_t tries = INT64_MAX;
    if (vx != 0)
        tries = std::min(tries, (w1 + w2) / magnitude(vx) + 2);
    if (vy != 0)
        tries = std::min(tries, (h1 + h2) / magnitude(vy) + 2);
    return tries == INT64_MAX ? area : tries * area;
}

// Which reference checks the amounts: the plain one when it is cheap, else
// the pair reference when the sprites have few enough solid pixels, else the
// plain one on a step scaled up (direction kept) until it is cheap.
bool choose_reference(int w1, int h1, int w2, int h2, int64_t pairs, int *vx, int *vy) {
    // A step of (0, 0) is one scan, whatever its size, and doubling it would
    // never make it cheaper.
    if ((*vx == 0 && *vy == 0) || plain_visits(w1, h1, w2, h2, *vx, *vy) <= kReferenceBudget)
        return false;
    if (pairs <= kPairBudget)
        return true;
    // Once the step crosses both sprites in one move along every axis it
    // moves on, the plain reference makes at most two tries, and a longer
    // step would not make it cheaper; sprites of a few thousand pixels a
    // side then cost a few full scans.
    while (plain_visits(w1, h1, w2, h2, *vx, *vy) > kReferenceBudget &&
           ((*vx != 0 && magnitude(*vx) <= int64_t{w1} + w2) ||
            (*vy != 0 && magnitude(*vy) <= int64_t{h1} + h2))) {
        *vx = clamp_int(int64_t{*vx} * 2);
        *vy = clamp_int(int64_t{*vy} * 2);
    }
    return false;
}

int64_t solid_bits(const LUMET_MASK *m) {
    int64_t n = 0;
    if (m)
        for (int y = 0; y < m->h; ++y)
            for (int k = 0; k <= m->last_word; ++k)
                n += __builtin_popcount(m->rows[y][k]);
    return n;
}

struct Case {
    int d1, d2;
    SpriteInput s1, s2;
    int x1, y1, x2, y2, vx, vy;
    bool by_pairs;  // the amounts are checked with the pair reference
};

const Case *current = nullptr;

[[noreturn]] void fail(const char *what, long got, long want) {
    const Case &c = *current;
    fprintf(stderr,
            "kolumet fuzz: %s: got %ld, want %ld\n"
            "  depths %d/%d, sizes %dx%d / %dx%d, seeds %u/%u, densities %d/%d\n"
            "  layouts %d/%d, sprite 1 at (%d, %d), sprite 2 at (%d, %d), step (%d, %d)%s\n",
            what, got, want, c.d1, c.d2, c.s1.w, c.s1.h, c.s2.w, c.s2.h, c.s1.seed, c.s2.seed,
            c.s1.density, c.s2.density, c.s1.layout, c.s2.layout, c.x1, c.y1, c.x2, c.y2, c.vx,
            c.vy, c.by_pairs ? ", pair reference" : "");
    abort();
}

void expect_eq(const char *what, long got, long want) {
    if (got != want)
        fail(what, got, want);
}

// The record's fields, its row table and every word, against the bitmap.
void check_mask(const LUMET_MASK *m, BITMAP *b, const char *which) {
    expect_eq(which, m->w, b->w);
    expect_eq(which, m->h, b->h);
    expect_eq(which, m->last_word, b->w / 32 - (b->w % 32 == 0 ? 1 : 0));
    for (int y = 0; y < m->h; ++y) {
        expect_eq(which, m->rows[y] - m->block, static_cast<long>(y) * (m->last_word + 1));
        for (int k = 0; k <= m->last_word; ++k)
            if (m->rows[y][k] != ref::mask_word(b, y, k))
                fail(which, static_cast<long>(m->rows[y][k]),
                     static_cast<long>(ref::mask_word(b, y, k)));
    }
}

// A zero-sized bitmap's mask has no words, and the heap may refuse the empty
// block; any other bitmap must get a mask.
Mask build_mask(BITMAP *b, const char *which) {
    Mask m(ko_create_lumet_mask(b));
    if (!m) {
        if (b->w != 0 && b->h != 0)
            fail(which, 0, 1);
        return m;
    }
    check_mask(m.get(), b, which);
    return m;
}

// Every scan kernel this machine runs, beside the one the exports chose.
constexpr kolumet::core::Isa kIsas[] = {kolumet::core::Isa::plain, kolumet::core::Isa::sse2,
                                        kolumet::core::Isa::avx2};
constexpr const char *kIsaNames[] = {"plain", "sse2", "avx2"};

void check_kernels(BITMAP *a, BITMAP *b, LUMET_MASK *ma, LUMET_MASK *mb, int x1, int y1, int x2,
                   int y2, int vx, int vy, int pp, int pm, bool amounts) {
    namespace core = kolumet::core;
    char what[64];
    const int pa = amounts ? ref::pp_amount(a, b, x1, y1, x2, y2, vx, vy) : 0;
    const int mam = amounts && ma && mb ? ref::ppmask_amount(ma, mb, x1, y1, x2, y2, vx, vy) : 0;
    for (size_t i = 0; i < std::size(kIsas); ++i) {
        if (!core::isa_available(kIsas[i]))
            continue;
        snprintf(what, sizeof what, "check_pp_collision, %s kernel", kIsaNames[i]);
        expect_eq(what, core::check_pp_collision(a, b, x1, y1, x2, y2, kIsas[i]), pp);
        if (ma && mb) {
            snprintf(what, sizeof what, "check_ppmask_collision, %s kernel", kIsaNames[i]);
            expect_eq(what, core::check_ppmask_collision(ma, mb, x1, y1, x2, y2, kIsas[i]), pm);
        }
        if (!amounts)
            continue;
        snprintf(what, sizeof what, "check_pp_collision_amount, %s kernel", kIsaNames[i]);
        expect_eq(what, core::check_pp_collision_amount(a, b, x1, y1, x2, y2, vx, vy, kIsas[i]),
                  pa);
        if (ma && mb) {
            snprintf(what, sizeof what, "check_ppmask_collision_amount, %s kernel", kIsaNames[i]);
            expect_eq(what,
                      core::check_ppmask_collision_amount(ma, mb, x1, y1, x2, y2, vx, vy, kIsas[i]),
                      mam);
        }
    }
}

// The layer's mask of the pairs and its normal, on masks and on bitmaps.
// The normal's four areas come from the reference at positions one pixel
// on either side, in 64 bits.
void check_overlap_mask_and_normal(BITMAP *a, BITMAP *b, LUMET_MASK *ma, LUMET_MASK *mb, int x1,
                                   int y1, int x2, int y2) {
    const int d = bitmap_color_depth(a);
    const bool read = ref::supported_depth(d) && bitmap_color_depth(b) == d;
    const uint32_t bits = kotest::width_bits(d);
    const ref::Rule rule{bits, static_cast<uint32_t>(bitmap_mask_color(a)) & bits};
    auto check = [&](const char *what, LUMET_MASK *got, auto pair) {
        if (!got)
            fail(what, 0, 1);
        expect_eq(what, got->w, a->w);
        expect_eq(what, got->h, a->h);
        for (int y = 0; y < a->h; ++y)
            for (int x = 0; x < a->w; ++x) {
                const int64_t X = int64_t{x1} + x - x2, Y = int64_t{y1} + y - y2;
                const bool on = X >= 0 && Y >= 0 && X < b->w && Y < b->h;
                expect_eq(what, ref::mask_bit(got, x, y),
                          on && pair(x, y, static_cast<int>(X), static_cast<int>(Y)));
            }
        ko_destroy_lumet_mask(got);
    };
    check("kox_overlap_mask_bmp", kox_overlap_mask_bmp(a, b, x1, y1, x2, y2),
          [&](int x, int y, int X, int Y) { return read && rule.solid(a, x, y) && rule.solid(b, X, Y); });
    if (ma && mb)
        check("kox_overlap_mask_mask", kox_overlap_mask_mask(ma, mb, x1, y1, x2, y2),
              [&](int x, int y, int X, int Y) {
                  return ref::mask_bit(ma, x, y) && ref::mask_bit(mb, X, Y);
              });

    auto normal = [&](const char *what, auto area, auto call) {
        const int64_t at = area(x1, y1);
        int64_t dx = 7, dy = 7;
        expect_eq(what, call(&dx, &dy), at > 0);
        expect_eq(what, dx, at > 0 ? area(int64_t{x1} + 1, y1) - area(int64_t{x1} - 1, y1) : 7);
        expect_eq(what, dy, at > 0 ? area(x1, int64_t{y1} + 1) - area(x1, int64_t{y1} - 1) : 7);
    };
    normal(
        "kox_overlap_normal_bmp",
        [&](int64_t x, int64_t y) { return ref::bmp_overlap(a, b, x, y, x2, y2).area; },
        [&](int64_t *dx, int64_t *dy) { return kox_overlap_normal_bmp(a, b, x1, y1, x2, y2, dx, dy); });
    if (ma && mb)
        normal(
            "kox_overlap_normal_mask",
            [&](int64_t x, int64_t y) { return ref::mask_overlap(ma, mb, x, y, x2, y2).area; },
            [&](int64_t *dx, int64_t *dy) {
                return kox_overlap_normal_mask(ma, mb, x1, y1, x2, y2, dx, dy);
            });
}

// The mask toolkit on the pair's masks: mb drawn into and erased from a
// copy of ma at sprite 2's place in sprite 1's coordinates and at its raw
// position (near the int limits as often as not), ma drawn into itself,
// counted and inverted; the library's choice and every kernel, against the
// pixels.
void check_toolkit(const LUMET_MASK *ma, const LUMET_MASK *mb, int x1, int y1, int x2, int y2) {
    namespace core = kolumet::core;
    const auto check = [](const char *what, const LUMET_MASK *got, const LUMET_MASK *before,
                          const LUMET_MASK *src, int x, int y, bool erase) {
        for (int Y = 0; Y < got->h; ++Y)
            for (int X = 0; X < got->w; ++X) {
                const int64_t i = int64_t{X} - x, j = int64_t{Y} - y;
                const bool under = i >= 0 && j >= 0 && i < src->w && j < src->h &&
                                   ref::mask_bit(src, static_cast<int>(i), static_cast<int>(j));
                expect_eq(what, ref::mask_bit(got, X, Y),
                          under ? !erase : ref::mask_bit(before, X, Y));
            }
        if (got->w % 32 != 0)
            for (int Y = 0; Y < got->h; ++Y)
                expect_eq(what, got->rows[Y][got->last_word] & (~0u >> (got->w % 32)), 0);
    };
    const int rx = clamp_int(int64_t{x2} - x1), ry = clamp_int(int64_t{y2} - y1);
    const int places[][2] = {{rx, ry}, {x2, y2}};
    for (const auto &p : places)
        for (bool erase : {false, true}) {
            Mask got(kox_mask_copy(ma));
            if (!got) {
                // As for the builder, the heap may refuse an empty block.
                if (ma->w != 0 && ma->h != 0)
                    fail("kox_mask_copy", 0, 1);
                return;
            }
            (erase ? kox_mask_erase : kox_mask_draw)(got.get(), mb, p[0], p[1]);
            check(erase ? "kox_mask_erase" : "kox_mask_draw", got.get(), ma, mb, p[0], p[1], erase);
            for (size_t i = 0; i < std::size(kIsas); ++i) {
                if (!core::isa_available(kIsas[i]))
                    continue;
                Mask k(kox_mask_copy(ma));
                core::mask_draw(k.get(), mb, p[0], p[1], erase, kIsas[i]);
                check(kIsaNames[i], k.get(), ma, mb, p[0], p[1], erase);
                Mask self(kox_mask_copy(ma));
                core::mask_draw(self.get(), self.get(), rx % 97, ry % 13, erase, kIsas[i]);
                check("a mask drawn into itself", self.get(), ma, ma, rx % 97, ry % 13, erase);
                expect_eq("mask count", core::mask_count(ma, kIsas[i]), solid_bits(ma));
                const int64_t set = solid_bits(self.get());
                core::mask_invert(self.get(), kIsas[i]);
                expect_eq("inverted mask count", core::mask_count(self.get(), kIsas[i]),
                          int64_t{self->w} * self->h - set);
            }
        }
    expect_eq("kox_mask_count", kox_mask_count(ma), solid_bits(ma));
    Mask inverted(kox_mask_copy(ma));
    kox_mask_invert(inverted.get());
    for (int Y = 0; Y < ma->h; ++Y)
        for (int X = 0; X < ma->w; ++X)
            expect_eq("kox_mask_invert", ref::mask_bit(inverted.get(), X, Y),
                      !ref::mask_bit(ma, X, Y));
    expect_eq("kox_mask_count of the inverse", kox_mask_count(inverted.get()),
              int64_t{ma->w} * ma->h - solid_bits(ma));
}

void check_pair(BITMAP *a, BITMAP *b, LUMET_MASK *ma, LUMET_MASK *mb, int x1, int y1, int x2,
                int y2, int vx, int vy, bool amounts, bool by_pairs) {
    check_overlap_mask_and_normal(a, b, ma, mb, x1, y1, x2, y2);
    const int bb = ref::bb_collision(x1, y1, a->w, a->h, x2, y2, b->w, b->h);
    expect_eq("ko_check_bb_collision_bmp", ko_check_bb_collision_bmp(a, b, x1, y1, x2, y2), bb);
    expect_eq("ko_check_bb_collision_general",
              ko_check_bb_collision_general(x1, y1, a->w, a->h, x2, y2, b->w, b->h), bb);

    const int pp = ref::pp_collision(a, b, x1, y1, x2, y2);
    expect_eq("ko_check_pp_collision", ko_check_pp_collision(a, b, x1, y1, x2, y2), pp);
    if (pp)
        expect_eq("pixel collision outside the bounding boxes", bb, 1);

    const bool same_format = bitmap_color_depth(a) == bitmap_color_depth(b);
    const int pm = ma && mb ? ref::ppmask_collision(ma, mb, x1, y1, x2, y2) : 0;
    check_kernels(a, b, ma, mb, x1, y1, x2, y2, vx, vy, pp, pm, amounts);
    if (ma && mb) {
        expect_eq("ko_check_bb_collision_mask", ko_check_bb_collision_mask(ma, mb, x1, y1, x2, y2),
                  bb);
        expect_eq("ko_check_ppmask_collision", ko_check_ppmask_collision(ma, mb, x1, y1, x2, y2),
                  pm);
        if (same_format)
            expect_eq("mask and bitmap collisions differ", pm, pp);
    }

    if (!amounts)
        return;
    namespace core = kolumet::core;
    const int pa = by_pairs ? ref::pp_pairs_amount(a, b, x1, y1, x2, y2, vx, vy)
                            : ref::pp_amount(a, b, x1, y1, x2, y2, vx, vy);
    expect_eq("ko_check_pp_collision_amount",
              ko_check_pp_collision_amount(a, b, x1, y1, x2, y2, vx, vy), pa);
    // The lines on their own, from the first position, whatever the sprites.
    expect_eq("amount on bitmaps by the lines alone",
              core::pp_collision_amount(a, b, x1, y1, x2, y2, vx, vy, core::AmountMethod::lines),
              pa);
    if (ma && mb) {
        const int mam = by_pairs ? ref::ppmask_pairs_amount(ma, mb, x1, y1, x2, y2, vx, vy)
                                 : ref::ppmask_amount(ma, mb, x1, y1, x2, y2, vx, vy);
        expect_eq("ko_check_ppmask_collision_amount",
                  ko_check_ppmask_collision_amount(ma, mb, x1, y1, x2, y2, vx, vy), mam);
        expect_eq("amount on masks by the lines alone",
                  core::ppmask_collision_amount(ma, mb, x1, y1, x2, y2, vx, vy,
                                                core::AmountMethod::lines),
                  mam);
        if (same_format)
            expect_eq("mask and bitmap amounts differ", mam, pa);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kotest::start_allegro();
    return 0;
}

// fuzz_world.cpp: a sequence of world operations.
int fuzz_world(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Inputs that start with the world's tag drive a world instead.
    if (size >= 4 && data[0] == 'W' && data[1] == 'R' && data[2] == 'L' && data[3] == 'D')
        return fuzz_world(data + 4, size - 4);
    Input in(data, size);
    Case c;

    const uint8_t depths = in.byte();
    const int i1 = depths % 5;
    // One input in eight pairs two different depths, which the bitmap tests
    // must refuse with 0 and the masks (made with each bitmap's own mask
    // colour) still answer.
    const int i2 = (depths & 0xE0) == 0xE0 ? (i1 + 1 + ((depths >> 3) & 3)) % 5 : i1;
    c.d1 = kotest::kDepths[i1];
    c.d2 = kotest::kDepths[i2];
    c.s1 = decode_sprite(in);
    c.s2 = decode_sprite(in);
    c.x2 = decode_int(in);
    c.y2 = decode_int(in);
    c.x1 = decode_first(in, c.x2, c.s1.w, c.s2.w);
    c.y1 = decode_first(in, c.y2, c.s1.h, c.s2.h);
    c.vx = decode_step(in);
    c.vy = decode_step(in);

    // The general test on its own, with sizes of any sign and magnitude.
    const int gw1 = decode_int(in), gh1 = decode_int(in);
    const int gw2 = decode_int(in), gh2 = decode_int(in);
    current = &c;
    expect_eq("ko_check_bb_collision_general with any sizes",
              ko_check_bb_collision_general(c.x1, c.y1, gw1, gh1, c.x2, c.y2, gw2, gh2),
              ref::bb_collision(c.x1, c.y1, gw1, gh1, c.x2, c.y2, gw2, gh2));

    Sprite sa = make_sprite(c.s1, c.d1, in);
    Sprite sb = make_sprite(c.s2, c.d2, in);
    BITMAP *a = sa.bmp.get(), *b = sb.bmp.get();
    Mask ma = build_mask(a, "mask of sprite 1");
    Mask mb = build_mask(b, "mask of sprite 2");
    c.by_pairs = choose_reference(c.s1.w, c.s1.h, c.s2.w, c.s2.h,
                                  solid_bits(ma.get()) * solid_bits(mb.get()), &c.vx, &c.vy);

    check_pair(a, b, ma.get(), mb.get(), c.x1, c.y1, c.x2, c.y2, c.vx, c.vy, true, c.by_pairs);
    // The same pair seen from sprite 2; only the amounts move sprite 1, so
    // they are checked one way.
    check_pair(b, a, mb.get(), ma.get(), c.x2, c.y2, c.x1, c.y1, 0, 0, false, false);
    if (ma && mb)
        check_toolkit(ma.get(), mb.get(), c.x1, c.y1, c.x2, c.y2);
    expect_eq("ko_lumet_version_str", ko_lumet_version_str() == ko_lumet_version_str(), 1);
    current = nullptr;
    return 0;
}
