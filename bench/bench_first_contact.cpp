// Sweeps (kox_first_contact_*), each against yardsticks timed in the same
// run.
//
//   sweep/<construction>/N/<kind>/  one sweep of two N x N sprites that meet
//       late: sprite 1 one pixel per row (on the anti-diagonal, or at a
//       random permutation of the columns), sprite 2 its last column, N
//       columns to the right, swept toward each other by (1, 0).  Every
//       step before the hit (N - 1 of them) overlaps without colliding.
//       The yardstick is one full-window scan of the same sizes; the sweep
//       is held to 30 of them at N = 4000.  steps_one_by_one, the steps
//       tested one after another, is shown at N = 1000 (at 4000 it takes
//       seconds).
//   sweep_game/<sprite>/<steps>_<hit|miss>/<kind>/  a 64 x 64 sprite (a
//       disc, or random at 5%) slides by (1, 0) along a 320 x 64 stretch of
//       ground just above it, testing 10 or 100 steps: the last one hits a
//       post, or max_steps ends the sweep.  Against a loop of the pixel test
//       over the same steps: held to (steps + 1) x one test of that loop.
//   separate/<sprites>/<kind>/  kox_separate_* on a comb of 700 pixels (every
//       step right collides) and on two discs, against one pixel test plus
//       the four push-out amounts, each called on its own.
#include <algorithm>
#include <numeric>
#include <random>

#include "bench.h"
#include "kolumet42x.h"

