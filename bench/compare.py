#!/usr/bin/env python3
"""Before/after table of two benchmark runs, for RESULTS.md.

    bench/compare.py before.log after.log

Each log is the output of ./run.sh bench (only the summary after "Ratios:" is
read).  Prints one markdown row per case: the library's time in both runs,
the kernels' times in the second, and each target of the second run with its
ratio in both runs.
"""
import re
import sys

TARGET = re.compile(r"\[([0-9.e+-]+) <= ([0-9.e+-]+) x ([^:]+): (met|MISSED)\]")


def read(path):
    """{case: {subject: (ns, {(baseline, limit): (ratio, met)})}}, case order."""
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
        cases.setdefault(case, {})[subject] = (ns, targets)
    return cases, order


def ns(v):
    return f"{v:.4g}" if v < 1000 else f"{v:,.0f}"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    before, _ = read(sys.argv[1])
    after, order = read(sys.argv[2])
    print("| case | before ns | after ns | avx2 / sse2 ns | target | before | after |")
    print("|---|---|---|---|---|---|---|")
    for case in order:
        subjects = after[case]
        main = "library" if "library" in subjects else next(iter(subjects))
        old = before.get(case, {}).get(main, (None, {}))
        lib = subjects[main]
        kernels = " / ".join(ns(subjects[k][0]) for k in ("avx2", "sse2") if k in subjects)
        rows = []
        for subject, (_, targets) in subjects.items():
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
