// The world against brute force: every pair of a model of the same scene
// tested with ko_check_ppmask_collision, on seeded random scenes.
#include <gtest/gtest.h>
#include <limits.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "kolumet42.hpp"
#include "kolumet42x.h"
#include "support.h"

namespace {

using kotest::Bitmap;
using kotest::Mask;

// A disc, a ring, a blob of random pixels or a solid box, w x h.
Bitmap random_shape(std::mt19937 &rng, int w, int h) {
    Bitmap b = kotest::make_bitmap(8, w, h);
    switch (rng() % 4) {
    case 0:
        ellipsefill(b.get(), w / 2, h / 2, w / 2, h / 2, 1);
        break;
    case 1:
        ellipse(b.get(), w / 2, h / 2, w / 2, h / 2, 1);
        break;
    case 2:
        // The density runs from 0.05 to 0.44, since rng() % 40 gives 0 to 39.
        kotest::fill_random(b.get(), rng, 0.05 + (rng() % 40) / 100.0);
        break;
    default:
        clear_to_color(b.get(), 1);
    }
    return b;
}

// The masks a scene's sprites use: sizes across the word boundaries, empty
// ones, and (for 'big') some far larger than a small cell.
std::vector<Mask> mask_pool(std::mt19937 &rng, bool big) {
    // The order matters as much as the sizes, because the tests pick masks by index. The two with
    // zero width are at 0 and 1, so 2 + rng() % 8 picks a mask with real width and height (2 to
    // 9), and 7 is the 64 x 64 one. Add new sizes at the end and the big masks at 10 and 11 shift
    // too.
    static const int sizes[][2] = {{0, 0}, {0, 5}, {1, 1},  {5, 33},  {31, 31},
                                   {32, 7}, {33, 33}, {64, 64}, {65, 20}, {97, 65}};
    std::vector<Mask> pool;
    for (const auto &s : sizes)
        pool.push_back(kotest::make_mask(random_shape(rng, s[0], s[1]).get()));
    if (big) {
        pool.push_back(kotest::make_mask(random_shape(rng, 300, 40).get()));
        pool.push_back(kotest::make_mask(random_shape(rng, 129, 257).get()));
    }
    // ASSERT_ macros need a function that returns void, so a mask that could not be made ends the
    // run here instead of reaching the tests as a null pointer.
    for (const Mask &m : pool)
        if (!m)
            abort();
    return pool;
}

// Two masks at 64-bit positions, as ko_check_ppmask_collision decides: the
// boxes first, so that the offset handed to it fits an int.
bool collide(const LUMET_MASK *a, int64_t ax, int64_t ay, const LUMET_MASK *b, int64_t bx,
             int64_t by) {
    // The boxes are half open: with ax = 0, a->w = 5 and bx = 5 the test 5 < 5 fails, so boxes
    // that merely touch do not collide. A mask of zero width can still pass when it starts
    // strictly inside the other (bx = 3 gives 0 < 3 and 3 < 5); the pixel test then decides.
    if (!(ax < bx + b->w && bx < ax + a->w && ay < by + b->h && by < ay + a->h))
        return false;
    // Past the box test ax - bx lies between -a->w and b->w, so narrowing to int loses nothing
    // even when both positions are near INT_MIN or INT_MAX. Only the difference matters, hence b
    // at 0, 0.
    return ko_check_ppmask_collision(const_cast<LUMET_MASK *>(a), const_cast<LUMET_MASK *>(b),
                                     (int)(ax - bx), (int)(ay - by), 0, 0) != 0;
}

// What the world should hold, tested pair by pair.
struct Model {
    // One sprite as the model remembers it. The mask pointer is borrowed, so the pool or mask
    // behind it has to outlive the model.
    struct Sprite {
        bool alive = false, is_static = false;
        const LUMET_MASK *m = nullptr;  // what the world tests: the static copy's contents
        int x = 0, y = 0;
        uint32_t layers = 0, hits = 0;
        void *user = nullptr;
    };
    // Indexed by the id the world returned. Removed sprites keep their slot with alive set to
    // false, so the other ids stay valid as indices.
    std::vector<Sprite> s;

