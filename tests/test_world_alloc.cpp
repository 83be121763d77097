// The world under allocation failure.  This binary links the companion
// library's code statically with malloc, calloc, realloc and free wrapped
// (-Wl,--wrap=...), so every allocation a world call makes comes here first
// and can be refused.  Each changing call is made again and again with its
// first, second, third ... allocation refused, until it gets through; every
// refused call must fail and leave the world answering as before, and the
// world must go on working afterwards.
#include <stdlib.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core.h"
#include "kolumet42x.h"
#include "support.h"

namespace {

struct Heap {
    bool armed = false;
    int calls = 0;
    int fail_call = -1;  // index of the call to refuse, or -1
};
Heap heap;

bool refuse() { return heap.armed && heap.calls++ == heap.fail_call; }

}  // namespace

extern "C" {
void *__real_malloc(size_t n);
void *__real_calloc(size_t n, size_t size);
void *__real_realloc(void *p, size_t n);
void __real_free(void *p);

void *__wrap_malloc(size_t n) { return refuse() ? nullptr : __real_malloc(n); }
void *__wrap_calloc(size_t n, size_t size) { return refuse() ? nullptr : __real_calloc(n, size); }
void *__wrap_realloc(void *p, size_t n) { return refuse() ? nullptr : __real_realloc(p, n); }
void __wrap_free(void *p) { __real_free(p); }
}

namespace {

namespace core = kolumet::core;

// Everything the world answers about itself: its pairs, and what a few
// probes find.
struct Answers {
    std::vector<int> v;
    bool operator==(const Answers &o) const { return v == o.v; }
};

Answers answers(const KOX_WORLD *w, const std::vector<LUMET_MASK *> &probes) {
    Answers a;
    std::vector<KOX_PAIR> pairs(kox_world_pairs(w, nullptr, 0));
    kox_world_pairs(w, pairs.data(), pairs.size());
    for (const KOX_PAIR &p : pairs)
        a.v.insert(a.v.end(), {p.a, p.b});
    a.v.push_back(-1);
    for (int x = -40; x < 600; x += 37)
        for (LUMET_MASK *m : probes) {
            int ids[64];
            const size_t n = kox_world_query(w, m, x, x / 2, ~0u, ids, 64);
            a.v.insert(a.v.end(), ids, ids + (n < 64 ? n : 64));
            int k = -1, id = -1;
            a.v.push_back(kox_world_sweep(w, m, x, 0, 1, 3, 40, ~0u, &k, &id));
            a.v.insert(a.v.end(), {k, id, -2});
        }
    return a;
}

// Makes call() with allocation 0, 1, 2 ... refused until it succeeds; a
// refused call must answer 'failed' and change nothing.  Returns what the
// call answered when it got through.
template <class Call, class Failed>
auto until_it_succeeds(KOX_WORLD *w, const std::vector<LUMET_MASK *> &probes, Call call,
                       Failed failed) {
    const Answers before = answers(w, probes);
    for (int k = 0;; ++k) {
        heap = Heap{true, 0, k};
        const auto r = call();
        const bool refused = heap.calls > k;
        heap.armed = false;
        if (!refused) {
            EXPECT_FALSE(failed(r)) << "failed with no allocation refused";
            return r;
        }
        if (!failed(r)) {
            // The refused allocation was not needed after all.
            return r;
        }
        EXPECT_TRUE(answers(w, probes) == before) << "allocation " << k << " refused";
        if (testing::Test::HasFailure())
            return r;
    }
}

kotest::Mask shape(std::mt19937 &rng, int w, int h) {
    kotest::Bitmap b = kotest::make_bitmap(8, w, h);
    kotest::fill_random(b.get(), rng, 0.5);
    return kotest::make_mask(b.get());
}

TEST(WorldAllocation, EveryRefusedCallLeavesTheWorldAsItWas) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::vector<kotest::Mask> keep;
        std::vector<LUMET_MASK *> masks;
        for (int s : {1, 9, 33, 64, 70, 200}) {
            keep.push_back(shape(rng, s, s / 2 + 1));
            masks.push_back(keep.back().get());
        }
        keep.push_back(shape(rng, 700, 300));  // larger than many cells
        masks.push_back(keep.back().get());
        const std::vector<LUMET_MASK *> probes{masks[1], masks[3]};

