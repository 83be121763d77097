// Small sprites against big masks and bitmaps: the player, a bullet or a
// worm against the level.  The window is a few words a row, and the big
// mask's rows lie its whole width apart, so the flat read limit of the
// other cases (one span per mask) does not apply: the baseline is the
// narrow read limit (read_limit.h), one load per row of each sprite's
// window words, and the stripe layout on the same pairs.
//
// The grid is sampled: squares of 8, 32 and 64 px and the 16x32 strip on
// levels 512 to 8192 px wide, at offsets 0 and 13 from a word; squares of
// 16, 24 and 48 px on the 2048 px level; every offset modulo 32 for 8 and
// 32 px there; both argument orders on the 2048 px level.  The level is
// empty under the sprite, so the whole window is read (small_full), or
// solid with random sprites, so the first words collide (small_early,
// against an early hit between two masks of the sprite's size).  One scene
// (small_scene) tests 500 discs on a terrain of blobs.
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "baselines.h"
#include "bench.h"
#include "core.h"
#include "stripe.h"

namespace {

using namespace kobench;
using kolumet::core::Isa;

void expect_same(const std::string &c, const char *what, int library, int other) {
    if (library != other) {
        fprintf(stderr, "%s%s answers %d, the library %d\n", c.c_str(), what, other, library);
        abort();
    }
}

// A sprite or level in every form the cases time, alive for the run.
struct Shape {
    Bitmap bmp;
    Mask mask;
    baseline::StripeMask stripes;
};

Shape *shape(Bitmap b) {
    static std::vector<std::unique_ptr<Shape>> all;
    auto s = std::make_unique<Shape>();
    s->mask.reset(ko_create_lumet_mask(b.get()));
    if (!s->mask)
        abort();
    s->stripes = baseline::to_stripes(s->mask.get());
    s->bmp = std::move(b);
    all.push_back(std::move(s));
    return all.back().get();
}

int level_height(int w) { return w <= 512 ? 512 : w == 2048 ? 1024 : w / 2; }

// Levels by width, made once: empty, or solid.
Shape *level(int w, bool solid_level, int depth = 8) {
    static std::map<std::tuple<int, bool, int>, Shape *> made;
    Shape *&s = made[{w, solid_level, depth}];
    if (!s)
        s = shape(solid_level ? solid(depth, w, level_height(w))
                              : kotest::make_bitmap(depth, w, level_height(w)));
    return s;
}

// Where the sprite sits on a level w px wide: a word boundary near the
// middle, plus the offset.
std::pair<int, int> place(int w, int offset) {
    return {w / 2 / 64 * 64 + offset, level_height(w) / 2 + 3};
}

// The sprite first (at its position, the level at the origin), or the
// level first; as loop() has it, mask 1 at (0, 0) and mask 2 at (x2, y2).
struct Order {
    const char *name;
    bool sprite_first;
};
constexpr Order kOrders[] = {{"sprite_first", true}, {"level_first", false}};

struct Placed {
    LUMET_MASK *m1, *m2;
    const baseline::StripeMask *s1, *s2;
    BITMAP *b1, *b2;
    int x2, y2;
};

Placed placed(Shape *sprite, Shape *lv, int x, int y, bool sprite_first) {
    if (sprite_first)
        return {sprite->mask.get(), lv->mask.get(), &sprite->stripes, &lv->stripes,
                sprite->bmp.get(), lv->bmp.get(), -x, -y};
    return {lv->mask.get(), sprite->mask.get(), &lv->stripes, &sprite->stripes, lv->bmp.get(),
            sprite->bmp.get(), x, y};
}

std::vector<std::pair<Isa, const char *>> kernels() {
    std::vector<std::pair<Isa, const char *>> k;
    for (auto c : {std::pair{Isa::avx2, "avx2"}, std::pair{Isa::sse2, "sse2"}})
        if (kolumet::core::isa_available(c.first))
            k.push_back(c);
    return k;
}

// The mask test of a placed pair, its kernels (with_kernels) and its
// baselines; the narrow read limit only where the window is narrow.
void mask_case(const std::string &c, const Placed &p, bool with_kernels, bool narrow) {
    const int answer = ko_check_ppmask_collision(p.m1, p.m2, 0, 0, p.x2, p.y2);
    expect_same(c, "stripe", answer, baseline::stripe_mask(p.s1, p.s2, 0, 0, p.x2, p.y2));
    add_subject(c, "library", [=](benchmark::State &s) {
        loop(s, p.x2, p.y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_ppmask_collision(p.m1, p.m2, x1, y1, x2, y2);
        });
    });
    if (with_kernels)
        for (auto [isa, name] : kernels()) {
            expect_same(c, name, answer,
                        kolumet::core::check_ppmask_collision(p.m1, p.m2, 0, 0, p.x2, p.y2, isa));
            add_subject(c, name, [=, isa = isa](benchmark::State &s) {
                loop(s, p.x2, p.y2, [=](int x1, int y1, int x2, int y2) {
                    return kolumet::core::check_ppmask_collision(p.m1, p.m2, x1, y1, x2, y2,
                                                                 isa);
                });
            });
        }
    add_baseline(c, "stripe", [=](benchmark::State &s) {
        loop(s, p.x2, p.y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::stripe_mask(p.s1, p.s2, x1, y1, x2, y2);
        });
    });
    if (narrow) {
        const baseline::MaskLimit limit = baseline::narrow_limit_mask();
        add_baseline(c, "narrow_limit", [=](benchmark::State &s) {
            loop(s, p.x2, p.y2, [=](int x1, int y1, int x2, int y2) {
                return limit(p.m1, p.m2, x1, y1, x2, y2);
            });
        });
    }
}