    // Records a sprite under the world's id, growing the vector when needed. Slots skipped by the
    // growth are default sprites, which count as dead; a reused id overwrites its dead entry.
    void put(int id, const Sprite &sp) {
        if (id >= (int)s.size())
            s.resize(id + 1);
        s[id] = sp;
    }
    // Picks one live id at random, moving or static, or returns -1 when none is left. In that case
    // no random number is drawn.
    int live_id(std::mt19937 &rng) const {
        std::vector<int> ids;
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i].alive)
                ids.push_back((int)i);
        return ids.empty() ? -1 : ids[rng() % ids.size()];
    }

    // The expected pairs, with a < b and sorted by a, then b. expect_pairs compares position by
    // position, so this order is part of what the world is held to.
    std::vector<KOX_PAIR> pairs() const {
        std::vector<KOX_PAIR> out;
        for (size_t a = 0; a < s.size(); ++a)
            for (size_t b = a + 1; b < s.size(); ++b) {
                const Sprite &p = s[a], &q = s[b];
                if (!p.alive || !q.alive || (p.is_static && q.is_static))
                    continue;
                // One direction is enough. A wall with layers 1 and hits 0 meets a ball with
                // layers 2 and hits 1: 1 & 1 matches although 2 & 0 does not.
                if (!((p.layers & q.hits) || (q.layers & p.hits)))
                    continue;
                if (collide(p.m, p.x, p.y, q.m, q.x, q.y))
                    out.push_back(KOX_PAIR{(int)a, (int)b, p.user, q.user});
            }
        return out;
    }
    // Ids come out in ascending order, static sprites included. Only the sprite's layers are
    // compared with hits; its own hits play no part. The position is 64-bit so that sweep can ask
    // about places outside the int range.
    std::vector<int> query(const LUMET_MASK *m, int64_t x, int64_t y, uint32_t hits) const {
        std::vector<int> out;
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i].alive && (s[i].layers & hits) && collide(m, x, y, s[i].m, s[i].x, s[i].y))
                out.push_back((int)i);
        return out;
    }
    // {step, id}, or {-1, -1}.
    std::pair<int, int> sweep(const LUMET_MASK *m, int x, int y, int vx, int vy, int max_steps,
                              uint32_t hits) const {
        // Without velocity each step would test the same place, so step 0 is enough: max_steps 100
        // becomes 0. A negative max_steps stays negative, the loop does not run and the answer is
        // a miss.
        const int last = vx == 0 && vy == 0 ? std::min(max_steps, 0) : max_steps;
        for (int k = 0; k <= last; ++k) {
            // The product is taken in 64 bits: k = 2 with vx = INT_MAX would already overflow an
            // int.
            const std::vector<int> ids =
                query(m, x + (int64_t)k * vx, y + (int64_t)k * vy, hits);
            // query sorts by id, so when several sprites are met at the same step the lowest id is
            // the expected one.
            if (!ids.empty())
                return {k, ids[0]};
        }
        return {-1, -1};
    }
};

std::string pair_text(const KOX_PAIR &p) {
    return "(" + std::to_string(p.a) + ", " + std::to_string(p.b) + ")";
}

// The world's pairs against the model's: with room for all, for half and
// for none (the count stays the full count, the written ones are the first).
void expect_pairs(const KOX_WORLD *w, const Model &model, const std::string &where) {
    const std::vector<KOX_PAIR> want = model.pairs();
    // Three spare slots make the capacity larger than the expected answer, so surplus pairs show
    // up as a wrong count.
    std::vector<KOX_PAIR> got(want.size() + 3);
    const size_t n = kox_world_pairs(w, got.data(), got.size());
    // Has to come before the loop, which indexes want up to n. A failed ASSERT leaves only this
    // helper, so callers that must stop check HasFatalFailure themselves.
    ASSERT_EQ(n, want.size()) << where;
    for (size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(got[i].a == want[i].a && got[i].b == want[i].b)
            << where << ": pair " << i << " is " << pair_text(got[i]) << ", want "
            << pair_text(want[i]);
        ASSERT_TRUE(got[i].user_a == want[i].user_a && got[i].user_b == want[i].user_b) << where;
    }
    // With 5 pairs half is 2: the buffer has 3 entries, the world is told 2, and the third must
    // keep its -7. With no pairs half is 0 and the single entry is the guard.
    const size_t half = want.size() / 2;
    std::vector<KOX_PAIR> some(half + 1, KOX_PAIR{-7, -7, nullptr, nullptr});
    ASSERT_EQ(kox_world_pairs(w, some.data(), half), want.size()) << where;
    for (size_t i = 0; i < half; ++i)
        ASSERT_TRUE(some[i].a == want[i].a && some[i].b == want[i].b) << where << ": short buffer";
    EXPECT_EQ(some[half].a, -7) << where << ": wrote past cap";
    EXPECT_EQ(kox_world_pairs(w, nullptr, 0), want.size()) << where;
}

