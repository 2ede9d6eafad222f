"""Helpers shared by the toolchain's Python suites."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
TOOL_DIR = os.path.join(ROOT, "tools", "abcgen")
TOOL = os.path.join(TOOL_DIR, "abctool.py")
FIXTURES = os.path.join(HERE, "fixtures")
sys.path.insert(0, TOOL_DIR)

from abcgen.layout import layout_blocks  # noqa: E402
from abcgen.parser import parse_file, parse_text  # noqa: E402

# The smallest set of classes that a block's layout needs to see.
MINI_CORE = """
package {
    @noTrait public namespace AS3;
    public dynamic class Object { AS3 function hasOwnProperty(V:* = undefined):Boolean; }
    public dynamic class Class { public native function get prototype():*; }
    public dynamic class Function {}
    public final class Namespace {}
    public final class Boolean {}
    public final class Number {}
    public final class int {}
    public final class uint {}
    public final class String {}
    public dynamic class Array {}
}
package __AS3__.vec { public final dynamic class Vector {} }
"""


def fixture(name):
    return os.path.join(FIXTURES, name)


def lay_out(*texts, core=True):
    """Lays out blocks given as declaration texts, after the mini core; returns the last model."""
    specs = []
    if core:
        specs.append(("core", [parse_text(MINI_CORE, "core.asd")]))
    for i, text in enumerate(texts):
        specs.append((f"b{i}", [parse_text(text, f"b{i}.asd")]))
    return layout_blocks(specs)[-1]


def fixture_blocks():
    """The two fixture blocks: core, then events on top of it."""
    core = [parse_file(fixture("core.asd"))]
    events = [parse_file(fixture("events.asd"))]
    return layout_blocks([("core", core), ("events", events)])


def check_expected(test, name, actual):
    """Compares `actual` with the checked-in file; ZINTH_UPDATE_EXPECTED=1 rewrites it instead."""
    path = fixture(name)
    if os.environ.get("ZINTH_UPDATE_EXPECTED") == "1":
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(actual)
    with open(path, encoding="utf-8") as f:
        expected = f.read()
    test.maxDiff = None
    test.assertEqual(expected, actual, f"{name} differs from the generated text")
