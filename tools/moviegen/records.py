"""The bit-packed records of SWF tags.

RECT, MATRIX, CXFORM and CXFORMWITHALPHA, RGB and RGBA, fill styles (solid,
linear and radial gradients, bitmap fills), line styles (LINESTYLE and
LINESTYLE2), the style arrays, and shape records (style changes, straight and
curved edges, the end record). Widths are the smallest that hold the values,
as the format's writers conventionally choose them; the tests compare these
bytes with the C++ test builder's for the same records.

Colours are (red, green, blue, alpha) tuples of 0-255; coordinates are twips.
"""

from errors import SwfError
from swf import BitWriter, signed_bits, unsigned_bits

RECT_WIDTH_BITS = 5
MATRIX_WIDTH_BITS = 5
CXFORM_WIDTH_BITS = 4
INDEX_WIDTH_BITS = 4
MOVE_WIDTH_BITS = 5
EDGE_WIDTH_BITS = 4
# An edge's width field stores the width minus 2: 2 to 17 bits.
MIN_EDGE_BITS = 2
MAX_EDGE_BITS = MIN_EDGE_BITS + (1 << EDGE_WIDTH_BITS) - 1

FIXED_ONE = 0x10000

SOLID_FILL = 0x00
LINEAR_GRADIENT = 0x10
RADIAL_GRADIENT = 0x12
REPEATING_BITMAP = 0x40
CLIPPED_BITMAP = 0x41
REPEATING_BITMAP_HARD = 0x42
CLIPPED_BITMAP_HARD = 0x43

MAX_GRADIENT_STOPS = 15
EXTENDED_COUNT = 0xFF

ROUND_CAP, NO_CAP, SQUARE_CAP = 0, 1, 2
ROUND_JOIN, BEVEL_JOIN, MITER_JOIN = 0, 1, 2

# Style-change flags.
MOVE_TO = 0x01
FILL0 = 0x02
FILL1 = 0x04
LINE = 0x08
NEW_STYLES = 0x10


def _widest(values):
    return max((signed_bits(v) for v in values), default=0)


def _width(width, count_bits):
    if width >= 1 << count_bits:
        raise SwfError("a field of %d bits does not fit a %d-bit width" % (width, count_bits))
    return width


def to_fixed16(value):
    return round(value * FIXED_ONE)


def to_fixed8(value):
    return round(value * 256)


def write_rgb(w, color):
    w.u8(color[0])
    w.u8(color[1])
    w.u8(color[2])


def write_rgba(w, color):
    write_rgb(w, color)
    w.u8(color[3] if len(color) > 3 else 0xFF)


def write_rect(w, xmin, xmax, ymin, ymax):
    w.flush()
    width = _width(_widest((xmin, xmax, ymin, ymax)), RECT_WIDTH_BITS)
    w.ub(width, RECT_WIDTH_BITS)
    for v in (xmin, xmax, ymin, ymax):
        w.sb(v, width)
    w.flush()


