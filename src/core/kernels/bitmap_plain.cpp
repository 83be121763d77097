// The bitmap scan in plain C++, one loop per pixel width.  The row loop for
// whole bytes and words has no exit and no dependence between pixels, so
// the compiler runs it several pixels per step on its own.
#include <string.h>

#include "kernels.h"

namespace kolumet::core::kernels {
namespace {

template <class T>
bool row_collides(const unsigned char *r1, const unsigned char *r2, int n, uint32_t clear32) {
    const T clear = static_cast<T>(clear32);
    T acc = 0;
    for (int i = 0; i < n; ++i) {
        T a, b;
        memcpy(&a, r1 + sizeof(T) * i, sizeof(T));
        memcpy(&b, r2 + sizeof(T) * i, sizeof(T));
        acc |= static_cast<T>((a != clear) & (b != clear));
    }
    return acc != 0;
}

// 3-byte pixels do not fall on vector lanes.  Runs of 32 pixels, 96 bytes,
// are first compared whole with the transparent run: only when both bitmaps
// hold something other than the mask colour there are the pixels compared
// one by one.
struct Run3 {
    uint64_t words[12];
    explicit Run3(uint32_t clear) {
        unsigned char bytes[96];
        clear_run3(bytes, 96, clear);
        memcpy(words, bytes, sizeof bytes);
    }
};

bool row3_collides(const unsigned char *r1, const unsigned char *r2, int n, uint32_t clear,
                   const Run3 &run) {
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const unsigned char *a = r1 + 3 * i, *b = r2 + 3 * i;
        uint64_t da = 0, db = 0;
        for (int k = 0; k < 12; ++k) {
            uint64_t va, vb;
            memcpy(&va, a + 8 * k, 8);
            memcpy(&vb, b + 8 * k, 8);
            da |= va ^ run.words[k];
            db |= vb ^ run.words[k];
        }
        if (da != 0 && db != 0 && pixels3_collide(a, b, 32, clear))
            return true;
    }
    return pixels3_collide(r1 + 3 * i, r2 + 3 * i, n - i, clear);
}

}  // namespace

int64_t scan_bitmap_plain(const BitmapRows &r, int64_t hi, int64_t lo) {
    const int n = r.width;
    const uint32_t c = r.clear;
    switch (r.bytes) {
    case 1:
        return each_row(r, hi, lo, [n, c](const unsigned char *a, const unsigned char *b) {
            return row_collides<uint8_t>(a, b, n, c);
        });
    case 2:
        return each_row(r, hi, lo, [n, c](const unsigned char *a, const unsigned char *b) {
            return row_collides<uint16_t>(a, b, n, c);
        });
    case 3: {
        const Run3 run(c);
        return each_row(r, hi, lo, [n, c, &run](const unsigned char *a, const unsigned char *b) {
            return row3_collides(a, b, n, c, run);
        });
    }
    default:
        return each_row(r, hi, lo, [n, c](const unsigned char *a, const unsigned char *b) {
            return row_collides<uint32_t>(a, b, n, c);
        });
    }
}

}  // namespace kolumet::core::kernels
