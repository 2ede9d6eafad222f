"""The description refused with file and line: each case breaks the small fixture movie in one
place, marked "# <refused>", and the builder must name that file and that line."""

import os
import subprocess
import sys
import unittest

import moviegen_testing as mt
from errors import DescriptionError

MARK = "# <refused>"


def replaced(old, new):
    def edit(text):
        if old not in text:
            raise AssertionError("the fixture has no %r" % old)
        return text.replace(old, new, 1)
    return edit


def inserted_before(anchor, snippet):
    return replaced(anchor, snippet + anchor)


# (case, edit of the fixture's text, words the message holds)
CASES = [
    ("a pinned id used twice",
     inserted_before("[main]", '[[sprite]]\nname = "clip2"\nid = 5  %s\nframes = 1\n\n' % MARK),
     "id 5 is pinned twice"),
    ("two placements on one depth of a frame",
     inserted_before("[[main.place]]\nframe = 3",
                     '[[main.place]]\nframe = 2\ndepth = 2  %s\nart = "box"\n\n' % MARK),
     "depth 2 of frame 2"),
    ("an instance name the manifest does not declare",
     replaced('name = "boton"', 'name = "nadie"  %s' % MARK),
     "not declared by demo.Main"),
    ("an instance name in a clip without a class",
     inserted_before("[main]", '[[sprite]]\nname = "plain"\nframes = 1\n\n[[sprite.place]]\nframe = 1\ndepth = 1\n'
                               'art = "box"\nname = "boton"  %s\n\n' % MARK),
     "has no class"),
    ("a class the manifest does not declare",
     replaced('class = "demo.Clip"', 'class = "demo.Nope"  %s' % MARK),
     "not declared by the application block"),
    ("a class bound twice",
     inserted_before("[main]", '[[sprite]]\nname = "clip2"\nclass = "demo.Clip"  %s\nframes = 3\n\n' % MARK),
     "bound twice"),
    ("a caption character without a glyph",
     replaced('caption = "Sí"', 'caption = "Sí!"  %s' % MARK),
     "no glyph for '!'"),
    ("a static text character without a glyph",
     replaced('text = "Hola"', 'text = "¡Hola"  %s' % MARK),
     "no glyph for '¡'"),
    ("a clip shorter than its class's frame scripts",
     replaced('frames = 3\n\n[[sprite.place]]\nframes = [1, 3]\ndepth = 1\nart = "box"\n'
              'keys = [{ frame = 1, x = 0 }, { frame = 3, x = 10 }]',
              'frames = 2  %s\n\n[[sprite.place]]\nframes = [1, 2]\ndepth = 1\nart = "box"' % MARK),
     "script for frame 3"),
    ("a placement past the last frame",
     replaced("frames = [1, 3]\ndepth = 2", "frames = [1, 4]  %s\ndepth = 2" % MARK),
     "outside the 3 frames"),
    ("an unknown character",
     replaced('character = "clip"', 'character = "nada"  %s' % MARK),
     "no character is named 'nada'"),
    ("a picture the artwork does not draw",
     replaced('art = "box"', 'art = "circle"  %s' % MARK),
     "no picture circle"),
    ("a label outside the timeline",
     replaced('labels = { 2 = "dos" }', 'labels = { 2 = "dos", 4 = "cuatro" }  %s' % MARK),
     "outside 1 to 3"),
    ("an unknown key of a placement",
     replaced('name = "caja"', 'name = "caja"\ncolour = "#FF0000"  %s' % MARK),
     "unknown key colour"),
    ("a keyframe outside its placement",
     replaced("{ frame = 3, x = 10 }", "{ frame = 5, x = 10 }"),
     "keyframe 5 lies outside"),
    ("a text that is not TOML",
     replaced("width = 100\n", "width = 100 100  %s\n" % MARK),
     "line"),
]


def marked_line(text):
    lines = [n for n, line in enumerate(text.splitlines(), 1) if MARK in line]
    return lines[0] if lines else None


class RefusalTest(unittest.TestCase):
    def setUp(self):
        self.scratch = mt.Scratch()

    def tearDown(self):
        self.scratch.close()

    def test_the_fixture_builds(self):
        movie = self.scratch.movie(mt.mini_text())
        data = movie.bytes()
        self.assertEqual(data[:4], b"FWS\x0a")
        self.assertEqual(int.from_bytes(data[4:8], "little"), len(data))
        self.assertEqual(movie.main.frames, 3)
        self.assertEqual(movie.characters["clip"].id, 5)
        free = sorted(c.id for c in movie.definitions if c.pinned is None)
        self.assertEqual(free, list(range(10, 10 + len(free))), "free ids in definition order from the range")

    def test_each_fault_names_its_file_and_line(self):
        for case, edit, words in CASES:
            with self.subTest(case):
                text = edit(mt.mini_text())
                path = self.scratch.write("broken.toml", text)
                with self.assertRaises(DescriptionError) as raised:
                    self.scratch.movie(text, "broken.toml").bytes()
                error = raised.exception
                self.assertEqual(error.path, path)
                expected = marked_line(text)
                if expected is None:
                    # The fault's own line: the keyframes' key.
                    expected = next(n for n, line in enumerate(text.splitlines(), 1) if "frame = 5" in line)
                self.assertEqual(error.line, expected, str(error))
                self.assertIn(words, error.message)
                self.assertTrue(str(error).startswith("%s:%d: " % (path, expected)))

    def test_a_stub_of_another_block_is_refused_at_the_movie_table(self):
        other = mt.Scratch(digest="ff" * 20)
        try:
            with self.assertRaises(DescriptionError) as raised:
                other.movie(mt.mini_text())
            self.assertIn("different blocks", raised.exception.message)
            self.assertEqual(raised.exception.line, mt.mini_text().splitlines().index("[movie]") + 1)
        finally:
            other.close()

    def test_a_class_of_the_block_left_unbound_is_refused(self):
        text = replaced('class = "demo.Clip"\n', "")(mt.mini_text())
        text = replaced("frames = 3\n\n[[sprite.place]]\nframes = [1, 3]", "frames = 3\n\n[[sprite.place]]\nframes = [1, 3]")(text)
        with self.assertRaises(DescriptionError) as raised:
            self.scratch.movie(text)
        self.assertIn("bound to no symbol: demo.Clip", raised.exception.message)

    def test_the_command_line_prints_the_file_and_line_and_fails(self):
        text = replaced('name = "boton"', 'name = "nadie"  %s' % MARK)(mt.mini_text())
        path = self.scratch.write("broken.toml", text)
        out = os.path.join(self.scratch.folder.name, "out")
        result = subprocess.run(
            [sys.executable, os.path.join(mt.TOOL, "moviegen.py"), "build", "--description", path, "--art", mt.MINI_ART,
             "--glyphs", mt.GLYPHS, "--manifest", mt.MINI_MANIFEST, "--stub", self.scratch.stub, "--swf", out + ".swf",
             "--probes", out + ".json", "--cpp", out + ".cpp"],
            capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.strip().splitlines()[-1].split(": ")[0],
                         "%s:%d" % (path, marked_line(text)))
        self.assertFalse(os.path.exists(out + ".swf"), "nothing is written for a refused description")


if __name__ == "__main__":
    unittest.main()