void expect_query(const KOX_WORLD *w, const Model &model, const LUMET_MASK *m, int x, int y,
                  uint32_t hits, const std::string &where) {
    const std::vector<int> want = model.query(m, x, y, hits);
    // The extra slot keeps the capacity above the expected count. It is dropped again before the
    // comparison, so that both vectors have the same length.
    std::vector<int> got(want.size() + 1, -7);
    ASSERT_EQ(kox_world_query(w, m, x, y, hits, got.data(), got.size()), want.size()) << where;
    got.pop_back();
    EXPECT_EQ(got, want) << where << " at " << x << ", " << y;
    // A capacity of 1 only cuts the answer short when there are at least two hits. The return
    // value must still be the full count, and the one id written must be the lowest.
    if (want.size() > 1) {
        std::vector<int> one(2, -7);
        EXPECT_EQ(kox_world_query(w, m, x, y, hits, one.data(), 1), want.size()) << where;
        EXPECT_EQ(one[0], want[0]) << where;
        EXPECT_EQ(one[1], -7) << where;
    }
}

void expect_sweep(const KOX_WORLD *w, const Model &model, const LUMET_MASK *m, int x, int y,
                  int vx, int vy, int max_steps, uint32_t hits, const std::string &where) {
    const std::pair<int, int> want = model.sweep(m, x, y, vx, vy, max_steps, hits);
    int k = -1, id = -1;
    const int found = kox_world_sweep(w, m, x, y, vx, vy, max_steps, hits, &k, &id);
    // The bool compares as 0 or 1, so the sweep has to return exactly 1 for a hit; another nonzero
    // value fails.
    EXPECT_EQ(found, want.first >= 0) << where;
    // Step and id are compared only after a hit; what a miss leaves in them is not checked.
    if (found)
        EXPECT_EQ(std::make_pair(k, id), want)
            << where << " from " << x << ", " << y << " by " << vx << ", " << vy;
}

struct Scene {
    const char *name;
    int cell;
    int64_t x0, y0;  // where the field starts
    int field;       // its side
    int sprites;
    bool big;        // masks far larger than the cells
    bool split;      // half the sprites near INT_MIN, half near INT_MAX
};

// GoogleTest finds this by argument-dependent lookup and prints the scene's name for a parameter,
// where it would otherwise dump the struct's bytes.
void PrintTo(const Scene &s, std::ostream *os) { *os << s.name; }

const Scene kScenes[] = {
    {"plain", 0, -100, -50, 600, 60, false, false},
    {"dense", 16, 0, 0, 200, 50, false, false},
    {"big_sprites_small_cells", 4, -300, 0, 500, 40, true, false},
    {"huge_cells", 4096, 0, 0, 700, 50, true, false},
    {"near_int_max", 0, (int64_t)INT_MAX - 400, (int64_t)INT_MAX - 300, 400, 50, true, false},
    {"near_int_min", 8, INT_MIN, INT_MIN, 300, 50, false, false},
    {"far_apart", 32, INT_MIN, INT_MIN, 200, 50, true, true},
};

class WorldScenes : public ::testing::TestWithParam<Scene> {};

