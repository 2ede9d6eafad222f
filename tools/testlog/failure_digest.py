#!/usr/bin/env python3
"""Prints what failed in the last CTest run of a build tree, briefly.

Usage: failure_digest.py BUILD_DIR [--lines N]

CTest keeps the whole output of every test of its last run in
Testing/Temporary/LastTest.log and the failed tests' names in
LastTestsFailed.log. A failed test program's output is often megabytes of
passing cases; whoever reads only the head and tail of a run's log then sees
neither the failing case nor its message. For each failed test this prints,
at the very end of the run, the lines that say what went wrong: the test
framework's failure lines with the lines that follow them, the sanitizers'
reports, a crash's signal, and the last lines the program printed before it
ended: at most N lines a failed test (40 by default, so that the digest fits
in the tail of a log that is read only in part). Nothing is printed, and the
status is 0, when the log names no failed test.
"""
import os
import re
import sys

# A line that starts a failure's message, and how many lines after it belong to it.
FAILURE_STARTS = [
    (re.compile(r": Failure$"), 8),
    (re.compile(r"^\[  FAILED  \] "), 0),
    (re.compile(r"^(==\d+==)?ERROR: (Address|Leak|Thread|Memory|UndefinedBehavior)Sanitizer"), 12),
    (re.compile(r"runtime error: "), 3),
    (re.compile(r"^SUMMARY: "), 0),
    (re.compile(r"(Segmentation fault|Aborted|terminate called|Assertion .* failed|unknown file: Failure)"), 4),
    (re.compile(r"^C\+\+ exception with description"), 2),
]
TAIL_LINES = 12

# CTest's LastTest.log holds one block per test, started by "N/M Testing: name"
# and closed by a "Test Passed." / "Test Failed." / "...Timeout" line.
BLOCK_START = re.compile(r"^\d+/\d+ Testing: (.+)$")
OUTPUT_START = re.compile(r'^Output:$')
BLOCK_END = re.compile(r"^(<end of output>|Test time =)")


def failed_names(build_dir):
    """The names CTest listed as failed in its last run, in its order."""
    path = os.path.join(build_dir, "Testing", "Temporary", "LastTestsFailed.log")
    if not os.path.exists(path):
        return []
    names = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            if line:
                # "84:test_media_streams"
                names.append(line.split(":", 1)[1] if ":" in line else line)
    return names


def outputs(log_lines, wanted):
    """{name: [output lines]} for the tests named in wanted."""
    found = {}
    current = None
    in_output = False
    for line in log_lines:
        line = line.rstrip("\n")
        start = BLOCK_START.match(line)
        if start:
            name = start.group(1).strip()
            current = name if name in wanted else None
            in_output = False
            if current is not None:
                found[current] = []
            continue
        if current is None:
            continue
        if not in_output:
            if OUTPUT_START.match(line):
                in_output = True
            continue
        if BLOCK_END.match(line):
            current = None
            in_output = False
            continue
        if line.startswith("-" * 10) and not found[current]:
            continue
        found[current].append(line)
    return found


def digest(lines, limit):
    """The lines of one test's output that say what went wrong, at most limit."""
    keep = []
    taken = set()

    def take(index):
        if 0 <= index < len(lines) and index not in taken:
            taken.add(index)
            keep.append(index)

    for i, line in enumerate(lines):
        for pattern, after in FAILURE_STARTS:
            if pattern.search(line):
                for k in range(i, min(len(lines), i + after + 1)):
                    take(k)
                break
    for k in range(max(0, len(lines) - TAIL_LINES), len(lines)):
        take(k)
    keep.sort()
    out = []
    previous = None
    for k in keep:
        if previous is not None and k != previous + 1:
            out.append("  ...")
        out.append(lines[k])
        previous = k
    if len(out) > limit:
        head = limit // 2
        out = out[:head] + [f"[... {len(out) - limit + 1} lines left out ...]"] + out[len(out) - (limit - head - 1):]
    return out


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__)
        return 0 if argv else 2
    build_dir = argv[0]
    limit = 40
    if len(argv) >= 3 and argv[1] == "--lines":
        limit = max(10, int(argv[2]))
    names = failed_names(build_dir)
    if not names:
        return 0
    log_path = os.path.join(build_dir, "Testing", "Temporary", "LastTest.log")
    if not os.path.exists(log_path):
        print(f"failure digest: {len(names)} failed, no {log_path}")
        return 0
    with open(log_path, encoding="utf-8", errors="replace") as f:
        found = outputs(f, set(names))
    print(f"failure digest: {len(names)} failed test(s): {', '.join(names)}")
    for name in names:
        print(f"--- {name}")
        lines = found.get(name)
        if lines is None:
            print("  (no output recorded)")
            continue
        for line in digest(lines, limit):
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
