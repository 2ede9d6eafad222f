#!/usr/bin/env python3
"""Writes the Unicode 5.1.0 tables of the text services (text/services/ucd/).

Usage: ucdgen.py [--package unicode-unicode-5.1.0-2.0.7.tgz] --ucd /usr/share/unicode
                 --out text/services/ucd [--check [--skip-missing]]

Inputs (see README.md for how to fetch them):
  * the npm package @unicode/unicode-5.1.0 2.0.7 as packed by `npm pack`: every
    property of the 5.1.0 database this layer keeps, decoded here from the
    package's range and property-map files;
  * UnicodeData.txt and EastAsianWidth.txt of Debian's unicode-data package:
    canonical decompositions, combining classes and East Asian Width, which
    the npm package lacks, taken only for code points 5.1.0 assigns;
  * tables.txt beside this script: the tables that are not in the database.

The output is deterministic. With --check nothing is written: the files that
would be written are compared with those in --out and the exit status is 1
when any differs. Standard library only.
"""
import argparse
import base64
import gzip
import hashlib
import io
import json
import os
import re
import sys
import tarfile

MAX = 0x110000
# Where the README's steps leave the npm package when --package is not given.
DEFAULT_PACKAGE = "~/.cache/zinth/unicode-unicode-5.1.0-2.0.7.tgz"
HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------- inputs


class Package:
    """The npm package's files, read straight from the packed tarball."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.raw = f.read()
        self.sha = hashlib.sha256(self.raw).hexdigest()
        self.files = {}
        with tarfile.open(fileobj=io.BytesIO(self.raw), mode="r:gz") as tar:
            for member in tar.getmembers():
                if member.isfile():
                    name = member.name.split("/", 1)[1]
                    self.files[name] = tar.extractfile(member).read().decode("utf-8")

    def names(self, prop):
        found = set()
        for name in self.files:
            parts = name.split("/")
            if len(parts) == 3 and parts[0] == prop and parts[2] == "ranges.mjs":
                found.add(parts[1])
        return sorted(found)

    def ranges(self, prop, value):
        text = self.files[f"{prop}/{value}/ranges.mjs"]
        encoded = re.search(r"decodeRanges\('([^']*)'\)", text).group(1)
        return decode_ranges(encoded)

    def code_points(self, prop, value):
        result = set()
        for begin, end in self.ranges(prop, value):
            result.update(range(begin, end))
        return result

    def property_map(self, prop, value):
        text = self.files[f"{prop}/{value}/code-points.mjs"]
        gz = re.search(r"Buffer\.from\('([^']*)'", text)
        if gz:
            return dict((k, v) for k, v in json.loads(gzip.decompress(base64.b64decode(gz.group(1)))))
        literal = re.search(r"new Map\((\[.*\])\);", text, re.S).group(1)
        return dict((k, v) for k, v in json.loads(literal))

    def mirror_pairs(self):
        text = self.files["Bidi_Mirroring_Glyph/index.mjs"]
        numbers = [int(x) for x in re.search(r"new Map\(\[([0-9,]*)\]", text).group(1).split(",")]
        pairs = {}
        for i in range(0, len(numbers), 2):
            cp, delta = numbers[i], numbers[i + 1]
            pairs[cp] = cp + delta
            pairs[cp + delta] = cp
        return pairs


BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
BASE64_VALUE = {c: i for i, c in enumerate(BASE64)}


def decode_deltas(text):
    out = []
    i = 0
    while i < len(text):
        x = BASE64_VALUE[text[i]]
        i += 1
        top = x & 56
        if top in (32, 40):
            x = (x & 15) << 6 | BASE64_VALUE[text[i]]
            i += 1
        elif top == 48:
            x = (x & 7) << 12 | BASE64_VALUE[text[i]] << 6 | BASE64_VALUE[text[i + 1]]
            i += 2
        elif top == 56:
            x = ((x & 7) << 18 | BASE64_VALUE[text[i]] << 12 | BASE64_VALUE[text[i + 1]] << 6
                 | BASE64_VALUE[text[i + 2]])
            i += 3
        out.append(x)
    return out


def decode_ranges(text):
    """Half-open [begin, end) ranges of the package's run-length encoding."""
    deltas = decode_deltas(text)
    ranges = []
    end = -1
    for i in range(1, len(deltas), 2):
        begin = end + 1 + deltas[i - 1]
        end = begin + 1 + deltas[i]
        ranges.append((begin, end))
    return ranges


