// What every benchmark file shares: the registry of cases, their targets,
// and the sprites they are timed on.
//
// A case is a name ending in '/' ("mask_full/64x64@13,7/"); each thing timed
// in it is a variant of that name ("mask_full/64x64@13,7/library").  A
// variant is either a subject (the library, or one of its kernels) or a
// baseline.  The summary after the table divides every subject's time by
// every baseline's time of the same case, and checks the case's targets.
//
// A target holds a subject to limit x a baseline, and the baseline may
// stand for more than its time:
//   - in a case given a k (set_k), the baseline counts k + 1 times: a
//     push-out that answers k, or a sweep that tests k steps, against one
//     test.  A target counted once (Count::once) ignores k, for a baseline
//     that does the whole job itself (another count method);
//   - a baseline that makes n calls per iteration (set_calls) stands for
//     one call: its time / n, in the ratios as in the targets;
//   - a baseline named with a '/' is a variant of another case
//     ("worst/x/1000/mask/library"), taken as timed: the growth of a time
//     between two sizes.
//
// Another file adds its own cases by defining a function that registers
// them and naming it once at file scope:
//
//     void register_mine() { kobench::add_subject("mine/x/", "library", ...); ... }
//     KOBENCH_CASES(register_mine);
//
// The CMake list picks up every .cpp file in bench/, so a new file needs no
// other edit.
#ifndef KOLUMET_BENCH_BENCH_H
#define KOLUMET_BENCH_BENCH_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support.h"

namespace kobench {

using Body = std::function<void(benchmark::State &)>;

// Registers one variant of a case; the case keeps the order in which its
// first variant was registered.
void add_subject(const std::string &case_name, const std::string &variant, Body body);
void add_baseline(const std::string &case_name, const std::string &variant, Body body);

// How a target counts its baseline in a case given a k.
enum class Count { k_plus_1, once };

// What a subject's time is held to: subject / baseline <= limit, where the
// baseline's time is first multiplied by (k + 1) for a case given a k,
// unless the target counts it once.  A baseline with a '/' in its name is
// the variant of that name in another case.
struct Target {
    std::string subject;
    std::string baseline;
    double limit;
    Count count = Count::k_plus_1;
};
void add_target(const std::string &case_name, Target t);

// For push-out cases, the answer k; for sweeps, the steps tested.  Shown in
// the summary and used by the case's (k + 1) targets.
void set_k(const std::string &case_name, int k);
bool times_k_plus_1(const std::string &case_name);

// A baseline whose every iteration makes n calls: the summary divides its
// time by n and shows it as "variant/n".
void set_calls(const std::string &case_name, const std::string &baseline, int n);

// Runs a registration function before the benchmarks start.
struct Cases {
    explicit Cases(void (*fn)());
};
#define KOBENCH_CASES_JOIN2(a, b) a##b
#define KOBENCH_CASES_JOIN(a, b) KOBENCH_CASES_JOIN2(a, b)
#define KOBENCH_CASES(fn) \
    static const ::kobench::Cases KOBENCH_CASES_JOIN(kobench_cases_, __LINE__)(fn)

// Keeps a result alive the way a caller reads it.  An optional is kept as
// its flag and its value: kept whole, it is built in memory by one narrow
// store per member and read back by one wide load, which the store buffer
// cannot forward, and that stall (~6 ns, more than some whole calls) is
// paid by no caller that tests and reads it.
template <class T>
void consume(T &r) {
    benchmark::DoNotOptimize(r);
}
template <class T>
void consume(std::optional<T> &r) {
    bool found = r.has_value();
    T v = r.value_or(T{});
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(v);
}

// Runs fn(x1, y1, x2, y2) once per iteration with positions the compiler
// cannot see through; sprite 1 sits at (0, 0).
template <class Fn>
void loop(benchmark::State &s, int x2, int y2, Fn fn) {
    int x1 = 0, y1 = 0;
    for (auto _ : s) {
        benchmark::DoNotOptimize(x1);
        benchmark::DoNotOptimize(x2);
        benchmark::DoNotOptimize(y2);
        auto r = fn(x1, y1, x2, y2);
        consume(r);
    }
}

// ---------------------------------------------------------------- sprites

using kotest::Bitmap;
using kotest::Mask;

// A solid pixel value: the mask colour with its lowest bit flipped.
inline int solid_colour(BITMAP *b) { return bitmap_mask_color(b) ^ 1; }

Bitmap solid(int depth, int w, int h);
Bitmap disc(int depth, int size);
// Each pixel solid with the given probability, from a fixed seed.
Bitmap random_sprite(int depth, int w, int h, double density, unsigned seed);

// Two sprites and their masks, alive for the whole run; sprite 2 sits at
// (x2, y2).
struct Pair {
    Bitmap a, b;
    Mask ma, mb;
    int x2, y2;
};
Pair *keep(Bitmap a, Bitmap b, int x2, int y2);

// "64x64@13,7"
std::string shape_label(int w, int h, int x2, int y2);

}  // namespace kobench

#endif
