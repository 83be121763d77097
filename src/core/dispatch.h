// Which kernel runs: the one place where the instruction set is chosen.
//
// The choice is read from the CPU's feature bits at every call: one load
// and a branch.  The bits are filled in by the compiler runtime's start-up
// code when the library is loaded, so the library itself writes no global,
// keeps no cache of the answer and takes no lock.  A function-local static
// would need the C++ runtime's guard functions, which the library does not
// link.
#ifndef KOLUMET_CORE_DISPATCH_H
#define KOLUMET_CORE_DISPATCH_H

#include "core.h"
#include "kernels/kernels.h"
#include "kernels/ops.h"
#include "kernels/turn.h"
#include "window.h"

namespace kolumet::core {

// The fastest kernel this CPU runs.  SSE2 is part of every x86-64 CPU but
// not of every 32-bit x86 one.
KOLUMET_INLINE Isa best_isa() {
#if KOLUMET_X86_KERNELS
    // Expected, so that the way to the AVX2 kernels is the one without a
    // jump.
    if (__builtin_expect(__builtin_cpu_supports("avx2"), 1))
        return Isa::avx2;
#if defined(__x86_64__)
    return Isa::sse2;
#else
    return __builtin_cpu_supports("sse2") ? Isa::sse2 : Isa::plain;
#endif
#else
    return Isa::plain;
#endif
}

KOLUMET_INLINE int64_t scan_mask(const kernels::MaskRows &r, int64_t hi, int64_t lo, Isa isa) {
#if KOLUMET_X86_KERNELS
    if (isa == Isa::avx2)
        return kernels::scan_mask_avx2(r, hi, lo);
    if (isa == Isa::sse2)
        return kernels::scan_mask_sse2(r, hi, lo);
#endif
    (void)isa;
    return kernels::scan_mask_plain(r, hi, lo);
}

// The push-out count's window scans on masks (kernels/steps.h).
KOLUMET_INLINE bool count_mask_steps(const kernels::MaskSteps &m, kernels::CountState &st,
                                     int64_t budget, Isa isa) {
#if KOLUMET_X86_KERNELS
    if (isa == Isa::avx2)
        return kernels::count_mask_steps_avx2(m, st, budget) != 0;
    if (isa == Isa::sse2)
        return kernels::count_mask_steps_sse2(m, st, budget) != 0;
#endif
    (void)isa;
    return kernels::count_mask_steps_plain(m, st, budget) != 0;
}

KOLUMET_INLINE int collide_mask(const LUMET_MASK *m1, const LUMET_MASK *m2, int64_t dx,
                                int64_t dy, int64_t w, int64_t h, Isa isa) {
#if KOLUMET_X86_KERNELS
    if (isa == Isa::avx2)
        return kernels::collide_mask_avx2(m1, m2, dx, dy, w, h);
    if (isa == Isa::sse2)
        return kernels::collide_mask_sse2(m1, m2, dx, dy, w, h);
#endif
    (void)isa;
    return kernels::collide_mask_plain(m1, m2, dx, dy, w, h);
}

KOLUMET_INLINE int64_t scan_bitmap(const kernels::BitmapRows &r, int64_t hi, int64_t lo,
                                   Isa isa) {
#if KOLUMET_X86_KERNELS
    if (isa == Isa::avx2)
        return kernels::scan_bitmap_avx2(r, hi, lo);
    if (isa == Isa::sse2)
        return kernels::scan_bitmap_sse2(r, hi, lo);
#endif
    (void)isa;
    return kernels::scan_bitmap_plain(r, hi, lo);
}

// The contact layer's walks for this instruction set (kernels/layer.h).
KOLUMET_INLINE const kernels::LayerKernels &layer_kernels(Isa isa) {
#if KOLUMET_X86_KERNELS
    if (isa == Isa::avx2)
        return kernels::layer_avx2;
    if (isa == Isa::sse2)
        return kernels::layer_sse2;
#endif
    (void)isa;
    return kernels::layer_plain;
}

// The mask tools' word loops (kernels/ops.h).
KOLUMET_INLINE int64_t count_words(const uint32_t *words, int64_t n, Isa isa) {
#if KOLUMET_X86_KERNELS
    if (isa == Isa::avx2)
        return kernels::count_words_avx2(words, n);
    if (isa == Isa::sse2)
        return kernels::count_words_sse2(words, n);
#endif
    (void)isa;
    return kernels::count_words_plain(words, n);
}

KOLUMET_INLINE void invert_rows(const kernels::RowWords &r, Isa isa) {
#if KOLUMET_X86_KERNELS
    if (isa == Isa::avx2)
        return kernels::invert_rows_avx2(r);
    if (isa == Isa::sse2)
        return kernels::invert_rows_sse2(r);
#endif
    (void)isa;
    kernels::invert_rows_plain(r);
}

KOLUMET_INLINE void draw_rows(const kernels::DrawRows &r, bool erase, Isa isa) {
#if KOLUMET_X86_KERNELS
    if (isa == Isa::avx2)
        return erase ? kernels::erase_rows_avx2(r) : kernels::draw_rows_avx2(r);
    if (isa == Isa::sse2)
        return erase ? kernels::erase_rows_sse2(r) : kernels::draw_rows_sse2(r);
#endif
    (void)isa;
    return erase ? kernels::erase_rows_plain(r) : kernels::draw_rows_plain(r);
}

KOLUMET_INLINE void alpha_words(const kernels::AlphaRows &r, Isa isa) {
#if KOLUMET_X86_KERNELS
    if (isa == Isa::avx2)
        return kernels::alpha_words_avx2(r);
    if (isa == Isa::sse2)
        return kernels::alpha_words_sse2(r);
#endif
    (void)isa;
    kernels::alpha_words_plain(r);
}

// One destination row of a turned mask (kernels/turn.h).  SSE2 has no
// gather, so below AVX2 the pixels are read one by one.
KOLUMET_INLINE void turn_span(const kernels::TurnSpan &s, Isa isa) {
#if KOLUMET_X86_KERNELS
    if (isa == Isa::avx2)
        return kernels::turn_span_avx2(s);
#endif
    (void)isa;
    kernels::turn_span_plain(s);
}

// One row of a stretched mask (kernels/turn.h).
KOLUMET_INLINE void pick_row(const kernels::PickRow &p, Isa isa) {
#if KOLUMET_X86_KERNELS
    if (isa == Isa::avx2)
        return kernels::pick_row_avx2(p);
#endif
    (void)isa;
    kernels::pick_row_plain(p);
}

// The last row, from hi down to lo, of the overlap window of two masks or
// two bitmaps at these positions that holds a colliding pair, or -1; rows
// are counted from the window's first.  The pair's rectangles must overlap
// and hi and lo must be rows of the window (for bitmaps, of one pixel
// width).  The push-out amounts resume from this row; the tests check
// every kernel's answer with it.
int64_t last_colliding_row(LUMET_MASK *m1, LUMET_MASK *m2, int x1, int y1, int x2, int y2,
                           int64_t hi, int64_t lo, Isa isa);
int64_t last_colliding_row(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2,
                           int64_t hi, int64_t lo, Isa isa);

}  // namespace kolumet::core

#endif
