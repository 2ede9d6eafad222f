#!/usr/bin/env python3
"""Writes the text services' fixture fonts and the shaping results they imply.

Every font is defined here: box-shaped outlines, our own family and glyph
names, features compiled from feature-file text by fontTools' feature
compiler, and fixed timestamps, so the output is the same byte for byte on
every run. Beside the fonts, expected.txt gives for a few texts the glyph ids
and positions that follow from each font's own definition (worked out here
from the same tables the features are written from, not by the code under
test).

  fontgen.py --out tests/text/services/fonts
             [--builtin text/services/fonts/tykBuiltinFont.inc] [--check [--skip-missing]]

--check writes into a temporary folder and compares with --out; it exits 1
on a difference and, with --skip-missing, 77 where fontTools is missing.
--builtin also writes (or checks) the built-in last-resort font, the bytes
the library compiles in.
"""

import argparse
import filecmp
import os
import sys
import tempfile

FIXED_TIME = 0x7C259D80  # seconds since 1904: a fixed date, not the build's
UPEM = 1000

# ---- Latin font: liga, kern, mark, mkmk and ligature carets ----

LATIN_CMAP = {0x20: "space", 0x61: "a", 0x63: "c", 0x65: "e", 0x66: "f", 0x69: "i", 0x6C: "l", 0x6F: "o",
              0x301: "acutecomb", 0x300: "gravecomb"}
LATIN_GLYPHS = [".notdef", "space", "a", "c", "e", "f", "i", "l", "o", "f_f", "f_i", "f_l", "f_f_i",
                "acutecomb", "gravecomb"]
LATIN_ADVANCES = {".notdef": 500, "space": 250, "a": 500, "c": 480, "e": 520, "f": 300, "i": 250, "l": 260,
                  "o": 540, "f_f": 580, "f_i": 540, "f_l": 550, "f_f_i": 820, "acutecomb": 0, "gravecomb": 0}
LATIN_MARKS = ["acutecomb", "gravecomb"]
# Components in the order they are tried at one position (longest first).
LATIN_LIGATURES = [(("f", "f", "i"), "f_f_i"), (("f", "f"), "f_f"), (("f", "i"), "f_i"), (("f", "l"), "f_l")]
LATIN_CARETS = {"f_f_i": [280, 560], "f_f": [290], "f_i": [300], "f_l": [300]}
LATIN_KERN = {("o", "f_f_i"): -30, ("f_f_i", "c"): -20, ("o", "f_f"): -25, ("c", "e"): -10}
LATIN_TOP_ANCHORS = {"a": (250, 600), "c": (240, 600), "e": (260, 600), "o": (270, 620), "i": (125, 700),
                     "l": (130, 800)}
LATIN_MARK_ANCHOR = {"acutecomb": (100, 500), "gravecomb": (110, 500)}
LATIN_MKMK_ANCHOR = {"acutecomb": (100, 800), "gravecomb": (110, 780)}


def latin_features():
    lines = ["languagesystem DFLT dflt;", "languagesystem latn dflt;", ""]
    lines.append("feature liga {")
    for components, ligature in LATIN_LIGATURES:
        lines.append("    sub %s by %s;" % (" ".join(components), ligature))
    lines.append("} liga;")
    lines.append("feature kern {")
    for (left, right), value in sorted(LATIN_KERN.items()):
        lines.append("    pos %s %s %d;" % (left, right, value))
    lines.append("} kern;")
    for mark in LATIN_MARKS:
        lines.append("markClass %s <anchor %d %d> @TOP;" % ((mark,) + LATIN_MARK_ANCHOR[mark]))
    lines.append("feature mark {")
    for base, (x, y) in sorted(LATIN_TOP_ANCHORS.items()):
        lines.append("    pos base %s <anchor %d %d> mark @TOP;" % (base, x, y))
    lines.append("} mark;")
    lines.append("feature mkmk {")
    for mark in LATIN_MARKS:
        lines.append("    pos mark %s <anchor %d %d> mark @TOP;" % ((mark,) + LATIN_MKMK_ANCHOR[mark]))
    lines.append("} mkmk;")
    lines.append("table GDEF {")
    bases = [g for g in LATIN_GLYPHS[1:] if g not in LATIN_MARKS and "_" not in g]
    ligatures = [lig for _, lig in LATIN_LIGATURES]
    lines.append("    GlyphClassDef [%s], [%s], [%s], ;" % (" ".join(bases), " ".join(ligatures), " ".join(LATIN_MARKS)))
    for ligature, carets in sorted(LATIN_CARETS.items()):
        lines.append("    LigatureCaretByPos %s %s;" % (ligature, " ".join(str(c) for c in carets)))
    lines.append("} GDEF;")
    return "\n".join(lines) + "\n"


