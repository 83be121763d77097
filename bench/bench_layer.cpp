// The contact layer (kolumet42x) against the library's own boolean test,
// over square sprites of 16, 64, 256 and 1024 px at an aligned and a
// shifted offset, and pairs of two sizes, and the targets it is held to:
//
//   point/...        overlap_point on an early hit    <= 1.1 x the boolean test
//   point_full/...   overlap_point finding nothing     <= 1.1 x the boolean test
//                    (against an empty sprite: every row read); both also
//                    through the C++ face built at -O2 and at -O3
//   area/...         overlap_area, every word counted  <= 1.3 x a full scan: the
//                    boolean test on the same window against an empty mask
//   normal/...       overlap_normal                    <= 1.6 x overlap_area
//   overlap_mask/... overlap_mask                      <= 1.5 x overlap_area; and
//                    against a blank mask of its size made and freed alone
//   rect/...         overlap_rect                      <= 1.3 x overlap_area,
//                    on masks and on bitmaps
//   contact/...      first_contact over a sweep        <= (tested steps + 1) x one
//                    test, one test being the mean of the boolean test over the
//                    steps that first_contact has to test (k = the steps tested)
#include <limits.h>

#include <optional>
#include <utility>

#include "bench.h"
#include "kolumet42.hpp"

namespace kobench {
Body face_point_O2(const kolumet::mask *a, const kolumet::mask *b, int x2, int y2);
Body face_point_O3(const kolumet::mask *a, const kolumet::mask *b, int x2, int y2);
}  // namespace kobench

namespace {

using namespace kobench;

// A disc as Allegro's circlefill draws it, of radius size / 2 - 1 about
// (size / 2, size / 2): smaller than kobench::disc, and the sweeps below
// were measured on it.
Bitmap circlefill_disc(int depth, int size) {
    Bitmap b = kotest::make_bitmap(depth, size, size);
    circlefill(b.get(), size / 2, size / 2, size / 2 - 1, solid_colour(b.get()));
    return b;
}

// One sprite and its mask as the layer takes it, alive for the whole run;
// a sprite may take part in several pairs.
struct Sprite {
    Bitmap bmp;
    kolumet::mask m;
};

Sprite *keep(Bitmap b) {
    static std::vector<std::unique_ptr<Sprite>> all;
    auto s = std::make_unique<Sprite>();
    s->m = kolumet::mask(b.get());
    if (!s->m)
        abort();
    s->bmp = std::move(b);
    all.push_back(std::move(s));
    return all.back().get();
}

// overlap_point against the boolean test on the same pair: in C and through
// the C++ face at -O2 and -O3.
void point_case(const std::string &c, Sprite *a, Sprite *b, int x2, int y2) {
    add_subject(c, "layer", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            KOX_POINT p;
            const int hit = kox_overlap_point_mask(a->m.get(), b->m.get(), x1, y1, px, py, &p);
            benchmark::DoNotOptimize(p);
            return hit;
        });
    });
    add_subject(c, "face_O2", face_point_O2(&a->m, &b->m, x2, y2));
    add_subject(c, "face_O3", face_point_O3(&a->m, &b->m, x2, y2));
    add_baseline(c, "boolean", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return ko_check_ppmask_collision(a->m.get(), b->m.get(), x1, y1, px, py);
        });
    });
    for (const char *subject : {"layer", "face_O2", "face_O3"})
        add_target(c, {subject, "boolean", 1.1});
}

void point_bitmap_case(const std::string &label, Sprite *a, Sprite *b, int x2, int y2) {
    const std::string c = "point_bitmap/" + label + "/";
    add_subject(c, "layer", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return kolumet::overlap_point(a->bmp.get(), b->bmp.get(), x1, y1, px, py);
        });
    });
    add_baseline(c, "boolean", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return ko_check_pp_collision(a->bmp.get(), b->bmp.get(), x1, y1, px, py);
        });
    });
    add_target(c, {"layer", "boolean", 1.1});
}

