// Turned, scaled and stretched masks against Allegro's own drawing.
//
// Each case builds a sprite from a pattern (solid pixels one colour, the
// rest the mask colour) at depth 8 and at depth 32, draws it with Allegro's
// function into a memory bitmap cleared to the mask colour and large enough
// that nothing is clipped, and compares the drawn pixels with the mask placed
// where the function says.  Every case is drawn at several positions, so a
// pattern that depended on the position would fail.
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kolumet42.hpp"
#include "kolumet42x.h"
#include "support.h"

namespace {

using kotest::Bitmap;
using kotest::Mask;

constexpr int kUnit = 0x10000;

enum class Shape { random, solid, disc, ring };

struct Pattern {
    int w, h;
    std::vector<unsigned char> bits;  // w * h, row by row
    bool at(int x, int y) const { return bits[static_cast<size_t>(y) * w + x] != 0; }
};

Pattern make_pattern(std::mt19937 &rng, int w, int h, Shape shape) {
    Pattern p{w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h)};
    const double density = std::uniform_real_distribution<double>(0.05, 0.95)(rng);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double ex = (x + 0.5) / w * 2 - 1, ey = (y + 0.5) / h * 2 - 1;
            const double r = ex * ex + ey * ey;
            bool on = true;
            if (shape == Shape::random)
                on = u(rng) < density;
            else if (shape == Shape::disc)
                on = r <= 1.0;
            else if (shape == Shape::ring)
                on = r <= 1.0 && r >= 0.4;
            p.bits[static_cast<size_t>(y) * w + x] = on;
        }
    return p;
}

// The sprite of the pattern at a depth; sometimes a sub-bitmap of a wider
// parent, which Allegro reads through its own line table.
struct Sprite {
    Bitmap parent, bmp;
};

Sprite make_sprite(const Pattern &p, int depth, bool sub) {
    Sprite s;
    const int ox = sub ? 3 : 0, oy = sub ? 2 : 0;
    s.parent = kotest::make_bitmap(depth, p.w + ox + (sub ? 5 : 0), p.h + oy + (sub ? 1 : 0));
    if (sub)
        s.bmp.reset(create_sub_bitmap(s.parent.get(), ox, oy, p.w, p.h));
    BITMAP *b = sub ? s.bmp.get() : s.parent.get();
    const uint32_t solid = depth == 8 ? 1u : 0x00123456u;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (p.at(x, y))
                kotest::poke(b, x, y, solid);
    if (sub) {
        // Solid pixels around the sub-bitmap, which a read past its edge
        // would pick up.
        for (int x = 0; x < s.parent->w; ++x)
            kotest::poke(s.parent.get(), x, 0, solid);
    }
    return s;
}

BITMAP *sprite_bitmap(const Sprite &s) { return s.bmp ? s.bmp.get() : s.parent.get(); }

Mask make_mask(const Pattern &p) {
    Sprite s = make_sprite(p, 8, false);
    return kotest::make_mask(s.parent.get());
}

// How a case is drawn: the Allegro call, and the bounds of the sprite's
// corners relative to the drawing position, from plain double trigonometry,
// which say how large a bitmap nothing is clipped on.
struct Draw {
    enum Kind { rotate, pivot, stretch } kind;
    int cx = 0, cy = 0;      // pivot
    fixed angle = 0, scale = kUnit;
    bool v_flip = false;
    int sw = 0, sh = 0;      // stretch

    void run(BITMAP *dst, BITMAP *spr, int x, int y) const {
        // The rotations are inline functions of allegro.h that call the
        // bitmap's pivot_scaled_sprite_flip with x << 16, y << 16 (and the
        // pivot's cx << 16, cy << 16), which C leaves undefined for negative
        // numbers; there the test makes the same call with the shifts done
        // on unsigned numbers.
        const auto fx = [](int v) { return static_cast<fixed>(static_cast<uint32_t>(v) << 16); };
        const bool negative = x < 0 || y < 0 || (kind == pivot && (cx < 0 || cy < 0));
        switch (kind) {
        case rotate:
            if (negative)
                dst->vtable->pivot_scaled_sprite_flip(dst, spr, fx(x) + (spr->w * scale) / 2,
                                                      fx(y) + (spr->h * scale) / 2, spr->w << 15,
                                                      spr->h << 15, angle, scale, v_flip);
            else if (v_flip)
                rotate_scaled_sprite_v_flip(dst, spr, x, y, angle, scale);
            else
                rotate_scaled_sprite(dst, spr, x, y, angle, scale);
            break;
        case pivot:
            if (negative)
                dst->vtable->pivot_scaled_sprite_flip(dst, spr, fx(x), fx(y), fx(cx), fx(cy),
                                                      angle, scale, v_flip);
            else if (v_flip)
                pivot_scaled_sprite_v_flip(dst, spr, x, y, cx, cy, angle, scale);
            else
                pivot_scaled_sprite(dst, spr, x, y, cx, cy, angle, scale);
            break;
        case stretch:
            stretch_sprite(dst, spr, x, y, sw, sh);
            break;
        }
    }

