// Many threads calling every function at once on the same bitmaps and masks.
//
// The library keeps no state, so every answer a thread gets must be the one
// a single thread got before the threads started.  Built under
// ThreadSanitizer this also shows that no call writes anything another call
// reads.  Allegro itself is not thread-safe and not instrumented, so all of
// its calls that change anything (creating bitmaps, filling them) happen on
// this thread before the others start; during the run the library only
// reads the bitmaps, through their line tables and vtables.
#include <limits.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

using kotest::Bitmap;
using kotest::Mask;

struct Sprite {
    Bitmap bmp;
    Mask mask;
};

struct Query {
    int a, b;  // indices of the sprites
    int x1, y1, x2, y2, vx, vy;
};

struct Answers {
    int bb_bmp, bb_general, bb_mask, pp, pp_amount, ppmask, ppmask_amount;
    bool operator==(const Answers &o) const { return memcmp(this, &o, sizeof o) == 0; }
};

Answers ask(const std::vector<Sprite> &s, const Query &q) {
    BITMAP *a = s[q.a].bmp.get(), *b = s[q.b].bmp.get();
    LUMET_MASK *ma = s[q.a].mask.get(), *mb = s[q.b].mask.get();
    Answers r;
    r.bb_bmp = ko_check_bb_collision_bmp(a, b, q.x1, q.y1, q.x2, q.y2);
    r.bb_general = ko_check_bb_collision_general(q.x1, q.y1, a->w, a->h, q.x2, q.y2, b->w, b->h);
    r.bb_mask = ko_check_bb_collision_mask(ma, mb, q.x1, q.y1, q.x2, q.y2);
    r.pp = ko_check_pp_collision(a, b, q.x1, q.y1, q.x2, q.y2);
    r.pp_amount = ko_check_pp_collision_amount(a, b, q.x1, q.y1, q.x2, q.y2, q.vx, q.vy);
    r.ppmask = ko_check_ppmask_collision(ma, mb, q.x1, q.y1, q.x2, q.y2);
    r.ppmask_amount = ko_check_ppmask_collision_amount(ma, mb, q.x1, q.y1, q.x2, q.y2, q.vx, q.vy);
    return r;
}

bool same_mask(const LUMET_MASK *m, const LUMET_MASK *n) {
    return m->w == n->w && m->h == n->h && m->last_word == n->last_word &&
           memcmp(m->block, n->block,
                  sizeof(uint32_t) * static_cast<size_t>(m->last_word + 1) *
                      static_cast<size_t>(m->h)) == 0;
}

TEST(Concurrency, EveryFunctionAnswersAsOnOneThread) {
    constexpr int kThreads = 12;
    constexpr int kRounds = 20;
    const unsigned seed = 8000;
    std::mt19937 rng(seed);

    // Sprites of every depth, with widths on both sides of the word
    // boundaries; queries pair sprites of the same depth.
    std::vector<Sprite> sprites;
    std::vector<std::vector<int>> by_depth;
    for (int depth : kotest::kDepths) {
        by_depth.emplace_back();
        for (int w : {5, 31, 33, 64, 97}) {
            Sprite s;
            s.bmp = kotest::random_bitmap(rng, depth, w, 1 + static_cast<int>(rng() % 40), 0.3);
            s.mask = kotest::make_mask(s.bmp.get());
            ASSERT_TRUE(s.mask);
            by_depth.back().push_back(static_cast<int>(sprites.size()));
            sprites.push_back(std::move(s));
        }
    }

    std::vector<Query> queries;
    for (int i = 0; i < 300; ++i) {
        const std::vector<int> &group = by_depth[rng() % by_depth.size()];
        Query q;
        q.a = group[rng() % group.size()];
        q.b = group[rng() % group.size()];
        const BITMAP *a = sprites[q.a].bmp.get(), *b = sprites[q.b].bmp.get();
        // Positions near INT_MAX now and then, so pushes cross the limit.
        const int base = rng() % 8 == 0 ? INT_MAX - 200 : 0;
        q.x2 = base;
        q.y2 = static_cast<int>(rng() % 11) - 5;
        q.x1 = static_cast<int>(int64_t{base} + static_cast<int64_t>(rng() % (a->w + b->w + 6)) - a->w - 3);
        q.y1 = q.y2 + static_cast<int>(rng() % (a->h + b->h + 6)) - a->h - 3;
        q.vx = static_cast<int>(rng() % 9) - 4;
        q.vy = static_cast<int>(rng() % 5) - 2;
        queries.push_back(q);
    }

    std::vector<Answers> expected;
    for (const Query &q : queries)
        expected.push_back(ask(sprites, q));

    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<long> mismatches{0};
    std::mutex first_mutex;
    std::string first;
    auto note = [&](const std::string &what) {
        if (mismatches.fetch_add(1) == 0) {
            std::lock_guard<std::mutex> lock(first_mutex);
            first = what;
        }
    };

    auto worker = [&](int t) {
        ready.fetch_add(1);
        while (!go.load())
            std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round) {
            // Each thread starts at another query, so that different calls
            // meet on the same sprites.
            for (size_t n = 0; n < queries.size(); ++n) {
                const size_t i = (n + static_cast<size_t>(t) * 37) % queries.size();
                if (!(ask(sprites, queries[i]) == expected[i])) {
                    std::ostringstream os;
                    os << "thread " << t << " query " << i;
                    note(os.str());
                }
            }
            // Masks built from the shared bitmaps while others read them.
            for (size_t n = 0; n < sprites.size(); ++n) {
                const size_t i = (n + static_cast<size_t>(t)) % sprites.size();
                Mask m = kotest::make_mask(sprites[i].bmp.get());
                if (!m || !same_mask(m.get(), sprites[i].mask.get()))
                    note("thread " + std::to_string(t) + " mask of sprite " + std::to_string(i));
            }
            if (strcmp(ko_lumet_version_str(), "1.4") != 0)
                note("thread " + std::to_string(t) + " version");
        }
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, t);
    while (ready.load() < kThreads)
        std::this_thread::yield();
    go.store(true);
    for (std::thread &th : threads)
        th.join();

    EXPECT_EQ(mismatches.load(), 0) << "seed " << seed << ", first mismatch: " << first;
}

}  // namespace
