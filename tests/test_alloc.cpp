// The mask builder under allocation failure.  This binary links the core
// statically with malloc, calloc and free wrapped (-Wl,--wrap=...), so every
// allocation the builder makes comes here first and can be refused.  Both
// malloc and calloc are wrapped because the compiler may fuse a malloc and
// the memset that clears it into one calloc.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "core.h"
#include "kolumet42x.h"
#include "support.h"

namespace {

// Bookkeeping for the calls made while a test has armed the wrapper.
struct Heap {
    bool armed = false;
    int calls = 0;
    int fail_call = -1;           // index of the call to refuse, or -1
    size_t refuse_above = SIZE_MAX;
    size_t sizes[8] = {};
    int live = 0;                 // blocks handed out and not yet freed
    void *given[8] = {};
};
Heap heap;

}  // namespace

extern "C" {
void *__real_malloc(size_t n);
void *__real_calloc(size_t n, size_t size);
void __real_free(void *p);

namespace {
void *armed_alloc(size_t n, void *(*alloc)(size_t, size_t), size_t count, size_t size) {
    const int call = heap.calls++;
    if (call < 8)
        heap.sizes[call] = n;
    if (call == heap.fail_call || n > heap.refuse_above)
        return nullptr;
    void *p = alloc(count, size);
    if (p && call < 8) {
        heap.given[call] = p;
        ++heap.live;
    }
    return p;
}
void *plain_malloc(size_t n, size_t) { return __real_malloc(n); }
}  // namespace

void *__wrap_malloc(size_t n) {
    return heap.armed ? armed_alloc(n, plain_malloc, n, 0) : __real_malloc(n);
}

void *__wrap_calloc(size_t count, size_t size) {
    if (!heap.armed)
        return __real_calloc(count, size);
    // The builder's sizes are checked before they reach the heap.
    return armed_alloc(count * size, __real_calloc, count, size);
}

void __wrap_free(void *p) {
    if (heap.armed && p)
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

LUMET_MASK *build_armed(BITMAP *b, int fail_call, size_t refuse_above = SIZE_MAX) {
    heap = Heap{};
    heap.fail_call = fail_call;
    heap.refuse_above = refuse_above;
    heap.armed = true;
    LUMET_MASK *m = core::create_lumet_mask(b);
    heap.armed = false;
    return m;
}

TEST(MaskAllocation, ExactlyTwoAllocationsOfTheRightSizes) {
    kotest::Bitmap b = kotest::make_bitmap(8, 65, 7);
    LUMET_MASK *m = build_armed(b.get(), -1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(heap.calls, 2);
    EXPECT_EQ(heap.sizes[0], sizeof(LUMET_MASK) + 7 * sizeof(uint32_t *));
    EXPECT_EQ(heap.sizes[1], 3 * 7 * sizeof(uint32_t));
    EXPECT_EQ(heap.live, 2);
    heap.armed = true;
    core::destroy_lumet_mask(m);
    heap.armed = false;
    EXPECT_EQ(heap.live, 0);
}

TEST(MaskAllocation, HeaderFailureGivesNull) {
    kotest::Bitmap b = kotest::make_bitmap(16, 40, 9);
    EXPECT_EQ(build_armed(b.get(), 0), nullptr);
    EXPECT_EQ(heap.calls, 1);
    EXPECT_EQ(heap.live, 0);
}

TEST(MaskAllocation, BlockFailureFreesTheHeader) {
    kotest::Bitmap b = kotest::make_bitmap(32, 40, 9);
    EXPECT_EQ(build_armed(b.get(), 1), nullptr);
    EXPECT_EQ(heap.calls, 2);
    EXPECT_EQ(heap.live, 0);
}

// A bitmap reporting sizes Allegro would never allocate: the sizes asked for
// are the exact ones (no int overflow), and a heap that refuses them gives
// null with nothing left allocated.
TEST(MaskAllocation, HugeSizesAreComputedExactlyAndRefusedCleanly) {
    kotest::Bitmap b = kotest::make_bitmap(8, 1, 1);
    const int saved_w = b->w, saved_h = b->h;
    const size_t limit = size_t{1} << 24;

    b->w = INT_MAX;
    b->h = INT_MAX;
    EXPECT_EQ(build_armed(b.get(), -1, limit), nullptr);
    EXPECT_EQ(heap.calls, 1);
    EXPECT_EQ(heap.sizes[0], sizeof(LUMET_MASK) + size_t{INT_MAX} * sizeof(uint32_t *));
    EXPECT_EQ(heap.live, 0);

    b->w = INT_MAX;
    b->h = 3;
    EXPECT_EQ(build_armed(b.get(), -1, limit), nullptr);
    EXPECT_EQ(heap.calls, 2);
    EXPECT_EQ(heap.sizes[1], size_t{(INT_MAX / 32) + 1} * 3 * sizeof(uint32_t));
    EXPECT_EQ(heap.live, 0);

    b->w = saved_w;
    b->h = saved_h;
}

// The toolkit's new and copied masks: the same two allocations, and null
// with nothing left allocated when either is refused.
TEST(MaskAllocation, NewAndCopiedMasksGiveNullWhenAnAllocationIsRefused) {
    LUMET_MASK *src = kox_mask_new(65, 7);
    ASSERT_NE(src, nullptr);
    kox_mask_fill(src, 1);
    for (int copy = 0; copy < 2; ++copy)
        for (int fail : {-1, 0, 1}) {
            heap = Heap{};
            heap.fail_call = fail;
            heap.armed = true;
            LUMET_MASK *m = copy ? kox_mask_copy(src) : kox_mask_new(65, 7);
            heap.armed = false;
            EXPECT_EQ(heap.calls, fail == 0 ? 1 : 2) << "copy " << copy << ", refused " << fail;
            if (fail >= 0) {
                EXPECT_EQ(m, nullptr);
                EXPECT_EQ(heap.live, 0);
                continue;
            }
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(kox_mask_count(m), copy ? 65 * 7 : 0);
            heap.armed = true;
            core::destroy_lumet_mask(m);
            heap.armed = false;
            EXPECT_EQ(heap.live, 0);
        }
    core::destroy_lumet_mask(src);
}

TEST(MaskAllocation, NullBitmapAllocatesNothing) {
    EXPECT_EQ(build_armed(nullptr, -1), nullptr);
    EXPECT_EQ(heap.calls, 0);
}

}  // namespace
