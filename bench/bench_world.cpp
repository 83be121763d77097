// The world of many sprites, one frame at a time: move every sprite, then
// kox_world_pairs.  Scenes of n = 100 .. 100,000 discs and blobs of 8 to
// 64 px, in a field sized so that a sprite's box meets about 3 others, with
// and without a 4096 x 2048 static terrain under them.  Baselines, in the
// same run:
//
//   brute   the loop a user writes: the box test of every pair, then
//           ko_check_ppmask_collision; run up to n = 10,000 only (it grows as
//           n^2: 100,000 would take minutes a frame)
//   floor   the narrow phase alone: the exact tests of exactly the pairs
//           whose boxes overlap, listed ahead of time, plus one pass that
//           writes the n positions
//
// Targets:
//   world/N/.../world <= 2 x floor at every n, <= 0.01 x brute at 10,000,
//   and at 100,000 <= 150 x the time at 1,000 (1.5 x the time per sprite).
//
//   world_query/terrain/S   kox_world_query of an S px sprite against the
//                           terrain alone <= 0.7 x ko_check_ppmask_collision
//                           of the same sprite against the terrain's mask
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench.h"
#include "kolumet42x.h"

namespace {

using namespace kobench;

// The sprites' shapes, alive for the run: discs and noisy blobs of 8 to 64 px.
const std::vector<Mask> &shapes() {
    static const std::vector<Mask> all = [] {
        std::vector<Mask> v;
        std::mt19937 rng(4242);
        for (int i = 0; i < 48; ++i) {
            const int w = 8 + (int)(rng() % 57), h = i % 2 ? w : 8 + (int)(rng() % 57);
            Bitmap b = kotest::make_bitmap(8, w, h);
            ellipsefill(b.get(), w / 2, h / 2, w / 2 - 1 > 0 ? w / 2 - 1 : 1, h / 2 - 1 > 0 ? h / 2 - 1 : 1, 1);
            if (i % 2 == 0)  // a blob: the ellipse with bites taken out
                for (int k = 0; k < 6; ++k)
                    circlefill(b.get(), (int)(rng() % w), (int)(rng() % h), 2 + (int)(rng() % 6),
                               bitmap_mask_color(b.get()));
            v.push_back(kotest::make_mask(b.get()));
        }
        return v;
    }();
    return all;
}

// Rolling hills over the bottom half of a 4096 x 2048 level, with caves.
LUMET_MASK *terrain() {
    static Mask m = [] {
        Bitmap b = kotest::make_bitmap(8, 4096, 2048);
        for (int x = 0; x < 4096; ++x) {
            const int top = 1024 + (int)(300 * std::sin(x / 170.0) + 120 * std::sin(x / 37.0));
            vline(b.get(), x, top, 2047, 1);
        }
        std::mt19937 rng(77);
        for (int k = 0; k < 200; ++k)
            circlefill(b.get(), (int)(rng() % 4096), 1200 + (int)(rng() % 848), 10 + (int)(rng() % 50), 0);
        return kotest::make_mask(b.get());
    }();
    return m.get();
}

constexpr int kFrames = 16;  // the positions repeat after this many frames

struct Scene {
    int n = 0;
    bool ground = false;
    std::vector<LUMET_MASK *> m;
    std::vector<int> x, y;                // frame f's positions at [f * n + i]
    std::vector<std::vector<std::pair<int, int>>> boxes;  // frame f's overlapping boxes
    KOX_WORLD *w = nullptr;
    std::vector<int> ids;
    int terrain_id = -1;
    std::vector<KOX_PAIR> out;
};

// Sprites at rest at p0 drift by their speed for eight frames and back.
Scene *scene(int n, bool ground) {
    static std::vector<std::unique_ptr<Scene>> all;
    for (auto &s : all)
        if (s->n == n && s->ground == ground)
            return s.get();
    auto s = std::make_unique<Scene>();
    s->n = n, s->ground = ground;
    std::mt19937 rng(1000u + (unsigned)n);
    // Box neighbours of a sprite: n (w1 + w2)^2 / side^2, with (w1 + w2)^2
    // about 5,400 on average for sizes uniform in 8 .. 64.
    const int side = (int)std::sqrt(5400.0 * n / 3.0);
    const int ox = ground ? 2048 - side / 2 : 0, oy = ground ? 1024 - side / 2 : 0;
    std::vector<int> x0(n), y0(n), vx(n), vy(n);
    for (int i = 0; i < n; ++i) {
        s->m.push_back(shapes()[rng() % shapes().size()].get());
        x0[i] = ox + (int)(rng() % side), y0[i] = oy + (int)(rng() % side);
        vx[i] = (int)(rng() % 7) - 3, vy[i] = (int)(rng() % 7) - 3;
    }
    s->x.resize((size_t)kFrames * n), s->y.resize((size_t)kFrames * n);
    s->boxes.resize(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        const int t = f < kFrames / 2 ? f : kFrames - 1 - f;
        for (int i = 0; i < n; ++i)
            s->x[(size_t)f * n + i] = x0[i] + t * vx[i], s->y[(size_t)f * n + i] = y0[i] + t * vy[i];
        // The pairs of overlapping boxes, by a sweep along x.
        const int *px = &s->x[(size_t)f * n], *py = &s->y[(size_t)f * n];
        std::vector<int> order(n);
        for (int i = 0; i < n; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return px[a] < px[b]; });
        for (int i = 0; i < n; ++i) {
            const int a = order[i];
            for (int j = i + 1; j < n && px[order[j]] < px[a] + s->m[a]->w; ++j) {
                const int b = order[j];
                if (py[a] < py[b] + s->m[b]->h && py[b] < py[a] + s->m[a]->h)
                    s->boxes[f].push_back({a, b});
            }
        }
    }
    s->w = kox_world_new(0);
    if (ground)
        s->terrain_id = kox_world_add_static(s->w, terrain(), 0, 0, 2, 1, nullptr);
    for (int i = 0; i < n; ++i)
        s->ids.push_back(kox_world_add(s->w, s->m[i], s->x[i], s->y[i], 1, 1, nullptr));
    s->out.resize((size_t)n * 4 + 1024);
    all.push_back(std::move(s));
    return all.back().get();
}

