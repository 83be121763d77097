// The mask toolkit (kolumet42x) against the floors of its jobs, over square
// masks of 16, 64, 256 and 1024 px, and the targets it is held to:
//
//   count/...        kox_mask_count                  <= 1.1 x a flat popcount
//                    pass over the block's 64-bit words (popcnt, as the
//                    AVX2 kernel may use it)
//   draw/..., erase/...
//                    kox_mask_draw / _erase of an NxN mask into a 2Nx2N one
//                    at an aligned and a shifted offset
//                                                    <= 1.3 x the read limit of
//                    both windows: every window word of both masks loaded
//                    and XOR-summed, 8 words a step with AVX2
//   from_alpha/...   kox_mask_from_alpha on a 32-bit bitmap
//                                                    <= 1.5 x ko_create_lumet_mask
//                    on the same bitmap
//
// The kernels are timed one by one beside the library (plain, sse2, avx2),
// held to no target.
#include <immintrin.h>

#include "bench.h"
#include "core.h"
#include "kolumet42x.h"
#include "ops.h"

namespace {

using namespace kobench;
namespace core = kolumet::core;

const int kSizes[] = {16, 64, 256, 1024};

bool has_avx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }

__attribute__((target("popcnt"), noinline)) uint64_t popcount_pass(const uint32_t *w, size_t n) {
    uint64_t total = 0;
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        uint64_t v;
        memcpy(&v, w + i, sizeof v);
        total += static_cast<uint64_t>(__builtin_popcountll(v));
    }
    if (i < n)
        total += static_cast<uint64_t>(__builtin_popcount(w[i]));
    return total;
}

// n words from p XOR-summed into acc, 8 at a time.
__attribute__((target("avx2"), always_inline)) inline void xor_words(__m256i &acc, uint32_t &rest,
                                                                    const uint32_t *p, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        acc = _mm256_xor_si256(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)));
    for (; i < n; ++i)
        rest ^= p[i];
}

// The words that drawing src at (x, y) into dst must read: in each row of
// the clipped window, dst's words and src's words under them.
__attribute__((target("avx2"), noinline)) uint64_t read_windows(const LUMET_MASK *dst,
                                                               const LUMET_MASK *src, int x,
                                                               int y) {
    const int64_t cx0 = x > 0 ? x : 0, cy0 = y > 0 ? y : 0;
    const int64_t cx1 = std::min<int64_t>(dst->w, int64_t{x} + src->w);
    const int64_t cy1 = std::min<int64_t>(dst->h, int64_t{y} + src->h);
    if (cx0 >= cx1 || cy0 >= cy1)
        return 0;
    const int64_t k0 = cx0 / 32, n = (cx1 - 1) / 32 - k0 + 1;
    const int64_t s0 = (cx0 - x) / 32, sn = (cx1 - 1 - x) / 32 - s0 + 1;
    __m256i acc = _mm256_setzero_si256();
    uint32_t rest = 0;
    for (int64_t j = cy0; j < cy1; ++j) {
        xor_words(acc, rest, dst->rows[j] + k0, n);
        xor_words(acc, rest, src->rows[j - y] + s0, sn);
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), acc);
    for (uint32_t v : lanes)
        rest ^= v;
    return rest;
}

Mask random_mask(int w, int h, unsigned seed) {
    return kotest::make_mask(random_sprite(8, w, h, 0.5, seed).get());
}

LUMET_MASK *keep_mask(Mask m) {
    static std::vector<Mask> all;
    if (!m)
        abort();
    all.push_back(std::move(m));
    return all.back().get();
}

BITMAP *keep_bitmap(Bitmap b) {
    static std::vector<Bitmap> all;
    all.push_back(std::move(b));
    return all.back().get();
}

struct Kernel {
    const char *name;
    core::Isa isa;
};
const Kernel kKernels[] = {{"plain", core::Isa::plain},
                           {"sse2", core::Isa::sse2},
                           {"avx2", core::Isa::avx2}};

