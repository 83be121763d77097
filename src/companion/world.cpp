// A world of many sprites: the broad phase and the exact pair tests.
//
// The broad phase is a uniform grid of square cells, 2^shift pixels a side,
// kept as a hash table of the cells that hold anything.  A sprite is listed
// in every cell its box touches:
//
//             cx = 0     cx = 1     cx = 2
//           +----------+----------+----------+
//           |      +---+----+     |          |   A is listed in cells
//    cy = 0 |      | A |    |     |          |   (0,0), (1,0), (0,1) and
//           |      |   |    |     |          |   (1,1); B in (1,1) and
//           +------+---+----+-----+----------+   (2,1).  Their boxes meet
//           |      |   | +--+-----+----+     |   in cell (1,1) only, and
//    cy = 1 |      +---+-+--+     |  B |     |   that is where their pair
//           |          | +--------+----+     |   is found.
//           +----------+----------+----------+
//
// A pair listed together in several cells is found in one of them: the cell
// of the top-left corner of the two boxes' overlap, (max(ax, bx), max(ay,
// by)).  That point lies in both boxes, so both sprites are listed in its
// cell, and it is one cell.  No table of pairs seen is needed, which is what
// lets the queries read the world without writing anything.
//
// Sprites whose boxes would cover more than big_cells cells (static terrain,
// a huge boss) are kept out of the grid in a short list sorted by id, and
// every sprite is tested against that list.  Sprites of an empty mask are in
// neither: they collide with nothing.
//
// Static sprites keep a copy of their mask in a layout of their own
// (stripes of 64 columns and a note of the empty tiles, see Layout), which
// the tests of a small sprite against terrain read two rows of 64 columns at
// a time.  The copy is what the world sees, so a change to the mask shows
// only after kox_world_refresh_static.
//
// Pairs and queries are answered in id order, which is the order the caller
// asks for: for each sprite a, the pairs (a, b) with b > a are collected
// straight into the caller's buffer, kept as a max-heap of the smallest ids
// that fit, and sorted once a is done.  So a buffer that is too small still
// gets the first pairs in order, and the count is the full count.
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core.h"
#include "kolumet42x.h"

namespace core = kolumet::core;

