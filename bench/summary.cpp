// The registry behind bench.h, the summary printed after Google Benchmark's
// table, and main.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "bench.h"

namespace kobench {
namespace {

struct Registry {
    std::vector<std::string> order;  // cases, in the order registered
    std::map<std::string, std::vector<std::string>> subjects;
    std::map<std::string, std::vector<Target>> targets;
    std::map<std::string, int> k;
    std::map<std::string, std::map<std::string, int>> calls;  // case, baseline: calls
    std::vector<void (*)()> cases;
    std::vector<std::string> names;  // every registered benchmark
};

Registry &registry() {
    static Registry r;
    return r;
}

// Progress on stderr while the cases run: a full run takes many minutes, and
// with interleaved repetitions Google Benchmark prints nothing until the end.
// A line at most every 'every' seconds: runs done of the runs the filter and
// the repetitions make, time so far and the case now running.
class Progress {
public:
    void start(size_t total) {
        total_ = total;
        begun_ = last_ = std::chrono::steady_clock::now();
    }

    // Google Benchmark calls a body with a growing iteration count until a
    // repetition is long enough; a call that does not grow the count of the
    // call before it, or that is of another case, starts the next run.
    void called(const std::string &name, benchmark::IterationCount iterations) {
        if (name == name_ && iterations > iterations_) {
            iterations_ = iterations;
            return;
        }
        name_ = name;
        iterations_ = iterations;
        ++done_;
        const auto now = std::chrono::steady_clock::now();
        if (done_ > 1 && now - last_ < every) return;
        last_ = now;
        const double t = seconds(now);
        // Whatever the table has written goes first, so that in a log of
        // both streams a progress line never splits one of its lines.
        fflush(stdout);
        fprintf(stderr, "bench: run %zu of %zu, %s so far", done_, total_, clock(t).c_str());
        if (done_ > 10 && done_ <= total_) {
            const double left = t / (done_ - 1) * (total_ - done_ + 1);
            fprintf(stderr, ", about %s left", clock(left).c_str());
        }
        fprintf(stderr, "; group %s (%s)\n", name.substr(0, name.find('/')).c_str(),
                name.c_str());
    }

    void finish() const {
        fflush(stdout);
        if (done_)
            fprintf(stderr, "bench: %zu runs in %s\n", done_,
                    clock(seconds(std::chrono::steady_clock::now())).c_str());
    }

private:
    static constexpr std::chrono::seconds every{15};

    double seconds(std::chrono::steady_clock::time_point now) const {
        return std::chrono::duration<double>(now - begun_).count();
    }

    static std::string clock(double s) {
        char buf[32];
        const long t = lround(s);
        if (t < 60)
            snprintf(buf, sizeof buf, "%ld s", t);
        else
            snprintf(buf, sizeof buf, "%ld min %02ld s", t / 60, t % 60);
        return buf;
    }

    size_t total_ = 0, done_ = 0;
    std::string name_;
    benchmark::IterationCount iterations_ = 0;
    std::chrono::steady_clock::time_point begun_, last_;
};

Progress &progress() {
    static Progress p;
    return p;
}

// Interference from other work on the machine only ever adds time, so with
// repetitions the fastest one stands for the case.
double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void add(const std::string &c, const std::string &variant, Body body, bool subject) {
    Registry &r = registry();
    if (std::find(r.order.begin(), r.order.end(), c) == r.order.end())
        r.order.push_back(c);
    if (subject)
        r.subjects[c].push_back(variant);
    const std::string name = c + variant;
    r.names.push_back(name);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [body, name](benchmark::State &s) {
                                     progress().called(name, s.max_iterations);
                                     body(s);
                                 })
        ->ComputeStatistics("min", fastest);
}

}  // namespace

void add_subject(const std::string &c, const std::string &variant, Body body) {
    add(c, variant, std::move(body), true);
}

void add_baseline(const std::string &c, const std::string &variant, Body body) {
    add(c, variant, std::move(body), false);
}

void add_target(const std::string &c, Target t) { registry().targets[c].push_back(t); }

void set_k(const std::string &c, int k) { registry().k[c] = k; }

bool times_k_plus_1(const std::string &c) { return registry().k.count(c) != 0; }

void set_calls(const std::string &c, const std::string &baseline, int n) {
    registry().calls[c][baseline] = n;
}

Cases::Cases(void (*fn)()) { registry().cases.push_back(fn); }

// ---------------------------------------------------------------- sprites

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

