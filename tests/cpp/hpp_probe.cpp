// Uses every function of kolumet42.hpp from a second translation unit,
// compiled without exceptions or RTTI and without optimisation, so that every
// inline function is emitted here as well as in the test.  Linking both into
// one program fails if anything in the header is not inline; the symbol check
// reads this object to see what the header defines and what it needs.
#include "kolumet42.hpp"

#include "hpp_probe.h"

int kolumet_hpp_probe(BITMAP *a, BITMAP *b) {
    kolumet::mask ma(a);
    kolumet::mask mb = kolumet::mask::adopt(ko_create_lumet_mask(b));
    kolumet::mask moved(std::move(ma));
    ma = std::move(moved);
    swap(ma, mb);
    mb.swap(ma);

    int r = 0;
    r += kolumet::collides(a, b, 0, 0, 1, 1) ? 1 : 0;
    r += kolumet::collides(ma, mb, 0, 0, 1, 1) ? 2 : 0;
    r += kolumet::bb_collides(0, 0, 2, 2, 1, 1, 2, 2) ? 4 : 0;
    r += kolumet::bb_collides(a, b, 0, 0, 1, 1) ? 8 : 0;
    r += kolumet::bb_collides(ma, mb, 0, 0, 1, 1) ? 16 : 0;
    r += kolumet::push_out(a, b, 0, 0, 1, 1, 1, 0).value_or(-100) * 32;
    r += kolumet::push_out(ma, mb, 0, 0, 1, 1, 1, 0).value_or(-100) * 1024;
    r += ma.width() + ma.height() + (kolumet::version()[0] == '1' ? 0 : 1 << 20);

    LUMET_MASK *raw = mb.release();
    ma.reset(raw);
    ma.reset();
    return ma.get() == nullptr ? r : -1;
}