def latin_shape(text):
    """Glyphs (name, advance, x placement, y placement) of text under liga, kern, mark, mkmk."""
    names = [LATIN_CMAP[ord(ch)] for ch in text]
    # liga: longest ligature at each position; a mark between breaks it.
    glyphs = []
    i = 0
    while i < len(names):
        for components, ligature in LATIN_LIGATURES:
            if tuple(names[i:i + len(components)]) == components:
                glyphs.append(ligature)
                i += len(components)
                break
        else:
            glyphs.append(names[i])
            i += 1
    out = [[g, LATIN_ADVANCES[g], 0, 0] for g in glyphs]
    # kern: adjacent pairs, the value goes on the first glyph's advance.
    for k in range(len(out) - 1):
        out[k][1] += LATIN_KERN.get((out[k][0], out[k + 1][0]), 0)
    # mark: a mark directly after a base hangs on its top anchor; mkmk: a
    # mark after an attached mark hangs on that mark's mark anchor. Marks
    # advance 0, so the placement steps back over the base's advance.
    for k in range(1, len(out)):
        name = out[k][0]
        if name not in LATIN_MARKS:
            continue
        prev = out[k - 1]
        mx, my = LATIN_MARK_ANCHOR[name]
        if prev[0] in LATIN_TOP_ANCHORS:
            bx, by = LATIN_TOP_ANCHORS[prev[0]]
            out[k][2] = bx - mx - prev[1]
            out[k][3] = by - my
        elif prev[0] in LATIN_MARKS:
            bx, by = LATIN_MKMK_ANCHOR[prev[0]]
            out[k][2] = bx - mx + prev[2]
            out[k][3] = by - my + prev[3]
    return out


LATIN_TEXTS = ["office", "of office", "effi", "flo", "ae\u0301", "o\u0301\u0300", "a\u0300i\u0301l\u0301"]

# ---- joining-script font: init, medi, fina, isol, rlig, curs ----

# code point: (glyph base name, joining type) -- D joins both sides, R only
# to the right (the earlier letter), T is transparent (a mark).
JOIN_LETTERS = {0x628: ("beh", "D"), 0x62C: ("jeem", "D"), 0x627: ("alef", "R"), 0x644: ("lam", "D"),
                0x64E: ("fatha", "T"), 0x20: ("space", "U")}
JOIN_FORMS = {"D": ["isol", "init", "medi", "fina"], "R": ["isol", "fina"]}
JOIN_GLYPHS = [".notdef", "space", "fatha"]
for _code, (_name, _kind) in sorted(JOIN_LETTERS.items()):
    if _kind in JOIN_FORMS:
        JOIN_GLYPHS += [_name] + ["%s.%s" % (_name, form) for form in JOIN_FORMS[_kind]]
JOIN_GLYPHS += ["lam_alef.isol", "lam_alef.fina"]
JOIN_ADVANCES = {g: 500 + 20 * i for i, g in enumerate(JOIN_GLYPHS)}
JOIN_ADVANCES.update({".notdef": 500, "space": 260, "fatha": 0})
# rlig: lam (initial or medial) followed by final alef becomes one glyph.
JOIN_RLIG = {("lam.init", "alef.fina"): "lam_alef.isol", ("lam.medi", "alef.fina"): "lam_alef.fina"}


def join_cursive(glyph):
    """(entry, exit) anchors of a glyph, None where it has none. Right to
    left: a glyph enters on its right and leaves on its left."""
    base, _, form = glyph.partition(".")
    if base not in ("beh", "jeem", "lam") or form == "isol":
        return None, None
    advance = JOIN_ADVANCES[glyph]
    entry = (advance - 40, 90) if form in ("medi", "fina") else None
    exit_ = (30, 60 if base == "jeem" else 90) if form in ("init", "medi") else None
    return entry, exit_


def join_features():
    lines = ["languagesystem DFLT dflt;", "languagesystem arab dflt;", ""]
    for form in ("isol", "init", "medi", "fina"):
        subs = [(n, "%s.%s" % (n, form)) for n, kind in JOIN_LETTERS.values()
                if kind in JOIN_FORMS and form in JOIN_FORMS[kind]]
        lines.append("feature %s {" % form)
        lines += ["    sub %s by %s;" % (a, b) for a, b in sorted(subs)]
        lines.append("} %s;" % form)
    lines.append("feature rlig {")
    lines.append("    lookupflag IgnoreMarks;")
    lines += ["    sub %s %s by %s;" % (a, b, c) for (a, b), c in sorted(JOIN_RLIG.items())]
    lines.append("} rlig;")
    lines.append("feature curs {")
    lines.append("    lookupflag IgnoreMarks;")
    for glyph in JOIN_GLYPHS:
        entry, exit_ = join_cursive(glyph)
        if entry or exit_:
            fmt = lambda a: "<anchor %d %d>" % a if a else "<anchor NULL>"
            lines.append("    pos cursive %s %s %s;" % (glyph, fmt(entry), fmt(exit_)))
    lines.append("} curs;")
    lines.append("table GDEF {")
    bases = [g for g in JOIN_GLYPHS[1:] if g != "fatha" and not g.startswith("lam_alef")]
    # the nominal glyphs the character map names are always replaced by a form
    lines.append("    GlyphClassDef [%s], [lam_alef.isol lam_alef.fina], [fatha], ;" % " ".join(bases))
    lines.append("} GDEF;")
    return "\n".join(lines) + "\n"