// The exact tests of the listed pairs, and the terrain against the sprites
// whose boxes reach it, as the floor and the brute force count them.
int terrain_hits(const Scene &s, const int *px, const int *py) {
    int hits = 0;
    LUMET_MASK *t = terrain();
    for (int i = 0; i < s.n; ++i)
        if (px[i] < t->w && px[i] + s.m[i]->w > 0 && py[i] < t->h && py[i] + s.m[i]->h > 0)
            hits += ko_check_ppmask_collision(s.m[i], t, px[i], py[i], 0, 0);
    return hits;
}

void frame_cases(int n, bool ground) {
    const std::string c = "world/" + std::to_string(n) + (ground ? "/terrain/" : "/open/");
    add_subject(c, "world", [=](benchmark::State &st) {
        Scene *s = scene(n, ground);
        int f = 0;
        size_t pairs = 0;
        for (auto _ : st) {
            f = (f + 1) % kFrames;
            const int *px = &s->x[(size_t)f * n], *py = &s->y[(size_t)f * n];
            for (int i = 0; i < n; ++i)
                kox_world_move(s->w, s->ids[i], px[i], py[i]);
            pairs = kox_world_pairs(s->w, s->out.data(), s->out.size());
            benchmark::DoNotOptimize(pairs);
        }
        st.counters["pairs"] = (double)pairs;
    });
    add_baseline(c, "floor", [=](benchmark::State &st) {
        Scene *s = scene(n, ground);
        std::vector<int> x(n), y(n);
        int f = 0;
        for (auto _ : st) {
            f = (f + 1) % kFrames;
            const int *px = &s->x[(size_t)f * n], *py = &s->y[(size_t)f * n];
            for (int i = 0; i < n; ++i)
                x[i] = px[i], y[i] = py[i];
            benchmark::ClobberMemory();
            int hits = 0;
            for (const auto &p : s->boxes[f])
                hits += ko_check_ppmask_collision(s->m[p.first], s->m[p.second], x[p.first],
                                                  y[p.first], x[p.second], y[p.second]);
            if (ground)
                hits += terrain_hits(*s, x.data(), y.data());
            benchmark::DoNotOptimize(hits);
        }
    });
    add_target(c, {"world", "floor", 2.0});
    if (n <= 10000) {
        add_baseline(c, "brute", [=](benchmark::State &st) {
            Scene *s = scene(n, ground);
            std::vector<int> w(n), h(n);
            for (int i = 0; i < n; ++i)
                w[i] = s->m[i]->w, h[i] = s->m[i]->h;
            int f = 0;
            for (auto _ : st) {
                f = (f + 1) % kFrames;
                const int *px = &s->x[(size_t)f * n], *py = &s->y[(size_t)f * n];
                int hits = 0;
                for (int a = 0; a < n; ++a)
                    for (int b = a + 1; b < n; ++b)
                        if (ko_check_bb_collision_general(px[a], py[a], w[a], h[a], px[b], py[b], w[b], h[b]))
                            hits += ko_check_ppmask_collision(s->m[a], s->m[b], px[a], py[a], px[b], py[b]);
                if (ground)
                    hits += terrain_hits(*s, px, py);
                benchmark::DoNotOptimize(hits);
            }
        });
        if (n == 10000)
            add_target(c, {"world", "brute", 0.01});
    }
    if (n == 100000)
        add_target(c, {"world", std::string("world/1000") + (ground ? "/terrain/" : "/open/") + "world", 150.0});
}