class Matrix:
    """A 2D transform: 16.16 scale and skew terms (raw), translation in twips."""

    __slots__ = ("scale_x", "scale_y", "rotate0", "rotate1", "tx", "ty")

    def __init__(self, tx=0, ty=0, scale_x=FIXED_ONE, scale_y=FIXED_ONE, rotate0=0, rotate1=0):
        self.scale_x, self.scale_y = scale_x, scale_y
        self.rotate0, self.rotate1 = rotate0, rotate1
        self.tx, self.ty = tx, ty

    @staticmethod
    def translation(tx, ty):
        return Matrix(tx, ty)

    def is_identity(self):
        return (self.scale_x, self.scale_y, self.rotate0, self.rotate1, self.tx, self.ty) == (
            FIXED_ONE, FIXED_ONE, 0, 0, 0, 0)

    def apply(self, x, y):
        """The point (in the parent's space) of a point given in this matrix's space."""
        a = self.scale_x / FIXED_ONE
        d = self.scale_y / FIXED_ONE
        b = self.rotate0 / FIXED_ONE
        c = self.rotate1 / FIXED_ONE
        return (a * x + c * y + self.tx, b * x + d * y + self.ty)

    def then(self, outer):
        """This matrix followed by outer (a point goes through self, then outer)."""
        a1, b1, c1, d1 = (self.scale_x / FIXED_ONE, self.rotate0 / FIXED_ONE, self.rotate1 / FIXED_ONE,
                          self.scale_y / FIXED_ONE)
        a2, b2, c2, d2 = (outer.scale_x / FIXED_ONE, outer.rotate0 / FIXED_ONE, outer.rotate1 / FIXED_ONE,
                          outer.scale_y / FIXED_ONE)
        a = a2 * a1 + c2 * b1
        b = b2 * a1 + d2 * b1
        c = a2 * c1 + c2 * d1
        d = b2 * c1 + d2 * d1
        tx, ty = outer.apply(self.tx, self.ty)
        return Matrix(tx, ty, round(a * FIXED_ONE), round(d * FIXED_ONE), round(b * FIXED_ONE),
                      round(c * FIXED_ONE))

    def key(self):
        return (self.scale_x, self.scale_y, self.rotate0, self.rotate1, self.tx, self.ty)

    def __eq__(self, other):
        return isinstance(other, Matrix) and self.key() == other.key()

    def __hash__(self):
        return hash(self.key())

    def __repr__(self):
        return "Matrix%r" % (self.key(),)


def write_matrix(w, m):
    w.flush()
    has_scale = m.scale_x != FIXED_ONE or m.scale_y != FIXED_ONE
    w.bit(has_scale)
    if has_scale:
        width = _width(_widest((m.scale_x, m.scale_y)), MATRIX_WIDTH_BITS)
        w.ub(width, MATRIX_WIDTH_BITS)
        w.fb(m.scale_x, width)
        w.fb(m.scale_y, width)
    has_rotate = m.rotate0 != 0 or m.rotate1 != 0
    w.bit(has_rotate)
    if has_rotate:
        width = _width(_widest((m.rotate0, m.rotate1)), MATRIX_WIDTH_BITS)
        w.ub(width, MATRIX_WIDTH_BITS)
        w.fb(m.rotate0, width)
        w.fb(m.rotate1, width)
    width = _width(_widest((m.tx, m.ty)), MATRIX_WIDTH_BITS)
    w.ub(width, MATRIX_WIDTH_BITS)
    w.sb(m.tx, width)
    w.sb(m.ty, width)
    w.flush()


class ColorTransform:
    """Multipliers (8.8, 256 is 1.0) and addends of the four channels."""

    __slots__ = ("mult", "add")

    def __init__(self, mult=(256, 256, 256, 256), add=(0, 0, 0, 0)):
        self.mult = tuple(mult)
        self.add = tuple(add)

    @staticmethod
    def alpha(multiplier):
        return ColorTransform((256, 256, 256, multiplier))

    def is_identity(self):
        return self.mult == (256, 256, 256, 256) and self.add == (0, 0, 0, 0)

    def __eq__(self, other):
        return isinstance(other, ColorTransform) and (self.mult, self.add) == (other.mult, other.add)

    def __hash__(self):
        return hash((self.mult, self.add))

    def __repr__(self):
        return "ColorTransform(%r, %r)" % (self.mult, self.add)


def write_color_transform(w, cx, with_alpha):
    """CXFORM, or CXFORMWITHALPHA when with_alpha (the alpha terms are written too)."""
    w.flush()
    channels = 4 if with_alpha else 3
    has_mult = any(v != 256 for v in cx.mult[:channels])
    has_add = any(v != 0 for v in cx.add[:channels])
    fields = []
    if has_mult:
        fields += cx.mult[:channels]
    if has_add:
        fields += cx.add[:channels]
    width = _width(_widest(fields), CXFORM_WIDTH_BITS)
    w.bit(has_add)
    w.bit(has_mult)
    w.ub(width, CXFORM_WIDTH_BITS)
    for v in fields:
        w.sb(v, width)
    w.flush()


class Solid:
    __slots__ = ("color",)

    def __init__(self, color):
        self.color = tuple(color) if len(color) == 4 else tuple(color) + (255,)

    def key(self):
        return ("solid", self.color)