// A position in the scene's field (or, split, in one of its two fields).
std::pair<int, int> place(std::mt19937 &rng, const Scene &sc) {
    int64_t x0 = sc.x0, y0 = sc.y0;
    // The coin is tossed only in split scenes. With a field of 200 the second field starts at
    // INT_MAX - 200, and its last position is INT_MAX - 1.
    if (sc.split && rng() % 2) {
        x0 = (int64_t)INT_MAX - sc.field;
        y0 = (int64_t)INT_MAX - sc.field;
    }
    return {(int)(x0 + rng() % sc.field), (int)(y0 + rng() % sc.field)};
}

// Adds, moves, removes, mask changes and static sprites, checked against the
// model after every round: pairs, queries, sweeps and calls that must fail.
TEST_P(WorldScenes, AgreeWithBruteForce) {
    const Scene &sc = GetParam();
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::string where = std::string(sc.name) + " seed " + std::to_string(seed);
        SCOPED_TRACE(where);
        // The cell size is part of the seed: seed 1 with cell 16 gives 7935. Scenes with the same
        // cell size start from the same random sequence.
        std::mt19937 rng(seed * 7919u + (unsigned)sc.cell);
        const std::vector<Mask> pool = mask_pool(rng, sc.big);
        auto any_mask = [&] { return pool[rng() % pool.size()].get(); };
        // One of the bits 0 to 2, and a quarter of the time the top bit as well, so values such as
        // 2 or 0x80000004. The result is never zero, and two sprites may or may not share a bit.
        auto any_bits = [&] { return 1u << (rng() % 3) | (rng() % 4 == 0 ? 0x80000000u : 0); };

        KOX_WORLD *w = kox_world_new(sc.cell);
        ASSERT_NE(w, nullptr);
        Model model;
        // Adds the same sprite to the world and the model. The user value is just a tag from 1 to
        // 1000, never dereferenced here; expect_pairs checks that it comes back with the right
        // sprite.
        auto add = [&](bool is_static) {
            Model::Sprite s;
            s.alive = true, s.is_static = is_static, s.m = any_mask();
            std::tie(s.x, s.y) = place(rng, sc);
            s.layers = any_bits(), s.hits = any_bits();
            s.user = reinterpret_cast<void *>(static_cast<uintptr_t>(rng() % 1000 + 1));
            const int id = is_static ? kox_world_add_static(w, s.m, s.x, s.y, s.layers, s.hits, s.user)
                                     : kox_world_add(w, s.m, s.x, s.y, s.layers, s.hits, s.user);
            ASSERT_GE(id, 0);
            // The world may hand out an old id again, but only after that sprite was removed.
            ASSERT_TRUE(id >= (int)model.s.size() || !model.s[id].alive) << "id " << id << " reused while live";
            model.put(id, s);
        };
        for (int i = 0; i < sc.sprites; ++i)
            add(rng() % 8 == 0);
        expect_pairs(w, model, where + " after adding");

        for (int round = 0; round < 12; ++round) {
            const std::string at = where + " round " + std::to_string(round);
            for (int op = 0; op < sc.sprites / 2; ++op) {
                const int id = model.live_id(rng);
                // Of ten values, 0 adds, 1 to 5 move, 6 and 7 change the mask, 8 and 9 remove.
                // Removals are twice as likely as additions, so a scene thins out: "plain" runs 30
                // operations a round for 12 rounds, about 36 additions against 72 removals.
                const unsigned what = rng() % 10;
                if (id < 0 || what == 0) {
                    add(rng() % 8 == 0);
                } else if (what <= 5) {
                    Model::Sprite &s = model.s[id];
                    if (rng() % 4) {  // a step
                        // The cast to int comes before the subtraction because rng() is unsigned
                        // and 5 - 20 would wrap. The step is -20 to 20, added in 64 bits and
                        // clamped so that sprites at the edge of the int range stay there.
                        s.x = (int)std::clamp<int64_t>((int64_t)s.x + (int)(rng() % 41) - 20, INT_MIN, INT_MAX);
                        s.y = (int)std::clamp<int64_t>((int64_t)s.y + (int)(rng() % 41) - 20, INT_MIN, INT_MAX);
                    } else {
                        std::tie(s.x, s.y) = place(rng, sc);
                    }
                    ASSERT_EQ(kox_world_move(w, id, s.x, s.y), 0);
                } else if (what <= 7) {
                    // This reaches static sprites too. The pool's masks do not change during the
                    // test, so the pointer still describes what a static sprite's copy holds.
                    model.s[id].m = any_mask();
                    ASSERT_EQ(kox_world_set_mask(w, id, model.s[id].m), 0);
                } else {
                    ASSERT_EQ(kox_world_remove(w, id), 0);
                    model.s[id].alive = false;
                }
            }
            // Calls that must fail and change nothing.
            const int gone = [&] {
                for (size_t i = 0; i < model.s.size(); ++i)
                    if (!model.s[i].alive)
                        return (int)i;
                return (int)model.s.size();
            }();
            const int dynamic_id = [&] {
                for (size_t i = 0; i < model.s.size(); ++i)
                    if (model.s[i].alive && !model.s[i].is_static)
                        return (int)i;
                return -1;
            }();
            EXPECT_EQ(kox_world_move(w, gone, 0, 0), -1);
            EXPECT_EQ(kox_world_move(w, -1, 0, 0), -1);
            EXPECT_EQ(kox_world_move(w, INT_MAX, 0, 0), -1);
            // The mask is a valid one, so the dead id is the only reason left to fail.
            EXPECT_EQ(kox_world_set_mask(w, gone, pool[3].get()), -1);
            EXPECT_EQ(kox_world_remove(w, gone), -1);
            EXPECT_EQ(kox_world_refresh_static(w, gone, 0, 0, 10, 10), -1);
            if (dynamic_id >= 0) {
                EXPECT_EQ(kox_world_set_mask(w, dynamic_id, nullptr), -1);
                // Refreshing is for static sprites: a live moving one must be refused as well.
                EXPECT_EQ(kox_world_refresh_static(w, dynamic_id, 0, 0, 10, 10), -1);
            }
            EXPECT_EQ(kox_world_add(w, nullptr, 0, 0, 1, 1, nullptr), -1);
            EXPECT_EQ(kox_world_add_static(w, nullptr, 0, 0, 1, 1, nullptr), -1);

            // Also shows that the refused calls above changed nothing, since the model was not
            // told about them.
            expect_pairs(w, model, at);
            if (HasFatalFailure())
                return;
            for (int q = 0; q < 6; ++q) {
                const LUMET_MASK *m = any_mask();
                const auto [x, y] = place(rng, sc);
                // The first query of a round matches all layers; the others use random bits and
                // may leave out sprites that overlap.
                const uint32_t hits = q == 0 ? ~0u : any_bits();
                expect_query(w, model, m, x, y, hits, at + " query");
                const int vx = (int)(rng() % 21) - 10, vy = (int)(rng() % 21) - 10;
                expect_sweep(w, model, m, x, y, vx, vy, (int)(rng() % 60), hits, at + " sweep");
            }
        }
        kox_world_free(w);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, WorldScenes, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene> &info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must be unique, so a new scene's name has to follow that.
                             return std::string(info.param.name);
                         });

