// The library's own cases: every collision test against its baselines
// (baselines.h, stripe.h, read_limit.h), and the targets it is held to.
#include <stdio.h>
#include <string.h>

#include <tuple>

#include <string>
#include <vector>

#include "baselines.h"
#include "bench.h"
#include "core.h"
#include "mask_build.h"
#include "stripe.h"

namespace {

using namespace kobench;
using kolumet::core::Isa;

// Each kernel this CPU runs, timed through the core's entry that takes the
// kernel, beside the exported function, which picks one itself.
struct Kernel {
    Isa isa;
    // Doubles as the variant name in the table, so the targets that mask_full_case sets on "avx2"
    // and "sse2" have to match these strings exactly.
    const char *name;
};
// Lists the kernels from widest to plainest, keeping just those isa_available accepts. Callers run
// each listed kernel at once through expect_same, before any timing, so one the CPU lacks must not
// get in.
std::vector<Kernel> kernels() {
    std::vector<Kernel> k;
    for (const Kernel &c : {Kernel{Isa::avx2, "avx2"}, Kernel{Isa::sse2, "sse2"},
                            Kernel{Isa::plain, "plain"}})
        if (kolumet::core::isa_available(c.isa))
            k.push_back(c);
    return k;
}

// Each case's answer, checked once before timing: a baseline that answers
// differently would be timing other work.
void expect_same(const char *what, const std::string &c, int library, int other) {
    // c ends in '/', so c and what print together as one variant name, such as
    // mask_full/64x64@13,7/stripe.
    if (library != other) {
        fprintf(stderr, "%s%s answers %d, the library %d\n", c.c_str(), what, other, library);
        abort();
    }
}

// ---------------------------------------------------------------- masks

void mask_scan_case(const std::string &c, Pair *p) {
    // The bodies registered below run after this function has returned. They hold raw pointers
    // copied by value, so the sprites and masks of p and the two stripe copies must outlive every
    // benchmark; keep and the plain new see to that.
    LUMET_MASK *a = p->ma.get(), *b = p->mb.get();
    const auto *sa = new baseline::StripeMask(baseline::to_stripes(a));  // live for the run
    const auto *sb = new baseline::StripeMask(baseline::to_stripes(b));
    // The exported function's answer is the reference, taken at the positions that loop passes
    // later. read_limit is not compared, because it returns the OR of what it read and not a 0 or
    // 1.
    const int answer = ko_check_ppmask_collision(a, b, 0, 0, p->x2, p->y2);
    expect_same("stripe", c, answer, baseline::stripe_mask(sa, sb, 0, 0, p->x2, p->y2));
    expect_same("literal", c, answer, baseline::literal_mask(a, b, 0, 0, p->x2, p->y2));

    add_subject(c, "library", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_ppmask_collision(a, b, x1, y1, x2, y2);
        });
    });
    for (const Kernel &k : kernels()) {
        expect_same(k.name, c, answer,
                    kolumet::core::check_ppmask_collision(a, b, 0, 0, p->x2, p->y2, k.isa));
        // [=] copies the Kernel that k refers to, not the reference. That matters because the
        // vector returned by kernels() is gone once this loop ends, long before the body runs.
        add_subject(c, k.name, [=](benchmark::State &s) {
            loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
                return kolumet::core::check_ppmask_collision(a, b, x1, y1, x2, y2, k.isa);
            });
        });
    }
    // The CPU check is made here, once, so the timed body pays for a call through a pointer but
    // not for choosing between SSE2 and AVX2.
    const baseline::MaskLimit limit = baseline::read_limit_mask();
    add_baseline(c, "read_limit", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2,
             [=](int x1, int y1, int x2, int y2) { return limit(a, b, x1, y1, x2, y2); });
    });
    add_baseline(c, "stripe", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::stripe_mask(sa, sb, x1, y1, x2, y2);
        });
    });
    add_baseline(c, "literal", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::literal_mask(a, b, x1, y1, x2, y2);
        });
    });
    add_baseline(c, "naive", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::naive_mask(a, b, x1, y1, x2, y2);
        });
    });
}

