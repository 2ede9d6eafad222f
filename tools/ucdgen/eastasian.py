#!/usr/bin/env python3
"""Writes text/services/ucd/EastAsian.inc: the East Asian justifier's class
range table and its punctuation trim table, from the member lists below
(Japanese composition classes). Standard library only, deterministic.

Class range entries: start code point in bits 0-20, bit 21 when the class
holds in horizontal text, bit 22 when it holds in vertical text, the class in
bits 23-30; an entry covers code points up to the next entry's start. Code
points no list names are class 25 both ways. A sentinel entry at 0x110000
ends the table.

Trim entries: the exact code point in bits 0-20, the horizontal trim class in
bits 21-22 and the vertical one in bits 25-26, sorted by code point.

    python3 tools/ucdgen/eastasian.py --out text/services/ucd [--check]
"""

import argparse
import os
import sys

BOTH, HORIZONTAL, VERTICAL = 3, 1, 2

# (class, orientation, members); members are "XXXX" or "XXXX-YYYY".
CLASSES = [
    (0, BOTH, "0000-0008 000B-000C 000E-001F 00AD 200B-200D 2063 FEFF"),
    (1, BOTH, "0009"),
    (2, BOTH, "000A 000D 0085 2028-2029"),
    (5, BOTH, "300C 300E"), (5, VERTICAL, "FE41 FE43"),
    (6, BOTH, "FF08"), (6, VERTICAL, "FE35"),
    (7, BOTH, "2018 201C 3008 300A 3010 3014 3016 3018 301A 301D FF3B FF5B"),
    (7, VERTICAL, "F8BE FE37 FE39 FE3B FE3D FE3F"),
    (8, BOTH, "300D 300F"), (8, VERTICAL, "FE42 FE44"),
    (9, BOTH, "FF09"), (9, VERTICAL, "FE36"),
    (10, BOTH, "2019 201D 3009 300B 3011 3015 3017 3019 301B 301E-301F FF3D FF5D"),
    (10, VERTICAL, "F8BF FE38 FE3A FE3C FE3E FE40"),
    (11, BOTH, "3001"), (11, VERTICAL, "F8B5"),
    (12, BOTH, "FF0C"),
    (13, BOTH, "3002"), (13, VERTICAL, "F8B6"),
    (14, BOTH, "FF0E"),
    (15, BOTH, "2010 30FB"), (15, VERTICAL, "F8B9"),
    (16, HORIZONTAL, "FF1A-FF1B"),
    (17, BOTH, "FF01 FF1F"),
    (18, BOTH, "2014-2015 2025-2026 22EF"), (18, VERTICAL, "F8BD FE30-FE31"),
    (19, BOTH, "00A3 FF04 FFE1 FFE5"),
    (20, BOTH, "00A2 00B0 2030 2032-2033 2103 FF05 FFE0"),
    (21, BOTH, "3000"),
    (22, BOTH, "3005 3041 3043 3045 3047 3049 3063 3083 3085 3087 308E 309D-309E 30A1 30A3 30A5 30A7 "
               "30A9 30C3 30E3 30E5 30E7 30EE 30F5-30F6 30FC-30FE FF0F FF5E"),
    (26, BOTH, "FF10-FF19"),
    (27, HORIZONTAL, "0030-0039"),
    (28, HORIZONTAL,
     "0021-002F 003A-0084 0086-009F 00A1 00A4-00AC 00AE-00AF 00B1-03A1 03A3-10FF 115A-115E 11A3-11A7 "
     "11FA-167F 1681-180D 180F-1FFF 2011-2013 2016-2017 201A-201B 201E-2024 2027 2031 2034-2043 "
     "2045-2051 2053-205E 2071 207D-207F 208D-208E 2090-2094 2102 2107 210A-2113 2115 2119-211D 2124 "
     "2126 2128 212A-212D 212F-2131 2133-2139 213C-213F 2145-2149 2329-232A 23B4-23B6 2768-2775 "
     "27C5-27C6 27E6-27EB 2983-2998 29D8-29DB 29FC-29FD 2C00-2C2E 2C30-2C5E 2C80-2CE4 2CF9-2CFC "
     "2CFE-2D25 2D30-2D65 2D6F 2D80-2D96 2DA0-2DA6 2DA8-2DAE 2DB0-2DB6 2DB8-2DBE 2DC0-2DC6 2DC8-2DCE "
     "2DD0-2DD6 2DD8-2DDE 2E00-2E17 2E1C-2E1D A800-A801 A803-A805 A807-A80A A80C-A822 FB00-FE0F "
     "FE1A-FE1F FE53 FE67 FE6C-FEFE FF61-FF65 FFFD 10000-1FFFF 2FFFE-2FFFF 3FFFE-10FFFF"),
    (29, BOTH, "0020 00A0 1680 180E 2000-200A 202F 205F"),
]