namespace {

constexpr int default_shift = 6;      // 64 px, the size of a typical sprite
constexpr int64_t big_cells = 256;    // beyond this many cells a sprite is listed apart
constexpr int fetch_ahead_above = 16384;  // sprites; fewer fit in the caches
constexpr uint64_t empty_key = 0x8000000080000000ull;  // no cell has x or y = INT_MIN

enum : uint32_t { live = 1, is_static = 2, in_grid = 4, in_big = 8 };

// A static sprite's own copy of its mask, in stripes 64 columns wide: stripe
// i + 1 holds, for every row from the top, the 64-bit word of columns 64i ..
// 64i + 63, leftmost pixel in the most significant bit.  Stripe 0 and the
// last stripe are blank.
//
//      stripe:   0      1          2                    stripes - 1
//              blank  cols 0-63  cols 64-127   ...      blank
//     row 0    [ 0 ]  [ word ]   [ word ]               [ 0 ]
//     row 1    [ 0 ]  [ word ]   [ word ]               [ 0 ]
//      ...
//
// The 64 columns starting at any t in (-64, w) are then two reads and a
// shift away, with no test at the edges, and the words of consecutive rows
// lie side by side, so a small sprite's rows are read two at a time.
//
// Beside the bits, one byte for every tile of 64 rows of a stripe says
// whether any of its bits is set: a small sprite in the open air over the
// terrain is answered from the two to four tiles it covers.
struct Layout {
    const LUMET_MASK *src;  // the mask it copies, which refresh reads again
    int w, h;
    int64_t stripes, tile_rows;
    uint8_t *any;     // tile_rows bytes a stripe, in the same block
    uint64_t bits[1];
    const uint64_t *stripe(int64_t i) const { return bits + i * h; }
    uint64_t *stripe(int64_t i) { return bits + i * h; }
};

// A sprite's box, in an array of its own beside the records: the broad
// phase reads only boxes, four to a cache line, and reaches a record only
// for a pair whose boxes meet.  w and h are m's, read once.
struct Box {
    int x, y, w, h;
};

struct Sprite {
    union {
        const LUMET_MASK *m;  // moving sprites
        Layout *copy;         // static sprites, whose copy points to the mask
    };
    void *user;
    uint32_t layers, hits;
    uint32_t flags;
    int next_free;    // the free list, for ids not live
    const LUMET_MASK *mask() const { return flags & is_static ? copy->src : m; }
};

// One cell of the grid: the ids listed in it, in ascending order, so that
// a sprite looking for pairs with higher ids starts past the lower ones.  A
// cell is one cache line, and its first twelve ids are in it: at the
// density a grid of sprites its cells' size has, about six ids a cell, a
// lookup is one miss and not two.
constexpr int32_t inline_ids = 12;
struct alignas(64) Cell {
    uint64_t key;
    int32_t count, cap;
    union {
        int32_t in[inline_ids];
        int32_t *heap;
    };
    int32_t *ids() { return cap > inline_ids ? heap : in; }
    const int32_t *ids() const { return cap > inline_ids ? heap : in; }
};

struct Range {
    int64_t cx0, cy0, cx1, cy1;
    bool contains(int64_t cx, int64_t cy) const {
        return cx0 <= cx && cx <= cx1 && cy0 <= cy && cy <= cy1;
    }
    int64_t cells() const { return (cx1 - cx0 + 1) * (cy1 - cy0 + 1); }
};

uint64_t key_of(int64_t cx, int64_t cy) {
    return (uint64_t)(uint32_t)(int32_t)cx << 32 | (uint32_t)(int32_t)cy;
}

bool boxes_overlap(int64_t x1, int64_t y1, int64_t w1, int64_t h1, int64_t x2, int64_t y2,
                   int64_t w2, int64_t h2) {
    return x1 < x2 + w2 && x2 < x1 + w1 && y1 < y2 + h2 && y2 < y1 + h1;
}

uint32_t mask_word(const LUMET_MASK *m, int row, int64_t k) {
    return k <= m->last_word ? m->rows[row][k] : 0;
}

// 1 when mask q, placed at (rx, ry) in the layout's coordinates, has a set
// bit on a set bit of it.  The boxes must overlap, which keeps rx and ry
// within the sizes.  q's rows are read in aligned 64-column chunks and the
// layout's at whatever column each chunk falls on.
inline __attribute__((always_inline)) int layout_hit_inline(const Layout *l,
                                                            const LUMET_MASK *q, int64_t rx,
                                                            int64_t ry) {
    const int64_t j0 = ry < 0 ? -ry : 0, j1 = q->h < l->h - ry ? q->h : l->h - ry;
    if (q->w <= 64 && rx >= 0) {
        // A sprite of at most 64 columns that starts inside the layout: one
        // 64-bit word of it a row against the layout's 64 columns from rx,
        // whose second read stays in the blank stripe at the far edge.  The
        // shift by 1 and then 63 - s is a shift by 64 - s that is also
        // defined (and 0) for s = 0.
        const int s = (int)(rx & 63);
        const int64_t qstride = (int64_t)q->last_word + 1;
        const uint64_t *left = l->stripe((rx >> 6) + 1) + ry, *right = left + l->h;
        const uint32_t *qb = q->block;
        const uint8_t *tiles = l->any + ((rx >> 6) + 1) * l->tile_rows;
        const int64_t t0 = (ry + j0) >> 6, t1 = (ry + j1 - 1) >> 6;
        const int64_t far = ((rx + q->w - 1) >> 6) - (rx >> 6);  // 0 or 1 stripe more
        if (!(tiles[t0] | tiles[t1] | tiles[t0 + far * l->tile_rows] |
              tiles[t1 + far * l->tile_rows]))
            return 0;
        int64_t j = j0;
#if defined(__SSE2__)
        // Two rows a step.  SSE2's 64-bit shifts give 0 for a count of 64,
        // so s = 0 needs nothing of its own here.
        const __m128i zero = _mm_setzero_si128();
        const __m128i sl = _mm_cvtsi32_si128(s), sr = _mm_cvtsi32_si128(64 - s);
        // The sprite's two rows from r as 64-bit lanes, its first word high.
        auto sprite_rows = [&](int64_t r) {
            return qstride == 1
                       ? _mm_unpacklo_epi32(zero, _mm_loadl_epi64((const __m128i *)(qb + r)))
                       : _mm_shuffle_epi32(_mm_loadu_si128((const __m128i *)(qb + 2 * r)),
                                           _MM_SHUFFLE(2, 3, 0, 1));
        };
        if (!far) {
            // The sprite lies within one stripe: its rows shifted right by
            // s meet the stripe's words as they are, one read a row.  The
            // bits shifted out are past its width, which s + w <= 64 keeps
            // inside the word.
            auto one_stripe = [&](int64_t r) {
                return _mm_and_si128(_mm_srl_epi64(sprite_rows(r), sl),
                                     _mm_loadu_si128((const __m128i *)(left + r)));
            };
            for (; j + 4 <= j1; j += 4)
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(
                        _mm_or_si128(one_stripe(j), one_stripe(j + 2)), zero)) != 0xFFFF)
                    return 1;
            if (j + 2 <= j1) {
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(one_stripe(j), zero)) != 0xFFFF)
                    return 1;
                j += 2;
            }
        }
        auto two_rows = [&](int64_t r) {
            const __m128i qv = sprite_rows(r);
            const __m128i t = _mm_or_si128(
                _mm_sll_epi64(_mm_loadu_si128((const __m128i *)(left + r)), sl),
                _mm_srl_epi64(_mm_loadu_si128((const __m128i *)(right + r)), sr));
            return _mm_and_si128(qv, t);
        };
        // Four rows between tests: an early hit is still found early.
        for (; j + 4 <= j1; j += 4)
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(two_rows(j), two_rows(j + 2)),
                                                 zero)) != 0xFFFF)
                return 1;
        if (j + 2 <= j1) {
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(two_rows(j), zero)) != 0xFFFF)
                return 1;
            j += 2;
        }
