#!/usr/bin/env python3
"""Prints where a build's time went, from the ninja log of a build tree.

Usage: ci_time.py BUILD_DIR [BUILD_DIR ...] [--top N]

For each build tree: the sum of the compile steps' wall time, the sum of the
other steps (links, generators), the share of test, library and benchmark
sources, and the N slowest steps (20 by default) with their share of the
compile sum. CI prints this at the end of every run, so a change that adds a
slow compile unit shows it at once; nothing fails on a time.

Only the last build recorded in a log is read: ninja appends, and a step that
ran again replaces its earlier entry.
"""
import os
import sys


def read_log(path):
    """{output: seconds} for the steps of the newest build in a .ninja_log."""
    steps = {}
    with open(path, encoding="utf-8", errors="replace") as log:
        header = log.readline()
        if not header.startswith("# ninja log"):
            raise ValueError(f"{path}: not a ninja log")
        for line in log:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            start, end, output = int(fields[0]), int(fields[1]), fields[3]
            steps[output] = (start, end)
    # A step with several outputs is one command: count it once.
    unique = {}
    for output, (start, end) in steps.items():
        key = (start, end, os.path.dirname(output))
        if key not in unique or output < unique[key][0]:
            unique[key] = (output, (end - start) / 1000.0)
    return {output: secs for output, secs in unique.values()}


def kind(output):
    # Object files and precompiled headers are compile steps; the rest are
    # links, generators and globbing checks.
    if not output.endswith((".o", ".gch")):
        return "other"
    if output.startswith("tests/"):
        return "tests"
    if output.startswith("bench/"):
        return "bench"
    return "libraries"


def report(build_dir, top):
    path = os.path.join(build_dir, ".ninja_log")
    if not os.path.exists(path):
        print(f"ci-time: {build_dir}: no ninja log")
        return
    steps = read_log(path)
    sums = {"tests": 0.0, "libraries": 0.0, "bench": 0.0, "other": 0.0}
    for output, secs in steps.items():
        sums[kind(output)] += secs
    compile_sum = sums["tests"] + sums["libraries"] + sums["bench"]
    print(f"ci-time: {build_dir}: {len(steps)} steps, compile {compile_sum:.0f} s "
          f"(tests {sums['tests']:.0f}, libraries {sums['libraries']:.0f}, "
          f"benchmarks {sums['bench']:.0f}), links and generators {sums['other']:.0f} s")
    print(f"ci-time: the {top} slowest steps (seconds, share of the compile sum):")
    for output, secs in sorted(steps.items(), key=lambda s: -s[1])[:top]:
        share = 100.0 * secs / compile_sum if compile_sum else 0.0
        print(f"  {secs:7.1f}  {share:4.1f}%  {output}")


def main(argv):
    top = 20
    dirs = []
    args = iter(argv[1:])
    for arg in args:
        if arg == "--top":
            top = int(next(args))
        else:
            dirs.append(arg)
    if not dirs:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    for build_dir in dirs:
        report(build_dir, top)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
