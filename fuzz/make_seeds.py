#!/usr/bin/env python3
"""Writes the seed corpus of the differential fuzz target to fuzz/corpus/.

Each seed spells out the fields in the order fuzz_differential.cpp decodes
them, so that the corpus starts from the cases that matter: every colour
depth, widths on both sides of the word boundaries, positions near the int
limits, zero and huge steps, zero-sized sprites, different depths, and a few
sprites whose pixels are given bit by bit.  Run it again after changing the
decoding; inputs found by fuzzing can be added to the same directory.
"""
import os
import random
import struct
import sys

DEPTHS = [8, 15, 16, 24, 32]
EDGE = [0, 1, 2, 5, 31, 32, 33, 63, 64, 65, 95, 96, 97, 100, 127, 128, 129, 255, 256, 257, 300,
        301]
# Sprite layouts: one solid pixel per row at random columns or on the
# anti-diagonal, or the last column solid; SUB makes a sub-bitmap of a wider
# parent, MARGIN(m) sets how much wider.
RANDOM_ROWS, ANTI_DIAGONAL, LAST_COLUMN, SUB = 1, 2, 3, 4


def MARGIN(m):
    return (m - 1) << 3


# A comb of period p (2..8), turned for columns; its phases come from the
# sprite's seed: COMB_SEED(bulk, last).
def COMB(p, turned=False):
    return ((p - 1) << 3) | (0x80 if turned else 0)


def COMB_SEED(bulk, last):
    return (bulk << 16) | last
INT_MAX = 2**31 - 1
INT_MIN = -2**31


def depths(d1, d2=None):
    i1 = DEPTHS.index(d1)
    if d2 is None or d2 == d1:
        return bytes([i1])  # top three bits clear: same depth
    for b in range(0xE0, 0x100):
        if b % 5 == i1 and (i1 + 1 + ((b >> 3) & 3)) % 5 == DEPTHS.index(d2):
            return bytes([b])
    raise ValueError((d1, d2))


def size(n):
    if n in EDGE:
        return bytes([0x80 | EDGE.index(n)])
    if n <= 100:
        return bytes([n])
    assert n <= 400
    return bytes([0xC0 | (n - 101) >> 8, (n - 101) & 0xFF])


def sprite(w, h, seed, density, layout=0):
    return size(w) + size(h) + struct.pack("<I", seed) + bytes([density, layout])


def integer(v):
    if -128 <= v <= 127:
        return bytes([0, v & 0xFF])
    if 0 <= INT_MAX - v <= 255:
        return bytes([1, INT_MAX - v])
    if 0 <= v - INT_MIN <= 255:
        return bytes([2, v - INT_MIN])
    return bytes([3]) + struct.pack("<i", v)


def relative(offset, s1, s2=0):
    """Sprite 1 at (position of sprite 2) + offset; s2 matters for large sprites."""
    b = offset + s1 + 4
    if s1 + s2 + 9 > 256:
        assert 0 <= b < s1 + s2 + 9
        return bytes([0]) + struct.pack("<H", b)
    assert 0 <= b <= 255
    return bytes([0, b])


def absolute(v):
    return bytes([1]) + integer(v)


def step(v):
    if -4 <= v <= 4:
        return bytes([0, v + 4])
    if -128 <= v <= 127:
        return bytes([4, v & 0xFF])
    if 0 <= INT_MAX - v <= 255:
        return bytes([6 | 8, INT_MAX - v])
    if 0 <= v - INT_MIN <= 255:
        return bytes([6, v - INT_MIN])
    return bytes([7]) + struct.pack("<i", v)


def case(d1, s1, s2, x2, y2, x1, y1, vx, vy, general=(1, 1, 1, 1), d2=None, tail=b""):
    return (depths(d1, d2) + sprite(*s1) + sprite(*s2) + integer(x2) + integer(y2) + x1 + y1 +
            step(vx) + step(vy) + b"".join(integer(g) for g in general) + tail)