// Sweeps whose steps reach past the int range, and long ones that a per-step
// model can still follow because the steps are few.
TEST(World, SweepsNearTheIntLimits) {
    std::mt19937 rng(99);
    const std::vector<Mask> pool = mask_pool(rng, true);
    const struct {
        const char *name;
        int x, y, vx, vy, steps;
        int tx, ty;  // the target's position
    } cases[] = {
        {"right_past_int_max", INT_MAX - 700, 0, 97, 0, 30, INT_MAX - 120, -10},
        {"left_past_int_min", INT_MIN + 500, 5, -61, 3, 40, INT_MIN, 30},
        {"from_min_to_max", INT_MIN, 0, INT_MAX, 0, 3, INT_MAX - 40, 0},
        {"diagonal_down_left", 0, 0, -INT_MAX, INT_MAX, 2, INT_MIN + 1, INT_MAX - 50},
        {"standing_still", 10, 10, 0, 0, 100, 0, 0},
        {"negative_steps", 10, 10, 1, 1, -1, 0, 0},
    };
    for (const auto &c : cases) {
        for (bool is_static : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (is_static ? " static" : " moving"));
            KOX_WORLD *w = kox_world_new(0);
            Model model;
            Model::Sprite t;
            // Index 11 is the 129 x 257 mask, which exists only because the pool was made with big
            // set.
            t.alive = true, t.is_static = is_static, t.m = pool[11].get(), t.x = c.tx, t.y = c.ty;
            t.layers = t.hits = 1;
            model.put(is_static ? kox_world_add_static(w, t.m, t.x, t.y, 1, 1, nullptr)
                                : kox_world_add(w, t.m, t.x, t.y, 1, 1, nullptr),
                      t);
            // Ten moving neighbours within 200 pixels of the target, with its layers and hits, so
            // a sweep can meet another sprite first or several at the same step.
            for (int i = 0; i < 10; ++i) {
                Model::Sprite s = t;
                s.is_static = false, s.m = pool[2 + rng() % 8].get();
                s.x = (int)std::clamp<int64_t>((int64_t)c.tx + (int)(rng() % 400) - 200, INT_MIN, INT_MAX);
                s.y = (int)std::clamp<int64_t>((int64_t)c.ty + (int)(rng() % 400) - 200, INT_MIN, INT_MAX);
                model.put(kox_world_add(w, s.m, s.x, s.y, 1, 1, nullptr), s);
            }
            // Starts at 2 to leave out the two masks of zero width.
            for (size_t m = 2; m < pool.size(); ++m)
                expect_sweep(w, model, pool[m].get(), c.x, c.y, c.vx, c.vy, c.steps, 1, "mask " + std::to_string(m));
            expect_pairs(w, model, "pairs");
            kox_world_free(w);
        }
    }
}

