#!/usr/bin/env python3
"""Writes the golden table of the player's single-precision geometry.

This is a reference of its own for the float paths of the 2D matrices, the
3D maths, the vector rescaling and the textured-triangle gradients. Every
step follows the algorithm the C++ code implements, with each single-precision
operation rounded on its own (a product is rounded before it is added, sums run
left to right, nothing is fused) and the double-precision steps done in
double. The transcendental steps call the C library's own functions through
ctypes, the ones the C++ code calls, so both sides see the same last bits.

Inputs come from a fixed seed plus hand-picked extremes (zeros of both signs,
infinities, NaN, subnormals, the largest float, halves at the rounding
boundaries). The table lists for every case the inputs and the expected
results as hexadecimal bit patterns; NaN results are written as the canonical
quiet NaN, since their payload is not part of the behaviour.

    float_geometry.py            rewrite float_geometry.txt beside this script
    float_geometry.py --check    exit 1 when the committed table differs
    float_geometry.py --out F    write the table to F
"""

import argparse
import ctypes
import ctypes.util
import math
import pathlib
import random
import struct
import sys

# ---------------------------------------------------------------------------
# Single-precision arithmetic: a double result rounded to float32. For +, -, *,
# / and the square root the double result rounded again to float32 equals the
# correctly rounded float32 result (double carries more than twice the bits),
# so each helper is exactly one float32 operation.

_FLOAT = struct.Struct("<f")
_WORD = struct.Struct("<I")
_DOUBLE = struct.Struct("<d")
_DWORD = struct.Struct("<Q")

INF = math.inf
NAN = math.nan
INT32_MAX = 2**31 - 1
INT32_MIN = -(2**31)
FLT_MAX = 3.4028234663852886e38


def f32(x):
    """x rounded to the nearest float32 (ties to even), overflowing to inf."""
    try:
        return _FLOAT.unpack(_FLOAT.pack(x))[0]
    except OverflowError:
        return math.copysign(INF, x)


def add(a, b):
    return f32(a + b)


def sub(a, b):
    return f32(a - b)


def mul(a, b):
    return f32(a * b)


def ddiv(a, b):
    """IEEE division in double (Python raises on a zero divisor)."""
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return NAN
        negative = (math.copysign(1.0, a) < 0) != (math.copysign(1.0, b) < 0)
        return -INF if negative else INF
    return a / b


def div(a, b):
    return f32(ddiv(a, b))


def ffrom(word):
    return _FLOAT.unpack(_WORD.pack(word))[0]


def fword(x):
    if math.isnan(x):
        return 0x7FC00000
    return _WORD.unpack(_FLOAT.pack(f32(x)))[0]


def dfrom(word):
    return _DOUBLE.unpack(_DWORD.pack(word))[0]


def dword(x):
    if math.isnan(x):
        return 0x7FF8000000000000
    return _DWORD.unpack(_DOUBLE.pack(x))[0]


# ---------------------------------------------------------------------------
# The C library's functions, called as the C++ code calls them (in double).

_libm = ctypes.CDLL(ctypes.util.find_library("m") or "libm.so.6")


def _libm_function(name, arity):
    function = getattr(_libm, name)
    function.restype = ctypes.c_double
    function.argtypes = [ctypes.c_double] * arity
    return function


c_sin = _libm_function("sin", 1)
c_cos = _libm_function("cos", 1)
c_asin = _libm_function("asin", 1)
c_acos = _libm_function("acos", 1)
c_atan2 = _libm_function("atan2", 2)
c_sqrt = _libm_function("sqrt", 1)
c_floor = _libm_function("floor", 1)


def fsqrt(x):
    """The float square root taken in double and narrowed."""
    return f32(c_sqrt(x))


# ---------------------------------------------------------------------------
# Integer conversions and 32-bit wrapping.


def wrap32(v):
    return (v + 2**31) % 2**32 - 2**31


def saturating_truncate(v):
    """Truncation toward zero; NaN gives 0, out of range gives the limit."""
    if math.isnan(v):
        return 0
    if v >= 2147483648.0:
        return INT32_MAX
    if v <= -2147483649.0:
        return INT32_MIN
    return int(v)


def saturating_rint(v):
    """Rounding to nearest, ties to even, then saturation as above."""
    if math.isnan(v):
        return 0
    if math.isinf(v):
        return INT32_MAX if v > 0 else INT32_MIN
    return max(INT32_MIN, min(INT32_MAX, round(v)))


def i2f(i):
    return f32(float(i))


# ---------------------------------------------------------------------------
# 2D matrices. A matrix is [a, b, c, d, tx, ty, form]: a..d are floats in the
# float form (1) and 16.16 integers in the fixed form (0).

FIXED = 0
FLOAT = 1
FIXED_ONE = 0x10000
SCALE_16 = 1.0 / 65536.0  # exact in float


def to_float_form(m):
    """The fixed coefficients as float(raw) x 2^-16, on a copy."""
    if m[6] == FLOAT:
        return list(m)
    return [mul(i2f(v), SCALE_16) for v in m[:4]] + [m[4], m[5], FLOAT]


def linear_product(p, q):
    a1, b1, c1, d1 = p[:4]
    a2, b2, c2, d2 = q[:4]
    return [
        add(mul(a1, a2), mul(b1, c2)),
        add(mul(a1, b2), mul(b1, d2)),
        add(mul(c1, a2), mul(d1, c2)),
        add(mul(c1, b2), mul(d1, d2)),
    ]


def matrix_concat(m1, m2):
    """The product applying m1 first; at least one operand is float."""
    p = to_float_form(m1)
    q = to_float_form(m2)
    tx1 = i2f(p[4])
    ty1 = i2f(p[5])
    tx = wrap32(saturating_rint(add(mul(tx1, q[0]), mul(ty1, q[2]))) + q[4])
    ty = wrap32(saturating_rint(add(mul(tx1, q[1]), mul(ty1, q[3]))) + q[5])
    return linear_product(p, q) + [tx, ty, FLOAT]


def matrix_concat_to_float(m1, m2, round_half_up):
    p = to_float_form(m1)
    q = to_float_form(m2)
    tx1 = i2f(p[4])
    ty1 = i2f(p[5])
    x = add(add(mul(q[0], tx1), i2f(q[4])), mul(q[2], ty1))
    y = add(add(mul(q[3], ty1), i2f(q[5])), mul(q[1], tx1))
    if round_half_up:
        tx = saturating_truncate(c_floor(add(x, 0.5)))
        ty = saturating_truncate(c_floor(add(y, 0.5)))
    else:
        tx = saturating_rint(x)
        ty = saturating_rint(y)
    return linear_product(p, q) + [tx, ty, FLOAT]


