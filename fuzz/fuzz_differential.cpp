// Differential fuzz target: every exported function against the plain
// per-pixel reference of tests/reference.h.
//
// The input is decoded into two sprites (colour depth, sizes up to 100 x 100
// with widths on both sides of the 32- and 64-pixel word boundaries, pixels),
// two positions (near INT_MIN and INT_MAX as often as near 0), a step, and a
// second set of sizes for the general bounding-box test.  Short inputs still
// make whole sprites: pixels the input does not spell out come from a
// generator seeded by the input.  Any disagreement is printed and aborts, so
// libFuzzer keeps the input as a crash; the replay driver (replay_main.cpp)
// fails the same way.
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>

#include "core.h"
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

constexpr int kEdgeSizes[] = {0, 1, 2, 5, 31, 32, 33, 63, 64, 65, 95, 96, 97, 100};

int decode_size(Input &in) {
    const uint8_t b = in.byte();
    if (b & 0x80)
        return kEdgeSizes[(b & 0x7F) % std::size(kEdgeSizes)];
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
    return clamp_int(int64_t{p2} + in.byte() % span - s1 - 4);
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
};

SpriteInput decode_sprite(Input &in) {
    SpriteInput s;
    s.w = decode_size(in);
    s.h = decode_size(in);
    s.seed = in.u32();
    s.density = in.byte();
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

Bitmap make_sprite(const SpriteInput &s, int depth, Input &tail) {
    Bitmap b = kotest::make_bitmap(depth, s.w, s.h);
    const uint32_t clear =
        static_cast<uint32_t>(bitmap_mask_color(b.get())) & kotest::width_bits(depth);
    SplitMix g{s.seed};
    const uint32_t threshold = static_cast<uint32_t>(s.density) * 0x01010101u;
    for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
            bool solid;
            if (!tail.next_bit(&solid))
                solid = s.density == 255 || (s.density != 0 && g.next() < threshold);
            if (solid)
                kotest::poke(b.get(), x, y, solid_value(g, depth, clear));
        }
    }
    return b;
}

int64_t magnitude(int v) { return v < 0 ? -int64_t{v} : int64_t{v}; }

// Pixel visits the reference may spend on one amount: about the cost of a
// 100 x 100 pair pushed apart by steps of 4 pixels.
constexpr int64_t kReferenceBudget = 60 * 100 * 100;

// The reference tries k = 0, 1, 2, ... and scans the window for each, so the
// step is scaled up (direction kept) until that bounded count of tries times
// the window's area fits the budget.
void bound_step(int w1, int h1, int w2, int h2, int *vx, int *vy) {
    const int64_t area = int64_t{std::min(w1, w2)} * std::min(h1, h2);
    for (;;) {
        int64_t tries = INT64_MAX;
        if (*vx != 0)
            tries = std::min(tries, (w1 + w2) / magnitude(*vx) + 2);
        if (*vy != 0)
            tries = std::min(tries, (h1 + h2) / magnitude(*vy) + 2);
        if (tries == INT64_MAX || tries * area <= kReferenceBudget)
            return;
        *vx = clamp_int(int64_t{*vx} * 2);
        *vy = clamp_int(int64_t{*vy} * 2);
    }
}

struct Case {
    int d1, d2;
    SpriteInput s1, s2;
    int x1, y1, x2, y2, vx, vy;
};

const Case *current = nullptr;

[[noreturn]] void fail(const char *what, long got, long want) {
    const Case &c = *current;
    fprintf(stderr,
            "kolumet fuzz: %s: got %ld, want %ld\n"
            "  depths %d/%d, sizes %dx%d / %dx%d, seeds %u/%u, densities %d/%d\n"
            "  sprite 1 at (%d, %d), sprite 2 at (%d, %d), step (%d, %d)\n",
            what, got, want, c.d1, c.d2, c.s1.w, c.s1.h, c.s2.w, c.s2.h, c.s1.seed, c.s2.seed,
            c.s1.density, c.s2.density, c.x1, c.y1, c.x2, c.y2, c.vx, c.vy);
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

void check_pair(BITMAP *a, BITMAP *b, LUMET_MASK *ma, LUMET_MASK *mb, int x1, int y1, int x2,
                int y2, int vx, int vy, bool amounts) {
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
    const int pa = ref::pp_amount(a, b, x1, y1, x2, y2, vx, vy);
    expect_eq("ko_check_pp_collision_amount",
              ko_check_pp_collision_amount(a, b, x1, y1, x2, y2, vx, vy), pa);
    if (ma && mb) {
        const int mam = ref::ppmask_amount(ma, mb, x1, y1, x2, y2, vx, vy);
        expect_eq("ko_check_ppmask_collision_amount",
                  ko_check_ppmask_collision_amount(ma, mb, x1, y1, x2, y2, vx, vy), mam);
        if (same_format)
            expect_eq("mask and bitmap amounts differ", mam, pa);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kotest::start_allegro();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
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
    bound_step(c.s1.w, c.s1.h, c.s2.w, c.s2.h, &c.vx, &c.vy);

    // The general test on its own, with sizes of any sign and magnitude.
    const int gw1 = decode_int(in), gh1 = decode_int(in);
    const int gw2 = decode_int(in), gh2 = decode_int(in);
    current = &c;
    expect_eq("ko_check_bb_collision_general with any sizes",
              ko_check_bb_collision_general(c.x1, c.y1, gw1, gh1, c.x2, c.y2, gw2, gh2),
              ref::bb_collision(c.x1, c.y1, gw1, gh1, c.x2, c.y2, gw2, gh2));

    Bitmap a = make_sprite(c.s1, c.d1, in);
    Bitmap b = make_sprite(c.s2, c.d2, in);
    Mask ma = build_mask(a.get(), "mask of sprite 1");
    Mask mb = build_mask(b.get(), "mask of sprite 2");

    check_pair(a.get(), b.get(), ma.get(), mb.get(), c.x1, c.y1, c.x2, c.y2, c.vx, c.vy, true);
    // The same pair seen from sprite 2; only the amounts move sprite 1, so
    // they are checked one way.
    check_pair(b.get(), a.get(), mb.get(), ma.get(), c.x2, c.y2, c.x1, c.y1, 0, 0, false);
    expect_eq("ko_lumet_version_str", ko_lumet_version_str() == ko_lumet_version_str(), 1);
    current = nullptr;
    return 0;
}