// The full-window walks of two speckled sprites against the count
// (overlap_area), and the count against the boolean test of the first
// sprite against an empty one of the second's size: the same window read
// to its end.
void walks_case(const std::string &label, Sprite *a, Sprite *b, Sprite *empty, int x2, int y2) {
    auto area = [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return kolumet::overlap_area(a->m, b->m, x1, y1, px, py);
        });
    };
    std::string c = "area/" + label + "/";
    add_subject(c, "layer", area);
    add_baseline(c, "full_scan", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return ko_check_ppmask_collision(a->m.get(), empty->m.get(), x1, y1, px, py);
        });
    });
    add_target(c, {"layer", "full_scan", 1.3});

    c = "normal/" + label + "/";
    add_subject(c, "layer", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return kolumet::overlap_normal(a->m, b->m, x1, y1, px, py);
        });
    });
    add_baseline(c, "area", area);
    add_target(c, {"layer", "area", 1.6});

    c = "overlap_mask/" + label + "/";
    add_subject(c, "layer", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            const kolumet::mask m = kolumet::overlap_mask(a->m, b->m, x1, y1, px, py);
            return m.width();
        });
    });
    add_baseline(c, "area", area);
    // The floor of a new mask of sprite 1's size: made blank and freed.
    add_baseline(c, "blank", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int, int, int, int) {
            const kolumet::mask m = kolumet::mask::blank(a->m.width(), a->m.height());
            return m.width();
        });
    });
    add_target(c, {"layer", "area", 1.5});

    c = "rect/" + label + "/";
    add_subject(c, "layer", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return kolumet::overlap_rect(a->m, b->m, x1, y1, px, py);
        });
    });
    add_baseline(c, "area", area);
    add_target(c, {"layer", "area", 1.3});

    c = "point_full/" + label + "/";
    point_case(c, a, empty, x2, y2);
}

void bitmap_walks_case(const std::string &label, Sprite *a, Sprite *b, Sprite *empty, int x2,
                       int y2) {
    auto area = [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return kolumet::overlap_area(a->bmp.get(), b->bmp.get(), x1, y1, px, py);
        });
    };
    std::string c = "area_bitmap/" + label + "/";
    add_subject(c, "layer", area);
    add_baseline(c, "full_scan", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return ko_check_pp_collision(a->bmp.get(), empty->bmp.get(), x1, y1, px, py);
        });
    });
    add_target(c, {"layer", "full_scan", 1.3});

    c = "rect_bitmap/" + label + "/";
    add_subject(c, "layer", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return kolumet::overlap_rect(a->bmp.get(), b->bmp.get(), x1, y1, px, py);
        });
    });
    add_baseline(c, "area", area);
    add_target(c, {"layer", "area", 1.3});
}

// first_contact of sprite a, starting at (x1, y1) and moving by (vx, vy) for
// max_steps, with b at (0, 0).  The baseline runs the boolean test at each of
// the steps first_contact has to test: those whose boxes overlap, up to the
// contact.  Their count is the case's k, and the baseline stands for one of
// them.
void contact_case(const std::string &label, Sprite *a, Sprite *b, int x1, int y1, int vx,
                  int vy, int max_steps) {
    const std::string c = "contact/" + label + "/";
    const std::optional<int> hit = kolumet::first_contact(a->m, b->m, x1, y1, 0, 0, vx, vy,
                                                          max_steps);
    const int last = hit ? *hit : max_steps;
    std::vector<std::pair<int, int>> tested;
    for (int k = 0; k <= last; ++k)
        if (kolumet::bb_collides(a->m, b->m, x1 + k * vx, y1 + k * vy, 0, 0))
            tested.emplace_back(x1 + k * vx, y1 + k * vy);
    // A sweep that tests nothing is held to one test: of a across b's middle.
    std::vector<std::pair<int, int>> timed = tested;
    if (timed.empty())
        timed.emplace_back((b->m.width() - a->m.width()) / 2, (b->m.height() - a->m.height()) / 2);
    add_subject(c, "layer", [=](benchmark::State &s) {
        loop(s, 0, 0, [=](int dx, int dy, int px, int py) {
            return kolumet::first_contact(a->m, b->m, x1 + dx, y1 + dy, px, py, vx, vy,
                                          max_steps);
        });
    });
    add_baseline(c, "tested_steps", [=](benchmark::State &s) {
        loop(s, 0, 0, [&](int dx, int dy, int px, int py) {
            int n = 0;
            for (const auto &p : timed)
                n += ko_check_ppmask_collision(a->m.get(), b->m.get(), p.first + dx,
                                               p.second + dy, px, py);
            return n;
        });
    });
    set_k(c, static_cast<int>(tested.size()));
    set_calls(c, "tested_steps", static_cast<int>(timed.size()));
    add_target(c, {"layer", "tested_steps", 1.0});
}