FIXED_IDENTITY = [FIXED_ONE, 0, 0, FIXED_ONE, 0, 0, FIXED]


def exponent_is_zero(x):
    return fword(x) & 0x7F800000 == 0


def matrix_invert(m):
    """Float form; a singular matrix gives the fixed identity (no player)."""
    a, b, c, d, tx, ty, _ = m
    ftx = i2f(tx)
    fty = i2f(ty)
    if b == 0.0 and c == 0.0:
        if exponent_is_zero(a) or exponent_is_zero(d):
            return [0] + FIXED_IDENTITY
        ia = div(1.0, a)
        id_ = div(1.0, d)
        return [1, ia, 0.0, 0.0, id_, wrap32(-saturating_rint(mul(ftx, ia))),
                wrap32(-saturating_rint(mul(fty, id_))), FLOAT]
    det = sub(mul(d, a), mul(b, c))
    if det == 0.0:
        return [0] + FIXED_IDENTITY
    ia = div(d, det)
    ib = div(-b, det)
    ic = div(-c, det)
    id_ = div(a, det)
    otx = wrap32(-saturating_rint(add(mul(ftx, ia), mul(fty, ic))))
    oty = wrap32(-saturating_rint(add(mul(ftx, ib), mul(fty, id_))))
    return [1, ia, ib, ic, id_, otx, oty, FLOAT]


def matrix_delta_transform_point(m, x, y):
    fx = i2f(x)
    fy = i2f(y)
    return [saturating_rint(add(mul(fx, m[0]), mul(m[2], fy))),
            saturating_rint(add(mul(fx, m[1]), mul(fy, m[3])))]


def matrix_transform_point(m, x, y):
    fx = i2f(x)
    fy = i2f(y)
    return [wrap32(saturating_rint(add(mul(m[2], fy), mul(m[0], fx))) + m[4]),
            wrap32(saturating_rint(add(mul(m[1], fx), mul(m[3], fy))) + m[5])]


def matrix_transform_point_float(m, x, y):
    return [add(add(mul(m[2], y), mul(m[0], x)), i2f(m[4])),
            add(add(mul(m[1], x), mul(m[3], y)), i2f(m[5]))]


DEGREES_TO_RADIANS = 0.017453292522222223


def matrix_set_rotation_float(angle):
    r = angle * DEGREES_TO_RADIANS
    cosine = f32(c_cos(r))
    sine = f32(c_sin(r))
    return [cosine, sine, -sine, cosine, 0, 0, FLOAT]


def matrix_from_rect_to_rect(src, dst):
    """Float form (a player of version 8 or later); rects are xmin, ymin, xmax, ymax."""
    sw = max(wrap32(src[2] - src[0]), 1)
    sh = max(wrap32(src[3] - src[1]), 1)
    dw = wrap32(dst[2] - dst[0])
    dh = wrap32(dst[3] - dst[1])
    a = div(i2f(dw), i2f(sw))
    d = div(i2f(dh), i2f(sh))
    tx = saturating_rint(sub(i2f(dst[0]), mul(i2f(src[0]), a)))
    ty = saturating_rint(sub(i2f(dst[3]), mul(i2f(src[3]), d)))
    return [a, 0.0, 0.0, d, tx, ty, FLOAT]


def matrix_from_triangles(src, dst):
    """src and dst are three (x, y) integer points each."""
    s0x, s0y = i2f(src[0][0]), i2f(src[0][1])
    g = sub(i2f(src[1][0]), s0x)
    e1 = sub(i2f(src[1][1]), s0y)
    h = sub(i2f(src[2][0]), s0x)
    e2 = sub(i2f(src[2][1]), s0y)
    d0x, d0y = i2f(dst[0][0]), i2f(dst[0][1])
    f = sub(i2f(dst[1][0]), d0x)
    p = sub(i2f(dst[1][1]), d0y)
    q = sub(i2f(dst[2][0]), d0x)
    e = sub(i2f(dst[2][1]), d0y)
    # The inverse of the source basis; a degenerate one (including an
    # axis-aligned source of zero width or height) gives the identity.
    ia, ib, ic, id_, itx, ity = 1.0, 0.0, 0.0, 1.0, 0.0, 0.0
    if e1 == 0.0 and h == 0.0:
        if g != 0.0 and e2 != 0.0:
            ia = div(1.0, g)
            id_ = div(1.0, e2)
            itx = -mul(s0x, ia)
            ity = -mul(s0y, id_)
    else:
        w = sub(mul(g, e2), mul(e1, h))
        if w != 0.0:
            ia = div(e2, w)
            ib = div(-e1, w)
            ic = div(-h, w)
            id_ = div(g, w)
            itx = -add(mul(s0y, ic), mul(s0x, ia))
            ity = -add(mul(s0x, ib), mul(s0y, id_))
    if ib == 0.0 and ic == 0.0 and p == 0.0 and q == 0.0:
        coefficients = [mul(f, ia), 0.0, 0.0, mul(e, id_)]
        x = add(d0x, mul(f, itx))
        y = add(d0y, mul(e, ity))
    else:
        coefficients = [add(mul(f, ia), mul(q, ib)), add(mul(p, ia), mul(e, ib)),
                        add(mul(q, id_), mul(f, ic)), add(mul(e, id_), mul(p, ic))]
        x = add(add(d0x, mul(f, itx)), mul(q, ity))
        y = add(add(d0y, mul(e, ity)), mul(p, itx))
    return coefficients + [saturating_rint(x), saturating_rint(y), FLOAT]


def vector_set_length(x, y, length):
    """The floating-point path (x^2 + y^2 fits in 31 bits)."""
    squared = x * x + y * y
    assert squared <= INT32_MAX
    root = f32(c_sqrt(float(squared)))
    if not root > 0.0:
        return [x, y]
    k = div(i2f(length), root)
    return [saturating_rint(mul(i2f(x), k)), saturating_rint(mul(i2f(y), k))]


# ---------------------------------------------------------------------------
# 3D maths: column-major 4x4 matrices as lists of 16 floats, element (row r,
# column c) at c * 4 + r; vectors as lists [x, y, z, w].


def identity4():
    return [1.0 if i % 5 == 0 else 0.0 for i in range(16)]


def product4(a, b):
    """a.b: b applied first; each element summed over k = 0..3 in order."""
    out = [0.0] * 16
    for column in range(4):
        for row in range(4):
            total = mul(a[row], b[column * 4])
            for k in range(1, 4):
                total = add(total, mul(a[k * 4 + row], b[column * 4 + k]))
            out[column * 4 + row] = total
    return out


def prepend(m, p):
    return product4(m, p)


def append(m, p):
    return product4(p, m)


def set_or_append(m, built, replace):
    return list(built) if replace else append(m, built)


