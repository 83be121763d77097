/*
 * kolumet42.hpp -- a C++17 face for kolumet42, header-only.
 *
 * Everything here is inline and calls the ten C functions of kolumet42.h
 * and the kox_ functions of the companion library, kolumet42x.h; neither
 * library gains a symbol, and C++ callers link exactly as C ones: link
 * kolumet42 for the ten, and kolumet42x as well for anything of kolumet42x.h.
 * Nothing throws and nothing allocates except where a new object is handed
 * out (masks, sets of turns, worlds).
 *
 *   kolumet::mask           owns a LUMET_MASK *, move-only; empty when the
 *                           builder fails (null bitmap, no memory).  Also
 *                           from_alpha, flipped, refresh, refresh_alpha,
 *                           rotated, pivoted, stretched (as Allegro draws)
 *   kolumet::rotations      the turns of a spinning sprite, built once;
 *                           move-only
 *   kolumet::collides       pixel-perfect test on two bitmaps or two masks
 *   kolumet::bb_collides    bounding-box test on two bitmaps, two masks or
 *                           two explicit rectangles
 *   kolumet::push_out       how many steps (vx, vy) separate sprite 1 from
 *                           sprite 2; std::nullopt when the step is (0, 0)
 *                           and they collide, as no number of steps will do
 *   kolumet::overlap_point  the first solid-on-solid pixel, reading order
 *   kolumet::overlap_area   how many pixels are solid on solid
 *   kolumet::overlap_rect   the box around them
 *   kolumet::overlap_mask   a new mask of them
 *   kolumet::overlap_normal which way the overlap grows (the way out)
 *   kolumet::first_contact  the first step of a move at which they collide
 *   kolumet::separate       the unit direction (or, given candidates, the
 *                           step) that pushes them apart soonest
 *   kolumet::solid_at, bounds, compatible
 *   kolumet::world          a scene of many sprites: every colliding pair,
 *                           queries and sweeps against it; move-only
 *
 * Arguments keep the order of the C functions: both sprites first, then
 * both positions, then the step.  Points and rectangles are in sprite 1's
 * coordinates.  A null BITMAP * or an empty mask stands for a sprite of no
 * pixels: it collides with nothing and needs 0 steps.
 */
#ifndef KOLUMET42_HPP
#define KOLUMET42_HPP

#include <allegro.h>

#include "kolumet42.h"
#include "kolumet42x.h"

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "kolumet42.hpp needs C++17 (std::optional)"
#endif

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