namespace {

using namespace kobench;

struct SweepOf {
    int vx, vy, max_steps;
};

// The public entry, as a game calls it.
auto sweep_public(const Pair *p, bool masks, SweepOf s) {
    return [=](int x1, int y1, int x2, int y2) {
        int step = -1;
        const int hit = masks ? kox_first_contact_mask(p->ma.get(), p->mb.get(), x1, y1, x2, y2,
                                                       s.vx, s.vy, s.max_steps, &step)
                              : kox_first_contact_bmp(p->a.get(), p->b.get(), x1, y1, x2, y2,
                                                      s.vx, s.vy, s.max_steps, &step);
        return hit ? step : -1;
    };
}

int test(const Pair *p, bool masks, int x1, int y1, int x2, int y2) {
    return masks ? ko_check_ppmask_collision(p->ma.get(), p->mb.get(), x1, y1, x2, y2)
                 : ko_check_pp_collision(p->a.get(), p->b.get(), x1, y1, x2, y2);
}

bool boxes_overlap(const Pair *p, int x1, int y1, int x2, int y2) {
    return x1 < x2 + p->b->w && x2 < x1 + p->a->w && y1 < y2 + p->b->h && y2 < y1 + p->a->h;
}

// The steps of the sweep whose boxes overlap, up to and with the hit: what
// a loop of the pixel test has to test.
std::vector<std::pair<int, int>> tested_steps(const Pair *p, bool masks, SweepOf s) {
    std::vector<std::pair<int, int>> at;
    for (int k = 0; k <= s.max_steps; ++k) {
        const int x = k * s.vx, y = k * s.vy;
        if (!boxes_overlap(p, x, y, p->x2, p->y2)) {
            if (!at.empty())
                break;
            continue;
        }
        at.emplace_back(x, y);
        if (test(p, masks, x, y, p->x2, p->y2))
            break;
    }
    return at;
}

// The pixel test at each of the given positions of sprite 1 until one hits:
// the sweep as a plain loop.
Body test_loop(const Pair *p, bool masks, std::vector<std::pair<int, int>> at) {
    return [=](benchmark::State &st) {
        int x2 = p->x2, y2 = p->y2;
        for (auto _ : st) {
            benchmark::DoNotOptimize(x2);
            int hit = 0;
            for (const auto &[x, y] : at)
                if ((hit = test(p, masks, x, y, x2, y2)))
                    break;
            benchmark::DoNotOptimize(hit);
        }
    };
}

Bitmap one_per_row(int depth, const std::vector<int> &col) {
    const int n = static_cast<int>(col.size());
    Bitmap b = kotest::make_bitmap(depth, n, n);
    for (int y = 0; y < n; ++y)
        putpixel(b.get(), col[y], y, solid_colour(b.get()));
    return b;
}

Bitmap last_column(int depth, int n) {
    Bitmap b = kotest::make_bitmap(depth, n, n);
    vline(b.get(), n - 1, 0, n - 1, solid_colour(b.get()));
    return b;
}

const struct Kind {
    const char *name;
    bool masks;
    int depth;
} kKinds[] = {{"mask", true, 8}, {"bitmap8", false, 8}, {"bitmap32", false, 32}};

void late_sweeps() {
    for (const int n : {1000, 2000, 4000})
        for (const Kind &kd : kKinds) {
            const Pair *full =
                keep(solid(kd.depth, n, n), kotest::make_bitmap(kd.depth, n, n), 0, 0);
            for (const std::string shape : {"anti_diagonal", "permutation"}) {
                std::vector<int> col(n);
                std::iota(col.begin(), col.end(), 0);
                if (shape == "anti_diagonal") {
                    std::reverse(col.begin(), col.end());
                } else {
                    std::mt19937 rng(42);
                    std::shuffle(col.begin(), col.end(), rng);
                }
                const Pair *p = keep(one_per_row(kd.depth, col), last_column(kd.depth, n), n, 0);
                const SweepOf s{1, 0, 3 * n};
                const std::string c = "sweep/" + shape + "/";
                const std::string kind = "/" + std::string(kd.name) + "/";
                const std::string name = c + std::to_string(n) + kind;
                const std::vector<std::pair<int, int>> at = tested_steps(p, kd.masks, s);
                if (sweep_public(p, kd.masks, s)(0, 0, p->x2, p->y2) !=
                    (at.empty() ? -1 : at.back().first))
                    abort();
                add_subject(name, "library", [=](benchmark::State &st) {
                    loop(st, p->x2, p->y2, sweep_public(p, kd.masks, s));
                });
                add_baseline(name, "full_scan", [=](benchmark::State &st) {
                    loop(st, full->x2, full->y2, [=](int x1, int y1, int x2, int y2) {
                        return test(full, kd.masks, x1, y1, x2, y2);
                    });
                });
                if (n == 1000)
                    add_baseline(name, "steps_one_by_one", test_loop(p, kd.masks, at));
                if (n == 4000) {
                    add_target(name, {"library", "full_scan", 30.0});
                    add_target(name, {"library", c + "1000" + kind + "library", 32.0});
                }
            }
        }
}

// A stretch of ground, w x 64: solid from row 40 down, with a post at
// column post (rows 20 .. 39) unless post < 0.
Bitmap ground(int depth, int w, int post) {
    Bitmap b = kotest::make_bitmap(depth, w, 64);
    rectfill(b.get(), 0, 40, w - 1, 63, solid_colour(b.get()));
    if (post >= 0)
        vline(b.get(), post, 20, 39, solid_colour(b.get()));
    return b;
}

void game_sweeps() {
    for (const Kind &kd : kKinds)
        for (const int steps : {10, 100})
            for (const bool hits : {true, false})
                for (const std::string sprite : {"disc64", "sparse64"}) {
                    // Sprite 1 slides along just above the ground, its box
                    // over the ground's from the first step on; it hits the
                    // post at the last step, or max_steps ends the sweep.
                    auto make = [&] {
                        return sprite == "disc64" ? disc(kd.depth, 64)
                                                  : random_sprite(kd.depth, 64, 64, 0.05, 31);
                    };
                    const SweepOf s{1, 0, hits ? 1000 : steps - 1};
                    const Pair *p = nullptr;
                    for (int post = 0; post < 320 && !p; ++post) {
                        const Pair *q =
                            keep(make(), ground(kd.depth, 320, hits ? post : -1), -60, 24);
                        const size_t tested = tested_steps(q, kd.masks, s).size();
                        if (tested == static_cast<size_t>(steps) || (!hits && tested > 0))
                            p = q;
                    }
                    if (!p)
                        abort();
                    const std::vector<std::pair<int, int>> at = tested_steps(p, kd.masks, s);
                    const std::string c = "sweep_game/" + sprite + "/" + std::to_string(steps) +
                                          (hits ? "steps_hit/" : "steps_miss/") + kd.name + "/";
                    set_k(c, static_cast<int>(at.size()));
                    add_subject(c, "library", [=](benchmark::State &st) {
                        loop(st, p->x2, p->y2, sweep_public(p, kd.masks, s));
                    });
                    add_baseline(c, "test_loop", test_loop(p, kd.masks, at));
                    set_calls(c, "test_loop", static_cast<int>(at.size()));
                    add_target(c, {"library", "test_loop", 1.0});
                }
}

// separate/<sprites>/<kind>/: kox_separate_* against one pixel test plus the
// four push-out amounts it weighs, each called on its own.
Bitmap comb_of(int depth, int n, bool odd) {
    Bitmap b = kotest::make_bitmap(depth, n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if ((x % 2 == 1) == (odd && y != n - 1))
                putpixel(b.get(), x, y, solid_colour(b.get()));
    return b;
}

void separations() {
    for (const Kind &kd : kKinds) {
        const struct {
            const char *label;
            const Pair *p;
        } cases[] = {
            {"comb700", keep(comb_of(kd.depth, 700, false), comb_of(kd.depth, 700, true), 0, 0)},
            {"disc64", keep(disc(kd.depth, 64), disc(kd.depth, 64), 20, 9)},
        };
        for (const auto &cs : cases) {
            const Pair *p = cs.p;
            const bool masks = kd.masks;
            const std::string c = "separate/" + std::string(cs.label) + "/" + kd.name + "/";
            add_subject(c, "library", [=](benchmark::State &st) {
                loop(st, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
                    const KOX_SEPARATION r =
                        masks ? kox_separate_mask(p->ma.get(), p->mb.get(), x1, y1, x2, y2)
                              : kox_separate_bmp(p->a.get(), p->b.get(), x1, y1, x2, y2);
                    return r.steps;
                });
            });
            add_baseline(c, "test_and_4_amounts", [=](benchmark::State &st) {
                loop(st, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
                    int sum = test(p, masks, x1, y1, x2, y2);
                    for (int d = 0; d < 4; ++d) {
                        const int vx = d < 2 ? 1 - 2 * d : 0, vy = d < 2 ? 0 : 5 - 2 * d;
                        sum += masks ? ko_check_ppmask_collision_amount(p->ma.get(), p->mb.get(),
                                                                        x1, y1, x2, y2, vx, vy)
                                     : ko_check_pp_collision_amount(p->a.get(), p->b.get(), x1,
                                                                    y1, x2, y2, vx, vy);
                    }
                    return sum;
                });
            });
            // The same four calls without the test: 1.0 up to the noise.
            add_target(c, {"library", "test_and_4_amounts", 1.05});
        }
    }
}

void register_sweeps() {
    late_sweeps();
    game_sweeps();
    separations();
}

KOBENCH_CASES(register_sweeps);

}  // namespace