class Ucd:
    """The two files taken from Debian's unicode-data package."""

    def __init__(self, folder):
        self.paths = {n: os.path.join(folder, n) for n in ("UnicodeData.txt", "EastAsianWidth.txt")}
        self.sha = {}
        for name, path in self.paths.items():
            with open(path, "rb") as f:
                self.sha[name] = hashlib.sha256(f.read()).hexdigest()
        self.decomposition = {}
        self.ccc = {}
        with open(self.paths["UnicodeData.txt"], encoding="utf-8") as f:
            for line in f:
                fields = line.rstrip("\n").split(";")
                cp = int(fields[0], 16)
                if fields[3] != "0":
                    self.ccc[cp] = int(fields[3])
                if fields[5] and not fields[5].startswith("<"):
                    self.decomposition[cp] = [int(x, 16) for x in fields[5].split()]
        self.width = {}
        with open(self.paths["EastAsianWidth.txt"], encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                span, value = [x.strip() for x in line.split(";")]
                first, _, last = span.partition("..")
                for cp in range(int(first, 16), int(last or first, 16) + 1):
                    self.width[cp] = value


def read_tables(path):
    sections = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            m = re.match(r"^\[(\w+)\]$", line)
            if m:
                current = sections.setdefault(m.group(1), [])
                continue
            current.append(line.split())
    return sections


def parse_span(text):
    first, _, last = text.partition("-")
    return range(int(first, 16), int(last or first, 16) + 1)

# ---------------------------------------------------------------- values

GC_NAMES = {
    "Control": "Cc", "Format": "Cf", "Unassigned": "Cn", "Private_Use": "Co", "Surrogate": "Cs",
    "Lowercase_Letter": "Ll", "Modifier_Letter": "Lm", "Other_Letter": "Lo", "Titlecase_Letter": "Lt",
    "Uppercase_Letter": "Lu", "Spacing_Mark": "Mc", "Enclosing_Mark": "Me", "Nonspacing_Mark": "Mn",
    "Decimal_Number": "Nd", "Letter_Number": "Nl", "Other_Number": "No", "Connector_Punctuation": "Pc",
    "Dash_Punctuation": "Pd", "Close_Punctuation": "Pe", "Final_Punctuation": "Pf",
    "Initial_Punctuation": "Pi", "Other_Punctuation": "Po", "Open_Punctuation": "Ps",
    "Currency_Symbol": "Sc", "Modifier_Symbol": "Sk", "Math_Symbol": "Sm", "Other_Symbol": "So",
    "Line_Separator": "Zl", "Paragraph_Separator": "Zp", "Space_Separator": "Zs",
}
GC_VALUES = {"Cc": 9, "Cf": 10, "Cn": 11, "Co": 12, "Cs": 13, "Ll": 17, "Lm": 18, "Lo": 19, "Lt": 20,
             "Lu": 21, "Mc": 25, "Me": 26, "Mn": 27, "Nd": 33, "Nl": 34, "No": 35, "Pc": 41, "Pd": 42,
             "Pe": 43, "Pf": 44, "Pi": 45, "Po": 46, "Ps": 47, "Sc": 49, "Sk": 50, "Sm": 51, "So": 52,
             "Zl": 57, "Zp": 58, "Zs": 59}
LB_CLASSES = ["OP", "CL", "QU", "GL", "NS", "EX", "SY", "IS", "PR", "PO", "NU", "AL", "ID", "IN", "HY",
              "BA", "BB", "B2", "ZW", "CM", "WJ", "H2", "H3", "JL", "JV", "JT", "CB", "BK", "CR", "LF",
              "NL", "SP", "AI", "SA", "SG", "XX"]
LB_NAMES = {
    "Open_Punctuation": "OP", "Close_Punctuation": "CL", "Quotation": "QU", "Glue": "GL",
    "Nonstarter": "NS", "Exclamation": "EX", "Break_Symbols": "SY", "Infix_Numeric": "IS",
    "Prefix_Numeric": "PR", "Postfix_Numeric": "PO", "Numeric": "NU", "Alphabetic": "AL",
    "Ideographic": "ID", "Inseparable": "IN", "Hyphen": "HY", "Break_After": "BA", "Break_Before": "BB",
    "Break_Both": "B2", "ZWSpace": "ZW", "Combining_Mark": "CM", "Word_Joiner": "WJ", "H2": "H2",
    "H3": "H3", "JL": "JL", "JV": "JV", "JT": "JT", "Contingent_Break": "CB", "Mandatory_Break": "BK",
    "Carriage_Return": "CR", "Line_Feed": "LF", "Next_Line": "NL", "Space": "SP", "Ambiguous": "AI",
    "Complex_Context": "SA", "Surrogate": "SG", "Unknown": "XX",
}
WB_CLASSES = ["ExtendNumLet", "Format", "Katakana", "ALetter", "MidLetter", "MidNum", "Numeric", "Other",
              "CR", "LF", "Extend", "MidNumLet", "Newline"]
GCB_VALUES = {"Other": 0, "CR": 1, "LF": 2, "Control": 3, "Extend": 4, "L": 5, "V": 6, "T": 7, "LV": 8,
              "LVT": 8, "Prepend": 10, "SpacingMark": 11}
GCB_NAMES = ["Other", "CR", "LF", "Control", "Extend", "L", "V", "T", "LV", "LVT", "Prepend",
             "SpacingMark", "SpacingVirama", "Virama", "Consonant"]
BIDI_CLASSES = ["AL", "AN", "B", "BN", "CS", "EN", "ES", "ET", "L", "LRE", "LRO", "NSM", "ON", "PDF",
                "R", "RLE", "RLO", "S", "WS"]
BIDI_NAMES = {
    "Arabic_Letter": "AL", "Arabic_Number": "AN", "Paragraph_Separator": "B", "Boundary_Neutral": "BN",
    "Common_Separator": "CS", "European_Number": "EN", "European_Separator": "ES",
    "European_Terminator": "ET", "Left_To_Right": "L", "Left_To_Right_Embedding": "LRE",
    "Left_To_Right_Override": "LRO", "Nonspacing_Mark": "NSM", "Other_Neutral": "ON",
    "Pop_Directional_Format": "PDF", "Right_To_Left": "R", "Right_To_Left_Embedding": "RLE",
    "Right_To_Left_Override": "RLO", "Segment_Separator": "S", "White_Space": "WS",
}
JOINING = {"Non_Joining": 0, "Join_Causing": 1, "Transparent": 2, "Dual_Joining": 3, "Left_Joining": 4,
           "Right_Joining": 5}
JOINING_NAMES = ["U", "C", "T", "D", "L", "R"]
# Characters that later versions widened for emoji presentation; 5.1 gave them
# no East Asian Width of W.
EMOJI_WIDENED = [(0x231A, 0x231B), (0x25FD, 0x25FE), (0x2614, 0x2615), (0x2648, 0x2653), (0x267F, 0x267F),
                 (0x2693, 0x2693), (0x26A1, 0x26A1), (0x26AA, 0x26AB), (0x2B1B, 0x2B1C), (0x2B50, 0x2B50),
                 (0x1F004, 0x1F004)]
IDEOGRAPH_BLOCKS = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0x20000, 0x2FFFD),
                    (0x30000, 0x3FFFD)]
