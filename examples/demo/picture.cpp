/*
 * Turns computed collision answers into one annotated 32-bit canvas and writes it as a PNG.
 * Planning comes first: plan_layout or plan_scene_picture fixes scale, panel grid and canvas size
 * in a Layout, and the drawing functions take their positions from that same Layout.
 * render_picture then allocates the canvas and draws title, panels and legend, while
 * draw_bullet_band is a separate call that paints into the space reserved for it. Colours travel
 * as 0xRRGGBB and are packed only at the drawing calls. The clip rectangle of the target bitmap is
 * shared state, which the panel and band functions narrow and then reset.
 */
#include "picture.h"

#include <loadpng.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace demo {
namespace {

// Three caption lines start 6, 31 and 54 pixels below a panel's view. The last is 16 pixels tall
// at scale 2, so it ends at 70 of these 80.
constexpr int caption_h = 80;
constexpr int margin = 24;
constexpr int gap = 16;
constexpr int header_h = 92;
constexpr int legend_h = 44;
// The band's three caption lines start 8, 36 and 64 pixels below its view, so the last ends at 80
// of 92.
constexpr int band_title_h = 30, band_caption_h = 92;

// Colours as 0xRRGGBB.
constexpr int sky_top = 0x0a0f24, sky_bottom = 0x1b1442;
constexpr int ship_box = 0x48dbfb, rock_box = 0xff9f43, box_overlap = 0xfeca57;
constexpr int hit = 0xff2e63, hit_core = 0xfff0f5, pushed = 0x7bed9f;
constexpr int bullet_path = 0x8c7bff;  // apart from the ship's box: both are outlines
constexpr int text_main = 0xf1f2f6, text_dim = 0x8395a7, panel_edge = 0x34406b;
constexpr int caption_bg = 0x11162e;

// Allegro's channel order for 32-bit pixels is a run-time setting, so a raw 0xRRGGBB value must go
// through here before it reaches a drawing call.
int rgb32(int rgb) { return makecol32((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }

// Blends each channel on its own: t = 0 gives c1, t = 1 gives c2. The added 0.5 turns truncation
// into rounding, e.g. 72 mixed toward 0 by 0.22 is 56.16 and gives 56. Keep t within 0 to 1, or a
// channel could spill into its neighbour.
int mix(int c1, int c2, double t) {
    auto ch = [&](int s) {
        const int a = (c1 >> s) & 255, b = (c2 >> s) & 255;
        return static_cast<int>(a + (b - a) * t + 0.5) << s;
    };
    return ch(16) | ch(8) | ch(0);
}

// _getpixel32 checks no bounds, so x and y must lie inside a 32-bit bitmap; blend_pixel tests them
// before calling.
int get_rgb(BITMAP *dst, int x, int y) {
    const int c = _getpixel32(dst, x, y);
    return (getr32(c) << 16) | (getg32(c) << 8) | getb32(c);
}

void blend_pixel(BITMAP *dst, int x, int y, int rgb, double alpha) {
    // The unchecked pixel access below ignores clipping, so it is applied by hand here. cl and ct
    // are the first pixels inside, cr and cb the first ones outside.
    if (x < dst->cl || y < dst->ct || x >= dst->cr || y >= dst->cb) return;
    _putpixel32(dst, x, y, rgb32(mix(get_rgb(dst, x, y), rgb, alpha)));
}

// The colour a sprite's pixel shows, whatever its depth.
int sprite_rgb(const Sprite &s, int x, int y) {
    const int c = getpixel(s.bmp.get(), x, y);
    const int d = s.depth();
    if (d == 8) {
        // Allegro palette channels run from 0 to 63 and are stretched to 0 to 255: 63 becomes 255,
        // 32 becomes 129.
        const RGB &p = s.pal[c & 255];
        return ((p.r * 255 / 63) << 16) | ((p.g * 255 / 63) << 8) | (p.b * 255 / 63);
    }
    return (getr_depth(d, c) << 16) | (getg_depth(d, c) << 8) | getb_depth(d, c);
}

// Repeatable scatter for the stars: the same world pixel gives the same value in each panel. The
// arithmetic is unsigned so that negative coordinates and overflow wrap in a defined way.
unsigned hash(int x, int y) {
    unsigned h = static_cast<unsigned>(x) * 0x9E3779B1u ^ static_cast<unsigned>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Both corners are inclusive. Each edge repeats five pixels on and three off, counted from its top
// or left end, so a 16-pixel edge has dashes at 0-4 and 8-12.
void dashed_rect(BITMAP *dst, int x0, int y0, int x1, int y1, int rgb) {
    const int c = rgb32(rgb);
    for (int x = x0; x <= x1; ++x)
        if ((x - x0) % 8 < 5) {
            putpixel(dst, x, y0, c);
            putpixel(dst, x, y1, c);
        }
    for (int y = y0; y <= y1; ++y)
        if ((y - y0) % 8 < 5) {
            putpixel(dst, x0, y, c);
            putpixel(dst, x1, y, c);
        }
}

// Maps world coordinates into one panel.
struct View {
    int ox, oy;  // canvas position of the view's top-left world pixel
    // World rectangle shown, and below it the number of canvas pixels per world pixel.
    int vx, vy, vw, vh;
    int s;
    // Gives the left canvas column of a world pixel; its right column is cx(wx + 1) - 1. With ox =
    // 100, vx = -4 and s = 3, world column 0 covers canvas columns 112 to 114.
    int cx(int wx) const { return ox + (wx - vx) * s; }
    int cy(int wy) const { return oy + (wy - vy) * s; }
    bool shows(int wx, int wy) const {
        return wx >= vx && wy >= vy && wx < vx + vw && wy < vy + vh;
    }
};

// One enlarged pixel with a faint seam, so the pixels read as pixels.
void cell(BITMAP *dst, const View &v, int wx, int wy, int rgb) {
    if (!v.shows(wx, wy)) return;
    const int x = v.cx(wx), y = v.cy(wy), s = v.s;
    rectfill(dst, x, y, x + s - 1, y + s - 1, rgb32(rgb));
    // At scale 2 the seam would cover three of a cell's four pixels and darken the picture, so it
    // starts at scale 3.
    if (s >= 3) {
        const int seam = rgb32(mix(rgb, 0, 0.22));
        hline(dst, x, y + s - 1, x + s - 1, seam);
        vline(dst, x + s - 1, y, y + s - 1, seam);
    }
}

// 'first' is only handed on to solid(). The plain drawing calls pass the sprite itself, while the
// overlap loops pass the moving sprite as first for both partners.
void draw_sprite(BITMAP *dst, const View &v, const Sprite &first, const Sprite &s, Point at) {
    for (int y = 0; y < s.h(); ++y)
        for (int x = 0; x < s.w(); ++x)
            if (solid(first, s, x, y)) cell(dst, v, at.x + x, at.y + y, sprite_rgb(s, x, y));
}

// The outline of sprite a's solid pixels placed at 'at'.
void draw_outline(BITMAP *dst, const View &v, const Sprite &a, Point at, int rgb) {
    const int c = rgb32(rgb);
    // Positions outside the bitmap count as not solid, so a shape that touches the bitmap's edge
    // still gets its outline closed there.
    auto on = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < a.w() && y < a.h() && solid(a, a, x, y);
    };
    for (int y = 0; y < a.h(); ++y)
        for (int x = 0; x < a.w(); ++x) {
            if (!on(x, y) || !v.shows(at.x + x, at.y + y)) continue;
            const int x0 = v.cx(at.x + x), y0 = v.cy(at.y + y);
            const int x1 = x0 + v.s - 1, y1 = y0 + v.s - 1;
            // A side is drawn only where the neighbour on that side is not solid, and inside the
            // pixel's own cell. The outline therefore never grows beyond the shape, and holes are
            // outlined too.
            if (!on(x, y - 1)) hline(dst, x0, y0, x1, c);
            if (!on(x, y + 1)) hline(dst, x0, y1, x1, c);
            if (!on(x - 1, y)) vline(dst, x0, y0, y1, c);
            if (!on(x + 1, y)) vline(dst, x1, y0, y1, c);
        }
}

std::string pair_text(Point p) {
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

// KO_NO_SEPARATION is a marker, not a count, so it must not be printed as a number.
std::string count_text(int k) {
    return k == KO_NO_SEPARATION ? std::string("never") : std::to_string(k);
}

// Push-out counts: one number when bitmaps and masks agree, both otherwise.
std::string counts_text(int bmp, int mask) {
    // Equal counts of 3 print as "3"; 3 and 5 print as "3/5", the bitmap count first.
    if (bmp == mask) return count_text(bmp);
    return count_text(bmp) + "/" + count_text(mask);
}

// A negative k walks back against the step: (10,5) with step (3,-1) and k = -2 gives (4,7).
Point moved(Point p, Point step, int k) { return Point{p.x + k * step.x, p.y + k * step.y}; }

// How a legend entry's sample is drawn. render_picture switches on it, so a new value needs a case
// there or its entry shows text without a sample.
enum class Swatch { filled, dashed, outline, hatched, ring };

struct Key {
    int rgb;
    std::string what;
    Swatch swatch;
};

// Single source for the legend's entries: legend_width measures this list and render_picture draws
// it, so both must be given the same 'bullets' value for the reserved width to match.
std::vector<Key> legend(const Sprite &a, const Sprite &b, bool bullets) {
    std::vector<Key> keys{{ship_box, a.name + " box", Swatch::dashed},
                          {rock_box, b.name + " box", Swatch::dashed},
                          {box_overlap, "boxes overlap", Swatch::hatched},
                          {hit, "solid on solid", Swatch::filled},
                          {pushed, "after push back", Swatch::outline}};
    if (bullets) {
        keys.push_back({bullet_path, "bullet, each frame", Swatch::outline});
        keys.push_back({hit_core, "first contact", Swatch::ring});
    }
    return keys;
}

// The hatching of the boxes' overlap, shared by the panels and the legend.
void hatch(BITMAP *dst, int x0, int y0, int x1, int y1) {
    // Stripes are the diagonals where x + y leaves 0 or 1 modulo 8, blended at 30 percent, with 7
    // percent between them. Blending uses the pixels already there, so the background must be
    // drawn first.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            blend_pixel(dst, x, y, box_overlap, (x + y) % 8 < 2 ? 0.30 : 0.07);
}

// A ring around a point that stays visible on any colour: dark, then light.
void ring(BITMAP *dst, int cx, int cy, int r) {
    circle(dst, cx, cy, r + 1, rgb32(0x05060d));
    circle(dst, cx, cy, r, rgb32(hit_core));
    circle(dst, cx, cy, r - 1, rgb32(0x05060d));
}

// Declared early because plan_layout needs it; the body follows in the reopened unnamed namespace.
int legend_width(const Sprite &a, const Sprite &b, bool bullets);

// A caption line in the large size when it fits the panel, else the small.
void caption_text(BITMAP *dst, int x, int y, int room, const std::string &s, int rgb) {
    // The small text is 8 pixels tall instead of 16, so moving it down by 4 keeps it centred on
    // the same line.
    draw_text(dst, x, text_width(s, 2) <= room ? y : y + 4, s, rgb,
              text_width(s, 2) <= room ? 2 : 1);
}

}  // namespace

int text_width(const std::string &s, int scale) {
    // Counts the glyphs alone; the shadow reaches slightly further right.
    return text_length(font, s.c_str()) * scale;
}

void draw_text(BITMAP *dst, int x, int y, const std::string &s, int rgb, int scale) {
    const int w = text_length(font, s.c_str()), h = text_height(font);
    // An empty string has no width, and no bitmap can be made for it. If the allocation below
    // fails, the text is simply left out.
    if (w <= 0) return;
    BITMAP *tmp = create_bitmap_ex(32, w, h);
    if (!tmp) return;
    // Pass 0 draws the dark shadow, pass 1 the text over it. The font is rendered at its own size
    // into a scratch bitmap and enlarged from there.
    for (int pass = 0; pass < 2; ++pass) {
        // The mask colour marks the background that masked_stretch_blit skips, so the picture
        // stays visible between the letters. Text in that same colour would vanish.
        clear_to_color(tmp, bitmap_mask_color(tmp));
        textout_ex(tmp, font, s.c_str(), 0, 0, pass ? rgb32(rgb) : rgb32(0x05060d), -1);
        // The shadow's offset is one pixel up to scale 3 and two at scale 4.
        const int off = pass ? 0 : std::max(1, scale / 2);
        masked_stretch_blit(tmp, dst, 0, 0, w, h, x + off, y + off, w * scale, h * scale);
    }
    destroy_bitmap(tmp);
}

Layout plan_layout(const Sprite &a, const Sprite &b, const std::vector<Frame> &frames,
                   int cols, int max_scale, int max_panel_w, int max_panel_h,
                   const std::string &title, const std::string &subtitle) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    // Grows the bounding box to hold one placed sprite. The first call replaces the zeros, which
    // would otherwise force the world origin into the view.
    auto take = [&](Point p, int w, int h) {
        if (first) {
            x0 = p.x, y0 = p.y, x1 = p.x + w, y1 = p.y + h;
            first = false;
        }
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x + w), y1 = std::max(y1, p.y + h);
    };
    for (const Frame &f : frames) {
        take(f.a_at, a.w(), a.h());
        take(f.b_at, b.w(), b.h());
        // The same test guards the pushed-back outline in draw_panel; keep the two alike, or that
        // outline could fall outside the view.
        if (f.answers.pixels_bmp && f.answers.back_bmp > 0)
            take(moved(f.a_at, f.step, -f.answers.back_bmp), a.w(), a.h());
    }
    // Padding in world pixels. With no frames the box stays empty, and the padding makes the view
    // 8 by 8, so the divisions below have a non-zero divisor.
    const int pad = 4;
    Layout l;
    l.view_x = x0 - pad, l.view_y = y0 - pad;
    l.view_w = x1 - x0 + 2 * pad, l.view_h = y1 - y0 + 2 * pad;
    // Integer division picks the largest whole scale that fits. For limits 4, 600 and 480, a view
    // of 180 by 90 allows 600/180 = 3 across and 400/90 = 4 down, so 3 is used. A view too large
    // for the limits is still drawn at 1 and exceeds them.
    l.scale = std::max(1, std::min({max_scale, max_panel_w / l.view_w,
                                    (max_panel_h - caption_h) / l.view_h}));
    // The minimum width leaves room for the caption when the view is small; draw_panel centres the
    // view in it.
    l.panel_w = std::max(l.view_w * l.scale, 440);
    l.panel_h = l.view_h * l.scale + caption_h;
    l.cols = std::max(1, std::min(cols, static_cast<int>(frames.size())));
    // Division rounded up: 7 frames in 3 columns need 3 rows.
    l.rows = (static_cast<int>(frames.size()) + l.cols - 1) / l.cols;
    l.width = 2 * margin + l.cols * l.panel_w + (l.cols - 1) * gap;
    // The text scales 3 and 2 must match those render_picture uses for title and subtitle.
    l.width = std::max({l.width, 2 * margin + text_width(title, 3),
                        2 * margin + text_width(subtitle, 2),
                        2 * margin + legend_width(a, b, false)});
    l.height = header_h + l.rows * l.panel_h + (l.rows - 1) * gap + legend_h + margin;
    return l;
}

namespace {
int legend_width(const Sprite &a, const Sprite &b, bool bullets) {
    int w = 0;
    // These steps must equal the advance of x in render_picture's legend loop.
    for (const Key &k : legend(a, b, bullets)) w += 24 + text_width(k.what, 2) + 32;
    return w;
}

// The world rectangle the bullet band shows, and its scale.
struct BandView {
    int x, y, w, h, s;
};

BandView band_view(const BulletScene &bs, int room) {
    // Right edge of the bullet in the last frame, which is frames - 1 steps from the start.
    const int last_x = bs.start.x + (bs.frames - 1) * bs.velocity.x + bs.bullet.w();
    BandView v;
    v.x = std::min(0, bs.start.x - 4);
    // Only the start row is considered vertically, so the view fits a bullet that flies level.
    v.y = std::min(bs.wall_at.y, bs.start.y) - 4;
    v.w = std::max(last_x, bs.wall_at.x + bs.wall.w()) + 4 - v.x;
    v.h = std::max(bs.wall_at.y + bs.wall.h(), bs.start.y + bs.bullet.h()) + 4 - v.y;
    // The scale follows the width alone and stays between 1 and 6: room 1000 for 200 world pixels
    // gives 5.
    v.s = std::max(1, std::min(6, room / v.w));
    return v;
}
}  // namespace

Layout plan_scene_picture(const Scene &sc, const std::vector<Frame> &frames,
                          const BulletScene &bs, int depth, std::string &title,
                          std::string &subtitle) {
    // Both strings are outputs, and are set before planning because their widths help decide the
    // canvas width.
    title = "kolumet42 " + std::string(ko_lumet_version_str()) + "  -  pixel-exact collision";
    subtitle = "1  A ship flies toward a spiky rock by " + pair_text(sc.step) +
               " per frame. Depth " + std::to_string(depth) + ", every answer from the library.";
    Layout l = plan_layout(sc.ship, sc.rock, frames, 3, 4, 600, 480, title, subtitle);
    // The bullet entries lengthen the legend. This widening must come before band_view, since
    // draw_bullet_band recomputes the band's view from the final width and has to get the same
    // result.
    l.width = std::max(l.width, 2 * margin + legend_width(sc.ship, sc.rock, true));
    const BandView v = band_view(bs, l.width - 2 * margin);
    // One gap per row, so the band starts a gap below the last panel.
    l.band_y = header_h + l.rows * l.panel_h + l.rows * gap;
    l.band_h = band_title_h + v.h * v.s + band_caption_h;
    // The legend is placed from the bottom edge, so adding height here moves it below the band.
    l.height += l.band_h + gap;
    return l;
}

void draw_bullet_band(BITMAP *dst, const Layout &l, const BulletScene &bs,
                      const std::vector<Shot> &shots) {
    const BandView bv = band_view(bs, l.width - 2 * margin);
    const int view_w = bv.w * bv.s, view_h = bv.h * bv.s;
    const int left = (l.width - view_w) / 2, top = l.band_y + band_title_h;
    const View v{left, top, bv.x, bv.y, bv.w, bv.h, bv.s};
    const Sprite &bullet = bs.bullet, &wall = bs.wall;

    draw_text(dst, margin, l.band_y + 4,
              "2  A bullet flies " + std::to_string(bs.velocity.x) + " px a frame at a wall " +
                  std::to_string(wall.w()) + " px thick",
              text_main, 2);
    // Keeps labels and outlines inside the view; set_clip_rect takes inclusive corners.
    set_clip_rect(dst, left, top, left + view_w - 1, top + view_h - 1);
    for (int y = 0; y < view_h; ++y)
        hline(dst, left, top + y, left + view_w - 1,
              rgb32(mix(sky_top, sky_bottom, static_cast<double>(y) / view_h)));
    draw_sprite(dst, v, wall, wall, bs.wall_at);

    // Every frame's position as an outline, numbered: none of them touches.
    const Shot *hit_shot = nullptr;
    for (const Shot &s : shots) {
        draw_outline(dst, v, bullet, s.at, bullet_path);
        draw_text(dst, v.cx(s.at.x), v.cy(s.at.y) - 22, s.label, bullet_path, 2);
        // A negative contact means none. Only the first shot with a contact is kept, and the
        // pointer stays valid because shots is not changed here.
        if (s.contact >= 0 && !hit_shot) hit_shot = &s;
    }
    if (hit_shot) {
        const Shot &s = *hit_shot;
        draw_sprite(dst, v, bullet, bullet, s.contact_at);
        // Exactly the pixels that are solid in both, drawn over both.
        for (int y = 0; y < bullet.h(); ++y)
            for (int x = 0; x < bullet.w(); ++x) {
                const int wx = s.contact_at.x + x, wy = s.contact_at.y + y;
                // Bullet pixel to world to wall pixel. Pixels that miss the wall's bitmap are
                // skipped before solid() is asked about it.
                const int bx = wx - bs.wall_at.x, by = wy - bs.wall_at.y;
                if (bx < 0 || by < 0 || bx >= wall.w() || by >= wall.h()) continue;
                if (solid(bullet, bullet, x, y) && solid(bullet, wall, bx, by))
                    cell(dst, v, wx, wy, hit);
            }
        // Adding half a cell centres the ring on the touched pixel; the radius is two cells.
        ring(dst, v.cx(s.touch.x) + v.s / 2, v.cy(s.touch.y) + v.s / 2, 2 * v.s);
    }
    rect(dst, left, top, left + view_w - 1, top + view_h - 1, rgb32(panel_edge));
    // The captions lie below the view, so the clip must be opened again before they are drawn.
    set_clip_rect(dst, 0, 0, dst->w - 1, dst->h - 1);

    // Serves as number and as switch for the wording: 2 out of 12 shots read "2 of 12 frames hit",
    // 0 reads "no hit in 12 frames: it passes through the wall".
    int frame_hits = 0;
    for (const Shot &s : shots) frame_hits += s.frame_hit;
    const int cy0 = top + view_h + 8;
    draw_text(
        dst, left, cy0,
        "per-frame test: " + (frame_hits ? std::to_string(frame_hits) + " of " : "no hit in ") +
            std::to_string(shots.size()) + " frames" +
            (frame_hits ? " hit" : ": it passes through the wall"),
        frame_hits ? text_dim : box_overlap, 2);
    std::string sweep = "first_contact, sub-steps of " + pair_text(bs.substep) + ": ";
    if (hit_shot) {
        sweep += "frame " + hit_shot->label + ", step " + std::to_string(hit_shot->contact) +
                 ", bullet at " + pair_text(hit_shot->contact_at);
        // World position to bullet pixel: touch (52,9) with the bullet at (50,8) is pixel (2,1).
        const Point local{hit_shot->touch.x - hit_shot->contact_at.x,
                          hit_shot->touch.y - hit_shot->contact_at.y};
        draw_text(dst, left, cy0 + 56,
                  "contact (ringed): world " + pair_text(hit_shot->touch) + ", bullet pixel " +
                      pair_text(local) + "; overlap " + std::to_string(hit_shot->area) + " px",
                  0xff6b81, 2);
    } else {
        sweep += "no contact";
    }
    draw_text(dst, left, cy0 + 28, sweep, hit_shot ? 0xff6b81 : text_dim, 2);
}

void draw_panel(BITMAP *dst, int px, int py, const Layout &l, const Sprite &a,
                const Sprite &b, const Frame &f) {
    const int view_px_w = l.view_w * l.scale, view_px_h = l.view_h * l.scale;
    // The view is centred across the panel and starts at its top; the sky fills the sides as well.
    const View v{px + (l.panel_w - view_px_w) / 2, py, l.view_x, l.view_y, l.view_w, l.view_h,
                 l.scale};
    set_clip_rect(dst, px, py, px + l.panel_w - 1, py + l.panel_h - 1);

    // Night sky with stars fixed in the world, so every panel shares them.
    for (int y = 0; y < view_px_h; ++y)
        hline(dst, px, py + y, px + l.panel_w - 1,
              rgb32(mix(sky_top, sky_bottom, static_cast<double>(y) / view_px_h)));
    for (int wy = v.vy; wy < v.vy + v.vh; ++wy)
        for (int wx = v.vx; wx < v.vx + v.vw; ++wx) {
            const unsigned h = hash(wx, wy);
            // About one world pixel in 53 carries a star. Brightness comes from higher bits of the
            // hash and ranges from 90 to 229.
            if (h % 53 != 0) continue;
            const int bright = 90 + static_cast<int>((h >> 8) % 140);
            const int c = mix(sky_top, 0xdfe6ff, bright / 255.0);
            putpixel(dst, v.cx(wx) + v.s / 2, v.cy(wy) + v.s / 2, rgb32(c));
        }

    const Answers &r = f.answers;
    const int ax0 = v.cx(f.a_at.x), ay0 = v.cy(f.a_at.y);
    // The last column is one before the next world pixel's start. At scale 3, a sprite 4 wide
    // whose first column is 6 ends at 17.
    const int ax1 = v.cx(f.a_at.x + a.w()) - 1, ay1 = v.cy(f.a_at.y + a.h()) - 1;
    const int bx0 = v.cx(f.b_at.x), by0 = v.cy(f.b_at.y);
    const int bx1 = v.cx(f.b_at.x + b.w()) - 1, by1 = v.cy(f.b_at.y + b.h()) - 1;
    if (r.boxes) {
        // Where the boxes overlap: lightly hatched, so it reads as a region
        // rather than as something solid.
        hatch(dst, std::max(ax0, bx0), std::max(ay0, by0), std::min(ax1, bx1),
              std::min(ay1, by1));
    }

    draw_sprite(dst, v, b, b, f.b_at);
    draw_sprite(dst, v, a, a, f.a_at);

    // Solid pixels of both: drawn last, over both sprites, the boxes and the
    // outline, exactly on the pixels that overlap.
    std::vector<Point> both;
    // Collected now and drawn later, because the count is also needed in the caption. Each pixel
    // of a is converted to b's coordinates and skipped if it misses b's bitmap.
    for (int y = 0; y < a.h(); ++y)
        for (int x = 0; x < a.w(); ++x) {
            const int bx = f.a_at.x + x - f.b_at.x, by = f.a_at.y + y - f.b_at.y;
            if (bx < 0 || by < 0 || bx >= b.w() || by >= b.h()) continue;
            if (solid(a, a, x, y) && solid(a, b, bx, by))
                both.push_back(Point{f.a_at.x + x, f.a_at.y + y});
        }

    dashed_rect(dst, bx0, by0, bx1, by1, rock_box);
    // Drawn after the rock's box, so the ship's colour wins where edges coincide.
    dashed_rect(dst, ax0, ay0, ax1, ay1, ship_box);

    if (r.pixels_bmp && r.back_bmp > 0) {
        const Point back = moved(f.a_at, f.step, -r.back_bmp);
        draw_outline(dst, v, a, back, pushed);
    }
    for (const Point &p : both) cell(dst, v, p.x, p.y, hit);

    // Caption.
    const int cy0 = py + view_px_h;
    rectfill(dst, px, cy0, px + l.panel_w - 1, py + l.panel_h - 1, rgb32(caption_bg));
    std::string verdict;
    int verdict_rgb;
    // The verdict follows r.pixels_bmp, while the pixel count comes from the loop above, so the
    // two are independent results shown side by side.
    if (r.pixels_bmp) {
        verdict = "HIT  " + std::to_string(both.size()) + " px";
        verdict_rgb = 0xff6b81;
    } else if (r.boxes) {
        verdict = "BOXES ONLY";
        verdict_rgb = box_overlap;
    } else {
        verdict = "CLEAR";
        verdict_rgb = text_dim;
    }
    draw_text(dst, px + 8, cy0 + 6, f.label, text_main, 2);
    draw_text(dst, px + 8 + text_width(f.label, 2) + 14, cy0 + 6, verdict, verdict_rgb, 2);
    if (!f.agrees)
        draw_text(dst, px + l.panel_w - text_width("MISMATCH", 2) - 8, cy0 + 6, "MISMATCH",
                  0xff4757, 2);
    auto yn = [](int x) { return std::string(x ? "yes" : "no"); };
    // The room is the panel less 8 pixels on each side.
    caption_text(dst, px + 8, cy0 + 31, l.panel_w - 16,
              "box " + yn(r.boxes) + "  bmp " + yn(r.pixels_bmp) + "  mask " +
                  yn(r.pixels_mask),
              text_dim);
    const std::string s = pair_text(f.step);
    caption_text(dst, px + 8, cy0 + 54, l.panel_w - 16,
              "push +" + s + ": " + counts_text(r.forward_bmp, r.forward_mask) + "   -" + s +
                  ": " + counts_text(r.back_bmp, r.back_mask),
              r.pixels_bmp ? pushed : text_dim);

    // The border goes on last so nothing covers it. The clip is then reset, or the next drawing
    // elsewhere on the canvas would be cut off.
    rect(dst, px, py, px + l.panel_w - 1, py + l.panel_h - 1, rgb32(panel_edge));
    set_clip_rect(dst, 0, 0, dst->w - 1, dst->h - 1);
}

// The caller owns the returned bitmap and must destroy it. The bullet band's space is left empty
// here for draw_bullet_band to fill afterwards.
BITMAP *render_picture(const Layout &l, const Sprite &a, const Sprite &b,
                       const std::vector<Frame> &frames, const std::string &title,
                       const std::string &subtitle) {
    BITMAP *canvas = create_bitmap_ex(32, l.width, l.height);
    if (!canvas) return nullptr;
    clear_to_color(canvas, rgb32(0x070a18));
    draw_text(canvas, margin, 20, title, text_main, 3);
    draw_text(canvas, margin, 56, subtitle, text_dim, 2);

    const int panels_w = l.cols * l.panel_w + (l.cols - 1) * gap;
    const int left = std::max(margin, (l.width - panels_w) / 2);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Frames fill the grid row by row: with 3 columns, index 4 lands in column 1 of row 1.
        const int col = static_cast<int>(i) % l.cols, row = static_cast<int>(i) / l.cols;
        draw_panel(canvas, left + col * (l.panel_w + gap), header_h + row * (l.panel_h + gap),
                   l, a, b, frames[i]);
    }

