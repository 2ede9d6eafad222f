"""The movie as characters and timelines, built from the description and the artwork.

Characters are named; pinned ones carry the id the application's code relies
on, the others get ids from the description's free range in definition
order. Timelines are lists of elements (a placement over a range of frames,
with keyframes the builder interpolates, or a sequence that shows one
picture of a family per frame); their tags follow from the display state of
each frame. The same elements feed the probe model (probes.py).
"""

import draw
import geometry
import records
import tags as swftags
from errors import DescriptionError, SwfError

TWIPS = 20
STATES = ("up", "over", "down")
STATE_BITS = {"up": swftags.STATE_UP, "over": swftags.STATE_OVER, "down": swftags.STATE_DOWN,
              "hit": swftags.STATE_HIT}


class Item:
    """One thing the probe model sees, in stage twips.

    kind: "fill" (polygons under the even-odd rule), "stroke" (polylines and a
    half width) or "block" (a box where no colour can be promised). color is
    the exact RGBA a covered pixel gets, or None when it cannot be promised
    (gradients, colour transforms); bitmap is (character, inverse map to
    texels) for bitmap fills.
    """

    __slots__ = ("kind", "polys", "half_width", "color", "bitmap", "box", "owner")

    def __init__(self, kind, polys, box, owner, color=None, half_width=0.0, bitmap=None):
        self.kind, self.polys, self.box, self.owner = kind, polys, box, owner
        self.color, self.half_width, self.bitmap = color, half_width, bitmap


class Character:
    kind = "character"

    def __init__(self, name, where):
        self.name = name
        self.where = where  # (path, line) of the fact that made it
        self.pinned = None
        self.id = None
        self.class_name = None

    def deps(self):
        return []

    def definition(self, movie):
        raise NotImplementedError

    def items(self, affine, exact, owner, state, movie):
        """The probe items of this character under affine (exact: no colour transform applies)."""
        return []

    def frame_count(self):
        return 1

    def fail(self, message):
        raise DescriptionError(self.where[0], self.where[1], message)


class ShapeChar(Character):
    kind = "shape"

    def __init__(self, name, where, drawing_fn, bitmaps=()):
        super().__init__(name, where)
        self._drawing_fn = drawing_fn  # called once the bitmap ids are known
        self._drawing = None
        self.bitmaps = list(bitmaps)

    def drawing(self):
        if self._drawing is None:
            self._drawing = self._drawing_fn()
            if not self._drawing.primitives:
                self.fail("%s draws nothing" % self.name)
        return self._drawing

    def deps(self):
        return list(self.bitmaps)

    def definition(self, movie):
        d = self.drawing()
        version = 4 if draw.uses_line_style2(d) else 3
        bounds = draw.bounds_of(d, True)
        edges = draw.bounds_of(d, False)
        return [swftags.define_shape(version, self.id, bounds, draw.shape_records(d, version), edges)]

    def items(self, affine, exact, owner, state, movie):
        out = []
        for p in self.drawing().primitives:
            polys = [[affine.apply(pt) for pt in c.flattened()] for c in p.contours]
            box = geometry.union([geometry.bbox_of(poly) for poly in polys])
            if p.line is not None:
                hw = p.line.width / 2 * affine.scale()
                color = p.line.color if exact and p.line.color[3] == 255 else None
                out.append(Item("stroke", polys, geometry.grow(box, hw), owner, color, hw))
            elif isinstance(p.fill, records.Solid):
                color = p.fill.color if exact and p.fill.color[3] == 255 else None
                out.append(Item("fill", polys, box, owner, color))
            elif isinstance(p.fill, records.BitmapFill) and exact:
                bitmap = movie.bitmap_by_id[p.fill.bitmap_id]
                to_texels = geometry.Affine.of(p.fill.matrix).then(affine).inverse()
                out.append(Item("fill", polys, box, owner, None, bitmap=(bitmap, to_texels)))
            else:
                out.append(Item("fill", polys, box, owner, None))
        return out


def font_em(font):
    return font.units_per_em * font.scale


class BitmapChar(Character):
    """A DefineBitsLossless2 of opaque ARGB pixels."""

    kind = "bitmap"

    def __init__(self, name, where, width, height, argb):
        super().__init__(name, where)
        self.width, self.height, self.argb = width, height, argb

    def definition(self, movie):
        return [swftags.define_bits_lossless2(self.id, self.width, self.height, self.argb)]

    def texel(self, x, y):
        at = (y * self.width + x) * 4
        a, r, g, b = self.argb[at:at + 4]
        return (r, g, b, a)