class Gradient:
    """A linear or radial gradient: the matrix maps the 32768-twip gradient square."""

    __slots__ = ("radial", "matrix", "stops", "spread", "interpolation")

    def __init__(self, radial, matrix, stops, spread=0, interpolation=0):
        if not 1 <= len(stops) <= MAX_GRADIENT_STOPS:
            raise SwfError("a gradient holds 1 to 15 records, not %d" % len(stops))
        self.radial = radial
        self.matrix = matrix
        self.stops = [(ratio, tuple(color) if len(color) == 4 else tuple(color) + (255,)) for ratio, color in stops]
        self.spread = spread
        self.interpolation = interpolation

    def key(self):
        return ("gradient", self.radial, self.matrix.key(), tuple(self.stops), self.spread, self.interpolation)


class BitmapFill:
    __slots__ = ("bitmap_id", "matrix", "clipped", "smoothed")

    def __init__(self, bitmap_id, matrix, clipped=True, smoothed=False):
        self.bitmap_id = bitmap_id
        self.matrix = matrix
        self.clipped = clipped
        self.smoothed = smoothed

    def fill_type(self):
        if self.smoothed:
            return CLIPPED_BITMAP if self.clipped else REPEATING_BITMAP
        return CLIPPED_BITMAP_HARD if self.clipped else REPEATING_BITMAP_HARD

    def key(self):
        return ("bitmap", self.bitmap_id, self.matrix.key(), self.clipped, self.smoothed)


def write_fill_style(w, fill, shape_version):
    color_writer = write_rgba if shape_version >= 3 else write_rgb
    if isinstance(fill, Solid):
        w.u8(SOLID_FILL)
        color_writer(w, fill.color)
    elif isinstance(fill, Gradient):
        w.u8(RADIAL_GRADIENT if fill.radial else LINEAR_GRADIENT)
        write_matrix(w, fill.matrix)
        w.ub(fill.spread, 2)
        w.ub(fill.interpolation, 2)
        w.ub(len(fill.stops), 4)
        for ratio, color in fill.stops:
            w.u8(ratio)
            color_writer(w, color)
    elif isinstance(fill, BitmapFill):
        w.u8(fill.fill_type())
        w.u16(fill.bitmap_id)
        write_matrix(w, fill.matrix)
    else:
        raise SwfError("not a fill style: %r" % (fill,))


class LineStyle:
    """A stroke: width in twips and colour; the LINESTYLE2 fields for DefineShape4."""

    __slots__ = ("width", "color", "start_cap", "end_cap", "join", "no_hscale", "no_vscale", "pixel_hinting",
                 "no_close", "miter_limit")

    def __init__(self, width, color, start_cap=ROUND_CAP, end_cap=ROUND_CAP, join=ROUND_JOIN, no_hscale=False,
                 no_vscale=False, pixel_hinting=False, no_close=False, miter_limit=0x0300):
        self.width = width
        self.color = tuple(color) if len(color) == 4 else tuple(color) + (255,)
        self.start_cap, self.end_cap, self.join = start_cap, end_cap, join
        self.no_hscale, self.no_vscale = no_hscale, no_vscale
        self.pixel_hinting, self.no_close = pixel_hinting, no_close
        self.miter_limit = miter_limit

    def key(self):
        return ("line", self.width, self.color, self.start_cap, self.end_cap, self.join, self.no_hscale,
                self.no_vscale, self.pixel_hinting, self.no_close, self.miter_limit)


def write_line_style(w, line, shape_version):
    w.u16(line.width)
    if shape_version < 4:
        (write_rgba if shape_version >= 3 else write_rgb)(w, line.color)
        return
    w.ub(line.start_cap, 2)
    w.ub(line.join, 2)
    w.bit(False)  # HasFillFlag: the colour follows
    w.bit(line.no_hscale)
    w.bit(line.no_vscale)
    w.bit(line.pixel_hinting)
    w.ub(0, 5)
    w.bit(line.no_close)
    w.ub(line.end_cap, 2)
    if line.join == MITER_JOIN:
        w.u16(line.miter_limit)
    write_rgba(w, line.color)


def _write_style_count(w, count):
    if count > 0xFFFF:
        raise SwfError("%d styles in one array" % count)
    if count >= EXTENDED_COUNT:
        w.u8(EXTENDED_COUNT)
        w.u16(count)
    else:
        w.u8(count)