HANGUL_FIRST, HANGUL_LAST = 0xAC00, 0xD7A3

# ---------------------------------------------------------------- range tables


def runs(values):
    """[(start, value)] for a per-code-point list, merging equal neighbours."""
    out = []
    previous = None
    for cp, value in enumerate(values):
        if value != previous:
            out.append((cp, value))
            previous = value
    return out


def windows(starts):
    w1 = next(i for i, s in enumerate(starts + [MAX]) if s >= 0x80)
    w2 = next(i for i, s in enumerate(starts + [MAX]) if s >= 0x100)
    return w1, w2, len(starts)


class RangeTable:
    def __init__(self, name, title, ranges, describe):
        self.name = name
        self.title = title
        self.ranges = ranges  # [(start, stored bits 21-31 as the word's high part)]
        self.describe = describe
        self.w1, self.w2, self.n = windows([s for s, _ in ranges])

    def emit(self, out):
        out.append(f"// {self.title}: one word per range, the first code point in bits 0-20 and the")
        out.append("// value fields above; the sentinel 0x110000 ends the table.")
        out.append(f"constexpr std::uint32_t k{self.name}W1 = {self.w1};")
        out.append(f"constexpr std::uint32_t k{self.name}W2 = {self.w2};")
        out.append(f"constexpr std::uint32_t k{self.name}Count = {self.n};")
        out.append(f"constexpr std::uint32_t k{self.name}[{self.n + 1}] = {{")
        for start, word in self.ranges:
            out.append(f"    0x{start | word:08X},  // {start:04X} {self.describe(word)}")
        out.append(f"    0x{MAX:08X},  // end")
        out.append("};")
        out.append("")
        # Page index: for each block of 256 code points, the range holding its
        # first code point; the last entry is the last range. A lookup
        # searches only the ranges between a page's entry and the next's.
        starts = [start for start, _ in self.ranges]
        pages = []
        at = 0
        for page in range(MAX >> 8):
            cp = page << 8
            while at + 1 < len(starts) and starts[at + 1] <= cp:
                at += 1
            pages.append(at)
        pages.append(len(starts) - 1)
        out.append(f"constexpr std::uint16_t k{self.name}Pages[{len(pages)}] = {{")
        for i in range(0, len(pages), 16):
            out.append("    " + " ".join(f"{p}," for p in pages[i:i + 16]) + f"  // {i << 8:04X}")
        out.append("};")
        out.append("")


def value_of(word, shift, bits):
    return (word >> shift) & ((1 << bits) - 1)


def general_category_ranges(cat):
    """Ranges of general category values, alternating Lu/Ll pairs folded into
    values 1 (Lu at even code points) and 2 (Ll at even code points)."""
    def fits(value, cp):
        c = cat[cp]
        if value == 1:
            return c == "Lu" if cp % 2 == 0 else c == "Ll"
        if value == 2:
            return c == "Ll" if cp % 2 == 0 else c == "Lu"
        return GC_VALUES[c] == value

    def extent(value, cp):
        end = cp
        while end < MAX and fits(value, end):
            end += 1
        return end

    out = []
    cp = 0
    while cp < MAX:
        plain = GC_VALUES[cat[cp]]
        best, best_end = plain, extent(plain, cp)
        if cat[cp] in ("Lu", "Ll"):
            for folded in (1, 2):
                end = extent(folded, cp)
                if end - cp >= 3 and end > best_end:
                    best, best_end = folded, end
        if out and out[-1][1] == best << 26:
            pass
        else:
            out.append((cp, best << 26))
        cp = best_end
    return out