void register_layer() {
    // Early hits: solid on solid, so the first word of the first row hits.
    // Full scans: speckled sprites, and against an empty sprite for the
    // point that is not there.
    for (int size : {16, 64, 256, 1024}) {
        Sprite *solid_sprite = keep(solid(8, size, size));
        Sprite *a = keep(random_sprite(8, size, size, 0.5, 11u * size));
        Sprite *b = keep(random_sprite(8, size, size, 0.5, 13u * size));
        Sprite *e = keep(kotest::make_bitmap(8, size, size));
        const std::string n = std::to_string(size) + "x" + std::to_string(size);
        for (const auto &at : {std::pair<int, int>{0, 0}, {13, 7}}) {
            const std::string l = n + "@" + std::to_string(at.first) + "," + std::to_string(at.second);
            point_case("point/" + l + "/", solid_sprite, solid_sprite, at.first, at.second);
            walks_case(l, a, b, e, at.first, at.second);
        }
    }
    // Pairs of two sizes: a small sprite inside a big one, and the other way.
    {
        Sprite *small = keep(random_sprite(8, 24, 24, 0.5, 29));
        Sprite *big = keep(random_sprite(8, 700, 300, 0.5, 31));
        Sprite *empty_big = keep(kotest::make_bitmap(8, 700, 300));
        Sprite *empty_small = keep(kotest::make_bitmap(8, 24, 24));
        walks_case("24x24_in_700x300@-333,-141", small, big, empty_big, -333, -141);
        walks_case("700x300_over_24x24@333,141", big, small, empty_small, 333, 141);
    }
    Sprite *b32 = keep(solid(32, 32, 32)), *b8 = keep(solid(8, 64, 64));
    point_bitmap_case("32x32@5,5/depth32", b32, b32, 5, 5);
    point_bitmap_case("64x64@13,7/depth8", b8, b8, 13, 7);
    for (int depth : {8, 32})
        for (int size : {64, 256}) {
            Sprite *a = keep(random_sprite(depth, size, size, 0.5, 17));
            Sprite *b = keep(random_sprite(depth, size, size, 0.5, 19));
            Sprite *e = keep(kotest::make_bitmap(depth, size, size));
            const std::string n = std::to_string(size) + "x" + std::to_string(size);
            bitmap_walks_case(n + "@3,5/depth" + std::to_string(depth), a, b, e, 3, 5);
        }
    // Sparse bitmaps whose pairs lie inside the window: the box's columns
    // are found by halving.
    {
        Sprite *a = keep(random_sprite(16, 256, 256, 0.002, 37));
        Sprite *b = keep(random_sprite(16, 256, 256, 0.5, 41));
        Sprite *e = keep(kotest::make_bitmap(16, 256, 256));
        bitmap_walks_case("256x256@3,5/depth16/sparse", a, b, e, 3, 5);
    }

    // Sweeps of 1000 steps: a bullet at a thin wall, by single pixels and
    // by 40, and sprites that run into a sparse field.
    Sprite *bullet = keep(circlefill_disc(8, 12)), *wall = keep(solid(8, 6, 64));
    Sprite *field = keep(random_sprite(8, 200, 40, 0.02, 23)), *dot = keep(circlefill_disc(8, 64));
    contact_case("bullet_at_wall/step1,0", bullet, wall, -900, 20, 1, 0, 1000);
    contact_case("bullet_at_wall/step40,0", bullet, wall, -900, 20, 40, 0, 1000);
    contact_case("bullet_at_wall/step1,0/max_steps_int_max", bullet, wall, -900, 20, 1, 0,
                 INT_MAX);
    contact_case("disc_into_field/step3,2", dot, field, -1000, -700, 3, 2, 1000);
    contact_case("bullet_into_field/step1,0", bullet, field, -800, 14, 1, 0, 1000);
}

KOBENCH_CASES(register_layer);

}  // namespace
