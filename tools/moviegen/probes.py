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

Two kinds of probes hold only while the code has made them so. The result
light's runs: points of the game screen where the light's picture of a run
(the cross, the ring) shows in every frame of that run, with the colour the
screen gives the same point while the light rests. And the texts the code
writes into edit-text fields: laid out as the text engine lays out a single
line of the field's own format (a 2-pixel gutter, whole-twip advances, the
line's alignment), each text gets ink points, pixels whose centre lies a
quarter pixel inside a glyph, which any renderer draws in some other colour
than what lies under the field, and clear points, pixels whose centre lies a
pixel away from every glyph, which keep that colour exactly. Each text's points tell it from every
other text of its field: one of them is ink where the other is clear, or
clear where the other inks.
"""

import json
import math

import draw
import font as fonts
import geometry
import model
from errors import SwfError

TWIPS = 20
# The text engine's gutter between a field's bounds and its text, twips.
FIELD_GUTTER = 40
# How far inside a glyph an ink point lies, twips: a pixel whose centre is a quarter pixel
# inside is covered in part by any renderer (and wholly by one that samples centres), and the
# strokes of 16-pixel text, under two pixels wide, still have such pixels.
INK_MARGIN = 5
# How far from every glyph a clear point of a text lies, twips: a pixel whose centre is a pixel
# away from the outline is touched by no glyph (the text is laid out to the twip, as the engine
# lays it out, so the screens' wider margin is not needed to tell digits apart).
CLEAR_MARGIN = 20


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

    def screen_items(self, frame, state, shown=None):
        return self.m.main.items_at(frame, geometry.Affine(), True, None, state, self.m, shown)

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

    def grid(self, box, step):
        """Pixel centres (px, py) of the stage inside a box (twips), every step pixels."""
        x0 = max(0, math.floor(box[0] / TWIPS))
        y0 = max(0, math.floor(box[1] / TWIPS))
        x1 = min(self.m.width - 1, math.ceil(box[2] / TWIPS))
        y1 = min(self.m.height - 1, math.ceil(box[3] / TWIPS))
        for py in range(y0, y1 + 1, step):
            for px in range(x0, x1 + 1, step):
                yield px, py

    def outside(self, excluded, px, py):
        return not any(x0 - 2 <= px <= x1 + 2 and y0 - 2 <= py <= y1 + 2 for x0, y0, x1, y1 in excluded)

    def placed(self, node, key, frame, name, kind, what):
        """The entry of a named object of a main-timeline frame whose character is of a kind,
        refused at the node's key when there is none."""
        entry = next((e for e in self.m.main.entries_at(frame) if e.name == name), None)
        if entry is None or not isinstance(entry.character, kind):
            node.fail("%s is no %s placed on frame %d" % (name, what, frame), key)
        return entry

    def light(self):
        """The result light's runs: per run, points where its picture shows in every frame of the
        run ("color"), and what the screen shows there while the light rests ("rest", null where
        nothing is promised: a place of the game's pictures, a named object the code moves)."""
        game = self.m.d.root.table("game")
        if game is None or not game.has("light"):
            return {}
        name = game.need("light", str)
        frame = game.need("frame", int)
        runs = game.need("light_runs", dict)
        entry = self.placed(game, "light", frame, name, model.SpriteChar, "clip")
        clip = entry.character
        in_runs = {f for span in runs.values() if isinstance(span, list) and len(span) == 2
                   for f in range(span[0], span[1] + 1)}
        resting = [{s: self.screen_items(frame, s, shown) for s in model.STATES}
                   for shown in self.light_frames(frame) if shown[name] not in in_runs]
        excluded = self.exclusions(frame) + [tuple(t["box"]) for n, t in self.targets(frame).items() if n != name]
        out = {"name": name, "frame": frame, "runs": {}}
        for run in sorted(runs):
            span = runs[run]
            if (not isinstance(span, list) or len(span) != 2 or not all(isinstance(f, int) for f in span)
                    or not 1 <= span[0] <= span[1] <= clip.timeline.frames):
                game.fail("the run %s of %s must be [first, last] within its %d frames"
                          % (run, name, clip.timeline.frames), "light_runs")
            first, last = span
            frames = sorted({first, (first + last) // 2, last})
            shown = {f: {s: self.screen_items(frame, s, {name: f}) for s in model.STATES} for f in frames}
            inner = geometry.Affine.of(entry.matrix)
            box = geometry.union([i.box for f in frames
                                  for i in clip.timeline.items_at(f, inner, True, name, "up", self.m)])
            found = []
            for px, py in self.grid(box, 1 + self.step // 2):
                point = ((px + 0.5) * TWIPS, (py + 0.5) * TWIPS)
                results = [self.agreed(shown[f], point, self.m.background) for f in frames]
                if any(r is None or r[1] != name for r in results) or len(set(results)) != 1:
                    continue
                found.append((px, py, results[0][0]))
            if not found:
                game.fail("no point of the stage shows the run %s of %s" % (run, name), "light_runs")
            xs = [p[0] for p in found]
            ys = [p[1] for p in found]
            centre = ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)
            probes = []
            for px, py, color in sorted(spread(found, self.per_owner * 2, centre), key=lambda p: (p[1], p[0])):
                rest = None
                if self.outside(excluded, px, py):
                    point = ((px + 0.5) * TWIPS, (py + 0.5) * TWIPS)
                    results = [self.agreed(states, point, self.m.background) for states in resting]
                    if results and results[0] is not None and len(set(results)) == 1:
                        rest = draw.color_text(results[0][0])
                probes.append({"x": px, "y": py, "color": draw.color_text(color), "rest": rest})
            out["runs"][run] = {"frames": [first, last], "probes": probes}
        return out

    @staticmethod
    def spread_points(points, count):
        """count points (px, py) of the list, spread about its middle."""
        if not points or count <= 0:
            return []
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        return spread(points, count, ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2))

    def light_frames(self, frame):
        """The ways the result light may show on a frame, as shown overrides: each frame of its
        clip where what it shows changes; [None] on frames without the light."""
        game = self.m.d.root.table("game")
        if game is None or not game.has("light") or game.need("frame", int) != frame:
            return [None]
        name = game.need("light", str)
        timeline = self.placed(game, "light", frame, name, model.SpriteChar, "clip").character.timeline
        out = []
        before = None
        for f in range(1, timeline.frames + 1):
            now = [(e.depth, id(e.element), e.character.name, e.matrix, e.cxform) for e in timeline.entries_at(f)]
            if now != before:
                out.append({name: f})
            before = now
        return out

    def field_glyphs(self, field, affine, text):
        """The glyph outlines of a one-line text in a field of the embedded font, in stage twips:
        [(polylines, box)], laid out as the text engine does (advances and the ascent in whole
        twips of the field's size, the pen on whole twips, alignment within the gutters)."""
        font = self.m.font
        size = draw.twips(field.size)
        em = fonts.DEFINE_FONT3_EM
        missing = font.missing(text)
        if missing:
            raise SwfError("no glyph for %s" % ", ".join(repr(c) for c in missing))
        glyphs = [font.glyphs[font.index[ch]] for ch in text]
        advances = [size * (g.advance * font.scale) // em for g in glyphs]
        width = sum(advances)
        available = draw.twips(field.width) - 2 * FIELD_GUTTER
        offset = 0
        if field.align == "center":
            offset = math.floor(available - width) >> 1
        elif field.align == "right":
            offset = available - width - 1
        pen = FIELD_GUTTER + (offset if offset >= 1 else 0)
        baseline = FIELD_GUTTER + size * font.em_ascent() // em
        out = []
        for glyph, advance in zip(glyphs, advances):
            polys = []
            for contour in glyph.contours:
                start, segments = font._contour_path(contour)
                local = draw.Contour(start, segments, True).flattened()
                polys.append([affine.apply((pen + x * size / em, baseline + y * size / em)) for x, y in local])
            if polys:
                out.append((polys, geometry.union([geometry.bbox_of(p) for p in polys])))
            pen += advance
        return out

    def texts(self):
        """Per field the code writes, the ink and clear points of each text it may show."""
        out = []
        for node in self.table.tables("text") if self.table else []:
            node.check_keys({"field", "screen", "texts"})
            name = node.need("field", str)
            frame = node.need("screen", int)
            texts = node.need("texts", list)
            entry = self.placed(node, "field", frame, name, model.FieldChar, "edit-text field")
            affine = geometry.Affine.of(entry.matrix)
            try:
                layouts = [self.field_glyphs(entry.character, affine, t) for t in texts]
            except SwfError as e:
                node.fail(str(e), "texts")
            field_box = geometry.union([i.box for i in entry.character.items(affine, True, name, "up", self.m)])
            under = [{s: [i for i in self.screen_items(frame, s, shown) if i.owner != name] for s in model.STATES}
                     for shown in self.light_frames(frame)]
            excluded = self.exclusions(frame)
            region = geometry.union([box for glyphs in layouts for _, box in glyphs])
            if region is None:
                node.fail("the texts of %s draw nothing" % name, "texts")
            region = geometry.grow(region, self.margin)
            region = (max(region[0], field_box[0]), max(region[1], field_box[1]),
                      min(region[2], field_box[2]), min(region[3], field_box[3]))
            colours = {}
            for px, py in self.grid(region, 1):
                if not self.outside(excluded, px, py):
                    continue
                point = ((px + 0.5) * TWIPS, (py + 0.5) * TWIPS)
                results = [self.agreed(states, point, self.m.background) for states in under]
                if results[0] is not None and len(set(results)) == 1:
                    colours[(px, py)] = results[0][0]
            # Per text, its ink and clear pixels.
            classified = []
            for glyphs in layouts:
                ink, clear = set(), set()
                for (px, py) in colours:
                    point = ((px + 0.5) * TWIPS, (py + 0.5) * TWIPS)
                    near = [polys for polys, box in glyphs if geometry.contains(geometry.grow(box, self.margin), point)]
                    inside = any(geometry.inside_even_odd(point, polys) for polys in near)
                    lines = [line for polys in near for line in polys]
                    if inside and not geometry.near_any(point, lines, INK_MARGIN):
                        ink.add((px, py))
                    elif not inside and not geometry.near_any(point, lines, CLEAR_MARGIN):
                        clear.add((px, py))
                classified.append((ink, clear))
            shows = []
            count = self.per_owner * 2
            for k, text in enumerate(texts):
                ink, clear = classified[k]
                if not ink or not clear:
                    node.fail("%r in %s has no %s point" % (text, name, "ink" if not ink else "clear"), "texts")
                chosen_ink = self.spread_points(sorted(ink), count)
                chosen_clear = self.spread_points(sorted(clear), count)
                # Each text's points tell it from every other text of the field: one of its ink
                # points is clear of the other, or one of its clear points inked by it.
                for j in range(len(texts)):
                    ink_j, clear_j = classified[j]
                    if j == k or any(p in clear_j for p in chosen_ink) or any(p in ink_j for p in chosen_clear):
                        continue
                    telling_clear = sorted(clear & ink_j)
                    telling_ink = sorted(ink & clear_j)
                    if telling_clear:
                        chosen_clear += self.spread_points(telling_clear, 1)
                    elif telling_ink:
                        chosen_ink += self.spread_points(telling_ink, 1)
                    else:
                        node.fail("no point of %s tells %r from %r" % (name, text, texts[j]), "texts")
                shown = {}
                for kind, points in (("ink", chosen_ink), ("clear", chosen_clear)):
                    shown[kind] = [[px, py, draw.color_text(colours[(px, py)])]
                                   for px, py in sorted(points, key=lambda p: (p[1], p[0]))]
                shows.append({"text": text, **shown})
            out.append({"field": name, "screen": frame, "shows": shows})
        return out

    def document(self):
        return {
            "stage": {"width": self.m.width, "height": self.m.height},
            "margin": self.margin / TWIPS,
            "screens": [self.screen(f) for f in self.screens],
            "variants": self.variants(),
            "catalogue": self.catalogue(),
            "light": self.light(),
            "texts": self.texts(),
        }


def write(movie, path):
    text = json.dumps(Prober(movie).document(), indent=1, sort_keys=False, ensure_ascii=False) + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return text
