"""The movie builder: description + artwork + font + application block -> SWF bytes.

The description (movie.toml) gives every fact the application's code relies
on: frames, labels, instance names, captions, symbol ids, frame counts and
positions. The artwork module (art.py) draws the pictures and synthesises the
sounds. The application block's manifest and stub tie the movie to the
compiled classes: every class bound and every instance name placed must be
declared there. Any contradiction is refused with the description's file and
line.
"""

import importlib.util
import json
import os
import re

import draw
import model
import records
import swf
import tags as swftags
from description import Description
from errors import DescriptionError, MovieError
from font import Font

STUB_BYTES = 24
DIGEST_OFFSET = 4
FRAME_SCRIPT = re.compile(r"::frame(\d+)$|^method frame(\d+)$")


class Manifest:
    """The classes of the application block: slot names and scripted frames of each."""

    def __init__(self, data, path):
        self.path = path
        self.digest = data.get("digest", "")
        self.classes = {}
        for c in data.get("classes", []):
            slots = set()
            frames = set()
            for key, trait in c.get("instance", {}).items():
                if key.startswith("method "):
                    m = FRAME_SCRIPT.search(key)
                    if m:
                        frames.add(int(m.group(1) or m.group(2)))
                elif "slot" in trait:
                    slots.add(key)
            self.classes[c["name"]] = (slots, frames)

    @staticmethod
    def load(path):
        with open(path, encoding="utf-8") as f:
            return Manifest(json.load(f), path)