// The heap a world of n sprites takes, a sprite: the records and the cells
// (heap_bytes_per_sprite), and the records alone (record_bytes_per_sprite),
// as the same number of sprites of an empty mask take, which are listed in
// no cell.
void memory_case() {
    add_subject("world_memory/100000/", "world", [](benchmark::State &st) {
        Scene *s = scene(100000, false);
        auto heap_of = [&](auto mask_of) {
            const size_t before = mallinfo2().uordblks;
            KOX_WORLD *w = kox_world_new(0);
            for (int i = 0; i < s->n; ++i)
                kox_world_add(w, mask_of(i), s->x[i], s->y[i], 1, 1, nullptr);
            const size_t bytes = mallinfo2().uordblks - before;
            kox_world_free(w);
            return bytes;
        };
        const size_t bytes = heap_of([&](int i) { return s->m[i]; });
        static Mask none = kotest::make_mask(kotest::make_bitmap(8, 0, 0).get());
        const size_t records = heap_of([&](int) { return none.get(); });
        for (auto _ : st)
            benchmark::DoNotOptimize(bytes);
        st.counters["heap_bytes_per_sprite"] = (double)bytes / s->n;
        st.counters["record_bytes_per_sprite"] = (double)records / s->n;
    });
}

// A small sprite over the terrain: the world's query (the terrain is the
// only sprite) against the library's test of the same two masks.
void terrain_query_cases() {
    for (int size : {16, 24, 32}) {
        const std::string c = "world_query/terrain/" + std::to_string(size) + "/";
        static std::vector<Mask> probes;
        Bitmap b = kotest::make_bitmap(8, size, size);
        circlefill(b.get(), size / 2, size / 2, size / 2 - 1, 1);
        probes.push_back(kotest::make_mask(b.get()));
        LUMET_MASK *probe = probes.back().get();
        // Spots along the surface, where the answer is not known from the box.
        auto spots = [] {
            std::vector<std::pair<int, int>> v;
            std::mt19937 rng(3);
            for (int k = 0; k < 256; ++k)
                v.push_back({(int)(rng() % 4000), 700 + (int)(rng() % 800)});
            return v;
        };
        add_subject(c, "world", [=](benchmark::State &st) {
            static KOX_WORLD *w = [] {
                KOX_WORLD *w = kox_world_new(0);
                kox_world_add_static(w, terrain(), 0, 0, 1, 1, nullptr);
                return w;
            }();
            const auto at = spots();
            size_t i = 0;
            int ids[4];
            for (auto _ : st) {
                const auto &p = at[i++ & 255];
                size_t r = kox_world_query(w, probe, p.first, p.second, 1, ids, 4);
                benchmark::DoNotOptimize(r);
            }
        });
        add_baseline(c, "ppmask", [=](benchmark::State &st) {
            const auto at = spots();
            size_t i = 0;
            for (auto _ : st) {
                const auto &p = at[i++ & 255];
                int r = ko_check_ppmask_collision(probe, terrain(), p.first, p.second, 0, 0);
                benchmark::DoNotOptimize(r);
            }
        });
        add_target(c, {"world", "ppmask", 0.7, Count::once});
    }
}

void register_world() {
    for (bool ground : {false, true})
        for (int n : {100, 1000, 10000, 100000})
            frame_cases(n, ground);
    memory_case();
    terrain_query_cases();
}
KOBENCH_CASES(register_world);

}  // namespace
