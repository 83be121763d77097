// The turned and stretched masks' row kernels against each other: every
// kernel this CPU runs sets the same bits as the plain one, for spans of any
// length at any bit offset, and writes nothing past the span's last word.
#include <stdint.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core.h"
#include "dispatch.h"

namespace {

using kolumet::core::Isa;
namespace kernels = kolumet::core::kernels;

// The plain kernel's output is the expected value, so this proves agreement between kernels, not
// that the plain one is right.
TEST(TurnKernels, EveryKernelReadsTheSamePixels) {
    const unsigned seed = 2310;
    std::mt19937 rng(seed);
    // 131 pixels take 5 words a row, and the 29 spare bits of each row's last word are random too,
    // so a kernel reading past column 130 can show up as a difference.
    const int w = 131, h = 77, stride = (w + 31) / 32;
    std::vector<uint32_t> src(static_cast<size_t>(stride) * h);
    for (uint32_t &v : src)
        v = static_cast<uint32_t>(rng());
    for (int trial = 0; trial < 4000; ++trial) {
        // One trial in four is at most 8 pixels long, which keeps very short spans frequent.
        const int n = 1 + static_cast<int>(rng() % (trial % 4 == 0 ? 8 : 200));
        const int col = static_cast<int>(rng() % 70);
        // A start and an end inside the source, and the step between them.
        const auto inside = [&](int size) {
            return static_cast<int64_t>(rng() % (static_cast<uint32_t>(size) << 16));
        };
        const int64_t x0 = inside(w), y0 = inside(h), x1 = inside(w), y1 = inside(h);
        // The last of n pixels lies n - 1 steps after the first; a single pixel uses 1 to avoid
        // dividing by zero.
        const int64_t steps = n > 1 ? n - 1 : 1;
        kernels::TurnSpan s;
        s.src = src.data();
        s.stride = stride;
        s.col = col;
        s.n = n;
        s.sx = static_cast<uint32_t>(x0);
        s.sy = static_cast<uint32_t>(y0);
        // Division truncates toward zero, so the walk never passes x1. A negative step wraps as
        // unsigned: from 5 to 2 in 3 steps is 0xFFFF0000, and adding that to 5 << 16 gives 4 << 16
        // modulo 2^32.
        s.dx = static_cast<uint32_t>((x1 - x0) / steps);
        s.dy = static_cast<uint32_t>((y1 - y0) / steps);
        const int words = (col + n + 31) / 32;
        std::vector<uint32_t> want(static_cast<size_t>(words) + 2, 0);
        // The guard sits just past the last word the span may touch: col 69 with n 200 needs 9
        // words, so it is word 9.
        want[static_cast<size_t>(words)] = 0xDEADBEEFu;
        s.out = want.data();
        kernels::turn_span_plain(s);
        for (Isa isa : {Isa::sse2, Isa::avx2}) {
            if (!kolumet::core::isa_available(isa))
                continue;
            std::vector<uint32_t> got(static_cast<size_t>(words) + 2, 0);
            got[static_cast<size_t>(words)] = 0xDEADBEEFu;
            s.out = got.data();
            kolumet::core::turn_span(s, isa);
            ASSERT_EQ(got, want) << "seed " << seed << " trial " << trial << " isa "
                                 << static_cast<int>(isa) << " col " << col << " n " << n;
        }
    }
}

TEST(TurnKernels, EveryKernelPicksTheSameColumns) {
    const unsigned seed = 2312;
    std::mt19937 rng(seed);
    std::vector<uint32_t> src(7);
    for (int trial = 0; trial < 3000; ++trial) {
        for (uint32_t &v : src)
            v = static_cast<uint32_t>(rng());
        const int n = 1 + static_cast<int>(rng() % (trial % 4 == 0 ? 9 : 300));
        std::vector<int32_t> col(static_cast<size_t>(n));
        // Columns run from 0 to 223, unsorted and with repeats, so no kernel can rely on rising
        // order.
        for (int32_t &c : col)
            c = static_cast<int32_t>(rng() % (32 * src.size()));
        const int words = (n + 31) / 32;
        // Every word starts non-zero, so one that only the plain kernel writes shows up as a
        // difference; the extra last word is the guard.
        std::vector<uint32_t> want(static_cast<size_t>(words) + 1, 0xDEADBEEFu);
        kernels::pick_row_plain(kernels::PickRow{src.data(), col.data(), n, want.data()});
        for (Isa isa : {Isa::sse2, Isa::avx2}) {
            if (!kolumet::core::isa_available(isa))
                continue;
            std::vector<uint32_t> got(static_cast<size_t>(words) + 1, 0xDEADBEEFu);
            kolumet::core::pick_row(kernels::PickRow{src.data(), col.data(), n, got.data()}, isa);
            ASSERT_EQ(got, want) << "seed " << seed << " trial " << trial << " isa "
                                 << static_cast<int>(isa) << " n " << n;
        }
    }
}

}  // namespace
