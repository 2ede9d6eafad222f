#!/usr/bin/env python3
"""An independent model of the software rasteriser's painting, written from
what the rasteriser must paint (not from its C++ code), with the standard library
only. It draws the test scenes and prints, writes or checks the FNV-1a 64
hashes of their frames, of gradient ramps and of focal span tables.

    raster_ref.py                 print every name and hash
    raster_ref.py --check TABLE   compare with a hash table (exit 1 on drift)
    raster_ref.py --write TABLE   rewrite the table's hash lines

What it models: edge set-up in 16.16 (lines) and 8.24 (curves, stepped to
the nearest step or interpolated to the exact row), the active edge list,
the sweep with toggled and winding colours and the active colour list by
stacking order, span emission at factor 1 and in runs at factors 2 and 4,
the resolve of runs with coverage weights, stack and blend-group
compositing, solid colours, the 32-bit and dithered 16-bit target formats,
the paint driver with its background, its layers and its fast path through
pixel-aligned vertical edges, gradient ramps (RGB and linear RGB) and the
linear, radial and focal painters with the vector unit's estimates, bitmap
fills of 32-bit bitmaps (repeating and clipped, point-sampled and smoothed
with 8-bit bilinear weights, their border samples and direct copies), and
the outlines of thick strokes of straight lines (bevel and miter joins,
none and square caps) as the stroke builder emits them.
"""

import math
import struct
import sys

# ---------------------------------------------------------------------------
# Integer and float helpers

MASK32 = 0xFFFFFFFF


def s32(v):
    v &= MASK32
    return v - (1 << 32) if v & 0x80000000 else v


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def s8(v):
    v &= 0xFF
    return v - 0x100 if v & 0x80 else v