    // [x0, x1) x [y0, y1) relative to the drawing position.
    void bounds(int w, int h, int *x0, int *y0, int *x1, int *y1) const {
        if (kind == stretch) {
            *x0 = 0, *y0 = 0, *x1 = sw, *y1 = sh;
            return;
        }
        const double s = scale / 65536.0, t = angle / 65536.0 * M_PI / 128.0;
        const double px = kind == rotate ? w * s / 2 : 0, py = kind == rotate ? h * s / 2 : 0;
        const double qx = kind == rotate ? w / 2.0 : cx, qy = kind == rotate ? h / 2.0 : cy;
        double lo_x = 1e9, lo_y = 1e9, hi_x = -1e9, hi_y = -1e9;
        for (int i = 0; i < 4; ++i) {
            const double u = ((i & 1) ? w : 0) - qx, v = ((i & 2) ? h : 0) - qy;
            const double X = px + s * (u * cos(t) - v * sin(t));
            const double Y = py + s * (u * sin(t) + v * cos(t));
            lo_x = std::min(lo_x, X), hi_x = std::max(hi_x, X);
            lo_y = std::min(lo_y, Y), hi_y = std::max(hi_y, Y);
        }
        *x0 = static_cast<int>(floor(lo_x)) - 2, *y0 = static_cast<int>(floor(lo_y)) - 2;
        *x1 = static_cast<int>(ceil(hi_x)) + 2, *y1 = static_cast<int>(ceil(hi_y)) + 2;
    }

    std::string describe() const {
        char b[200];
        if (kind == stretch)
            snprintf(b, sizeof b, "stretch to %dx%d", sw, sh);
        else
            snprintf(b, sizeof b, "%s angle 0x%x scale 0x%x%s pivot (%d, %d)",
                     kind == rotate ? "rotate" : "pivot", static_cast<unsigned>(angle),
                     static_cast<unsigned>(scale), v_flip ? " v_flip" : "", cx, cy);
        return b;
    }
};

LUMET_MASK *ours(const Draw &d, const LUMET_MASK *m, int *dx, int *dy) {
    switch (d.kind) {
    case Draw::rotate:
        return kox_mask_rotated(m, d.angle, d.scale, d.v_flip, dx, dy);
    case Draw::pivot:
        return kox_mask_pivoted(m, d.cx, d.cy, d.angle, d.scale, d.v_flip, dx, dy);
    case Draw::stretch:
        *dx = 0, *dy = 0;
        return kox_mask_stretched(m, d.sw, d.sh);
    }
    return nullptr;
}