def row_times(m, row, v):
    total = mul(m[row], v[0])
    for k in range(1, 4):
        total = add(total, mul(m[k * 4 + row], v[k]))
    return total


def transform_point(m, p):
    v = [p[0], p[1], p[2], 1.0]
    return [row_times(m, row, v) for row in range(4)]


def project_point(m, p):
    out = transform_point(m, p)
    if out[3] != 0.0:
        inverse = div(1.0, out[3])
        out[0] = mul(out[0], inverse)
        out[1] = mul(out[1], inverse)
    return out


def transform_vector(m, v):
    return [row_times(m, row, v) for row in range(4)]


def determinant4(m):
    """Cofactors along the fourth row; each 3x3 minor along its third row."""

    def minor2(p, q):
        return sub(mul(m[p * 4], m[q * 4 + 1]), mul(m[q * 4], m[p * 4 + 1]))

    def minor3(skip):
        columns = [c for c in range(4) if c != skip]
        total = 0.0
        for j, column in enumerate(columns):
            element = m[column * 4 + 2]
            if element == 0.0:
                continue
            p, q = [c for c in columns if c != column]
            term = mul(element, minor2(p, q))
            total = add(total, term) if j % 2 == 0 else sub(total, term)
        return total

    det = 0.0
    for i in range(4):
        element = m[i * 4 + 3]
        if element == 0.0:
            continue
        term = mul(element, minor3(i))
        det = add(det, term) if i % 2 == 1 else sub(det, term)
    return det


