"""The application's movie rebuilt from the same inputs gives the same bytes: the movie, its
probes and its C++ source, twice over and against what the build wrote. Needs the build's
application block (ZINTH_APP_STUB and ZINTH_APP_MANIFEST, set by CTest)."""

import os
import subprocess
import sys
import tempfile
import unittest

import moviegen_testing as mt

DESCRIPTION = os.path.join(mt.ROOT, "application", "movie", "movie.toml")
ART = os.path.join(mt.ROOT, "application", "movie", "art.py")
OUTPUTS = ("swf", "cws", "probes", "cpp")


def build(folder, description=DESCRIPTION):
    paths = {name: os.path.join(folder, "movie." + name) for name in OUTPUTS}
    command = [sys.executable, os.path.join(mt.TOOL, "moviegen.py"), "build", "--description", description,
               "--art", ART, "--glyphs", mt.GLYPHS, "--manifest", os.environ["ZINTH_APP_MANIFEST"],
               "--stub", os.environ["ZINTH_APP_STUB"]]
    for name, path in paths.items():
        command += ["--" + name, path]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    out = {}
    for name, path in paths.items():
        with open(path, "rb") as f:
            out[name] = f.read()
    return out


@unittest.skipUnless(os.path.exists(os.environ.get("ZINTH_APP_STUB", "")), "the build's application block is needed")
class RebuildTest(unittest.TestCase):
    def test_same_inputs_same_bytes(self):
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
            first = build(a)
            second = build(b)
        for name in OUTPUTS:
            with self.subTest(output=name):
                self.assertEqual(first[name], second[name])
        self.assertEqual(first["swf"][:4], b"FWS\x0a")
        self.assertEqual(first["cws"][:4], b"CWS\x0a")
        built = os.environ.get("ZINTH_APP_MOVIE", "")
        if os.path.exists(built):
            with open(built, "rb") as f:
                self.assertEqual(f.read(), first["swf"], "the build's movie is this movie")
        probes = os.environ.get("ZINTH_APP_PROBES", "")
        if os.path.exists(probes):
            with open(probes, "rb") as f:
                self.assertEqual(f.read(), first["probes"])

    def test_a_changed_caption_changes_the_movie(self):
        with open(DESCRIPTION, encoding="utf-8") as f:
            text = f.read()
        changed = text.replace('caption = "Comprobar"', 'caption = "Comprobad"', 1)
        self.assertNotEqual(changed, text)
        with tempfile.TemporaryDirectory() as a:
            copy = os.path.join(a, "movie.toml")
            with open(copy, "w", encoding="utf-8") as f:
                f.write(changed)
            altered = build(a, copy)
            original = build(a)
        self.assertNotEqual(altered["swf"], original["swf"])


if __name__ == "__main__":
    unittest.main()