// The drawn pixels of each depth and position against the mask; an empty
// string when all agree, else what went wrong.
std::string compare(const Pattern &p, const Draw &d, bool sub) {
    Mask m = make_mask(p);
    int dx = 0, dy = 0;
    Mask t(ours(d, m.get(), &dx, &dy));
    if (!t)
        return "null result";
    if (d.kind != Draw::stretch && t->w > 0) {
        KOX_RECT box;
        if (!kox_bounds(t.get(), &box) || box.x != 0 || box.y != 0 || box.w != t->w ||
            box.h != t->h)
            return "not the tight box of the pixels";
    }
    int x0, y0, x1, y1;
    d.bounds(p.w, p.h, &x0, &y0, &x1, &y1);
    struct Where {
        int depth, jx, jy;
    };
    // Depth 8 at two positions, depth 32 at a third; a jitter of 0 puts the
    // sprite's box two pixels inside the bitmap, which is a negative
    // position whenever the box starts right of (x, y).
    static const Where where[] = {{8, 0, 0}, {8, 33, 7}, {32, 1, 2}};
    for (const Where &w : where) {
        Sprite s = make_sprite(p, w.depth, sub);
        const int x = 2 - x0 + w.jx, y = 2 - y0 + w.jy;
        Bitmap dst = kotest::make_bitmap(w.depth, x1 - x0 + 4 + w.jx, y1 - y0 + 4 + w.jy);
        d.run(dst.get(), sprite_bitmap(s), x, y);
        const uint32_t clear = static_cast<uint32_t>(bitmap_mask_color(dst.get()));
        int wrong = 0;
        std::string first;
        for (int Y = 0; Y < dst->h; ++Y)
            for (int X = 0; X < dst->w; ++X) {
                const uint32_t c = w.depth == 8 ? dst->line[Y][X]
                                                : reinterpret_cast<uint32_t *>(dst->line[Y])[X];
                const bool drawn = c != clear;
                const bool set = kox_solid_at(t.get(), X - x - dx, Y - y - dy) != 0;
                if (drawn != set && wrong++ == 0)
                    first = " first at (" + std::to_string(X - x) + ", " + std::to_string(Y - y) +
                            ") drawn " + std::to_string(drawn);
            }
        if (wrong)
            return "depth " + std::to_string(w.depth) + " at (" + std::to_string(x) + ", " +
                   std::to_string(y) + "): " + std::to_string(wrong) + " pixels differ;" + first +
                   "; mask " + std::to_string(t->w) + "x" + std::to_string(t->h) + " at (" +
                   std::to_string(dx) + ", " + std::to_string(dy) + ")";
    }
    return "";
}

#define EXPECT_DRAWN(p, d, sub, what)                                                            \
    do {                                                                                         \
        const std::string why = compare(p, d, sub);                                              \
        EXPECT_EQ(why, "") << what << " sprite " << (p).w << "x" << (p).h << (sub ? " sub" : "") \
                           << " " << (d).describe();                                             \
    } while (0)

// Sizes from 1 to 200, the word boundaries more often than the rest.
int random_size(std::mt19937 &rng) {
    static const int edges[] = {1, 2, 3, 31, 32, 33, 63, 64, 65, 96, 127, 128, 199, 200};
    if (rng() % 3 == 0)
        return edges[rng() % (sizeof edges / sizeof edges[0])];
    return 1 + static_cast<int>(rng() % 200);
}

Shape random_shape(std::mt19937 &rng) { return static_cast<Shape>(rng() % 4); }

// Scales from 1/16 to 8, evenly in log, with the exact 1/2, 1 and 2 often.
fixed random_scale(std::mt19937 &rng) {
    static const fixed exact[] = {kUnit / 2, kUnit, 2 * kUnit};
    if (rng() % 3 == 0)
        return exact[rng() % 3];
    const double e = std::uniform_real_distribution<double>(-4.0, 3.0)(rng);
    return static_cast<fixed>(ldexp(1.0, 16) * exp2(e));
}

// Any fixed angle: whole ones, ones within a full turn, and any int
// (negative and far beyond 256 included).
fixed random_angle(std::mt19937 &rng) {
    switch (rng() % 3) {
    case 0:
        return static_cast<fixed>(rng() % 256) << 16;
    case 1:
        return static_cast<fixed>(rng() % 0x1000000);
    default:
        return static_cast<fixed>(rng());
    }
}

// A sprite of w x h at the scale, kept to a drawn size of a few hundred
// pixels so each case draws in well under a millisecond.
void fit(std::mt19937 &rng, int *w, int *h, fixed scale) {
    const int most = std::max(1, static_cast<int>(600.0 * kUnit / scale));
    if (*w > most)
        *w = 1 + static_cast<int>(rng() % most);
    if (*h > most)
        *h = 1 + static_cast<int>(rng() % most);
}

