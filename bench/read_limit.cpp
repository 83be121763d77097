// The read limit, built twice: as part of the benchmark with SSE2, which
// every x86-64 CPU has, and once more with -mavx2 (bench/CMakeLists.txt),
// which runs only where have_avx2() says the CPU has it.
#include "read_limit.h"

#if defined(__AVX2__)
#define KOLUMET_BENCH_ISA(name) name##_avx2
#else
#define KOLUMET_BENCH_ISA(name) name##_sse2
#endif

namespace baseline {

uint64_t KOLUMET_BENCH_ISA(read_limit_mask)(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                            int y1, int x2, int y2) {
    return flat_mask(m1, m2, x1, y1, x2, y2);
}

uint64_t KOLUMET_BENCH_ISA(read_limit_bitmap)(BITMAP *a, BITMAP *b, int x1, int y1, int x2,
                                              int y2) {
    return flat_bitmap(a, b, x1, y1, x2, y2);
}

uint64_t KOLUMET_BENCH_ISA(narrow_limit_mask)(const LUMET_MASK *m1, const LUMET_MASK *m2, int x1,
                                              int y1, int x2, int y2) {
    return narrow_mask(m1, m2, x1, y1, x2, y2);
}

uint64_t KOLUMET_BENCH_ISA(narrow_limit_bitmap)(BITMAP *a, BITMAP *b, int x1, int y1, int x2,
                                                int y2) {
    return narrow_bitmap(a, b, x1, y1, x2, y2);
}

uint64_t KOLUMET_BENCH_ISA(or_bytes)(const unsigned char *p, size_t n) {
    return flat_bytes(p, n);
}

}  // namespace baseline
