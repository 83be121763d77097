// Benchmarks of the header-only layer (kolumet42x.h, through kolumet42.hpp)
// against the library's own boolean test, measured in the same run.  After
// the usual table, one line per case gives the layer's time as a ratio of
// its baseline and the target it is held to:
//
//   point/...    overlap_point on an early hit    <= 1.3 x the boolean test
//   area/...     overlap_area, every word scanned <= 2 x a full scan: the
//                boolean test on the same window against an empty mask
//   contact/...  first_contact over a sweep       <= (tested steps + 1) x one
//                test, one test being the mean of the boolean test over the
//                steps that first_contact has to test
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

#include "kolumet42.hpp"
#include "support.h"

namespace {

using kotest::Bitmap;

Bitmap solid(int depth, int w, int h) {
    Bitmap b = kotest::make_bitmap(depth, w, h);
    clear_to_color(b.get(), bitmap_mask_color(b.get()) ^ 1);
    return b;
}

Bitmap speckled(int depth, int w, int h, double density, unsigned seed) {
    Bitmap b = kotest::make_bitmap(depth, w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (u(rng) < density)
                putpixel(b.get(), x, y, bitmap_mask_color(b.get()) ^ 1);
    return b;
}

Bitmap disc(int depth, int size) {
    Bitmap b = kotest::make_bitmap(depth, size, size);
    circlefill(b.get(), size / 2, size / 2, size / 2 - 1, bitmap_mask_color(b.get()) ^ 1);
    return b;
}

// Sprites live for the whole run.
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

// ---------------------------------------------------------------- registry

struct Target {
    std::string baseline;
    double limit;
    int tested = -1;  // for sweeps: the steps first_contact tests
};

std::vector<std::string> g_order;
std::map<std::string, Target> g_targets;

double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void add(const std::string &c, const std::string &variant,
         std::function<void(benchmark::State &)> body) {
    if (std::find(g_order.begin(), g_order.end(), c) == g_order.end())
        g_order.push_back(c);
    benchmark::RegisterBenchmark((c + variant).c_str(),
                                 [body](benchmark::State &s) { body(s); })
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

// overlap_point where the first row already collides, against the boolean
// test on the same pair.
void point_case(const std::string &label, Sprite *a, Sprite *b, int x2, int y2) {
    const std::string c = "point/" + label + "/";
    add(c, "layer", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return kolumet::overlap_point(a->m, b->m, x1, y1, px, py);
        });
    });
    add(c, "boolean", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return ko_check_ppmask_collision(a->m.get(), b->m.get(), x1, y1, px, py);
        });
    });
    g_targets[c] = Target{"boolean", 1.3};
}

void point_bitmap_case(const std::string &label, Sprite *a, Sprite *b, int x2, int y2) {
    const std::string c = "point_bitmap/" + label + "/";
    add(c, "layer", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return kolumet::overlap_point(a->bmp.get(), b->bmp.get(), x1, y1, px, py);
        });
    });
    add(c, "boolean", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return ko_check_pp_collision(a->bmp.get(), b->bmp.get(), x1, y1, px, py);
        });
    });
    g_targets[c] = Target{"boolean", 1.3};
}

// overlap_area of two speckled sprites, against the boolean test of the
// first against an empty sprite of the second's size: the same window read
// to its end.
void area_case(const std::string &label, Sprite *a, Sprite *b, Sprite *empty, int x2, int y2) {
    const std::string c = "area/" + label + "/";
    add(c, "layer", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return kolumet::overlap_area(a->m, b->m, x1, y1, px, py);
        });
    });
    add(c, "full_scan", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return ko_check_ppmask_collision(a->m.get(), empty->m.get(), x1, y1, px, py);
        });
    });
    g_targets[c] = Target{"full_scan", 2.0};
}

void area_bitmap_case(const std::string &label, Sprite *a, Sprite *b, Sprite *empty, int x2,
                      int y2) {
    const std::string c = "area_bitmap/" + label + "/";
    add(c, "layer", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return kolumet::overlap_area(a->bmp.get(), b->bmp.get(), x1, y1, px, py);
        });
    });
    add(c, "full_scan", [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return ko_check_pp_collision(a->bmp.get(), empty->bmp.get(), x1, y1, px, py);
        });
    });
    g_targets[c] = Target{"full_scan", 2.0};
}

