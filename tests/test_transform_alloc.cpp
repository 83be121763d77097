// Turned and stretched masks, and sets of turns, under allocation failure.
// This binary links the core and the companion library statically with
// malloc, calloc and free wrapped (-Wl,--wrap=...), so every allocation they
// make can be refused.  Each case refuses the first call, then the second,
// and so on until the build succeeds, and checks each time that the result
// is null and that nothing handed out is left.
#include <math.h>
#include <stdlib.h>

#include <random>

#include <gtest/gtest.h>

#include "core.h"
#include "kolumet42x.h"

namespace {

struct Heap {
    bool armed = false;
    int calls = 0;
    int fail_call = -1;
    int live = 0;
    size_t sizes[2] = {};  // of the first two calls
    void *given[1024] = {};
};
Heap heap;

}  // namespace

extern "C" {
void *__real_malloc(size_t n);
void *__real_calloc(size_t n, size_t size);
void __real_free(void *p);

namespace {
void *armed(void *p) {
    for (void *&g : heap.given)
        if (!g) {
            g = p;
            ++heap.live;
            return p;
        }
    abort();  // more live blocks than the test expects
}
}  // namespace

void *__wrap_malloc(size_t n) {
    if (!heap.armed)
        return __real_malloc(n);
    if (heap.calls < 2)
        heap.sizes[heap.calls] = n;
    if (heap.calls++ == heap.fail_call)
        return nullptr;
    void *p = __real_malloc(n);
    return p ? armed(p) : p;
}

void *__wrap_calloc(size_t count, size_t size) {
    if (!heap.armed)
        return __real_calloc(count, size);
    if (heap.calls < 2)
        heap.sizes[heap.calls] = count * size;
    if (heap.calls++ == heap.fail_call)
        return nullptr;
    void *p = __real_calloc(count, size);
    return p ? armed(p) : p;
}

void __wrap_free(void *p) {
    if (p)
        for (void *&g : heap.given)
            if (g == p) {
                g = nullptr;
                --heap.live;
            }
    __real_free(p);
}
}

namespace {

namespace core = kolumet::core;

// A w x h mask with a scatter of set bits, built before the heap is armed.
LUMET_MASK *pattern(int w, int h) {
    LUMET_MASK *m = core::create_blank_mask(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = (y * 7) % 3; x < w; x += 1 + (x + y) % 4)
            m->rows[y][x / 32] |= 0x80000000u >> (x % 32);
    return m;
}

// Refuses each allocation of build() in turn: null and nothing left each
// time, until it needs no more; then the object is freed with nothing left.
template <class Build, class Free>
void refuse_each(const char *what, Build build, Free release) {
    for (int fail = 0;; ++fail) {
        heap = Heap{};
        heap.fail_call = fail;
        heap.armed = true;
        auto *got = build();
        heap.armed = false;
        if (got) {
            EXPECT_EQ(heap.calls, fail) << what << ": succeeded only when no call failed";
            EXPECT_GT(fail, 0) << what;
            heap.armed = true;
            release(got);
            heap.armed = false;
            EXPECT_EQ(heap.live, 0) << what << " freed";
            return;
        }
        EXPECT_EQ(heap.live, 0) << what << " with call " << fail << " refused";
        ASSERT_LT(fail, 1000) << what;
    }
}

TEST(TransformAllocation, EveryRefusedAllocationGivesNullAndLeavesNothing) {
    LUMET_MASK *m = pattern(45, 33);
    const auto destroy = [](LUMET_MASK *t) { core::destroy_lumet_mask(t); };
    int dx, dy;
    refuse_each("rotated", [&] { return kox_mask_rotated(m, 37 << 16, 0x18000, 0, &dx, &dy); },
                destroy);
    refuse_each("pivoted",
                [&] { return kox_mask_pivoted(m, -4, 50, 200 << 16, 0x8000, 1, &dx, &dy); },
                destroy);
    refuse_each("stretched", [&] { return kox_mask_stretched(m, 70, 9); }, destroy);
    refuse_each("rotations", [&] { return kox_rotations_new(m, 24, 0x10000, 1); },
                kox_rotations_free);
    core::destroy_lumet_mask(m);
}

// What the README says a turn takes: for a W x H sprite at scale s, with
// D = floor(s * sqrt(W^2 + H^2)) + 7, a header with at most D row pointers
// and then a block of at most D rows of ceil(D / 32) words.
TEST(TransformAllocation, ATurnTakesNoMoreThanTheReadmeSays) {
    const unsigned seed = 2311;
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 300; ++trial) {
        const int w = 1 + static_cast<int>(rng() % 200), h = 1 + static_cast<int>(rng() % 200);
        const int32_t scale = 0x1000 + static_cast<int32_t>(rng() % 0x30000);
        const int32_t angle = static_cast<int32_t>(rng());
        LUMET_MASK *m = pattern(w, h);
        const int64_t d = static_cast<int64_t>(
                              floor(scale / 65536.0 * sqrt(double(w) * w + double(h) * h))) + 7;
        const size_t block = static_cast<size_t>(4 * ((d + 31) / 32) * d);
        const size_t header = sizeof(LUMET_MASK) + static_cast<size_t>(d) * sizeof(uint32_t *);
        heap = Heap{};
        heap.armed = true;
        int dx, dy;
        LUMET_MASK *t = kox_mask_rotated(m, angle, scale, static_cast<int>(rng() % 2), &dx, &dy);
        heap.armed = false;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(heap.calls, 2) << "seed " << seed << " trial " << trial;
        EXPECT_LE(heap.sizes[0], header) << "seed " << seed << " trial " << trial;
        EXPECT_LE(heap.sizes[1], block) << "seed " << seed << " trial " << trial << " " << w
                                        << "x" << h << " scale " << scale << " angle " << angle;
        core::destroy_lumet_mask(t);
        core::destroy_lumet_mask(m);
    }
    // The set itself: one block, allocated first.
    LUMET_MASK *m = pattern(9, 9);
    heap = Heap{};
    heap.armed = true;
    KOX_ROTATIONS *r = kox_rotations_new(m, 5, 0x10000, 0);
    heap.armed = false;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(heap.sizes[0], sizeof(void *) == 8 ? 8u + 24u * 5 : 4u + 16u * 5);
    kox_rotations_free(r);
    core::destroy_lumet_mask(m);
}

}  // namespace