// Terrain drawn on: the world keeps seeing the old terrain until the
// rectangle is re-read, then the new one, rectangles past the edges too.
TEST(World, RefreshStaticShowsTheChangedRectangleOnly) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const std::vector<Mask> pool = mask_pool(rng, false);
        Bitmap ground = kotest::random_bitmap(rng, 8, 301, 190, 0.4);
        Mask mask = kotest::make_mask(ground.get());   // the game's mask
        Mask seen = kotest::make_mask(ground.get());   // what the world should see
        KOX_WORLD *w = kox_world_new(0);
        Model model;
        Model::Sprite t;
        // The model tests against seen while the world is given mask. The two start out equal and
        // drift apart outside the refreshed rectangles.
        t.alive = t.is_static = true, t.m = seen.get(), t.x = -20, t.y = 7, t.layers = t.hits = 1;
        const int terrain = kox_world_add_static(w, mask.get(), t.x, t.y, 1, 1, nullptr);
        model.put(terrain, t);
        for (int i = 0; i < 40; ++i) {
            Model::Sprite s;
            s.alive = true, s.m = pool[2 + rng() % 8].get(), s.layers = s.hits = 1;
            s.x = (int)(rng() % 340) - 40, s.y = (int)(rng() % 220) - 20;
            model.put(kox_world_add(w, s.m, s.x, s.y, 1, 1, nullptr), s);
        }
        for (int round = 0; round < 8; ++round) {
            // x runs from -30 to 329 and y from -30 to 209 over a ground of 301 x 190, so
            // rectangles can stick out on any side or miss the ground. Width and height can be
            // zero.
            const int x = (int)(rng() % 360) - 30, y = (int)(rng() % 240) - 30;
            const int rw = (int)(rng() % 140), rh = (int)(rng() % 100);
            rectfill(ground.get(), (int)(rng() % 300), (int)(rng() % 190), (int)(rng() % 300),
                     (int)(rng() % 190), rng() % 2);
            circlefill(ground.get(), (int)(rng() % 300), (int)(rng() % 190), 30, rng() % 2);
            // The game's mask now shows the whole drawing, but neither the world nor seen has been
            // told. The pairs checked next must still be those of the old terrain.
            ASSERT_EQ(kox_mask_refresh(mask.get(), ground.get(), 0, 0, 301, 190), 1);
            expect_pairs(w, model, "before the refresh");
            // The call takes no mask, so the world goes back to the one given when the terrain was
            // added, and that mask has to stay alive. The rectangle is in the mask's own
            // coordinates: the same x and y refresh seen from the bitmap, although the terrain
            // stands at -20, 7.
            ASSERT_EQ(kox_world_refresh_static(w, terrain, x, y, rw, rh), 0);
            ASSERT_EQ(kox_mask_refresh(seen.get(), ground.get(), x, y, rw, rh), 1);
            expect_pairs(w, model, "after the refresh");
            for (int q = 0; q < 10; ++q) {
                const LUMET_MASK *m = pool[2 + rng() % 8].get();
                const int qx = (int)(rng() % 340) - 40, qy = (int)(rng() % 220) - 20;
                expect_query(w, model, m, qx, qy, 1, "query");
                expect_sweep(w, model, m, qx, qy, (int)(rng() % 9) - 4, (int)(rng() % 9) - 4, 50, 1, "sweep");
            }
            if (HasFatalFailure())
                return;
        }
        // A new mask for the terrain is copied anew.
        ASSERT_EQ(kox_world_set_mask(w, terrain, pool[7].get()), 0);
        model.s[terrain].m = pool[7].get();
        expect_pairs(w, model, "after set_mask");
        kox_world_free(w);
    }
}