// first_contact of sprite a, starting at (x1, y1) and moving by (vx, vy) for
// max_steps, with b at (0, 0).  The baseline runs the boolean test at each of
// the steps first_contact has to test: those whose boxes overlap, up to the
// contact.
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
    const int count = static_cast<int>(tested.size());
    // A sweep that tests nothing is held to one test: of a across b's middle.
    std::vector<std::pair<int, int>> timed = tested;
    if (timed.empty())
        timed.emplace_back((b->m.width() - a->m.width()) / 2, (b->m.height() - a->m.height()) / 2);
    add(c, "layer", [=](benchmark::State &s) {
        loop(s, 0, 0, [=](int dx, int dy, int px, int py) {
            return kolumet::first_contact(a->m, b->m, x1 + dx, y1 + dy, px, py, vx, vy,
                                          max_steps);
        });
    });
    add(c, "tested_steps", [=](benchmark::State &s) {
        loop(s, 0, 0, [&](int dx, int dy, int px, int py) {
            int n = 0;
            for (const auto &p : timed)
                n += ko_check_ppmask_collision(a->m.get(), b->m.get(), p.first + dx,
                                               p.second + dy, px, py);
            return n;
        });
    });
    g_targets[c] = Target{"tested_steps", 1.0, count};
}

void register_all() {
    // Early hits: solid on solid, so the first word of the first row hits.
    Sprite *s32 = keep(solid(8, 32, 32)), *s64 = keep(solid(8, 64, 64));
    point_case("32x32@5,5", s32, s32, 5, 5);
    point_case("64x64@13,7", s64, s64, 13, 7);
    point_case("64x64@0,0", s64, s64, 0, 0);
    Sprite *b32 = keep(solid(32, 32, 32)), *b8 = keep(solid(8, 64, 64));
    point_bitmap_case("32x32@5,5/depth32", b32, b32, 5, 5);
    point_bitmap_case("64x64@13,7/depth8", b8, b8, 13, 7);

    // Full scans: every pixel of the window is read.
    for (int size : {64, 256, 1024}) {
        Sprite *a = keep(speckled(8, size, size, 0.5, 11u * size));
        Sprite *b = keep(speckled(8, size, size, 0.5, 13u * size));
        Sprite *e = keep(kotest::make_bitmap(8, size, size));
        const std::string n = std::to_string(size) + "x" + std::to_string(size);
        area_case(n + "@13,7", a, b, e, 13, 7);
        if (size == 256)
            area_case(n + "@0,0", a, b, e, 0, 0);
    }
    for (int depth : {8, 32}) {
        Sprite *a = keep(speckled(depth, 256, 256, 0.5, 17));
        Sprite *b = keep(speckled(depth, 256, 256, 0.5, 19));
        Sprite *e = keep(kotest::make_bitmap(depth, 256, 256));
        area_bitmap_case("256x256@3,5/depth" + std::to_string(depth), a, b, e, 3, 5);
    }

    // Sweeps of 1000 steps: a bullet at a thin wall, by single pixels and
    // by 40, and sprites that run into a sparse field.
    Sprite *bullet = keep(disc(8, 12)), *wall = keep(solid(8, 6, 64));
    Sprite *field = keep(speckled(8, 200, 40, 0.02, 23)), *dot = keep(disc(8, 64));
    contact_case("bullet_at_wall/step1,0", bullet, wall, -900, 20, 1, 0, 1000);
    contact_case("bullet_at_wall/step40,0", bullet, wall, -900, 20, 40, 0, 1000);
    contact_case("bullet_at_wall/step1,0/max_steps_int_max", bullet, wall, -900, 20, 1, 0,
                 INT_MAX);
    contact_case("disc_into_field/step3,2", dot, field, -1000, -700, 3, 2, 1000);
    contact_case("bullet_into_field/step1,0", bullet, field, -800, 14, 1, 0, 1000);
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
            if (best || !fastest_.count(name))
                times_[c][variant] = r.GetAdjustedRealTime();
            if (best)
                fastest_.insert(name);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        printf("\nLayer ratios: layer time / baseline time (same run)\n");
        printf("%-52s %12s  %s\n", "case", "layer ns", "ratio");
        std::vector<std::string> missed;
        for (const std::string &c : g_order) {
            auto &t = times_[c];
            const Target &tg = g_targets[c];
            if (!t.count("layer") || !t.count(tg.baseline))
                continue;
            double base = t[tg.baseline];
            char extra[96] = "";
            if (tg.tested >= 0) {
                // One test is the baseline's mean; the target is (tested + 1)
                // of them.
                const double one = base / std::max(tg.tested, 1);
                base = one * (tg.tested + 1);
                snprintf(extra, sizeof extra, "; %d tested steps, one test %.1f ns", tg.tested,
                         one);
            }
            const double ratio = t["layer"] / base;
            const bool met = ratio <= tg.limit;
            if (!met)
                missed.push_back(c);
            printf("%-52s %12.1f  %.3g x %s%s%s  [target <= %.2g: %s]\n", c.c_str(), t["layer"],
                   ratio, tg.tested >= 0 ? "(tested + 1) x one test" : tg.baseline.c_str(),
                   "", extra, tg.limit, met ? "met" : "MISSED");
        }
        std::string list;
        for (const std::string &m : missed)
            list += (list.empty() ? "" : ", ") + m;
        printf("\nLayer targets: %s\n", missed.empty() ? "all met" : ("missed: " + list).c_str());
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