#endif
        for (; j < j1; ++j) {
            const uint32_t *r = qb + j * qstride;
            const uint64_t qw = (uint64_t)r[0] << 32 | (qstride > 1 ? r[1] : 0u);
            if (qw & (left[j] << s | right[j] >> 1 >> (63 - s)))
                return 1;
        }
        return 0;
    }
    const int64_t c0 = rx < 0 ? -rx : 0, c1 = q->w < l->w - rx ? q->w : l->w - rx;
    const int64_t k0 = c0 >> 6, k1 = (c1 - 1) >> 6;
    for (int64_t j = j0; j < j1; ++j) {
        for (int64_t k = k0; k <= k1; ++k) {
            const uint64_t qb = (uint64_t)mask_word(q, (int)j, 2 * k) << 32 |
                                mask_word(q, (int)j, 2 * k + 1);
            const int64_t t = rx + 64 * k;   // in (-64, l->w)
            const int64_t i = (t >> 6) + 1;
            const int s = (int)(t & 63);
            const uint64_t a = l->stripe(i)[ry + j], b = l->stripe(i + 1)[ry + j];
            const uint64_t tb = s ? a << s | b >> (64 - s) : a;
            if (qb & tb)
                return 1;
        }
    }
    return 0;
}

int layout_hit(const Layout *l, const LUMET_MASK *q, int64_t rx, int64_t ry) {
    return layout_hit_inline(l, q, rx, ry);
}

// Copies the columns [x0, x1) of rows [y0, y1) of m into the layout.
void layout_read(Layout *l, const LUMET_MASK *m, int x0, int y0, int x1, int y1) {
    if (x0 >= x1 || y0 >= y1)
        return;
    for (int y = y0; y < y1; ++y) {
        for (int64_t k = x0 >> 6; k <= (int64_t)(x1 - 1) >> 6; ++k) {
            uint64_t &word = l->stripe(k + 1)[y];
            const int64_t lo = k * 64 > x0 ? k * 64 : x0;
            const int64_t hi = k * 64 + 64 < x1 ? k * 64 + 64 : x1;
            // Bits lo .. hi - 1 of the word, counted from the left.
            const uint64_t keep = (~0ull >> (lo - k * 64)) & ~(hi - k * 64 == 64 ? 0 : ~0ull >> (hi - k * 64));
            const uint64_t src = (uint64_t)mask_word(m, y, 2 * k) << 32 | mask_word(m, y, 2 * k + 1);
            word = (word & ~keep) | (src & keep);
        }
    }
    for (int64_t k = x0 >> 6; k <= (int64_t)(x1 - 1) >> 6; ++k)
        for (int64_t t = y0 >> 6; t <= (int64_t)(y1 - 1) >> 6; ++t) {
            const uint64_t *col = l->stripe(k + 1);
            uint64_t any = 0;
            for (int64_t y = t * 64; y < t * 64 + 64 && y < l->h; ++y)
                any |= col[y];
            l->any[(k + 1) * l->tile_rows + t] = any != 0;
        }
}

Layout *layout_new(const LUMET_MASK *m) {
    const int64_t stripes = ((int64_t)m->w + 63) / 64 + 2;
    // One word more than the stripes: a read of two rows from the last row
    // of the far blank stripe.
    const int64_t words = stripes * m->h + 1;
    const int64_t tile_rows = ((int64_t)m->h + 63) / 64;
    if (words > (int64_t)(SIZE_MAX / 16) - stripes * tile_rows)
        return nullptr;
    Layout *l = (Layout *)calloc(1, sizeof(Layout) + (size_t)words * 8 + (size_t)(stripes * tile_rows));
    if (!l)
        return nullptr;
    l->src = m, l->w = m->w, l->h = m->h, l->stripes = stripes, l->tile_rows = tile_rows;
    l->any = (uint8_t *)(l->bits + words);
    layout_read(l, m, 0, 0, m->w, m->h);
    return l;
}

int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Narrows [*lo, *hi] to the steps k at which a span of s1 at p + k*v
// overlaps the span of s2 at 0, that is -s1 < p + k*v < s2; false when it
// never does, standing still apart.
bool axis_steps(int64_t p, int64_t s1, int64_t s2, int64_t v, int64_t *lo, int64_t *hi) {
    if (v == 0)
        return -s1 < p && p < s2;
    if (v < 0) {
        p = -p, v = -v;
        const int64_t t = s1;
        s1 = s2, s2 = t;
    }
    const int64_t a = floor_div(-s1 - p, v) + 1;
    const int64_t b = -floor_div(-(s2 - p), v) - 1;
    if (a > *lo)
        *lo = a;
    if (b < *hi)
        *hi = b;
    return true;
}

}  // namespace

struct KOX_WORLD {
    Sprite *spr;
    Box *box;             // beside spr, at the same index
    int top, cap;         // ids 0 .. top - 1 have been handed out
    int free_head;
    int shift;
    Cell *cells;
    void *cells_block;      // where cells lies, aligned
    uint64_t ncells, used;  // table size (a power of 2) and cells in use
    int *big;               // ids outside the grid, ascending
    int nbig, bigcap;
    int ngrid;              // sprites in the grid
};