std::string label(int sw, int sh, int lw, int offset) {
    return std::to_string(sw) + "x" + std::to_string(sh) + "_on_" + std::to_string(lw) + "x" +
           std::to_string(level_height(lw)) + "@" + std::to_string(offset);
}

// A solid sprite over the empty level: the whole window is read.
void full_case(int sw, int sh, int lw, int offset, const Order &o, bool with_kernels) {
    static std::map<std::pair<int, int>, Shape *> sprites;
    Shape *&sprite = sprites[{sw, sh}];
    if (!sprite)
        sprite = shape(solid(8, sw, sh));
    const auto [x, y] = place(lw, offset);
    const std::string c = "small_full/" + label(sw, sh, lw, offset) + "/" + o.name + "/";
    mask_case(c, placed(sprite, level(lw, false), x, y, o.sprite_first), with_kernels, true);
    add_target(c, {"library", "stripe", 1.0});
    add_target(c, {"library", "narrow_limit", 1.3});
}

// Random sprites on a solid level: the first rows collide.  The baseline
// is the same early hit between two random masks of the sprite's size,
// about the cost of the call itself.
void early_case(int size, int lw, int offset) {
    Shape *sprite = shape(random_sprite(8, size, size, 0.5, 51));
    const auto [x, y] = place(lw, offset);
    const std::string c = "small_early/" + label(size, size, lw, offset) + "/";
    mask_case(c, placed(sprite, level(lw, true), x, y, true), false, false);
    Shape *other = shape(random_sprite(8, size, size, 0.5, 52));
    LUMET_MASK *a = sprite->mask.get(), *b = other->mask.get();
    const int dx = offset % size, dy = 3 % size;
    if (!ko_check_ppmask_collision(a, b, 0, 0, dx, dy))
        abort();
    add_baseline(c, "same_size", [=](benchmark::State &s) {
        loop(s, dx, dy, [=](int x1, int y1, int x2, int y2) {
            return ko_check_ppmask_collision(a, b, x1, y1, x2, y2);
        });
    });
    add_target(c, {"library", "same_size", 1.2});
}

