#!/usr/bin/env python3
"""Tables for RESULTS.md from the output of ./run.sh bench.

    bench/compare.py before.log after.log   before/after, one row per case
    bench/compare.py --targets after.log    targets met and missed, by group
    bench/compare.py --worst after.log      the push-out constructions

Only the summary after "Ratios:" is read.  The before/after table has the
library's time in both runs, the kernels' times in the second, and each target
of the second run with its ratio in both runs.
"""
import re
import sys

RATIO = re.compile(r"([A-Za-z_/0-9]+) ([0-9.e+-]+)(?:,|;|$| )")
TARGET = re.compile(r"\[([0-9.e+-]+) <= ([0-9.e+-]+) x ([^:]+): (met|MISSED)\]")


def read(path):
    """{case: {subject: (ns, {(baseline, limit): (ratio, met)}, {baseline: ratio})}},
    and the cases in their order."""
    cases, order, case = {}, [], None
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    try:
        start = next(i for i, l in enumerate(lines) if l.startswith("Ratios:")) + 2
    except StopIteration:
        sys.exit(f"{path}: no summary")
    for line in lines[start:]:
        if not line.strip() or line.startswith("Targets:"):
            break
        words = line.split()
        if not line[0].isspace():
            case, words = words[0], words[1:]
            order.append(case)
        subject, ns = words[0], float(words[1])
        targets = {
            (m[3].strip(), m[2]): (float(m[1]), m[4] == "met") for m in TARGET.finditer(line)
        }
        plain = {m[1]: float(m[2]) for m in RATIO.finditer(line.split("[")[0])}
        cases.setdefault(case, {})[subject] = (ns, targets, plain)
    return cases, order


def ns(v):
    return f"{v:.4g}" if v < 1000 else f"{v:,.0f}"


# The sizes of the mask grid; the other squares are reported apart.
GRID = {"16x16", "32x32", "48x48", "64x64", "100x100", "128x128", "256x256",
        "512x512", "1024x1024", "640x32", "32x640"}


def group(case, subject, baseline, limit):
    """The row of the targets table that a target counts in."""
    parts = case.split("/")
    family = parts[0]
    if family == "mask_full":
        size = parts[1].split("@")[0]
        if size not in GRID:
            family = "mask_full, other squares"
        elif subject == "avx2":
            family += ", strips" if size in ("640x32", "32x640") else (
                ", squares >= 64 px" if limit == "1.2" else ", squares < 64 px")
    if family == "bitmap_full":
        family += ", depth 24" if parts[2] == "depth24" else ", depths 8-32"
    if family == "worst":
        family += " at 4000" if baseline == "full_scan" else " 1000 -> 4000"
        baseline = "N = 1000" if baseline != "full_scan" else baseline
    return f"{family}: {subject} <= {limit} x {baseline}"


def targets_table(path):
    cases, order = read(path)
    rows = {}
    for case in order:
        for subject, (_, marks, _) in cases[case].items():
            for (baseline, limit), (ratio, met) in marks.items():
                rows.setdefault(group(case, subject, baseline, limit), []).append((ratio, met))
    print("| target | met | missed | ratios |")
    print("|---|---|---|---|")
    for name, got in rows.items():
        met = sum(1 for _, m in got if m)
        ratios = sorted(r for r, _ in got)
        print(f"| {name} | {met} | {len(got) - met} | {ratios[0]:.3g}-{ratios[-1]:.3g} |")


def worst_table(path):
    """Each construction against one full scan and the lines alone, and how
    it, the full scan and the lines grow from N = 1000 to 4000."""
    cases, order = read(path)
    print("| construction | N | library | / full scan (<= 30 at 4000) | / lines alone "
          "| x from N = 1000 (<= 24) | full scan x from 1000 | lines alone x from 1000 |")
    print("|---|---|---|---|---|---|---|---|")
    shapes = [c for c in order if c.startswith("worst/")]
    # Each construction at N = 1000 and then at 4000: cases sort by where
    # their shape and kind of sprite ("anti_diagonal", "mask") first appear.
    kind_of = lambda c: c.split("/")[1::2]
    first = {c: min(i for i, d in enumerate(shapes) if kind_of(d) == kind_of(c)) for c in shapes}
    for case in sorted(shapes, key=lambda c: (first[c], shapes.index(c))):
        _, shape, n, kind = case.rstrip("/").split("/")
        lib, _, ratio = cases[case]["library"]
        row = [f"{shape.replace('_', '-')}, {kind}", n, duration(lib),
               f"{ratio['full_scan']:.3g}", f"{ratio['lines_only']:.3g}"]
        small = case.replace(f"/{n}/", "/1000/")
        if small != case and small in cases:
            lib0, _, ratio0 = cases[small]["library"]
            grow = lib / lib0
            scan = (lib / ratio["full_scan"]) / (lib0 / ratio0["full_scan"])
            lines = (lib / ratio["lines_only"]) / (lib0 / ratio0["lines_only"])
            row += [f"{grow:.3g}" + ("" if grow <= 24 else " missed"), f"{scan:.3g}", f"{lines:.3g}"]
        else:
            row += ["", "", ""]
        print("| " + " | ".join(row) + " |")


def duration(v):
    for unit, scale in (("ms", 1e6), ("us", 1e3)):
        if v >= scale:
            return f"{v / scale:.{2 if unit == 'ms' else 0}f} {unit}"
    return f"{v:.1f} ns"


def main():
    if len(sys.argv) == 3 and sys.argv[1] in ("--targets", "--worst"):
        (targets_table if sys.argv[1] == "--targets" else worst_table)(sys.argv[2])
        return
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    before, _ = read(sys.argv[1])
    after, order = read(sys.argv[2])
    print("| case | before ns | after ns | avx2 / sse2 ns | target | before | after |")
    print("|---|---|---|---|---|---|---|")
    for case in order:
        subjects = after[case]
        main = "library" if "library" in subjects else next(iter(subjects))
        old = before.get(case, {}).get(main, (None, {}, {}))
        lib = subjects[main]
        kernels = " / ".join(ns(subjects[k][0]) for k in ("avx2", "sse2") if k in subjects)
        rows = []
        for subject, (_, targets, _) in subjects.items():
            for (baseline, limit), (ratio, met) in targets.items():
                was = old[1].get((baseline, limit)) if subject == main else None
                was = f"{was[0]:.3g}" if was else ""
                mark = "met" if met else "**MISSED**"
                rows.append((f"{subject} <= {limit} x {baseline}", was, f"{ratio:.3g} {mark}"))
        if not rows:
            rows.append(("", "", ""))
        for i, (target, was, now) in enumerate(rows):
            head = (
                [case.rstrip("/"), ns(old[0]) if old[0] else "", ns(lib[0]) if lib[0] else "", kernels]
                if i == 0
                else ["", "", "", ""]
            )
            print("| " + " | ".join(head + [target, was, now]) + " |")


if __name__ == "__main__":
    main()
