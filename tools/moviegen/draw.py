"""Vector drawings and their shape records.

A Drawing is a list of primitives in painting order: closed outlines with a
fill, or outlines with a stroke. Coordinates are given in pixels (floats) and
kept in twips (integers) from the start, so what is drawn and what the probe
model measures are the same points.

Each primitive gets a fill style of its own, in painting order: the player
draws a later fill style over an earlier one where they overlap, and two
primitives never share a style (a shared style would toggle off where they
overlap).
"""

import math

import records
from errors import SwfError

TWIPS = 20


def twips(pixels):
    return round(pixels * TWIPS)


def parse_color(text):
    """'#RRGGBB' or '#RRGGBBAA' to an RGBA tuple."""
    if isinstance(text, (tuple, list)):
        return tuple(text) if len(text) == 4 else tuple(text) + (255,)
    if not isinstance(text, str) or not text.startswith("#") or len(text) not in (7, 9):
        raise ValueError("a colour is written #RRGGBB or #RRGGBBAA, not %r" % (text,))
    value = int(text[1:], 16)
    if len(text) == 7:
        return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, 0xFF)
    return ((value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


def color_text(color):
    return "#%02X%02X%02X" % tuple(color[:3])


class Contour:
    """A path from a start point through line ('L', x, y) and curve ('Q', cx, cy, x, y) segments, in twips."""

    __slots__ = ("start", "segments", "closed")

    def __init__(self, start, segments, closed):
        self.start = start
        self.segments = segments
        self.closed = closed

    def points(self):
        yield self.start
        for s in self.segments:
            if s[0] == "L":
                yield (s[1], s[2])
            else:
                yield (s[1], s[2])
                yield (s[3], s[4])

    def flattened(self, steps=12):
        """The contour as a polyline in twips (floats), curves cut in steps pieces."""
        out = [self.start]
        x0, y0 = self.start
        for s in self.segments:
            if s[0] == "L":
                x0, y0 = s[1], s[2]
                out.append((x0, y0))
                continue
            cx, cy, x1, y1 = s[1:]
            for i in range(1, steps + 1):
                t = i / steps
                u = 1 - t
                out.append((u * u * x0 + 2 * u * t * cx + t * t * x1, u * u * y0 + 2 * u * t * cy + t * t * y1))
            x0, y0 = x1, y1
        if self.closed and out[-1] != out[0]:
            out.append(out[0])
        return out


class Primitive:
    """Contours with one fill (records.Solid, Gradient or BitmapFill) or one stroke (records.LineStyle)."""

    __slots__ = ("contours", "fill", "line")

    def __init__(self, contours, fill=None, line=None):
        if (fill is None) == (line is None):
            raise SwfError("a primitive is filled or stroked")
        self.contours = contours
        self.fill = fill
        self.line = line


def _ellipse_contour(cx, cy, rx, ry, segments=8):
    """An ellipse of quadratic curves, in twips; the control points lie on the circumscribed polygon."""
    k = 1 / math.cos(math.pi / segments)
    pts = []
    for i in range(segments + 1):
        a = 2 * math.pi * i / segments
        pts.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    start = (round(pts[0][0]), round(pts[0][1]))
    segs = []
    for i in range(segments):
        a = 2 * math.pi * (i + 0.5) / segments
        control = (round(cx + rx * k * math.cos(a)), round(cy + ry * k * math.sin(a)))
        anchor = (round(pts[i + 1][0]), round(pts[i + 1][1])) if i + 1 < segments else start
        segs.append(("Q", control[0], control[1], anchor[0], anchor[1]))
    return Contour(start, segs, True)


class Drawing:
    """Primitives in painting order; the methods take pixels."""

    def __init__(self):
        self.primitives = []

    # Fills.
    def polygon(self, points, color):
        pts = [(twips(x), twips(y)) for x, y in points]
        segs = [("L", x, y) for x, y in pts[1:]] + [("L", pts[0][0], pts[0][1])]
        self.primitives.append(Primitive([Contour(pts[0], segs, True)], fill=records.Solid(parse_color(color))))
        return self

    def rect(self, x, y, w, h, color):
        return self.polygon([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], color)

    def rounded_rect(self, x, y, w, h, r, color):
        r = min(r, w / 2, h / 2)
        X, Y, W, H, R = twips(x), twips(y), twips(w), twips(h), twips(r)
        segs = [("L", X + W - R, Y), ("Q", X + W, Y, X + W, Y + R), ("L", X + W, Y + H - R),
                ("Q", X + W, Y + H, X + W - R, Y + H), ("L", X + R, Y + H), ("Q", X, Y + H, X, Y + H - R),
                ("L", X, Y + R), ("Q", X, Y, X + R, Y)]
        self.primitives.append(Primitive([Contour((X + R, Y), segs, True)], fill=records.Solid(parse_color(color))))
        return self

    def ellipse(self, cx, cy, rx, ry, color):
        contour = _ellipse_contour(cx * TWIPS, cy * TWIPS, rx * TWIPS, ry * TWIPS)
        self.primitives.append(Primitive([contour], fill=records.Solid(parse_color(color))))
        return self

    def ring(self, cx, cy, rx, ry, thickness, color):
        """A filled ring between two ellipses (the inner one a hole)."""
        outer = _ellipse_contour(cx * TWIPS, cy * TWIPS, rx * TWIPS, ry * TWIPS)
        inner = _ellipse_contour(cx * TWIPS, cy * TWIPS, (rx - thickness) * TWIPS, (ry - thickness) * TWIPS)
        self.primitives.append(Primitive([outer, inner], fill=records.Solid(parse_color(color))))
        return self

    def gradient_rect(self, x, y, w, h, stops, vertical=True, radial=False):
        """A rectangle filled with a gradient running across it (stops: (ratio, colour))."""
        X, Y, W, H = twips(x), twips(y), twips(w), twips(h)
        # The gradient square is 32768 twips wide, centred on its origin.
        if radial:
            matrix = records.Matrix(X + W // 2, Y + H // 2, round(W / 32768 * 65536), round(H / 32768 * 65536))
        elif vertical:
            # Rotated a quarter turn: the gradient runs down.
            s = round(H / 32768 * 65536)
            matrix = records.Matrix(X + W // 2, Y + H // 2, 0, 0, s, -s)
        else:
            matrix = records.Matrix(X + W // 2, Y + H // 2, round(W / 32768 * 65536), round(H / 32768 * 65536))
        fill = records.Gradient(radial, matrix, [(r, parse_color(c)) for r, c in stops])
        pts = [(X, Y), (X + W, Y), (X + W, Y + H), (X, Y + H)]
        segs = [("L", px, py) for px, py in pts[1:]] + [("L", X, Y)]
        self.primitives.append(Primitive([Contour((X, Y), segs, True)], fill=fill))
        return self

    def bitmap_rect(self, bitmap_id, width, height, x=0, y=0):
        """A width x height rectangle showing a bitmap one texel a pixel, unsmoothed and clipped."""
        X, Y, W, H = twips(x), twips(y), twips(width), twips(height)
        matrix = records.Matrix(X, Y, TWIPS * 0x10000, TWIPS * 0x10000)
        pts = [(X, Y), (X + W, Y), (X + W, Y + H), (X, Y + H)]
        segs = [("L", px, py) for px, py in pts[1:]] + [("L", X, Y)]
        self.primitives.append(Primitive([Contour((X, Y), segs, True)], fill=records.BitmapFill(bitmap_id, matrix)))
        return self

    # Strokes.
    def line(self, points, width, color):
        pts = [(twips(x), twips(y)) for x, y in points]
        segs = [("L", x, y) for x, y in pts[1:]]
        self.primitives.append(Primitive([Contour(pts[0], segs, False)],
                                         line=records.LineStyle(twips(width), parse_color(color))))
        return self

    def ellipse_outline(self, cx, cy, rx, ry, width, color):
        contour = _ellipse_contour(cx * TWIPS, cy * TWIPS, rx * TWIPS, ry * TWIPS)
        self.primitives.append(Primitive([contour], line=records.LineStyle(twips(width), parse_color(color))))
        return self

    def extend(self, other, dx=0, dy=0):
        """Another drawing's primitives moved by (dx, dy) pixels, painted over these."""
        DX, DY = twips(dx), twips(dy)
        for p in other.primitives:
            contours = []
            for c in p.contours:
                segs = [(s[0],) + tuple(v + (DX if i % 2 == 0 else DY) for i, v in enumerate(s[1:])) for s in c.segments]
                contours.append(Contour((c.start[0] + DX, c.start[1] + DY), segs, c.closed))
            self.primitives.append(Primitive(contours, p.fill, p.line))
        return self


def bounds_of(drawing, with_strokes=True):
    """(xmin, xmax, ymin, ymax) in twips over every point, control points included."""
    xs, ys = [], []
    for p in drawing.primitives:
        grow = p.line.width // 2 if (with_strokes and p.line is not None) else 0
        for c in p.contours:
            for x, y in c.points():
                xs += [x - grow, x + grow]
                ys += [y - grow, y + grow]
    if not xs:
        return (0, 0, 0, 0)
    return (min(xs), max(xs), min(ys), max(ys))


def uses_line_style2(drawing):
    return any(p.line is not None for p in drawing.primitives)


def shape_records(drawing, version):
    """The SHAPEWITHSTYLE of a drawing: one fill or line style per primitive, in painting order."""
    fills = [p.fill for p in drawing.primitives if p.fill is not None]
    lines = [p.line for p in drawing.primitives if p.line is not None]
    w = records.ShapeWriter(version)
    w.styles(fills, lines)
    fill_index = line_index = 0
    current = (0, 0)
    selected = None
    for p in drawing.primitives:
        if p.fill is not None:
            fill_index += 1
            style = (fill_index, 0)
        else:
            line_index += 1
            style = (0, line_index)
        for contour in p.contours:
            if style != selected:
                w.style_change(move_to=contour.start, fill0=style[0], line=style[1])
                selected = style
            else:
                w.style_change(move_to=contour.start)
            current = contour.start
            for s in contour.segments:
                if s[0] == "L":
                    _straight(w, current, (s[1], s[2]))
                    current = (s[1], s[2])
                else:
                    w.curved(s[1] - current[0], s[2] - current[1], s[3] - s[1], s[4] - s[2])
                    current = (s[3], s[4])
    w.end()
    return w.data()


def _straight(w, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    if dx == 0 and dy == 0:
        return
    w.straight(dx, dy)
