// Push-out amounts on the sprites that make a rescanning count slow, and on
// game-sized sprites, each against yardsticks timed in the same run.  Each
// count method is timed on its own through the core's entry that takes it.
//
//   worst/<construction>/N/<kind>/  one amount call; the yardstick is one
//       full-window scan of the same sizes (sprite 1 solid, sprite 2 empty,
//       so every row is read).  Constructions, both N x N at (0, 0), step
//       (1, 0), answer N: sprite 1 has one pixel per row, on the
//       anti-diagonal or at a random permutation of the columns; sprite 2
//       has its last column solid.  At N = 4000 the call is held to 30
//       scans, and to 24 times its own time at N = 1000: the area grows 16
//       times, with some slack for caches.
//   game/<sprites>/<step>/<kind>/  one amount call against one overlap test
//       at the starting position, times (k + 1), and against the window
//       rescans alone (the count before the lines were added), which it must
//       not be slower than.
//
// lines_only, the lines alone, is shown beside them and held to nothing.
#include <algorithm>
#include <numeric>
#include <random>
#include <utility>

#include "amount.h"
#include "bench.h"
#include "core.h"

namespace {

using namespace kobench;
namespace core = kolumet::core;
using core::AmountMethod;

// Sprite 1 of a construction: one pixel per row, at column col[y].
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

std::vector<int> anti_diagonal(int n) {
    std::vector<int> col(n);
    for (int y = 0; y < n; ++y)
        col[y] = n - 1 - y;
    return col;
}

std::vector<int> permutation(int n) {
    std::vector<int> col(n);
    std::iota(col.begin(), col.end(), 0);
    std::mt19937 rng(42);
    std::shuffle(col.begin(), col.end(), rng);
    return col;
}

// One amount of the pair, on its masks or its bitmaps, by the given method:
// fn(x1, y1, x2, y2) for loop().
auto amount(const Pair *p, bool masks, int vx, int vy, AmountMethod m) {
    return [=](int x1, int y1, int x2, int y2) {
        return masks ? core::ppmask_collision_amount(p->ma.get(), p->mb.get(), x1, y1, x2, y2,
                                                     vx, vy, m)
                     : core::pp_collision_amount(p->a.get(), p->b.get(), x1, y1, x2, y2, vx, vy,
                                                 m);
    };
}

auto overlap_test(const Pair *p, bool masks) {
    return [=](int x1, int y1, int x2, int y2) {
        return masks ? core::check_ppmask_collision(p->ma.get(), p->mb.get(), x1, y1, x2, y2)
                     : core::check_pp_collision(p->a.get(), p->b.get(), x1, y1, x2, y2);
    };
}

// fn timed on the pair's positions.
template <class Fn>
Body timed(const Pair *p, Fn fn) {
    return [=](benchmark::State &s) { loop(s, p->x2, p->y2, fn); };
}

// The pair's answer for fn, where loop() puts the sprites.
template <class Fn>
int answer(const Pair *p, Fn fn) {
    return fn(0, 0, p->x2, p->y2);
}

void worst_cases() {
    const struct {
        const char *kind;
        bool masks;
        int depth;
    } kinds[] = {{"mask", true, 8}, {"bitmap8", false, 8}, {"bitmap32", false, 32}};
    for (const int n : {1000, 4000})
        for (const auto &kd : kinds) {
            const Pair *full = keep(solid(kd.depth, n, n), kotest::make_bitmap(kd.depth, n, n), 0, 0);
            for (const std::string shape : {"anti_diagonal", "permutation"}) {
                const std::vector<int> col =
                    shape == "anti_diagonal" ? anti_diagonal(n) : permutation(n);
                const Pair *p = keep(one_per_row(kd.depth, col), last_column(kd.depth, n), 0, 0);
                const std::string c = "worst/" + shape + "/";
                const std::string kind = "/" + std::string(kd.kind) + "/";
                const std::string name = c + std::to_string(n) + kind;
                if (answer(p, amount(p, kd.masks, 1, 0, AmountMethod::budgeted)) != n)
                    abort();
                add_subject(name, "library",
                            timed(p, amount(p, kd.masks, 1, 0, AmountMethod::budgeted)));
                add_baseline(name, "full_scan", timed(full, overlap_test(full, kd.masks)));
                add_baseline(name, "lines_only",
                             timed(p, amount(p, kd.masks, 1, 0, AmountMethod::lines)));
                if (n == 4000) {
                    add_target(name, {"library", "full_scan", 30.0});
                    add_target(name, {"library", c + "1000" + kind + "library", 24.0});
                }
            }
        }
}

// Combs: sprite 1 solid on the lines across the axis whose index is a
// multiple of p; sprite 2 on the lines of index = phase(r) mod p, r being
// the line along the axis (the row, or the column when transposed).  Every
// k collides, each phase class through its own rows: most of them through
// the bulk, the others through one row each.
Bitmap comb(int depth, int n, int p, bool transpose, int (*phase)(int r, int n)) {
    Bitmap b = kotest::make_bitmap(depth, n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if ((phase == nullptr ? 0 : phase(r, n)) == c % p)
                putpixel(b.get(), transpose ? r : c, transpose ? c : r, solid_colour(b.get()));
    return b;
}

// The bulk at phase `bulk`, the last row at 0, and one row each for the
// phases 1 .. p - 1 other than the bulk, spread over the rows.
template <int P, int Bulk>
int spread(int r, int n) {
    if (r == n - 1)
        return 0;
    const int others = P - 2, gap = n / (others + 1);
    if (others > 0 && r % gap == gap / 2 && r / gap < others) {
        const int i = r / gap;  // the i-th phase other than 0 and the bulk
        const int ph = 1 + i;
        return ph >= Bulk ? ph + 1 : ph;
    }
    return Bulk;
}

void comb_cases() {
    const struct {
        const char *name;
        int p;
        int (*phase)(int, int);
        bool transpose;
        int vx, vy;
    } combs[] = {
        {"comb2_x", 2, spread<2, 1>, false, 1, 0},  {"comb2_y", 2, spread<2, 1>, true, 0, 1},
        {"comb4_x2", 4, spread<2, 2>, false, 2, 0}, {"comb2_x3y1", 2, spread<2, 1>, false, 3, 1},
        {"comb2_x1y1", 2, spread<2, 1>, false, 1, 1}, {"comb3_x", 3, spread<3, 1>, false, 1, 0},
        {"comb8_x", 8, spread<8, 1>, false, 1, 0},  {"comb12_x", 12, spread<12, 1>, false, 1, 0},
        {"comb24_x", 24, spread<24, 1>, false, 1, 0},
    };
    const struct {
        const char *kind;
        bool masks;
        int depth;
    } kinds[] = {{"mask", true, 8}, {"bitmap8", false, 8}, {"bitmap32", false, 32}};
    for (const int n : {1000, 2000, 4000})
        for (const auto &kd : kinds) {
            const Pair *full = keep(solid(kd.depth, n, n), kotest::make_bitmap(kd.depth, n, n), 0, 0);
            for (const auto &cb : combs) {
                const Pair *p = keep(comb(kd.depth, n, cb.p, cb.transpose, nullptr),
                                     comb(kd.depth, n, cb.p, cb.transpose, cb.phase), 0, 0);
                const std::string c = "worst/" + std::string(cb.name) + "/";
                const std::string kind = "/" + std::string(kd.kind) + "/";
                const std::string name = c + std::to_string(n) + kind;
                const int k = answer(p, amount(p, kd.masks, cb.vx, cb.vy, AmountMethod::budgeted));
                if (n == 1000 &&
                    k != answer(p, amount(p, kd.masks, cb.vx, cb.vy, AmountMethod::resume_scan)))
                    abort();
                add_subject(name, "library",
                            timed(p, amount(p, kd.masks, cb.vx, cb.vy, AmountMethod::budgeted)));
                add_baseline(name, "full_scan", timed(full, overlap_test(full, kd.masks)));
                if (n == 1000) {
                    add_baseline(name, "resume_scan",
                                 timed(p, amount(p, kd.masks, cb.vx, cb.vy, AmountMethod::resume_scan)));
                    add_baseline(name, "lines_only",
                                 timed(p, amount(p, kd.masks, cb.vx, cb.vy, AmountMethod::lines)));
                }
                if (n == 4000) {
                    add_target(name, {"library", "full_scan", 30.0});
                    add_target(name, {"library", c + "1000" + kind + "library", 32.0});
                }
            }
        }
}

// Sprite 1 solid in its first column, sprite 2 one pixel per row at a
// random permutation of the columns (every k collides by (1, 0), every k
// below n / 2 by (2, 0)): along rows by (2, 0) the lines take every other pixel of a row,
// against the same pair by (1, 0), whose lines are whole rows.
void strided_cases() {
    for (const int n : {1000, 4000})
        for (const bool masks : {true, false}) {
            Bitmap a = kotest::make_bitmap(8, n, n);
            vline(a.get(), 0, 0, n - 1, solid_colour(a.get()));
            Bitmap b = one_per_row(8, permutation(n));
            const Pair *p = keep(std::move(a), std::move(b), 0, 0);
            const std::string name = "worst/column_vs_scatter/" + std::to_string(n) + "/" +
                                     (masks ? "mask" : "bitmap8") + "/step2,0/";
            add_subject(name, "library", timed(p, amount(p, masks, 2, 0, AmountMethod::budgeted)));
            add_baseline(name, "step1,0", timed(p, amount(p, masks, 1, 0, AmountMethod::budgeted)));
        }
}

void game_cases() {
    const struct {
        int vx, vy;
    } steps[] = {{1, 0}, {3, 2}, {-7, 0}};
    for (const bool masks : {true, false}) {
        const int depth = masks ? 8 : 32;
        const char *kind = masks ? "mask" : "bitmap32";
        auto one = [&](const std::string &label, const Pair *p, int vx, int vy) {
            const std::string c = "game/" + label + "/step" + std::to_string(vx) + "," +
                                  std::to_string(vy) + "/" + kind + "/";
            const int k = answer(p, amount(p, masks, vx, vy, AmountMethod::budgeted));
            if (k != answer(p, amount(p, masks, vx, vy, AmountMethod::resume_scan)))
                abort();
            set_k(c, k);
            add_subject(c, "library", timed(p, amount(p, masks, vx, vy, AmountMethod::budgeted)));
            add_baseline(c, "resume_scan",
                         timed(p, amount(p, masks, vx, vy, AmountMethod::resume_scan)));
            add_baseline(c, "overlap_test", timed(p, overlap_test(p, masks)));
            add_baseline(c, "lines_only", timed(p, amount(p, masks, vx, vy, AmountMethod::lines)));
            add_target(c, {"library", "overlap_test", 1.0});
            add_target(c, {"library", "resume_scan", 1.1, Count::once});
        };
        for (const auto &st : steps)
            one("disc64", keep(disc(depth, 64), disc(depth, 64), 32, 0), st.vx, st.vy);
        for (const auto &st : {steps[0], steps[1]})
            one("sparse128",
                keep(random_sprite(depth, 128, 128, 0.03, 21),
                     random_sprite(depth, 128, 128, 0.03, 22), 0, 0),
                st.vx, st.vy);
    }
}

void register_amounts() {
    worst_cases();
    comb_cases();
    strided_cases();
    game_cases();
}

KOBENCH_CASES(register_amounts);

}  // namespace