def tdiv(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def f32(x):
    """Rounds a double to single precision (IEEE, nearest even)."""
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def f32_bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def bits_f32(b):
    return struct.unpack('<f', struct.pack('<I', b & MASK32))[0]


def fdiv(a, b):
    """IEEE double division (Python raises on a zero divisor)."""
    if b == 0.0:
        if a == 0.0 or a != a:
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b


def fsqrt(a):
    if a != a or a < 0.0:
        return math.nan
    return math.sqrt(a)


def sat_trunc32(x):
    """The processor's saturating conversion toward zero (NaN gives 0)."""
    if x != x:
        return 0
    if x >= 2147483648.0:
        return 2147483647
    if x <= -2147483649.0:
        return -2147483648
    return int(x)


def sat_round32(x):
    """Round to nearest even, then saturate."""
    if x != x:
        return 0
    if math.isinf(x):
        return 2147483647 if x > 0 else -2147483648
    return sat_trunc32(float(round(x)))


def div255(v):
    return (v + 1 + (v >> 8)) >> 8


def fnv1a64(data, h=0xcbf29ce484222325):
    for byte in data:
        h ^= byte
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


# ---------------------------------------------------------------------------
# The vector unit's estimates (VRECPE.F32, VRSQRTE.F32), as the processor
# architecture defines them under its standard settings: flush-to-zero and
# the default NaN.

DEFAULT_NAN = 0x7FC00000


def recip_estimate_step(a):
    q = int(a * 512.0)
    r = 1.0 / ((q + 0.5) / 512.0)
    return int(256.0 * r + 0.5)


def rsqrt_estimate_step(a):
    if a < 0.5:
        q0 = int(a * 512.0)
        r = 1.0 / math.sqrt((q0 + 0.5) / 512.0)
    else:
        q1 = int(a * 256.0)
        r = 1.0 / math.sqrt((q1 + 0.5) / 256.0)
    return int(256.0 * r + 0.5)


def scaled_fraction(bits, exponent_field):
    return struct.unpack('<d', struct.pack('<Q', exponent_field << 52 | (bits & 0x7FFFFF) << 29))[0]


def vrecpe_bits(op):
    sign = op & 0x80000000
    exp = (op >> 23) & 0xFF
    if exp == 0xFF:
        return DEFAULT_NAN if op & 0x7FFFFF else sign
    if exp == 0:
        return sign | 0x7F800000
    if exp >= 253:
        return sign
    s = recip_estimate_step(scaled_fraction(op, 0x3FE))
    return sign | (253 - exp) << 23 | (s - 256) << 15


def vrsqrte_bits(op):
    sign = op & 0x80000000
    exp = (op >> 23) & 0xFF
    if exp == 0xFF and op & 0x7FFFFF:
        return DEFAULT_NAN
    if exp == 0:
        return sign | 0x7F800000
    if sign:
        return DEFAULT_NAN
    if exp == 0xFF:
        return 0
    field = 0x3FD if exp & 1 else 0x3FE
    s = rsqrt_estimate_step(scaled_fraction(op, field))
    return (380 - exp) // 2 << 23 | (s - 256) << 15


def vrecpe(x):
    return bits_f32(vrecpe_bits(f32_bits(x)))


def vrsqrte(x):
    return bits_f32(vrsqrte_bits(f32_bits(x)))


# ---------------------------------------------------------------------------
# Pixels: tuples (b, g, r, a), premultiplied.

def over(s, d):
    """Source over destination on two packed lanes per word."""
    inv = 256 - s[3]
    w0 = ((s[0] | s[1] << 16) + (((d[0] | d[1] << 16) * inv) >> 8)) & 0x00FF00FF
    w1 = ((s[2] | s[3] << 16) + (((d[2] | d[3] << 16) * inv) >> 8)) & 0x00FF00FF
    return (w0 & 0xFFFF, w0 >> 16, w1 & 0xFFFF, w1 >> 16)


def blend_lane(mode, s, d, sa, da):
    if mode == 3:
        return div255(d * (255 - sa) + s * (d + 255 - da))
    if mode == 4:
        return div255((s + d) * 255 - s * d)
    if mode == 5:
        return max(s + div255(d * (255 - sa)), d + div255(s * (255 - da)))
    if mode == 6:
        return min(s + div255(d * (255 - sa)), d + div255(s * (255 - da)))
    if mode == 7:
        return div255((s + d) * 255 - 2 * min(sa * d, da * s))
    if mode == 8:
        return min(d + s, 255)
    if mode == 9:
        return max(d - s, 0)
    if mode == 10:
        return div255((d + sa) * 255 - 2 * d * sa)
    if mode == 11:
        return div255(d * sa)
    if mode == 12:
        return div255(d * (255 - sa))
    if mode in (13, 14):
        screen = d > (da >> 1) if mode == 13 else s > (sa >> 1)
        if screen:
            return (s + d) - div255(d * (2 * s - sa) + da * (sa - s) + 255)
        return div255(d * (255 - sa) + s * (2 * d - da + 255))
    return d


def blend_pixel(s, d, mode):
    if 3 <= mode <= 14:
        if mode in (8, 9):
            alpha = min(d[3] + s[3], 255)
        elif mode == 11:
            alpha = div255(d[3] * s[3])
        elif mode == 12:
            alpha = div255(d[3] * (255 - s[3]))
        else:
            alpha = s[3] + div255(d[3] * (255 - s[3])) if d[3] != 255 else 255
        return tuple(blend_lane(mode, s[i], d[i], s[3], d[3]) & 0xFFFF for i in range(3)) + (alpha,)
    return over(s, d)


def over_span(src, dst):
    """Span source-over: transparent sources skipped, opaque ones copied."""
    for i, s in enumerate(src):
        if s[3] == 0:
            continue
        dst[i] = s if s[3] == 255 else over(s, dst[i])


# Colour-transform tables (only what blend stacks build).

def channel_ramp(mul, add):
    out = []
    v = add * 256
    for _ in range(256):
        out.append(v >> 8 if 0 <= v < 0x10000 else (255 if v > 0 else 0))
        v += mul
    return out


class Table:
    def __init__(self, t):
        amul, aadd, rmul, radd, gmul, gadd, bmul, badd = t
        if 0 <= amul <= 256 and rmul == gmul == bmul == 256 and aadd == radd == gadd == badd == 0:
            self.mode = 3
            self.amul = amul
        else:
            self.mode = 1
            self.maps = (channel_ramp(bmul, badd), channel_ramp(gmul, gadd), channel_ramp(rmul, radd),
                         channel_ramp(amul, aadd))
            self.maps[3][0] = 0

    def apply(self, p):
        if self.mode == 3:
            m = self.amul & 0xFFFF
            return tuple(((lane * m) >> 8) & 0xFFFF for lane in p)
        a2 = self.maps[3][p[3] & 0xFF]
        if a2 == 0:
            return (0, 0, 0, 0)
        if p[3] >= 255:
            lanes = [p[0] & 0xFF, p[1] & 0xFF, p[2] & 0xFF]
        else:
            rec = 0xFF00 // p[3] if p[3] else 0
            lanes = [((p[i] * rec) >> 8) & 0xFF for i in range(3)]
        return tuple((self.maps[i][lanes[i]] * (a2 + 1)) >> 8 for i in range(3)) + (a2,)


# ---------------------------------------------------------------------------
# Gradients

def srgb_to_linear_byte(k):
    x = f32(k / 255.0)
    y = math.pow((x + 0.055) / 1.055, 2.4) if x > 0.04045 else x / 12.92
    return int(y * 255.0)


def linear_to_srgb_byte(k):
    x = f32(k / 255.0)
    y = 1.055 * math.pow(x, 1 / 2.4) - 0.055 if x > 0.0031308 else x * 12.92
    return int(y * 255.0)


def map_colour_bytes(c, fn):
    return (c & 0xFF000000) | fn((c >> 16) & 0xFF) << 16 | fn((c >> 8) & 0xFF) << 8 | fn(c & 0xFF)


def build_ramp(count, ratios, colours, mode):
    """257 premultiplied words from up to 15 stops."""
    count = min(count, 15)
    lin = (mode & 3) == 1

    def stop(i):
        c = colours[i]
        return map_colour_bytes(c, srgb_to_linear_byte) if lin else c

    prev = cur = stop(0)
    prev_ratio, cur_ratio, nxt = 0, ratios[0], 1
    ramp = []
    for j in range(257):
        if j > cur_ratio:
            prev = cur
            prev_ratio = cur_ratio
            if nxt >= count:
                cur_ratio = 256
            else:
                cur = stop(nxt)
                cur_ratio = ratios[nxt]
                nxt += 1
        span = cur_ratio - prev_ratio
        if span > 0:
            e = 0
            for sh in (0, 8, 16, 24):
                p, c = (prev >> sh) & 0xFF, (cur >> sh) & 0xFF
                e |= (tdiv(p * (cur_ratio - j) + c * (j - prev_ratio), span) & 0xFF) << sh
        else:
            e = prev
        if lin:
            e = map_colour_bytes(e, linear_to_srgb_byte)
        a = e >> 24
        if a == 0:
            e = 0
        elif a != 255:
            e = a << 24 | (((e >> 16) & 0xFF) * (a + 1) >> 8) << 16 | (((e >> 8) & 0xFF) * (a + 1) >> 8) << 8 \
                | ((e & 0xFF) * (a + 1) >> 8)
        ramp.append(e)
    return ramp


def ramp_pixel(w):
    return (w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF, w >> 24)


def spread(i, mode):
    s = (mode >> 2) & 3
    if s == 0:
        return max(0, min(i, 256))
    if s == 1:
        return (i ^ 0xFF if i & 0x100 else i) & 0xFF
    return i & 0xFF


def fixed_mul(p, q):
    return s32((p * q + 0x8000) >> 16)


def transform_point(m, x, y):
    """The player's point transform of a 16.16 matrix (a, b, c, d, tx, ty)."""
    a, b, c, d, tx, ty = m
    return (s32(s32(fixed_mul(a, x) + fixed_mul(c, y)) + tx), s32(s32(fixed_mul(d, y) + fixed_mul(b, x)) + ty))


def isqrt8(r):
    root = 0
    bit = 0x80
    while bit:
        t = root | bit
        if t * t <= r:
            root = t
        bit >>= 1
    return root


def radial_index(u, v):
    r = (u >> 14) ** 2 + (v >> 14) ** 2
    return isqrt8(r) if r < 0x10000 else 256


def focal_constants(f):
    if f < -250:
        return -0.9765625, 21.586297760210805
    if f > 250:
        return 0.9765625, 21.586297760210805
    m = f / 256.0
    return m, 1.0 / (1.0 - m * m)


def focal_single_index(t, a):
    d = vrecpe(vrsqrte(a))
    return sat_trunc32(f32(f32(f32(t) + d) * f32(256.0)))


class Gradient:
    def __init__(self, gtype, inverse, ramp, mode, focal=0):
        self.type, self.inverse, self.ramp, self.mode, self.focal = gtype, inverse, ramp, mode, focal

    def paint(self, x1, x2, row):
        """The painter of the span [x1, x2) of a pixel row."""
        n = x2 - x1
        u, v = transform_point(self.inverse, s32(x1 * 256), s32(row * 256))
        a, b = self.inverse[0], self.inverse[1]
        ramp, mode = self.ramp, self.mode
        out = []
        if self.type == 0x12:
            du, dv = a >> 8, b >> 8
            for _ in range(n):
                out.append(ramp_pixel(ramp[radial_index(u, v)]))
                u, v = s32(u + du), s32(v + dv)
            return out
        if self.type == 0x13:
            return self.paint_focal(u, v, a, b, n)
        step = a >> 8
        i = 128 + (u >> 15)
        if step == 0:
            if mode & 4 and i & 0x100:
                i ^= 0xFF
            if mode & 0xC:
                i &= 0xFF
            i = 256 if i >= 256 else (0 if i < 0 else i)
            return [ramp_pixel(ramp[i])] * n
        for _ in range(n):
            out.append(ramp_pixel(ramp[spread(i, mode)]))
            u = s32(u + step)
            i = 128 + (u >> 15)
        return out

    def paint_focal(self, u, v, a, b, n):
        m, l = focal_constants(self.focal)
        X = u * 2.0 ** -22
        Y = v * 2.0 ** -22
        da = a * 2.0 ** -30
        db = b * 2.0 ** -30
        Xp = X - m
        t = m * Xp * l
        s = m * da * l
        w = 2 * l * (da * da + db * db)
        A = t * t + l * (Xp * Xp + Y * Y)
        B = 2 * l * (Xp * da + Y * db) + w / 2 + s * s + 2 * t * s
        E = w + 2 * s * s
        pad = (self.mode >> 2) & 3 == 0
        out = []
        if abs(self.focal) <= 127:
            floor = f32(0.00001)
            for _ in range(n):
                fa = f32(A)
                fa = fa if (fa != fa or fa > floor) else floor
                i = focal_single_index(t, fa)
                i = max(0, min(i, 256)) if pad else spread(max(i, 0), self.mode)
                out.append(ramp_pixel(self.ramp[i]))
                A += B
                t += s
                B += E
            return out
        D = 0.0
        for k in range(n):
            remaining = n - k
            if k == 0 or remaining & 16:
                D = fsqrt(A)
            else:
                D = fdiv(fdiv(A, D) + D, 2.0)
                D = fdiv(fdiv(A, D) + D, 2.0)
            i = spread(sat_round32((t + D) * 256.0), self.mode)
            out.append(ramp_pixel(self.ramp[i]))
            A += B
            t += s
            B += E
        return out

    def colour_at(self, x, row):
        u, v = transform_point(self.inverse, s32(x * 256), s32(row * 256))
        if self.type == 0x12:
            i = radial_index(u, v)
        elif self.type == 0x13:
            m, l = focal_constants(self.focal)
            Xp = u * 2.0 ** -22 - m
            Y = v * 2.0 ** -22
            t = m * Xp * l
            A = t * t + l * (Xp * Xp + Y * Y)
            i = focal_single_index(t, f32(A))
        else:
            i = 128 + (u >> 15)
        return ramp_pixel(self.ramp[spread(i, self.mode)])


# ---------------------------------------------------------------------------
# Bitmap fills: 32-bit bitmaps through an inverse matrix, SWF 8 sampling in a
# context that allows smoothing, magnified (no smaller level, no box filter).

class BitmapFill:
    def __init__(self, width, height, words, inverse, clipped, smooth):
        a, b, c, d, tx, ty = inverse
        assert max(abs(a), abs(b), abs(c), abs(d)) <= 0x10000
        self.w, self.h, self.words = width, height, words
        self.m = inverse
        self.a, self.b = a, b
        self.clipped = clipped
        # One to one at whole pixels: smoothing would change nothing.
        near = (((abs(a) + 15) & ~31) == 0x10000 and b == 0 and c == 0
                and tx & 0xFFFF == 0 and ty & 0xFFFF == 0)
        self.smooth = smooth and not near
        lu = math.sqrt(float(a) * a + float(c) * c)
        lv = math.sqrt(float(b) * b + float(d) * d)
        self.off_u, self.off_v = min(a, c, 0), min(b, d, 0)
        if self.smooth:
            self.off_u -= round((65536.0 - lu) * 0.5)
            self.off_v -= round((65536.0 - lv) * 0.5)
        else:
            self.off_u += round(lu * 0.5)
            self.off_v += round(lv * 0.5)
        self.opaque = all(w >> 24 == 255 for w in words)

    def pixel(self, x, y):
        w = self.words[y * self.w + x]
        return (w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF, w >> 24)

    def point(self, u, v):
        return self.pixel(u >> 16, v >> 16)

    @staticmethod
    def weighted(c, fx, fy):
        w00 = ((256 - fx) * (256 - fy)) >> 8
        w10 = (fx * (256 - fy)) >> 8
        w01 = (fy * (256 - fx)) >> 8
        w11 = 256 - w00 - w10 - w01
        return tuple((w00 * c[0][i] + w10 * c[1][i] + w01 * c[2][i] + w11 * c[3][i]) >> 8 for i in range(4))

    def bilinear(self, u, v):
        """The smoothed fetch: past the last column and row the neighbours
        are column 0 and row 0."""
        col, row = u >> 16, v >> 16
        right = col + 1 if col < self.w - 1 else 0
        below = row + 1 if row < self.h - 1 else 0
        c = [self.pixel(col, row), self.pixel(right, row), self.pixel(col, below), self.pixel(right, below)]
        return self.weighted(c, (u >> 8) & 0xFF, (v >> 8) & 0xFF)

    def fetch(self, u, v, m):
        f = self.bilinear if self.smooth else self.point
        return [f(u + self.a * k, v + self.b * k) for k in range(m)]

    def clamped(self, u, v):
        return self.pixel(min(max(u >> 16, 0), self.w - 1), min(max(v >> 16, 0), self.h - 1))

    def area(self, u, v):
        """The area sample of a footprint of at most a pixel: 8-bit bilinear
        weights, a neighbour beyond an edge being the pixel itself."""
        ix, iy = u >> 16, v >> 16
        x0 = min(max(ix, 0), self.w - 1)
        x1 = min(max(ix + 1, 0), self.w - 1) if ix < self.w - 1 else x0
        y0 = min(max(iy, 0), self.h - 1)
        y1 = min(max(iy + 1, 0), self.h - 1) if iy < self.h - 1 else y0
        c = [self.pixel(x0, y0), self.pixel(x1, y0), self.pixel(x0, y1), self.pixel(x1, y1)]
        return self.weighted(c, (u >> 8) & 0xFF, (v >> 8) & 0xFF)

    def border(self, u, v):
        return self.area(u, v) if self.smooth else self.clamped(u, v)

    def start(self, x, row):
        u, v = transform_point(self.m, x << 16, row << 16)
        return u + self.off_u, v + self.off_v

    def walk(self, x1, n, row, border, run):
        """Clipped spans: border pixels from both ends, one interior run.
        Repeating spans: segments that stay in one period (one less than the
        bitmap's size in 16.16)."""
        u0, v0 = self.start(x1, row)
        a, b = self.a, self.b
        if self.clipped:
            def interior(i):
                col, r = (u0 + a * i) >> 16, (v0 + b * i) >> 16
                if self.smooth:
                    return 1 <= col < self.w - 1 and 1 <= r < self.h - 1
                return 0 <= col < self.w and 0 <= r < self.h
            i = 0
            while i < n and not interior(i):
                border(i, self.border(u0 + a * i, v0 + b * i))
                i += 1
            j = n - 1
            while j >= i and not interior(j):
                border(j, self.border(u0 + a * j, v0 + b * j))
                j -= 1
            if i <= j:
                run(i, u0 + a * i, v0 + b * i, j - i + 1)
            return
        pu, pv = self.w * 65536 - 1, self.h * 65536 - 1

        def wrap(p, period):
            if p >= period or p < 0:
                q = tdiv(p, period)
                if p < 0:
                    q -= 1
                p -= period * q
                if p == period:
                    p = 0
            return p

        def limit(p, step, period, m):
            if step > 0:
                while p >= period:
                    p -= period
                if step > 0x20000 or p + m * step >= period:
                    m = min(m, tdiv(step - 1 + period - p, step))
            elif step < 0:
                while p <= 0:
                    p += period
                if step < -0x20000 or p + m * step < 0:
                    m = min(m, tdiv(step - p + 1, step))
            return p, m

        u, v = wrap(u0, pu), wrap(v0, pv)
        done = 0
        while done < n:
            u, m = limit(u, a, pu, n - done)
            v, m = limit(v, b, pv, m)
            if m < 1:
                return
            run(done, u, v, m)
            u += a * m
            v += b * m
            done += m

    def paint(self, x1, x2, row):
        out = [None] * (x2 - x1)

        def border(i, p):
            out[i] = p

        def run(i, u, v, m):
            out[i:i + m] = self.fetch(u, v, m)
        self.walk(x1, x2 - x1, row, border, run)
        return out

    def colour_at(self, x, row):
        u, v = self.start(x, row)
        if self.clipped:
            return self.area(u, v) if self.smooth else self.clamped(u, v)
        pu, pv = self.w * 65536, self.h * 65536
        u -= pu * (u // pu)
        v -= pv * (v // pv)
        return (self.bilinear if self.smooth else self.point)(u, v)

    def paint_span(self, t, row, x1, x2):
        """An opaque fill straight into the target: border pixels through the
        span writer one by one; runs as direct copies (32-bit words with
        alpha 0xFF, or x555 without dithering; smoothed ones only onto 32-bit
        targets), else fetched and written in pieces of 256."""
        direct = t.fmt in (7, 8) or (t.fmt == 4 and not self.smooth)

        def border(i, p):
            t.write(row, x1 + i, [p], True)

        def run(i, u, v, m):
            x = x1 + i
            pixels = self.fetch(u, v, m)
            if not direct:
                for k in range(0, m, 256):
                    t.write(row, x + k, pixels[k:k + 256], True)
                return
            line = t.rows[row]
            for k, p in enumerate(pixels):
                if t.fmt == 4:
                    line[x + k] = (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3
                else:
                    line[x + k] = 0xFF000000 | p[2] << 16 | p[1] << 8 | p[0]
        self.walk(x1, x2 - x1, row, border, run)


def bitmap_colour(width, height, words, inverse, clipped, smooth):
    fill = BitmapFill(width, height, words, inverse, clipped, smooth)
    return Colour(1, (0, 0, 0, 0), 0 if fill.opaque else 1, fill)


# ---------------------------------------------------------------------------
# The outlines of thick strokes of straight lines, as the stroke builder
# emits them through the fill-edge builder: the left side of each segment
# from its end to its start, the right side from start to end, the joins
# and the caps, with the winding rule. Widths are edge units of four pixels
# or more (no pixel snapping applies).

def vector_set_length(x, y, length):
    sq = x * x + y * y
    assert sq <= 0x7FFFFFFF
    l = f32(math.sqrt(float(sq)))
    if not l > 0.0:
        return x, y
    k = f32(f32(float(length)) / l)
    return round(f32(f32(float(x)) * k)), round(f32(f32(float(y)) * k))


JOIN_BEVEL, JOIN_MITER = 1, 2
CAP_NONE, CAP_SQUARE = 1, 2


class LineStroker:
    def __init__(self, width, join, start_cap, end_cap, miter_limit, colour, no_close=False):
        self.w = width
        self.join, self.start_cap, self.end_cap = join, start_cap, end_cap
        self.limit = miter_limit
        self.colour = colour
        self.no_close = no_close
        self.edges = []
        self.started = False

    def edge(self, p, q):
        if p[1] != q[1]:
            self.edges.append(line_edge(p[0], p[1], q[0], q[1], self.colour, 2))

    def segment(self, p0, p2):
        cx, cy = (p0[0] + p2[0]) >> 1, (p0[1] + p2[1]) >> 1
        if (cx, cy) == p0:
            n = (p2[1] - p0[1], p0[0] - p2[0])
        else:
            n = (cy - p0[1], p0[0] - cx)
        n = vector_set_length(n[0], n[1], self.w // 2)
        ls, le = (p0[0] + n[0], p0[1] + n[1]), (p2[0] + n[0], p2[1] + n[1])
        rs, re = (p0[0] - n[0], p0[1] - n[1]), (p2[0] - n[0], p2[1] - n[1])
        self.edge(le, ls)
        self.edge(rs, re)
        left, right = (ls, le), (rs, re)
        if self.started:
            continues = p0 == self.end[1]
            if continues and self.join == JOIN_BEVEL:
                self.edge(ls, self.end[0])
                self.edge(self.end[2], rs)
            elif continues and self.join == JOIN_MITER:
                self.miter(self.prev_left, left, p0, True)
                self.miter(self.prev_right, right, p0, False)
            else:
                raise ValueError('round joins are not modelled')
        else:
            self.begin = (ls, p0, rs)
            self.first_left, self.first_right = left, right
            self.started = True
        self.prev_left, self.prev_right = left, right
        self.end = (le, p2, re)

    def miter(self, incoming, outgoing, centre, left_side):
        """The tangent lines intersected in single precision; a miter longer
        than the limit is cut perpendicular to its axis."""
        a0, a1 = incoming
        b0, b1 = outgoing
        corner = [a1]
        dax, day = f32(a1[0] - a0[0]), f32(a1[1] - a0[1])
        dbx, dby = f32(b1[0] - b0[0]), f32(b1[1] - b0[1])
        den = f32(f32(dax * dby) - f32(day * dbx))
        ex, ey = f32(b0[0] - a0[0]), f32(b0[1] - a0[1])
        along_a = f32(f32(f32(ex * dby) - f32(ey * dbx)) / den) if den != 0.0 else 0.0
        along_b = f32(f32(f32(ex * day) - f32(ey * dax)) / den) if den != 0.0 else 0.0
        if den != 0.0 and along_a > 1.0 and along_b < 0.0:
            g = (a0[0] + round(f32(dax * along_a)), a0[1] + round(f32(day * along_a)))
            mx, my = f32(g[0] - centre[0]), f32(g[1] - centre[1])
            length = f32(2.0 * f32(math.sqrt(f32(f32(mx * mx) + f32(my * my)))))
            lim = f32(f32(f32(float(self.limit)) * f32(float(self.w))) / 256.0)
            if length <= lim:
                corner.append(g)
            else:
                k = f32(1.0 - f32(lim / length))
                cut_x, cut_y = f32(f32(float(g[0])) - f32(k * mx)), f32(f32(float(g[1])) - f32(k * my))
                proj_a = f32(f32(dax * mx) + f32(day * my))
                proj_b = f32(f32(dbx * mx) + f32(dby * my))
                if proj_a != 0.0 and proj_b != 0.0:
                    sa = f32(f32(f32(f32(cut_x - f32(float(a0[0]))) * mx) + f32(f32(cut_y - f32(float(a0[1]))) * my)) / proj_a)
                    sb = f32(f32(f32(f32(cut_x - f32(float(b0[0]))) * mx) + f32(f32(cut_y - f32(float(b0[1]))) * my)) / proj_b)
                    corner.append((a0[0] + round(f32(dax * sa)), a0[1] + round(f32(day * sa))))
                    corner.append((b0[0] + round(f32(dbx * sb)), b0[1] + round(f32(dby * sb))))
        corner.append(b0)
        if left_side:
            corner.reverse()
        for i in range(len(corner) - 1):
            self.edge(corner[i], corner[i + 1])

    def square_cap(self, p, q):
        h = (tdiv(q[0] - p[0], 2), tdiv(q[1] - p[1], 2))
        a = (p[0] - h[1], p[1] + h[0])
        b = (q[0] - h[1], q[1] + h[0])
        self.edge(p, a)
        self.edge(a, b)
        self.edge(b, q)

    def cap(self, code, p, q):
        if code == CAP_NONE:
            self.edge(p, q)
        elif code == CAP_SQUARE:
            self.square_cap(p, q)
        else:
            raise ValueError('round caps are not modelled')

    def stroke(self, points):
        for i in range(len(points) - 1):
            if points[i] != points[i + 1]:
                self.segment(points[i], points[i + 1])
        ls, s, rs = self.begin
        le, e, re = self.end
        if self.no_close or s != e:
            self.cap(self.end_cap, re, le)
            self.cap(self.start_cap, ls, rs)
        elif self.join == JOIN_MITER:
            self.miter(self.prev_left, self.first_left, e, True)
            self.miter(self.prev_right, self.first_right, e, False)
        else:
            self.edge(ls, le)
            self.edge(re, rs)
        # The builder pushes each edge at the front of its list.
        return list(reversed(self.edges))


# ---------------------------------------------------------------------------
# Colours, blend stacks, edges

class Colour:
    def __init__(self, kind=0, rgba=(0, 0, 0, 0), blend_mode=0, gradient=None):
        self.kind = kind
        self.rgba = rgba
        self.blend_mode = blend_mode
        self.gradient = gradient
        self.order = 0
        self.clip = None          # None, 'end' or a clip colour
        self.stack = None         # this colour's copy of a blend stack
        self.inside = 0
        self.key = None
        self.next = None
        self.shader = None

    def hides_below(self):
        return self.blend_mode == 0 and self.clip is None and self.stack is None


class BlendStack:
    def __init__(self):
        self.count = 0
        self.current = 0
        self.layers = [0] * 25
        self.modes = [0] * 24
        self.transforms = [None] * 24   # (amul, aadd, rmul, radd, gmul, gadd, bmul, badd) or None
        self.tables = [None] * 24

    def push(self, mode, transform=None):
        self.modes[self.count] = mode
        self.transforms[self.count] = transform
        self.count += 1

    def copy(self):
        c = BlendStack()
        c.count = min(self.count, 24)
        c.current = self.current
        c.layers = list(self.layers)
        c.modes = list(self.modes)
        c.transforms = list(self.transforms)
        return c

    def table(self, i):
        if self.transforms[i] is None:
            return None
        if self.tables[i] is None:
            self.tables[i] = Table(self.transforms[i])
        return self.tables[i]

    def tables_to_apply(self):
        """Every table the stack yields from its current entry."""
        base = self.current & 0x7F
        if self.current & 0x80:
            return [t for t in (self.table(i) for i in range(base, self.count)) if t]
        t = self.table(base) if base < self.count else None
        return [t] if t else []


class Edge:
    def __init__(self, x0, y0, cx, cy, x1, y1, straight, colour, fill_rule=1, direction=1, colour1=None):
        self.x0, self.y0, self.cx, self.cy, self.x1, self.y1 = x0, y0, cx, cy, x1, y1
        self.straight = straight
        self.c0, self.c1 = colour, colour1
        self.fill_rule, self.direction = fill_rule, direction


def line_edge(xa, ya, xb, yb, colour, fill_rule=1):
    """A line stored top-down; a winding edge keeps its direction."""
    direction = 1
    if yb < ya:
        xa, ya, xb, yb = xb, yb, xa, ya
        direction = -1
    return Edge(xa, ya, (xa + xb) >> 1, (ya + yb) >> 1, xb, yb, True, colour, fill_rule, direction)


def curve_edge(xa, ya, cx, cy, xb, yb, colour, fill_rule=1):
    direction = 1
    if yb < ya:
        xa, ya, xb, yb = xb, yb, xa, ya
        direction = -1
    return Edge(xa, ya, cx, cy, xb, yb, False, colour, fill_rule, direction)


RECIP_B = [0, 0x1000000] + [0x1000000 // k for k in range(2, 513)]


class Active:
    pass


def round16(x16):
    return (x16 + 0x8000) >> 16


def curve_step(e):
    e.steps -= 1
    e.x16 = s32(e.x16 + (e.xstep >> 8))
    e.xstep = s32(e.xstep + e.xstep2)
    e.y16 = s32(e.y16 + (e.ystep >> 8))
    e.ystep = s32(e.ystep + e.ystep2)


def curve_steps_to(e, row):
    while e.y16 < row << 16 and e.steps >= 0:
        curve_step(e)


def exact_x(e, bx, by, row):
    """The row's x between the base point (bx, by) and the stepped point."""
    D = e.y16 - by
    if D == 0:
        return round16(e.x16)
    prod = ((row << 16) - e.y16) * (e.x16 - bx)
    P = (prod >> 16) + ((prod >> 15) & 1)
    if P == 0:
        return round16(e.x16)
    K = tdiv(P << 17, D)
    K = (K >> 1) + (K & 1)
    K = max(-2 ** 31, min(K, 2 ** 31 - 1))
    return (e.x16 + 0x8000 + K) >> 16


def setup_edge(edge, row, exact):
    e = Active()
    e.c0, e.c1 = edge.c0, edge.c1
    e.fill_rule, e.direction = edge.fill_rule, edge.direction
    e.last_row = edge.y1
    if edge.straight:
        dy = edge.y1 - edge.y0
        dx = edge.x1 - edge.x0
        slope = s32(tdiv(dx << 16, dy) if dy else dx << 16)
        x16 = edge.x0 << 16
        if row != edge.y0:
            x16 += slope * (row - edge.y0)
        e.kind = 0 if slope == 0 else 1
        e.xstep = slope
        e.x16 = s32(x16)
        e.x = s16(round16(e.x16))
        return e
    e.kind = 3 if exact else 2
    n = 2 * (edge.y1 - edge.y0)
    t = RECIP_B[n]
    t2 = (t * t + 0x800000) >> 24
    e.steps = n
    e.xstep = s32(2 * (edge.cx - edge.x0) * t)
    e.xstep2 = s32(2 * ((edge.x1 + edge.x0) - 2 * edge.cx) * t2)
    e.ystep = s32(2 * (edge.cy - edge.y0) * t)
    e.ystep2 = s32(2 * ((edge.y1 + edge.y0) - 2 * edge.cy) * t2)
    e.x16 = edge.x0 << 16
    e.y16 = edge.y0 << 16
    e.x = edge.x0
    if row <= edge.y0:
        return e
    curve_steps_to(e, row)
    e.x = s16(exact_x(e, edge.x0 << 16, edge.y0 << 16, row) if exact else round16(e.x16))
    return e


# ---------------------------------------------------------------------------
# Target formats

DITHER = [[7, 0, 5, 1], [2, 6, 4, 3], [4, 3, 7, 2], [0, 6, 1, 5]]
EXPAND5 = [0, 15, 23, 31, 39, 47, 55, 63, 71, 79, 87, 95, 95, 111, 119, 127, 135, 143, 151, 159, 167, 175, 183,
           191, 199, 207, 215, 223, 223, 239, 247, 255]


class Target:
    def __init__(self, width, height, fmt):
        self.width, self.height, self.fmt = width, height, fmt
        self.rows = [[0] * width for _ in range(height)]

    def read(self, row, x1, x2, destination_read):
        out = []
        for p in self.rows[row][x1:x2]:
            if self.fmt == 4:
                out.append((EXPAND5[p & 31], EXPAND5[(p >> 5) & 31], EXPAND5[(p >> 10) & 31], 255))
            else:
                a = 255 if destination_read and self.fmt == 7 else p >> 24
                out.append((p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, a))
        return out

    def write(self, row, x1, pixels, opaque):
        line = self.rows[row]
        if self.fmt == 4:
            # Dithered by the count of pixels still to write: a single pixel
            # first when the count is odd, then pairs.
            n = len(pixels)
            k = 0
            drow = DITHER[row & 3]

            def put(i, br, g):
                p = pixels[i]
                red = min((p[2] & 0xFF) + br, 255)
                green = min((p[1] & 0xFF) + g, 255)
                blue = min((p[0] & 0xFF) + br, 255)
                line[x1 + i] = (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3

            if n & 1:
                c = n & 3
                put(0, drow[c], drow[(c + 1) & 3])
                k = 1
            while k < n:
                c = (n - k) & 3
                put(k, drow[c], drow[c])
                put(k + 1, drow[(c + 1) & 3], drow[(c + 1) & 3])
                k += 2
            return
        alpha_or = 0xFF000000 if opaque else 0
        n = len(pixels)
        for i, p in enumerate(pixels):
            if n >= 2 and i < (n & ~1):
                lanes = [min(v, 255) for v in p]
            else:
                lanes = [v & 0xFF for v in p]
            line[x1 + i] = (lanes[3] << 24 | lanes[2] << 16 | lanes[1] << 8 | lanes[0]) | alpha_or

    def solid_fill(self, row, x1, x2, rgba, opaque):
        line = self.rows[row]
        b, g, r, a = (v & 0xFF for v in rgba)
        if self.fmt == 4:
            pattern = [min((r + d) >> 3, 31) << 10 | min((g + d) >> 3, 31) << 5 | min((b + d) >> 3, 31)
                       for d in DITHER[row & 3]]
            for x in range(x1, x2):
                line[x] = pattern[x & 3]
            return
        word = a << 24 | r << 16 | g << 8 | b
        if opaque:
            word |= 0xFF000000
        for x in range(x1, x2):
            line[x] = word

    def raw(self):
        size = 2 if self.fmt == 4 else 4
        return b''.join(p.to_bytes(size, 'little') for line in self.rows for p in line)

    def hash(self):
        return fnv1a64(self.raw())


# ---------------------------------------------------------------------------
# The rasteriser

class Run:
    def __init__(self, start, end):
        self.start, self.end = start, end
        self.samples = []      # one stack per recorded sub-row, topmost first
        self.non_solid = self.differ = self.transparent = self.destination = False

    def split(self, x):
        right = Run(x, self.end)
        right.samples = [list(s) for s in self.samples]
        right.non_solid, right.differ = self.non_solid, self.differ
        right.transparent, right.destination = self.transparent, self.destination
        self.end = x
        return right


class Raster:
    def __init__(self, target, factor, version=10):
        self.t = target
        self.f = factor
        self.clip = (0, target.width * factor, 0, target.height * factor)  # xmin, xmax, ymin, ymax
        self.rows = self.clip[3] - self.clip[2] + 1
        self.depth_limit = 12 if version <= 7 else 24
        self.target_valid = False
        self.destination_read = False
        self.alpha_layers = False
        self.fast_path = True
        self.reset_pass()

    def reset_pass(self):
        self.buckets = [[] for _ in range(self.rows)]
        self.touched = [0x7FFFFFFF, 0, 0x7FFFFFFF, 0]  # row min, row max, x min, x max
        self.layer = 0
        self.edges_added = False

    # -- queueing

    def add_edges(self, edges):
        xmin, xmax, ymin, ymax = self.clip
        for e in edges:
            if e.y0 > ymax or e.y1 <= ymin:
                continue
            self.touched[0] = min(self.touched[0], e.y0)
            self.touched[1] = max(self.touched[1], e.y1)
            self.touched[2] = min(self.touched[2], e.x0, e.x1, e.cx)
            self.touched[3] = max(self.touched[3], e.x0, e.x1, e.cx)
            self.buckets[max(0, e.y0 - ymin)].insert(0, e)
        self.edges_added = True

    def add_shape(self, edges, colours, clip=None, stack=None):
        if all(c.kind == 0 and c.rgba[3] == 0 for c in colours):
            return
        self.add_edges(edges)
        layer = self.layer >> 16
        if stack is not None:
            stack.layers[min(stack.count, 24)] = layer
        for c in colours:
            c.order = (c.order & 0xFFFF) | layer << 16
            c.clip = clip
            c.stack = None
            if stack is not None:
                self.destination_read = True
                if 0 < stack.count < 24 and stack.modes[stack.count - 1] != 1:
                    stack.modes[stack.count] = 1
                    stack.transforms[stack.count] = None
                    stack.count += 1
                c.stack = stack.copy()
                c.blend_mode = 1
        self.layer += 0x10000

    def fill_background(self, b, g, r):
        self.target_valid = False
        bg = Colour(0, (b, g, r, 255), 0)
        xmin, xmax, ymin, ymax = self.clip
        self.add_shape([line_edge(xmin, ymin, xmin, ymax, bg), line_edge(xmax, ymin, xmax, ymax, bg)], [bg])

    def finish_pass(self):
        if self.edges_added:
            self.paint_all()
            self.reset_pass()
            self.target_valid = True

    # -- reading and writing the target

    def read_target(self, row, x1, x2):
        if self.target_valid:
            return self.t.read(row, x1, x2, self.destination_read)
        return [(255, 255, 255, 255)] * (x2 - x1)

    def composite_onto_target(self, row, x1, src):
        dst = self.read_target(row, x1, x1 + len(src))
        over_span(src, dst)
        self.t.write(row, x1, dst, False)

    def resolve_pixel(self, row, x, sums):
        if sums[3] == 0:
            return
        sh = 2 if self.f == 2 else 4
        p = tuple((v >> sh) & 0xFF for v in sums)
        if p[3] == 255:
            if self.t.fmt == 4:
                self.t.rows[row][x] = (p[2] & 0xF8) << 7 | (p[1] & 0xF8) << 2 | p[0] >> 3
            else:
                self.t.rows[row][x] = p[3] << 24 | p[2] << 16 | p[1] << 8 | p[0]
            return
        d = self.read_target(row, x, x + 1)[0]
        self.t.write(row, x, [over(p, d)], False)

    # -- colours

    def evaluate(self, c, x, key):
        if c.kind != 0 and c.key != key:
            c.rgba = c.gradient.colour_at(x, self.pixel_row)
            c.key = key
        return c.rgba

    def paint_span(self, c, x1, x2):
        """An opaque colour straight into the target."""
        if c.kind == 0:
            self.t.solid_fill(self.pixel_row, x1, x2, c.rgba, True)
            return
        if c.kind == 1:
            c.gradient.paint_span(self.t, self.pixel_row, x1, x2)
            return
        while x1 < x2:
            end = min(x2, x1 + 256)
            self.t.write(self.pixel_row, x1, c.gradient.paint(x1, end, self.pixel_row), True)
            x1 = end

    def composite_colour(self, c, x1, x2, buf):
        """A colour's compositing span operation onto buf."""
        mode = c.blend_mode
        if c.kind == 0:
            if mode <= 1:
                for i in range(len(buf)):
                    buf[i] = over(c.rgba, buf[i])
                return
            s = c.rgba
            for t in c.stack.tables_to_apply():
                s = t.apply(s)
            for i in range(len(buf)):
                buf[i] = blend_pixel(s, buf[i], mode)
            return
        src = c.gradient.paint(x1, x2, self.pixel_row)
        if mode == 0 and c.stack is None:
            buf[:] = src
            return
        if mode <= 1:
            over_span(src, buf)
            return
        for t in c.stack.tables_to_apply():
            src = [t.apply(p) for p in src]
        for i in range(len(buf)):
            buf[i] = blend_pixel(src[i], buf[i], mode)

    # -- blend groups

    def group_blend(self, s, first):
        j = max(first, 0)
        while j < s.count and s.modes[j] == 1:
            j += 1
        return (j, s.modes[j]) if j < s.count else (s.count, 1)

    def blend_group(self, stack, n, depth, alone, nested):
        d = max(depth, 0)
        if n <= 0 or stack[n - 1].stack is None or d >= stack[n - 1].stack.count:
            return n
        layer = stack[n - 1].stack.layers[d]
        while n > 0:
            c = stack[n - 1]
            s = c.stack
            j, mode = self.group_blend(s, depth + 1)
            above = stack[n - 2] if n > 1 else None
            if depth < 0 and not self.alpha_layers and any(m in (11, 12) for m in s.modes[j:s.count]):
                n -= 1
            elif j < s.count and above is not None and above.stack is not None and j < above.stack.count \
                    and above.stack.layers[j] == s.layers[j]:
                n = nested(n, j, mode, s)
            else:
                saved = c.blend_mode
                c.blend_mode = mode
                s.current = j | 0x80
                alone(c)
                c.blend_mode = saved
                n -= 1
            if n <= 0:
                break
            nxt = stack[n - 1].stack
            if nxt is None or d >= nxt.count or nxt.layers[d] != layer:
                break
        return n

    def group_span(self, stack, n, x1, x2, buf, depth):
        def nested(n, j, mode, s):
            group = [(0, 0, 0, 0)] * len(buf)
            n = self.group_span(stack, n, x1, x2, group, j)
            s.current = j
            for t in s.tables_to_apply():
                group = [t.apply(p) for p in group]
            for i in range(len(buf)):
                buf[i] = blend_pixel(group[i], buf[i], mode)
            return n
        return self.blend_group(stack, n, depth, lambda c: self.composite_colour(c, x1, x2, buf), nested)

    def group_pixel(self, stack, n, x, key, pixel, depth):
        def alone(c):
            v = self.evaluate(c, x, key)
            if c.blend_mode <= 1:
                pixel[0] = over(v, pixel[0])
                return
            for t in c.stack.tables_to_apply():
                v = t.apply(v)
            pixel[0] = blend_pixel(v, pixel[0], c.blend_mode)

        def nested(n, j, mode, s):
            group = [(0, 0, 0, 0)]
            n = self.group_pixel(stack, n, x, key, group, j)
            s.current = j
            g = group[0]
            for t in s.tables_to_apply():
                g = t.apply(g)
            pixel[0] = blend_pixel(g, pixel[0], mode)
            return n
        return self.blend_group(stack, n, depth, alone, nested)

    def composite_stack(self, x1, x2, stack):
        """The stack (topmost first) over pixels [x1, x2), in pieces of 256."""
        n = len(stack)
        bottom = stack[-1]
        while x1 < x2:
            end = min(x2, x1 + 256)
            k = n
            if bottom.blend_mode != 0 or bottom.stack is not None:
                buf = self.read_target(self.pixel_row, x1, end)
            elif bottom.kind == 0:
                base = bottom.rgba
                k -= 1
                while k > 0 and stack[k - 1].kind == 0 and stack[k - 1].stack is None:
                    base = over(stack[k - 1].rgba, base)
                    k -= 1
                buf = [base] * (end - x1)
            else:
                buf = [(0, 0, 0, 0)] * (end - x1)
            while k > 0:
                c = stack[k - 1]
                if c.stack is not None:
                    k = self.group_span(stack, k, x1, end, buf, -1)
                else:
                    self.composite_colour(c, x1, end, buf)
                    k -= 1
            self.t.write(self.pixel_row, x1, buf, False)
            x1 = end

    # -- the sweep

    def clipped_out(self, c):
        """Clip regions never paint; a clipped colour shows only where its
        whole clip chain is inside."""
        if c.kind == 5:
            return True
        k = c.clip
        while k is not None and k != 'end':
            if not k.inside:
                return True
            k = k.clip
        return False

    def visible_colours(self, limit):
        out = []
        for c in self.active_colours:
            if self.clipped_out(c):
                continue
            if len(out) < limit:
                out.append(c)
            else:
                out[-1] = c
            if c.blend_mode == 0:
                break
        return out

    def emit(self, x):
        x_from, self.last_x = self.last_x, x
        if self.f == 1 or self.row_shift:
            sh = self.row_shift
            x1 = max(x_from >> sh, 0)
            x2 = min(x >> sh, self.t.width)
            if x1 >= x2:
                return
            stack = self.visible_colours(self.depth_limit if sh else 255)
            if not stack:
                return
            if stack[0].blend_mode == 0:
                self.paint_span(stack[0], x1, x2)
            else:
                self.composite_stack(x1, x2, stack)
            return
        runs = self.runs
        i = self.cursor
        if i is None or runs[i].start >= x:
            return
        while i < len(runs) and runs[i].end <= x_from:
            i += 1
        if i < len(runs) and runs[i].start < x_from:
            runs.insert(i + 1, runs[i].split(x_from))
            i += 1
        while i < len(runs) and runs[i].start < x:
            if runs[i].end <= x:
                self.record(runs[i])
                i += 1
                continue
            runs.insert(i + 1, runs[i].split(x))
            self.record(runs[i])
            i += 1
            break
        self.cursor = i if i < len(runs) else None

    def record(self, run):
        """This sub-row's visible colours as the run's next sample; the
        flags follow every colour stored, a replaced last one included."""
        stack = []
        first = run.samples[0] if run.samples else None
        for c in self.active_colours:
            if self.clipped_out(c):
                continue
            slot = len(stack) if len(stack) < self.depth_limit else self.depth_limit - 1
            if slot == len(stack):
                stack.append(c)
            else:
                stack[slot] = c
            if first is not None and (slot >= len(first) or first[slot] is not c):
                run.differ = True
            if c.kind != 0:
                run.non_solid = True
            if c.blend_mode == 0:
                break
            run.transparent = True
            if c.stack is not None:
                run.destination = run.non_solid = True
        if not stack:
            return
        if first is not None and len(stack) != len(first):
            run.differ = True
        run.samples.append(stack)

    def insert_place(self, c):
        lst = self.active_colours
        if not lst or lst[-1].order >= c.order:
            return len(lst)
        for i, other in enumerate(lst):
            if other.order <= c.order:
                return i
        return len(lst)

    def visible_at(self, index):
        return not any(c.hides_below() for c in self.active_colours[:index])

    def change(self, c, x, inside):
        """Sets a colour's inside count, emitting when the change shows."""
        lst = self.active_colours
        if c.inside and not inside:
            if self.visible_at(lst.index(c)):
                self.emit(x)
            lst.remove(c)
        elif not c.inside and inside:
            place = self.insert_place(c)
            if self.visible_at(place):
                self.emit(x)
            lst.insert(place, c)
        c.inside = inside

    def sweep_colours(self):
        for c in self.active_colours:
            c.inside = 0
        self.active_colours = []
        self.last_x = self.clip[0]
        for e in self.active:
            if e.fill_rule == 0:
                self.change(e.c0, e.x, 0 if e.c0.inside else 1)
                if e.c1 is not None:
                    self.change(e.c1, e.x, 0 if e.c1.inside else 1)
            elif e.fill_rule == 1:
                self.change(e.c0, e.x, 0 if e.c0.inside else 1)
            elif e.c0.inside:
                self.change(e.c0, e.x, s8(e.c0.inside + e.direction))
            elif e.direction:
                self.change(e.c0, e.x, e.direction)
        for c in self.active_colours:
            c.inside = 0
        self.active_colours = []

    def sweep_row(self):
        y = self.row
        if self.f == 1:
            self.pixel_row = y
        else:
            if self.runs is None:
                self.runs = [Run(self.clip[0], self.clip[1])]
            self.cursor = 0
        self.sweep_colours()
        keep = []
        for e in self.active:
            if y + 1 < e.last_row:
                self.step(e, y + 1)
                keep.append(e)
            else:
                self.classes[e.cls] -= 1
        self.active = keep

    def step(self, e, row):
        if e.kind == 1:
            e.x16 = s32(e.x16 + e.xstep)
            x = s16(round16(e.x16))
            if x != e.x:
                self.resort = True
            e.x = x
        elif e.kind == 2:
            curve_steps_to(e, row)
            e.x = s16(round16(e.x16))
            self.resort = True
        elif e.kind == 3:
            bx, by = e.x16, e.y16
            curve_steps_to(e, row)
            e.x = s16(exact_x(e, bx, by, row))
            self.resort = True

    def classify(self, edge):
        mask = self.f - 1
        xmin, xmax, ymin, ymax = self.clip
        if not (edge.straight and edge.x0 == edge.x1 and edge.x0 & mask == 0
                and (edge.y0 < ymin or edge.y0 & mask == 0) and (edge.y1 >= ymax or edge.y1 & mask == 0)):
            return 2
        return 0 if edge.c0.kind == 5 else 1

    def activate(self, row):
        bucket = self.row - self.clip[2]
        if not 0 <= bucket < self.rows:
            return
        for edge in self.buckets[bucket]:
            if edge.y1 <= row:
                continue
            e = setup_edge(edge, row, self.f == 1)
            e.cls = self.classify(edge)
            self.classes[e.cls] += 1
            # After the edges of smaller or equal x.
            i = len(self.active)
            while i > 0 and self.active[i - 1].x > e.x:
                i -= 1
            self.active.insert(i, e)

    def sort(self):
        if self.resort and self.active:
            self.resort = False
            self.active.sort(key=lambda e: e.x)

    def next_bucket_row(self, row):
        for i in range(max(0, row - self.clip[2] + 1), self.rows):
            if self.buckets[i]:
                return self.clip[2] + i
        return self.clip[2] + self.rows

    # -- resolving runs

    def sample_value(self, run, stack, x, key):
        if not stack:
            return (0, 0, 0, 0)
        k = len(stack)
        if run.destination:
            pixel = self.read_target(self.pixel_row, x, x + 1)[0]
        else:
            pixel = self.evaluate(stack[-1], x, key)
            k -= 1
        while k > 0:
            c = stack[k - 1]
            if c.stack is not None:
                box = [pixel]
                k = self.group_pixel(stack, k, x, key, box, -1)
                pixel = box[0]
                continue
            pixel = over(self.evaluate(c, x, key), pixel)
            k -= 1
        return pixel

    def run_value(self, run, x):
        key = self.pixel_row << 16 | (x & 0xFFFF)
        count = len(run.samples)

        def opaque(c):
            p = self.evaluate(c, x, key)
            return (p[0], p[1], p[2], 255)

        if run.transparent:
            if not run.differ:
                p = self.sample_value(run, run.samples[0], x, key)
                return [v * count for v in p]
            values = [self.sample_value(run, s, x, key) for s in run.samples]
        elif run.differ:
            values = [opaque(s[0]) for s in run.samples]
        else:
            p = opaque(run.samples[-1][0])
            return [v * count for v in p]
        return [sum(v[i] for v in values) for i in range(4)]

    def resolve_row(self):
        f = self.f
        sh = 1 if f == 2 else 2
        mask = f - 1
        self.pixel_row = p = self.row >> sh
        acc = {'x': -32000, 'sums': [0, 0, 0, 0]}

        def add(x, value, weight):
            if acc['x'] != x:
                self.resolve_pixel(p, acc['x'], acc['sums'])
                acc['x'] = x
                acc['sums'] = [0, 0, 0, 0]
            acc['sums'] = [acc['sums'][i] + weight * value[i] for i in range(4)]

        for run in self.runs or []:
            if not run.samples:
                continue
            a, b = run.start >> sh, run.end >> sh
            sc, ec = run.start & mask, run.end & mask
            cache = {}

            def value(x):
                if run.non_solid:
                    return self.run_value(run, x)
                if 'v' not in cache:
                    cache['v'] = self.run_value(run, x)
                return cache['v']

            if a == b:
                add(a, value(a), ec - sc)
                continue
            first = a
            if sc:
                add(a, value(a), f - sc)
                first = a + 1
            if first < b:
                if not run.differ and len(run.samples) == f:
                    if run.transparent:
                        self.composite_stack(first, b, run.samples[0])
                    else:
                        self.paint_span(run.samples[0][0], first, b)
                else:
                    x1 = first
                    while x1 < b:
                        end = min(b, x1 + 256)
                        buf = [tuple(v >> (f >> 1) & 0xFF for v in value(x)) for x in range(x1, end)]
                        if len(run.samples) == f and not run.transparent:
                            self.t.write(p, x1, buf, True)
                        else:
                            self.composite_onto_target(p, x1, buf)
                        x1 = end
            if ec:
                add(b, value(b), ec)
        self.resolve_pixel(p, acc['x'], acc['sums'])
        self.runs = None

    # -- the paint driver

    def vertical_rows(self, sweep, end_row):
        self.pixel_row = self.row >> self.row_shift
        if sweep:
            self.sweep_colours()
        keep = []
        for e in self.active:
            if e.last_row <= end_row:
                self.classes[e.cls] -= 1
            else:
                keep.append(e)
        self.active = keep

    def paint_all(self):
        f = self.f
        xmin, xmax, ymin, ymax = self.clip
        top = max(self.touched[0] & -f, ymin)
        bottom = min((self.touched[1] + f - 1) & -f, ymax)
        self.active = []
        self.active_colours = []
        self.classes = [0, 0, 0, 0]
        self.runs = None
        self.cursor = None
        self.row_shift = 0
        self.resort = True
        self.row = top
        if f == 1:
            while self.row < bottom:
                self.activate(self.row)
                self.sort()
                self.sweep_row()
                self.row += 1
            return
        while self.row < bottom:
            row = self.row
            self.activate(row)
            if self.fast_path and self.classes[2] == 0:
                limit = min(self.next_bucket_row(row), bottom) & -f
                if limit > row:
                    self.sort()
                    self.row_shift = f >> 1
                    self.f = 1
                    if self.classes[1] > 0:
                        while self.row < limit:
                            self.vertical_rows(True, self.row + f)
                            self.row += f
                    else:
                        self.vertical_rows(False, limit)
                        self.row = limit
                    self.row_shift = 0
                    self.f = f
                    continue
            for _ in range(f - 2):
                self.sort()
                self.sweep_row()
                self.row += 1
                self.activate(self.row)
            self.sort()
            self.sweep_row()
            self.row += 1
            self.activate(self.row)
            self.sort()
            self.sweep_row()
            self.resolve_row()
            self.row += 1


# ---------------------------------------------------------------------------
# Scenes. Coordinates are quarter pixels; edge units are quarters * f / 4.

SCENE_WIDTH, SCENE_HEIGHT = 64, 48
BACKGROUND = (0x99, 0x66, 0x33)  # blue, green, red


def q(v, f):
    return v * f // 4


def polygon(points, f, colour, fill_rule=1):
    out = []
    for i in range(len(points)):
        (xa, ya), (xb, yb) = points[i], points[(i + 1) % len(points)]
        if ya == yb:
            continue
        out.append(line_edge(q(xa, f), q(ya, f), q(xb, f), q(yb, f), colour, fill_rule))
    return out


def rectangle(x0, y0, x1, y1, f, colour):
    return polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], f, colour)


STAR = [(128, 16), (175, 161), (52, 71), (204, 71), (81, 161)]
BLOB = [((128, 12), (232, 12), (236, 96)), ((236, 96), (240, 180), (128, 180)),
        ((128, 180), (20, 180), (24, 96)), ((24, 96), (28, 12), (128, 12))]
LINEAR_STOPS = (3, [0, 128, 255], [0xFFE03020, 0xC820C040, 0xFF2040E0])
RADIAL_STOPS = (2, [0, 255], [0xFFFFFFFF, 0xFF800010])
LINEAR_INVERSE = (0x4000000, 0, 0x1000000, 0x4000000, -0x980000, -0x600000)
RADIAL_INVERSE = (0x3333333, 0, 0, 0x4000000, -6710886, -6291456)


def gradient_colour(stops, inverse, spread_bits, linear):
    count, ratios, colours = stops
    mode = spread_bits << 2
    gtype = 0x10 if linear else (0x13 if spread_bits else 0x12)
    opaque = all(c >> 24 == 255 for c in colours[:count])
    grad = Gradient(gtype, inverse, build_ramp(count, ratios, colours, mode), mode)
    return Colour(2, (0, 0, 255, 255), 0 if opaque else 1, grad)


# The bitmaps of the bitmap scenes: 7 x 5 opaque, 6 x 6 translucent
# (premultiplied), rows of 0xAARRGGBB words.
def opaque_bitmap():
    return 7, 5, [0xFF000000 | ((x * 37 + y * 11) & 0xFF) << 16 | ((x * 71 + y * 29 + 40) & 0xFF) << 8
                  | ((x * 13 + y * 53 + 90) & 0xFF) for y in range(5) for x in range(7)]


def translucent_bitmap():
    words = []
    for y in range(6):
        for x in range(6):
            alpha = 80 + (x * 29 + y * 17) % 176
            red = (x * 41 + y * 7) % (alpha + 1)
            green = (x * 11 + y * 61) % (alpha + 1)
            blue = (x * 5 + y * 19 + 30) % (alpha + 1)
            words.append(alpha << 24 | red << 16 | green << 8 | blue)
    return 6, 6, words


BITMAP_SCENES = {
    # name: (bitmap, inverse matrix, clipped, smooth, shape)
    'bitmap-repeat-point': (opaque_bitmap, (0xA000, 0x3000, -0x3000, 0xA000, 0x20000, -0x18000), False, False,
                            ('rect', (17, 13, 241, 179))),
    'bitmap-repeat-smooth': (opaque_bitmap, (0xC000, 0, 0, 0xB000, 0x8000, 0x4000), False, True,
                             ('rect', (17, 13, 241, 179))),
    'bitmap-clip-point': (opaque_bitmap, (0x4000, 0, 0, 0x4000, -0x28000, -0x18000), True, False,
                          ('rect', (9, 9, 247, 183))),
    'bitmap-clip-smooth': (translucent_bitmap, (0x3000, 0x1000, -0x1000, 0x3000, -0x10000, -0x8000), True, True,
                           ('octagon', (128, 96, 80))),
}

# name: [(points in quarter pixels, width in pixels, join, start cap, end
# cap, miter limit (8.8), colour)]
STROKE_SCENES = {
    'stroke-bevel': [([(24, 40), (120, 24), (200, 100), (60, 160)], 4, JOIN_BEVEL, CAP_NONE, CAP_NONE, 768,
                      (0x30, 0x80, 0x20, 255))],
    'stroke-miter': [([(30, 30), (220, 50), (150, 170), (40, 120), (30, 30)], 4, JOIN_MITER, CAP_NONE, CAP_NONE, 768,
                      (0x20, 0x50, 0xD0, 255)),
                     ([(20, 184), (128, 110), (236, 184)], 5, JOIN_MITER, CAP_SQUARE, CAP_SQUARE, 256,
                      (0x40, 0x10, 0x80, 0xC0))],
}


def scene_shapes(name, f):
    """The shapes of a scene, in queueing order: (edges, colours)."""
    if name in BITMAP_SCENES:
        make, inverse, clipped, smooth, (kind, args) = BITMAP_SCENES[name]
        c = bitmap_colour(*make(), inverse, clipped, smooth)
        if kind == 'rect':
            return [(rectangle(*args, f, c), [c])]
        return [(polygon(octagon(*args), f, c), [c])]
    if name in STROKE_SCENES:
        shapes = []
        for points, width, join, start_cap, end_cap, limit, rgba in STROKE_SCENES[name]:
            c = Colour(0, rgba, 0 if rgba[3] == 255 else 1)
            stroker = LineStroker(width * f, join, start_cap, end_cap, limit, c)
            shapes.append((stroker.stroke([(q(x, f), q(y, f)) for x, y in points]), [c]))
        return shapes
    if name == 'rect':
        c = Colour(0, (0x20, 0x80, 0xE0, 255), 0)
        return [(rectangle(40, 32, 160, 120, f, c), [c])]
    if name == 'triangle':
        c = Colour(0, (0x30, 0xB0, 0x20, 255), 0)
        return [(polygon([(21, 18), (235, 81), (82, 176)], f, c), [c])]
    if name in ('star-evenodd', 'star-nonzero'):
        c = Colour(0, (0xD0, 0x40, 0x30, 255), 0)
        return [(polygon(STAR, f, c, 1 if name == 'star-evenodd' else 2), [c])]
    if name == 'blob':
        c = Colour(0, (0x90, 0x20, 0x70, 255), 0)
        edges = [curve_edge(q(a[0], f), q(a[1], f), q(k[0], f), q(k[1], f), q(b[0], f), q(b[1], f), c)
                 for a, k, b in BLOB]
        return [(edges, [c])]
    if name == 'translucent':
        shapes = []
        for rect, rgba in (((25, 22, 154, 123), (0, 0, 128, 128)), ((83, 57, 210, 162), (0, 100, 0, 160)),
                           ((50, 82, 177, 179), (96, 40, 0, 96))):
            c = Colour(0, rgba, 1)
            shapes.append((rectangle(*rect, f, c), [c]))
        return shapes
    kind, spread_name = name.split('-')
    spread_bits = {'pad': 0, 'reflect': 1, 'repeat': 2}[spread_name]
    if kind == 'linear':
        c = gradient_colour(LINEAR_STOPS, LINEAR_INVERSE, spread_bits, True)
    else:
        c = gradient_colour(RADIAL_STOPS, RADIAL_INVERSE, spread_bits, False)
    return [(rectangle(17, 13, 241, 179, f, c), [c])]


SCENES = ['rect', 'triangle', 'star-evenodd', 'star-nonzero', 'blob', 'translucent', 'linear-pad',
          'linear-reflect', 'linear-repeat', 'radial-pad', 'radial-reflect', 'radial-repeat'] + \
    list(BITMAP_SCENES) + list(STROKE_SCENES)


def draw_scene(name, f, fmt):
    target = Target(SCENE_WIDTH, SCENE_HEIGHT, fmt)
    r = Raster(target, f)
    r.fill_background(*BACKGROUND)
    for edges, colours in scene_shapes(name, f):
        r.add_shape(edges, colours)
    r.finish_pass()
    return target


# The two passes of the 480 x 320 program (factor 2, format 7).

def octagon(cx, cy, radius):
    k = radius * 29 // 70  # tan(22.5 degrees) ~ 0.414
    return [(cx - k, cy - radius), (cx + k, cy - radius), (cx + radius, cy - k), (cx + radius, cy + k),
            (cx + k, cy + radius), (cx - k, cy + radius), (cx - radius, cy + k), (cx - radius, cy - k)]


def real_use_frames():
    f = 2
    target = Target(480, 320, 7)
    r = Raster(target, f)
    r.fill_background(0x38, 0x2A, 0x1E)
    panel = Colour(0, (0xE8, 0xE0, 0xD8, 255), 0)
    r.add_shape(rectangle(80, 80, 1840, 560, f, panel), [panel])
    count, ratios, colours = 3, [0, 100, 255], [0xFF1040A0, 0xFFF0C020, 0x6020E0F0]
    grad = Gradient(0x10, (0x800000, 0x100000, 0, 0x800000, -0x780000, 0),
                    build_ramp(count, ratios, colours, 0), 0)
    sky = Colour(2, (0, 0, 255, 255), 1, grad)
    r.add_shape(rectangle(97, 641, 1783, 1221, f, sky), [sky])
    shade = Colour(0, (0x40, 0x10, 0x00, 0x80), 1)
    r.add_shape(polygon([(150, 700), (1700, 620), (900, 1240)], f, shade), [shade])
    # A multiply layer whose colour transform halves alpha, over two shapes.
    layer = BlendStack()
    layer.push(3, (128, 0, 256, 0, 256, 0, 256, 0))
    first = Colour(0, (0x20, 0x60, 0xC0, 255), 0)
    second = Colour(0, (0xC0, 0x50, 0x10, 255), 0)
    r.add_shape(polygon(octagon(700, 800, 260), f, first), [first], None, layer)
    r.add_shape(polygon(octagon(960, 880, 300), f, second), [second], None, layer)
    r.finish_pass()
    frame1 = target.hash()
    # The second pass composites over the first.
    star = Colour(0, (0x10, 0x70, 0xA8, 0xB0), 1)
    r.add_shape(polygon([(x * 4 + 200, y * 4 + 300) for x, y in STAR], f, star, 2), [star])
    count, ratios, colours = 2, [0, 255], [0xE0FFFFFF, 0x00FF8000]
    halo = Colour(2, (0, 0, 255, 255), 1,
                  Gradient(0x12, (0x1555555, 0, 0, 0x1555555, -32767875, -8738100),
                           build_ramp(count, ratios, colours, 0), 0))
    r.add_shape(polygon(octagon(1500, 400, 240), f, halo), [halo])
    r.finish_pass()
    frame2 = target.hash()
    # The third pass: a PNG image's pixels tiled (smoothed) and clipped
    # (point-sampled, four pixels a texel), and thick strokes of lines.
    w, h, words = program_image()
    tiled = bitmap_colour(w, h, words, (0x8000, 0x1000, -0x1000, 0x8000, 0, 0), False, True)
    r.add_shape(rectangle(80, 680, 900, 1200, f, tiled), [tiled])
    clipped = bitmap_colour(w, h, words, (0x4000, 0, 0, 0x4000, -5079040, -3276800), True, False)
    r.add_shape(polygon(octagon(1340, 900, 260), f, clipped), [clipped])
    for points, width, join, caps, limit, rgba in PROGRAM_STROKES:
        c = Colour(0, rgba, 0 if rgba[3] == 255 else 1)
        stroker = LineStroker(width * f, join, caps, caps, limit, c)
        r.add_shape(stroker.stroke([(q(x, f), q(y, f)) for x, y in points]), [c])
    r.finish_pass()
    return frame1, frame2, target.hash()


def program_image():
    """The 12 x 9 opaque RGB image of the program's PNG file, as the PNG
    reader gives it: 0xFF, red, green, blue."""
    words = []
    for y in range(9):
        for x in range(12):
            red, green, blue = (x * 20 + y * 7) & 0xFF, (x * 3 + y * 25 + 60) & 0xFF, ((x * 11) ^ (y * 13)) & 0xFF
            words.append(0xFF000000 | red << 16 | green << 8 | blue)
    return 12, 9, words


# (points in quarter pixels, width in pixels, join, caps, miter limit, colour)
PROGRAM_STROKES = [
    ([(120, 400), (500, 300), (760, 520), (1100, 380)], 6, JOIN_BEVEL, CAP_SQUARE, 512, (0x10, 0xC0, 0xF0, 255)),
    ([(1200, 120), (1800, 200), (1500, 560), (1250, 450)], 6, JOIN_MITER, CAP_NONE, 512, (0x60, 0x20, 0x40, 0xA0)),
]


# Tables of focal spans and ramps.

FOCAL_INVERSE = (38347922, 1 << 20, -(1 << 19), 38347922, -4908534, -4908534)
FOCAL_RATIOS = [-256, 0, 127, 128, 255]


def focal_table_hash(focal, spread_bits):
    ramp = [0xFF000000 | i for i in range(257)]
    mode = spread_bits << 2
    g = Gradient(0x13, FOCAL_INVERSE, ramp, mode, focal)
    data = bytearray()
    for row in range(64):
        for p in g.paint(0, 64, row):
            data += bytes(v & 0xFF for v in p)
    return fnv1a64(data)


def ramp_hash(ramp):
    return fnv1a64(b''.join(w.to_bytes(4, 'little') for w in ramp))


RAMPS = {
    'ramp-three-stops': (LINEAR_STOPS, 0),
    'ramp-linear-rgb-black-white': ((2, [0, 255], [0xFF000000, 0xFFFFFFFF]), 1),
    'ramp-linear-rgb-three-stops': (LINEAR_STOPS, 1),
}


def all_hashes():
    out = []
    for name in SCENES:
        for f in (1, 2, 4):
            for fmt in (7, 4):
                out.append(('scene-%s-f%d-%d' % (name, f, fmt), draw_scene(name, f, fmt).hash()))
    for spread_name, bits in (('pad', 0), ('reflect', 1), ('repeat', 2)):
        for focal in FOCAL_RATIOS:
            out.append(('focal-%s-%d' % (spread_name, focal), focal_table_hash(focal, bits)))
    for name, ((count, ratios, colours), mode) in RAMPS.items():
        out.append((name, ramp_hash(build_ramp(count, ratios, colours, mode))))
    for i, frame in enumerate(real_use_frames()):
        out.append(('program-pass%d' % (i + 1), frame))
    return out


def read_table(path):
    table = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith('#'):
                name, value = line.split()
                table[name] = int(value, 16)
    return table


def frame_target(name):
    """The target of a scene or program pass by its table name."""
    if name.startswith('program-pass'):
        frames = []
        original = Target

        class Recording(original):
            def hash(self):
                frames.append(bytes(self.raw()))
                return original.hash(self)

        globals()['Target'] = Recording
        try:
            real_use_frames()
        finally:
            globals()['Target'] = original
        return frames[int(name[-1]) - 1]
    _, rest = name.split('-', 1)
    scene, f, fmt = rest.rsplit('-', 2)
    return bytes(draw_scene(scene, int(f[1:]), int(fmt)).raw())


def main(argv):
    if len(argv) >= 4 and argv[1] == '--dump':
        with open(argv[3], 'wb') as out:
            out.write(frame_target(argv[2]))
        return 0
    hashes = all_hashes()
    if len(argv) >= 3 and argv[1] == '--check':
        table = read_table(argv[2])
        bad = 0
        for name, value in hashes:
            if table.get(name) != value:
                bad += 1
                print('%s: reference %016x, table %s' % (name, value,
                      '%016x' % table[name] if name in table else 'missing'))
        print('%d hashes, %d differ' % (len(hashes), bad))
        return 1 if bad else 0
    if len(argv) >= 3 and argv[1] == '--write':
        with open(argv[2]) as f:
            lines = [l for l in f if l.startswith('#') or not l.strip()]
        ours = {name for name, _ in hashes}
        kept = [l for l in open(argv[2]) if l.strip() and not l.startswith('#') and l.split()[0] not in ours]
        with open(argv[2], 'w') as f:
            f.writelines(lines)
            f.writelines(kept)
            for name, value in hashes:
                f.write('%s %016x\n' % (name, value))
        return 0
    for name, value in hashes:
        print('%s %016x' % (name, value))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
