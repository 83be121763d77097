// The mask tools' word loops without vectors: the readable statement that
// the vector kernels are tested against.
#include "ops.h"

namespace kolumet::core::kernels {

namespace {

// Nothing is done in vectors here.
struct NoInvert {
    int operator()(uint32_t *, int) const { return 0; }
};
template <bool Erase, bool Shifted>
struct NoDraw {
    NoDraw(int, int, bool) {}
    int run(uint32_t *, const uint32_t *) const { return 0; }
    bool whole() const { return false; }
    void rows(uint32_t *, const uint32_t *, int64_t, int64_t, int64_t) const {}
};

}  // namespace

int64_t count_words_plain(const uint32_t *words, int64_t n) {
    int64_t total = 0;
    for (int64_t i = 0; i < n; ++i)
        total += popcount32(words[i]);
    return total;
}

void invert_rows_plain(const RowWords &r) { invert_rows(r, NoInvert{}); }

void draw_rows_plain(const DrawRows &r) { draw_rows<false, NoDraw>(r); }

void erase_rows_plain(const DrawRows &r) { draw_rows<true, NoDraw>(r); }

void alpha_words_plain(const AlphaRows &r) { alpha_rows(r, PlainAlpha{r.threshold}); }

}  // namespace kolumet::core::kernels
