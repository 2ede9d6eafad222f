"""probes.json: points of each screen with the exact colour a renderer must give them.

A probe is a pixel whose centre lies at least a margin away from every edge
of everything drawn at or above it, inside an opaque solid fill or inside a
bitmap whose neighbouring texels are equal, with no colour transform on the
way. Any renderer that covers a pixel fully by the topmost opaque fill gives
that pixel the fill's colour, so the probes hold for anti-aliased and aliased
renderers alike. Text, edit text, gradients, translucent objects and clips
that play are never promised: they block probes where they draw.

A probe is kept only when it gives the same colour with every button in its
up, over and down state, so a pointer resting on a button changes nothing.
Screens also exclude the places where the code brings pictures in (the
decoration mode's pieces, the memory game's pictures).

Besides the screens, the file lists the targets (every named object of a
screen with its box and a point to tap), the probe point and colours of the
memory game's pictures (frame k of an icon or selector clip shows variant k;
frame 11 of a selector is blank), and one probe per catalogue frame in the
piece's own coordinates.
"""

import json
import math

import draw
import geometry
import model
from errors import SwfError

TWIPS = 20


def evaluate(items, point, margin, background):
    """(colour, owner) of the pixel whose centre is point (twips), or None when no colour is promised."""
    for item in reversed(items):
        if not geometry.contains(geometry.grow(item.box, margin), point):
            continue
        if item.kind == "block":
            return None
        if item.kind == "stroke":
            d = geometry.polyline_distance(point, item.polys)
            if abs(d - item.half_width) < margin:
                return None
            inside = d < item.half_width
        else:
            if geometry.near_any(point, item.polys, margin):
                return None
            inside = geometry.inside_even_odd(point, item.polys)
        if not inside:
            continue
        if item.bitmap is not None:
            return sample(item.bitmap, point, item.owner)
        if item.color is None:
            return None
        return item.color, item.owner
    return background, None


def sample(bitmap_map, point, owner):
    bitmap, to_texels = bitmap_map
    if to_texels is None:
        return None
    u, v = to_texels.apply(point)
    iu, iv = math.floor(u), math.floor(v)
    if not (1 <= iu < bitmap.width - 1 and 1 <= iv < bitmap.height - 1):
        return None
    color = bitmap.texel(iu, iv)
    if color[3] != 255:
        return None
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            if bitmap.texel(iu + dx, iv + dy) != color:
                return None
    return color, owner


def spread(points, count, centre):
    """count points of the list: the one nearest the centre, then each farthest from those chosen."""
    if not points:
        return []
    chosen = [min(points, key=lambda p: (math.hypot(p[0] - centre[0], p[1] - centre[1]), p[1], p[0]))]
    while len(chosen) < min(count, len(points)):
        best = max(points, key=lambda p: (min(math.hypot(p[0] - c[0], p[1] - c[1]) for c in chosen), -p[1], -p[0]))
        if best in chosen:
            break
        chosen.append(best)
    return chosen