def invert4(m):
    """Gauss-Jordan elimination with partial pivoting on [m | I]; None when a pivot is 0."""
    a = [[m[c * 4 + r] for c in range(4)] + [1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]
    for first in range(3):
        for row in range(3, first, -1):
            if abs(a[row][first]) > abs(a[row - 1][first]):
                a[row], a[row - 1] = a[row - 1], a[row]
        pivot = a[first][first]
        if pivot == 0.0:
            return None
        for row in range(first + 1, 4):
            factor = div(a[row][first], pivot)
            for column in range(first + 1, 4):
                a[row][column] = sub(a[row][column], mul(factor, a[first][column]))
            for column in range(4, 8):
                if a[first][column] != 0.0:
                    a[row][column] = sub(a[row][column], mul(factor, a[first][column]))
    if a[3][3] == 0.0:
        return None
    for row in range(3, -1, -1):
        scale = div(1.0, a[row][row])
        for column in range(4, 8):
            value = a[row][column]
            for below in range(row + 1, 4):
                value = sub(value, mul(a[row][below], a[below][column]))
            a[row][column] = mul(scale, value)
    return [a[r][4 + c] for c in range(4) for r in range(4)]


def dot4(u, v):
    return add(add(add(mul(u[0], v[0]), mul(u[1], v[1])), mul(u[2], v[2])), mul(u[3], v[3]))


def minus4(u, v):
    return [sub(u[i], v[i]) for i in range(4)]


def times4(u, k):
    return [mul(u[i], k) for i in range(4)]


def cross3(u, v):
    return [sub(mul(u[1], v[2]), mul(u[2], v[1])), sub(mul(u[2], v[0]), mul(u[0], v[2])),
            sub(mul(u[0], v[1]), mul(u[1], v[0])), 0.0]


def squared3(v):
    return add(add(mul(v[0], v[0]), mul(v[1], v[1])), mul(v[2], v[2]))


def column4(m, c):
    return list(m[c * 4:c * 4 + 4])


def normalise_column(c):
    """Scales c by 1 / its x, y, z length (a zero column by +inf); the length, 1 when within 0.001 of it."""
    squared = squared3(c)
    length = 0.0
    inverse = INF
    if squared > 0.0:
        length = fsqrt(squared)
        inverse = div(1.0, length)
    c[:] = times4(c, inverse)
    if abs(sub(length, 1.0)) < 0.001:
        length = 1.0
    return length


def decompose(m):
    """(translation, rotation, scale), or None when the upper 3x3 determinant is 0."""
    e = m
    det = add(add(mul(e[0], sub(mul(e[5], e[10]), mul(e[6], e[9]))),
                  mul(e[1], sub(mul(e[6], e[8]), mul(e[10], e[4])))),
              mul(e[2], sub(mul(e[9], e[4]), mul(e[5], e[8]))))
    if det == 0.0:
        return None
    translation = [e[12], e[13], e[14], 0.0]
    r0 = column4(m, 0)
    s0 = normalise_column(r0)
    c1 = column4(m, 1)
    r1 = minus4(c1, times4(r0, dot4(c1, r0)))
    s1 = normalise_column(r1)
    c2 = column4(m, 2)
    r2 = minus4(minus4(c2, times4(r0, dot4(c2, r0))), times4(r1, dot4(c2, r1)))
    s2 = normalise_column(r2)
    handedness = cross3(r1, r2)
    triple = add(add(mul(r0[0], handedness[0]), mul(r0[1], handedness[1])), mul(r0[2], handedness[2]))
    if abs(add(triple, 1.0)) < 1e-5:
        # Mirrored: the z scale takes the sign; r2's w is left as computed.
        s2 = -s2
        r2 = [-r2[0], -r2[1], -r2[2], r2[3]]
    rotation = r0 + r1 + r2 + [0.0, 0.0, 0.0, 1.0]
    return translation, rotation, [s0, s1, s2]


def outer_product(u, v):
    return [mul(u[0], v[0]), mul(v[0], u[1]), mul(v[0], u[2]), 0.0,
            mul(u[0], v[1]), mul(u[1], v[1]), mul(u[2], v[1]), 0.0,
            mul(u[0], v[2]), mul(u[1], v[2]), mul(u[2], v[2]), 0.0,
            0.0, 0.0, 0.0, 1.0]


def identity_plus_outer(k, u, v):
    outer = outer_product(u, v)
    result = identity4()
    for i in range(12):
        result[i] = add(result[i], mul(k, outer[i]))
    return result


def decompose_shears(m):
    """(translation, shearZ, shearXY, rotation, scale), or None."""
    parts = decompose(m)
    if parts is None:
        return None
    translation, rotation, scale = parts
    r0, r1, r2 = column4(rotation, 0), column4(rotation, 1), column4(rotation, 2)
    c1, c2 = column4(m, 1), column4(m, 2)
    shear_xy = identity_plus_outer(div(dot4(r0, c1), scale[1]), r0, r1)
    p = dot4(c2, r1)
    q = dot4(c2, r0)
    length = div(fsqrt(add(mul(p, p), mul(q, q))), scale[2])
    if length != 0.0:
        divisor = mul(scale[2], length)
        v = [div(add(mul(r0[i], q), mul(r1[i], p)), divisor) for i in range(4)]
        shear_z = identity_plus_outer(length, v, r2)
    else:
        shear_z = identity4()
    return translation, shear_z, shear_xy, rotation, scale


def to_euler(r):
    y = f32(-c_asin(r[2]))
    if abs(c_cos(y)) >= 0.0:
        x = c_atan2(r[6], r[10])
        z = c_atan2(r[1], r[0])
    else:
        x = c_atan2(r[4], r[5])
        z = 0.0
    return [f32(x), y, f32(z)]


def to_quaternion(m, normalize):
    e = m
    trace = add(add(e[0], e[5]), e[10])
    q = [0.0, 0.0, 0.0]
    if trace > 0.0:
        s = fsqrt(add(trace, 1.0))
        w = mul(s, 0.5)
        k = div(0.5, s)
        q = [mul(sub(e[6], e[9]), k), mul(sub(e[8], e[2]), k), mul(sub(e[1], e[4]), k)]
    else:
        i = 0
        if e[5] > e[0]:
            i = 1
        if e[10] > e[i * 5]:
            i = 2
        j = (1, 2, 0)[i]
        k = (1, 2, 0)[j]
        s = fsqrt(add(sub(e[i * 5], add(e[j * 5], e[k * 5])), 1.0))
        q[i] = mul(s, 0.5)
        scale = 0.0 if s == 0.0 else div(0.5, s)
        w = mul(sub(e[j * 4 + k], e[k * 4 + j]), scale)
        q[j] = mul(add(e[i * 4 + j], e[j * 4 + i]), scale)
        q[k] = mul(add(e[i * 4 + k], e[k * 4 + i]), scale)
    result = q + [w]
    if normalize:
        x, y, z, w = result
        length = add(add(add(mul(w, w), mul(x, x)), mul(y, y)), mul(z, z))
        if length != 0.0 and length != 1.0:
            inverse = div(1.0, fsqrt(length))
            result = [mul(v, inverse) for v in result]
    return result


def from_quaternion(q):
    x, y, z, w = q

    def one_minus_twice(p, r):
        return add(mul(add(p, r), -2.0), 1.0)

    def twice(u, v):
        return mul(mul(2.0, u), v)

    return [
        one_minus_twice(mul(y, y), mul(z, z)), add(twice(x, y), twice(w, z)), sub(twice(x, z), twice(w, y)), 0.0,
        sub(twice(x, y), twice(w, z)), one_minus_twice(mul(z, z), mul(x, x)), add(twice(y, z), twice(w, x)), 0.0,
        add(twice(w, y), twice(x, z)), sub(twice(y, z), twice(w, x)), one_minus_twice(mul(y, y), mul(x, x)), 0.0,
        0.0, 0.0, 0.0, 1.0,
    ]


def axis_angle_rotation(angle, x, y, z):
    """Double-precision entries, each narrowed."""
    s = c_sin(-angle)
    c = c_cos(-angle)
    g = 1.0 - c
    return [f32(v) for v in (
        x * x + c * (1 - x * x), g * x * y - s * z, x * z * g + s * y, 0.0,
        g * x * y + s * z, y * y + c * (1 - y * y), y * z * g - s * x, 0.0,
        x * z * g - s * y, y * z * g + s * x, z * z + c * (1 - z * z), 0.0,
        0.0, 0.0, 0.0, 1.0)]


def principal_rotation(axis, angle):
    s = f32(c_sin(angle))
    c = f32(c_cos(angle))
    if axis == 0:
        return [1.0, 0.0, 0.0, 0.0, 0.0, c, s, 0.0, 0.0, -s, c, 0.0, 0.0, 0.0, 0.0, 1.0]
    if axis == 1:
        return [c, 0.0, -s, 0.0, 0.0, 1.0, 0.0, 0.0, s, 0.0, c, 0.0, 0.0, 0.0, 0.0, 1.0]
    if axis == 2:
        return [c, s, 0.0, 0.0, -s, c, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0]
    return None


def perspective(a, b, fov):
    e = f32(ddiv(c_cos(fov / 2), c_sin(fov / 2)))
    built = [e, 0.0, 0.0, 0.0, 0.0, mul(e, div(a, b)), 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0]
    return built, mul(a, e)


def slerp(q1, q2, t):
    other = list(q2)
    d = dot4(q1, other)
    if d < 0.0:
        other = [-v for v in other]
        d = -d
    a = sub(1.0, t)
    b = t
    if sub(1.0, d) > 0.01:
        theta = c_acos(d)
        r = c_sin(theta)
        a = f32(ddiv(c_sin((1.0 - t) * theta), r))
        b = f32(ddiv(c_sin(t * theta), r))
    return [add(mul(q1[i], a), mul(other[i], b)) for i in range(4)]


def to_axis_angle(q):
    angle = 2.0 * c_acos(q[3])
    s = c_sin(angle / 2.0)
    if s != 0.0:
        axis = [f32(q[0] / s), f32(q[1] / s), f32(q[2] / s), 1.0]
    else:
        axis = [0.0, 0.0, 0.0, 1.0]
    return axis, angle


def normalize3(v):
    squared = squared3(v)
    if squared == 0.0:
        return list(v)
    inverse = div(1.0, fsqrt(squared))
    return times4(v, inverse)


def interpolate(m1, m2, t):
    q = slerp(to_quaternion(m1, True), to_quaternion(m2, True), t)
    out = from_quaternion(q)
    out[15] = 1.0
    for i in range(3):
        out[12 + i] = add(mul(sub(1.0, t), m1[12 + i]), mul(t, m2[12 + i]))
    return out


GIMBAL_TOLERANCE = 1e-5


def styled_orientation(style, right, up, direction):
    ay = -c_asin(right[2])
    if abs(c_cos(ay)) >= GIMBAL_TOLERANCE:
        ax = c_atan2(up[2], direction[2])
        az = c_atan2(right[1], right[0])
    else:
        ax = c_atan2(up[0], up[1])
        az = 0.0
    steps = {1: [(1, ay), (2, az)], 2: [(0, ax), (2, az)], 3: [(0, ax), (1, ay)],
             4: [(2, az)], 5: [(1, ay)], 6: [(0, ax)]}.get(style, [])
    orientation = identity4()
    for axis, angle in steps:
        orientation = append(orientation, principal_rotation(axis, angle))
    return orientation


def point_at(m, at, up, style):
    """The turned matrix, or None (m unchanged)."""
    parts = decompose_shears(m)
    if parts is None:
        return None
    translation, shear_z, shear_xy, _, scale = parts
    if at[0] == translation[0] and at[1] == translation[1] and at[2] == translation[2]:
        return None
    direction = normalize3(minus4(translation, at))
    right = normalize3(cross3(up, direction))
    if squared3(right) < 1e-5:
        return None
    new_up = cross3(direction, right)
    if style != 0:
        orientation = styled_orientation(style, right, new_up, direction)
    else:
        orientation = right + new_up + direction + [0.0, 0.0, 0.0, 1.0]
    result = identity4()
    result[12:15] = translation[:3]
    result = prepend(result, shear_z)
    result = prepend(result, shear_xy)
    result = prepend(result, orientation)
    for c in range(3):
        for r in range(4):
            result[c * 4 + r] = mul(result[c * 4 + r], scale[c])
    return result


def project_homogeneous(m, p, view):
    combined = prepend(list(view) if view is not None else identity4(), m)
    out = transform_point(combined, p)
    if out[3] != 0.0:
        inverse = div(1.0, out[3])
        for i in range(3):
            out[i] = mul(out[i], inverse)
    return out


def triangle_gradients(vertices, uvt, width, height, normalised):
    def axis(size):
        if normalised:
            return (size - 1 if 2 <= size <= 8191 else 0), 65536.0
        if not 2 <= size <= 32767:
            return 0, 1.0
        return (size << 16) - 65537, i2f((size - 1) << 16)

    u_max, su = axis(width)
    v_max, sv = axis(height)
    x0, y0 = vertices[0], vertices[1]
    ex1 = sub(vertices[2], x0)
    ey1 = sub(vertices[3], y0)
    ex2 = sub(vertices[4], x0)
    ey2 = sub(vertices[5], y0)
    f = div(1.0, sub(mul(ex1, ey2), mul(ey1, ex2)))
    pa = mul(ey2, f)
    pb = -mul(ey1, f)
    pc = -mul(ex2, f)
    pd = mul(ex1, f)
    pp = mul(f, sub(mul(y0, ex2), mul(x0, ey2)))
    pq = mul(f, sub(mul(x0, ey1), mul(ex1, y0)))

    def gradients(q0, q1, q2):
        d1 = sub(q1, q0)
        d2 = sub(q2, q0)
        return [add(mul(pa, d1), mul(pb, d2)), add(mul(pc, d1), mul(pd, d2)),
                add(add(mul(pp, d1), mul(pq, d2)), q0), 0.0]

    u = gradients(mul(uvt[0], su), mul(uvt[3], su), mul(uvt[6], su))
    v = gradients(mul(uvt[1], sv), mul(uvt[4], sv), mul(uvt[7], sv))
    t = gradients(uvt[2], uvt[5], uvt[8])
    return u, v, t, u_max, v_max


# ---------------------------------------------------------------------------
# Inputs.

SPECIAL_FLOATS = [f32(v) for v in (0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, FLT_MAX, -FLT_MAX, 1.1754943508222875e-38,
                                     1.401298464324817e-45, -1.401298464324817e-45, INF, -INF, NAN, 1e-20, 3e38,
                                     16777216.0, 1e-40)]


class Inputs:
    """Deterministic inputs: only getrandbits and random, whose sequences
    are fixed for a seed."""

    def __init__(self, seed):
        self.rng = random.Random(seed)

    def below(self, n):
        return int(self.rng.random() * n)

    def pick(self, values):
        return values[self.below(len(values))]

    def uniform(self, scale):
        return f32((2.0 * self.rng.random() - 1.0) * scale)

    def wide(self):
        """A full-mantissa float of random sign and an exponent from -24 to 24."""
        exponent = self.below(49) - 24
        value = math.ldexp(1.0 + self.rng.random(), exponent)
        return f32(-value if self.rng.random() < 0.5 else value)

    def bits(self):
        return ffrom(self.rng.getrandbits(32))

    def extreme(self):
        """A special value, a random bit pattern or a wide value."""
        kind = self.below(3)
        if kind == 0:
            return self.pick(SPECIAL_FLOATS)
        if kind == 1:
            return self.bits()
        return self.wide()

    def int32(self, magnitude):
        return self.below(2 * magnitude + 1) - magnitude

    def int32_any(self):
        return wrap32(self.rng.getrandbits(32))

    def vector(self, scale, w=None):
        v = [self.uniform(scale) for _ in range(4)]
        if w is not None:
            v[3] = w
        return v

    def unit_quaternion(self):
        while True:
            v = [2.0 * self.rng.random() - 1.0 for _ in range(4)]
            n = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3])
            if 0.1 < n <= 1.0:
                return [f32(x / n) for x in v]

    def affine(self, scale_range=3.0, shear=True, translation=1000.0):
        """A rotation (exact in double, rounded per entry) times scales and a
        shear, with a translation."""
        x, y, z, w = [2.0 * self.rng.random() - 1.0 for _ in range(4)]
        n = math.sqrt(x * x + y * y + z * z + w * w) or 1.0
        x, y, z, w = x / n, y / n, z / n, w / n
        rotation = [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                    [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                    [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]
        scales = [(0.2 + self.rng.random() * scale_range) * (-1.0 if self.rng.random() < 0.2 else 1.0)
                  for _ in range(3)]
        shears = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
        if shear:
            shears[0][1] = self.rng.random() - 0.5
            shears[0][2] = self.rng.random() - 0.5
            shears[1][2] = self.rng.random() - 0.5
        m = [0.0] * 16
        for r in range(3):
            for c in range(3):
                total = 0.0
                for k in range(3):
                    total += rotation[r][k] * shears[k][c] * scales[c]
                m[c * 4 + r] = f32(total)
        for r in range(3):
            m[12 + r] = self.uniform(translation)
        m[15] = 1.0
        return m

    def rotation(self):
        return self.affine(scale_range=0.0, shear=False)

    def general(self, scale=10.0):
        return [self.uniform(scale) for _ in range(16)]

    def extreme_matrix(self):
        m = self.general(4.0)
        for _ in range(1 + self.below(4)):
            m[self.below(16)] = self.extreme()
        return m

    def matrix2d_float(self, scale=4.0, translation=100000):
        return [self.uniform(scale) for _ in range(4)] + [self.int32(translation), self.int32(translation), FLOAT]

    def matrix2d_fixed(self, scale=4):
        return [self.int32(scale * FIXED_ONE) for _ in range(4)] + [self.int32(100000), self.int32(100000), FIXED]


# ---------------------------------------------------------------------------
# The table. Every case is (function, inputs, outputs); a value is written as
# a float ("f"), a signed 32-bit integer ("i") or a double ("d").


class Table:
    def __init__(self):
        self.lines = []
        self.counts = {}

    def add(self, function, inputs, outputs):
        def words(values):
            out = []
            for kind, value in values:
                if kind == "f":
                    assert math.isnan(value) or f32(value) == value, (function, value)
                    out.append("%08x" % fword(value))
                elif kind == "i":
                    out.append("%08x" % (value & 0xFFFFFFFF))
                else:
                    out.append("%016x" % dword(value))
            return " ".join(out)

        self.lines.append("%s %s : %s" % (function, words(inputs), words(outputs)))
        for kind, value in outputs:
            assert kind != "f" or math.isnan(value) or f32(value) == value, (function, value)
        self.counts[function] = self.counts.get(function, 0) + 1


def fs(values):
    return [("f", v) for v in values]


def ints(values):
    return [("i", v) for v in values]


def matrix2d(m):
    """The seven words of a MATRIX: a..d as floats or 16.16 integers, tx, ty, form."""
    kind = "f" if m[6] == FLOAT else "i"
    return [(kind, v) for v in m[:4]] + ints(m[4:])


def cases_2d(inputs, table):
    for n in range(40):
        if n < 16:
            m1, m2 = inputs.matrix2d_float(), inputs.matrix2d_float()
        elif n < 24:
            m1, m2 = inputs.matrix2d_fixed(), inputs.matrix2d_float()
            if n % 2:
                m1, m2 = m2, m1
        elif n < 32:
            m1 = inputs.matrix2d_float()
            m2 = inputs.matrix2d_float()
            m1[inputs.below(4)] = inputs.extreme()
            m2[4 + inputs.below(2)] = inputs.int32_any()
        else:
            m1 = [inputs.wide() for _ in range(4)] + [inputs.int32_any(), inputs.int32_any(), FLOAT]
            m2 = [inputs.wide() * 1e4 for _ in range(4)] + [inputs.int32_any(), inputs.int32_any(), FLOAT]
            m2[:4] = [f32(v) for v in m2[:4]]
        table.add("matrixConcat", matrix2d(m1) + matrix2d(m2), matrix2d(matrix_concat(m1, m2)))

    for n in range(32):
        if n < 8:
            m1, m2 = inputs.matrix2d_float(), inputs.matrix2d_float()
        elif n < 14:
            m1, m2 = inputs.matrix2d_fixed(), inputs.matrix2d_fixed()
        elif n < 20:
            m1, m2 = inputs.matrix2d_fixed(), inputs.matrix2d_float()
        elif n < 26:
            # Translations that land on halves: integer coefficients and
            # an odd product of 0.5.
            m1 = [1.0, 0.0, 0.0, 1.0, inputs.int32(1000) * 2 + 1, inputs.int32(1000) * 2 + 1, FLOAT]
            m2 = [0.5, 0.0, 0.0, 0.5 * inputs.pick([1.0, -1.0]), inputs.int32(50), inputs.int32(50), FLOAT]
        else:
            m1 = inputs.matrix2d_float()
            m2 = inputs.matrix2d_float()
            m1[4] = inputs.int32_any()
            m2[inputs.below(4)] = inputs.extreme()
        for half_up in (0, 1):
            table.add("matrixConcatToFloat", matrix2d(m1) + matrix2d(m2) + ints([half_up]),
                      matrix2d(matrix_concat_to_float(m1, m2, half_up)))

    for n in range(40):
        m = inputs.matrix2d_float()
        if n < 8:
            m[1] = m[2] = 0.0
            if n >= 6:
                m[inputs.below(2) * 3] = f32(inputs.pick([1e-40, -1e-45, 0.0, -0.0, 1e-38, FLT_MAX]))
        elif n < 12:
            # Singular or nearly so.
            m[2] = m[0]
            m[3] = m[1] if n % 2 else f32(m[1] * (1 + 2**-22))
        elif n < 30:
            m[4] = inputs.int32(10000000)
            m[5] = inputs.int32(10000000)
        else:
            m[inputs.below(4)] = inputs.extreme()
            m[4 + inputs.below(2)] = inputs.int32_any()
        table.add("matrixInvert", matrix2d(m), ints([matrix_invert(m)[0]]) + matrix2d(matrix_invert(m)[1:]))

    for n in range(24):
        m = inputs.matrix2d_float(scale=100.0)
        if n >= 18:
            m[inputs.below(4)] = inputs.extreme()
        x, y = inputs.int32(1000000), inputs.int32(1000000)
        table.add("matrixDeltaTransformPoint", matrix2d(m) + ints([x, y]), ints(matrix_delta_transform_point(m, x, y)))
        table.add("matrixTransformPoint", matrix2d(m) + ints([x, y]), ints(matrix_transform_point(m, x, y)))
        fx, fy = inputs.uniform(10000.0), inputs.uniform(10000.0)
        if n >= 20:
            fx = inputs.extreme()
        table.add("matrixTransformPointFloat", matrix2d(m) + fs([fx, fy]),
                  fs(matrix_transform_point_float(m, fx, fy)))

    for n in range(24):
        angle = inputs.uniform(720.0) if n < 18 else f32(inputs.pick([0.0, 90.0, 180.0, -270.0, 45.0, 1e30]))
        table.add("matrixSetRotationFloat", fs([angle]), matrix2d(matrix_set_rotation_float(angle)))

    for n in range(20):
        src = [inputs.int32(100000) for _ in range(4)]
        dst = [inputs.int32(100000) for _ in range(4)]
        if n >= 16:
            src[2] = src[0]
            dst[inputs.below(4)] = inputs.int32_any()
        table.add("matrixFromRectToRect", ints(src + dst), matrix2d(matrix_from_rect_to_rect(src, dst)))

    for n in range(30):
        src = [[inputs.int32(20000), inputs.int32(20000)] for _ in range(3)]
        dst = [[inputs.int32(20000), inputs.int32(20000)] for _ in range(3)]
        if n >= 20:
            # Axis-aligned sources, some of zero width or height.
            src[1][1] = src[0][1]
            src[2][0] = src[0][0]
            if n >= 26:
                src[1][0] = src[0][0]
            if n % 3 == 0:
                dst[1][1] = dst[0][1]
                dst[2][0] = dst[0][0]
        elif n >= 16:
            src[2] = [src[0][0] * 2 - src[1][0], src[0][1] * 2 - src[1][1]]  # collinear
        flat_src = [v for p in src for v in p]
        flat_dst = [v for p in dst for v in p]
        table.add("matrixFromTriangles", ints(flat_src + flat_dst), matrix2d(matrix_from_triangles(src, dst)))

    for n in range(32):
        # The float path: x^2 + y^2 within 31 bits.
        limit = 32767 if n >= 24 else 2000
        x, y = inputs.int32(limit), inputs.int32(limit)
        if n >= 28:
            x = inputs.pick([0, 46340, -46340, 1])
            y = inputs.int32(296)
        length = inputs.int32(100000) if n < 24 else inputs.pick([0, INT32_MAX, INT32_MIN, -1, 65536])
        table.add("vectorSetLength", ints([x, y, length]), ints(vector_set_length(x, y, length)))


def flag(ok):
    return ints([1 if ok else 0])


def cases_3d(inputs, table):
    for n in range(24):
        m = inputs.general() if n < 12 else inputs.affine()
        p = inputs.general() if n % 3 else inputs.affine()
        if n >= 20:
            p[inputs.below(16)] = inputs.extreme()
        table.add("matrix3DAppend", fs(m + p), fs(append(m, p)))

    for n in range(24):
        m = inputs.general() if n < 12 else inputs.affine()
        if n % 4 == 0:
            m[3], m[7], m[11], m[15] = inputs.uniform(0.01), inputs.uniform(0.01), inputs.uniform(0.01), inputs.uniform(2.0)
        if n >= 22:
            m[3] = m[7] = m[11] = m[15] = 0.0
        p = [inputs.uniform(500.0) for _ in range(3)]
        table.add("matrix3DProjectPoint", fs(m + p), fs(project_point(m, p)))
        v = inputs.vector(500.0)
        table.add("matrix3DTransformVectors", fs(m + v), fs(transform_vector(m, v)))

    for n in range(32):
        if n < 10:
            m = inputs.general()
        elif n < 20:
            m = inputs.affine()
            m[3], m[7], m[11] = inputs.uniform(1.0), inputs.uniform(1.0), inputs.uniform(1.0)
        elif n < 26:
            # Zeros in the rows the expansion skips over.
            m = inputs.general()
            for _ in range(4):
                m[inputs.below(16)] = 0.0
        else:
            m = inputs.extreme_matrix()
        table.add("matrix3DDeterminant", fs(m), fs([determinant4(m)]))

    for n in range(36):
        if n < 10:
            m = inputs.general()
        elif n < 20:
            m = inputs.affine()
        elif n < 26:
            m = inputs.general()
            m[inputs.below(16)] = 0.0
            m[inputs.below(16)] = 0.0
            if n >= 24:
                # A zero row, or two equal rows: singular.
                row = inputs.below(4)
                for c in range(4):
                    m[c * 4 + row] = 0.0 if n == 24 else m[c * 4 + (row + 1) % 4]
        elif n < 30:
            # A permutation of a scaled identity.
            order = [0, 1, 2, 3]
            for i in range(3, 0, -1):
                j = inputs.below(i + 1)
                order[i], order[j] = order[j], order[i]
            m = [0.0] * 16
            for r in range(4):
                m[order[r] * 4 + r] = inputs.wide()
        else:
            m = inputs.extreme_matrix()
        inverse = invert4(m)
        table.add("matrix3DInvert", fs(m), flag(inverse is not None) + fs(inverse if inverse is not None else m))

    def decompose_inputs(n):
        if n < 14:
            return inputs.affine()
        if n < 18:
            return inputs.rotation()
        if n < 22:
            return inputs.general()
        if n < 24:
            m = inputs.affine()
            for c in range(3):
                m[c * 4 + 2] = m[c * 4 + 1]  # singular upper 3x3
            return m
        if n < 26:
            m = identity4()
            m[0], m[5], m[10] = f32(inputs.pick([1.0004, 2.0, 0.9995])), 3.0, inputs.pick([-4.0, 4.0, 1.0])
            return m
        return inputs.extreme_matrix()

    zero4, zero16 = [0.0] * 4, [0.0] * 16
    for n in range(30):
        m = decompose_inputs(n)
        parts = decompose(m)
        t, r, s = parts if parts else (zero4, zero16, [0.0] * 3)
        table.add("matrix3DDecompose", fs(m), flag(parts is not None) + fs(t + r + s))

        parts = decompose_shears(m)
        t, sz, sxy, r, s = parts if parts else (zero4, zero16, zero16, zero16, [0.0] * 3)
        table.add("matrix3DDecomposeShears", fs(m), flag(parts is not None) + fs(t + sz + sxy + r + s))

        parts = decompose(m)
        if parts:
            angles = to_euler(parts[1]) + [0.0]
            t, s = parts[0], parts[2]
        else:
            angles, t, s = zero4, zero4, [0.0] * 3
        table.add("matrix3DRotationAngles", fs(m), flag(parts is not None) + fs(t + angles + s))

    for n in range(24):
        r = inputs.rotation()
        if n >= 18:
            r[2] = f32(inputs.pick([1.0, -1.0, 1.0000001, -1.5, NAN, 0.99999994]))
        table.add("matrix3DToEuler", fs(r), fs(to_euler(r)))

    for n in range(40):
        if n < 16:
            m = inputs.rotation()
        elif n < 28:
            m = inputs.affine()
        elif n < 34:
            # Non-positive traces, each diagonal element the largest in turn.
            m = inputs.general(1.0)
            big = n % 3
            m[big * 5] = f32(1.5 + inputs.rng.random())
            for i in range(3):
                if i != big:
                    m[i * 5] = f32(-1.0 - inputs.rng.random())
        else:
            m = inputs.extreme_matrix()
            if n == 39:
                m = [0.0] * 16
        normalize = n % 2
        table.add("matrix3DToQuaternion", fs(m) + ints([normalize]), fs(to_quaternion(m, normalize)))

    for n in range(24):
        m = inputs.affine()
        q = inputs.unit_quaternion() if n < 16 else inputs.vector(2.0)
        if n >= 20:
            q[inputs.below(4)] = inputs.extreme()
        replace = n % 3 == 0
        built = from_quaternion(q)
        table.add("matrix3DFromQuaternion", fs(m + q) + ints([replace]), fs(set_or_append(m, built, replace)))

    for n in range(24):
        m = inputs.affine()
        angle = (2.0 * inputs.rng.random() - 1.0) * 7.0
        axis = [2.0 * inputs.rng.random() - 1.0 for _ in range(3)]
        length = math.sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2])
        axis = [f32(v / length) for v in axis]
        if n >= 20:
            angle = inputs.pick([0.0, math.pi, -math.pi / 2, 1e10])
        replace = n % 2 == 0
        built = axis_angle_rotation(angle, *axis)
        table.add("matrix3DAxisAngleRotation", fs(m) + [("d", angle)] + fs(axis) + ints([replace]),
                  fs(set_or_append(m, built, replace)))

    for n in range(24):
        m = inputs.affine()
        axis = n % 4  # 3 is no axis: m unchanged
        angle = (2.0 * inputs.rng.random() - 1.0) * 7.0
        replace = n % 5 == 0
        built = principal_rotation(axis, angle)
        result = m if built is None else set_or_append(m, built, replace)
        table.add("matrix3DPrincipalRotation", fs(m) + ints([axis]) + [("d", angle)] + ints([replace]), fs(result))

    for n in range(20):
        m = inputs.affine()
        a, b = f32(100.0 + inputs.rng.random() * 2000.0), f32(100.0 + inputs.rng.random() * 2000.0)
        fov = inputs.rng.random() * 3.0 + 0.05
        if n >= 16:
            fov = inputs.pick([0.0, math.pi, 1e-9, 6.0])
        replace = n % 2 == 1
        built, result = perspective(a, b, fov)
        table.add("matrix3DPerspective", fs(m + [a, b]) + [("d", fov)] + ints([replace]),
                  fs(set_or_append(m, built, replace) + [result]))

    for n in range(40):
        q1 = inputs.unit_quaternion()
        if n < 20:
            q2 = inputs.unit_quaternion()
        elif n < 30:
            # Close quaternions: the linear blend and its threshold.
            q2 = [f32(v + (inputs.rng.random() - 0.5) * 0.15) for v in q1]
        elif n < 34:
            q2 = [-v for v in q1]
        else:
            q2 = [f32(v + (inputs.rng.random() - 0.5) * 1e-3) for v in q1]
            q2 = [-v for v in q2] if n % 2 else q2
        t = f32(inputs.rng.random()) if n % 5 else inputs.pick([0.0, 1.0, 0.5, -0.25, 1.5])
        table.add("quaternionSlerp", fs(q1 + q2 + [t]), fs(slerp(q1, q2, t)))

    for n in range(20):
        q = inputs.unit_quaternion()
        if n >= 16:
            q = inputs.pick([[0.0, 0.0, 0.0, 1.0], [0.0, 0.0, 0.0, -1.0], [1.0, 0.0, 0.0, 0.0], [0.5, 0.5, 0.5, 1.5]])
        axis, angle = to_axis_angle(q)
        table.add("quaternionToAxisAngle", fs(q), fs(axis) + [("d", angle)])

    for n in range(24):
        v = inputs.vector(1000.0)
        if n >= 18:
            v[inputs.below(4)] = inputs.extreme()
        if n == 23:
            v = [0.0, -0.0, 0.0, 5.0]
        table.add("vector3Normalize", fs(v), fs(normalize3(v)))

    for n in range(30):
        m1 = inputs.rotation() if n < 10 else inputs.affine()
        m2 = inputs.rotation() if n < 10 else inputs.affine()
        if n >= 26:
            m2 = list(m1)
            m2[12] = inputs.uniform(1000.0)
        t = f32(inputs.rng.random()) if n % 4 else inputs.pick([0.0, 1.0, 0.5])
        table.add("matrix3DInterpolate", fs(m1 + m2 + [t]), fs(interpolate(m1, m2, t)))

    for n in range(42):
        m = inputs.affine() if n < 36 else inputs.rotation()
        at = inputs.vector(2000.0, w=inputs.pick([0.0, 1.0]))
        up = inputs.vector(1.0, w=0.0)
        style = n % 7
        if n in (37, 38):
            at = [m[12], m[13], m[14], 1.0]  # toward its own position
        if n in (39, 40):
            # An up vector parallel to the direction (or zero).
            at = [m[12], m[13], f32(m[14] + 100.0), 0.0]
            up = [0.0, 0.0, 3.0 if n == 39 else 0.0, 0.0]
        result = point_at(m, at, up, style)
        table.add("matrix3DPointAt", fs(m + at + up) + ints([style]),
                  flag(result is not None) + fs(result if result is not None else m))

    for n in range(30):
        m = inputs.affine()
        view = None
        if n % 3:
            view, _ = perspective(f32(800.0), f32(600.0), 1.0)
            view[14] = f32(500.0 + inputs.rng.random() * 500.0)
            if n % 3 == 2:
                view = prepend(view, inputs.rotation())
        if n >= 27:
            m[3] = m[7] = m[11] = m[15] = 0.0  # w' = 0: undivided
        # Without a view, points far out: results of 2^24 and more show the
        # last bit of the sums in the integers.
        p = [inputs.uniform(2000.0 if view is not None else 1e8) for _ in range(3)]
        view_words = fs(view if view is not None else [0.0] * 16)
        has_view = ints([0 if view is None else 1])
        out = project_homogeneous(m, p, view)
        table.add("project3DPoint", fs(m + p) + has_view + view_words, ints([saturating_rint(v) for v in out[:3]]))
        point = [inputs.int32(5000 if view is not None else 100000000), inputs.int32(5000)]
        out = project_homogeneous(m, [i2f(point[0]), i2f(point[1]), 0.0], view)
        table.add("project2DPoint", fs(m) + ints(point) + has_view + view_words,
                  ints([saturating_rint(v) for v in out[:2]]))

    for n in range(36):
        vertices = [inputs.uniform(4000.0) for _ in range(6)]
        uvt = [f32(inputs.rng.random()) for _ in range(9)]
        width = inputs.pick([1, 2, 64, 255, 1024, 8191, 8192, 32767, 32768, 0, -5])
        height = inputs.pick([1, 2, 64, 255, 1024, 8191, 8192, 32767, 32768, 0, -5])
        normalised = n % 2
        if n >= 30:
            vertices[inputs.below(6)] = inputs.wide() * 1e3
            vertices = [f32(v) for v in vertices]
            uvt[inputs.below(9)] = inputs.extreme()
        u, v, t, u_max, v_max = triangle_gradients(vertices, uvt, width, height, normalised)
        table.add("triangleTextureGradients", fs(vertices + uvt) + ints([width, height, normalised]),
                  fs(u + v + t) + ints([u_max, v_max, 0, 0]))