def write_style_arrays(w, fills, lines, shape_version):
    _write_style_count(w, len(fills))
    for fill in fills:
        write_fill_style(w, fill, shape_version)
    _write_style_count(w, len(lines))
    for line in lines:
        write_line_style(w, line, shape_version)


class ShapeWriter:
    """SHAPEWITHSTYLE (after styles()) or SHAPE (after index_bits()) records."""

    def __init__(self, shape_version=3):
        self.version = shape_version
        self.w = BitWriter()
        self.fill_bits = 0
        self.line_bits = 0

    def styles(self, fills, lines):
        write_style_arrays(self.w, fills, lines, self.version)
        self.index_bits(unsigned_bits(len(fills)), unsigned_bits(len(lines)))

    def index_bits(self, fill_bits, line_bits):
        self.w.ub(fill_bits, INDEX_WIDTH_BITS)
        self.w.ub(line_bits, INDEX_WIDTH_BITS)
        self.fill_bits, self.line_bits = fill_bits, line_bits

    def style_change(self, move_to=None, fill0=None, fill1=None, line=None, new_styles=None):
        flags = ((MOVE_TO if move_to is not None else 0) | (FILL0 if fill0 is not None else 0)
                 | (FILL1 if fill1 is not None else 0) | (LINE if line is not None else 0)
                 | (NEW_STYLES if new_styles is not None else 0))
        if not flags:
            raise SwfError("a style change without flags is the end record")
        w = self.w
        w.bit(False)
        w.ub(flags, 5)
        if move_to is not None:
            x, y = move_to
            bits = max(signed_bits(x), signed_bits(y))
            w.ub(_width(bits, MOVE_WIDTH_BITS), MOVE_WIDTH_BITS)
            w.sb(x, bits)
            w.sb(y, bits)
        if fill0 is not None:
            w.ub(fill0, self.fill_bits)
        if fill1 is not None:
            w.ub(fill1, self.fill_bits)
        if line is not None:
            w.ub(line, self.line_bits)
        if new_styles is not None:
            self.styles(*new_styles)

    @staticmethod
    def _edge_bits(deltas):
        bits = max([MIN_EDGE_BITS] + [signed_bits(d) for d in deltas])
        if bits > MAX_EDGE_BITS:
            raise SwfError("an edge delta of %r twips needs more than 17 bits" % (deltas,))
        return bits

    def _edge_header(self, straight, bits):
        self.w.bit(True)
        self.w.bit(straight)
        self.w.ub(bits - MIN_EDGE_BITS, EDGE_WIDTH_BITS)

    def straight(self, dx, dy):
        """A general line, or a horizontal or vertical one when a delta is zero."""
        w = self.w
        if dy == 0:
            bits = self._edge_bits((dx,))
            self._edge_header(True, bits)
            w.bit(False)
            w.bit(False)
            w.sb(dx, bits)
        elif dx == 0:
            bits = self._edge_bits((dy,))
            self._edge_header(True, bits)
            w.bit(False)
            w.bit(True)
            w.sb(dy, bits)
        else:
            bits = self._edge_bits((dx, dy))
            self._edge_header(True, bits)
            w.bit(True)
            w.sb(dx, bits)
            w.sb(dy, bits)

    def curved(self, control_dx, control_dy, anchor_dx, anchor_dy):
        bits = self._edge_bits((control_dx, control_dy, anchor_dx, anchor_dy))
        self._edge_header(False, bits)
        for v in (control_dx, control_dy, anchor_dx, anchor_dy):
            self.w.sb(v, bits)

    def end(self):
        self.w.bit(False)
        self.w.ub(0, 5)

    def data(self):
        return self.w.data()


def rect_bytes(xmin, xmax, ymin, ymax):
    w = BitWriter()
    write_rect(w, xmin, xmax, ymin, ymax)
    return w.data()


def matrix_bytes(m):
    w = BitWriter()
    write_matrix(w, m)
    return w.data()


def color_transform_bytes(cx, with_alpha=True):
    w = BitWriter()
    write_color_transform(w, cx, with_alpha)
    return w.data()