# ---------------------------------------------------------------- case mapping


class CaseTables:
    def __init__(self, pkg, alternatives, assigned):
        upper = pkg.property_map("Simple_Case_Mapping", "Uppercase")
        lower = pkg.property_map("Simple_Case_Mapping", "Lowercase")
        title = pkg.property_map("Simple_Case_Mapping", "Titlecase")
        s_upper = pkg.property_map("Special_Casing", "Uppercase")
        s_lower = pkg.property_map("Special_Casing", "Lowercase")
        s_title = pkg.property_map("Special_Casing", "Titlecase")
        self.deltas = []
        self.special = []
        self.units = []
        self.special_of = {}

        special_cps = set(s_upper) | set(s_lower) | set(s_title)
        alt = {}
        for condition, cp, which, seq in alternatives:
            alt.setdefault(cp, []).append((condition, which, seq))
            special_cps.add(cp)
        # Greek letters with iota subscript or prosgegrammeni: under condition
        # 4 their upper case is their title-case sequence.
        for cp, seq in s_upper.items():
            if 0x1F80 <= cp <= 0x1FFF and len(seq) >= 2 and seq[-1] == 0x0399:
                alt.setdefault(cp, []).append((4, "upper", s_title.get(cp, [cp])))

        def mapping(cp, special, simple):
            if cp in special:
                return list(special[cp])
            return [simple.get(cp, cp)]

        for cp in sorted(special_cps):
            u = mapping(cp, s_upper, upper)
            t = mapping(cp, s_title, title)
            low = mapping(cp, s_lower, lower)
            conditions = alt.get(cp, [])
            mask = 0
            for c, _, _ in conditions:
                mask |= c
            self.special_of[cp] = len(self.special)
            self.special.append(self.entry(cp, mask, u, t, low))
            if conditions:
                for _, which, seq in conditions:
                    if which == "upper":
                        u = seq
                    else:
                        low = seq
                self.special.append(self.entry(cp, 0, u, t, low))
        if len(self.special) > 256:
            raise SystemExit("case mapping: more than 256 special words")

        self.words = []
        self.upper, self.lower = upper, lower
        codes = [self.encodings(cp) for cp in range(MAX)]
        out = []
        cp = 0
        while cp < MAX:
            best, best_end = None, cp
            for enc in codes[cp]:
                end = cp + 1
                while end < MAX and enc in codes[end]:
                    end += 1
                if end > best_end:
                    best, best_end = enc, end
            word = self.word_of(best)
            if not out or out[-1][1] != word:
                out.append((cp, word))
            cp = best_end
        self.ranges = out

    def entry(self, cp, condition, u, t, low):
        def seq(s):
            if s == [cp]:
                return []
            units = []
            for c in s:
                if c > 0xFFFF:
                    raise SystemExit(f"case mapping of {cp:04X} leaves the BMP")
                units.append(c)
            return units
        u, t, low = seq(u), seq(t), seq(low)
        if max(len(u), len(t), len(low)) > 3:
            raise SystemExit(f"case mapping of {cp:04X} is longer than three units")
        index = len(self.units)
        self.units.extend(u + t + low)
        return (condition << 28 | len(u) << 26 | len(t) << 24 | len(low) << 22 | index, cp, u, t, low)

    def encodings(self, cp):
        """Every (type, argument) that maps cp right."""
        if cp in self.special_of:
            return [(6, self.special_of[cp])]
        u = self.upper.get(cp)
        low = self.lower.get(cp)
        if u is None and low is None:
            return [(0, 0)]
        found = []
        if cp % 2 == 1 and u == cp - 1 and low is None:
            found.append((1, 0))
        if cp % 2 == 0 and low == cp + 1 and u is None:
            found.append((1, 0))
        if cp % 2 == 0 and u == cp - 1 and low is None:
            found.append((2, 0))
        if cp % 2 == 1 and low == cp + 1 and u is None:
            found.append((2, 0))
        if u is not None and low is not None:
            arg = cp - u
            if low == cp + 2 - arg and 0 <= arg <= 255:
                found.append((3, arg))
        if u is not None and low is None:
            found.append((4, ("delta", cp - u)))
        if low is not None and u is None:
            found.append((5, ("delta", low - cp)))
        if not found:
            raise SystemExit(f"case mapping of {cp:04X} fits no type")
        return found

    def word_of(self, enc):
        kind, arg = enc
        if isinstance(arg, tuple):
            if arg[1] not in self.deltas:
                self.deltas.append(arg[1])
            arg = self.deltas.index(arg[1])
            if arg > 255:
                raise SystemExit("case mapping: more than 256 deltas")
        return kind << 29 | arg << 21