namespace {

bool take(const KOX_WORLD *w, int id) {
    return w && id >= 0 && id < w->top && (w->spr[id].flags & live);
}

uint64_t home(const KOX_WORLD *w, uint64_t key) {
    return (key * 0x9E3779B97F4A7C15ull) >> 32 & (w->ncells - 1);
}

const Cell *find(const KOX_WORLD *w, uint64_t key) {
    if (!w->used)
        return nullptr;
    for (uint64_t i = home(w, key);; i = (i + 1) & (w->ncells - 1)) {
        const Cell *c = &w->cells[i];
        if (c->key == key)
            return c;
        if (c->key == empty_key)
            return nullptr;
    }
}

Cell *find(KOX_WORLD *w, uint64_t key) {
    return const_cast<Cell *>(find(static_cast<const KOX_WORLD *>(w), key));
}

// Where a box goes: nowhere (no pixels), the grid (with its cells) or the
// list of big sprites.  Cell coordinates fit 32 bits, as a box spans at most
// [INT_MIN, 2 * INT_MAX] and cells are 2 px or more.
enum Place { nowhere, grid, big };

Place place_of(const KOX_WORLD *w, int64_t x, int64_t y, int64_t bw, int64_t bh, Range *r) {
    if (bw <= 0 || bh <= 0)
        return nowhere;
    r->cx0 = x >> w->shift, r->cy0 = y >> w->shift;
    r->cx1 = (x + bw - 1) >> w->shift, r->cy1 = (y + bh - 1) >> w->shift;
    // By size alone, so that moving never turns a sprite big.
    const int64_t most = ((bw >> w->shift) + 2) * ((bh >> w->shift) + 2);
    return most > big_cells ? big : grid;
}

bool grow_table(KOX_WORLD *w, uint64_t need) {
    if ((w->used + need) * 2 <= w->ncells)
        return true;
    uint64_t n = w->ncells ? w->ncells : 64;
    while ((w->used + need) * 2 > n)
        n *= 2;
    if (n > SIZE_MAX / sizeof(Cell) - 1)
        return false;
    // malloc promises less than a line's alignment: one cell more, and the
    // table starts at the first line in the block.
    void *block = malloc((n + 1) * sizeof(Cell));
    if (!block)
        return false;
    Cell *cells = (Cell *)(((uintptr_t)block + sizeof(Cell) - 1) & ~(uintptr_t)(sizeof(Cell) - 1));
    for (uint64_t i = 0; i < n; ++i)
        cells[i].key = empty_key;
    Cell *old = w->cells;
    void *old_block = w->cells_block;
    const uint64_t oldn = w->ncells;
    w->cells = cells, w->cells_block = block, w->ncells = n;
    for (uint64_t i = 0; i < oldn; ++i) {
        if (old[i].key == empty_key)
            continue;
        uint64_t j = home(w, old[i].key);
        while (cells[j].key != empty_key)
            j = (j + 1) & (n - 1);
        cells[j] = old[i];
    }
    free(old_block);
    return true;
}

// Linear probing with backward shifts: a removed cell leaves no tombstone,
// so the table holds only cells in use and lookups stop at the first gap.
void drop_cell(KOX_WORLD *w, Cell *c) {
    if (c->cap > inline_ids)
        free(c->heap);
    const uint64_t mask = w->ncells - 1;
    uint64_t i = (uint64_t)(c - w->cells);
    for (uint64_t j = (i + 1) & mask; w->cells[j].key != empty_key; j = (j + 1) & mask) {
        const uint64_t h = home(w, w->cells[j].key);
        if (((j - h) & mask) < ((j - i) & mask))
            continue;   // its home lies after the gap: it stays
        w->cells[i] = w->cells[j];
        i = j;
    }
    w->cells[i].key = empty_key;
    --w->used;
}

bool room_in_cell(Cell *c) {
    if (c->count < c->cap)
        return true;
    const int32_t n = c->cap * 2;
    int32_t *ids = (int32_t *)(c->cap > inline_ids ? realloc(c->heap, (size_t)n * 4)
                                                   : malloc((size_t)n * 4));
    if (!ids)
        return false;
    if (c->cap <= inline_ids)
        memcpy(ids, c->in, sizeof c->in);
    c->heap = ids;
    c->cap = n;
    return true;
}

// Takes what moving sprite id from 'from' to 'to' will need, so that the
// move itself cannot fail.  Capacity taken and then not used is harmless.
bool reserve(KOX_WORLD *w, Place pf, const Range &from, Place pt, const Range &to) {
    if (pt == big) {
        if (pf == big || w->nbig < w->bigcap)
            return true;
        const int n = w->bigcap ? w->bigcap * 2 : 8;
        int *b = (int *)realloc(w->big, (size_t)n * sizeof(int));
        if (!b)
            return false;
        w->big = b, w->bigcap = n;
        return true;
    }
    if (pt != grid)
        return true;
    int64_t fresh = 0;
    for (int64_t cy = to.cy0; cy <= to.cy1; ++cy)
        for (int64_t cx = to.cx0; cx <= to.cx1; ++cx)
            if (!(pf == grid && from.contains(cx, cy)))
                ++fresh;
    if (!grow_table(w, (uint64_t)fresh))
        return false;
    for (int64_t cy = to.cy0; cy <= to.cy1; ++cy)
        for (int64_t cx = to.cx0; cx <= to.cx1; ++cx) {
            if (pf == grid && from.contains(cx, cy))
                continue;
            Cell *c = find(w, key_of(cx, cy));
            if (c && !room_in_cell(c))
                return false;
        }
    return true;
}

void unlist(KOX_WORLD *w, int id, Place pf, const Range &from, Place pt, const Range &to) {
    if (pf == big && pt != big) {
        int i = 0;
        while (w->big[i] != id)
            ++i;
        memmove(w->big + i, w->big + i + 1, (size_t)(w->nbig - i - 1) * sizeof(int));
        --w->nbig;
    }
    if (pf != grid)
        return;
    for (int64_t cy = from.cy0; cy <= from.cy1; ++cy)
        for (int64_t cx = from.cx0; cx <= from.cx1; ++cx) {
            if (pt == grid && to.contains(cx, cy))
                continue;
            Cell *c = find(w, key_of(cx, cy));
            int32_t *ids = c->ids();
            int i = 0;
            while (ids[i] != id)
                ++i;
            --c->count;
            memmove(ids + i, ids + i + 1, (size_t)(c->count - i) * sizeof *ids);
            if (!c->count)
                drop_cell(w, c);
        }
    if (pt != grid)
        --w->ngrid;
}

void list(KOX_WORLD *w, int id, Place pf, const Range &from, Place pt, const Range &to) {
    if (pt == big && pf != big) {
        int i = w->nbig;
        while (i > 0 && w->big[i - 1] > id)
            --i;
        memmove(w->big + i + 1, w->big + i, (size_t)(w->nbig - i) * sizeof(int));
        w->big[i] = id;
        ++w->nbig;
    }
    if (pt != grid)
        return;
    for (int64_t cy = to.cy0; cy <= to.cy1; ++cy)
        for (int64_t cx = to.cx0; cx <= to.cx1; ++cx) {
            if (pf == grid && from.contains(cx, cy))
                continue;
            const uint64_t key = key_of(cx, cy);
            Cell *c = find(w, key);
            if (!c) {
                uint64_t i = home(w, key);
                while (w->cells[i].key != empty_key)
                    i = (i + 1) & (w->ncells - 1);
                c = &w->cells[i];
                c->key = key, c->count = 0, c->cap = inline_ids;
                ++w->used;
            }
            int32_t *ids = c->ids();
            int i = c->count++;
            for (; i > 0 && ids[i - 1] > id; --i)
                ids[i] = ids[i - 1];
            ids[i] = id;
        }
    if (pf != grid)
        ++w->ngrid;
}

Place place_of(const KOX_WORLD *w, const Box &b, Range *r) {
    return place_of(w, b.x, b.y, b.w, b.h, r);
}

// Puts sprite id at (x, y) with mask m and its copy; nothing changes when
// the memory this needs cannot be had.
// The caller puts the mask (or copy) in the record itself.
bool relocate(KOX_WORLD *w, int id, const LUMET_MASK *m, int x, int y) {
    Sprite &s = w->spr[id];
    Range from{}, to{};
    const Place pf = place_of(w, w->box[id], &from);
    const Place pt = place_of(w, x, y, m->w, m->h, &to);
    if (!reserve(w, pf, from, pt, to))
        return false;
    unlist(w, id, pf, from, pt, to);
    w->box[id] = Box{x, y, m->w, m->h};
    const uint32_t where = pt == grid ? in_grid : pt == big ? in_big : 0u;
    s.flags = (s.flags & (live | is_static)) | where;
    list(w, id, pf, from, pt, to);
    return true;
}

int add(KOX_WORLD *w, const LUMET_MASK *m, int x, int y, uint32_t layers, uint32_t hits,
        void *user, bool stat) {
    if (!w || !m)
        return -1;
    if (w->free_head < 0 && w->top == w->cap) {
        // By half again: less slack than doubling, for as few copies.
        if (w->cap > INT_MAX / 3)
            return -1;
        const int n = w->cap ? w->cap + w->cap / 2 : 16;
        Sprite *spr = (Sprite *)realloc(w->spr, (size_t)n * sizeof(Sprite));
        if (!spr)
            return -1;
        w->spr = spr;
        // cap grows only once both arrays have the room; a first one grown
        // alone is grown again, to the same size, next time.
        Box *box = (Box *)realloc(w->box, (size_t)n * sizeof(Box));
        if (!box)
            return -1;
        w->box = box, w->cap = n;
    }
    Layout *copy = nullptr;
    if (stat && !(copy = layout_new(m)))
        return -1;
    const int id = w->free_head >= 0 ? w->free_head : w->top;
    Sprite &s = w->spr[id];
    const Sprite before = s;
    const Box box_before = w->box[id];
    s = Sprite{{m}, user, layers, hits, live | (stat ? is_static : 0u), -1};
    if (stat)
        s.copy = copy;
    w->box[id] = Box{0, 0, 0, 0};
    if (!relocate(w, id, m, x, y)) {
        s = before;
        w->box[id] = box_before;
        free(copy);
        return -1;
    }
    if (id == w->top)
        ++w->top;
    else
        w->free_head = before.next_free;
    return id;
}

// The exact test of a pair, through the static copy where there is one.
// Their boxes overlap, so the offset between them fits an int.
int hit(const Sprite &a, const Box &ab, const Sprite &b, const Box &bb) {
    if (a.flags & is_static)
        return layout_hit(a.copy, b.m, (int64_t)bb.x - ab.x, (int64_t)bb.y - ab.y);
    if (b.flags & is_static)
        return layout_hit(b.copy, a.m, (int64_t)ab.x - bb.x, (int64_t)ab.y - bb.y);
    return core::check_ppmask_collision(const_cast<LUMET_MASK *>(a.m),
                                        const_cast<LUMET_MASK *>(b.m),
                                        (int)((int64_t)ab.x - bb.x), (int)((int64_t)ab.y - bb.y),
                                        0, 0);
}

// A query mask against sprite s with box sb, the mask at (x, y).
int hit(const Sprite &s, const Box &sb, const LUMET_MASK *m, int64_t x, int64_t y) {
    if (s.flags & is_static)
        return layout_hit(s.copy, m, x - sb.x, y - sb.y);
    return core::check_ppmask_collision(const_cast<LUMET_MASK *>(m),
                                        const_cast<LUMET_MASK *>(s.m), (int)(x - sb.x),
                                        (int)(y - sb.y), 0, 0);
}

// The smallest 'room' of the values offered, by key, in out[0 .. room), as
// a max-heap while they come and sorted at the end; n counts them all.
template <class T, class Key>
struct Smallest {
    T *out;
    size_t room, n = 0;
    Key key;