TEST(TurnedMask, EveryWholeAngleMatchesAllegro) {
    const unsigned seed = 2301;
    std::mt19937 rng(seed);
    struct Case {
        int w, h;
        Shape shape;
        fixed scale;
    };
    static const Case cases[] = {
        {1, 1, Shape::solid, kUnit},   {2, 3, Shape::random, kUnit},
        {33, 17, Shape::random, kUnit}, {64, 65, Shape::disc, kUnit},
        {40, 9, Shape::solid, kUnit / 2}, {13, 30, Shape::ring, 2 * kUnit},
    };
    for (const Case &c : cases) {
        const Pattern p = make_pattern(rng, c.w, c.h, c.shape);
        for (int a = 0; a < 256; ++a)
            for (int flip = 0; flip < 2; ++flip) {
                Draw d{Draw::rotate};
                d.angle = a << 16, d.scale = c.scale, d.v_flip = flip != 0;
                EXPECT_DRAWN(p, d, false, "seed " << seed);
            }
    }
}

TEST(TurnedMask, RandomSpritesAnglesAndScalesMatchAllegro) {
    const unsigned seed = 2302;
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 1500; ++trial) {
        Draw d{Draw::rotate};
        d.angle = random_angle(rng), d.scale = random_scale(rng), d.v_flip = rng() % 2;
        int w = random_size(rng), h = random_size(rng);
        fit(rng, &w, &h, d.scale);
        const Pattern p = make_pattern(rng, w, h, random_shape(rng));
        EXPECT_DRAWN(p, d, trial % 5 == 0, "seed " << seed << " trial " << trial);
    }
}

TEST(PivotedMask, PivotsInsideAndOutsideMatchAllegro) {
    const unsigned seed = 2303;
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 1200; ++trial) {
        Draw d{Draw::pivot};
        d.angle = random_angle(rng), d.scale = random_scale(rng), d.v_flip = rng() % 2;
        int w = random_size(rng), h = random_size(rng);
        fit(rng, &w, &h, d.scale);
        // Inside, on the edges, or up to two sizes outside on either side.
        const auto pick = [&](int n) {
            switch (rng() % 3) {
            case 0:
                return static_cast<int>(rng() % (n + 1));
            case 1:
                return rng() % 2 ? 0 : n;
            default:
                return static_cast<int>(rng() % (4 * n + 1)) - 2 * n + (rng() % 2 ? -1 : 1);
            }
        };
        d.cx = pick(w), d.cy = pick(h);
        const Pattern p = make_pattern(rng, w, h, random_shape(rng));
        EXPECT_DRAWN(p, d, trial % 5 == 0, "seed " << seed << " trial " << trial);
    }
}

TEST(StretchedMask, EverySourceSizeToSizesUpTo400MatchesAllegro) {
    const unsigned seed = 2304;
    std::mt19937 rng(seed);
    static const int targets[] = {1, 2, 31, 32, 33, 64, 65, 400};
    for (int trial = 0; trial < 1200; ++trial) {
        const int w = random_size(rng), h = random_size(rng);
        Draw d{Draw::stretch};
        if (trial < 64) {
            d.sw = targets[trial % 8], d.sh = targets[trial / 8];
        } else {
            // Up, down, and the exact multiples and halves.
            switch (rng() % 3) {
            case 0:
                d.sw = w * (1 + static_cast<int>(rng() % 2)), d.sh = std::max(1, h / 2);
                break;
            default:
                d.sw = 1 + static_cast<int>(rng() % 400), d.sh = 1 + static_cast<int>(rng() % 400);
                break;
            }
            d.sw = std::min(d.sw, 400);
        }
        const Pattern p = make_pattern(rng, w, h, random_shape(rng));
        EXPECT_DRAWN(p, d, trial % 5 == 0, "seed " << seed << " trial " << trial);
    }
}

TEST(StretchedMask, ZeroSizesGiveEmptyMasksOfThatSize) {
    std::mt19937 rng(2305);
    Mask m = make_mask(make_pattern(rng, 5, 4, Shape::solid));
    static const struct {
        int w, h;
    } sizes[] = {{0, 0}, {0, 7}, {9, 0}};
    for (const auto &s : sizes) {
        Mask r(kox_mask_stretched(m.get(), s.w, s.h));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->w, s.w);
        EXPECT_EQ(r->h, s.h);
    }
}