# Hiragana and katakana not named above.
KANA = [(23, 0x3040, 0x309F), (24, 0x30A0, 0x30FF), (24, 0xFF66, 0xFF9F)]

# (horizontal, vertical, members)
TRIM = [
    (0, 0, "2018 201C 3008 300A 300C 300E 3010 3014 3016 3018 301A 301D F8BE FF08 FF3B FF5B FF5F"),
    (1, 1, "2010 30FB"),
    (1, 3, "FF1A FF1B"),
    (2, 2, "2019 201D 3001 3002 3009 300B 300D 300F 3011 3015 3017 3019 301B 301E 301F F8B5 F8B6 F8BF "
           "FF09 FF0C FF0E FF3D FF5D FF60"),
    (3, 0, "FE35 FE37 FE39 FE3B FE3D FE3F FE41 FE43"),
    (3, 1, "F8B9"),
    (3, 2, "FE36 FE38 FE3A FE3C FE3E FE40 FE42 FE44"),
]


def spans(text):
    for item in text.split():
        lo, _, hi = item.partition("-")
        yield int(lo, 16), int(hi or lo, 16)


def class_ranges():
    # Explicit assignments as (lo, hi, word without the start); later lists
    # never overlap earlier ones, which the check below enforces.
    assigned = []
    named = set()
    for cls, orient, members in CLASSES:
        for lo, hi in spans(members):
            assigned.append((lo, hi, cls << 23 | orient << 21))
    for lo, hi, _ in assigned:
        named.add((lo, hi))
    # Kana: the code points no list names.
    taken = sorted((lo, hi) for lo, hi, _ in assigned)
    for cls, lo, hi in KANA:
        cp = lo
        while cp <= hi:
            if any(a <= cp <= b for a, b in taken):
                cp += 1
                continue
            end = cp
            while end + 1 <= hi and not any(a <= end + 1 <= b for a, b in taken):
                end += 1
            assigned.append((cp, end, cls << 23 | BOTH << 21))
            cp = end + 1
    assigned.sort()
    for (alo, ahi, _), (blo, _, _) in zip(assigned, assigned[1:]):
        if blo <= ahi:
            sys.exit("eastasian: overlapping members at U+%04X" % blo)
    default = 25 << 23 | BOTH << 21
    entries = []

    def add(start, word):
        if entries and entries[-1][1] == word:
            return
        entries.append((start, word))

    cp = 0
    for lo, hi, word in assigned:
        if lo > cp:
            add(cp, default)
        add(lo, word)
        cp = hi + 1
    if cp < 0x110000:
        add(cp, default)
    return [start | word for start, word in entries]


def trim_entries():
    out = []
    for h, v, members in TRIM:
        for lo, hi in spans(members):
            for cp in range(lo, hi + 1):
                out.append(cp | h << 21 | v << 25)
    out.sort(key=lambda w: w & 0x1FFFFF)
    return out


def window(entries, limit):
    # The entries that start below `limit`: the search below it ends at the
    # next one, and the next window starts at the last of them.
    return sum(1 for w in entries if (w & 0x1FFFFF) < limit)


def render():
    classes = class_ranges()
    trims = trim_entries()
    lines = [
        "// Generated by tools/ucdgen/eastasian.py; do not edit.",
        "// East Asian composition classes (range table) and punctuation trim classes.",
        "",
        "constexpr std::uint32_t kEastAsianClassCount = %d;" % len(classes),
        "constexpr std::uint32_t kEastAsianClassWindow1 = %d;" % window(classes, 0x80),
        "constexpr std::uint32_t kEastAsianClassWindow2 = %d;" % window(classes, 0x100),
        "constexpr std::uint32_t kEastAsianClasses[%d] = {" % (len(classes) + 1),
    ]
    words = ["0x%08X" % w for w in classes] + ["0x%08X" % 0x110000]
    for i in range(0, len(words), 8):
        lines.append("    " + ", ".join(words[i:i + 8]) + ",")
    lines.append("};")
    lines.append("")
    lines.append("constexpr std::uint32_t kEastAsianTrimCount = %d;" % len(trims))
    lines.append("constexpr std::uint32_t kEastAsianTrims[%d] = {" % len(trims))
    words = ["0x%08X" % w for w in trims]
    for i in range(0, len(words), 8):
        lines.append("    " + ", ".join(words[i:i + 8]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    path = os.path.join(args.out, "EastAsian.inc")
    text = render()
    if args.check:
        with open(path, encoding="utf-8") as f:
            if f.read() != text:
                print("eastasian: %s differs from what the generator writes" % path)
                return 1
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
