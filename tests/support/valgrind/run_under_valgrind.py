#!/usr/bin/env python3
"""Runs a test program under valgrind's memory checker.

A read of memory nobody wrote (an uninitialised value that decides a branch
or reaches a comparison), an invalid access or a leak fails the run; the
checker's report is printed then. Where valgrind is not installed the run is
skipped (exit code 77, which CTest reads as a skip).

Usage: run_under_valgrind.py PROGRAM [ARGUMENTS...]
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
FOUND_ERRORS = 99


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    valgrind = shutil.which("valgrind")
    if not valgrind:
        print("valgrind is not installed: skipped")
        return SKIP
    # The report goes to a file of its own: the test programs capture their
    # standard error and expect it empty.
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "valgrind.log")
        command = [valgrind, "--quiet", "--error-exitcode=%d" % FOUND_ERRORS,
                   "--log-file=" + log] + sys.argv[1:]
        result = subprocess.run(command)
        with open(log, encoding="utf-8", errors="replace") as report:
            text = report.read()
        if result.returncode != 0 or text.strip():
            sys.stdout.write(text)
            return result.returncode or FOUND_ERRORS
    return 0


if __name__ == "__main__":
    sys.exit(main())