HEADER = """\
# Golden cases of the player's single-precision geometry, written by
# float_geometry.py beside this file (run it to regenerate; do not edit).
# One case a line: the function, its inputs, ':', the expected results.
# Each word is a hexadecimal bit pattern: 8 digits a float or a 32-bit
# integer, 16 digits a double. NaN results are written as 7fc00000.
"""

SEED = 0x5EED_F10A


def build():
    inputs = Inputs(SEED)
    table = Table()
    cases_2d(inputs, table)
    cases_3d(inputs, table)
    return HEADER + "\n".join(table.lines) + "\n", table.counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = pathlib.Path(__file__).resolve().parent
    parser.add_argument("--out", type=pathlib.Path, default=here / "float_geometry.txt")
    parser.add_argument("--check", action="store_true", help="compare with the table instead of writing it")
    arguments = parser.parse_args()
    text, counts = build()
    if arguments.check:
        if arguments.out.read_text() != text:
            print("%s differs from what the reference computes" % arguments.out, file=sys.stderr)
            return 1
        print("%s: %d cases match" % (arguments.out, sum(counts.values())))
        return 0
    arguments.out.write_text(text)
    print("%d cases written to %s" % (sum(counts.values()), arguments.out))
    for function in sorted(counts):
        print("  %-28s %d" % (function, counts[function]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