Bitmap random_sprite(int depth, int w, int h, double density, unsigned seed) {
    Bitmap b = kotest::make_bitmap(depth, w, h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (u(rng) < density)
                putpixel(b.get(), x, y, solid_colour(b.get()));
    return b;
}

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

std::string shape_label(int w, int h, int x2, int y2) {
    return std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(x2) + "," +
           std::to_string(y2);
}

namespace {

// ---------------------------------------------------------------- summary

// The console table, then per case one line for each subject: its time,
// its ratio to each baseline of the case, and its targets.  The last line
// names every target missed.
class Summary : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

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
        progress().finish();
        Registry &reg = registry();
        std::vector<std::string> missed;
        size_t checked = 0;
        printf("\nRatios: subject time / baseline time, fastest of the repetitions (same run)\n");
        printf("%-34s %-8s %10s  %s\n", "case", "subject", "ns", "ratios, then targets");
        for (const std::string &c : reg.order) {
            auto &t = times_[c];
            const int k = reg.k.count(c) ? reg.k[c] : -1;
            bool first = true;
            for (const std::string &subject : reg.subjects[c]) {
                if (!t.count(subject))
                    continue;
                const double time = t[subject];
                std::string line;
                char buf[160];
                for (auto &[variant, base] : t) {
                    if (is_subject(c, variant))
                        continue;
                    snprintf(buf, sizeof buf, "%s%s %.3g", line.empty() ? "" : ", ",
                             shown(c, variant).c_str(), time / (base / calls(c, variant)));
                    line += buf;
                }
                if (k >= 0) {
                    snprintf(buf, sizeof buf, "; k=%d", k);
                    line += buf;
                }
                for (const Target &tg : reg.targets[c]) {
                    double base;
                    std::string what;
                    if (tg.subject != subject || !held_to(c, tg, k, &base, &what))
                        continue;
                    const double ratio = time / base;
                    const bool met = ratio <= tg.limit;
                    snprintf(buf, sizeof buf, "  [%.3g <= %.3g x %s: %s]", ratio, tg.limit,
                             what.c_str(), met ? "met" : "MISSED");
                    line += buf;
                    ++checked;
                    if (!met) {
                        snprintf(buf, sizeof buf, "%s%s %.3g > %.3g x %s", c.c_str(),
                                 subject.c_str(), ratio, tg.limit, what.c_str());
                        missed.push_back(buf);
                    }
                }
                printf("%-34s %-8s %10.1f  %s\n", first ? c.c_str() : "", subject.c_str(), time,
                       line.c_str());
                first = false;
            }
        }
        if (missed.empty()) {
            printf("\nTargets: all %zu met\n", checked);
            return;
        }
        printf("\nTargets: %zu of %zu missed: ", missed.size(), checked);
        for (size_t i = 0; i < missed.size(); ++i)
            printf("%s%s", i ? "; " : "", missed[i].c_str());
        printf("\n");
    }

private:
    // The time a target holds its subject to, before its limit, and how the
    // summary names it; false when that baseline did not run.
    bool held_to(const std::string &c, const Target &tg, int k, double *base,
                 std::string *what) {
        const size_t cut = tg.baseline.rfind('/');
        if (cut != std::string::npos) {  // a variant of another case, as timed
            auto other = times_.find(tg.baseline.substr(0, cut + 1));
            const std::string variant = tg.baseline.substr(cut + 1);
            if (other == times_.end() || !other->second.count(variant))
                return false;
            *base = other->second[variant];
            *what = tg.baseline;
            return true;
        }
        auto &t = times_[c];
        if (!t.count(tg.baseline))
            return false;
        const bool scaled = k >= 0 && tg.count == Count::k_plus_1;
        *base = t[tg.baseline] / calls(c, tg.baseline) * (scaled ? k + 1 : 1);
        *what = (scaled ? "(k+1) x " : "") + shown(c, tg.baseline);
        return true;
    }

    static int calls(const std::string &c, const std::string &baseline) {
        const auto &n = registry().calls[c];
        const auto it = n.find(baseline);
        return it == n.end() ? 1 : it->second;
    }

    static std::string shown(const std::string &c, const std::string &baseline) {
        const int n = calls(c, baseline);
        return n == 1 ? baseline : baseline + "/" + std::to_string(n);
    }

    static bool is_subject(const std::string &c, const std::string &variant) {
        const auto &s = registry().subjects[c];
        return std::find(s.begin(), s.end(), variant) != s.end();
    }

    std::map<std::string, std::map<std::string, double>> times_;
    std::set<std::string> fastest_;
};

}  // namespace
}  // namespace kobench

namespace {

// Google Benchmark applies --benchmark_color only to its own reporter, so
// the summary reads the flag itself: colour on a terminal, or when asked.
bool use_colour(int argc, char **argv) {
    bool colour = isatty(fileno(stdout));
    const std::string flag = "--benchmark_color=";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.compare(0, flag.size(), flag) != 0)
            continue;
        const std::string v = a.substr(flag.size());
        if (v == "false" || v == "no" || v == "0")
            colour = false;
        else if (v == "true" || v == "yes" || v == "1")
            colour = true;
    }
    return colour;
}

// The value of --NAME=VALUE, the last one given, or 'otherwise'.
std::string flag(int argc, char **argv, const std::string &name, const std::string &otherwise) {
    const std::string prefix = "--" + name + "=";
    std::string v = otherwise;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).compare(0, prefix.size(), prefix) == 0)
            v = argv[i] + prefix.size();
    return v;
}

// How many runs Google Benchmark will make: the registered benchmarks that
// its filter picks (an extended regular expression searched in the name, or
// with a leading '-' the names it does not find), times the repetitions.
size_t planned_runs(const std::vector<std::string> &names, const std::string &filter,
                    int repetitions) {
    std::string pattern = filter.empty() || filter == "all" ? "." : filter;
    const bool negative = pattern[0] == '-';
    if (negative)
        pattern.erase(0, 1);
    const std::regex re(pattern, std::regex::extended | std::regex::nosubs);
    size_t n = 0;
    for (const std::string &name : names)
        n += std::regex_search(name, re) != negative;
    return n * static_cast<size_t>(std::max(1, repetitions));
}

}  // namespace

int main(int argc, char **argv) {
    kotest::start_allegro();
    const bool colour = use_colour(argc, argv);
    // Read before Initialize takes Google Benchmark's flags out of argv.
    const std::string filter = flag(argc, argv, "benchmark_filter", ".");
    const int repetitions = atoi(flag(argc, argv, "benchmark_repetitions", "1").c_str());
    const bool listing = flag(argc, argv, "benchmark_list_tests", "false") == "true";
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (void (*fn)() : kobench::registry().cases)
        fn();
    if (!listing)
        kobench::progress().start(
            planned_runs(kobench::registry().names, filter, repetitions));
    kobench::Summary summary(colour ? benchmark::ConsoleReporter::OO_ColorTabular
                                    : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    return 0;
}