// Comparisons for the layer's plain records (found by argument-dependent
// lookup, so std::optional's comparisons use them too).
inline bool operator==(const KOX_POINT &a, const KOX_POINT &b) noexcept {
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const KOX_POINT &a, const KOX_POINT &b) noexcept { return !(a == b); }
inline bool operator==(const KOX_RECT &a, const KOX_RECT &b) noexcept {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline bool operator!=(const KOX_RECT &a, const KOX_RECT &b) noexcept { return !(a == b); }
inline bool operator==(const KOX_SEPARATION &a, const KOX_SEPARATION &b) noexcept {
    return a.vx == b.vx && a.vy == b.vy && a.steps == b.steps;
}
inline bool operator!=(const KOX_SEPARATION &a, const KOX_SEPARATION &b) noexcept {
    return !(a == b);
}

namespace kolumet {

// The C layer's records: {x, y}, {x, y, w, h} and {vx, vy, steps}.
using point = KOX_POINT;
using rect = KOX_RECT;
using separation = KOX_SEPARATION;

// How draw_sprite_h_flip, draw_sprite_v_flip and draw_sprite_vh_flip turn a
// sprite.
enum class flip { h = KOX_FLIP_H, v = KOX_FLIP_V, vh = KOX_FLIP_VH };

// A collision mask owned by this object and released with it.
class mask {
public:
    mask() noexcept = default;

    // Builds the mask of bmp's shape; empty if bmp is null or memory runs out.
    explicit mask(const BITMAP *bmp) noexcept
        : m_(ko_create_lumet_mask(const_cast<BITMAP *>(bmp))) {}

    // The mask of a 32-bit bitmap by its alpha channel: solid where geta32
    // is above threshold.  Always of bmp's size for a 32-bit bitmap, bits or
    // no bits; empty for any other depth (or a null bitmap, or no memory).
    static mask from_alpha(const BITMAP *bmp, int threshold = 127) noexcept {
        return adopt(kox_mask_from_alpha(bmp, threshold));
    }

    // A new mask of the sprite as draw_sprite_h_flip, _v_flip or _vh_flip
    // draws it; empty when this one is (or memory runs out).
    mask flipped(flip f) const noexcept {
        return m_ ? adopt(kox_mask_flipped(m_, static_cast<int>(f))) : mask();
    }

    // A new mask of the pixels that rotate_scaled_sprite (or its _v_flip
    // form) draws for this sprite, to be placed at (x + offset.x,
    // y + offset.y) when it is drawn at (x, y).  Angle and scale are
    // Allegro's fixed (rotate_sprite: scale itofix(1)).  Empty, offset
    // untouched, for an empty mask, a scale <= 0, sizes Allegro's 16.16
    // cannot hold, or no memory.
    mask rotated(kox_fixed angle, kox_fixed scale, bool v_flip, point &offset) const noexcept {
        return m_ ? adopt(kox_mask_rotated(m_, angle, scale, v_flip, &offset.x, &offset.y))
                  : mask();
    }

    // The same for pivot_scaled_sprite(_v_flip), the sprite's point (cx, cy)
    // drawn at (x, y).
    mask pivoted(int cx, int cy, kox_fixed angle, kox_fixed scale, bool v_flip,
                 point &offset) const noexcept {
        return m_ ? adopt(kox_mask_pivoted(m_, cx, cy, angle, scale, v_flip, &offset.x,
                                           &offset.y))
                  : mask();
    }

    // A new w x h mask of the pixels that stretch_sprite draws, placed where
    // the sprite is drawn; empty for an empty mask, w or h < 0, or no memory.
    mask stretched(int w, int h) const noexcept {
        return m_ ? adopt(kox_mask_stretched(m_, w, h)) : mask();
    }

    // Re-reads the rectangle (x, y, w, h) of bmp, clipped to the mask, with
    // the builder's rule; bits outside it keep their values.  bmp must have
    // the mask's size: false (and no change) otherwise, or on an empty mask.
    bool refresh(const BITMAP *bmp, int x, int y, int w, int h) noexcept {
        return kox_mask_refresh(m_, bmp, x, y, w, h) != 0;
    }

    // The same with the rule of from_alpha; false also for a bitmap that is
    // not 32-bit.
    bool refresh_alpha(const BITMAP *bmp, int x, int y, int w, int h,
                       int threshold = 127) noexcept {
        return kox_mask_refresh_alpha(m_, bmp, x, y, w, h, threshold) != 0;
    }

    // The toolkit (kolumet42x.h): a w x h mask with no bits set, empty for
    // a bad size or no memory; a copy of this one (the class is move-only,
    // so copies are asked for), empty when this one is.
    static mask blank(int w, int h) noexcept { return adopt(kox_mask_new(w, h)); }
    mask copy() const noexcept { return m_ ? adopt(kox_mask_copy(m_)) : mask(); }

    // Changes in place; outside the mask, and on an empty mask, nothing
    // happens.
    void set_at(int x, int y, bool on) noexcept { kox_mask_set_at(m_, x, y, on ? 1 : 0); }
    void fill(bool on) noexcept { kox_mask_fill(m_, on ? 1 : 0); }
    void invert() noexcept { kox_mask_invert(m_); }
    std::int64_t count() const noexcept { return kox_mask_count(m_); }

    // src with its (0, 0) at (x, y) here, clipped: ORed in, or cleared out.
    void draw(const mask &src, int x, int y) noexcept { kox_mask_draw(m_, src.m_, x, y); }
    void erase(const mask &src, int x, int y) noexcept { kox_mask_erase(m_, src.m_, x, y); }

    // Takes over a mask made by ko_create_lumet_mask (or null).
    static mask adopt(LUMET_MASK *m) noexcept {
        mask r;
        r.m_ = m;
        return r;
    }

    mask(const mask &) = delete;
    mask &operator=(const mask &) = delete;

    mask(mask &&other) noexcept : m_(std::exchange(other.m_, nullptr)) {}
    mask &operator=(mask &&other) noexcept {
        if (this != &other)
            reset(std::exchange(other.m_, nullptr));
        return *this;
    }

    ~mask() { ko_destroy_lumet_mask(m_); }

    LUMET_MASK *get() const noexcept { return m_; }
    explicit operator bool() const noexcept { return m_ != nullptr; }

    int width() const noexcept { return m_ ? m_->w : 0; }
    int height() const noexcept { return m_ ? m_->h : 0; }

    // Gives up ownership; the caller frees the result with
    // ko_destroy_lumet_mask.
    LUMET_MASK *release() noexcept { return std::exchange(m_, nullptr); }

    // Frees the owned mask and takes m (which may be null) instead.  Given
    // the mask it already owns, it keeps it: so m = mask::adopt(m.get())
    // frees nothing either.
    void reset(LUMET_MASK *m = nullptr) noexcept {
        if (m == m_)
            return;
        LUMET_MASK *old = std::exchange(m_, m);
        ko_destroy_lumet_mask(old);
    }

    void swap(mask &other) noexcept { std::swap(m_, other.m_); }
    friend void swap(mask &a, mask &b) noexcept { a.swap(b); }

private:
    LUMET_MASK *m_ = nullptr;
};

// The turns of a sprite that spins every frame, built once: n masks of
// evenly spaced angles (kox_rotations_new); move-only.  Empty when the
// sprite is, for n <= 0 or a scale <= 0, or when memory runs out.
class rotations {
public:
    // One turn: its mask (owned by the set), the angle to draw the sprite
    // with, and where to place the mask, as for mask::rotated.
    struct turn {
        const LUMET_MASK *m;
        kox_fixed angle;
        point offset;
    };

    rotations() noexcept = default;
    rotations(const mask &m, int n, kox_fixed scale = 0x10000, bool v_flip = false) noexcept
        : r_(m ? kox_rotations_new(m.get(), n, scale, v_flip) : nullptr) {}

    rotations(const rotations &) = delete;
    rotations &operator=(const rotations &) = delete;
    rotations(rotations &&other) noexcept : r_(std::exchange(other.r_, nullptr)) {}
    rotations &operator=(rotations &&other) noexcept {
        if (this != &other)
            kox_rotations_free(std::exchange(r_, std::exchange(other.r_, nullptr)));
        return *this;
    }
    ~rotations() { kox_rotations_free(r_); }

    explicit operator bool() const noexcept { return r_ != nullptr; }
    int size() const noexcept { return kox_rotations_count(r_); }
    const KOX_ROTATIONS *get() const noexcept { return r_; }

    // The turn nearest to angle, without allocating; {nullptr, 0, {0, 0}}
    // on an empty set.
    turn at(kox_fixed angle) const noexcept {
        turn t{nullptr, 0, {0, 0}};
        if (r_)
            t.m = kox_rotations_at(r_, angle, &t.angle, &t.offset.x, &t.offset.y);
        return t;
    }

private:
    KOX_ROTATIONS *r_ = nullptr;
};

// ---- Pixel-perfect tests ----------------------------------------------------

// The library only reads bitmaps; the C functions take them without const.
namespace detail {
inline BITMAP *rd(const BITMAP *b) noexcept { return const_cast<BITMAP *>(b); }
}  // namespace detail

inline bool collides(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1, int x2,
                     int y2) noexcept {
    return spr1 && spr2 &&
           ko_check_pp_collision(detail::rd(spr1), detail::rd(spr2), x1, y1, x2, y2) != 0;
}

inline bool collides(const mask &m1, const mask &m2, int x1, int y1, int x2,
                     int y2) noexcept {
    return m1 && m2 && ko_check_ppmask_collision(m1.get(), m2.get(), x1, y1, x2, y2) != 0;
}

// ---- Bounding boxes -----------------------------------------------------------

inline bool bb_collides(int x1, int y1, int w1, int h1, int x2, int y2, int w2,
                        int h2) noexcept {
    return ko_check_bb_collision_general(x1, y1, w1, h1, x2, y2, w2, h2) != 0;
}

inline bool bb_collides(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1, int x2,
                        int y2) noexcept {
    return spr1 && spr2 &&
           ko_check_bb_collision_bmp(detail::rd(spr1), detail::rd(spr2), x1, y1, x2, y2) != 0;
}

inline bool bb_collides(const mask &m1, const mask &m2, int x1, int y1, int x2,
                        int y2) noexcept {
    return m1 && m2 && ko_check_bb_collision_mask(m1.get(), m2.get(), x1, y1, x2, y2) != 0;
}

// ---- Push-out amounts ---------------------------------------------------------

namespace detail {
inline std::optional<int> steps(int n) noexcept {
    if (n == KO_NO_SEPARATION)
        return std::nullopt;
    return n;
}
}  // namespace detail

inline std::optional<int> push_out(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1,
                                   int x2, int y2, int vx, int vy) noexcept {
    if (!spr1 || !spr2)
        return 0;
    return detail::steps(ko_check_pp_collision_amount(detail::rd(spr1), detail::rd(spr2), x1,
                                                      y1, x2, y2, vx, vy));
}

inline std::optional<int> push_out(const mask &m1, const mask &m2, int x1, int y1, int x2,
                                   int y2, int vx, int vy) noexcept {
    if (!m1 || !m2)
        return 0;
    return detail::steps(
        ko_check_ppmask_collision_amount(m1.get(), m2.get(), x1, y1, x2, y2, vx, vy));
}

// A literal 0 converts to a null BITMAP *, so six (or eight) numbers would
// quietly pick the two-bitmap form and test two empty sprites.  These
// overloads match such calls better and refuse to compile them.
bool collides(int, int, int, int, int, int) = delete;
bool bb_collides(int, int, int, int, int, int) = delete;
std::optional<int> push_out(int, int, int, int, int, int, int, int) = delete;

// Whether the pixel tests read this pair of bitmaps at all: the same colour
// depth, and one of 8, 15, 16, 24 and 32.  A refused pair collides nowhere.
inline bool compatible(const BITMAP *spr1, const BITMAP *spr2) noexcept {
    return kox_compatible(spr1, spr2) != 0;
}

// ---- Contact --------------------------------------------------------------------
// Points and rectangles are in sprite 1's coordinates.

// The first solid-on-solid pixel in reading order: smallest y, then x.
inline std::optional<point> overlap_point(const mask &a, const mask &b, int x1, int y1, int x2,
                                          int y2) noexcept {
    point p{0, 0};
    // Built from the fields: a copy of p whole would read back the library's
    // stores as one wider load, which waits for them to reach the cache.
    if (a && b && kox_overlap_point_mask(a.get(), b.get(), x1, y1, x2, y2, &p))
        return point{p.x, p.y};
    return std::nullopt;
}

inline std::optional<point> overlap_point(const BITMAP *spr1, const BITMAP *spr2, int x1,
                                          int y1, int x2, int y2) noexcept {
    point p{0, 0};
    if (spr1 && spr2 && kox_overlap_point_bmp(spr1, spr2, x1, y1, x2, y2, &p))
        return point{p.x, p.y};
    return std::nullopt;
}

// The number of solid-on-solid pixels.
inline std::int64_t overlap_area(const mask &a, const mask &b, int x1, int y1, int x2,
                                 int y2) noexcept {
    return a && b ? kox_overlap_area_mask(a.get(), b.get(), x1, y1, x2, y2) : 0;
}

inline std::int64_t overlap_area(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1,
                                 int x2, int y2) noexcept {
    return spr1 && spr2 ? kox_overlap_area_bmp(spr1, spr2, x1, y1, x2, y2) : 0;
}

// The smallest rectangle that holds every solid-on-solid pixel.
inline std::optional<rect> overlap_rect(const mask &a, const mask &b, int x1, int y1, int x2,
                                        int y2) noexcept {
    rect r{0, 0, 0, 0};
    if (a && b && kox_overlap_rect_mask(a.get(), b.get(), x1, y1, x2, y2, &r))
        return r;
    return std::nullopt;
}

inline std::optional<rect> overlap_rect(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1,
                                        int x2, int y2) noexcept {
    rect r{0, 0, 0, 0};
    if (spr1 && spr2 && kox_overlap_rect_bmp(spr1, spr2, x1, y1, x2, y2, &r))
        return r;
    return std::nullopt;
}

// A new mask of a's size holding exactly its pixels that lie on solid pixels
// of b: all clear when they do not overlap; empty when memory runs out or a
// sprite is missing.
inline mask overlap_mask(const mask &a, const mask &b, int x1, int y1, int x2, int y2) noexcept {
    return a && b ? mask::adopt(kox_overlap_mask_mask(a.get(), b.get(), x1, y1, x2, y2)) : mask();
}

inline mask overlap_mask(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1, int x2,
                         int y2) noexcept {
    return spr1 && spr2 ? mask::adopt(kox_overlap_mask_bmp(spr1, spr2, x1, y1, x2, y2)) : mask();
}

// How the overlap area changes with a step of sprite 1 right (dx) and down
// (dy): A(x1 + 1, y1) - A(x1 - 1, y1) and A(x1, y1 + 1) - A(x1, y1 - 1).
// (-dx, -dy) points the way out.
struct normal {
    std::int64_t dx, dy;
};

inline bool operator==(const normal &a, const normal &b) noexcept {
    return a.dx == b.dx && a.dy == b.dy;
}
inline bool operator!=(const normal &a, const normal &b) noexcept { return !(a == b); }

// The normal while the sprites overlap at (x1, y1); std::nullopt when not.
inline std::optional<normal> overlap_normal(const mask &a, const mask &b, int x1, int y1, int x2,
                                            int y2) noexcept {
    std::int64_t dx = 0, dy = 0;
    if (a && b && kox_overlap_normal_mask(a.get(), b.get(), x1, y1, x2, y2, &dx, &dy))
        return normal{dx, dy};
    return std::nullopt;
}

inline std::optional<normal> overlap_normal(const BITMAP *spr1, const BITMAP *spr2, int x1,
                                            int y1, int x2, int y2) noexcept {
    std::int64_t dx = 0, dy = 0;
    if (spr1 && spr2 && kox_overlap_normal_bmp(spr1, spr2, x1, y1, x2, y2, &dx, &dy))
        return normal{dx, dy};
    return std::nullopt;
}

// ---- Motion ---------------------------------------------------------------------

// The smallest k in [0, max_steps] at which sprite 1, at (x1 + k*vx,
// y1 + k*vy), collides with sprite 2; std::nullopt when there is none or
// max_steps is negative.  A step of (0, 0) tests k = 0 only.  Only the steps
// at which the boxes overlap are tested.
inline std::optional<int> first_contact(const mask &a, const mask &b, int x1, int y1, int x2,
                                        int y2, int vx, int vy, int max_steps) noexcept {
    int k = 0;
    if (a && b &&
        kox_first_contact_mask(a.get(), b.get(), x1, y1, x2, y2, vx, vy, max_steps, &k))
        return k;
    return std::nullopt;
}

inline std::optional<int> first_contact(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1,
                                        int x2, int y2, int vx, int vy,
                                        int max_steps) noexcept {
    int k = 0;
    if (spr1 && spr2 &&
        kox_first_contact_bmp(spr1, spr2, x1, y1, x2, y2, vx, vy, max_steps, &k))
        return k;
    return std::nullopt;
}

// Of (1, 0), (-1, 0), (0, 1) and (0, -1), the direction that separates the
// sprites in the fewest steps, as push_out counts them; a tie goes to the
// first.  {0, 0, 0} when they do not collide.
inline separation separate(const mask &a, const mask &b, int x1, int y1, int x2,
                           int y2) noexcept {
    if (!a || !b)
        return separation{0, 0, 0};
    return kox_separate_mask(a.get(), b.get(), x1, y1, x2, y2);
}

inline separation separate(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1, int x2,
                           int y2) noexcept {
    if (!spr1 || !spr2)
        return separation{0, 0, 0};
    return kox_separate_bmp(spr1, spr2, x1, y1, x2, y2);
}

// Among the caller's candidate steps, the one that separates over the
// shortest distance k * |v|; a tie goes to the earlier candidate, and
// candidates of (0, 0) are skipped.  {0, 0, 0} when the sprites do not
// collide; {0, 0, KO_NO_SEPARATION} when they do and no candidate is left.
inline separation separate(const mask &a, const mask &b, int x1, int y1, int x2, int y2,
                           const point *candidates, std::size_t count) noexcept {
    if (!a || !b)
        return separation{0, 0, 0};
    return kox_separate_among_mask(a.get(), b.get(), x1, y1, x2, y2, candidates, count);
}

inline separation separate(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1, int x2,
                           int y2, const point *candidates, std::size_t count) noexcept {
    if (!spr1 || !spr2)
        return separation{0, 0, 0};
    return kox_separate_among_bmp(spr1, spr2, x1, y1, x2, y2, candidates, count);
}

inline separation separate(const mask &a, const mask &b, int x1, int y1, int x2, int y2,
                           std::initializer_list<point> candidates) noexcept {
    return separate(a, b, x1, y1, x2, y2, candidates.begin(), candidates.size());
}

inline separation separate(const BITMAP *spr1, const BITMAP *spr2, int x1, int y1, int x2,
                           int y2, std::initializer_list<point> candidates) noexcept {
    return separate(spr1, spr2, x1, y1, x2, y2, candidates.begin(), candidates.size());
}

// The same guard as above, for the functions that take bitmaps.
std::optional<point> overlap_point(int, int, int, int, int, int) = delete;
std::int64_t overlap_area(int, int, int, int, int, int) = delete;
std::optional<rect> overlap_rect(int, int, int, int, int, int) = delete;
mask overlap_mask(int, int, int, int, int, int) = delete;
std::optional<normal> overlap_normal(int, int, int, int, int, int) = delete;
std::optional<int> first_contact(int, int, int, int, int, int, int, int, int) = delete;
separation separate(int, int, int, int, int, int) = delete;

// ---- Masks ----------------------------------------------------------------------

// Whether pixel (x, y) of the mask is set; false outside it or for an empty
// mask.
inline bool solid_at(const mask &m, int x, int y) noexcept {
    return m && kox_solid_at(m.get(), x, y) != 0;
}

// The tight box of the set bits; std::nullopt when none is set.
inline std::optional<rect> bounds(const mask &m) noexcept {
    rect r{0, 0, 0, 0};
    if (m && kox_bounds(m.get(), &r))
        return r;
    return std::nullopt;
}

// ---- World ------------------------------------------------------------------------

// The first contact of a sweep through a world: the step and the sprite.
struct world_hit {
    int step, id;
};

// A scene of many sprites (kox_world_* in kolumet42x.h), owned by this
// object; move-only.  Empty (false) when memory ran out.  The world borrows
// the masks it is given: keep them alive while their sprites use them.
// Allocates when it is made and when sprites are added, moved or changed;
// the answers allocate nothing.
class world {
public:
    // cell: the grid's cell size in pixels, 0 to let the world choose.
    explicit world(int cell = 0) noexcept : w_(kox_world_new(cell)) {}

    world(const world &) = delete;
    world &operator=(const world &) = delete;
    world(world &&other) noexcept : w_(std::exchange(other.w_, nullptr)) {}
    world &operator=(world &&other) noexcept {
        if (this != &other) {
            kox_world_free(w_);
            w_ = std::exchange(other.w_, nullptr);
        }
        return *this;
    }
    ~world() { kox_world_free(w_); }

    explicit operator bool() const noexcept { return w_ != nullptr; }
    KOX_WORLD *get() const noexcept { return w_; }

    // The new sprite's id, or -1 (empty mask object, empty world, no memory).
    int add(const mask &m, int x, int y, std::uint32_t layers, std::uint32_t hits,
            void *user = nullptr) noexcept {
        return kox_world_add(w_, m.get(), x, y, layers, hits, user);
    }
    int add_static(const mask &m, int x, int y, std::uint32_t layers, std::uint32_t hits,
                   void *user = nullptr) noexcept {
        return kox_world_add_static(w_, m.get(), x, y, layers, hits, user);
    }

    // false for an id not in the world (or no memory); nothing changes then.
    bool move(int id, int x, int y) noexcept { return kox_world_move(w_, id, x, y) == 0; }
    bool set_mask(int id, const mask &m) noexcept {
        return kox_world_set_mask(w_, id, m.get()) == 0;
    }
    bool remove(int id) noexcept { return kox_world_remove(w_, id) == 0; }
    bool refresh_static(int id, int x, int y, int width, int height) noexcept {
        return kox_world_refresh_static(w_, id, x, y, width, height) == 0;
    }

    // Every colliding pair, up to cap of them in out, sorted; the full count.
    std::size_t pairs(KOX_PAIR *out, std::size_t cap) const noexcept {
        return kox_world_pairs(w_, out, cap);
    }

    // The sprites a mask at (x, y) collides with, as kox_world_query.
    std::size_t query(const mask &m, int x, int y, std::uint32_t hits, int *ids,
                      std::size_t cap) const noexcept {
        return kox_world_query(w_, m.get(), x, y, hits, ids, cap);
    }

    // The first step of a move at which a mask collides with the world.
    std::optional<world_hit> sweep(const mask &m, int x, int y, int vx, int vy, int max_steps,
                                   std::uint32_t hits) const noexcept {
        world_hit h{0, -1};
        if (kox_world_sweep(w_, m.get(), x, y, vx, vy, max_steps, hits, &h.step, &h.id))
            return h;
        return std::nullopt;
    }

    void swap(world &other) noexcept { std::swap(w_, other.w_); }
    friend void swap(world &a, world &b) noexcept { a.swap(b); }

private:
    KOX_WORLD *w_;
};

// ---- Version ------------------------------------------------------------------

inline const char *version() noexcept { return ko_lumet_version_str(); }

}  // namespace kolumet

#endif /* KOLUMET42_HPP */