    Smallest(T *o, size_t r) : out(o), room(r) {}

    void sift_down(size_t i, size_t len) {
        for (;;) {
            size_t c = 2 * i + 1;
            if (c >= len)
                return;
            if (c + 1 < len && key(out[c + 1]) > key(out[c]))
                ++c;
            if (key(out[c]) <= key(out[i]))
                return;
            const T t = out[c];
            out[c] = out[i], out[i] = t;
            i = c;
        }
    }
    void offer(const T &v) {
        const size_t i = n++;
        if (i < room) {
            out[i] = v;
            for (size_t j = i; j > 0 && key(out[(j - 1) / 2]) < key(out[j]); j = (j - 1) / 2) {
                const T t = out[j];
                out[j] = out[(j - 1) / 2], out[(j - 1) / 2] = t;
            }
        } else if (room && key(v) < key(out[0])) {
            out[0] = v;
            sift_down(0, room);
        }
    }
    // Sorts what was kept; returns how many that is.
    size_t finish() {
        const size_t len = n < room ? n : room;
        for (size_t end = len; end > 1; --end) {
            const T t = out[0];
            out[0] = out[end - 1], out[end - 1] = t;
            sift_down(0, end - 1);
        }
        return len;
    }
};

struct PairKey {
    int operator()(const KOX_PAIR &p) const { return p.b; }
};
struct IdKey {
    int operator()(int id) const { return id; }
};

bool layers_meet(const Sprite &a, const Sprite &b) {
    return (a.layers & b.hits) || (b.layers & a.hits);
}

// Calls f(id) once for every sprite whose box may overlap the box (x, y,
// bw, bh) and whose id is above 'after': through the grid's cells when the
// box covers fewer cells than there are ids, by the corner rule above, else
// by a walk over every id; then the big sprites.  The box may reach past the
// int range by a sprite's size.
template <class F>
void candidates(const KOX_WORLD *w, int64_t x, int64_t y, int64_t bw, int64_t bh, int after,
                F &&f) {
    Range r;
    if (place_of(w, x, y, bw, bh, &r) == nowhere)
        return;
    const Box *box = w->box;
    if (r.cells() > w->top) {
        for (int id = after + 1; id < w->top; ++id) {
            const Box &s = box[id];
            if ((w->spr[id].flags & (in_grid | in_big)) &&
                boxes_overlap(x, y, bw, bh, s.x, s.y, s.w, s.h))
                f(id);
        }
        return;
    }
    if (w->ngrid)
        for (int64_t cy = r.cy0; cy <= r.cy1; ++cy)
            for (int64_t cx = r.cx0; cx <= r.cx1; ++cx) {
                const Cell *c = find(w, key_of(cx, cy));
                if (!c)
                    continue;
                const int32_t *ids = c->ids();
                const int32_t n = c->count;
                int32_t i = 0;
                while (i < n && ids[i] <= after)
                    ++i;
                for (; i < n; ++i) {
                    const int id = ids[i];
                    const Box &s = box[id];
                    const int64_t sx = s.x, sy = s.y;
                    // One branch for the box test and the corner rule
                    // together: most boxes here miss, at random.
                    const bool meet = (x < sx + s.w) & (sx < x + bw) & (y < sy + s.h) &
                                      (sy < y + bh) & (((x > sx ? x : sx) >> w->shift) == cx) &
                                      (((y > sy ? y : sy) >> w->shift) == cy);
                    if (meet)
                        f(id);
                }
            }
    for (int i = 0; i < w->nbig; ++i) {
        const int id = w->big[i];
        const Box &s = box[id];
        if (id > after && boxes_overlap(x, y, bw, bh, s.x, s.y, s.w, s.h))
            f(id);
    }
}

// Calls f(cx, cy) for the cells of sprite id when it is in the grid and in
// at most four of them, the common case that is worth fetching ahead.
template <class F>
void for_cells_at_hand(const KOX_WORLD *w, int id, F &&f) {
    if (!(w->spr[id].flags & in_grid))
        return;
    Range r{};
    place_of(w, w->box[id], &r);
    if (r.cx1 - r.cx0 > 1 || r.cy1 - r.cy0 > 1)
        return;
    for (int64_t cy = r.cy0; cy <= r.cy1; ++cy)
        for (int64_t cx = r.cx0; cx <= r.cx1; ++cx)
            f(cx, cy);
}

// The steps of a sweep of mask m from (x, y) by (vx, vy), up to 'last', at
// which it collides with a static sprite s, the first one in *k.
bool sweep_layout(const Sprite &sp, const Box &s, const LUMET_MASK *m, int64_t x, int64_t y,
                  int64_t vx, int64_t vy, int64_t last, int64_t *k) {
    int64_t lo = 0, hi = vx == 0 && vy == 0 ? 0 : last;
    if (!axis_steps(x - s.x, m->w, s.w, vx, &lo, &hi) ||
        !axis_steps(y - s.y, m->h, s.h, vy, &lo, &hi))
        return false;
    for (int64_t i = lo; i <= hi; ++i)
        if (hit(sp, s, m, x + i * vx, y + i * vy)) {
            *k = i;
            return true;
        }
    return false;
}

// A query of a world of big sprites only (a level's terrain): their list
// is in id order, so the answers are too, with nothing to sort.  A function
// of its own, with the test against the copy inlined, so that a small
// sprite over the terrain pays for no more than it uses.
size_t query_big(const KOX_WORLD *w, const LUMET_MASK *m, int x, int y,
                                 uint32_t hits, int *ids, size_t cap) {
    size_t n = 0;
    for (int i = 0; i < w->nbig; ++i) {
        const Sprite &s = w->spr[w->big[i]];
        const Box &b = w->box[w->big[i]];
        if ((s.layers & hits) && boxes_overlap(x, y, m->w, m->h, b.x, b.y, b.w, b.h) &&
            (s.flags & is_static ? layout_hit_inline(s.copy, m, (int64_t)x - b.x, (int64_t)y - b.y)
                                 : hit(s, b, m, x, y))) {
            if (ids && n < cap)
                ids[n] = w->big[i];
            ++n;
        }
    }
    return n;
}

__attribute__((noinline)) size_t query_grid(const KOX_WORLD *w, const LUMET_MASK *m, int x, int y,
                                   uint32_t hits, int *ids, size_t cap) {
    Smallest<int, IdKey> keep(ids, ids ? cap : 0);
    candidates(w, x, y, m->w, m->h, -1, [&](int id) {
        const Sprite &s = w->spr[id];
        if ((s.layers & hits) && hit(s, w->box[id], m, x, y))
            keep.offer(id);
    });
    keep.finish();
    return keep.n;
}

}  // namespace