def join_shape(text):
    """Glyph names and advances of text in logical order, and the run's width."""
    codes = [ord(ch) for ch in text]
    kinds = [JOIN_LETTERS[c][1] for c in codes]
    forms = []
    for i, c in enumerate(codes):
        kind = kinds[i]
        if kind not in JOIN_FORMS:
            forms.append(JOIN_LETTERS[c][0])
            continue
        prev = next((kinds[j] for j in range(i - 1, -1, -1) if kinds[j] != "T"), None)
        nxt = next((kinds[j] for j in range(i + 1, len(codes)) if kinds[j] != "T"), None)
        joins_before = prev == "D"
        joins_after = kind == "D" and nxt in ("D", "R")
        form = {(False, False): "isol", (False, True): "init", (True, True): "medi", (True, False): "fina"}
        forms.append("%s.%s" % (JOIN_LETTERS[c][0], form[(joins_before, joins_after)]))
    glyphs = []
    i = 0
    while i < len(forms):
        # rlig skips marks; none of the texts puts one inside the pair.
        if i + 1 < len(forms) and (forms[i], forms[i + 1]) in JOIN_RLIG:
            glyphs.append(JOIN_RLIG[(forms[i], forms[i + 1])])
            i += 2
        else:
            glyphs.append(forms[i])
            i += 1
    # curs: right to left, each glyph's origin lies left of the one before
    # it by its advance, or, where the earlier glyph's exit meets its entry,
    # by entry.x - exit.x (the two points coincide). The run's width is the
    # first glyph's advance plus those steps; the zero-advance mark is skipped.
    bases = [g for g in glyphs if g != "fatha"]
    width = JOIN_ADVANCES[bases[0]]
    for k in range(1, len(bases)):
        exit_ = join_cursive(bases[k - 1])[1]
        entry = join_cursive(bases[k])[0]
        width += entry[0] - exit_[0] if exit_ and entry else JOIN_ADVANCES[bases[k]]
    return glyphs, width


JOIN_TEXTS = ["\u0628\u0628\u0627", "\u0628\u062C\u0628", "\u0644\u0627", "\u0628\u0644\u0627",
              "\u0628\u064E\u0628\u0627 \u0628", "\u062C"]


# ---- Indic-style font: the Devanagari feature set, once under each script tag ----

INDIC_CMAP = {0x915: "ka", 0x924: "ta", 0x930: "ra", 0x937: "ssa", 0x93C: "nukta", 0x94D: "virama",
              0x93F: "iMatra", 0x902: "anusvara", 0x941: "uMatra"}
INDIC_GLYPHS = [".notdef", "ka", "ta", "ra", "ssa", "nukta", "virama", "iMatra", "anusvara", "uMatra",
                "ka_nukta", "k_ssa", "reph", "ka_half", "ka_ta"]
INDIC_MARKS = ["nukta", "virama", "anusvara", "uMatra", "reph"]
INDIC_ADVANCES = {g: (0 if g in INDIC_MARKS else 560 + 20 * i) for i, g in enumerate(INDIC_GLYPHS)}
INDIC_ADVANCES[".notdef"] = 500
# Substitutions in the order the features run: each (feature, components, result).
INDIC_RULES = [("nukt", ("ka", "nukta"), "ka_nukta"), ("akhn", ("ka", "virama", "ssa"), "k_ssa"),
               ("rphf", ("ra", "virama"), "reph"), ("half", ("ka", "virama"), "ka_half"),
               ("pres", ("ka_half", "ta"), "ka_ta")]
