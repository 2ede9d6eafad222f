"""Shared set-up of the movie builder's Python suites: the tool on the path, the small fixture
movie with its own block manifest and stub, and the builder run on a description text."""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
TOOL = os.path.join(ROOT, "tools", "moviegen")
GLYPHS = os.path.join(TOOL, "glyphs")
FIXTURES = os.path.join(HERE, "fixtures")
sys.dont_write_bytecode = True
sys.path.insert(0, TOOL)

import builder  # noqa: E402

MINI_DESCRIPTION = os.path.join(FIXTURES, "mini.toml")
MINI_ART = os.path.join(FIXTURES, "mini_art.py")
MINI_MANIFEST = os.path.join(FIXTURES, "mini.manifest.json")
MINI_DIGEST = "00112233445566778899aabbccddeeff00112233"


def mini_text():
    with open(MINI_DESCRIPTION, encoding="utf-8") as f:
        return f.read()


class Scratch:
    """A temporary folder holding a stub of the mini block and the descriptions the tests write."""

    def __init__(self, digest=MINI_DIGEST):
        self.folder = tempfile.TemporaryDirectory(prefix="moviegen-")
        self.stub = os.path.join(self.folder.name, "mini.stub")
        with open(self.stub, "wb") as f:
            f.write(bytes(4) + bytes.fromhex(digest))

    def write(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def movie(self, text, name="movie.toml", manifest=MINI_MANIFEST, art=MINI_ART):
        return builder.Movie(self.write(name, text), art, GLYPHS, manifest, self.stub)

    def close(self):
        self.folder.cleanup()