class TextChar(Character):
    """Static text: one line in the embedded font (DefineText2); x, y of the box's top left."""

    kind = "text"

    def __init__(self, name, where, text, size, color, width=None, align="left"):
        super().__init__(name, where)
        self.text, self.size, self.color = text, size, color
        self.width, self.align = width, align

    def deps(self):
        return []

    def layout(self, movie):
        height = draw.twips(self.size)
        entries, width = movie.font.layout(self.text, height)
        box_width = draw.twips(self.width) if self.width else width
        x = {"left": 0, "center": (box_width - width) // 2, "right": box_width - width}[self.align]
        ascent = movie.font.ascent_twips(height)
        descent = movie.font.descent_twips(height)
        return height, entries, x, ascent, descent, width

    def definition(self, movie):
        height, entries, x, ascent, descent, width = self.layout(movie)
        record = swftags.TextRecord(movie.font_char.id, height, self.color, x, ascent, entries)
        bounds = (x, x + width, 0, ascent + descent)
        return [swftags.define_text2(self.id, bounds, records.Matrix(), [record])]

    def box(self, movie):
        height, entries, x, ascent, descent, width = self.layout(movie)
        return (x, 0, x + width, ascent + descent)

    def ink_box(self, movie):
        """The box of the glyphs' outlines (twips), where the text can draw."""
        height, entries, x, ascent, descent, width = self.layout(movie)
        font = movie.font
        scale = height / font_em(font)
        boxes = []
        pen = x
        for index, advance in entries:
            gx0, gx1, gy0, gy1 = font.glyph_bounds(font.glyphs[index])
            if gx1 > gx0:
                boxes.append((pen + gx0 * scale, ascent + gy0 * scale, pen + gx1 * scale, ascent + gy1 * scale))
            pen += advance
        return geometry.union(boxes) or (x, 0, x, 0)

    def items(self, affine, exact, owner, state, movie):
        x0, y0, x1, y1 = self.ink_box(movie)
        pts = [affine.apply(p) for p in ((x0, y0), (x1, y0), (x1, y1), (x0, y1))]
        return [Item("block", [], geometry.bbox_of(pts), owner)]


class FieldChar(Character):
    """A read-only, unselectable edit-text field in the embedded font, drawn as outlines."""

    kind = "field"

    def __init__(self, name, where, width, height, size, color, align, text=None):
        super().__init__(name, where)
        self.width, self.height, self.size, self.color, self.align = width, height, size, color, align
        self.text = text

    def definition(self, movie):
        bounds = (0, draw.twips(self.width), 0, draw.twips(self.height))
        align = {"left": swftags.ALIGN_LEFT, "right": swftags.ALIGN_RIGHT, "center": swftags.ALIGN_CENTER}[self.align]
        return [swftags.define_edit_text(self.id, bounds, font_id=movie.font_char.id,
                                         font_height=draw.twips(self.size), color=self.color, read_only=True,
                                         no_select=True, use_outlines=True, layout=(align, 0, 0, 0, 0),
                                         initial_text=self.text)]

    def items(self, affine, exact, owner, state, movie):
        pts = [affine.apply(p) for p in ((0, 0), (draw.twips(self.width), 0),
                                         (draw.twips(self.width), draw.twips(self.height)),
                                         (0, draw.twips(self.height)))]
        return [Item("block", [], geometry.bbox_of(pts), owner)]


class ButtonChar(Character):
    """A button: face shapes per state, a hit shape, and a caption over the faces."""

    kind = "button"

    def __init__(self, name, where, faces, hit, caption):
        super().__init__(name, where)
        self.faces = faces  # state -> ShapeChar
        self.hit = hit
        self.caption = caption  # TextChar or None
        self.caption_at = (0, 0)

    def deps(self):
        out = [self.faces[s] for s in STATES]
        out.append(self.hit)
        if self.caption:
            out.append(self.caption)
        seen = []
        for c in out:
            if c not in seen:
                seen.append(c)
        return seen

    def records(self):
        out = []
        # Faces shared between states go in one record.
        for face in dict.fromkeys(self.faces[s] for s in STATES):
            states = 0
            for s in STATES:
                if self.faces[s] is face:
                    states |= STATE_BITS[s]
            if face is self.hit:
                states |= STATE_BITS["hit"]
            out.append((states, face, 1, records.Matrix()))
        if self.hit not in self.faces.values():
            out.append((STATE_BITS["hit"], self.hit, 1, records.Matrix()))
        if self.caption:
            out.append((swftags.STATE_UP | swftags.STATE_OVER | swftags.STATE_DOWN, self.caption, 2,
                        records.Matrix(*self.caption_at)))
        return out

    def definition(self, movie):
        return [swftags.define_button2(self.id, [(states, c.id, depth, m, None)
                                                 for states, c, depth, m in self.records()])]

    def items(self, affine, exact, owner, state, movie):
        out = []
        bit = STATE_BITS[state]
        for states, c, depth, m in sorted(self.records(), key=lambda r: r[2]):
            if states & bit:
                out += c.items(geometry.Affine.of(m).then(affine), exact, owner, state, movie)
        return out

    def hit_box(self, affine, movie):
        boxes = [i.box for i in self.hit.items(affine, True, None, "up", movie)]
        return geometry.union(boxes)


class SoundChar(Character):
    kind = "sound"

    def __init__(self, name, where, rate, samples):
        super().__init__(name, where)
        self.rate, self.samples = rate, samples

    def definition(self, movie):
        return [swftags.define_sound(self.id, self.rate, self.samples)]


class FontChar(Character):
    kind = "font"

    def __init__(self, name, where, font, font_name, copyright_text):
        super().__init__(name, where)
        self.font = font
        self.font_name = font_name
        self.copyright = copyright_text

    def definition(self, movie):
        f = self.font
        return [swftags.define_font3(self.id, self.font_name, f.define_font3_glyphs(), f.em_ascent(), f.em_descent()),
                swftags.define_font_name(self.id, self.font_name, self.copyright)]


class SpriteChar(Character):
    kind = "sprite"

    def __init__(self, name, where, timeline, rests_on=None):
        super().__init__(name, where)
        self.timeline = timeline
        # The frame the clip rests on once created (its first frame's script stops
        # it there); None: it plays.
        self.rests_on = rests_on

    def deps(self):
        return self.timeline.characters()

    def frame_count(self):
        return self.timeline.frames

    def definition(self, movie):
        return [swftags.define_sprite(self.id, self.timeline.frames, self.timeline.tags(movie))]

    def items(self, affine, exact, owner, state, movie):
        if self.timeline.frames == 1 or self.rests_on:
            return self.timeline.items_at(self.rests_on or 1, affine, exact, owner, state, movie)
        # A playing clip: nothing can be promised anywhere it ever draws.
        boxes = []
        for f in range(1, self.timeline.frames + 1):
            boxes += [i.box for i in self.timeline.items_at(f, affine, exact, owner, state, movie)]
        box = geometry.union(boxes)
        return [Item("block", [], box, owner)] if box else []


class Entry:
    """What one element shows at one frame."""

    __slots__ = ("depth", "character", "matrix", "cxform", "name", "element")

    def __init__(self, depth, character, matrix, cxform, name, element):
        self.depth, self.character, self.matrix = depth, character, matrix
        self.cxform, self.name, self.element = cxform, name, element


VALUE_KEYS = ("x", "y", "alpha", "scale_x", "scale_y")


class Place:
    """A character at a depth from frame first to frame last, moved by keyframes."""

    def __init__(self, node, first, last, depth, character, name, base, keys):
        self.node, self.first, self.last, self.depth = node, first, last, depth
        self.character, self.name = character, name
        self.base = base
        self.keys = keys  # [(frame, {value: number})], ascending

    def values_at(self, frame):
        values = dict(self.base)
        for key in VALUE_KEYS:
            points = [(f, v[key]) for f, v in self.keys if key in v]
            if not points:
                continue
            if frame <= points[0][0]:
                values[key] = points[0][1]
            elif frame >= points[-1][0]:
                values[key] = points[-1][1]
            else:
                for (f0, v0), (f1, v1) in zip(points, points[1:]):
                    if f0 <= frame <= f1:
                        values[key] = v0 + (v1 - v0) * (frame - f0) / (f1 - f0)
                        break
        return values

    def entry_at(self, frame):
        v = self.values_at(frame)
        matrix = records.Matrix(draw.twips(v["x"]), draw.twips(v["y"]), records.to_fixed16(v["scale_x"]),
                                records.to_fixed16(v["scale_y"]))
        alpha = round(v["alpha"])
        cxform = records.ColorTransform.alpha(alpha) if alpha != 256 else None
        return Entry(self.depth, self.character, matrix, cxform, self.name, self)


class Sequence:
    """One picture per frame from first to last, at one depth and place."""

    def __init__(self, node, first, last, depth, characters, x, y):
        self.node, self.first, self.last, self.depth = node, first, last, depth
        self.characters = characters
        self.x, self.y = x, y
        self.name = None

    def entry_at(self, frame):
        character = self.characters[frame - self.first]
        return Entry(self.depth, character, records.Matrix(draw.twips(self.x), draw.twips(self.y)), None, None, self)


class Timeline:
    def __init__(self, owner_name, frames, node):
        self.owner_name = owner_name
        self.frames = frames
        self.node = node
        self.elements = []
        self.labels = {}  # frame -> label
        self.sounds = {}  # frame -> [SoundChar]
        self.head_tags = []  # tags written at the start of frame 1 (the main timeline's definitions)

    def add(self, element):
        if not 1 <= element.first <= element.last <= self.frames:
            element.node.fail("frames %d to %d lie outside the %d frames of %s"
                              % (element.first, element.last, self.frames, self.owner_name), "frames")
        for other in self.elements:
            if other.depth == element.depth and other.first <= element.last and element.first <= other.last:
                frame = max(other.first, element.first)
                element.node.fail("depth %d of frame %d of %s is taken by the placement at line %d"
                                  % (element.depth, frame, self.owner_name, other.node.line()), "depth")
        self.elements.append(element)

    def characters(self):
        out = []
        for e in self.elements:
            chars = e.characters if isinstance(e, Sequence) else [e.character]
            for c in chars:
                if c not in out:
                    out.append(c)
        for frame in sorted(self.sounds):
            for s in self.sounds[frame]:
                if s not in out:
                    out.append(s)
        return out

    def entries_at(self, frame):
        out = [e.entry_at(frame) for e in self.elements if e.first <= frame <= e.last]
        return sorted(out, key=lambda e: e.depth)

    def items_at(self, frame, affine, exact, owner, state, movie, shown=None):
        """The probe items of a frame; shown: {instance name: frame} of clips of this timeline
        the code has sent to another frame (they show that frame's pictures, as resting)."""
        out = []
        for entry in self.entries_at(frame):
            inner = geometry.Affine.of(entry.matrix).then(affine)
            exact_here = exact and entry.cxform is None
            name = owner or entry.name
            if shown and entry.name in shown and isinstance(entry.character, SpriteChar):
                out += entry.character.timeline.items_at(shown[entry.name], inner, exact_here, name, state, movie)
            else:
                out += entry.character.items(inner, exact_here, name, state, movie)
        return out

    def tags(self, movie):
        out = []
        shown = {}
        for frame in range(1, self.frames + 1):
            if frame == 1:
                out += self.head_tags
            now = {e.depth: e for e in self.entries_at(frame)}
            for depth in sorted(shown):
                before = shown[depth]
                after = now.get(depth)
                if after is None or after.element is not before.element or after.character is not before.character:
                    out.append(swftags.remove_object2(depth))
                    del shown[depth]
            if frame in self.labels:
                out.append(swftags.frame_label(self.labels[frame]))
            for depth in sorted(now):
                e = now[depth]
                before = shown.get(depth)
                if before is None:
                    out.append(swftags.place_object2(depth, e.character.id, e.matrix, e.cxform, name=e.name))
                else:
                    matrix = e.matrix if e.matrix != before.matrix else None
                    cxform = None
                    if e.cxform != before.cxform:
                        cxform = e.cxform or records.ColorTransform()
                    if matrix is not None or cxform is not None:
                        out.append(swftags.place_object2(depth, None, matrix, cxform, move=True))
                shown[depth] = e
            for sound in self.sounds.get(frame, []):
                out.append(swftags.start_sound(sound.id))
            out.append(swftags.show_frame())
        out.append(swftags.end())
        return out


def check_id_range(first, last):
    if not 1 <= first <= last <= 0xFFFF:
        raise SwfError("character ids run from 1 to 65535")
