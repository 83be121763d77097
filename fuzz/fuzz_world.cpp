// The world's fuzz target: the input is a sequence of world operations (add,
// add a static sprite, move, change a mask, remove, query, sweep, pairs),
// and after each one the world's answers are checked against a model that
// tests every pair with ko_check_ppmask_collision.  fuzz_differential.cpp
// hands it the inputs that start with the world's tag.
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "kolumet42x.h"
#include "support.h"

namespace {

// Reads past the end give 0, so an operation cut off by the end of the input still runs, with
// zeros for its missing arguments.
class Bytes {
public:
    Bytes(const uint8_t *p, size_t n) : p_(p), end_(p + n) {}
    bool more() const { return p_ < end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    int16_t i16() { return (int16_t)(byte() | byte() << 8); }

private:
    const uint8_t *p_, *end_;
};

[[noreturn]] void fail(const char *what, long long got, long long want) {
    fprintf(stderr, "fuzz_world: %s: the world gives %lld, testing every pair gives %lld\n",
            what, got, want);
    abort();
}

// The positions are 64-bit because a sweep can step past the int range. Once the boxes are known
// to overlap, ax - bx lies between -a->w and b->w, so the cast to int loses nothing: 2147483650
// against 2147483640 becomes 10. An empty mask inside the other's box passes the box test and gets
// its 0 from the library.
bool collide(const LUMET_MASK *a, int64_t ax, int64_t ay, const LUMET_MASK *b, int64_t bx,
             int64_t by) {
    if (!(ax < bx + b->w && bx < ax + a->w && ay < by + b->h && by < ay + a->h))
        return false;
    return ko_check_ppmask_collision(const_cast<LUMET_MASK *>(a), const_cast<LUMET_MASK *>(b),
                                     (int)(ax - bx), (int)(ay - by), 0, 0) != 0;
}

// The model's record of one sprite, stored at the index equal to its world id. An entry with alive
// false is an id that was removed or not handed out, and m points into the masks vector.
struct Sprite {
    bool alive = false, is_static = false;
    const LUMET_MASK *m = nullptr;
    int x = 0, y = 0;
    uint32_t layers = 0, hits = 0;
};

// Sizes on either side of the word boundaries, empty ones, and some larger
// than many cells.
constexpr int kSizes[] = {0, 1, 7, 31, 32, 33, 63, 64, 65, 100, 129, 300};

}  // namespace

int fuzz_world(const uint8_t *data, size_t size) {
    kotest::start_allegro();
    Bytes in(data, size);
    static const int cells[] = {0, 1, 8, 64, 1000};
    // One byte sets both choices: head 10 gives cells[0], as 10 % 5 is 0, and bases[1], as (10 >>
    // 3) & 3 is 1.
    const uint8_t head = in.byte();
    static const int64_t bases[] = {0, (int64_t)INT_MAX - 300, INT_MIN, -1000};
    const int64_t base = bases[(head >> 3) & 3];

    std::vector<kotest::Mask> masks;
    for (int i = 0; i < 6; ++i) {
        const int w = kSizes[in.byte() % std::size(kSizes)];
        // The remainder only changes 300, which becomes 40.
        const int h = kSizes[in.byte() % std::size(kSizes)] % 130;
        const uint8_t fill = in.byte();
        kotest::Bitmap b = kotest::make_bitmap(8, w, h);
        // The seed depends on fill alone, so an input rebuilds the same masks on every run. A
        // pixel is solid when the top byte of s is below fill: 0 leaves the mask clear, 255 sets
        // nearly every pixel.
        uint32_t s = 0x9E3779B9u * (fill + 1u);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                s = s * 1664525u + 1013904223u;
                if ((s >> 24) < fill)
                    putpixel(b.get(), x, y, 1);
            }
        // The mask is a snapshot, so it outlives the bitmap released at the end of this pass.
        masks.push_back(kotest::make_mask(b.get()));
        if (!masks.back())
            abort();
    }

    KOX_WORLD *w = kox_world_new(cells[head % 5]);
    if (!w)
        abort();
    std::vector<Sprite> model;
    // Dividing by 64 keeps offsets within -512 to 511, close enough for sprites to meet often. The
    // clamp matters near the limits: INT_MAX - 300 + 511 becomes INT_MAX.
    auto pos = [&](int64_t b) {
        return (int)std::clamp<int64_t>(b + in.i16() / 64, INT_MIN, INT_MAX);
    };
    // The extra value lets the id one past the model come up, so refused ids are tested as well as
    // live ones.
    auto any_id = [&]() { return model.empty() ? in.byte() : (int)(in.byte() % (model.size() + 1)); };