# ---------------------------------------------------------------- composition


def build_compose(ucd, assigned):
    decomposition = {cp: d for cp, d in ucd.decomposition.items() if cp in assigned and len(d) >= 2}

    def full(cp):
        d = ucd.decomposition.get(cp) if cp in assigned else None
        if not d:
            return [cp]
        out = []
        for c in d:
            out.extend(full(c))
        return out

    def canonical(seq):
        # Stable sort of every run of non-starters by combining class.
        seq = list(seq)
        i = 0
        while i < len(seq):
            if ucd.ccc.get(seq[i], 0) == 0:
                i += 1
                continue
            j = i
            while j < len(seq) and ucd.ccc.get(seq[j], 0) != 0:
                j += 1
            seq[i:j] = sorted(seq[i:j], key=lambda c: ucd.ccc[c])
            i = j
        return seq

    def equivalent_orders(seq):
        marks = seq[1:]
        if not marks or len(marks) > 4 or any(ucd.ccc.get(m, 0) == 0 for m in marks):
            return [seq]
        orders = []

        def place(done, left):
            if not left:
                orders.append([seq[0]] + done)
                return
            for i, m in enumerate(left):
                # Marks of one combining class keep their order.
                if any(ucd.ccc[x] == ucd.ccc[m] for x in left[:i]):
                    continue
                place(done + [m], left[:i] + left[i + 1:])
        place([], marks)
        return orders

    sequences = {}

    def add(seq, composite):
        if composite >= 0x8000 or any(c >= 0x8000 for c in seq):
            return
        sequences.setdefault(tuple(seq), composite)

    composites = sorted(decomposition)
    for cp in composites:
        add(decomposition[cp], cp)
    for cp in composites:
        add(canonical(full(cp)), cp)
    for cp in composites:
        for order in equivalent_orders(canonical(full(cp))):
            add(order, cp)
    # A base already composed with some of the marks, followed by the others
    # in any equivalent order (U+00C2 U+0323 and U+1EA0 U+0302 give U+1EAC).
    by_full = {}
    for cp in composites:
        by_full.setdefault(tuple(canonical(full(cp))), cp)
    for cp in composites:
        whole = canonical(full(cp))
        for order in equivalent_orders(whole):
            for j in range(2, len(order)):
                head = by_full.get(tuple(canonical(order[:j])))
                if head is not None:
                    for rest in equivalent_orders([head] + order[j:]):
                        add(rest, cp)

    # The trie: nested dicts, then laid out depth first with children sorted.
    root = {}
    for seq, composite in sequences.items():
        node = root
        for c in seq:
            node = node.setdefault(c, {})
        node[None] = composite
    words = []

    def lay(node):
        at = len(words)
        children = sorted(k for k in node if k is not None)
        words.append(len(children) << 16 | node.get(None, 0xFFFF))
        slots = len(words)
        words.extend([0] * len(children))
        for i, c in enumerate(children):
            child = node[c]
            if any(k is not None for k in child):
                index = lay(child)
                if index > 0x7FFF:
                    raise SystemExit("composition trie too large")
                words[slots + i] = c << 16 | 0x8000 | index
            else:
                words[slots + i] = c << 16 | child[None]
        return at
    lay(root)
    return words, len(sequences)

# ---------------------------------------------------------------- driver


def per_code_point(pkg, prop, default, value_of_name):
    """One value per code point: the value of the package's listing that holds it, else default."""
    values = [default] * MAX
    for name in pkg.names(prop):
        value = value_of_name(name)
        for cp in pkg.code_points(prop, name):
            values[cp] = value
    return values