        heap = Heap{true, 0, 0};
        EXPECT_EQ(kox_world_new(8), nullptr);
        heap.armed = false;
        KOX_WORLD *w = kox_world_new(8);
        ASSERT_NE(w, nullptr);

        struct Sprite {
            LUMET_MASK *m = nullptr;  // null once removed
            int x = 0, y = 0;
            bool is_static = false;
        };
        std::vector<Sprite> model;
        auto at = [&](int id) -> Sprite & {
            if (id >= (int)model.size())
                model.resize(id + 1);
            return model[id];
        };
        std::vector<int> ids;
        auto fails = [](int r) { return r < 0; };
        for (int op = 0; op < 120; ++op) {
            LUMET_MASK *m = masks[rng() % masks.size()];
            const int x = (int)(rng() % 600) - 40, y = (int)(rng() % 300) - 20;
            const unsigned what = ids.empty() ? 0 : rng() % 6;
            if (what <= 1) {
                const bool is_static = rng() % 5 == 0;
                const int id = until_it_succeeds(w, probes, [&] {
                    return is_static ? kox_world_add_static(w, m, x, y, 1, 1, nullptr)
                                     : kox_world_add(w, m, x, y, 1, 1, nullptr);
                }, fails);
                ASSERT_GE(id, 0);
                ids.push_back(id);
                at(id) = Sprite{m, x, y, is_static};
            } else if (what <= 3) {
                const int id = ids[rng() % ids.size()];
                ASSERT_EQ(until_it_succeeds(w, probes, [&] { return kox_world_move(w, id, x, y); }, fails), 0);
                at(id).x = x, at(id).y = y;
            } else if (what == 4) {
                const int id = ids[rng() % ids.size()];
                ASSERT_EQ(until_it_succeeds(w, probes, [&] { return kox_world_set_mask(w, id, m); }, fails), 0);
                at(id).m = m;
            } else {
                const size_t i = rng() % ids.size();
                heap = Heap{true, 0, 0};
                EXPECT_EQ(kox_world_remove(w, ids[i]), 0);
                EXPECT_EQ(heap.calls, 0) << "remove allocates";
                heap.armed = false;
                at(ids[i]).m = nullptr;
                ids.erase(ids.begin() + (long)i);
            }
            if (HasFatalFailure())
                return;
        }
        // After all the refusals the world still agrees with every pair
        // tested by hand, and its answers allocate nothing.
        std::vector<KOX_PAIR> want;
        for (size_t i = 0; i < model.size(); ++i)
            for (size_t j = i + 1; j < model.size(); ++j) {
                const Sprite &a = model[i], &b = model[j];
                if (a.m && b.m && !(a.is_static && b.is_static) &&
                    core::check_ppmask_collision(a.m, b.m, a.x, a.y, b.x, b.y))
                    want.push_back(KOX_PAIR{(int)i, (int)j, nullptr, nullptr});
            }
        std::vector<KOX_PAIR> got(want.size() + 1);
        int ids_out[8], k = 0, id = 0;
        heap = Heap{true, 0, 0};
        const size_t n = kox_world_pairs(w, got.data(), got.size());
        kox_world_query(w, masks[3], 100, 50, ~0u, ids_out, 8);
        kox_world_sweep(w, masks[3], 0, 0, 2, 1, 300, ~0u, &k, &id);
        heap.armed = false;
        EXPECT_EQ(heap.calls, 0) << "an answer allocates";
        ASSERT_EQ(n, want.size());
        for (size_t i = 0; i < n; ++i)
            EXPECT_TRUE(got[i].a == want[i].a && got[i].b == want[i].b) << "pair " << i;
        kox_world_free(w);
    }
}

}  // namespace