class Prober:
    def __init__(self, movie):
        self.m = movie
        table = movie.d.root.table("probes")
        self.table = table
        self.margin = (table.number("margin", 2) if table else 2) * TWIPS
        self.step = table.get("step", 6, int) if table else 6
        self.per_owner = table.get("per_owner", 4, int) if table else 4
        self.screens = table.get("screens", [], list) if table else []

    def screen_items(self, frame, state):
        return self.m.main.items_at(frame, geometry.Affine(), True, None, state, self.m)

    def exclusions(self, frame):
        """Stage rectangles (pixels) where the code brings pictures in on this frame."""
        out = []
        root = self.m.d.root
        deco = root.table("decoration")
        if deco is not None:
            first, last = deco.need("frames", list)
            if first <= frame <= last:
                size = deco.number("piece_size")
                out += [(x, y, x + size, y + size) for x, y in deco.need("piece_places", list)]
        game = root.table("game")
        if game is not None and game.need("frame", int) == frame:
            size = game.number("picture_size")
            out += [(x, y, x + size, y + size) for x, y in game.need("places", list)]
        return out

    def screen(self, frame):
        states = {s: self.screen_items(frame, s) for s in model.STATES}
        excluded = self.exclusions(frame)
        background = self.m.background
        found = {}
        half = self.step // 2
        for py in range(half, self.m.height, self.step):
            for px in range(half, self.m.width, self.step):
                if any(x0 - 2 <= px <= x1 + 2 and y0 - 2 <= py <= y1 + 2 for x0, y0, x1, y1 in excluded):
                    continue
                point = ((px + 0.5) * TWIPS, (py + 0.5) * TWIPS)
                first = self.agreed(states, point, background)
                if first is None:
                    continue
                color, owner = first
                found.setdefault(owner, []).append((px, py, color))
        # Named objects the grid missed (small buttons under their captions): their own boxes,
        # pixel by pixel.
        targets = self.targets(frame)
        for name, target in targets.items():
            if name in found:
                continue
            x0, y0, x1, y1 = target["box"]
            for py in range(max(0, int(y0)), min(self.m.height, int(y1) + 1)):
                for px in range(max(0, int(x0)), min(self.m.width, int(x1) + 1)):
                    if any(ex0 - 2 <= px <= ex1 + 2 and ey0 - 2 <= py <= ey1 + 2 for ex0, ey0, ex1, ey1 in excluded):
                        continue
                    first = self.agreed(states, ((px + 0.5) * TWIPS, (py + 0.5) * TWIPS), background)
                    if first is not None and first[1] == name:
                        found.setdefault(name, []).append((px, py, first[0]))
        probes = []
        for owner in sorted(found, key=lambda o: (o is not None, o or "")):
            points = found[owner]
            xs = [p[0] for p in points]
            ys = [p[1] for p in points]
            centre = ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)
            count = self.per_owner * (3 if owner is None else 1)
            for px, py, color in sorted(spread(points, count, centre), key=lambda p: (p[1], p[0])):
                probes.append({"x": px, "y": py, "color": draw.color_text(color), "owner": owner})
        return {"frame": frame, "label": self.m.main.labels.get(frame), "probes": probes, "targets": targets}

    def agreed(self, states, point, background):
        """The (colour, owner) every button state gives the point, or None."""
        first = None
        for state in model.STATES:
            r = evaluate(states[state], point, self.margin, background)
            if r is None or (first is not None and r != first):
                return None
            first = r
        return first

    def targets(self, frame):
        out = {}
        for entry in self.m.main.entries_at(frame):
            if entry.name is None:
                continue
            affine = geometry.Affine.of(entry.matrix)
            c = entry.character
            if c.kind == "button":
                box = c.hit_box(affine, self.m)
            else:
                box = geometry.union([i.box for i in c.items(affine, True, entry.name, "up", self.m)])
            if box is None:
                continue
            x0, y0, x1, y1 = (v / TWIPS for v in box)
            out[entry.name] = {"depth": entry.depth, "x": entry.matrix.tx / TWIPS, "y": entry.matrix.ty / TWIPS,
                               "box": [round(x0, 2), round(y0, 2), round(x1, 2), round(y1, 2)],
                               "tap": [round((x0 + x1) / 2), round((y0 + y1) / 2)]}
        return dict(sorted(out.items()))

    def best_point(self, drawings, size, what):
        """The point of a size x size picture, nearest its centre, where every drawing gives an exact,
        distinct colour."""
        n = int(size)
        order = sorted(((math.hypot(px + 0.5 - size / 2, py + 0.5 - size / 2), py, px)
                        for py in range(1, n) for px in range(1, n)))
        for _, py, px in order:
            point = ((px + 0.5) * TWIPS, (py + 0.5) * TWIPS)
            colors = []
            for items in drawings:
                r = evaluate(items, point, self.margin, None)
                if r is None or r[0] is None:
                    break
                colors.append(r[0])
            else:
                if len(set(colors)) == len(colors):
                    return px, py, colors
        raise SwfError("no probe point tells the pictures of %s apart" % what)

    @staticmethod
    def check_within(items, size, what):
        """The pictures of a clip must keep inside their size x size square: the code lays them
        out side by side (the catalogue's column, the game's places)."""
        box = geometry.union([i.box for i in items])
        if box is None:
            raise SwfError("%s draws nothing" % what)
        limit = size * TWIPS
        if box[0] < 0 or box[1] < 0 or box[2] > limit or box[3] > limit:
            raise SwfError("%s reaches (%g, %g)-(%g, %g), outside its %g x %g pixels"
                           % (what, box[0] / TWIPS, box[1] / TWIPS, box[2] / TWIPS, box[3] / TWIPS, size, size))

    def variants(self):
        game = self.m.d.root.table("game")
        if game is None:
            return {}
        size = game.number("picture_size")
        out = {}
        for icon_name, selector_name in zip(game.need("icons", list), game.need("selectors", list)):
            icon = self.m.characters[icon_name]
            selector = self.m.characters[selector_name]
            pictures = [selector.timeline.items_at(k, geometry.Affine(), True, None, "up", self.m)
                        for k in range(1, selector.timeline.frames + 1)]
            for k, items in enumerate(pictures, start=1):
                self.check_within(items, size, "frame %d of %s" % (k, selector_name))
            px, py, colors = self.best_point(pictures, size, selector_name)
            icons = [icon.timeline.items_at(k, geometry.Affine(), True, None, "up", self.m)
                     for k in range(1, icon.timeline.frames + 1)]
            for k, items in enumerate(icons):
                r = evaluate(items, ((px + 0.5) * TWIPS, (py + 0.5) * TWIPS), self.margin, None)
                if r is None or r[0] != colors[k]:
                    raise SwfError("frame %d of %s does not show what frame %d of %s shows"
                                         % (k + 1, icon_name, k + 1, selector_name))
            out[str(len(out) + 1)] = {"icon": {"class": icon.class_name, "id": icon.id},
                                      "selector": {"class": selector.class_name, "id": selector.id},
                                      "point": [px, py],
                                      "colors": [draw.color_text(c) for c in colors[:icon.timeline.frames]],
                                      "blank": draw.color_text(colors[-1])}
        return out

    def catalogue(self):
        deco = self.m.d.root.table("decoration")
        if deco is None:
            return []
        size = deco.number("piece_size")
        clip = self.m.characters[deco.need("catalogue", str)]
        out = []
        for frame in range(1, clip.timeline.frames + 1):
            items = clip.timeline.items_at(frame, geometry.Affine(), True, None, "up", self.m)
            self.check_within(items, size, "frame %d of %s" % (frame, clip.name))
            px, py, colors = self.best_point([items], size, "frame %d of %s" % (frame, clip.name))
            out.append({"frame": frame, "x": px, "y": py, "color": draw.color_text(colors[0])})
        return out

    def document(self):
        return {
            "stage": {"width": self.m.width, "height": self.m.height},
            "margin": self.margin / TWIPS,
            "screens": [self.screen(f) for f in self.screens],
            "variants": self.variants(),
            "catalogue": self.catalogue(),
        }


def write(movie, path):
    text = json.dumps(Prober(movie).document(), indent=1, sort_keys=False, ensure_ascii=False) + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return text
