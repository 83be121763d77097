// Benchmarks of every collision test against its baselines (baselines.h),
// all measured in the same run.  After the usual table a summary gives, for
// each case, the library's time divided by each baseline's, and the target
// the library is held to.
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "baselines.h"
#include "support.h"

namespace {

// ---------------------------------------------------------------- sprites

using kotest::Bitmap;
using kotest::Mask;

// A solid pixel value: the mask colour with its lowest bit flipped.
int solid_colour(BITMAP *b) { return bitmap_mask_color(b) ^ 1; }

Bitmap solid(int depth, int w, int h) {
    Bitmap b = kotest::make_bitmap(depth, w, h);
    clear_to_color(b.get(), solid_colour(b.get()));
    return b;
}

Bitmap disc(int depth, int size) {
    Bitmap b = kotest::make_bitmap(depth, size, size);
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
    Bitmap b = kotest::make_bitmap(depth, size, size);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (u(rng) < density)
                putpixel(b.get(), x, y, solid_colour(b.get()));
    return b;
}

// Sprites stay alive for the whole run.
struct Pair {
    Bitmap a, b;
    Mask ma, mb;
    int x2, y2;  // sprite 1 sits at (0, 0)
};

Pair *keep(Bitmap a, Bitmap b, int x2, int y2) {
    static std::vector<std::unique_ptr<Pair>> all;
    auto p = std::make_unique<Pair>();
    p->ma.reset(ko_create_lumet_mask(a.get()));
    p->mb.reset(ko_create_lumet_mask(b.get()));
    if (!p->ma || !p->mb)
        abort();
    p->a = std::move(a);
    p->b = std::move(b);
    p->x2 = x2;
    p->y2 = y2;
    all.push_back(std::move(p));
    return all.back().get();
}

// ---------------------------------------------------------------- cases

// What a case's library time is held to.
struct Target {
    std::string baseline;  // the variant divided by
    double limit;          // library / baseline must stay at or below this
    bool times_k_plus_1;   // the baseline is multiplied by (k + 1)
};

std::map<std::string, Target> g_targets;
std::map<std::string, int> g_k;  // amount cases: the answer k

std::vector<std::string> g_order;  // cases, in the order registered

// Interference from other work on the machine only ever adds time, so with
// repetitions the fastest one stands for the case.
double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void add(const std::string &name, std::function<void(benchmark::State &)> body) {
    const std::string c = name.substr(0, name.rfind('/') + 1);
    if (std::find(g_order.begin(), g_order.end(), c) == g_order.end())
        g_order.push_back(c);
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State &s) { body(s); })
        ->ComputeStatistics("min", fastest);
}

// Runs fn once per iteration with positions the compiler cannot see through.
template <class Fn>
void loop(benchmark::State &s, int x2, int y2, Fn fn) {
    int x1 = 0, y1 = 0;
    for (auto _ : s) {
        benchmark::DoNotOptimize(x1);
        benchmark::DoNotOptimize(x2);
        benchmark::DoNotOptimize(y2);
        auto r = fn(x1, y1, x2, y2);
        benchmark::DoNotOptimize(r);
    }
}

void mask_scan_case(const std::string &group, const std::string &label, Pair *p) {
    const std::string base = group + "/" + label + "/";
    LUMET_MASK *a = p->ma.get(), *b = p->mb.get();
    add(base + "library", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_ppmask_collision(a, b, x1, y1, x2, y2);
        });
    });
    add(base + "naive", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::naive_mask(a, b, x1, y1, x2, y2);
        });
    });
    add(base + "literal", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::literal_mask(a, b, x1, y1, x2, y2);
        });
    });
    add(base + "read_limit", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::read_limit_mask(a, b, x1, y1, x2, y2);
        });
    });
}

void bitmap_scan_case(const std::string &group, const std::string &label, Pair *p) {
    const std::string base = group + "/" + label + "/";
    BITMAP *a = p->a.get(), *b = p->b.get();
    add(base + "library", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_pp_collision(a, b, x1, y1, x2, y2);
        });
    });
    add(base + "naive", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::naive_bitmap(a, b, x1, y1, x2, y2);
        });
    });
    add(base + "literal", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::literal_bitmap(a, b, x1, y1, x2, y2);
        });
    });
    add(base + "read_limit", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::read_limit_bitmap(a, b, x1, y1, x2, y2);
        });
    });
}