// Full scans: sprite 1 solid, sprite 2 empty, so no pair collides and the
// whole overlap is read.  read_cap is the target against the read limit.
void mask_full_case(int w, int h, int x2, int y2, double read_cap, bool vs_stripe) {
    const std::string c = "mask_full/" + shape_label(w, h, x2, y2) + "/";
    mask_scan_case(c, keep(solid(8, w, h), kotest::make_bitmap(8, w, h), x2, y2));
    // A limit of 1.0 means the library may take no longer than the stripe layout. With vs_stripe
    // false the stripe variant is still timed and shown, but nothing is held to it.
    if (vs_stripe)
        add_target(c, {"library", "stripe", 1.0});
    // Without an overlap both only test the rectangles: no read to compare.
    if (w > x2 && h > y2) {
        // Among the registered cases the condition above fails for one only: 16x16 at (17, 9),
        // where 16 > 17 is false. Its stripe target still stands.
        add_target(c, {"avx2", "read_limit", read_cap});
        // read_limit uses AVX2 wherever the CPU has it, so there the sse2 kernel is measured
        // against reads twice as wide as its own. It gets the fixed cap 1.8 instead of read_cap.
        add_target(c, {"sse2", "read_limit", 1.8});
    }
}

void register_masks() {
    const int sizes[] = {16, 32, 48, 64, 100, 128, 256, 512, 1024};
    const struct {
        // At x = 0 the words of both masks line up. 13, 3 and 17 are not multiples of 32, so those
        // cases make a test shift one mask's words against the other's.
        int x, y;
    } offsets[] = {{0, 0}, {13, 7}, {3, 5}, {17, 9}};
    // The sizes 16, 32 and 48 get the looser cap of 1.3 against the read limit; from 64 up it is
    // 1.2.
    for (int size : sizes)
        for (const auto &o : offsets)
            mask_full_case(size, size, o.x, o.y, size >= 64 ? 1.2 : 1.3, true);
    // Sizes between those, whose rows take 3, 5, 7 or 10 words: a row no
    // longer fills whole vectors (the periodic walk).
    for (int size : {80, 96, 160, 224, 300})
        for (const auto &o : offsets)
            mask_full_case(size, size, o.x, o.y, 1.2, true);
    // Sprites of two sizes, sprite 1 solid and sprite 2 empty: the rows of
    // the window lie at a different stride in each mask.  Shown against the
    // baselines, held to no target.
    const struct {
        int size1, size2;
    } mixed[] = {{32, 64}, {32, 100}, {64, 128}, {48, 200}, {100, 32}, {200, 64}};
    for (const auto &m : mixed)
        for (const auto &o : offsets) {
            // The shape after "_on_" is that of sprite 2 alone. In 32_on_64x64@13,7 the window is
            // 32 - 13 = 19 pixels wide and 32 - 7 = 25 rows high.
            const std::string c = "mask_mixed/" + std::to_string(m.size1) + "_on_" +
                                  shape_label(m.size2, m.size2, o.x, o.y) + "/";
            mask_scan_case(c, keep(solid(8, m.size1, m.size1),
                                   kotest::make_bitmap(8, m.size2, m.size2), o.x, o.y));
        }
    // The two extremes of shape: at (7, 3) the first window is 633 pixels by 29 rows, the next one
    // 25 pixels by 637 rows.
    mask_full_case(640, 32, 7, 3, 1.3, false);
    mask_full_case(32, 640, 7, 3, 1.3, false);

    // Early hits: half the pixels set, so the first words usually collide.
    for (int size : {32, 256})
        for (const auto &o : {offsets[0], offsets[1]}) {
            // Two pixels that meet are both set with a chance of 1/4, so 32 such pairs all miss
            // with a chance of 0.75^32, about 1 in 10,000.
            const std::string c = "mask_early/" + shape_label(size, size, o.x, o.y) + "/";
            mask_scan_case(c, keep(random_sprite(8, size, size, 0.5, 11),
                                   random_sprite(8, size, size, 0.5, 12), o.x, o.y));
            // The yardstick is literal because it too returns at its first hit. read_limit goes
            // through the whole overlap and would say nothing about an early exit.
            add_target(c, {"library", "literal", 1.2});
        }

    // A sparse miss: 0.5% of each sprite set, and every pixel of sprite 2
    // that would meet one of sprite 1 cleared, so the whole overlap is read.
    {
        const int size = 256, x2 = 3, y2 = 5;
        Bitmap a = random_sprite(8, size, size, 0.005, 31);
        Bitmap b = random_sprite(8, size, size, 0.005, 32);
        // Pixel (x, y) of sprite 2 lies over pixel (x + 3, y + 5) of sprite 1, so the loops stop
        // at 251 rows and 253 columns. Pixels of sprite 2 beyond that meet nothing and stay set.
        for (int y = 0; y + y2 < size; ++y)
            for (int x = 0; x + x2 < size; ++x)
                if (getpixel(a.get(), x + x2, y + y2) != 0)
                    putpixel(b.get(), x, y, 0);
        const std::string c = "mask_sparse/" + shape_label(size, size, x2, y2) + "/";
        // The clearing has to come first, since the masks of the pair must show the cleared
        // pixels. Both bitmaps are moved away here and must not be used afterwards.
        mask_scan_case(c, keep(std::move(a), std::move(b), x2, y2));
    }
}