void count_cases() {
    for (int n : kSizes) {
        const std::string c = "count/" + std::to_string(n) + "x" + std::to_string(n) + "/";
        const LUMET_MASK *m = keep_mask(random_mask(n, n, 11u + n));
        const size_t words = static_cast<size_t>(m->last_word + 1) * m->h;
        add_subject(c, "library", [=](benchmark::State &s) {
            for (auto _ : s) {
                benchmark::DoNotOptimize(m);
                int64_t r = kox_mask_count(m);
                benchmark::DoNotOptimize(r);
            }
        });
        for (const Kernel &k : kKernels)
            if (core::isa_available(k.isa))
                add_subject(c, k.name, [=](benchmark::State &s) {
                    for (auto _ : s) {
                        benchmark::DoNotOptimize(m);
                        int64_t r = core::mask_count(m, k.isa);
                        benchmark::DoNotOptimize(r);
                    }
                });
        if (has_avx2()) {
            add_baseline(c, "popcount", [=](benchmark::State &s) {
                for (auto _ : s) {
                    benchmark::DoNotOptimize(m);
                    uint64_t r = popcount_pass(m->block, words);
                    benchmark::DoNotOptimize(r);
                }
            });
            add_target(c, {"library", "popcount", 1.1});
        }
    }
}

void draw_cases() {
    for (bool erase : {false, true})
        for (int n : kSizes)
            for (bool shifted : {false, true}) {
                const int x = shifted ? n / 2 + 13 : n / 2 / 32 * 32,
                          y = shifted ? n / 2 + 7 : n / 2;
                const std::string c = std::string(erase ? "erase/" : "draw/") +
                                      shape_label(n, n, x, y) + "/";
                LUMET_MASK *dst = keep_mask(random_mask(2 * n, 2 * n, 21u + n));
                const LUMET_MASK *src = keep_mask(random_mask(n, n, 31u + n));
                add_subject(c, "library", [=](benchmark::State &s) {
                    int px = x, py = y;
                    for (auto _ : s) {
                        benchmark::DoNotOptimize(px);
                        benchmark::DoNotOptimize(py);
                        (erase ? kox_mask_erase : kox_mask_draw)(dst, src, px, py);
                        benchmark::ClobberMemory();
                    }
                });
                for (const Kernel &k : kKernels)
                    if (core::isa_available(k.isa))
                        add_subject(c, k.name, [=](benchmark::State &s) {
                            for (auto _ : s) {
                                core::mask_draw(dst, src, x, y, erase, k.isa);
                                benchmark::ClobberMemory();
                            }
                        });
                if (has_avx2()) {
                    add_baseline(c, "read_limit", [=](benchmark::State &s) {
                        int px = x, py = y;
                        for (auto _ : s) {
                            benchmark::DoNotOptimize(px);
                            benchmark::DoNotOptimize(py);
                            uint64_t r = read_windows(dst, src, px, py);
                            benchmark::DoNotOptimize(r);
                        }
                    });
                    add_target(c, {"library", "read_limit", 1.3});
                }
            }
}

// A sprite with alpha: a quarter of the pixels opaque, a quarter half
// transparent, the rest clear.
Bitmap alpha_sprite(int w, int h, unsigned seed) {
    Bitmap b = random_sprite(32, w, h, 0.5, seed);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->line[y][4 * x + 3] = static_cast<unsigned char>(rng() % 4 == 0 ? 255 : rng() % 2 ? 128 : 0);
    return b;
}

void alpha_cases() {
    const int shapes[][2] = {{16, 16}, {64, 64}, {256, 256}, {1024, 1024}, {2048, 1024}};
    for (const auto &sh : shapes) {
        const std::string c =
            "from_alpha/" + std::to_string(sh[0]) + "x" + std::to_string(sh[1]) + "/";
        BITMAP *b = keep_bitmap(alpha_sprite(sh[0], sh[1], 41u + sh[0]));
        add_subject(c, "library", [=](benchmark::State &s) {
            for (auto _ : s) {
                LUMET_MASK *m = kox_mask_from_alpha(b, 127);
                benchmark::DoNotOptimize(m);
                ko_destroy_lumet_mask(m);
            }
        });
        for (const Kernel &k : kKernels)
            if (core::isa_available(k.isa))
                add_subject(c, k.name, [=](benchmark::State &s) {
                    for (auto _ : s) {
                        LUMET_MASK *m = core::mask_from_alpha(b, 127, k.isa);
                        benchmark::DoNotOptimize(m);
                        core::destroy_lumet_mask(m);
                    }
                });
        add_baseline(c, "builder", [=](benchmark::State &s) {
            for (auto _ : s) {
                LUMET_MASK *m = ko_create_lumet_mask(b);
                benchmark::DoNotOptimize(m);
                ko_destroy_lumet_mask(m);
            }
        });
        add_target(c, {"library", "builder", 1.5});
    }
}

void register_toolkit() {
    count_cases();
    draw_cases();
    alpha_cases();
}
KOBENCH_CASES(register_toolkit);

}  // namespace