    while (in.more()) {
        const uint8_t op = in.byte();
        const LUMET_MASK *m = masks[(op >> 4) % masks.size()].get();
        // Bit 3 moves the operation INT_MAX away on the side that stays within int: base 0 becomes
        // -INT_MAX, and -1000 becomes INT_MAX - 1000.
        const int64_t b = op & 8 ? base + ((int64_t)INT_MAX) * (base < 0 ? 1 : -1) : base;
        switch (op & 7) {
        case 0:
        case 1: {
            // Braces evaluate their items left to right, which fixes the order in which the input
            // bytes are used.
            Sprite s{true, (op & 7) == 1, m, pos(b), pos(b), in.byte() & 7u, in.byte() & 7u};
            const int id = s.is_static ? kox_world_add_static(w, m, s.x, s.y, s.layers, s.hits, nullptr)
                                       : kox_world_add(w, m, s.x, s.y, s.layers, s.hits, nullptr);
            // The world may reuse a removed id or give a new one, but not one that is still alive.
            if (id < 0 || (id < (int)model.size() && model[id].alive))
                fail("the id of an added sprite", id, -1);
            if (id >= (int)model.size())
                model.resize(id + 1);
            model[id] = s;
            break;
        }
        case 2: {
            const int id = any_id(), x = pos(b), y = pos(b);
            const bool ok = id < (int)model.size() && model[id].alive;
            if (kox_world_move(w, id, x, y) != (ok ? 0 : -1))
                fail("kox_world_move", !ok, ok);
            if (ok)
                model[id].x = x, model[id].y = y;
            break;
        }
        case 3: {
            const int id = any_id();
            const bool ok = id < (int)model.size() && model[id].alive;
            if (kox_world_set_mask(w, id, m) != (ok ? 0 : -1))
                fail("kox_world_set_mask", !ok, ok);
            if (ok)
                model[id].m = m;
            break;
        }
        case 4: {
            const int id = any_id();
            const bool ok = id < (int)model.size() && model[id].alive;
            if (kox_world_remove(w, id) != (ok ? 0 : -1))
                fail("kox_world_remove", !ok, ok);
            if (ok)
                model[id].alive = false;
            break;
        }
        case 5: {  // a query
            const int x = pos(b), y = pos(b);
            const uint32_t hits = in.byte() & 7u;
            // Walking the model by index makes want ascending, so the world must return its ids in
            // that order too. Only the sprite's layers count here, not its own hits.
            std::vector<int> want;
            for (size_t i = 0; i < model.size(); ++i)
                if (model[i].alive && (model[i].layers & hits) &&
                    collide(m, x, y, model[i].m, model[i].x, model[i].y))
                    want.push_back((int)i);
            // The spare slot gives a valid pointer even when nothing is expected.
            std::vector<int> got(want.size() + 1);
            const size_t n = kox_world_query(w, m, x, y, hits, got.data(), got.size());
            if (n != want.size())
                fail("kox_world_query's count", (long long)n, (long long)want.size());
            for (size_t i = 0; i < n; ++i)
                if (got[i] != want[i])
                    fail("kox_world_query's ids", got[i], want[i]);
            break;
        }
        case 6: {  // a sweep of a few steps
            const int x = pos(b), y = pos(b);
            const int vx = (int8_t)in.byte(), vy = (int8_t)in.byte();
            const int steps = in.byte() % 40;
            const uint32_t hits = in.byte() & 7u;
            int wk = -1, wid = -1;
            // A step of (0, 0) tests k = 0 only, whatever steps says.
            const int last = vx == 0 && vy == 0 ? 0 : steps;
            for (int k = 0; k <= last && wk < 0; ++k)
                for (size_t i = 0; i < model.size(); ++i)
                    if (model[i].alive && (model[i].layers & hits) &&
                        collide(m, x + (int64_t)k * vx, y + (int64_t)k * vy, model[i].m,
                                model[i].x, model[i].y)) {
                        // The lowest id wins among sprites touched at the same step, and setting
                        // wk ends the outer loop.
                        wk = k, wid = (int)i;
                        break;
                    }
            int k = -1, id = -1;
            const int found = kox_world_sweep(w, m, x, y, vx, vy, steps, hits, &k, &id);
            if (found != (wk >= 0) || (found && (k != wk || id != wid)))
                fail("kox_world_sweep's step", found ? k : -1, wk);
            break;
        }
        default: {  // every pair
            std::vector<KOX_PAIR> want;
            for (size_t i = 0; i < model.size(); ++i)
                for (size_t j = i + 1; j < model.size(); ++j) {
                    const Sprite &p = model[i], &q = model[j];
                    // Two static sprites are not reported as a pair; otherwise a match of layers
                    // and hits in either direction is enough.
                    if (p.alive && q.alive && !(p.is_static && q.is_static) &&
                        ((p.layers & q.hits) || (q.layers & p.hits)) &&
                        collide(p.m, p.x, p.y, q.m, q.x, q.y))
                        want.push_back(KOX_PAIR{(int)i, (int)j, nullptr, nullptr});
                }
            // Half the capacity checks a truncated answer: with 5 pairs wanted, cap is 2, the
            // count must still be 5, and the first 2 pairs are compared.
            const size_t cap = op & 8 ? want.size() : want.size() / 2;
            std::vector<KOX_PAIR> got(cap + 1);
            const size_t n = kox_world_pairs(w, got.data(), cap);
            if (n != want.size())
                fail("kox_world_pairs' count", (long long)n, (long long)want.size());
            // Pairs must come sorted by a, then b. A mismatch prints both ids as one number, so 3
            // and 12 show as 300012.
            for (size_t i = 0; i < cap; ++i)
                if (got[i].a != want[i].a || got[i].b != want[i].b)
                    fail("kox_world_pairs' pair", got[i].a * 100000LL + got[i].b,
                         want[i].a * 100000LL + want[i].b);
        }
        }
    }
    // The world borrows the masks, so it is freed before the vector that owns them goes out of
    // scope.
    kox_world_free(w);
    return 0;
}