def generate(pkg, ucd, tables):
    assigned = pkg.code_points("Binary_Property", "Assigned")
    files = {}
    report = []

    # General category.
    cat = ["Cn"] * MAX
    for name in pkg.names("General_Category"):
        if name in GC_NAMES:
            for cp in pkg.code_points("General_Category", name):
                cat[cp] = GC_NAMES[name]
    gc_names = {v: k for k, v in GC_VALUES.items()}
    gc_names[1] = "Lu/Ll by parity (Lu even)"
    gc_names[2] = "Ll/Lu by parity (Ll even)"
    gc = RangeTable("GeneralCategory", "General category (bits 26-31)",
                    general_category_ranges(cat), lambda w: gc_names[value_of(w, 26, 6)])

    # Grapheme class and script.
    grapheme = per_code_point(pkg, "Grapheme_Cluster_Break", 0, GCB_VALUES.get)
    for row in tables["grapheme"]:
        for span in row[1:]:
            for cp in parse_span(span):
                grapheme[cp] = int(row[0])
    script_code = {}
    script_iso = {}
    for code, iso, name in tables["scripts"]:
        script_code[name] = int(code)
        script_iso.setdefault(int(code), iso)
    script_iso[126] = "Zyyy/Zinh"
    listed = [None] * MAX
    for name in pkg.names("Script"):
        if name == "Unknown":
            continue
        for cp in pkg.code_points("Script", name):
            listed[cp] = script_code[name]
    # A range runs on to the next listed one: code points no script lists
    # (unassigned, surrogates, private use) take the script before them.
    script = [126] * MAX
    current = 126
    for cp in range(MAX):
        if listed[cp] is not None:
            current = listed[cp]
        script[cp] = current
    gs = RangeTable("GraphemeScript", "Grapheme class (bits 28-31) and script (bits 21-27)",
                    runs([grapheme[cp] << 28 | script[cp] << 21 for cp in range(MAX)]),
                    lambda w: f"{GCB_NAMES[value_of(w, 28, 4)]} {script_iso[value_of(w, 21, 7)]}")

    # Line-break and word class.
    line = per_code_point(pkg, "Line_Break", LB_CLASSES.index("XX"), lambda n: LB_CLASSES.index(LB_NAMES[n]))
    for cp in range(HANGUL_FIRST, HANGUL_LAST + 1):
        line[cp] = LB_CLASSES.index("H2")
    word = per_code_point(pkg, "Word_Break", WB_CLASSES.index("Other"), WB_CLASSES.index)
    lw = RangeTable("LineWord", "Line-break class (bits 25-31) and word class (bits 21-24)",
                    runs([line[cp] << 25 | word[cp] << 21 for cp in range(MAX)]),
                    lambda w: f"{LB_CLASSES[value_of(w, 25, 7)]} {WB_CLASSES[value_of(w, 21, 4)]}")

    # Bidirectional class.
    bidi = per_code_point(pkg, "Bidi_Class", BIDI_CLASSES.index("L"), lambda n: BIDI_CLASSES.index(BIDI_NAMES[n]))
    bd = RangeTable("BidiClass", "Bidirectional class (bits 21-27)",
                    runs([b << 21 for b in bidi]), lambda w: BIDI_CLASSES[value_of(w, 21, 7)])

    # Wide: East Asian Width W or F as 5.1 gave it.
    wide = [0] * MAX
    for cp, value in ucd.width.items():
        if value in ("W", "F") and cp in assigned:
            wide[cp] = 1
    for first, last in EMOJI_WIDENED:
        for cp in range(first, last + 1):
            wide[cp] = 0
    for first, last in IDEOGRAPH_BLOCKS:
        for cp in range(first, last + 1):
            if cp not in assigned:
                wide[cp] = 1
    wd = RangeTable("Wide", "East Asian wide or full-width (bit 21)",
                    runs([w << 21 for w in wide]), lambda w: "wide" if w else "-")

    # Joining type; unlisted Mn, Me and Cf are transparent.
    joining = [None] * MAX
    for name in pkg.names("Joining_Type"):
        for cp in pkg.code_points("Joining_Type", name):
            joining[cp] = JOINING[name]
    for cp in range(MAX):
        if joining[cp] is None:
            joining[cp] = JOINING["Transparent"] if cat[cp] in ("Mn", "Me", "Cf") else 0
    jt = RangeTable("JoiningType", "Joining type (bits 21-27)",
                    runs([j << 21 for j in joining]), lambda w: JOINING_NAMES[value_of(w, 21, 7)])

    white = [0] * MAX
    for cp in pkg.code_points("Binary_Property", "White_Space"):
        white[cp] = 1
    ws = RangeTable("WhiteSpace", "White_Space (bit 21)", runs([w << 21 for w in white]),
                    lambda w: "white space" if w else "-")

    ignorable = [0] * MAX
    for cp in pkg.code_points("Binary_Property", "Default_Ignorable_Code_Point"):
        ignorable[cp] |= 1
    for cp in pkg.code_points("Binary_Property", "Variation_Selector"):
        ignorable[cp] |= 2
    ig = RangeTable("Ignorables", "Default-ignorable (bit 21) and variation selector (bit 22)",
                    runs([i << 21 for i in ignorable]),
                    lambda w: {0: "-", 1: "ignorable", 2: "selector", 3: "ignorable selector"}[w >> 21])

    # Case mapping.
    alternatives = []
    for condition, cp, which, seq in tables["casealt"]:
        target = [int(cp, 16)] if seq == "-" else [int(x, 16) for x in seq.split(",")]
        alternatives.append((int(condition), int(cp, 16), which, target))
    case = CaseTables(pkg, alternatives, assigned)
    type_names = ["same", "pairs, upper at even", "pairs, upper at odd", "title", "upper by delta", "lower by delta", "special", "none"]
    cs = RangeTable("CaseMap", "Case mapping type (bits 29-31) and argument (bits 21-28)", case.ranges,
                    lambda w: f"{type_names[value_of(w, 29, 3)]} {value_of(w, 21, 8)}")

    properties = []
    for t in [gc, gs, lw, bd, wd, jt, ws, ig]:
        t.emit(properties)
    files["Properties.inc"] = properties

    out = []
    cs.emit(out)
    out.append(f"// Differences of case types 4 (upper = cp - delta) and 5 (lower = cp + delta).")
    out.append(f"constexpr std::int32_t kCaseDelta[{len(case.deltas)}] = {{")
    for i, d in enumerate(case.deltas):
        out.append(f"    {d},  // {i}")
    out.append("};")
    out.append("")
    out.append("// Special case entries: bits 28-31 condition, 26-27 upper length, 24-25 title")
    out.append("// length, 22-23 lower length, 0-15 first unit in kCaseUnits. An entry with a")
    out.append("// condition is followed by the word used when the caller's mask shares it.")
    out.append(f"constexpr std::uint32_t kCaseSpecial[{len(case.special)}] = {{")
    for i, (w, cp, u, t, low) in enumerate(case.special):
        def show(s):
            return " ".join(f"{c:04X}" for c in s) or "same"
        out.append(f"    0x{w:08X},  // {i}: {cp:04X} upper {show(u)}; title {show(t)}; lower {show(low)}")
    out.append("};")
    out.append("")
    out.append(f"constexpr std::uint16_t kCaseUnits[{len(case.units)}] = {{")
    for i in range(0, len(case.units), 8):
        out.append("    " + " ".join(f"0x{u:04X}," for u in case.units[i:i + 8]))
    out.append("};")
    out.append("")
    files["Case.inc"] = out

    # Mirroring.
    pairs = pkg.mirror_pairs()
    list_a = sorted(cp for cp, m in pairs.items() if m == cp + 1)
    list_b = sorted(cp for cp, m in pairs.items() if m != cp + 1 and m != cp - 1)
    out = ["// Mirrored pairs of adjacent code points: the lower member of each pair."]
    out.append(f"constexpr std::uint16_t kMirrorAdjacent[{len(list_a)}] = {{")
    for i in range(0, len(list_a), 8):
        out.append("    " + " ".join(f"0x{c:04X}," for c in list_a[i:i + 8]))
    out.append("};")
    out.append("")
    out.append("// The other pairs, one word per direction: code point in bits 0-15, its mirror above.")
    out.append(f"constexpr std::uint32_t kMirrorOther[{len(list_b)}] = {{")
    for cp in list_b:
        out.append(f"    0x{pairs[cp] << 16 | cp:08X},  // {cp:04X} <-> {pairs[cp]:04X}")
    out.append("};")
    out.append("")
    files["Mirror.inc"] = out

    # Composition trie.
    trie, sequence_count = build_compose(ucd, assigned)
    out = [f"// Canonical composition trie ({sequence_count} sequences). Node: child count in bits"]
    out.append("// 16-31, composed character (0xFFFF none) in 0-15; child: code point in 16-31,")
    out.append("// bit 15 set for an inner node at word index bits 0-14, else the composed character.")
    out.append(f"constexpr std::uint32_t kComposeSequences = {sequence_count};")
    out.append(f"constexpr std::uint32_t kComposeTrie[{len(trie)}] = {{")
    for i in range(0, len(trie), 6):
        out.append("    " + " ".join(f"0x{w:08X}," for w in trie[i:i + 6]) + f"  // {i}")
    out.append("};")
    out.append("")
    files["Compose.inc"] = out

    # Line-break pairs: 27 rows of 7 bytes, four 2-bit entries a byte, first
    # column in the top bits.
    out = ["// Line-break pair table: row the class before, column the class after (OP..CB);"]
    out.append("// 0 no break, 1 break, 2 break after spaces only, 3 break without spaces only.")
    out.append("constexpr std::uint8_t kLinePairs[27][7] = {")
    for row in tables["linepairs"]:
        entries = [int(x) for x in row[1:]] + [0]
        packed = []
        for i in range(0, 28, 4):
            packed.append(entries[i] << 6 | entries[i + 1] << 4 | entries[i + 2] << 2 | entries[i + 3])
        out.append("    {" + ", ".join(f"0x{b:02X}" for b in packed) + f"}},  // {row[0]}")
    out.append("};")
    out.append("")
    files["LinePairs.inc"] = out

    # Word machine: a byte per entry; 0x80 ends before the character, 0x40
    # ends at the tentative boundary, 0x20 records the tentative boundary.
    out = ["// Word boundary machine: next state in bits 0-4; 0x20 records the tentative"]
    out.append("// boundary first; 0x80 ends the word before the character; 0x40 ends it at the")
    out.append("// tentative boundary. Columns are the word classes, state 13 the start.")
    out.append("constexpr std::uint8_t kWordStates[18][13] = {")
    for row in tables["wordstates"]:
        cells = []
        for cell in row[1:]:
            if cell == "B":
                cells.append(0x80)
            elif cell == "R":
                cells.append(0x40)
            elif cell.startswith("m"):
                cells.append(0x20 | int(cell[1:]))
            else:
                cells.append(int(cell))
        out.append("    {" + ", ".join(f"0x{c:02X}" for c in cells) + f"}},  // {row[0]}")
    out.append("};")
    out.append("")
    files["WordStates.inc"] = out

    # Locales.
    out = ["// Locale rows sorted by language then region; row 0 is the root."]
    rows = tables["locales"]
    out.append(f"constexpr std::uint32_t kLocaleCount = {len(rows)};")
    out.append(f"constexpr tykLocale kLocales[{len(rows)}] = {{")
    previous = None
    for row in rows:
        name, tag = row[0], row[1]
        flags = int(row[2]) if len(row) > 2 else 0
        language, _, region = ("" if name == "-" else name).partition("-")
        key = (language, region)
        if previous is not None and key <= previous:
            raise SystemExit(f"locale rows out of order at {name}")
        previous = key
        tag = (tag + "    ")[:4]
        value = 0
        for ch in tag:
            value = value << 8 | ord(ch)
        lang = ", ".join(f"'{c}'" for c in language) or "0"
        reg = ", ".join(f"'{c}'" for c in region) or "0"
        out.append(f"    {{{{{lang}}}, {{{reg}}}, {flags}, 0x{value:08X}}},  // {name} {tag!r}")
    out.append("};")
    out.append("")
    files["Locales.inc"] = out

    # Counts beside the designed ones.
    expected = {row[0]: row[1:] for row in tables["expected"]}
    produced = {
        "general-category": (gc.w1, gc.w2, gc.n), "grapheme-script": (gs.w1, gs.w2, gs.n),
        "line-word": (lw.w1, lw.w2, lw.n), "bidi": (bd.w1, bd.w2, bd.n), "wide": (wd.w1, wd.w2, wd.n),
        "joining": (jt.w1, jt.w2, jt.n), "white-space": (ws.w1, ws.w2, ws.n),
        "ignorables": (ig.w1, ig.w2, ig.n), "case": (cs.w1, cs.w2, cs.n),
        "mirror-pairs": (len(list_a), len(list_b)), "compose": (sequence_count,),
    }
    failures = []
    for name, got in produced.items():
        want = expected[name]
        exact = want and want[-1] == "exact"
        want = tuple(int(x) for x in want if x != "exact")
        mark = "same" if got == want else ("DIFFERS (must match)" if exact else "differs")
        report.append(f"{name:18} generated {str(got):22} designed {str(want):22} {mark}")
        if exact and got != want:
            failures.append(name)
    if len(rows) != 144:
        failures.append("locales")
    report.append(f"{'locales':18} generated {len(rows)} rows, designed 144")
    return files, report, failures


