"""The builder's writers read back by the test's own readers: bit fields, tag headers, the file
header, bitmaps, sounds, glyph outlines, keyframes and the embedding source."""

import json
import math
import struct
import unittest
import zlib

import moviegen_testing as mt
import draw
import embed
import model
import records
import sound
import swf
import tags
from errors import SwfError
from font import Font


class BitReader:
    """The test's reading of bit fields, most significant bit first."""

    def __init__(self, data):
        self.data = data
        self.bit = 0

    def ub(self, n):
        v = 0
        for _ in range(n):
            byte = self.data[self.bit // 8]
            v = (v << 1) | ((byte >> (7 - self.bit % 8)) & 1)
            self.bit += 1
        return v

    def sb(self, n):
        v = self.ub(n)
        return v - (1 << n) if n and v >> (n - 1) else v

    def align(self):
        self.bit = (self.bit + 7) // 8 * 8


class BitFieldTest(unittest.TestCase):
    def test_minimal_widths(self):
        # value -> (unsigned width, signed width with the sign)
        table = [(0, 0, 0), (1, 1, 2), (-1, None, 1), (-2, None, 2), (255, 8, 9), (-256, None, 9),
                 (9600, 14, 15), (-16, None, 5), (2 ** 31 - 1, 31, 32), (-2 ** 31, None, 32)]
        for value, unsigned, signed in table:
            with self.subTest(value=value):
                if unsigned is not None:
                    self.assertEqual(swf.unsigned_bits(value), unsigned)
                self.assertEqual(swf.signed_bits(value), signed)

    def test_fields_read_back_and_values_too_wide_are_refused(self):
        w = swf.BitWriter()
        fields = [(5, 17, False), (15, -9600, True), (1, 1, False), (9, -1, True), (32, 0xFFFFFFFF, False)]
        for width, value, signed in fields:
            (w.sb if signed else w.ub)(value, width)
        r = BitReader(w.data())
        for width, value, signed in fields:
            self.assertEqual((r.sb if signed else r.ub)(width), value)
        for width, value, signed in [(4, 16, False), (4, 8, True), (4, -9, True), (0, 1, False), (33, 0, False)]:
            with self.subTest(width=width, value=value):
                with self.assertRaises(SwfError):
                    (w.sb if signed else w.ub)(value, width)
        for method, value in [("u8", 256), ("u16", -1), ("u16", 65536), ("u32", 2 ** 32), ("s16", 32768)]:
            with self.subTest(method=method, value=value):
                with self.assertRaises(SwfError):
                    getattr(w, method)(value)

    def test_byte_fields_flush_the_pending_bits(self):
        w = swf.BitWriter()
        w.ub(1, 1)
        w.u16(0x1234)
        w.string("ñ")
        self.assertEqual(w.data(), b"\x80\x34\x12\xc3\xb1\x00")
        with self.assertRaises(SwfError):
            swf.BitWriter().string("a\0b")


class TagAndFileTest(unittest.TestCase):
    def test_tag_headers_short_below_63_bytes_long_from_63(self):
        for length, header in [(0, struct.pack("<H", 26 << 6)), (62, struct.pack("<H", 26 << 6 | 62)),
                               (63, struct.pack("<HI", 26 << 6 | 0x3F, 63)), (64, struct.pack("<HI", 26 << 6 | 0x3F, 64))]:
            with self.subTest(length=length):
                self.assertEqual(swf.Tag(26, bytes(length)).bytes(), header + bytes(length))
        self.assertEqual(swf.split_tags(swf.Tag(9, b"\1\2\3").bytes() + swf.Tag(0).bytes()),
                         [(9, b"\1\2\3"), (0, b"")])
        with self.assertRaises(SwfError):
            swf.Tag(1024)

    def test_the_file_header_states_the_uncompressed_length(self):
        rect = records.rect_bytes(0, 9600, 0, 6400)
        body_tags = [tags.show_frame(), tags.end()]
        fws = swf.file_bytes(10, rect, swf.frame_rate_8_8(24), 1, body_tags)
        cws = swf.file_bytes(10, rect, swf.frame_rate_8_8(24), 1, body_tags, compressed=True)
        self.assertEqual(fws[:4], b"FWS\x0a")
        self.assertEqual(struct.unpack_from("<I", fws, 4)[0], len(fws))
        self.assertEqual(fws[8:8 + len(rect)], rect)
        self.assertEqual(struct.unpack_from("<HH", fws, 8 + len(rect)), (0x1800, 1))
        self.assertEqual(cws[:8], b"CWS\x0a" + fws[4:8])
        self.assertEqual(zlib.decompress(cws[8:]), fws[8:])

    def test_a_movie_beyond_32_bits_is_refused(self):
        class Huge:
            def __len__(self):
                return 2 ** 32

        with self.assertRaises(ValueError):
            embed.root_movie_source(Huge())

        self.assertEqual(swf.check_file_length(swf.UINT32_MAX), swf.UINT32_MAX)
        with self.assertRaises(SwfError):
            swf.check_file_length(swf.UINT32_MAX + 1)
        # The same limit on a tag's 32-bit length word, at its edge.
        self.assertEqual(swf.tag_header(0, swf.UINT32_MAX)[2:], struct.pack("<I", swf.UINT32_MAX))
        with self.assertRaises(SwfError):
            swf.tag_header(0, swf.UINT32_MAX + 1)

    def test_the_embedding_source_holds_the_bytes_and_their_count(self):
        data = bytes(range(256)) + b"FWS"
        source = embed.root_movie_source(data)
        literal = "".join(line.strip()[1:-1] for line in source.splitlines()
                          if line.startswith('    "'))
        literal = literal.replace('";', "").replace('"', "")
        self.assertEqual(bytes(int(literal[i + 2:i + 4], 16) for i in range(0, len(literal), 4)), data)
        self.assertIn("alignas(16)", source)
        self.assertIn("static_assert(kRootMovieBytes == %dull);" % len(data), source)
        self.assertEqual(source, embed.root_movie_source(data), "the same bytes, the same source")


class DefinitionTest(unittest.TestCase):
    def test_a_lossless_bitmap_keeps_its_pixels(self):
        pixels = b"".join(bytes((255, x * 20, y * 30, (x + y) % 256)) for y in range(7) for x in range(9))
        tag = tags.define_bits_lossless2(600, 9, 7, pixels)
        self.assertEqual(tag.code, swf.DEFINE_BITS_LOSSLESS2)
        char_id, fmt, width, height = struct.unpack_from("<HBHH", tag.body)
        self.assertEqual((char_id, fmt, width, height), (600, 5, 9, 7))
        self.assertEqual(zlib.decompress(tag.body[7:]), pixels)
        self.assertEqual(tag.body[7:], zlib.compress(pixels, 9))
        with self.assertRaises(SwfError):
            tags.define_bits_lossless2(600, 9, 8, pixels)

    def test_an_uncompressed_sound_is_16_bit_little_endian_mono_at_22050(self):
        samples = [0, 1, -1, 32767, -32768, 1234]
        tag = tags.define_sound(601, 22050, samples)
        char_id, flags, count = struct.unpack_from("<HBI", tag.body)
        self.assertEqual(char_id, 601)
        self.assertEqual(flags >> 4, 3, "format 3: uncompressed, little-endian")
        self.assertEqual((flags >> 2) & 3, 2, "22 kHz")
        self.assertEqual((flags >> 1) & 1, 1, "16-bit samples")
        self.assertEqual(flags & 1, 0, "mono")
        self.assertEqual(count, len(samples))
        self.assertEqual(list(struct.unpack_from("<%dh" % len(samples), tag.body, 7)), samples)

    def test_synthesised_sounds_are_the_same_every_time_and_not_silent(self):
        for x in [0.0, 0.5, 1.5707963267948966, 3.0, -2.5, 10.0, 1000.25]:
            self.assertAlmostEqual(sound.sine(x), math.sin(x), places=9)
        notes = [sound.Note(0.0, 0.2, 440.0, 0.5), sound.Note(0.1, 0.2, 660.0, 0.5)]
        first = sound.render(notes, 22050, 0.3)
        self.assertEqual(first, sound.render(notes, 22050, 0.3))
        self.assertEqual(len(first), int(0.3 * 22050))
        self.assertGreater(max(abs(s) for s in first), 5000)
        self.assertTrue(all(-32767 <= s <= 32767 for s in first))
        self.assertEqual(first[0], 0, "the attack starts from silence")

    def test_the_place_of_a_keyed_placement_is_interpolated(self):
        place = model.Place(None, 1, 11, 1, None, None, {"x": 0, "y": 5, "alpha": 256, "scale_x": 1, "scale_y": 1},
                            [(3, {"x": 10, "alpha": 0}), (7, {"x": 50, "alpha": 256})])
        table = [(1, 10, 0), (3, 10, 0), (4, 20, 64), (5, 30, 128), (7, 50, 256), (11, 50, 256)]
        for frame, x, alpha in table:
            with self.subTest(frame=frame):
                v = place.values_at(frame)
                self.assertEqual((v["x"], v["y"], v["alpha"]), (x, 5, alpha))
                entry = place.entry_at(frame)
                self.assertEqual(entry.matrix.tx, x * 20)
                self.assertEqual(entry.cxform, None if alpha == 256 else records.ColorTransform.alpha(alpha))


def read_glyph(shape):
    """The contours of a glyph SHAPE (one fill bit, no line bits) as lists of points (on-curve
    anchors and controls), read by the test."""
    r = BitReader(shape)
    fill_bits, line_bits = r.ub(4), r.ub(4)
    contours = []
    x = y = 0
    while True:
        if r.ub(1) == 0:
            flags = r.ub(5)
            if flags == 0:
                return contours
            if flags & 1:
                n = r.ub(5)
                x, y = r.sb(n), r.sb(n)
                contours.append([("M", x, y)])
            if flags & 2:
                r.ub(fill_bits)
            if flags & 4:
                r.ub(fill_bits)
            if flags & 8:
                r.ub(line_bits)
            continue
        straight = r.ub(1)
        n = r.ub(4) + 2
        if straight:
            if r.ub(1):
                dx, dy = r.sb(n), r.sb(n)
            elif r.ub(1):
                dx, dy = 0, r.sb(n)
            else:
                dx, dy = r.sb(n), 0
            x, y = x + dx, y + dy
            contours[-1].append(("L", x, y))
        else:
            cx, cy = x + r.sb(n), y + r.sb(n)
            x, y = cx + r.sb(n), cy + r.sb(n)
            contours[-1].append(("Q", cx, cy, x, y))


class GlyphTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.font = Font.load(mt.GLYPHS + "/sans.json")

    def test_the_outlines_are_headed_by_their_source(self):
        with open(mt.GLYPHS + "/sans.json", encoding="utf-8") as f:
            data = json.load(f)
        self.assertEqual(data["package"], "fonts-dejavu-core")
        self.assertRegex(data["version"], r"^\d")
        self.assertRegex(data["sha256"], r"^[0-9a-f]{64}$")
        wanted = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,:()¿?áéíóúñÁÉÍÓÚÑ")
        self.assertEqual({chr(g["code"]) for g in data["glyphs"]}, wanted)

    def test_each_glyph_shape_is_its_contours_scaled_to_the_em_of_20480_and_turned_down(self):
        self.assertEqual(self.font.scale * self.font.units_per_em, 20480)
        for char in "Oaé¿ñ,":
            glyph = self.font.glyphs[self.font.index[char]]
            with self.subTest(char=char):
                read = read_glyph(self.font.glyph_shape(glyph))
                self.assertEqual(len(read), len(glyph.contours))
                k = self.font.scale
                for contour, path in zip(glyph.contours, read):
                    # Every point of the source lies on the path, scaled and turned; the path
                    # ends where it starts.
                    points = {(x * k, -y * k) for x, y, _ in contour}
                    drawn = set()
                    for step in path:
                        drawn.update((step[i], step[i + 1]) for i in range(1, len(step), 2))
                    self.assertTrue(points <= drawn, char)
                    self.assertEqual(path[0][1:3], path[-1][-2:])
                    # Two off-curve points in a row meet at their midpoint.
                    on_curve = {(x * k, -y * k) for x, y, on in contour if on}
                    for step in path[1:]:
                        if step[0] == "Q":
                            self.assertNotIn((step[1], step[2]), on_curve)

    def test_layout_follows_the_advances_and_refuses_missing_glyphs(self):
        entries, width = self.font.layout("Menu", 320)
        advances = [round(self.font.glyphs[self.font.index[c]].advance * 320 / 2048) for c in "Menu"]
        self.assertEqual([a for _, a in entries], advances)
        self.assertEqual(width, sum(advances))
        self.assertEqual(self.font.missing("¡Hola!"), ["¡", "!"])
        with self.assertRaises(SwfError):
            self.font.layout("50%", 320)

    def test_define_font3_carries_codes_advances_and_bounds(self):
        tag = tags.define_font3(600, "DejaVu Sans", self.font.define_font3_glyphs(), self.font.em_ascent(),
                                self.font.em_descent())
        body = tag.body
        char_id, flags, language, name_length = struct.unpack_from("<HBBB", body)
        self.assertEqual(char_id, 600)
        self.assertTrue(flags & 0x80 and flags & 0x04, "layout and wide codes")
        name = body[5:5 + name_length].decode()
        self.assertEqual(name, "DejaVu Sans")
        at = 5 + name_length
        (count,) = struct.unpack_from("<H", body, at)
        self.assertEqual(count, len(self.font.glyphs))
        wide = bool(flags & 0x08)
        entry = 4 if wide else 2
        offsets = struct.unpack_from("<%d%s" % (count + 1, "I" if wide else "H"), body, at + 2)
        table = at + 2
        codes_at = table + offsets[-1]
        codes = struct.unpack_from("<%dH" % count, body, codes_at)
        self.assertEqual(list(codes), sorted(g.code for g in self.font.glyphs))
        ascent, descent, leading = struct.unpack_from("<HHh", body, codes_at + 2 * count)
        self.assertEqual((ascent, descent), (self.font.ascent * 10, self.font.descent * 10))
        advances = struct.unpack_from("<%dh" % count, body, codes_at + 2 * count + 6)
        self.assertEqual(list(advances), [g.advance * 10 for g in self.font.glyphs])
        self.assertEqual(offsets[0], (count + 1) * entry)


class PictureSizeTest(unittest.TestCase):
    def test_a_picture_reaching_out_of_its_square_is_refused(self):
        import geometry
        import probes

        def items(drawing):
            shape = model.ShapeChar("picture", ("art.py", 1), lambda: drawing)
            return shape.items(geometry.Affine(), True, None, "up", None)

        probes.Prober.check_within(items(draw.Drawing().rect(0, 0, 60, 60, "#123456")), 60, "a piece")
        for drawing in [draw.Drawing().rect(1, 1, 60, 10, "#123456"), draw.Drawing().rect(-0.5, 0, 10, 10, "#123456"),
                        draw.Drawing().line([(30, 30), (30, 59)], 4, "#000000")]:
            with self.assertRaises(SwfError):
                probes.Prober.check_within(items(drawing), 60, "a piece")


class DrawingTest(unittest.TestCase):
    def test_each_primitive_has_a_style_of_its_own_in_painting_order(self):
        d = draw.Drawing().rect(0, 0, 10, 10, "#FF0000").rect(5, 5, 10, 10, "#FF0000").line([(0, 0), (3, 4)], 1, "#000000")
        data = draw.shape_records(d, 4)
        r = BitReader(data)
        self.assertEqual(r.ub(8), 2, "two fills, though of one colour")

    def test_ellipse_points_lie_on_the_ellipse(self):
        d = draw.Drawing().ellipse(10, -5, 30.5, 19, "#FF0000")
        contour = d.primitives[0].contours[0]
        for s in contour.segments:
            x, y = s[-2], s[-1]
            self.assertAlmostEqual(((x - 200) / 610) ** 2 + ((y + 100) / 380) ** 2, 1.0, delta=0.01)


if __name__ == "__main__":
    unittest.main()
