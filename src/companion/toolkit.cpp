// The mask toolkit: masks made, copied and changed in place.  The word
// loops are the core's (core/ops.h), on the kernel the CPU runs best.
#include <string.h>

#include "core.h"
#include "dispatch.h"
#include "kolumet42x.h"
#include "ops.h"

namespace core = kolumet::core;

namespace {

// last_word is the index of a row's last word, hence the + 1: a mask 40 wide and 10 high has
// last_word 1 and takes 2 * 10 * 4 = 80 bytes.
size_t block_bytes(const LUMET_MASK *m) {
    return (static_cast<size_t>(m->last_word) + 1) * static_cast<size_t>(m->h) * sizeof(uint32_t);
}

}  // namespace

extern "C" {

KOX_API LUMET_MASK *KOX_CALL kox_mask_new(int w, int h) { return core::create_blank_mask(w, h); }

KOX_API LUMET_MASK *KOX_CALL kox_mask_copy(const LUMET_MASK *m) {
    if (!m)
        return nullptr;
    // Equal sizes give both blocks the same row length, so one memcpy carries every row.
    LUMET_MASK *out = core::create_blank_mask(m->w, m->h);
    if (out)
        memcpy(out->block, m->block, block_bytes(m));
    return out;
}

KOX_API void KOX_CALL kox_mask_set_at(LUMET_MASK *m, int x, int y, int on) {
    if (!m || x < 0 || y < 0 || x >= m->w || y >= m->h)
        return;
    // The leftmost pixel is the top bit: x = 35 lands in word 1 with bit 0x10000000.
    const uint32_t bit = 0x80000000u >> (x % 32);
    uint32_t &word = m->rows[y][x / 32];
    word = on ? word | bit : word & ~bit;
}

KOX_API void KOX_CALL kox_mask_fill(LUMET_MASK *m, int on) {
    if (!m || m->w == 0 || m->h == 0)
        return;
    memset(m->block, on ? 0xFF : 0, block_bytes(m));
    // Clears the padding that memset set past the width: w = 40 leaves 0xFF000000. At a multiple
    // of 32 the pattern would be 0 and wipe real pixels.
    if (on && m->w % 32 != 0) {
        const uint32_t inside = ~(~0u >> (m->w % 32));
        for (int j = 0; j < m->h; ++j)
            m->rows[j][m->last_word] = inside;
    }
}

KOX_API void KOX_CALL kox_mask_invert(LUMET_MASK *m) {
    if (m)
        core::mask_invert(m, core::best_isa());
}

KOX_API int64_t KOX_CALL kox_mask_count(const LUMET_MASK *m) {
    return m ? core::mask_count(m, core::best_isa()) : 0;
}

KOX_API void KOX_CALL kox_mask_draw(LUMET_MASK *dst, const LUMET_MASK *src, int x, int y) {
    if (dst && src)
        core::mask_draw(dst, src, x, y, false, core::best_isa());
}

// Differs from kox_mask_draw only in the flag passed to core::mask_draw; a null mask leaves dst
// unchanged.
KOX_API void KOX_CALL kox_mask_erase(LUMET_MASK *dst, const LUMET_MASK *src, int x, int y) {
    if (dst && src)
        core::mask_draw(dst, src, x, y, true, core::best_isa());
}

}  // extern "C"
