/*
 * kolumet42.hpp -- a C++17 face for kolumet42, header-only.
 *
 * Everything here is inline and calls the ten C functions of kolumet42.h;
 * the shared library gains no symbol and C++ callers link exactly as C ones.
 * Nothing throws and nothing allocates except the mask builder.
 *
 *   kolumet::mask           owns a LUMET_MASK *, move-only; empty when the
 *                           builder fails (null bitmap, no memory)
 *   kolumet::collides       pixel-perfect test on two bitmaps or two masks
 *   kolumet::bb_collides    bounding-box test on two bitmaps, two masks or
 *                           two explicit rectangles
 *   kolumet::push_out       how many steps (vx, vy) separate sprite 1 from
 *                           sprite 2; std::nullopt when the step is (0, 0)
 *                           and they collide, as no number of steps will do
 *
 * Arguments keep the order of the C functions: both sprites first, then
 * both positions, then the step.  A null BITMAP * or an empty mask stands
 * for a sprite of no pixels: it collides with nothing and needs 0 steps.
 */
#ifndef KOLUMET42_HPP
#define KOLUMET42_HPP

#include "kolumet42.h"

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "kolumet42.hpp needs C++17 (std::optional)"
#endif

#include <optional>
#include <utility>

namespace kolumet {

// A collision mask owned by this object and released with it.
class mask {
public:
    mask() noexcept = default;

    // Builds the mask of bmp's shape; empty if bmp is null or memory runs out.
    explicit mask(BITMAP *bmp) noexcept : m_(ko_create_lumet_mask(bmp)) {}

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

    // Frees the owned mask and takes m (which may be null) instead.
    void reset(LUMET_MASK *m = nullptr) noexcept {
        LUMET_MASK *old = std::exchange(m_, m);
        ko_destroy_lumet_mask(old);
    }

    void swap(mask &other) noexcept { std::swap(m_, other.m_); }
    friend void swap(mask &a, mask &b) noexcept { a.swap(b); }

private:
    LUMET_MASK *m_ = nullptr;
};

// ---- Pixel-perfect tests ----------------------------------------------------

inline bool collides(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2) noexcept {
    return spr1 && spr2 && ko_check_pp_collision(spr1, spr2, x1, y1, x2, y2) != 0;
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

inline bool bb_collides(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2) noexcept {
    return spr1 && spr2 && ko_check_bb_collision_bmp(spr1, spr2, x1, y1, x2, y2) != 0;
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

inline std::optional<int> push_out(BITMAP *spr1, BITMAP *spr2, int x1, int y1, int x2, int y2,
                                   int vx, int vy) noexcept {
    if (!spr1 || !spr2)
        return 0;
    return detail::steps(ko_check_pp_collision_amount(spr1, spr2, x1, y1, x2, y2, vx, vy));
}

inline std::optional<int> push_out(const mask &m1, const mask &m2, int x1, int y1, int x2,
                                   int y2, int vx, int vy) noexcept {
    if (!m1 || !m2)
        return 0;
    return detail::steps(
        ko_check_ppmask_collision_amount(m1.get(), m2.get(), x1, y1, x2, y2, vx, vy));
}

// ---- Version ------------------------------------------------------------------

inline const char *version() noexcept { return ko_lumet_version_str(); }

}  // namespace kolumet

#endif /* KOLUMET42_HPP */