    int x = margin;
    const int y = l.height - margin - 16;
    // band_h stays 0 unless plan_scene_picture planned the layout, so it tells whether the bullet
    // entries belong in the legend.
    for (const Key &k : legend(a, b, l.band_h > 0)) {
        switch (k.swatch) {
        case Swatch::dashed: dashed_rect(canvas, x, y + 2, x + 15, y + 13, k.rgb); break;
        case Swatch::outline: rect(canvas, x, y + 2, x + 15, y + 13, rgb32(k.rgb)); break;
        case Swatch::filled: rectfill(canvas, x, y + 2, x + 15, y + 13, rgb32(k.rgb)); break;
        case Swatch::hatched:
            // hatch blends with what lies beneath, so the sample gets a sky background to look as
            // it does in a panel.
            rectfill(canvas, x, y + 2, x + 15, y + 13, rgb32(sky_top));
            hatch(canvas, x, y + 2, x + 15, y + 13);
            break;
        case Swatch::ring: ring(canvas, x + 8, y + 8, 6); break;
        }
        draw_text(canvas, x + 24, y, k.what, text_dim, 2);
        x += 24 + text_width(k.what, 2) + 32;
    }
    return canvas;
}

bool save_png_atomically(BITMAP *bmp, const std::string &path, std::string &error) {
    // Saved from a 24-bit copy: a 32-bit Allegro bitmap would be written with
    // its unused top byte as the alpha channel, that is fully transparent.
    BITMAP *rgb = create_bitmap_ex(24, bmp->w, bmp->h);
    if (!rgb) {
        error = "out of memory";
        return false;
    }
    // blit converts between the two colour depths.
    blit(bmp, rgb, 0, 0, 0, 0, bmp->w, bmp->h);
    // The process id keeps two programs writing the same path from sharing a temporary file.
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    const int failed = save_png(tmp.c_str(), rgb, nullptr);
    // Saved at once, because the clean-up calls that follow may change errno.
    const int save_errno = errno;
    destroy_bitmap(rgb);
    if (failed != 0) {
        remove(tmp.c_str());
        error = save_errno ? strerror(save_errno) : "cannot write the file";
        return false;
    }
    // rename replaces an existing file in one step, so a reader sees either the old picture or the
    // new one.
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        // The message is taken before remove, which could overwrite errno.
        error = strerror(errno);
        remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace demo