TEST(TurnedMask, SpritesThatDrawNothingGiveEmptyMasks) {
    std::mt19937 rng(2306);
    Pattern none = make_pattern(rng, 40, 3, Shape::solid);
    std::fill(none.bits.begin(), none.bits.end(), 0);
    Mask m = make_mask(none);
    int dx = 5, dy = 5;
    Mask r(kox_mask_rotated(m.get(), 10 << 16, kUnit, 0, &dx, &dy));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->w, 0);
    EXPECT_EQ(r->h, 0);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST(TransformBadInput, RefusedWithNull) {
    std::mt19937 rng(2307);
    Mask m = make_mask(make_pattern(rng, 9, 7, Shape::solid));
    Mask wide = make_mask(make_pattern(rng, 2100, 1, Shape::solid));
    int dx = 77, dy = 77;
    EXPECT_EQ(kox_mask_rotated(nullptr, 0, kUnit, 0, &dx, &dy), nullptr);
    EXPECT_EQ(kox_mask_rotated(m.get(), 0, 0, 0, &dx, &dy), nullptr);
    EXPECT_EQ(kox_mask_rotated(m.get(), 0, -kUnit, 1, &dx, &dy), nullptr);
    EXPECT_EQ(kox_mask_pivoted(m.get(), 1, 1, 0, 0, 0, &dx, &dy), nullptr);
    EXPECT_EQ(kox_mask_pivoted(m.get(), 40000, 1, 0, kUnit, 0, &dx, &dy), nullptr);
    EXPECT_EQ(kox_mask_pivoted(m.get(), 0, -40000, 0, kUnit, 0, &dx, &dy), nullptr);
    // 2100 px at scale 8 is past what 16.16 numbers hold.
    EXPECT_EQ(kox_mask_rotated(wide.get(), 0, 8 * kUnit, 0, &dx, &dy), nullptr);
    EXPECT_EQ(kox_mask_pivoted(m.get(), 30000, 0, 0, kUnit, 0, &dx, &dy), nullptr);
    EXPECT_EQ(dx, 77);
    EXPECT_EQ(dy, 77);
    EXPECT_EQ(kox_mask_stretched(m.get(), -1, 3), nullptr);
    EXPECT_EQ(kox_mask_stretched(m.get(), 3, -1), nullptr);
    EXPECT_EQ(kox_mask_stretched(nullptr, 3, 3), nullptr);
    // A size whose words do not fit in memory.
    EXPECT_EQ(kox_mask_stretched(m.get(), INT32_MAX, INT32_MAX), nullptr);
    EXPECT_EQ(kox_rotations_new(m.get(), 0, kUnit, 0), nullptr);
    EXPECT_EQ(kox_rotations_new(m.get(), -3, kUnit, 0), nullptr);
    EXPECT_EQ(kox_rotations_new(m.get(), 4, 0, 0), nullptr);
    EXPECT_EQ(kox_rotations_new(nullptr, 4, kUnit, 0), nullptr);
    EXPECT_EQ(kox_rotations_new(wide.get(), 4, 8 * kUnit, 0), nullptr);
    kox_rotations_free(nullptr);
    EXPECT_EQ(kox_rotations_count(nullptr), 0);
}

