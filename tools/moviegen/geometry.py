"""Plane geometry for the probe model: affine maps, polygons and distances, in twips."""

import math


class Affine:
    """x' = a x + c y + tx, y' = b x + d y + ty (the SWF MATRIX form), in floats."""

    __slots__ = ("a", "b", "c", "d", "tx", "ty")

    def __init__(self, a=1.0, b=0.0, c=0.0, d=1.0, tx=0.0, ty=0.0):
        self.a, self.b, self.c, self.d, self.tx, self.ty = a, b, c, d, tx, ty

    @staticmethod
    def of(matrix):
        one = 65536.0
        return Affine(matrix.scale_x / one, matrix.rotate0 / one, matrix.rotate1 / one, matrix.scale_y / one,
                      float(matrix.tx), float(matrix.ty))

    def apply(self, p):
        x, y = p
        return (self.a * x + self.c * y + self.tx, self.b * x + self.d * y + self.ty)

    def then(self, outer):
        """self followed by outer."""
        o = outer
        return Affine(o.a * self.a + o.c * self.b, o.b * self.a + o.d * self.b, o.a * self.c + o.c * self.d,
                      o.b * self.c + o.d * self.d, o.a * self.tx + o.c * self.ty + o.tx,
                      o.b * self.tx + o.d * self.ty + o.ty)

    def inverse(self):
        det = self.a * self.d - self.b * self.c
        if det == 0:
            return None
        a, b, c, d = self.d / det, -self.b / det, -self.c / det, self.a / det
        return Affine(a, b, c, d, -(a * self.tx + c * self.ty), -(b * self.tx + d * self.ty))

    def scale(self):
        return math.sqrt(abs(self.a * self.d - self.b * self.c))

    def is_translation(self):
        return self.a == 1.0 and self.d == 1.0 and self.b == 0.0 and self.c == 0.0


def bbox_of(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys))


def union(boxes):
    boxes = [b for b in boxes if b is not None]
    if not boxes:
        return None
    return (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))


def grow(box, amount):
    return (box[0] - amount, box[1] - amount, box[2] + amount, box[3] + amount)


def contains(box, p):
    return box[0] <= p[0] <= box[2] and box[1] <= p[1] <= box[3]


def segment_distance(p, a, b):
    px, py = p
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    if length2 == 0:
        return math.hypot(px - ax, py - ay)
    t = ((px - ax) * dx + (py - ay) * dy) / length2
    t = 0.0 if t < 0 else 1.0 if t > 1 else t
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def polyline_distance(p, polylines):
    best = math.inf
    for line in polylines:
        for i in range(len(line) - 1):
            d = segment_distance(p, line[i], line[i + 1])
            if d < best:
                best = d
    return best


def near_any(p, polylines, limit):
    """Whether some segment of the polylines comes closer to p than limit."""
    px, py = p
    for line in polylines:
        for i in range(len(line) - 1):
            (ax, ay), (bx, by) = line[i], line[i + 1]
            if (px < ax - limit and px < bx - limit) or (px > ax + limit and px > bx + limit):
                continue
            if (py < ay - limit and py < by - limit) or (py > ay + limit and py > by + limit):
                continue
            if segment_distance(p, line[i], line[i + 1]) < limit:
                return True
    return False


def inside_even_odd(p, polygons):
    """Whether p lies inside closed polygons under the even-odd rule."""
    x, y = p
    inside = False
    for poly in polygons:
        n = len(poly)
        for i in range(n - 1):
            (x1, y1), (x2, y2) = poly[i], poly[i + 1]
            if (y1 > y) != (y2 > y):
                xc = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
                if xc > x:
                    inside = not inside
    return inside
