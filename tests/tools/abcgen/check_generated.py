"""Checks blocks that the build generated: BLOCK EXPECTED-DUMP [LISTING EXPECTED-LISTING]."""

import difflib
import sys

import abcgen_testing  # noqa: F401
from abcgen.abcreader import read_abc
from abcgen.dumper import dump


def _compare(label, actual, expected_path):
    with open(expected_path, encoding="utf-8") as f:
        expected = f.read()
    if actual == expected:
        return True
    sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                               expected_path, label))
    return False


def main(args):
    with open(args[0], "rb") as f:
        ok = _compare(args[0], dump(read_abc(f.read())), args[1])
    if len(args) > 2:
        with open(args[2], encoding="utf-8") as f:
            ok = _compare(args[2], f.read(), args[3]) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
