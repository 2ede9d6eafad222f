"""The movie's one embedded font: glyph outlines from glyphs/<name>.json as a DefineFont3.

The JSON holds the source font's quadratic contours in its own units
(unitsPerEm, y up), with advances and the font's ascent and descent. A
DefineFont3 em square is 1024 units in twentieths (20480): coordinates are
scaled by 20480 / unitsPerEm and turned y down. Text is laid out from the
advances alone (no kerning), in twips at a given height.
"""

import json

import records
from errors import SwfError

DEFINE_FONT3_EM = 20480


class Glyph:
    __slots__ = ("char", "code", "advance", "contours")

    def __init__(self, char, code, advance, contours):
        self.char, self.code, self.advance, self.contours = char, code, advance, contours


class Font:
    def __init__(self, data, source="glyphs"):
        self.source = source
        self.units_per_em = data["unitsPerEm"]
        self.ascent = data["ascent"]
        self.descent = data["descent"]
        self.header = {k: data[k] for k in ("package", "version", "font", "sha256") if k in data}
        glyphs = sorted(data["glyphs"], key=lambda g: g["code"])
        self.glyphs = [Glyph(chr(g["code"]), g["code"], g["advance"], g["contours"]) for g in glyphs]
        self.index = {g.char: i for i, g in enumerate(self.glyphs)}
        if DEFINE_FONT3_EM % self.units_per_em:
            raise SwfError("%s: %d units per em do not scale to 20480 exactly" % (source, self.units_per_em))
        self.scale = DEFINE_FONT3_EM // self.units_per_em

    @staticmethod
    def load(path):
        with open(path, encoding="utf-8") as f:
            return Font(json.load(f), path)

    def missing(self, text):
        """The characters of text that have no glyph, in order of first appearance."""
        seen = []
        for ch in text:
            if ch not in self.index and ch not in seen:
                seen.append(ch)
        return seen

    # The DefineFont3 tag's glyphs.
    def glyph_shape(self, glyph):
        """The SHAPE of a glyph: one fill bit, no line bits, every contour bounding fill 1."""
        w = records.ShapeWriter(3)
        w.index_bits(1, 0)
        first = True
        for contour in glyph.contours:
            start, segments = self._contour_path(contour)
            if first:
                w.style_change(move_to=start, fill0=1)
                first = False
            else:
                w.style_change(move_to=start)
            current = start
            for s in segments:
                if s[0] == "L":
                    if s[1:] != current:
                        w.straight(s[1] - current[0], s[2] - current[1])
                    current = s[1:]
                else:
                    w.curved(s[1] - current[0], s[2] - current[1], s[3] - s[1], s[4] - s[2])
                    current = s[3:]
        w.end()
        return w.data()

    def _contour_path(self, contour):
        """A TrueType contour ([x, y, on] points, closed) as a start point and L/Q segments in em twentieths."""
        k = self.scale
        pts = [(x * k, -y * k, bool(on)) for x, y, on in contour]
        # Start on an on-curve point; without one, at the midpoint of the first two.
        start_index = next((i for i, p in enumerate(pts) if p[2]), None)
        if start_index is None:
            sx = (pts[0][0] + pts[1][0]) // 2
            sy = (pts[0][1] + pts[1][1]) // 2
            start = (sx, sy)
            ordered = pts[1:] + [pts[0], (sx, sy, True)]
        else:
            start = pts[start_index][:2]
            ordered = pts[start_index + 1:] + pts[:start_index] + [pts[start_index]]
        segments = []
        control = None
        for x, y, on in ordered:
            if on:
                if control is None:
                    segments.append(("L", x, y))
                else:
                    segments.append(("Q", control[0], control[1], x, y))
                    control = None
            else:
                if control is not None:
                    # Two off-curve points imply the on-curve point between them; the
                    # scaled coordinates are even, so the midpoint is whole.
                    mx, my = (control[0] + x) // 2, (control[1] + y) // 2
                    segments.append(("Q", control[0], control[1], mx, my))
                control = (x, y)
        return start, segments

    def glyph_bounds(self, glyph):
        xs = [x * self.scale for c in glyph.contours for x, _, _ in c]
        ys = [-y * self.scale for c in glyph.contours for _, y, _ in c]
        if not xs:
            return (0, 0, 0, 0)
        return (min(xs), max(xs), min(ys), max(ys))

    def define_font3_glyphs(self):
        return [(g.code, self.glyph_shape(g), g.advance * self.scale, self.glyph_bounds(g)) for g in self.glyphs]

    def em_ascent(self):
        return self.ascent * self.scale

    def em_descent(self):
        return self.descent * self.scale

    # Layout.
    def advance_twips(self, char, height):
        return round(self.glyphs[self.index[char]].advance * height / self.units_per_em)

    def layout(self, text, height):
        """(glyph index, advance in twips) per character, and the width in twips."""
        missing = self.missing(text)
        if missing:
            raise SwfError("no glyph for %s" % ", ".join(repr(c) for c in missing))
        entries = [(self.index[ch], self.advance_twips(ch, height)) for ch in text]
        return entries, sum(a for _, a in entries)

    def ascent_twips(self, height):
        return round(self.ascent * height / self.units_per_em)

    def descent_twips(self, height):
        return round(self.descent * height / self.units_per_em)
