// Push-out amounts on the sprites that make a rescanning count slow, and on
// game-sized sprites, each against yardsticks timed in the same run.
//
//   worst/<construction>/N/<kind>/  one amount call; the yardstick is one
//       full-window scan of the same sizes (sprite 1 solid, sprite 2 empty,
//       so every row is read).  Constructions, both N x N at (0, 0), step
//       (1, 0), answer N: sprite 1 has one pixel per row, on the
//       anti-diagonal or at a random permutation of the columns; sprite 2
//       has its last column solid.
//   game/<sprites>/<step>/<kind>/  one amount call against one overlap test
//       at the starting position, times (k + 1), and against the window
//       rescans alone (the count before the lines were added), which it must
//       not be slower than.
//
// After the table, one line per case gives the ratios, the target, and for
// the constructions the growth of the time from N = 1000 to N = 4000.
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "amount.h"
#include "support.h"

namespace {

namespace core = kolumet::core;
using core::AmountMethod;
using kotest::Bitmap;
using kotest::Mask;

int solid_colour(BITMAP *b) { return bitmap_mask_color(b) ^ 1; }

Bitmap solid(int depth, int w, int h) {
    Bitmap b = kotest::make_bitmap(depth, w, h);
    clear_to_color(b.get(), solid_colour(b.get()));
    return b;
}

Bitmap empty(int depth, int w, int h) {
    Bitmap b(create_bitmap_ex(depth, w, h));
    if (!b)
        abort();
    clear_to_color(b.get(), bitmap_mask_color(b.get()));
    return b;
}

// Sprite 1 of a construction: one pixel per row, at column col[y].
Bitmap one_per_row(int depth, const std::vector<int> &col) {
    const int n = static_cast<int>(col.size());
    Bitmap b = empty(depth, n, n);
    for (int y = 0; y < n; ++y)
        putpixel(b.get(), col[y], y, solid_colour(b.get()));
    return b;
}

Bitmap last_column(int depth, int n) {
    Bitmap b = empty(depth, n, n);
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

// The game-sized sprites of bench.cpp, drawn the same way.
Bitmap disc(int depth, int size) {
    Bitmap b = empty(depth, size, size);
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - r, dy = y + 0.5 - r;
            if (dx * dx + dy * dy <= r * r)
                putpixel(b.get(), x, y, solid_colour(b.get()));
        }
    return b;
}

Bitmap random_sprite(int depth, int size, double density, unsigned seed) {
    Bitmap b = empty(depth, size, size);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (u(rng) < density)
                putpixel(b.get(), x, y, solid_colour(b.get()));
    return b;
}

// A pair of sprites and their masks, kept for the whole run.
struct Pair {
    Bitmap a, b;
    Mask ma, mb;
};

Pair *keep(Bitmap a, Bitmap b) {
    static std::vector<std::unique_ptr<Pair>> all;
    auto p = std::make_unique<Pair>();
    p->ma = kotest::make_mask(a.get());
    p->mb = kotest::make_mask(b.get());
    if (!p->ma || !p->mb)
        abort();
    p->a = std::move(a);
    p->b = std::move(b);
    all.push_back(std::move(p));
    return all.back().get();
}

// ---------------------------------------------------------------- cases

struct Target {
    std::string baseline;
    double limit;
    int k_plus_1;  // the baseline is multiplied by this (1 for none)
};

std::map<std::string, std::vector<Target>> g_targets;
std::vector<std::string> g_order;

double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void add(const std::string &name, std::function<int(int)> call) {
    const std::string c = name.substr(0, name.rfind('/') + 1);
    if (std::find(g_order.begin(), g_order.end(), c) == g_order.end())
        g_order.push_back(c);
    benchmark::RegisterBenchmark(name.c_str(), [call](benchmark::State &s) {
        int x = 0;
        for (auto _ : s) {
            benchmark::DoNotOptimize(x);
            int r = call(x);
            benchmark::DoNotOptimize(r);
        }
    })->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
}

// One amount, on masks or bitmaps, by the given method; x is sprite 1's x.
std::function<int(int)> amount(Pair *p, bool masks, int x2, int y2, int vx, int vy,
                               AmountMethod m) {
    if (masks)
        return [=](int x) {
            return core::ppmask_collision_amount(p->ma.get(), p->mb.get(), x, 0, x2, y2, vx, vy, m);
        };
    return [=](int x) {
        return core::pp_collision_amount(p->a.get(), p->b.get(), x, 0, x2, y2, vx, vy, m);
    };
}

std::function<int(int)> overlap_test(Pair *p, bool masks, int x2, int y2) {
    if (masks)
        return [=](int x) { return core::check_ppmask_collision(p->ma.get(), p->mb.get(), x, 0, x2, y2); };
    return [=](int x) { return core::check_pp_collision(p->a.get(), p->b.get(), x, 0, x2, y2); };
}

void worst_cases() {
    const struct {
        const char *kind;
        bool masks;
        int depth;
    } kinds[] = {{"mask", true, 8}, {"bitmap8", false, 8}, {"bitmap32", false, 32}};
    for (const int n : {1000, 4000})
        for (const auto &kd : kinds) {
            Pair *full = keep(solid(kd.depth, n, n), empty(kd.depth, n, n));
            const std::string size = std::to_string(n);
            for (const char *shape : {"anti_diagonal", "permutation"}) {
                const std::vector<int> col =
                    std::string(shape) == "anti_diagonal" ? anti_diagonal(n) : permutation(n);
                Pair *p = keep(one_per_row(kd.depth, col), last_column(kd.depth, n));
                const std::string base = std::string("worst/") + shape + "/" + size + "/" + kd.kind + "/";
                if (amount(p, kd.masks, 0, 0, 1, 0, AmountMethod::budgeted)(0) != n)
                    abort();
                add(base + "library", amount(p, kd.masks, 0, 0, 1, 0, AmountMethod::budgeted));
                add(base + "full_scan", overlap_test(full, kd.masks, 0, 0));
                add(base + "lines_only", amount(p, kd.masks, 0, 0, 1, 0, AmountMethod::lines));
                if (n == 4000)
                    g_targets[base] = {Target{"full_scan", 30.0, 1}};
                else
                    g_targets[base] = {Target{"full_scan", 1e9, 1}};  // shown, not held
            }
        }
}

void game_cases() {
    const struct {
        int vx, vy;
    } steps[] = {{1, 0}, {3, 2}, {-7, 0}};
    for (const bool masks : {true, false}) {
        const int depth = masks ? 8 : 32;
        const char *kind = masks ? "mask" : "bitmap32";
        auto one = [&](const std::string &label, Pair *p, int x2, int vx, int vy) {
            const std::string base = "game/" + label + "/step" + std::to_string(vx) + "," +
                                     std::to_string(vy) + "/" + kind + "/";
            const int k = amount(p, masks, x2, 0, vx, vy, AmountMethod::budgeted)(0);
            if (k != amount(p, masks, x2, 0, vx, vy, AmountMethod::resume_scan)(0))
                abort();
            add(base + "library", amount(p, masks, x2, 0, vx, vy, AmountMethod::budgeted));
            add(base + "resume_scan", amount(p, masks, x2, 0, vx, vy, AmountMethod::resume_scan));
            add(base + "overlap_test", overlap_test(p, masks, x2, 0));
            add(base + "lines_only", amount(p, masks, x2, 0, vx, vy, AmountMethod::lines));
            g_targets[base] = {Target{"overlap_test", 1.0, k + 1}, Target{"resume_scan", 1.1, 1}};
        };
        for (const auto &st : steps)
            one("disc64", keep(disc(depth, 64), disc(depth, 64)), 32, st.vx, st.vy);
        for (const auto &st : {steps[0], steps[1]})
            one("sparse128",
                keep(random_sprite(depth, 128, 0.03, 21), random_sprite(depth, 128, 0.03, 22)), 0,
                st.vx, st.vy);
    }
}

// ---------------------------------------------------------------- summary

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            const bool best = r.run_type == Run::RT_Aggregate && r.aggregate_name == "min";
            if (r.run_type != Run::RT_Iteration && !best)
                continue;
            const std::string name = r.run_name.str();
            const size_t cut = name.rfind('/');
            const std::string c = name.substr(0, cut + 1), variant = name.substr(cut + 1);
            // With repetitions the fastest stands for the case.
            if (best || !has_best_[name])
                times_[c][variant] = r.GetAdjustedRealTime();
            if (best)
                has_best_[name] = true;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        printf("\nPush-out amounts: library time / baseline time (same run)\n");
        bool all_met = true;
        for (const std::string &c : g_order) {
            auto &t = times_[c];
            if (!t.count("library"))
                continue;
            std::string line;
            char buf[128];
            for (const Target &tg : g_targets[c]) {
                if (!t.count(tg.baseline))
                    continue;
                const double r = t["library"] / (t[tg.baseline] * tg.k_plus_1);
                const bool met = r <= tg.limit;
                all_met = all_met && met;
                if (tg.limit > 1e8)
                    snprintf(buf, sizeof buf, "  vs %s %.3g", tg.baseline.c_str(), r);
                else if (tg.k_plus_1 > 1)
                    snprintf(buf, sizeof buf, "  vs (k+1)=%d x %s %.3g [<= %.3g: %s]", tg.k_plus_1,
                             tg.baseline.c_str(), r, tg.limit, met ? "met" : "MISSED");
                else
                    snprintf(buf, sizeof buf, "  vs %s %.3g [<= %.3g: %s]", tg.baseline.c_str(), r,
                             tg.limit, met ? "met" : "MISSED");
                line += buf;
            }
            if (t.count("lines_only")) {
                snprintf(buf, sizeof buf, "  (lines only %.3g x library)", t["lines_only"] / t["library"]);
                line += buf;
            }
            // The same construction at N = 1000: the growth to N = 4000.
            const size_t at = c.find("/4000/");
            if (at != std::string::npos) {
                std::string small = c;
                small.replace(at, 6, "/1000/");
                if (times_.count(small) && times_[small].count("library")) {
                    const double g = t["library"] / times_[small]["library"];
                    const bool met = g <= 24.0;
                    all_met = all_met && met;
                    snprintf(buf, sizeof buf, "  N 1000->4000 x%.3g [<= 24: %s]", g,
                             met ? "met" : "MISSED");
                    line += buf;
                }
            }
            printf("%-44s %12.1f us%s\n", c.c_str(), t["library"], line.c_str());
        }
        printf("\nPush-out amount targets: %s\n", all_met ? "all met" : "some missed");
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
    std::map<std::string, bool> has_best_;
};

}  // namespace

int main(int argc, char **argv) {
    kotest::start_allegro();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    worst_cases();
    game_cases();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