TEST(World, BadWorldsAndMasksGiveNothing) {
    EXPECT_EQ(kox_world_new(-1), nullptr);
    kox_world_free(nullptr);
    std::mt19937 rng(5);
    const std::vector<Mask> pool = mask_pool(rng, false);
    int k = 0, id = 0, ids[2];
    EXPECT_EQ(kox_world_add(nullptr, pool[4].get(), 0, 0, 1, 1, nullptr), -1);
    EXPECT_EQ(kox_world_move(nullptr, 0, 0, 0), -1);
    EXPECT_EQ(kox_world_pairs(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(kox_world_query(nullptr, pool[4].get(), 0, 0, ~0u, ids, 2), 0u);
    EXPECT_EQ(kox_world_sweep(nullptr, pool[4].get(), 0, 0, 1, 0, 5, ~0u, &k, &id), 0);
    KOX_WORLD *w = kox_world_new(0);
    EXPECT_EQ(kox_world_query(w, nullptr, 0, 0, ~0u, ids, 2), 0u);
    EXPECT_EQ(kox_world_sweep(w, nullptr, 0, 0, 1, 0, 5, ~0u, &k, &id), 0);
    const int a = kox_world_add(w, pool[6].get(), 0, 0, 1, 1, nullptr);
    // Both output pointers may be null. The same mask in the same place meets itself at step 0.
    EXPECT_EQ(kox_world_sweep(w, pool[6].get(), 0, 0, 1, 0, 5, ~0u, nullptr, nullptr), 1);
    // The sprite is on layer 1 and the sweep asks for 2, so the overlap must not count.
    EXPECT_EQ(kox_world_sweep(w, pool[6].get(), 0, 0, 1, 0, 5, 2, &k, &id), 0) << "no layer";
    EXPECT_EQ(kox_world_remove(w, a), 0);
    EXPECT_EQ(kox_world_remove(w, a), -1);
    kox_world_free(w);
}

// Queries, pairs and sweeps from many threads at once on one world that no
// thread changes; ./run.sh sanitize runs this under ThreadSanitizer.
TEST(World, ConcurrentAnswersMatchOneThreads) {
    std::mt19937 rng(2024);
    const std::vector<Mask> pool = mask_pool(rng, true);
    KOX_WORLD *w = kox_world_new(0);
    for (int i = 0; i < 300; ++i)
        kox_world_add(w, pool[2 + rng() % 10].get(), (int)(rng() % 1500), (int)(rng() % 1500), 1,
                      1, nullptr);
    kox_world_add_static(w, pool[10].get(), 200, 200, 1, 1, nullptr);
    // The first call only counts, to size the buffer; the second fills it. These answers, taken
    // before a thread starts, are what the threads are measured against.
    std::vector<KOX_PAIR> want(kox_world_pairs(w, nullptr, 0));
    kox_world_pairs(w, want.data(), want.size());
    struct Ask {
        int x, y;
        std::vector<int> ids;
        int found, k, id;
    };
    std::vector<Ask> asks(40);
    for (Ask &a : asks) {
        a.x = (int)(rng() % 1500), a.y = (int)(rng() % 1500);
        a.ids.resize(kox_world_query(w, pool[7].get(), a.x, a.y, 1, nullptr, 0));
        kox_world_query(w, pool[7].get(), a.x, a.y, 1, a.ids.data(), a.ids.size());
        a.found = kox_world_sweep(w, pool[5].get(), a.x, a.y, 3, -2, 200, 1, &a.k, &a.id);
    }
    // The threads only count mismatches; the one check on the total is made after they are joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                std::vector<KOX_PAIR> got(want.size());
                if (kox_world_pairs(w, got.data(), got.size()) != want.size())
                    ++wrong;
                for (size_t i = 0; i < got.size(); ++i)
                    if (got[i].a != want[i].a || got[i].b != want[i].b)
                        ++wrong;
                // Starting at t in steps of 3 makes threads overlap on the same questions: ask 7
                // is put by threads 1, 4 and 7.
                for (size_t i = t; i < asks.size(); i += 3) {
                    const Ask &a = asks[i];
                    std::vector<int> ids(a.ids.size());
                    kox_world_query(w, pool[7].get(), a.x, a.y, 1, ids.data(), ids.size());
                    int k = -1, id = -1;
                    const int found = kox_world_sweep(w, pool[5].get(), a.x, a.y, 3, -2, 200, 1, &k, &id);
                    // Ask does not initialise k and id, so they are read only when the sweep found
                    // something.
                    if (ids != a.ids || found != a.found || (found && (k != a.k || id != a.id)))
                        ++wrong;
                }
            }
        });
    // All threads must be done before the counter is read and the world they use is freed.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    kox_world_free(w);
}