INDIC_BASES = ["ka", "ta", "ra", "ssa", "ka_nukta", "k_ssa", "ka_ta"]
INDIC_TOP = {g: (INDIC_ADVANCES[g] // 2, 700) for g in INDIC_BASES}
INDIC_BOTTOM = {g: (INDIC_ADVANCES[g] // 2 - 20, -10) for g in INDIC_BASES}
INDIC_MARK_ANCHORS = {"anusvara": ("TOP", (60, 650)), "uMatra": ("BOTTOM", (40, 0))}
INDIC_TEXTS = ["\u0915\u093C", "\u0915\u094D\u0937", "\u0930\u094D\u0915", "\u0915\u093F",
               "\u0915\u094D\u0924", "\u0915\u0902", "\u0924\u0941"]


def indic_features(script):
    lines = ["languagesystem DFLT dflt;", "languagesystem %s dflt;" % script, ""]
    for feature, components, result in INDIC_RULES:
        lines += ["feature %s {" % feature, "    script %s;" % script,
                  "    sub %s by %s;" % (" ".join(components), result), "} %s;" % feature]
    for name, (anchor_class, (x, y)) in sorted(INDIC_MARK_ANCHORS.items()):
        lines.append("markClass %s <anchor %d %d> @%s;" % (name, x, y, anchor_class))
    for feature, table, anchor_class in (("abvm", INDIC_TOP, "TOP"), ("blwm", INDIC_BOTTOM, "BOTTOM")):
        lines += ["feature %s {" % feature, "    script %s;" % script]
        lines += ["    pos base %s <anchor %d %d> mark @%s;" % (g, x, y, anchor_class) for g, (x, y) in sorted(table.items())]
        lines.append("} %s;" % feature)
    lines.append("table GDEF {")
    lines.append("    GlyphClassDef [%s], [k_ssa ka_ta], [%s], ;" % (
        " ".join(g for g in INDIC_GLYPHS[1:] if g not in INDIC_MARKS and g not in ("k_ssa", "ka_ta")),
        " ".join(INDIC_MARKS)))
    lines.append("} GDEF;")
    return "\n".join(lines) + "\n"


def indic_shape(text):
    """One syllable: the substitutions in feature order, the reph moved
    behind the base, the pre-base vowel sign moved before it, then the
    marks hung on their anchors. (name, advance, x placement, y placement)."""
    glyphs = [INDIC_CMAP[ord(ch)] for ch in text]
    for _, components, result in INDIC_RULES:
        out, i = [], 0
        while i < len(glyphs):
            if tuple(glyphs[i:i + len(components)]) == components:
                out.append(result)
                i += len(components)
            else:
                out.append(glyphs[i])
                i += 1
        glyphs = out
    if glyphs[0] == "reph":
        last_base = max(k for k, g in enumerate(glyphs) if g in INDIC_BASES)
        glyphs = glyphs[1:last_base + 1] + ["reph"] + glyphs[last_base + 1:]
    if "iMatra" in glyphs:
        glyphs.remove("iMatra")
        glyphs.insert(0, "iMatra")
    out = [[g, INDIC_ADVANCES[g], 0, 0] for g in glyphs]
    for k in range(1, len(out)):
        if out[k][0] in INDIC_MARK_ANCHORS and out[k - 1][0] in INDIC_BASES:
            anchor_class, (mx, my) = INDIC_MARK_ANCHORS[out[k][0]]
            bx, by = (INDIC_TOP if anchor_class == "TOP" else INDIC_BOTTOM)[out[k - 1][0]]
            out[k][2] = bx - mx - out[k - 1][1]
            out[k][3] = by - my
    return out


# ---- Thai fonts: consonants, vowel signs, tone marks and U+0E33, one font
# with GSUB (ccmp, mark, mkmk) and one without, which the shaper serves with
# the private-use fallback forms its cmap carries ----

THAI_CMAP = {0x0E01: "ko", 0x0E1B: "poPla", 0x0E0D: "yoYing", 0x0E10: "thoThan", 0x0E32: "saraAa",
             0x0E33: "saraAm", 0x0E34: "saraI", 0x0E38: "saraU", 0x0E48: "maiEk", 0x0E49: "maiTho",
             0x0E4D: "nikhahit", 0x0E0E: "doChada", 0x0E24: "ru"}
# Consonants by what their shape clashes with: a tall ascender (marks above
# move left), a removable descender (removed before a vowel below) or a
# descender that stays (a vowel below moves down under it).
THAI_ASCENDER = ["poPla"]
THAI_DESCENDER = {"yoYing": "yoYing.nodesc", "thoThan": "thoThan.nodesc"}
THAI_BOTTOM = ["doChada", "ru"]
THAI_TONES = ["maiEk", "maiTho"]
THAI_ABOVE = ["saraI", "nikhahit"]
THAI_BELOW = ["saraU"]
# The private-use code points of the fallback forms: lowered tone marks,
# tone marks and above vowels moved left, consonants without descender.
THAI_FALLBACK_CMAP = {0xF700: "thoThan.nodesc", 0xF70F: "yoYing.nodesc", 0xF70A: "maiEk.low",
                      0xF70B: "maiTho.low", 0xF705: "maiEk.lowleft", 0xF706: "maiTho.lowleft",
                      0xF713: "maiEk.left", 0xF714: "maiTho.left", 0xF701: "saraI.left", 0xF711: "nikhahit.left",
                      0xF718: "saraU.low"}
THAI_BASE_GLYPHS = [".notdef", "ko", "poPla", "yoYing", "thoThan", "saraAa", "saraAm", "saraI", "saraU", "maiEk",
                    "maiTho", "nikhahit"]
# Glyphs added later go last, so the ids of the earlier ones stay.
THAI_LATER_GLYPHS = ["doChada", "ru"]
THAI_LATER_FALLBACK = [0xF718]
THAI_GSUB_GLYPHS = THAI_BASE_GLYPHS + ["nikhahit_maiTho"] + THAI_LATER_GLYPHS
THAI_PLAIN_GLYPHS = (THAI_BASE_GLYPHS + [THAI_FALLBACK_CMAP[c] for c in sorted(THAI_FALLBACK_CMAP)
                                         if c not in THAI_LATER_FALLBACK] +
                     THAI_LATER_GLYPHS + [THAI_FALLBACK_CMAP[c] for c in THAI_LATER_FALLBACK])
THAI_ADVANCES = {g: (0 if g.split(".")[0].split("_")[0] in THAI_TONES + THAI_ABOVE + THAI_BELOW else 600 + 10 * i)
                 for i, g in enumerate(THAI_PLAIN_GLYPHS + ["nikhahit_maiTho"])}
THAI_ADVANCES[".notdef"] = 500
THAI_MARKS_GSUB = THAI_TONES + THAI_ABOVE + THAI_BELOW + ["nikhahit_maiTho"]
THAI_MARKS_PLAIN = [g for g in THAI_PLAIN_GLYPHS if THAI_ADVANCES[g] == 0]
THAI_CONSONANTS = ["ko", "poPla", "yoYing", "thoThan", "doChada", "ru"]
# Mark anchors: above vowels and tone marks on a consonant's top, vowels
# below on its foot; a tone mark over an above vowel stacks on the vowel.
THAI_BASE_ANCHORS = {g: {"ABOVE": (THAI_ADVANCES[g] // 2 + 10 * k, 620), "TONE": (THAI_ADVANCES[g] - 120, 700),
                         "BELOW": (THAI_ADVANCES[g] // 2, -20)} for k, g in enumerate(THAI_CONSONANTS)}
THAI_MARK_ANCHORS = {"saraI": ("ABOVE", (80, 600)), "nikhahit": ("ABOVE", (60, 600)),
                     "nikhahit_maiTho": ("ABOVE", (70, 600)), "maiEk": ("TONE", (40, 650)),
                     "maiTho": ("TONE", (50, 640)), "saraU": ("BELOW", (30, 0))}
THAI_MKMK_ANCHORS = {"saraI": (90, 820), "nikhahit": (70, 800)}
THAI_CCMP = {("nikhahit", "maiTho"): "nikhahit_maiTho"}
THAI_KERN = {("ko", "saraAa"): -15}
THAI_TEXTS = ["\u0E01\u0E32", "\u0E01\u0E48", "\u0E1B\u0E48", "\u0E1B\u0E34\u0E48", "\u0E0D\u0E38",
              "\u0E10\u0E38\u0E48", "\u0E01\u0E48\u0E33", "\u0E01\u0E49\u0E33", "\u0E1B\u0E49\u0E33",
              # consonants whose descender stays: the vowel below comes down
              "\u0E0E\u0E38", "\u0E0E\u0E38\u0E48", "\u0E24\u0E38", "\u0E01\u0E0E\u0E38\u0E0D\u0E38"]


def thai_features(gsub, script="thai"):
    lines = ["languagesystem DFLT dflt;", "languagesystem %s dflt;" % script, ""]
    lines.append("feature kern {")
    lines += ["    pos %s %s %d;" % (a, b, v) for (a, b), v in sorted(THAI_KERN.items())]
    lines.append("} kern;")
    marks = THAI_MARKS_GSUB if gsub else THAI_MARKS_PLAIN
    if gsub:
        lines.append("feature ccmp {")
        lines += ["    sub %s by %s;" % (" ".join(c), r) for c, r in sorted(THAI_CCMP.items())]
        lines.append("} ccmp;")
        for name, (anchor_class, (x, y)) in sorted(THAI_MARK_ANCHORS.items()):
            lines.append("markClass %s <anchor %d %d> @%s;" % (name, x, y, anchor_class))
        lines.append("feature mark {")
        for base, anchors in sorted(THAI_BASE_ANCHORS.items()):
            lines.append("    pos base %s %s;" % (base, " ".join(
                "<anchor %d %d> mark @%s" % (x, y, c) for c, (x, y) in sorted(anchors.items()))))
        lines.append("} mark;")
        lines.append("feature mkmk {")
        lines += ["    pos mark %s <anchor %d %d> mark @TONE;" % (m, x, y) for m, (x, y) in sorted(THAI_MKMK_ANCHORS.items())]
        lines.append("} mkmk;")
    glyphs = THAI_GSUB_GLYPHS if gsub else THAI_PLAIN_GLYPHS
    lines.append("table GDEF {")
    lines.append("    GlyphClassDef [%s], , [%s], ;" % (" ".join(g for g in glyphs[1:] if g not in marks),
                                                       " ".join(marks)))
    lines.append("} GDEF;")
    return "\n".join(lines) + "\n"


def thai_decompose(names):
    """U+0E33 becomes nikhahit and sara aa; the nikhahit goes before the
    tone marks written ahead of it, where it sits on the consonant."""
    out = []
    for name in names:
        if name != "saraAm":
            out.append(name)
            continue
        k = len(out)
        while k > 0 and out[k - 1] in THAI_TONES:
            k -= 1
        out[k:k] = ["nikhahit"]
        out.append("saraAa")
    return out


def thai_fallback(names):
    """The private-use forms a font without GSUB carries: below a vowel a
    consonant loses its descender; on a tall consonant marks above move left
    (a lone tone mark also down); elsewhere a tone mark without a vowel
    above comes down."""
    out = list(names)
    base, above = None, False
    for k, name in enumerate(out):
        if name in THAI_CONSONANTS or name == "saraAa":
            base, above = k, False
        elif name in THAI_BELOW and base is not None and out[base] in THAI_DESCENDER:
            out[base] = THAI_DESCENDER[out[base]]
        elif name in THAI_BELOW and base is not None and out[base] in THAI_BOTTOM:
            out[k] = name + ".low"
        elif name in THAI_ABOVE:
            if base is not None and out[base] in THAI_ASCENDER:
                out[k] = name + ".left"
            above = True
        elif name in THAI_TONES and base is not None:
            if out[base] in THAI_ASCENDER:
                out[k] = name + (".left" if above else ".lowleft")
            elif not above:
                out[k] = name + ".low"
    return out


def thai_shape(text, gsub, cmap=THAI_CMAP):
    """Thai text, or Lao text with cmap=LAO_CMAP: Lao letters share the Thai
    glyphs, are decomposed alike and never take the fallback forms."""
    names = thai_decompose([cmap[ord(ch)] for ch in text])
    if gsub:
        glyphs, i = [], 0
        while i < len(names):
            pair = tuple(names[i:i + 2])
            if pair in THAI_CCMP:
                glyphs.append(THAI_CCMP[pair])
                i += 2
            else:
                glyphs.append(names[i])
                i += 1
    else:
        glyphs = thai_fallback(names) if cmap is THAI_CMAP else names
    out = [[g, THAI_ADVANCES[g], 0, 0] for g in glyphs]
    for k in range(len(out) - 1):
        out[k][1] += THAI_KERN.get((out[k][0], out[k + 1][0]), 0)
    if not gsub:
        return out
    # mark: each mark hangs on the last consonant by its class's anchor
    # (marks advance 0, so the step back is the consonant's advance); mkmk:
    # a tone mark right after an above vowel stacks on that vowel instead.
    base = None
    for k, (name, _, _, _) in enumerate(out):
        if name not in THAI_MARK_ANCHORS:
            base = k if name in THAI_BASE_ANCHORS else None
            continue
        anchor_class, (mx, my) = THAI_MARK_ANCHORS[name]
        prev = out[k - 1] if k else None
        if anchor_class == "TONE" and prev and prev[0] in THAI_MKMK_ANCHORS:
            bx, by = THAI_MKMK_ANCHORS[prev[0]]
            out[k][2], out[k][3] = bx - mx + prev[2], by - my + prev[3]
        elif base is not None:
            bx, by = THAI_BASE_ANCHORS[out[base][0]][anchor_class]
            out[k][2], out[k][3] = bx - mx - out[base][1], by - my
    return out


# ---- Lao fonts: the Thai glyphs under the Lao letters that match them (KO,
# PO, NYO, the vowel signs, tone marks, U+0EB3 and its niggahita), with
# GSUB under the "lao " script tag, and without GSUB but with the Thai
# private-use forms in the cmap, which Lao text never takes ----

LAO_CMAP = {0x0E81: "ko", 0x0E9B: "poPla", 0x0E8D: "yoYing", 0x0EB2: "saraAa", 0x0EB3: "saraAm", 0x0EB4: "saraI",
            0x0EB8: "saraU", 0x0EC8: "maiEk", 0x0EC9: "maiTho", 0x0ECD: "nikhahit"}
LAO_TEXTS = ["\u0E81\u0EB2", "\u0E81\u0EC8", "\u0E9B\u0EC8", "\u0E9B\u0EB4\u0EC8", "\u0E8D\u0EB8",
             "\u0E81\u0EC8\u0EB3", "\u0E81\u0EC9\u0EB3", "\u0E9B\u0EC9\u0EB3"]


# The Thai and Lao fonts: file, family, glyph order, GSUB or not, letters,
# script tag.
THAI_LAO_FONTS = [
    ("fixture-thai.ttf", "Zinth Fixture Thai", THAI_GSUB_GLYPHS, True, THAI_CMAP, "thai"),
    ("fixture-thai-nogsub.ttf", "Zinth Fixture Thai Plain", THAI_PLAIN_GLYPHS, False, THAI_CMAP, "thai"),
    ("fixture-lao.ttf", "Zinth Fixture Lao", THAI_GSUB_GLYPHS, True, LAO_CMAP, "lao "),
    ("fixture-lao-nogsub.ttf", "Zinth Fixture Lao Plain", THAI_PLAIN_GLYPHS, False, LAO_CMAP, "lao "),
]


# ---- CJK font: a few ideographs, kana and CJK punctuation as full-width
# boxes, with vertical metrics and the vertical punctuation forms (vert) ----

CJK_CMAP = {0x4E00: "ideoOne", 0x5B57: "ideoLetter", 0x6587: "ideoWriting", 0x3042: "hiraA", 0x3044: "hiraI",
            0x30A2: "kataA", 0x3001: "ideoComma", 0x3002: "ideoStop", 0x300C: "cornerOpen", 0x300D: "cornerClose"}
CJK_VERT = {"ideoComma": "ideoComma.vert", "ideoStop": "ideoStop.vert", "cornerOpen": "cornerOpen.vert",
            "cornerClose": "cornerClose.vert"}
CJK_GLYPHS = [".notdef"] + [CJK_CMAP[c] for c in sorted(CJK_CMAP)] + [CJK_VERT[g] for g in sorted(CJK_VERT)]
CJK_ADVANCES = {g: 1000 for g in CJK_GLYPHS}
# Advance heights: full em for ideographs and punctuation, kana a little
# shorter, so a horizontal advance read where a vertical one belongs shows.
CJK_HEIGHTS = {g: (920 if g.startswith(("hira", "kata")) else 1000) for g in CJK_GLYPHS}
CJK_TEXTS = ["\u4E00\u5B57\u3001\u6587\u3002", "\u300C\u3042\u3044\u30A2\u300D"]


def cjk_features():
    lines = ["languagesystem DFLT dflt;", "languagesystem hani dflt;", "languagesystem kana dflt;", ""]
    lines.append("feature vert {")
    lines += ["    sub %s by %s;" % (g, v) for g, v in sorted(CJK_VERT.items())]
    lines.append("} vert;")
    return "\n".join(lines) + "\n"


def cjk_shape(text, vertical):
    """(name, advance): full-width boxes across; down the page the vertical
    punctuation forms and the advance heights."""
    names = [CJK_CMAP[ord(ch)] for ch in text]
    if not vertical:
        return [(g, CJK_ADVANCES[g]) for g in names]
    names = [CJK_VERT.get(g, g) for g in names]
    return [(g, CJK_HEIGHTS[g]) for g in names]


def box_glyph(pen_cls, advance, mark=False):
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    pen = TTGlyphPen(None)
    if advance == 0 and not mark:
        return pen.glyph()
    left, right = (50, advance - 50) if advance else (-150, -50)
    bottom, top = (650, 750) if mark else (0, 600)
    pen.moveTo((left, bottom))
    pen.lineTo((left, top))
    pen.lineTo((right, top))
    pen.lineTo((right, bottom))
    pen.closePath()
    return pen.glyph()


def box_charstring(advance, mark):
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    pen = T2CharStringPen(advance, None)
    left, right = (50, advance - 50) if advance else (-150, -50)
    bottom, top = (650, 750) if mark else (0, 600)
    pen.moveTo((left, bottom))
    pen.lineTo((left, top))
    pen.lineTo((right, top))
    pen.lineTo((right, bottom))
    pen.closePath()
    return pen.getCharString(), left


def build_font(family, glyphs, advances, cmap, features, marks=(), cff=False, heights=None):
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    from fontTools.fontBuilder import FontBuilder
    fb = FontBuilder(UPEM, isTTF=not cff)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap(cmap)
    metrics = {}
    if cff:
        charstrings = {}
        for g in glyphs:
            charstrings[g], left = box_charstring(advances[g], g in marks)
            metrics[g] = (advances[g], left)
        fb.setupCFF(family.replace(" ", "") + "-Regular", {"FullName": family + " Regular"}, charstrings, {})
    else:
        fb.setupGlyf({g: box_glyph(None, advances[g], g in marks) for g in glyphs})
        for g in glyphs:
            glyph = fb.font["glyf"][g]
            glyph.recalcBounds(fb.font["glyf"])
            metrics[g] = (advances[g], getattr(glyph, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    if heights:
        # Boxes reach 600 units up: the vertical origin sits 100 above
        # them, 700 above the baseline.
        fb.setupVerticalMetrics({g: (heights[g], 100) for g in glyphs})
        fb.setupVerticalHeader(ascent=500, descent=-500)
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "uniqueFontIdentifier": family + " Regular",
                       "fullName": family + " Regular", "psName": family.replace(" ", "") + "-Regular",
                       "version": "Version 1.000"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.setupHead(unitsPerEm=UPEM, created=FIXED_TIME, modified=FIXED_TIME)
    addOpenTypeFeaturesFromString(fb.font, features)
    fb.font.recalcTimestamp = False
    return fb.font


# ---- the built-in last-resort font: CFF-flavoured, one glyph (glyph 0, a
# box), no character of its own; the library compiles its bytes in ----

BUILTIN_ADVANCE = 600
BUILTIN_BOX = (100, 0, 500, 700)  # xMin, yMin, xMax, yMax


def builtin_font():
    """The smallest sfnt the font layer opens: CFF, cmap, head, hhea, hmtx,
    maxp and post. Its (3,1) format 4 cmap holds only the closing segment,
    so every character falls to glyph 0."""
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
    fb = FontBuilder(UPEM, isTTF=False)
    fb.setupGlyphOrder([".notdef"])
    x0, y0, x1, y1 = BUILTIN_BOX
    pen = T2CharStringPen(BUILTIN_ADVANCE, None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    fb.setupCFF("ZinthBox", {}, {".notdef": pen.getCharString()}, {})
    fb.setupHorizontalMetrics({".notdef": (BUILTIN_ADVANCE, x0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupCharacterMap({})
    subtable = CmapSubtable.newSubtable(4)
    subtable.platformID, subtable.platEncID, subtable.language, subtable.cmap = 3, 1, 0, {}
    fb.font["cmap"].tables = [subtable]
    fb.setupPost(keepGlyphNames=False, underlinePosition=-100, underlineThickness=50)
    fb.setupHead(unitsPerEm=UPEM, created=FIXED_TIME, modified=FIXED_TIME, lowestRecPPEM=8)
    fb.setupMaxp()
    fb.font.recalcTimestamp = False
    return fb.font


def write_builtin(path):
    """The built-in font as a C++ array initialiser, sixteen bytes a line."""
    import io
    data = io.BytesIO()
    builtin_font().save(data)
    raw = data.getvalue()
    lines = ["// The built-in last-resort font (%d bytes), written by tools/fontgen/fontgen.py" % len(raw),
             "// --builtin: a CFF-flavoured sfnt whose only glyph, glyph 0, is a box. Do not edit."]
    for at in range(0, len(raw), 16):
        lines.append(" ".join("0x%02X," % b for b in raw[at:at + 16]))
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def gid(glyphs, name):
    return glyphs.index(name)


def write_all(out):
    os.makedirs(out, exist_ok=True)
    latin = build_font("Zinth Fixture Latin", LATIN_GLYPHS, LATIN_ADVANCES,
                       {c: LATIN_CMAP[c] for c in LATIN_CMAP}, latin_features(), LATIN_MARKS)
    latin.save(os.path.join(out, "fixture-latin.ttf"))
    joining = build_font("Zinth Fixture Joining", JOIN_GLYPHS, JOIN_ADVANCES,
                         {c: n for c, (n, _) in JOIN_LETTERS.items()}, join_features(), ["fatha"])
    joining.save(os.path.join(out, "fixture-joining.ttf"))

    build_font("Zinth Fixture Latin CFF", LATIN_GLYPHS, LATIN_ADVANCES, LATIN_CMAP, latin_features(), LATIN_MARKS,
               cff=True).save(os.path.join(out, "fixture-latin-cff.otf"))
    from fontTools.ttLib.ttCollection import TTCollection
    pair = TTCollection()
    pair.fonts = [build_font("Zinth Fixture Pair Latin", LATIN_GLYPHS, LATIN_ADVANCES, LATIN_CMAP, latin_features(),
                             LATIN_MARKS),
                  build_font("Zinth Fixture Pair Joining", JOIN_GLYPHS, JOIN_ADVANCES,
                             {c: n for c, (n, _) in JOIN_LETTERS.items()}, join_features(), ["fatha"])]
    pair.save(os.path.join(out, "fixture-pair.ttc"))
    for script in ("dev2", "deva"):
        indic = build_font("Zinth Fixture Indic " + script.capitalize(), INDIC_GLYPHS, INDIC_ADVANCES, INDIC_CMAP,
                           indic_features(script), INDIC_MARKS)
        indic.save(os.path.join(out, "fixture-indic-%s.ttf" % script))

    for name, family, glyphs, gsub, letters, script in THAI_LAO_FONTS:
        cmap = dict(letters)
        if not gsub:
            cmap.update(THAI_FALLBACK_CMAP)
        build_font(family, glyphs, THAI_ADVANCES, cmap, thai_features(gsub, script),
                   THAI_MARKS_GSUB if gsub else THAI_MARKS_PLAIN).save(os.path.join(out, name))

    build_font("Zinth Fixture CJK", CJK_GLYPHS, CJK_ADVANCES, CJK_CMAP, cjk_features(),
               heights=CJK_HEIGHTS).save(os.path.join(out, "fixture-cjk.ttf"))

    lines = ["# Shaping results implied by the fixture fonts' definitions (tools/fontgen/fontgen.py).",
             "# ltr <font> <script> <code points> | <glyph id>:<advance>:<x placement>:<y placement> ...",
             "# face <collection> <font index> <code point> <glyph id> <advance>",
             "# caret <font> <glyph id> <caret x> ...",
             "# ttb <font> <script> <code points> | <glyph id>:<advance height> ...",
             "# rtl <font> <script> <code points in logical order> | <glyph ids in logical order> | <run width>"]
    for text in LATIN_TEXTS:
        shaped = latin_shape(text)
        lines.append("ltr fixture-latin.ttf Latn %s | %s" % (
            " ".join("%04X" % ord(ch) for ch in text),
            " ".join("%d:%d:%d:%d" % (gid(LATIN_GLYPHS, g), a, x, y) for g, a, x, y in shaped)))
    for text in LATIN_TEXTS[:3]:
        lines.append("ltr fixture-latin-cff.otf Latn %s | %s" % (
            " ".join("%04X" % ord(ch) for ch in text),
            " ".join("%d:%d:%d:%d" % (gid(LATIN_GLYPHS, g), a, x, y) for g, a, x, y in latin_shape(text))))
    for index, (glyphs, advances, cmap) in enumerate(((LATIN_GLYPHS, LATIN_ADVANCES, LATIN_CMAP),
                                                      (JOIN_GLYPHS, JOIN_ADVANCES,
                                                       {c: n for c, (n, _) in JOIN_LETTERS.items()}))):
        for code, name in sorted(cmap.items()):
            lines.append("face fixture-pair.ttc %d %04X %d %d" % (index, code, gid(glyphs, name), advances[name]))
    for script in ("dev2", "deva"):
        for text in INDIC_TEXTS:
            lines.append("ltr fixture-indic-%s.ttf Deva %s | %s" % (
                script, " ".join("%04X" % ord(ch) for ch in text),
                " ".join("%d:%d:%d:%d" % (gid(INDIC_GLYPHS, g), a, x, y) for g, a, x, y in indic_shape(text))))
    for ligature, carets in sorted(LATIN_CARETS.items()):
        lines.append("caret fixture-latin.ttf %d %s" % (gid(LATIN_GLYPHS, ligature), " ".join(map(str, carets))))
    for text in JOIN_TEXTS:
        glyphs, width = join_shape(text)
        lines.append("rtl fixture-joining.ttf Arab %s | %s | %d" % (
            " ".join("%04X" % ord(ch) for ch in text), " ".join(str(gid(JOIN_GLYPHS, g)) for g in glyphs), width))
    for name, _, glyphs, gsub, letters, _ in THAI_LAO_FONTS:
        iso, texts = ("Thai", THAI_TEXTS) if letters is THAI_CMAP else ("Laoo", LAO_TEXTS)
        for text in texts:
            lines.append("ltr %s %s %s | %s" % (
                name, iso, " ".join("%04X" % ord(ch) for ch in text),
                " ".join("%d:%d:%d:%d" % (gid(glyphs, g), a, x, y) for g, a, x, y in thai_shape(text, gsub, letters))))
    for text in CJK_TEXTS:
        codes = " ".join("%04X" % ord(ch) for ch in text)
        lines.append("ltr fixture-cjk.ttf Hani %s | %s" % (
            codes, " ".join("%d:%d:0:0" % (gid(CJK_GLYPHS, g), a) for g, a in cjk_shape(text, False))))
        lines.append("ttb fixture-cjk.ttf Hani %s | %s" % (
            codes, " ".join("%d:%d" % (gid(CJK_GLYPHS, g), a) for g, a in cjk_shape(text, True))))
    with open(os.path.join(out, "expected.txt"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--builtin", help="the built-in font's array initialiser (text/services/fonts/)")
    parser.add_argument("--skip-missing", action="store_true")
    args = parser.parse_args()
    try:
        import fontTools  # noqa: F401
    except ImportError:
        print("fontgen: fontTools (Debian python3-fonttools) is not installed", file=sys.stderr)
        return 77 if args.skip_missing else 2
    if not args.check:
        write_all(args.out)
        if args.builtin:
            write_builtin(args.builtin)
        return 0
    with tempfile.TemporaryDirectory() as tmp:
        fonts = os.path.join(tmp, "fonts")
        write_all(fonts)
        names = sorted(os.listdir(fonts))
        _, mismatch, errors = filecmp.cmpfiles(fonts, args.out, names, shallow=False)
        differ = mismatch + errors
        if args.builtin:
            fresh = os.path.join(tmp, os.path.basename(args.builtin))
            write_builtin(fresh)
            if not os.path.exists(args.builtin) or not filecmp.cmp(fresh, args.builtin, shallow=False):
                differ.append(args.builtin)
        for name in differ:
            print("fontgen: %s differs from a fresh run" % name, file=sys.stderr)
        return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
