/*
 * Moves 900 sprites through a wrapping field for 30 frames and finds the colliding pairs twice a
 * frame: through a collision world and by a plain loop over every pair. Each Body keeps the id the
 * world gave it, which leads from a reported pair back to its position and mask. Both searches see
 * positions truncated to int in the same way, so their lists can be compared entry by entry. The
 * positions and pairs left after the last frame are drawn and saved as a picture.
 */
#include "field.h"

#include <allegro.h>
#include <kolumet42x.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "picture.h"

namespace demo {
namespace {

constexpr int kWidth = 1600, kHeight = 1000;
constexpr uint32_t kRock = 1, kBullet = 2;

// Positions are doubles so that a bullet's fractional velocity adds up over the frames; they are
// cut to int only for tests and drawing. Rocks have a mask and look of their own, while all
// bullets share one of each.
struct Body {
    LUMET_MASK *m;
    BITMAP *look;
    double x, y, vx, vy;
    int id;
};

// A lumpy rock: a disc with bites out of its rim.
BITMAP *make_rock(std::mt19937 &rng, int size) {
    BITMAP *b = create_bitmap_ex(32, size, size);
    if (!b) return nullptr;
    // Filling with the mask colour makes everything outside the disc transparent, and the bites
    // below remove pixels with the same colour.
    clear_to_color(b, bitmap_mask_color(b));
    const int grey = 110 + (int)(rng() % 80);
    circlefill(b, size / 2, size / 2, size / 2 - 1, makecol32(grey, grey - 15, grey - 30));
    // Bite centres lie about size / 2 from the middle, on the rim. For size 45 a bite's radius is
    // 7 to 14.
    for (int k = 0; k < 5; ++k) {
        const double a = (rng() % 628) / 100.0;
        circlefill(b, size / 2 + (int)(cos(a) * size / 2), size / 2 + (int)(sin(a) * size / 2),
                   size / 6 + (int)(rng() % (size / 6 + 1)), bitmap_mask_color(b));
    }
    return b;
}

BITMAP *make_bullet() {
    BITMAP *b = create_bitmap_ex(32, 6, 6);
    if (!b) return nullptr;
    clear_to_color(b, bitmap_mask_color(b));
    circlefill(b, 3, 3, 2, makecol32(255, 240, 120));
    return b;
}

// The loop a game writes without a world: every pair's boxes, then pixels.
std::vector<KOX_PAIR> brute_pairs(const std::vector<Body> &all) {
    // Pairs come out ordered by i, then by j, with i < j; run_field compares them with the world's
    // list by position.
    std::vector<KOX_PAIR> out;
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
            const Body &a = all[i], &b = all[j];
            // The bullet bitmap is 6 wide and rocks are made 10 to 45 wide, so the width alone
            // tells them apart. A smaller rock would be taken for a bullet here.
            const bool rock_a = a.m->w > 6, rock_b = b.m->w > 6;
            if (!rock_a && !rock_b) continue;  // bullets pass each other
            const int ax = (int)a.x, ay = (int)a.y, bx = (int)b.x, by = (int)b.y;
            if (ko_check_bb_collision_mask(a.m, b.m, ax, ay, bx, by) &&
                ko_check_ppmask_collision(a.m, b.m, ax, ay, bx, by))
                out.push_back(KOX_PAIR{a.id, b.id, nullptr, nullptr});
        }
    return out;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int run_field(const std::string &out) {
    // The fixed seed repeats the same random sequence in each run.
    std::mt19937 rng(42);
    KOX_WORLD *world = kox_world_new(0);
    std::vector<BITMAP *> looks;
    std::vector<Body> bodies;
    BITMAP *bullet = make_bullet();
    LUMET_MASK *bullet_mask = bullet ? ko_create_lumet_mask(bullet) : nullptr;
    if (!world || !bullet_mask) {
        fprintf(stderr, "kolumet-demo: out of memory for the field\n");
        return 1;
    }
    for (int i = 0; i < 900; ++i) {
        Body b{};
        // Indexes 0, 3, 6 and so on become bullets: 300 of them, against 600 rocks.
        if (i % 3 == 0) {
            b.look = bullet, b.m = bullet_mask;
            const double a = (rng() % 628) / 100.0;
            b.vx = 6 * cos(a), b.vy = 6 * sin(a);
        } else {
            b.look = make_rock(rng, 10 + (int)(rng() % 36));
            b.m = b.look ? ko_create_lumet_mask(b.look) : nullptr;
            if (!b.m) return 1;
            looks.push_back(b.look);
            b.vx = (int)(rng() % 5) - 2, b.vy = (int)(rng() % 5) - 2;
        }
        b.x = rng() % kWidth, b.y = rng() % kHeight;
        const bool is_bullet = b.m == bullet_mask;
        // Rocks hit rocks and bullets; bullets hit rocks only.
        b.id = kox_world_add(world, b.m, (int)b.x, (int)b.y, is_bullet ? kBullet : kRock,
                             is_bullet ? kRock : kRock | kBullet, nullptr);
        bodies.push_back(b);
    }

    std::vector<KOX_PAIR> pairs(4096);
    double world_ms = 0, brute_ms = 0;
    int frames = 0, status = 0;
    size_t n = 0;
    for (; frames < 30; ++frames) {
        auto t0 = std::chrono::steady_clock::now();
        for (Body &b : bodies) {
            // Adding the field size first keeps fmod's argument positive, since no step is longer
            // than 6: x = 1 with vx = -6 gives 1595, not -5.
            b.x = fmod(b.x + b.vx + kWidth, kWidth), b.y = fmod(b.y + b.vy + kHeight, kHeight);
            kox_world_move(world, b.id, (int)b.x, (int)b.y);
        }
        n = kox_world_pairs(world, pairs.data(), pairs.size());
        world_ms += ms_since(t0);
        t0 = std::chrono::steady_clock::now();
        const std::vector<KOX_PAIR> brute = brute_pairs(bodies);
        brute_ms += ms_since(t0);
        // A count above the buffer's size fails here, before the loop reads any entry of pairs.
        bool same = brute.size() == n && n <= pairs.size();
        for (size_t i = 0; same && i < n; ++i)
            same = brute[i].a == pairs[i].a && brute[i].b == pairs[i].b;
        if (!same) {
            printf("frame %d: the world finds %zu pairs, the brute-force loop %zu\n", frames, n,
                   brute.size());
            status = 1;
        }
    }
    printf("An asteroid field of %zu rocks and bullets, %d frames: %zu colliding pairs in the "
           "last one\n",
           bodies.size(), frames, n);
    printf("A frame (move every sprite, find every pair): %.3f ms with the world, %.3f ms with "
           "the brute-force loop (%.0fx)\n",
           world_ms / frames, brute_ms / frames, brute_ms / world_ms);
    if (!status) printf("Both find the same pairs in every frame.\n");

    // The last frame: sprites, and each colliding pair marked by a red ring
    // about both and a line between them.
    BITMAP *canvas = create_bitmap_ex(32, kWidth, kHeight + 40);
    if (!canvas) return 1;
    clear_to_color(canvas, makecol32(8, 10, 24));
    for (const Body &b : bodies) draw_sprite(canvas, b.look, (int)b.x, (int)b.y + 40);
    const size_t shown = std::min(n, pairs.size());
    for (size_t i = 0; i < shown; ++i) {
        // The ids are used as indexes, which relies on the world numbering sprites from 0 in the
        // order they were added to bodies.
        const Body &a = bodies[pairs[i].a], &b = bodies[pairs[i].b];
        // The ring is centred on the sprite: corner plus half the mask's size, moved down by the
        // 40 rows kept for the title.
        const int ax = (int)a.x + a.m->w / 2, ay = (int)a.y + a.m->h / 2 + 40;
        const int bx = (int)b.x + b.m->w / 2, by = (int)b.y + b.m->h / 2 + 40;
        line(canvas, ax, ay, bx, by, makecol32(255, 60, 40));
        circle(canvas, ax, ay, a.m->w / 2 + 2, makecol32(255, 60, 40));
        circle(canvas, bx, by, b.m->w / 2 + 2, makecol32(255, 60, 40));
    }
    char title[160];
    snprintf(title, sizeof title, "kolumet42x world: %zu sprites, %zu colliding pairs (red)",
             bodies.size(), n);
    draw_text(canvas, 8, 8, title, makecol32(230, 230, 230), 2);
    std::string error;
    if (!save_png_atomically(canvas, out, error)) {
        fprintf(stderr, "kolumet-demo: %s\n", error.c_str());
        status = 1;
    } else {
        printf("Picture: %s\n", out.c_str());
    }
    destroy_bitmap(canvas);
    kox_world_free(world);
    // The bullets' mask is shared by 300 bodies, so it is skipped here and freed once below.
    for (const Body &b : bodies)
        if (b.m != bullet_mask) ko_destroy_lumet_mask(b.m);
    for (BITMAP *b : looks) destroy_bitmap(b);
    ko_destroy_lumet_mask(bullet_mask);
    destroy_bitmap(bullet);
    return status;
}

}  // namespace demo