def header(pkg, ucd, name):
    tables_sha = hashlib.sha256(open(os.path.join(HERE, "tables.txt"), "rb").read()).hexdigest()
    return [
        f"// {name}: generated by tools/ucdgen/ucdgen.py; do not edit.",
        "// Unicode Character Database 5.1.0 data. Inputs (SHA-256):",
        f"//   npm @unicode/unicode-5.1.0 2.0.7 (npm pack tarball) {pkg.sha}",
        f"//   unicode-data UnicodeData.txt {ucd.sha['UnicodeData.txt']}",
        f"//   unicode-data EastAsianWidth.txt {ucd.sha['EastAsianWidth.txt']}",
        f"//   tools/ucdgen/tables.txt {tables_sha}",
        "",
    ]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package", default="")
    parser.add_argument("--ucd", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--skip-missing", action="store_true",
                        help="exit with status 77 (skipped) when an input is not installed")
    args = parser.parse_args(argv)
    if not args.package:
        args.package = os.path.expanduser(DEFAULT_PACKAGE)
    missing = [p for p in (args.package, os.path.join(args.ucd, "UnicodeData.txt"),
                           os.path.join(args.ucd, "EastAsianWidth.txt")) if not os.path.isfile(p)]
    if missing:
        print("ucdgen: inputs not installed: " + ", ".join(missing), file=sys.stderr)
        return 77 if args.skip_missing else 2
    pkg = Package(args.package)
    ucd = Ucd(args.ucd)
    tables = read_tables(os.path.join(HERE, "tables.txt"))
    files, report, failures = generate(pkg, ucd, tables)
    for line in report:
        print(line)
    if failures:
        print("ucdgen: counts that must match differ: " + ", ".join(failures), file=sys.stderr)
        return 1
    status = 0
    for name, lines in sorted(files.items()):
        text = "\n".join(header(pkg, ucd, name) + lines) + "\n"
        path = os.path.join(args.out, name)
        if args.check:
            try:
                with open(path, encoding="utf-8") as f:
                    same = f.read() == text
            except FileNotFoundError:
                same = False
            if not same:
                print(f"ucdgen: {path} differs from the generated table", file=sys.stderr)
                status = 1
        else:
            os.makedirs(args.out, exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