// The C++ face: the same answers, and a world that moves like a unique
// handle.
TEST(World, CppFaceOwnsTheWorld) {
    static_assert(!std::is_copy_constructible_v<kolumet::world>);
    static_assert(std::is_nothrow_move_constructible_v<kolumet::world>);
    kotest::start_allegro();
    Bitmap ball = kotest::make_bitmap(8, 20, 20), wall = kotest::make_bitmap(8, 8, 100);
    // Radius 9 around 10 fills columns 1 to 19 of the 20, which is where the 19 in the sweep below
    // comes from.
    circlefill(ball.get(), 10, 10, 9, 1);
    clear_to_color(wall.get(), 1);
    kolumet::mask b(ball.get()), m(wall.get());
    kolumet::world w;
    ASSERT_TRUE(w);
    // The wall hits nothing itself, so the pair rests on the ball's hits matching the wall's
    // layer.
    const int wall_id = w.add_static(m, 100, 0, 1, 0);
    const int ball_id = w.add(b, 0, 40, 2, 1);
    EXPECT_EQ(w.pairs(nullptr, 0), 0u);
    // At x = 85 the ball reaches 104, past the wall's left edge at 100. At x = 0 it ended at 19.
    EXPECT_TRUE(w.move(ball_id, 85, 40));
    KOX_PAIR p;
    ASSERT_EQ(w.pairs(&p, 1), 1u);
    EXPECT_EQ(p.a, wall_id);
    EXPECT_EQ(p.b, ball_id);
    kolumet::world other = std::move(w);
    // Reading w after the move is intended: it must test as empty, while the ids stay valid in
    // other.
    EXPECT_FALSE(w);
    EXPECT_TRUE(other.remove(ball_id));
    EXPECT_FALSE(other.remove(ball_id));
    // Step 11 puts the ball's edge at 77 + 19 = 96, step 12 at 103.
    const std::optional<kolumet::world_hit> h = other.sweep(b, 0, 40, 7, 0, 100, 1);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->step, 12);  // the ball's right edge, x + 19, first reaches x = 100 at x = 84
    EXPECT_EQ(h->id, wall_id);
    int ids[1];
    EXPECT_EQ(other.query(b, 90, 40, 1, ids, 1), 1u);
    // Layer 2 belonged to the removed ball alone, so nothing is left to hit, although the path
    // crosses the wall.
    EXPECT_FALSE(other.sweep(b, 0, 40, 7, 0, 100, 2));
}

}  // namespace