// The set holds kox_mask_rotated's masks for its angles, and a lookup takes
// the nearest one, whichever way the angle is written.
TEST(Rotations, LookupGivesTheNearestTurnAsRotatedBuildsIt) {
    const unsigned seed = 2308;
    std::mt19937 rng(seed);
    static const int counts[] = {1, 3, 64, 100, 256};
    for (int n : counts) {
        const int w = random_size(rng), h = random_size(rng);
        const fixed scale = random_scale(rng);
        int fw = w, fh = h;
        fit(rng, &fw, &fh, scale);
        Mask m = make_mask(make_pattern(rng, fw, fh, random_shape(rng)));
        const int flip = n % 2;
        KOX_ROTATIONS *r = kox_rotations_new(m.get(), n, scale, flip);
        ASSERT_NE(r, nullptr) << "seed " << seed << " n " << n;
        EXPECT_EQ(kox_rotations_count(r), n);
        for (int trial = 0; trial < 40; ++trial) {
            const fixed angle = random_angle(rng);
            fixed used = -1;
            int dx = 0, dy = 0;
            const LUMET_MASK *t = kox_rotations_at(r, angle, &used, &dx, &dy);
            ASSERT_NE(t, nullptr);
            // used is one of the set's angles, and none is nearer.
            const int64_t a = angle & 0xFFFFFF;
            const auto built = [&](int64_t k) { return (k << 24) / n; };
            const auto gap = [&](int64_t b) {
                const int64_t g = (a - b) & 0xFFFFFF;
                return std::min(g, 0x1000000 - g);
            };
            int64_t best = 0;
            for (int64_t k = 1; k < n; ++k)
                if (gap(built(k)) < gap(built(best)))
                    best = k;
            EXPECT_EQ(gap(used), gap(built(best)))
                << "seed " << seed << " n " << n << " angle " << angle << " used " << used;
            EXPECT_GE(used, 0);
            EXPECT_LT(used, 256 << 16);
            bool one_of = false;
            for (int64_t k = 0; k < n; ++k)
                one_of = one_of || built(k) == used;
            EXPECT_TRUE(one_of) << "seed " << seed << " n " << n << " used " << used;
            int rdx = 0, rdy = 0;
            Mask same(kox_mask_rotated(m.get(), used, scale, flip, &rdx, &rdy));
            ASSERT_TRUE(same);
            EXPECT_EQ(rdx, dx);
            EXPECT_EQ(rdy, dy);
            ASSERT_EQ(same->w, t->w);
            ASSERT_EQ(same->h, t->h);
            for (int y = 0; y < t->h; ++y)
                ASSERT_EQ(memcmp(same->rows[y], t->rows[y], 4 * (t->last_word + 1)), 0)
                    << "seed " << seed << " n " << n << " used " << used << " row " << y;
        }
        const LUMET_MASK *first = kox_rotations_at(r, 0, nullptr, nullptr, nullptr);
        EXPECT_EQ(kox_rotations_at(r, 256 << 16, nullptr, nullptr, nullptr), first);
        EXPECT_EQ(kox_rotations_at(r, -(256 << 16), nullptr, nullptr, nullptr), first);
        kox_rotations_free(r);
    }
}

// The C++ faces hand out what the C functions do.
TEST(TransformCpp, FacesGiveTheMasksOfTheCFunctions) {
    std::mt19937 rng(2309);
    const Pattern p = make_pattern(rng, 37, 21, Shape::random);
    Sprite s = make_sprite(p, 8, false);
    const kolumet::mask m(s.parent.get());
    const auto same = [](const kolumet::mask &a, const LUMET_MASK *b) {
        if (a.width() != b->w || a.height() != b->h)
            return false;
        for (int y = 0; y < b->h; ++y)
            if (memcmp(a.get()->rows[y], b->rows[y], 4 * (b->last_word + 1)) != 0)
                return false;
        return true;
    };
    int dx, dy;
    kolumet::point at{0, 0};
    Mask c(kox_mask_rotated(m.get(), 21 << 16, 3 * kUnit / 2, 1, &dx, &dy));
    EXPECT_TRUE(same(m.rotated(21 << 16, 3 * kUnit / 2, true, at), c.get()));
    EXPECT_EQ(at.x, dx);
    EXPECT_EQ(at.y, dy);
    c.reset(kox_mask_pivoted(m.get(), -3, 30, -(5 << 16) + 77, kUnit, 0, &dx, &dy));
    EXPECT_TRUE(same(m.pivoted(-3, 30, -(5 << 16) + 77, kUnit, false, at), c.get()));
    EXPECT_EQ(at.x, dx);
    EXPECT_EQ(at.y, dy);
    c.reset(kox_mask_stretched(m.get(), 50, 7));
    EXPECT_TRUE(same(m.stretched(50, 7), c.get()));
    EXPECT_FALSE(m.rotated(0, 0, false, at));
    EXPECT_FALSE(kolumet::mask().stretched(3, 3));

    kolumet::rotations turns(m, 32, kUnit, true);
    ASSERT_TRUE(turns);
    EXPECT_EQ(turns.size(), 32);
    const kolumet::rotations::turn t = turns.at(-(6 << 16));
    EXPECT_EQ(t.angle, 248 << 16);
    c.reset(kox_mask_rotated(m.get(), t.angle, kUnit, 1, &dx, &dy));
    ASSERT_NE(t.m, nullptr);
    EXPECT_EQ(t.offset.x, dx);
    EXPECT_EQ(t.offset.y, dy);
    kolumet::rotations moved = std::move(turns);
    EXPECT_FALSE(turns);
    EXPECT_EQ(moved.at(-(6 << 16)).m, t.m);
    EXPECT_EQ(turns.at(0).m, nullptr);
    EXPECT_FALSE(kolumet::rotations(m, 0));
}

}  // namespace