extern "C" {

KOX_API KOX_WORLD *KOX_CALL kox_world_new(int cell) {
    if (cell < 0)
        return nullptr;
    int shift = default_shift;
    if (cell > 0)
        for (shift = 1; shift < 30 && (1 << shift) < cell; ++shift) {
        }
    KOX_WORLD *w = (KOX_WORLD *)calloc(1, sizeof(KOX_WORLD));
    if (!w)
        return nullptr;
    w->free_head = -1;
    w->shift = shift;
    return w;
}

KOX_API void KOX_CALL kox_world_free(KOX_WORLD *w) {
    if (!w)
        return;
    for (uint64_t i = 0; i < w->ncells; ++i)
        if (w->cells[i].key != empty_key && w->cells[i].cap > inline_ids)
            free(w->cells[i].heap);
    for (int id = 0; id < w->top; ++id)
        if ((w->spr[id].flags & (live | is_static)) == (live | is_static))
            free(w->spr[id].copy);
    free(w->cells_block);
    free(w->big);
    free(w->box);
    free(w->spr);
    free(w);
}

KOX_API int KOX_CALL kox_world_add(KOX_WORLD *w, const LUMET_MASK *m, int x, int y,
                                   uint32_t layers, uint32_t hits, void *user) {
    return add(w, m, x, y, layers, hits, user, false);
}

KOX_API int KOX_CALL kox_world_add_static(KOX_WORLD *w, const LUMET_MASK *m, int x, int y,
                                          uint32_t layers, uint32_t hits, void *user) {
    return add(w, m, x, y, layers, hits, user, true);
}

KOX_API int KOX_CALL kox_world_move(KOX_WORLD *w, int id, int x, int y) {
    if (!take(w, id))
        return -1;
    Box &s = w->box[id];
    // Most moves stay in the same cells: no lookup at all.
    if ((w->spr[id].flags & in_grid) && ((s.x ^ x) >> w->shift) == 0 &&
        ((s.y ^ y) >> w->shift) == 0 &&
        (((int64_t)s.x + s.w - 1) >> w->shift) == (((int64_t)x + s.w - 1) >> w->shift) &&
        (((int64_t)s.y + s.h - 1) >> w->shift) == (((int64_t)y + s.h - 1) >> w->shift)) {
        s.x = x, s.y = y;
        return 0;
    }
    return relocate(w, id, w->spr[id].mask(), x, y) ? 0 : -1;
}

KOX_API int KOX_CALL kox_world_set_mask(KOX_WORLD *w, int id, const LUMET_MASK *m) {
    if (!take(w, id) || !m)
        return -1;
    Sprite &s = w->spr[id];
    Layout *copy = nullptr;
    if ((s.flags & is_static) && !(copy = layout_new(m)))
        return -1;
    if (!relocate(w, id, m, w->box[id].x, w->box[id].y)) {
        free(copy);
        return -1;
    }
    if (copy) {
        free(s.copy);
        s.copy = copy;
    } else {
        s.m = m;
    }
    return 0;
}

KOX_API int KOX_CALL kox_world_remove(KOX_WORLD *w, int id) {
    if (!take(w, id))
        return -1;
    Sprite &s = w->spr[id];
    Range from{}, none{};
    const Place pf = place_of(w, w->box[id], &from);
    unlist(w, id, pf, from, nowhere, none);
    if (s.flags & is_static)
        free(s.copy);
    s.m = nullptr;
    s.flags = 0;
    s.next_free = w->free_head;
    w->free_head = id;
    return 0;
}

KOX_API int KOX_CALL kox_world_refresh_static(KOX_WORLD *w, int id, int x, int y, int width,
                                              int height) {
    if (!take(w, id) || !(w->spr[id].flags & is_static))
        return -1;
    const Sprite &sp = w->spr[id];
    const Box &s = w->box[id];
    const int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int64_t x1 = (int64_t)x + (width > 0 ? width : 0), y1 = (int64_t)y + (height > 0 ? height : 0);
    if (x1 > s.w)
        x1 = s.w;
    if (y1 > s.h)
        y1 = s.h;
    layout_read(sp.copy, sp.copy->src, (int)x0, (int)y0, (int)x1, (int)y1);
    return 0;
}

KOX_API size_t KOX_CALL kox_world_pairs(const KOX_WORLD *w, KOX_PAIR *out, size_t cap) {
    if (!w)
        return 0;
    if (!out)
        cap = 0;
    size_t total = 0, written = 0;
    // In a world too large for the caches, the misses of a sprite's cells
    // and of the boxes listed in them come one after the other.  They are
    // fetched in two stages ahead of their turn: the cells of the sprite
    // 'far' ahead, then the boxes in the cells, by then at hand, of the
    // sprite 'near' ahead.
    constexpr int far = 16, near = 6;
    const bool fetch = w->top > fetch_ahead_above && w->ngrid;
    for (int a = 0; a < w->top; ++a) {
        if (fetch && a + far < w->top) {
            for_cells_at_hand(w, a + far, [&](int64_t cx, int64_t cy) {
                __builtin_prefetch(&w->cells[home(w, key_of(cx, cy))]);
            });
            for_cells_at_hand(w, a + near, [&](int64_t cx, int64_t cy) {
                const Cell *c = find(w, key_of(cx, cy));
                if (!c)
                    return;
                const int32_t *ids = c->ids();
                for (int32_t j = c->count - 1; j >= 0 && ids[j] > a + near; --j)
                    __builtin_prefetch(&w->box[ids[j]]);
            });
        }
        const Sprite &sa = w->spr[a];
        if (!(sa.flags & (in_grid | in_big)))
            continue;
        const Box &ba = w->box[a];
        Smallest<KOX_PAIR, PairKey> keep(out + written, cap - written);
        candidates(w, ba.x, ba.y, ba.w, ba.h, a, [&](int b) {
            const Sprite &sb = w->spr[b];
            if (!layers_meet(sa, sb) || (sa.flags & sb.flags & is_static) ||
                !hit(sa, ba, sb, w->box[b]))
                return;
            keep.offer(KOX_PAIR{a, b, sa.user, sb.user});
        });
        written += keep.finish();
        total += keep.n;
    }
    return total;
}

KOX_API size_t KOX_CALL kox_world_query(const KOX_WORLD *w, const LUMET_MASK *m, int x, int y,
                                        uint32_t hits, int *ids, size_t cap) {
    if (!w || !m)
        return 0;
    return w->ngrid ? query_grid(w, m, x, y, hits, ids, cap) : query_big(w, m, x, y, hits, ids, cap);
}

KOX_API int KOX_CALL kox_world_sweep(const KOX_WORLD *w, const LUMET_MASK *m, int x, int y,
                                     int vx, int vy, int max_steps, uint32_t hits, int *step,
                                     int *id) {
    if (!w || !m || max_steps < 0 || m->w <= 0 || m->h <= 0)
        return 0;
    const int64_t last = vx == 0 && vy == 0 ? 0 : max_steps;
    // The box swept over every step; past the range any sprite can reach it
    // is cut, which keeps its cells within 32 bits.
    int64_t x0 = x, x1 = x + last * vx, y0 = y, y1 = y + last * vy;
    if (x0 > x1) {
        const int64_t t = x0;
        x0 = x1, x1 = t;
    }
    if (y0 > y1) {
        const int64_t t = y0;
        y0 = y1, y1 = t;
    }
    x1 += m->w, y1 += m->h;
    const int64_t lo = INT_MIN, hi = 2 * (int64_t)INT_MAX;
    x0 = x0 < lo ? lo : x0, y0 = y0 < lo ? lo : y0;
    x1 = x1 > hi ? hi : x1, y1 = y1 > hi ? hi : y1;
    if (x0 >= x1 || y0 >= y1)
        return 0;
    int64_t best = -1;
    int best_id = -1;
    candidates(w, x0, y0, x1 - x0, y1 - y0, -1, [&](int b) {
        const Sprite &s = w->spr[b];
        const Box &sb = w->box[b];
        if (!(s.layers & hits))
            return;
        const int64_t bound = best < 0 ? last : best;
        int64_t k;
        if (s.flags & is_static) {
            if (!sweep_layout(s, sb, m, x, y, vx, vy, bound, &k))
                return;
        } else {
            int k32;
            if (!kox_first_contact_mask(m, s.m, x, y, sb.x, sb.y, vx, vy, (int)bound, &k32))
                return;
            k = k32;
        }
        if (best < 0 || k < best || (k == best && b < best_id))
            best = k, best_id = b;
    });
    if (best < 0)
        return 0;
    if (step)
        *step = (int)best;
    if (id)
        *id = best_id;
    return 1;
}

}  // extern "C"