// ---------------------------------------------------------------- bitmaps

void bitmap_full_case(int size, int x2, int y2, int depth) {
    const std::string c =
        "bitmap_full/" + shape_label(size, size, x2, y2) + "/depth" + std::to_string(depth) + "/";
    // Sprite 1 is the solid one on purpose: literal and naive test its pixel first, and as that
    // test passes everywhere they must go on to read sprite 2 as well. With the sprites swapped
    // they would skip half of the reads.
    Pair *p = keep(solid(depth, size, size), kotest::make_bitmap(depth, size, size), x2, y2);
    BITMAP *a = p->a.get(), *b = p->b.get();
    const int answer = ko_check_pp_collision(a, b, 0, 0, x2, y2);
    expect_same("literal", c, answer, baseline::literal_bitmap(a, b, 0, 0, x2, y2));
    // The read limit steps down the rows by one fixed pitch. On a bitmap with uneven rows it would
    // read bytes outside the window, so the run stops before it is ever called.
    if (!baseline::rows_evenly_spaced(a) || !baseline::rows_evenly_spaced(b))
        abort();
    add_subject(c, "library", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_pp_collision(a, b, x1, y1, x2, y2);
        });
    });
    for (const Kernel &k : kernels()) {
        expect_same(k.name, c, answer,
                    kolumet::core::check_pp_collision(a, b, 0, 0, x2, y2, k.isa));
        add_subject(c, k.name, [=](benchmark::State &s) {
            loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
                return kolumet::core::check_pp_collision(a, b, x1, y1, x2, y2, k.isa);
            });
        });
    }
    const baseline::BitmapLimit limit = baseline::read_limit_bitmap();
    add_baseline(c, "read_limit", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2,
             [=](int x1, int y1, int x2, int y2) { return limit(a, b, x1, y1, x2, y2); });
    });
    add_baseline(c, "literal", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::literal_bitmap(a, b, x1, y1, x2, y2);
        });
    });
    add_baseline(c, "naive", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::naive_bitmap(a, b, x1, y1, x2, y2);
        });
    });
    // A 24-bit pixel takes three bytes, so neither a 16-byte nor a 32-byte vector holds a whole
    // number of them; that depth is allowed 2.5 times the read limit.
    add_target(c, {"library", "read_limit", depth == 24 ? 2.5 : 1.2});
}

void register_bitmaps() {
    for (int depth : kotest::kDepths) {
        bitmap_full_case(64, 13, 7, depth);
        bitmap_full_case(256, 3, 5, depth);
    }
}

// ---------------------------------------------------------------- read limit

// The read limit against a memcpy of as many bytes from one buffer into
// another: both should run at the speed of the cache they read from.
void read_check_case(const std::string &what, size_t bytes, Body limit) {
    const std::string c = "read_check/" + what + "/";
    // Here the read limit is the subject, though elsewhere it is a baseline: the summary divides
    // subjects by baselines, and this case asks how the limit itself compares.
    add_subject(c, "read_limit", std::move(limit));
    add_baseline(c, "memcpy", [=](benchmark::State &s) {
        // The buffers are allocated and filled before the loop, so neither cost is timed.
        std::vector<unsigned char> from(bytes, 1), to(bytes);
        for (auto _ : s) {
            benchmark::DoNotOptimize(from.data());
            memcpy(to.data(), from.data(), bytes);
            benchmark::ClobberMemory();
        }
    });
    // One pass over a single buffer of as many bytes, without the window arithmetic or the second
    // sprite that read_limit has to deal with.
    add_baseline(c, "flat", [=](benchmark::State &s) {
        std::vector<unsigned char> from(bytes, 1);
        const auto flat = baseline::have_avx2() ? baseline::or_bytes_avx2 : baseline::or_bytes_sse2;
        for (auto _ : s) {
            benchmark::DoNotOptimize(from.data());
            const uint64_t r = flat(from.data(), bytes);
            benchmark::DoNotOptimize(r);
        }
    });
}