void mask_amount_case(const std::string &label, Pair *p, int vx, int vy) {
    const std::string base = "mask_amount/" + label + "/";
    LUMET_MASK *a = p->ma.get(), *b = p->mb.get();
    const int k = ko_check_ppmask_collision_amount(a, b, 0, 0, p->x2, p->y2, vx, vy);
    if (k != baseline::literal_mask_amount(a, b, 0, 0, p->x2, p->y2, vx, vy))
        abort();
    g_k[base] = k;
    g_targets[base] = Target{"overlap_test", 1.0, true};
    add(base + "library", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_ppmask_collision_amount(a, b, x1, y1, x2, y2, vx, vy);
        });
        s.counters["k"] = k;
    });
    add(base + "overlap_test", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_ppmask_collision(a, b, x1, y1, x2, y2);
        });
    });
    add(base + "naive", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::naive_amount(
                [&](int x, int y) { return baseline::naive_mask(a, b, x, y, x2, y2); }, x1, y1,
                vx, vy);
        });
    });
    add(base + "literal", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::literal_mask_amount(a, b, x1, y1, x2, y2, vx, vy);
        });
    });
}

void bitmap_amount_case(const std::string &label, Pair *p, int vx, int vy) {
    const std::string base = "bitmap_amount/" + label + "/";
    BITMAP *a = p->a.get(), *b = p->b.get();
    const int k = ko_check_pp_collision_amount(a, b, 0, 0, p->x2, p->y2, vx, vy);
    g_k[base] = k;
    g_targets[base] = Target{"overlap_test", 1.0, true};
    add(base + "library", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_pp_collision_amount(a, b, x1, y1, x2, y2, vx, vy);
        });
        s.counters["k"] = k;
    });
    add(base + "overlap_test", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_pp_collision(a, b, x1, y1, x2, y2);
        });
    });
    add(base + "naive", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::naive_amount(
                [&](int x, int y) { return baseline::naive_bitmap(a, b, x, y, x2, y2); }, x1, y1,
                vx, vy);
        });
    });
}

void register_all() {
    // Full scans: sprite 1 solid, sprite 2 empty, so no pair collides and
    // the whole overlap is read.
    const struct {
        int size, x2, y2;
    } mask_scans[] = {{64, 13, 7}, {256, 3, 5}, {256, 0, 0}, {1024, 17, 9}};
    for (const auto &c : mask_scans) {
        const std::string label = std::to_string(c.size) + "x" + std::to_string(c.size) + "@" +
                                  std::to_string(c.x2) + "," + std::to_string(c.y2);
        Pair *p = keep(solid(8, c.size, c.size), kotest::make_bitmap(8, c.size, c.size), c.x2, c.y2);
        mask_scan_case("mask_full", label, p);
        g_targets["mask_full/" + label + "/"] = Target{"read_limit", 1.5, false};
    }

    // Early hit: half the pixels set, so the first words usually collide.
    {
        Pair *p = keep(random_sprite(8, 32, 0.5, 11), random_sprite(8, 32, 0.5, 12), 5, 5);
        mask_scan_case("mask_early", "32x32@5,5", p);
        g_targets["mask_early/32x32@5,5/"] = Target{"literal", 1.5, false};
    }

    for (int depth : {8, 15, 16, 24, 32}) {
        const std::string label = "256x256@3,5/depth" + std::to_string(depth);
        Pair *p = keep(solid(depth, 256, 256), kotest::make_bitmap(depth, 256, 256), 3, 5);
        bitmap_scan_case("bitmap_full", label, p);
        g_targets["bitmap_full/" + label + "/"] = Target{"read_limit", 2.0, false};
    }

    // Amounts: two discs overlapping by half, and sparse sprites whose
    // passes keep finding new collisions.
    const struct {
        int vx, vy;
    } steps[] = {{1, 0}, {3, 2}, {-7, 0}};
    for (const auto &st : steps) {
        const std::string label =
            "disc64/step" + std::to_string(st.vx) + "," + std::to_string(st.vy);
        mask_amount_case(label, keep(disc(8, 64), disc(8, 64), 32, 0), st.vx, st.vy);
        bitmap_amount_case(label, keep(disc(32, 64), disc(32, 64), 32, 0), st.vx, st.vy);
    }
    for (const auto &st : {steps[0], steps[1]}) {
        const std::string label =
            "sparse128/step" + std::to_string(st.vx) + "," + std::to_string(st.vy);
        mask_amount_case(label,
                         keep(random_sprite(8, 128, 0.03, 21), random_sprite(8, 128, 0.03, 22), 0, 0),
                         st.vx, st.vy);
        bitmap_amount_case(
            label, keep(random_sprite(32, 128, 0.03, 21), random_sprite(32, 128, 0.03, 22), 0, 0),
            st.vx, st.vy);
    }

    // Mask building: measured only, against the getpixel loop it is made of.
    for (int depth : {8, 15, 16, 24, 32}) {
        const std::string base = "mask_build/64x64/depth" + std::to_string(depth) + "/";
        Bitmap *bmp = new Bitmap(disc(depth, 64));  // lives for the run
        BITMAP *b = bmp->get();
        add(base + "library", [=](benchmark::State &s) {
            for (auto _ : s) {
                LUMET_MASK *m = ko_create_lumet_mask(b);
                benchmark::DoNotOptimize(m);
                ko_destroy_lumet_mask(m);
            }
        });
        add(base + "getpixel_loop", [=](benchmark::State &s) {
            for (auto _ : s) {
                const int clear = bitmap_mask_color(b);
                int n = 0;
                for (int y = 0; y < b->h; ++y)
                    for (int x = 0; x < b->w; ++x)
                        n += getpixel(b, x, y) != clear;
                benchmark::DoNotOptimize(n);
            }
        });
    }
}