// The scene: a 2048x1024 terrain of random blobs and 500 discs of 16 to
// 32 px at random positions over it, each tested once, from fixed seeds.
void scene_case() {
    std::mt19937 rng(2022);
    Bitmap terrain = kotest::make_bitmap(8, 2048, 1024);
    for (int i = 0; i < 400; ++i)
        circlefill(terrain.get(), static_cast<int>(rng() % 2048), static_cast<int>(rng() % 1024),
                   8 + static_cast<int>(rng() % 56), solid_colour(terrain.get()));
    Shape *lv = shape(std::move(terrain));
    struct Disc {
        Shape *s;
        int x, y;
    };
    auto *discs = new std::vector<Disc>;  // live for the run
    std::vector<Shape *> sizes;
    for (int d = 16; d <= 32; ++d)
        sizes.push_back(shape(disc(8, d)));
    int hits = 0;
    for (int i = 0; i < 500; ++i) {
        const int d = 16 + static_cast<int>(rng() % 17);
        Disc q{sizes[d - 16], static_cast<int>(rng() % (2048 - d)),
               static_cast<int>(rng() % (1024 - d))};
        hits += ko_check_ppmask_collision(q.s->mask.get(), lv->mask.get(), q.x, q.y, 0, 0);
        discs->push_back(q);
    }
    const std::string c = "small_scene/500_discs_on_2048x1024/";
    fprintf(stderr, "%s: %d of 500 discs hit the terrain\n", c.c_str(), hits);
    // Each disc is mask 1 at its position; the terrain is mask 2 at the
    // origin, passed through DoNotOptimize so that no call is hoisted.
    auto each = [=](benchmark::State &s, auto test) {
        int origin = 0;
        for (auto _ : s) {
            benchmark::DoNotOptimize(origin);
            int n = 0;
            for (const Disc &q : *discs)
                n += test(q, origin);
            benchmark::DoNotOptimize(n);
        }
    };
    LUMET_MASK *t = lv->mask.get();
    const baseline::StripeMask *ts = &lv->stripes;
    add_subject(c, "library", [=](benchmark::State &s) {
        each(s, [t](const Disc &q, int o) {
            return ko_check_ppmask_collision(q.s->mask.get(), t, q.x, q.y, o, o);
        });
    });
    add_baseline(c, "stripe", [=](benchmark::State &s) {
        each(s, [ts](const Disc &q, int o) {
            return baseline::stripe_mask(&q.s->stripes, ts, q.x, q.y, o, o);
        });
    });
    const baseline::MaskLimit limit = baseline::narrow_limit_mask();
    add_baseline(c, "narrow_limit", [=](benchmark::State &s) {
        each(s, [t, limit](const Disc &q, int o) {
            return static_cast<int>(limit(q.s->mask.get(), t, q.x, q.y, o, o) & 1);
        });
    });
    add_target(c, {"library", "stripe", 0.8});
}

// The bitmap test, a solid sprite over an empty level, at depths 8 and 32.
void bitmap_case(int size, int depth, int offset, const Order &o) {
    Shape *sprite = shape(solid(depth, size, size));
    const auto [x, y] = place(2048, offset);
    const Placed p = placed(sprite, level(2048, false, depth), x, y, o.sprite_first);
    const std::string c = "small_bitmap/" + label(size, size, 2048, offset) + "/depth" +
                          std::to_string(depth) + "/" + o.name + "/";
    BITMAP *a = p.b1, *b = p.b2;
    expect_same(c, "literal", ko_check_pp_collision(a, b, 0, 0, p.x2, p.y2),
                baseline::literal_bitmap(a, b, 0, 0, p.x2, p.y2));
    add_subject(c, "library", [=](benchmark::State &s) {
        loop(s, p.x2, p.y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_pp_collision(a, b, x1, y1, x2, y2);
        });
    });
    const baseline::BitmapLimit limit = baseline::narrow_limit_bitmap();
    add_baseline(c, "narrow_limit", [=](benchmark::State &s) {
        loop(s, p.x2, p.y2,
             [=](int x1, int y1, int x2, int y2) { return limit(a, b, x1, y1, x2, y2); });
    });
    add_target(c, {"library", "narrow_limit", 1.3});
}

void register_small_big() {
    const int widths[] = {512, 1024, 2048, 4096, 8192};
    const struct {
        int w, h;
    } everywhere[] = {{8, 8}, {32, 32}, {64, 64}, {16, 32}};
    for (const auto &sp : everywhere)
        for (int lw : widths)
            for (int offset : {0, 13})
                for (const Order &o : kOrders)
                    if (lw == 2048 || o.sprite_first)
                        full_case(sp.w, sp.h, lw, offset, o, lw == 2048);
    for (int size : {16, 24, 48})
        for (int offset : {0, 13})
            for (const Order &o : kOrders)
                full_case(size, size, 2048, offset, o, true);
    for (int size : {8, 32})
        for (int offset = 1; offset < 32; ++offset)
            if (offset != 13)
                full_case(size, size, 2048, offset, kOrders[0], false);
    for (int lw : {2048, 8192})
        for (int size : {8, 32, 64})
            early_case(size, lw, 13);
    scene_case();
    for (int depth : {8, 32})
        for (int size : {32, 64})
            for (int offset : {0, 13})
                for (const Order &o : kOrders)
                    bitmap_case(size, depth, offset, o);
}

KOBENCH_CASES(register_small_big);

}  // namespace