void register_read_checks() {
    // The first element has to spell out std::tuple, since the bare braces after it take their
    // type from it. The byte counts run from 4 * 57 * (2 + 2) = 912 for size 64 to 4 * 1015 * (32
    // + 32) = 259,840 for size 1024.
    for (const auto &[size, x2, y2] : {std::tuple{64, 13, 7}, {256, 3, 5}, {1024, 17, 9}}) {
        Pair *p = keep(solid(8, size, size), kotest::make_bitmap(8, size, size), x2, y2);
        LUMET_MASK *a = p->ma.get(), *b = p->mb.get();
        const baseline::MaskLimit limit = baseline::read_limit_mask();
        read_check_case("mask/" + shape_label(size, size, x2, y2),
                        baseline::mask_limit_bytes(a, b, x2, y2), [=](benchmark::State &s) {
                            // The positions are read through p because a C++17 lambda cannot
                            // capture the structured bindings x2 and y2.
                            loop(s, p->x2, p->y2, [=](int x1, int y1, int x, int y) {
                                return limit(a, b, x1, y1, x, y);
                            });
                        });
    }
    // These windows come to 2 * 57 * 51 = 5,814 bytes at depth 8 and 2 * 251 * 253 * 4 = 508,024
    // bytes at depth 32.
    for (const auto &[size, x2, y2, depth] : {std::tuple{64, 13, 7, 8}, {256, 3, 5, 32}}) {
        Pair *p = keep(solid(depth, size, size), kotest::make_bitmap(depth, size, size), x2, y2);
        BITMAP *a = p->a.get(), *b = p->b.get();
        const baseline::BitmapLimit limit = baseline::read_limit_bitmap();
        read_check_case("bitmap/" + shape_label(size, size, x2, y2) + "/depth" +
                            std::to_string(depth),
                        baseline::bitmap_limit_bytes(a, b, x2, y2), [=](benchmark::State &s) {
                            loop(s, p->x2, p->y2, [=](int x1, int y1, int x, int y) {
                                return limit(a, b, x1, y1, x, y);
                            });
                        });
    }
}

// ---------------------------------------------------------------- building

void register_building() {
    for (int depth : kotest::kDepths) {
        const std::string c = "mask_build/256x256/depth" + std::to_string(depth) + "/";
        Bitmap *bmp = new Bitmap(random_sprite(depth, 256, 256, 0.5, 41));  // live for the run
        BITMAP *b = bmp->get();
        add_subject(c, "library", [=](benchmark::State &s) {
            for (auto _ : s) {
                // Creating and destroying are timed together, so the library's figure includes the
                // allocation, and no iteration leaves a mask behind.
                LUMET_MASK *m = ko_create_lumet_mask(b);
                benchmark::DoNotOptimize(m);
                ko_destroy_lumet_mask(m);
            }
        });
        for (const Kernel &k : kernels())
            add_subject(c, k.name, [=](benchmark::State &s) {
                for (auto _ : s) {
                    LUMET_MASK *m = kolumet::core::create_lumet_mask(b, k.isa);
                    benchmark::DoNotOptimize(m);
                    kolumet::core::destroy_lumet_mask(m);
                }
            });
        add_baseline(c, "getpixel_loop", [=](benchmark::State &s) {
            for (auto _ : s) {
                const int clear = bitmap_mask_color(b);
                // The count exists to keep the 65,536 getpixel calls of each pass from being
                // dropped. This loop stores no mask, so it does less than the library does.
                int n = 0;
                for (int y = 0; y < b->h; ++y)
                    for (int x = 0; x < b->w; ++x)
                        n += getpixel(b, x, y) != clear;
                benchmark::DoNotOptimize(n);
            }
        });
        // The library must build a mask in a fiftieth of the loop's time: if the loop takes 200
        // us, the mask has to be done in 4 us.
        add_target(c, {"library", "getpixel_loop", 1.0 / 50});
    }
}

// ---------------------------------------------------------------- amounts