// ---------------------------------------------------------------- summary

// The console table, then one line per case: the library's time and its
// ratio to each baseline, with the target where there is one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the fastest one stands for the case; otherwise
        // the single run does.
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            const bool best = r.run_type == Run::RT_Aggregate && r.aggregate_name == "min";
            if (r.run_type != Run::RT_Iteration && !best)
                continue;
            const std::string name = r.run_name.str();
            const size_t cut = name.rfind('/');
            if (cut == std::string::npos)
                continue;
            const std::string c = name.substr(0, cut + 1), variant = name.substr(cut + 1);
            if (best || !fastest_.count(name))
                times_[c][variant] = r.GetAdjustedRealTime();
            if (best)
                fastest_.insert(name);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        FILE *out = stdout;
        fprintf(out, "\nRatios: library time / baseline time (same run)\n");
        fprintf(out, "%-40s %12s  %s\n", "case", "library ns", "ratios");
        bool all_met = true;
        for (const std::string &c : g_order) {
            auto &t = times_[c];
            if (!t.count("library"))
                continue;
            const double lib = t["library"];
            std::string line;
            char buf[96];
            for (auto &[variant, time] : t) {
                if (variant == "library")
                    continue;
                snprintf(buf, sizeof buf, "%s%s %.3g", line.empty() ? "" : ", ",
                         variant.c_str(), lib / time);
                line += buf;
            }
            auto target = g_targets.find(c);
            if (target != g_targets.end() && t.count(target->second.baseline)) {
                const Target &tg = target->second;
                double base = t[tg.baseline];
                if (tg.times_k_plus_1) {
                    const int k = g_k[c];
                    base *= k + 1;
                    snprintf(buf, sizeof buf, "; k=%d, vs (k+1) x %s %.3g", k,
                             tg.baseline.c_str(), lib / base);
                    line += buf;
                }
                const bool met = lib / base <= tg.limit;
                all_met = all_met && met;
                snprintf(buf, sizeof buf, "  [target <= %.2g: %s]", tg.limit, met ? "met" : "MISSED");
                line += buf;
            }
            fprintf(out, "%-40s %12.1f  %s\n", c.c_str(), lib, line.c_str());
        }
        fprintf(out, "\nTargets: %s\n", all_met ? "all met" : "some missed");
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
    std::set<std::string> fastest_;
};

}  // namespace

int main(int argc, char **argv) {
    kotest::start_allegro();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    register_all();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
