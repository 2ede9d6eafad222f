#!/usr/bin/env python3
"""Writes the shaping tables of the text services (text/services/ucd/).

Usage: shapinggen.py --out text/services/ucd [--check]

Input: shaping.txt beside this script, the tables the Unicode Character
Database does not hold:
  * [indic]: the Indic category of each code point of U+0900-U+0DFF,
    written out as the byte table kIndicCategories (IndicCategories.inc);
  * [khmer]: the same for U+1780-U+17FF, kKhmerCategories;
  * [range-classes]: the range class of every code point below U+110000,
    written as a range table of the Unicode layer's format (first code point
    in bits 0-20, the class in bits 21 and up, the sentinel 0x110000 last),
    kRangeClasses (RangeClasses.inc).

The input is checked as it is read: spans lie inside their table's block, no
code point is listed twice, values fit a byte, range classes cover every code
point once and the range table has its designed count of entries. With
--check nothing is written: the files are compared with those in --out and
the exit status is 1 when any differs (2 when the input is inconsistent).
Standard library only; the output is deterministic.
"""
import argparse
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from ucdgen import MAX, parse_span, runs, windows  # noqa: E402

INPUT = os.path.join(HERE, "shaping.txt")
INDIC_BLOCK = (0x0900, 0x0E00)
KHMER_BLOCK = (0x1780, 0x1800)
RANGE_CLASSES = 97
# Ranges of the range-class table the fallback lists were designed with,
# the sentinel included.
RANGE_CLASS_ENTRIES = 141


class InputError(Exception):
    pass


def read_sections(path):
    """{section: [(value, [range, ...], line number)]} from 'value | spans' lines."""
    sections = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], [])
                continue
            if current is None or "|" not in line:
                raise InputError(f"shaping.txt:{number}: expected 'value | spans' inside a section")
            value, _, spans = line.partition("|")
            try:
                current.append((int(value.strip(), 0), [parse_span(s.strip()) for s in spans.split(",")], number))
            except ValueError as e:
                raise InputError(f"shaping.txt:{number}: {e}") from None
    return sections


def fill(rows, first, end, what, limit):
    """One value per code point of first..end-1 (0 where unlisted)."""
    values = [None] * (end - first)
    for value, spans, number in rows:
        if not 0 <= value < limit:
            raise InputError(f"shaping.txt:{number}: {what} value {value:#x} out of range")
        for span in spans:
            if span.start < first or span.stop > end or not span:
                raise InputError(f"shaping.txt:{number}: {span.start:04X}-{span.stop - 1:04X} outside "
                                 f"{first:04X}-{end - 1:04X}")
            for cp in span:
                if values[cp - first] is not None:
                    raise InputError(f"shaping.txt:{number}: {what} {cp:04X} listed twice")
                values[cp - first] = value
    return values


def byte_table(name, title, first, values):
    out = [f"// {title}: one byte per code point from U+{first:04X}.",
           f"constexpr std::uint32_t k{name}First = 0x{first:04X};",
           f"constexpr std::uint8_t k{name}[{len(values)}] = {{"]
    for at in range(0, len(values), 16):
        row = " ".join(f"0x{v or 0:02X}," for v in values[at:at + 16])
        out.append(f"    {row}  // {first + at:04X}")
    out.append("};")
    return out


def range_table(values):
    ranges = runs(values)
    entries = len(ranges) + 1
    if entries != RANGE_CLASS_ENTRIES:
        raise InputError(f"range classes: {entries} entries, designed {RANGE_CLASS_ENTRIES}")
    w1, w2, n = windows([start for start, _ in ranges])
    out = ["// Range class of every code point below U+110000: one word per range, the",
           "// first code point in bits 0-20 and the class above; the sentinel 0x110000",
           "// ends the table. The windows bound the search for ASCII and Latin-1.",
           f"constexpr std::uint32_t kRangeClassesW1 = {w1};",
           f"constexpr std::uint32_t kRangeClassesW2 = {w2};",
           f"constexpr std::uint32_t kRangeClassesCount = {n};",
           f"constexpr std::uint32_t kRangeClasses[{n + 1}] = {{"]
    for start, value in ranges:
        out.append(f"    0x{start | value << 21:08X},  // {start:04X} class {value}")
    out.append(f"    0x{MAX:08X},  // end")
    out.append("};")
    return out


def generate(sections):
    for name in ("indic", "khmer", "range-classes"):
        if name not in sections:
            raise InputError(f"shaping.txt: section [{name}] missing")
    indic = fill(sections["indic"], *INDIC_BLOCK, "Indic category", 0x100)
    khmer = fill(sections["khmer"], *KHMER_BLOCK, "Khmer category", 0x100)
    classes = fill(sections["range-classes"], 0, MAX, "range class", RANGE_CLASSES)
    missing = [cp for cp, v in enumerate(classes) if v is None]
    if missing:
        raise InputError(f"range classes: {len(missing)} code points without a class, first {missing[0]:04X}")
    unused = sorted(set(range(RANGE_CLASSES)) - set(classes))
    if unused:
        raise InputError(f"range classes: no range for class {unused[0]}")
    return {
        "IndicCategories.inc": byte_table("IndicCategories", "Indic categories of U+0900-U+0DFF", INDIC_BLOCK[0],
                                          indic) + [""] +
        byte_table("KhmerCategories", "Khmer categories of U+1780-U+17FF", KHMER_BLOCK[0], khmer),
        "RangeClasses.inc": range_table(classes),
    }


def header(name):
    sha = hashlib.sha256(open(INPUT, "rb").read()).hexdigest()
    return [f"// {name}: generated by tools/ucdgen/shapinggen.py; do not edit.",
            f"// Input (SHA-256): tools/ucdgen/shaping.txt {sha}", ""]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args(argv)
    try:
        files = generate(read_sections(INPUT))
    except InputError as e:
        print(f"shapinggen: {e}", file=sys.stderr)
        return 2
    texts = {os.path.join(args.out, name): "\n".join(header(name) + lines) + "\n" for name, lines in files.items()}
    if not args.check:
        os.makedirs(args.out, exist_ok=True)
        for path, text in texts.items():
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return 0
    stale = [path for path, text in sorted(texts.items()) if read_or_none(path) != text]
    for path in stale:
        print(f"shapinggen: {path} differs from the generated table", file=sys.stderr)
    return 1 if stale else 0


def read_or_none(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