void mask_amount_case(const std::string &label, Pair *p, int vx, int vy) {
    // The step must not be (0, 0) for a pair that collides: naive and literal stop pushing only
    // once the sprites are apart.
    const std::string c = "mask_amount/" + label + "/";
    LUMET_MASK *a = p->ma.get(), *b = p->mb.get();
    const int k = ko_check_ppmask_collision_amount(a, b, 0, 0, p->x2, p->y2, vx, vy);
    expect_same("literal", c, k, baseline::literal_mask_amount(a, b, 0, 0, p->x2, p->y2, vx, vy));
    // The k + 1 stands for the tests naive makes: with k = 5 it gets five hits and then the miss
    // that ends it. The target below therefore holds the whole push-out to the time of six single
    // tests.
    set_k(c, k);
    add_subject(c, "library", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_ppmask_collision_amount(a, b, x1, y1, x2, y2, vx, vy);
        });
    });
    add_baseline(c, "overlap_test", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_ppmask_collision(a, b, x1, y1, x2, y2);
        });
    });
    add_baseline(c, "naive", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            // Capturing by reference is fine here, as naive_amount is done with the lambda before
            // it returns. x and y are the pushed position of sprite 1, while sprite 2 stays at
            // (x2, y2).
            return baseline::naive_amount(
                [&](int x, int y) { return baseline::naive_mask(a, b, x, y, x2, y2); }, x1, y1,
                vx, vy);
        });
    });
    add_baseline(c, "literal", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::literal_mask_amount(a, b, x1, y1, x2, y2, vx, vy);
        });
    });
    add_target(c, {"library", "overlap_test", 1.0});
}

void bitmap_amount_case(const std::string &label, Pair *p, int vx, int vy) {
    const std::string c = "bitmap_amount/" + label + "/";
    BITMAP *a = p->a.get(), *b = p->b.get();
    set_k(c, ko_check_pp_collision_amount(a, b, 0, 0, p->x2, p->y2, vx, vy));
    add_subject(c, "library", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_pp_collision_amount(a, b, x1, y1, x2, y2, vx, vy);
        });
    });
    add_baseline(c, "overlap_test", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return ko_check_pp_collision(a, b, x1, y1, x2, y2);
        });
    });
    add_baseline(c, "naive", [=](benchmark::State &s) {
        loop(s, p->x2, p->y2, [=](int x1, int y1, int x2, int y2) {
            return baseline::naive_amount(
                [&](int x, int y) { return baseline::naive_bitmap(a, b, x, y, x2, y2); }, x1, y1,
                vx, vy);
        });
    });
    add_target(c, {"library", "overlap_test", 1.0});
}

// Two discs overlapping by half, and sparse sprites whose passes keep
// finding new collisions.
void register_amounts() {
    const struct {
        // For the discs at (32, 0) the bounding boxes part after at most 96 pushes of (1, 0), 32
        // of (3, 2) or 5 of (-7, 0): after five, sprite 1 ends at -35 + 64 = 29, left of 32.
        int vx, vy;
    } steps[] = {{1, 0}, {3, 2}, {-7, 0}};
    for (const auto &st : steps) {
        const std::string label =
            "disc64/step" + std::to_string(st.vx) + "," + std::to_string(st.vy);
        mask_amount_case(label, keep(disc(8, 64), disc(8, 64), 32, 0), st.vx, st.vy);
        bitmap_amount_case(label, keep(disc(32, 64), disc(32, 64), 32, 0), st.vx, st.vy);
    }
    for (const auto &st : {steps[0], steps[1]}) {
        const std::string label =
            "sparse128/step" + std::to_string(st.vx) + "," + std::to_string(st.vy);
        // At a density of 0.03 the full overlap has about 128 * 128 * 0.03 * 0.03, or 15,
        // colliding pixels, few enough that a push often clears one hit and runs into another.
        mask_amount_case(
            label, keep(random_sprite(8, 128, 128, 0.03, 21), random_sprite(8, 128, 128, 0.03, 22), 0, 0),
            st.vx, st.vy);
        bitmap_amount_case(
            label, keep(random_sprite(32, 128, 128, 0.03, 21), random_sprite(32, 128, 128, 0.03, 22), 0, 0),
            st.vx, st.vy);
    }
}

// Cases appear in the order of their first variant, so the order of these calls is the order of
// the groups.
void register_all() {
    register_masks();
    register_bitmaps();
    register_building();
    register_amounts();
    register_read_checks();
}

// Defines a static object that hands register_all over during start-up, so nothing calls it by
// name. The object's name contains the line number, which lets a file use the macro more than once
// on separate lines.
KOBENCH_CASES(register_all);

}  // namespace
