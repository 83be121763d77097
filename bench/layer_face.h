// The C++ face's overlap_point as a game calls it, compiled in the file that
// includes this at that file's optimisation level (bench_layer_o2.cpp and
// bench_layer_o3.cpp), so that the inlined wrapper is timed as -O2 and -O3
// callers build it.  KOBENCH_FACE names the level.
#include "bench.h"
#include "kolumet42.hpp"

namespace kobench {

#define KOBENCH_FACE_JOIN2(a, b) a##b
#define KOBENCH_FACE_JOIN(a, b) KOBENCH_FACE_JOIN2(a, b)

Body KOBENCH_FACE_JOIN(face_point_, KOBENCH_FACE)(const kolumet::mask *a, const kolumet::mask *b,
                                                  int x2, int y2) {
    return [=](benchmark::State &s) {
        loop(s, x2, y2, [=](int x1, int y1, int px, int py) {
            return kolumet::overlap_point(*a, *b, x1, y1, px, py);
        });
    };
}

}  // namespace kobench