def load_art(path):
    spec = importlib.util.spec_from_file_location("movie_art", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class Movie:
    def __init__(self, description_path, art_path, glyphs_dir, manifest_path, stub_path):
        self.d = Description.load(description_path)
        self.art = load_art(art_path)
        self.manifest = Manifest.load(manifest_path)
        with open(stub_path, "rb") as f:
            self.stub = f.read()
        root = self.d.root
        self.movie = root.table("movie") or root.fail("the [movie] table is missing")
        self.width = self.movie.need("width", int)
        self.height = self.movie.need("height", int)
        self.frame_rate = self.movie.number("frame_rate")
        self.version = self.movie.need("version", int)
        self.background = self._color(self.movie, "background")
        self.document_class = self.movie.need("document_class", str)
        self.check_stub()

        font_table = root.table("font") or root.fail("the [font] table is missing")
        glyphs = font_table.need("glyphs", str)
        self.font = Font.load(os.path.join(glyphs_dir, glyphs + ".json"))
        self.font_char = model.FontChar("font", self.where(font_table), self.font, font_table.need("name", str),
                                        font_table.get("copyright", "", str))

        self.characters = {}  # declared and generated, by name
        self.order = []  # in the order made
        self.art_cache = {}
        self.bitmap_by_id = {}
        if hasattr(self.art, "setup"):
            self.art.setup(self.facts())
        self.declare()
        self.main = self.timeline(root.table("main") or root.fail("the [main] table is missing"),
                                  "the main timeline", self.movie.need("frames", int), self.document_class)
        self.check_classes()
        self.assign_ids()

    # Positions of facts.
    def where(self, node, key=None):
        return (self.d.path, node.line(key))

    def facts(self):
        """The description's tables that the artwork draws to (places of pieces and pictures)."""
        out = {"width": self.width, "height": self.height}
        for key in ("decoration", "game"):
            table = self.d.root.table(key)
            if table is not None:
                out[key] = table.value
        return out

    @staticmethod
    def _color(node, key, default=None):
        if not node.has(key):
            if default is None:
                node.fail("%s is missing" % key)
            return draw.parse_color(default)
        try:
            return draw.parse_color(node.get(key))
        except ValueError as e:
            node.fail(str(e), key)

    def check_stub(self):
        if len(self.stub) != STUB_BYTES:
            self.movie.fail("the application block's stub has %d bytes, not %d" % (len(self.stub), STUB_BYTES))
        digest = self.stub[DIGEST_OFFSET:].hex()
        if self.manifest.digest and digest != self.manifest.digest:
            self.movie.fail("the stub (digest %s) and the manifest (digest %s) describe different blocks"
                            % (digest, self.manifest.digest))

    # Characters.
    def add(self, character, node, key="name"):
        if character.name in self.characters:
            node.fail("%s is declared twice" % character.name, key)
        self.characters[character.name] = character
        self.order.append(character)
        return character

    def check_glyphs(self, node, key, text):
        missing = self.font.missing(text)
        if missing:
            node.fail("%r: the font has no glyph for %s" % (text, ", ".join(repr(c) for c in missing)), key)

    def declare(self):
        root = self.d.root
        for node in root.tables("sound"):
            name = node.need("name", str)
            try:
                rate, samples = self.art.sound(node.get("art", name, str))
            except KeyError:
                node.fail("the artwork has no sound %r" % node.get("art", name), "art")
            self.add(model.SoundChar(name, self.where(node), rate, samples), node)
        for node in root.tables("text"):
            text = node.need("text", str)
            self.check_glyphs(node, "text", text)
            self.add(model.TextChar(node.need("name", str), self.where(node), text, node.number("size"),
                                    self._color(node, "color"), node.get("width", None, float),
                                    self._align(node)), node)
        for node in root.tables("field"):
            text = node.get("text", None, str)
            if text is not None:
                self.check_glyphs(node, "text", text)
            self.add(model.FieldChar(node.need("name", str), self.where(node), node.number("width"),
                                     node.number("height"), node.number("size"), self._color(node, "color"),
                                     self._align(node), text), node)
        for node in root.tables("shape"):
            self.add(self.explicit_shape(node), node)
        for node in root.tables("button"):
            self.add(self.button(node), node)
        # Sprites may place one another: declare them all, then read their timelines.
        sprites = []
        for node in root.tables("sprite"):
            name = node.need("name", str)
            sprite = model.SpriteChar(name, self.where(node), None, node.get("rests_on", None, int))
            if node.has("id"):
                sprite.pinned = node.get("id", kind=int)
                sprite.pinned_where = self.where(node, "id")
            sprite.class_name = node.get("class", None, str)
            sprite.class_where = self.where(node, "class")
            self.add(sprite, node)
            sprites.append((sprite, node))
        for sprite, node in sprites:
            sprite.timeline = self.timeline(node, sprite.name, node.need("frames", int), sprite.class_name)
        for sprite, node in sprites:
            self.check_cycle(sprite, node)

    @staticmethod
    def _align(node):
        align = node.get("align", "left", str)
        if align not in ("left", "center", "right"):
            node.fail("align is left, center or right, not %r" % align, "align")
        return align

    def explicit_shape(self, node):
        """A shape whose primitives the description gives (the light's pictures)."""
        drawing = draw.Drawing()
        for e in node.tables("ellipse"):
            cx, cy = self._pair(e, "center")
            w, h = self._pair(e, "size")
            if e.has("fill"):
                drawing.ellipse(cx, cy, w / 2, h / 2, self._color(e, "fill"))
            else:
                drawing.ellipse_outline(cx, cy, w / 2, h / 2, e.number("width"), self._color(e, "line"))
        for s in node.tables("stroke"):
            points = [self._point(s, "from")] + [tuple(p) for p in s.need("to", list)]
            for p in points:
                if len(p) != 2:
                    s.fail("points are [x, y]", "to")
            if s.get("fan", False, bool):
                # Strokes from one centre to each point.
                for p in points[1:]:
                    drawing.line([points[0], p], s.number("width"), self._color(s, "line"))
            else:
                drawing.line(points, s.number("width"), self._color(s, "line"))
        if not drawing.primitives:
            node.fail("shape %s has no ellipse or stroke" % node.get("name"))
        return model.ShapeChar(node.need("name", str), self.where(node), lambda: drawing)

    @staticmethod
    def _pair(node, key):
        v = node.need(key, list)
        if len(v) != 2 or any(isinstance(x, bool) or not isinstance(x, (int, float)) for x in v):
            node.fail("%s is a pair of numbers" % key, key)
        return float(v[0]), float(v[1])

    def _point(self, node, key):
        return self._pair(node, key)

    def button(self, node):
        name = node.need("name", str)
        style = node.need("style", str)
        width, height = node.number("width"), node.number("height")
        faces = {}
        for state in model.STATES + ("hit",):
            faces[state] = self.art_shape("button_face", {"style": style, "state": state, "width": width,
                                                          "height": height}, node, "style")
        caption = None
        text = node.get("caption", None, str)
        button = model.ButtonChar(name, self.where(node), {s: faces[s] for s in model.STATES}, faces["hit"], None)
        if text:
            self.check_glyphs(node, "caption", text)
            try:
                look = self.art.caption_style(style)
            except KeyError:
                node.fail("the artwork has no button style %r" % style, "style")
            size = look["size"]
            margin = look.get("margin", 3)
            while True:
                _, advance = self.font.layout(text, draw.twips(size))
                if advance <= draw.twips(width - 2 * margin) or size <= look.get("min_size", 6):
                    break
                size -= 0.5
            if advance > draw.twips(width - 2 * margin):
                node.fail("caption %r does not fit a button %g pixels wide" % (text, width), "caption")
            key = ("caption", text, size, look["color"])
            caption = self.art_cache.get(key)
            if caption is None:
                caption = model.TextChar("caption:%s:%g" % (text, size), self.where(node, "caption"), text, size,
                                         draw.parse_color(look["color"]))
                self.art_cache[key] = caption
                self.order.append(caption)
            x0, y0, x1, y1 = caption.box(self)
            cap_height = round(self.font.units_per_em * 0.73)  # capitals' height of a sans face, in em
            baseline = draw.twips(height) / 2 + draw.twips(size) * cap_height / self.font.units_per_em / 2
            button.caption_at = (round((draw.twips(width) - (x1 - x0)) / 2),
                                 round(baseline - self.font.ascent_twips(draw.twips(size))))
        button.caption = caption
        return button

    def from_art(self, kind, name, params, node, key, make):
        """The character made of an artwork item, made once per item and parameters."""
        cache_key = (kind, name, tuple(sorted(params.items())))
        made = self.art_cache.get(cache_key)
        if made is not None:
            return made
        label = name + "".join(":%s=%s" % kv for kv in sorted(params.items()))
        try:
            made = make(label)
        except KeyError:
            node.fail("the artwork has no %s %s%s" % (kind, name, " %s" % params if params else ""), key)
        self.art_cache[cache_key] = made
        return made

    def art_shape(self, family, params, node, key):
        def make(label):
            if family == "button_face":
                drawing = self.art.button_face(params["style"], params["state"], params["width"], params["height"])
            else:
                drawing = self.art.picture(family, **params)
            shape = model.ShapeChar(label, self.where(node, key), lambda: drawing)
            self.order.append(shape)
            return shape

        return self.from_art("picture", family, params, node, key, make)

    def art_bitmap(self, name, params, node, key):
        def make(label):
            width, height, argb = self.art.bitmap(name, **params)
            bitmap = model.BitmapChar("bitmap:" + label, self.where(node, key), width, height, bytes(argb))
            shape = model.ShapeChar("bitmap-shape:" + label, self.where(node, key),
                                    lambda: draw.Drawing().bitmap_rect(bitmap.id, width, height), [bitmap])
            self.order += [bitmap, shape]
            return shape

        return self.from_art("bitmap", name, params, node, key, make)

    def target(self, node):
        """The character a placement shows: declared (character), drawn (art) or painted (bitmap)."""
        given = [k for k in ("character", "art", "bitmap") if node.has(k)]
        if len(given) != 1:
            node.fail("a placement names one of character, art or bitmap")
        key = given[0]
        value = node.need(key, str)
        params = node.get("params", {}, dict)
        if key == "character":
            character = self.characters.get(value)
            if character is None:
                node.fail("no character is named %r" % value, key)
            if character.kind == "sound":
                node.fail("%s is a sound, not a display character" % value, key)
            return character
        if key == "art":
            return self.art_shape(value, params, node, key)
        return self.art_bitmap(value, params, node, key)

    # Timelines.
    def _frames(self, node):
        if node.has("frame"):
            f = node.get("frame", kind=int)
            return f, f
        v = node.need("frames", list)
        if len(v) != 2 or any(isinstance(x, bool) or not isinstance(x, int) for x in v):
            node.fail("frames is [first, last]", "frames")
        return v[0], v[1]

    def timeline(self, node, owner, frames, class_name):
        t = model.Timeline(owner, frames, node)
        if frames < 1 or frames > 0xFFFF:
            node.fail("%s has %d frames" % (owner, frames), "frames")
        slots = None
        if class_name is not None and class_name in self.manifest.classes:
            slots = self.manifest.classes[class_name][0]
        for p in node.tables("place"):
            p.check_keys({"frame", "frames", "depth", "character", "art", "bitmap", "params", "name", "x", "y",
                          "alpha", "scale_x", "scale_y", "keys"})
            first, last = self._frames(p)
            name = p.get("name", None, str)
            if name is not None:
                if class_name is None:
                    p.fail("instance name %r: %s has no class to declare it" % (name, owner), "name")
                if slots is not None and name not in slots:
                    p.fail("instance name %r is not declared by %s" % (name, class_name), "name")
            base = {"x": p.number("x", 0), "y": p.number("y", 0), "alpha": p.number("alpha", 256),
                    "scale_x": p.number("scale_x", 1), "scale_y": p.number("scale_y", 1)}
            keys = []
            for k in p.get("keys", [], list):
                if not isinstance(k, dict) or "frame" not in k or any(v not in model.VALUE_KEYS + ("frame",) for v in k):
                    p.fail("a keyframe is {frame = n, and some of %s}" % ", ".join(model.VALUE_KEYS), "keys")
                if not first <= k["frame"] <= last:
                    p.fail("keyframe %d lies outside frames %d to %d" % (k["frame"], first, last), "keys")
                keys.append((k["frame"], {v: k[v] for v in k if v != "frame"}))
            keys.sort(key=lambda fk: fk[0])
            depth = p.need("depth", int)
            self._check_depth(p, depth)
            t.add(model.Place(p, first, last, depth, self.target(p), name, base, keys))
        for s in node.tables("sequence"):
            s.check_keys({"frames", "depth", "art", "bitmap", "params", "index", "first", "x", "y"})
            first, last = self._frames(s)
            depth = s.need("depth", int)
            self._check_depth(s, depth)
            index_key = s.get("index", "k", str)
            start = s.get("first", 1, int)
            params = dict(s.get("params", {}, dict))
            family = s.need("art", str)
            characters = []
            for frame in range(first, last + 1):
                params[index_key] = start + frame - first
                characters.append(self.art_shape(family, dict(params), s, "art"))
            t.add(model.Sequence(s, first, last, depth, characters, s.number("x", 0), s.number("y", 0)))
        labels = node.get("labels", {}, dict)
        seen = {}
        for frame_text, label in sorted(labels.items(), key=lambda kv: int(kv[0]) if kv[0].isdigit() else -1):
            if not frame_text.isdigit() or not 1 <= int(frame_text) <= frames:
                node.fail("label %r is on frame %s, outside 1 to %d" % (label, frame_text, frames), "labels")
            if label in seen:
                node.fail("label %r is on frames %d and %s" % (label, seen[label], frame_text), "labels")
            seen[label] = int(frame_text)
            t.labels[int(frame_text)] = label
        for s in node.tables("sound"):
            frame = s.need("frame", int)
            if not 1 <= frame <= frames:
                s.fail("frame %d lies outside 1 to %d" % (frame, frames), "frame")
            sound = self.characters.get(s.need("sound", str))
            if sound is None or sound.kind != "sound":
                s.fail("no sound is named %r" % s.get("sound"), "sound")
            t.sounds.setdefault(frame, []).append(sound)
        if class_name is not None and class_name in self.manifest.classes:
            scripted = self.manifest.classes[class_name][1]
            beyond = sorted(f for f in scripted if f > frames)
            if beyond:
                node.fail("%s has %d frames, but %s has a script for frame %d"
                          % (owner, frames, class_name, beyond[0]), "frames")
        return t

    @staticmethod
    def _check_depth(node, depth):
        if not 1 <= depth <= 0xFFFF:
            node.fail("depth %d is outside 1 to 65535" % depth, "depth")

    def check_cycle(self, sprite, node):
        stack = [(sprite, [sprite.name])]
        while stack:
            current, path = stack.pop()
            for dep in current.deps():
                if dep is sprite:
                    node.fail("sprite %s contains itself (%s)" % (sprite.name, " > ".join(path + [sprite.name])))
                if dep.kind == "sprite" and dep.name not in path and dep.timeline is not None:
                    stack.append((dep, path + [dep.name]))

    def check_classes(self):
        bound = {}
        if self.document_class not in self.manifest.classes:
            self.movie.fail("the document class %s is not declared by the application block" % self.document_class,
                            "document_class")
        bound[self.document_class] = self.where(self.movie, "document_class")
        for c in self.order:
            if c.kind != "sprite" or c.class_name is None:
                continue
            if c.class_name not in self.manifest.classes:
                raise DescriptionError(c.class_where[0], c.class_where[1],
                                       "class %s is not declared by the application block" % c.class_name)
            if c.class_name in bound:
                raise DescriptionError(c.class_where[0], c.class_where[1], "class %s is bound twice (also at line %s)"
                                       % (c.class_name, bound[c.class_name][1]))
            bound[c.class_name] = c.class_where
        unbound = sorted(set(self.manifest.classes) - set(bound))
        if unbound:
            self.movie.fail("classes of the application block bound to no symbol: %s" % ", ".join(unbound))

    # Identifiers and definition order.
    def definition_order(self):
        """Every character after the ones it shows: the font, then depth-first from the declarations."""
        out = [self.font_char]
        done = {id(self.font_char)}
        roots = [c for c in self.order] + self.main.characters()
        for root in roots:
            stack = [(root, iter(root.deps()))]
            if id(root) in done:
                continue
            visiting = {id(root)}
            while stack:
                current, children = stack[-1]
                child = next(children, None)
                if child is None:
                    stack.pop()
                    if id(current) not in done:
                        done.add(id(current))
                        out.append(current)
                    continue
                if id(child) in done or id(child) in visiting:
                    continue
                visiting.add(id(child))
                stack.append((child, iter(child.deps())))
        return out

    def assign_ids(self):
        free = self.movie.need("free_ids", list)
        if len(free) != 2 or not all(isinstance(v, int) and not isinstance(v, bool) for v in free):
            self.movie.fail("free_ids is [first, last]", "free_ids")
        first, last = free
        if not 1 <= first <= last <= 0xFFFF:
            self.movie.fail("free_ids must lie within 1 to 65535", "free_ids")
        pinned = {}
        for c in self.order:
            if c.pinned is None:
                continue
            path, line = c.pinned_where
            if not 1 <= c.pinned <= 0xFFFF:
                raise DescriptionError(path, line, "id %d is outside 1 to 65535" % c.pinned)
            if c.pinned in pinned:
                raise DescriptionError(path, line, "id %d is pinned twice (also %s at line %d)"
                                       % (c.pinned, pinned[c.pinned].name, pinned[c.pinned].pinned_where[1]))
            pinned[c.pinned] = c
            c.id = c.pinned
        self.definitions = self.definition_order()
        next_id = first
        for c in self.definitions:
            if c.id is not None:
                continue
            while next_id in pinned:
                next_id += 1
            if next_id > last:
                self.movie.fail("the free range %d to %d has no id left for %s" % (first, last, c.name), "free_ids")
            c.id = next_id
            next_id += 1
        for c in self.definitions:
            if c.kind == "bitmap":
                self.bitmap_by_id[c.id] = c
        unreachable = [c for c in self.order if c not in self.definitions]
        if unreachable:
            raise MovieError("characters left out of the definitions: %s" % ", ".join(c.name for c in unreachable))

    # The file.
    def symbol_classes(self):
        entries = [(0, self.document_class)]
        entries += sorted((c.id, c.class_name) for c in self.definitions if c.kind == "sprite" and c.class_name)
        return entries

    def tags(self):
        head = [swftags.file_attributes(swf.ATTR_ACTION_SCRIPT3), swftags.set_background_color(self.background)]
        for c in self.definitions:
            head += c.definition(self)
        head.append(swftags.do_abc(swf.DO_ABC_LAZY_INITIALIZE, "", self.stub))
        head.append(swftags.symbol_class(self.symbol_classes()))
        self.main.head_tags = head
        return self.main.tags(self)

    def bytes(self, compressed=False):
        rect = records.rect_bytes(0, self.width * model.TWIPS, 0, self.height * model.TWIPS)
        try:
            return swf.file_bytes(self.version, rect, swf.frame_rate_8_8(self.frame_rate), self.main.frames,
                                  self.tags(), compressed)
        except DescriptionError:
            raise
        except MovieError as e:
            raise MovieError("%s: %s" % (self.d.path, e)) from None
