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

    // The layer's functions, emitted here too; none of them changes r for
    // the test's sprites.
    const BITMAP *ca = a;
    const kolumet::mask flipped = ma.flipped(kolumet::flip::vh);
    const kolumet::mask alpha = kolumet::mask::from_alpha(ca);
    kolumet::mask refreshed(ca);
    const bool layer_answers =
        kolumet::overlap_point(ma, mb, 0, 0, 1, 1).has_value() ==
            kolumet::overlap_point(ca, b, 0, 0, 1, 1).has_value() &&
        kolumet::overlap_area(ma, mb, 0, 0, 1, 1) == kolumet::overlap_area(ca, b, 0, 0, 1, 1) &&
        kolumet::overlap_rect(ma, mb, 0, 0, 1, 1) == kolumet::overlap_rect(ca, b, 0, 0, 1, 1) &&
        kolumet::first_contact(ma, mb, 0, 0, 1, 1, 1, 0, 5) ==
            kolumet::first_contact(ca, b, 0, 0, 1, 1, 1, 0, 5) &&
        kolumet::separate(ma, mb, 0, 0, 1, 1) == kolumet::separate(ca, b, 0, 0, 1, 1) &&
        kolumet::separate(ma, mb, 0, 0, 1, 1, {{1, 0}}) ==
            kolumet::separate(ca, b, 0, 0, 1, 1, {{1, 0}}) &&
        kolumet::bounds(flipped).has_value() == kolumet::bounds(ma).has_value() &&
        kolumet::solid_at(alpha, 0, 0) == (alpha && kolumet::solid_at(alpha, 0, 0)) &&
        refreshed.refresh(ca, 0, 0, 1, 1) && !refreshed.refresh_alpha(ca, 0, 0, 1, 1) &&
        kolumet::compatible(ca, b);
    r += layer_answers ? 0 : 1 << 22;

    LUMET_MASK *raw = mb.release();
    ma.reset(raw);
    ma.reset();
    return ma.get() == nullptr ? r : -1;
}