def bits(*rows):
    """Pixel flags, row after row, for the tail of an input."""
    flags = [c == "#" for r in rows for c in r]
    out = bytearray((len(flags) + 7) // 8)
    for i, f in enumerate(flags):
        if f:
            out[i // 8] |= 1 << (i % 8)
    return bytes(out)


def seeds():
    out = {}
    # Every depth, sizes across the word boundaries, moderate density.
    for d in DEPTHS:
        for w1, w2 in [(31, 33), (32, 64), (65, 5), (97, 100), (1, 96)]:
            out[f"depth{d}_w{w1}_w{w2}"] = case(
                d, (w1, 17, 1000 + w1, 40), (w2, 23, 2000 + w2, 60), 10, -3,
                relative(-(w1 // 2), w1), relative(3, 17), 1, 0)
    # Sparse and full sprites, diagonal and large steps.
    out["sparse_diagonal"] = case(16, (100, 100, 7, 2), (100, 100, 8, 2), 0, 0,
                                  relative(-50, 100), relative(-50, 100), 3, -2)
    out["full_large_step"] = case(32, (64, 40, 1, 255), (33, 40, 2, 255), 5, 5,
                                  relative(-20, 64), relative(0, 40), -37, 0)
    out["full_vertical"] = case(24, (40, 100, 3, 255), (20, 7, 4, 255), 0, 0,
                                relative(0, 40), relative(-90, 100), 0, 1)
    # Near the int limits: positions, pushes past them, and huge steps.
    out["near_int_max"] = case(8, (38, 5, 11, 200), (38, 5, 12, 200), INT_MAX - 3, INT_MAX - 2,
                               relative(-4, 38), relative(-1, 5), 1, 1)
    out["near_int_min"] = case(15, (65, 9, 13, 180), (64, 9, 14, 180), INT_MIN, INT_MIN + 1,
                               relative(3, 65), relative(0, 9), -1, -1)
    out["step_int_min"] = case(32, (20, 20, 15, 255), (20, 20, 16, 255), INT_MIN + 2, 0,
                               relative(-2, 20), relative(0, 20), INT_MIN, 0)
    out["step_int_max"] = case(16, (20, 20, 17, 255), (20, 20, 18, 255), INT_MAX - 3, 7,
                               relative(0, 20), relative(0, 20), INT_MAX, INT_MIN)
    out["min_and_max_apart"] = case(24, (10, 10, 19, 255), (10, 10, 20, 255), INT_MAX - 9, 0,
                                    absolute(INT_MIN), relative(0, 10), 1, 0)
    out["general_huge_sizes"] = case(8, (5, 5, 21, 255), (5, 5, 22, 255), -2, -2,
                                     absolute(INT_MIN), absolute(INT_MIN), 1, 0,
                                     general=(INT_MAX, INT_MAX, INT_MAX, INT_MAX))
    out["general_negative_sizes"] = case(8, (5, 5, 23, 255), (5, 5, 24, 255), 0, 0,
                                         relative(0, 5), relative(0, 5), 1, 0,
                                         general=(-5, 10, INT_MIN, 3))
    # A zero step: no answer while colliding, 0 while apart.
    out["zero_step_colliding"] = case(32, (33, 3, 25, 255), (33, 3, 26, 255), 0, 0,
                                      relative(2, 33), relative(0, 3), 0, 0)
    out["zero_step_apart"] = case(8, (33, 3, 27, 255), (33, 3, 28, 255), 0, 0,
                                  relative(33, 33), relative(0, 3), 0, 0)
    # Zero-sized sprites, inside a full one and at its corner.
    for d in (8, 24):
        out[f"zero_width_d{d}"] = case(d, (0, 10, 29, 255), (40, 40, 30, 255), 0, 0,
                                       relative(5, 0), relative(5, 10), 1, 0)
        out[f"zero_height_d{d}"] = case(d, (64, 40, 31, 255), (10, 0, 32, 255), 0, 0,
                                        relative(-3, 64), relative(-5, 40), 0, 1)
    out["zero_both"] = case(16, (0, 0, 33, 255), (0, 0, 34, 255), 0, 0,
                            relative(0, 0), relative(0, 0), 0, 0)
    # Different depths: the bitmap tests refuse the pair.
    for d1, d2 in [(8, 32), (15, 16), (24, 16), (32, 24)]:
        out[f"depths_{d1}_{d2}"] = case(d1, (40, 40, 35, 255), (40, 40, 36, 255), 0, 0,
                                        relative(0, 40), relative(0, 40), 1, 0, d2=d2)
    # Pixels given bit by bit: two solid bars, and a step of 2 across a word
    # boundary (pixels 31 and 32 of a 64-pixel row against one pixel).
    out["bars_3x1"] = case(8, (3, 1, 0, 0), (3, 1, 0, 0), 0, 0, relative(0, 3), relative(0, 1),
                           2, 0, tail=bits("###", "###"))
    out["word_boundary_step2"] = case(
        8, (64, 1, 0, 0), (1, 1, 0, 0), 32, 0, relative(-32, 64), relative(0, 1), 2, 0,
        tail=bits("." * 31 + "##" + "." * 31, "#"))
    out["single_pixels"] = case(32, (2, 2, 0, 0), (2, 2, 0, 0), 1, 1, relative(-1, 2),
                                relative(-1, 2), -1, 0, tail=bits("...#", "#..."))
    # Large sparse pairs with unit steps: one pixel per row of sprite 1 meets
    # sprite 2's last column at a new row at every step.
    out["anti_diagonal_300"] = case(8, (300, 300, 37, 0, ANTI_DIAGONAL),
                                    (300, 300, 38, 0, LAST_COLUMN), 0, 0,
                                    relative(0, 300, 300), relative(0, 300, 300), 1, 0)
    out["random_rows_300_d32"] = case(32, (300, 300, 39, 0, RANDOM_ROWS),
                                      (300, 300, 40, 0, LAST_COLUMN), 0, 0,
                                      relative(0, 300, 300), relative(0, 300, 300), 1, 0)
    out["random_rows_vertical"] = case(16, (257, 290, 41, 1, RANDOM_ROWS),
                                       (280, 301, 42, 2, RANDOM_ROWS), 5, -3,
                                       relative(-7, 257, 280), relative(3, 290, 301), 0, 1)
    out["anti_diagonal_sub_bitmaps"] = case(
        24, (257, 257, 43, 0, ANTI_DIAGONAL | SUB | MARGIN(6)),
        (255, 256, 44, 0, LAST_COLUMN | SUB | MARGIN(3) | 0x80), -2, 1,
        relative(0, 257, 255), relative(-1, 257, 256), -1, 0)
    out["diagonal_shared_factor"] = case(15, (129, 200, 45, 3, RANDOM_ROWS),
                                         (255, 128, 46, 4, ANTI_DIAGONAL | SUB), 0, 0,
                                         relative(-30, 129, 255), relative(-60, 200, 128), 2, 2)
    # Combs: sprite 1 on the even columns, sprite 2 on the odd ones but for
    # its last row, so that odd steps meet in the bulk and even ones only in
    # that row; and the same turned, and of period 4 for a step of 2.
    out["comb_rows"] = case(8, (300, 300, COMB_SEED(0, 0), 0, COMB(2)),
                            (300, 300, COMB_SEED(1, 0), 0, COMB(2)), 0, 0,
                            relative(0, 300, 300), relative(0, 300, 300), 1, 0)
    out["comb_columns_d32"] = case(32, (257, 260, COMB_SEED(0, 0), 0, COMB(2, True)),
                                   (257, 260, COMB_SEED(1, 0), 0, COMB(2, True)), 0, 0,
                                   relative(0, 257, 257), relative(0, 260, 260), 0, 1)
    out["comb_period4_step2"] = case(16, (256, 129, COMB_SEED(0, 0), 0, COMB(4)),
                                     (257, 128, COMB_SEED(2, 0), 0, COMB(4)), 0, 0,
                                     relative(0, 256, 257), relative(0, 129, 128), 2, 0)
    out["comb_period3_diagonal"] = case(24, (200, 200, COMB_SEED(0, 0), 0, COMB(3)),
                                        (201, 199, COMB_SEED(1, 2), 0, COMB(3)), 0, 0,
                                        relative(-3, 200, 201), relative(2, 200, 199), 1, 1)
    out.update(world_seeds())
    return out


def world_seeds():
    """Sequences of world operations for fuzz_world.cpp, behind its tag: a
    head byte (cell size, where the field is), three bytes for each of six
    masks, then operations of seven bytes, from a fixed generator."""
    out = {}
    for i, (name, head) in enumerate([("plain", 0), ("small_cells", 2),
                                      ("near_int_max", 8 | 3), ("near_int_min", 16 | 1),
                                      ("huge_cells", 4 | 24)]):
        r = random.Random(i + 1)
        masks = bytes(r.randrange(256) for _ in range(18))
        ops = bytearray()
        for _ in range(120):
            op = r.choice([0, 0, 0, 1, 2, 2, 3, 4, 5, 6, 7, 7]) | r.randrange(16) << 4
            op = (op & 0xF7) | (8 if r.random() < 0.2 else 0)
            ops.append(op)
            ops += bytes(r.randrange(256) for _ in range(6))
        out["world_" + name] = b"WRLD" + bytes([head]) + masks + bytes(ops)
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")
    os.makedirs(corpus, exist_ok=True)
    for name, data in sorted(seeds().items()):
        with open(os.path.join(corpus, "seed_" + name), "wb") as f:
            f.write(data)
    print(f"{len(seeds())} seeds written to {corpus}")


if __name__ == "__main__":
    main()
