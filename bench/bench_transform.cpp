// Turned and stretched masks against Allegro drawing the same sprite, and
// the lookup in a set of turns:
//
//   rotated/...    kox_mask_rotated (and freeing its mask)   <= 0.5 x
//                  rotate_scaled_sprite of the 8-bit sprite into an 8-bit
//                  memory bitmap ("allegro"); "floor" is what a turned mask
//                  costs before it reads a pixel (two allocations, their
//                  release, a sine and a cosine), shown, held to nothing
//   stretched/...  kox_mask_stretched (and freeing it)       <= 0.5 x
//                  stretch_sprite, the same way
//   rotations_at/  kox_rotations_at, a lookup; shown against building the
//                  turn's mask afresh ("rotated"), held to no target
//
// Sprites of 16 to 256 px: a disc (a solid body in a clear frame, as game
// sprites are) and random pixels at half density (every read a coin toss),
// at a whole angle and at one that is not.
#include <math.h>

#include "bench.h"
#include "kolumet42x.h"

namespace {

using namespace kobench;

constexpr fixed kUnit = 0x10000;

struct Sprite {
    Bitmap bmp;
    Mask m;
};

Sprite *keep_sprite(Bitmap b) {
    static std::vector<std::unique_ptr<Sprite>> all;
    auto s = std::make_unique<Sprite>();
    s->m = kotest::make_mask(b.get());
    if (!s->m)
        abort();
    s->bmp = std::move(b);
    all.push_back(std::move(s));
    return all.back().get();
}

// A destination that holds the sprite at any angle and scale without
// clipping, alive for the whole run.
BITMAP *canvas(int w, int h, fixed scale) {
    static std::vector<Bitmap> all;
    const int side = static_cast<int>(ceil(sqrt(double(w) * w + double(h) * h) * scale / kUnit)) + 8;
    all.push_back(kotest::make_bitmap(8, side, side));
    return all.back().get();
}

void rotated_case(const std::string &label, Sprite *s, fixed angle, fixed scale) {
    const std::string c = "rotated/" + label + "/";
    BITMAP *dst = canvas(s->bmp->w, s->bmp->h, scale);
    const int x = dst->w / 2 - static_cast<int>((int64_t{s->bmp->w} * scale / kUnit) / 2);
    const int y = dst->h / 2 - static_cast<int>((int64_t{s->bmp->h} * scale / kUnit) / 2);
    add_subject(c, "library", [=](benchmark::State &st) {
        fixed a = angle;
        for (auto _ : st) {
            benchmark::DoNotOptimize(a);
            int dx, dy;
            LUMET_MASK *r = kox_mask_rotated(s->m.get(), a, scale, 0, &dx, &dy);
            benchmark::DoNotOptimize(r);
            ko_destroy_lumet_mask(r);
        }
    });
    add_baseline(c, "allegro", [=](benchmark::State &st) {
        fixed a = angle;
        for (auto _ : st) {
            benchmark::DoNotOptimize(a);
            rotate_scaled_sprite(dst, s->bmp.get(), x, y, a, scale);
            benchmark::ClobberMemory();
        }
    });
    // What any turned mask costs before a pixel is read: its two
    // allocations and their release, and Allegro's sine and cosine.  Shown,
    // held to nothing: it says how far below Allegro small sprites can go.
    add_baseline(c, "floor", [=](benchmark::State &st) {
        fixed a = angle;
        for (auto _ : st) {
            benchmark::DoNotOptimize(a);
            double sn = sin(a * (M_PI / 0x800000)), cs = cos(a * (M_PI / 0x800000));
            benchmark::DoNotOptimize(sn);
            benchmark::DoNotOptimize(cs);
            LUMET_MASK *r = kox_mask_stretched(s->m.get(), 1, 0);
            benchmark::DoNotOptimize(r);
            ko_destroy_lumet_mask(r);
        }
    });
    add_target(c, {"library", "allegro", 0.5});
}

void stretched_case(const std::string &label, Sprite *s, int w, int h) {
    const std::string c = "stretched/" + label + "/";
    static std::vector<Bitmap> all;
    all.push_back(kotest::make_bitmap(8, w, h));
    BITMAP *dst = all.back().get();
    add_subject(c, "library", [=](benchmark::State &st) {
        int tw = w;
        for (auto _ : st) {
            benchmark::DoNotOptimize(tw);
            LUMET_MASK *r = kox_mask_stretched(s->m.get(), tw, h);
            benchmark::DoNotOptimize(r);
            ko_destroy_lumet_mask(r);
        }
    });
    add_baseline(c, "allegro", [=](benchmark::State &st) {
        int tw = w;
        for (auto _ : st) {
            benchmark::DoNotOptimize(tw);
            stretch_sprite(dst, s->bmp.get(), 0, 0, tw, h);
            benchmark::ClobberMemory();
        }
    });
    add_target(c, {"library", "allegro", 0.5});
}

void rotations_case(const std::string &label, Sprite *s) {
    const std::string c = "rotations_at/" + label + "/";
    KOX_ROTATIONS *r = kox_rotations_new(s->m.get(), 64, kUnit, 0);  // kept for the run
    if (!r)
        abort();
    add_subject(c, "library", [=](benchmark::State &st) {
        fixed a = (37 << 16) + 0x4321;
        for (auto _ : st) {
            benchmark::DoNotOptimize(a);
            fixed used;
            int dx, dy;
            const LUMET_MASK *t = kox_rotations_at(r, a, &used, &dx, &dy);
            benchmark::DoNotOptimize(t);
            benchmark::DoNotOptimize(used);
            a += 0x12345;
        }
    });
    add_baseline(c, "rotated", [=](benchmark::State &st) {
        fixed a = 37 << 16;
        for (auto _ : st) {
            benchmark::DoNotOptimize(a);
            int dx, dy;
            LUMET_MASK *t = kox_mask_rotated(s->m.get(), a, kUnit, 0, &dx, &dy);
            benchmark::DoNotOptimize(t);
            ko_destroy_lumet_mask(t);
        }
    });
}

void register_transform() {
    static const int sizes[] = {16, 32, 64, 128, 256};
    for (int n : sizes) {
        const std::string size = std::to_string(n) + "x" + std::to_string(n);
        Sprite *shapes[] = {keep_sprite(disc(8, n)),
                            keep_sprite(random_sprite(8, n, n, 0.5, 1000u + n))};
        const char *names[] = {"disc", "random"};
        for (int k = 0; k < 2; ++k) {
            const std::string l = std::string(names[k]) + size;
            rotated_case(l + "/whole", shapes[k], 37 << 16, kUnit);
            rotated_case(l + "/fraction", shapes[k], (37 << 16) + 0x4321, kUnit);
            rotated_case(l + "/fraction_scale1.37", shapes[k], (37 << 16) + 0x4321, 0x15EB8);
            stretched_case(l + "/to2x", shapes[k], 2 * n, 2 * n);
            stretched_case(l + "/to3_4", shapes[k], 3 * n / 4, 3 * n / 4);
        }
        rotations_case("disc" + size, shapes[0]);
    }
}
KOBENCH_CASES(register_transform);

}  // namespace
