#!/usr/bin/python3
"""Extracts the outlines of the movie's characters from the sans font of fonts-dejavu-core.

Run once, by hand, where Debian's python3-fonttools and fonts-dejavu-core are
installed; its output (sans.json beside this script) is committed, headed by
the package version and the font file's SHA-256, because the build cannot
fetch the font. The check mode writes into memory and compares with the
committed file; it exits with 77 (skipped) where fontTools or the font is
missing or where the installed font is another file than the one the
committed outlines came from.

    /usr/bin/python3 tools/moviegen/glyphs/extract.py            # rewrite sans.json
    /usr/bin/python3 tools/moviegen/glyphs/extract.py --check    # compare

The outlines are the font's own quadratic contours, composites resolved, in
font units (y up): each point is [x, y, on-curve].
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
PACKAGE = "fonts-dejavu-core"
OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sans.json")
SKIPPED = 77

# The characters the movie writes: letters, digits, the punctuation of its
# texts, the Spanish accented vowels and eñe in both cases, and the space.
CHARACTERS = ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
              " .,:()\u00bf?\u00e1\u00e9\u00ed\u00f3\u00fa\u00f1\u00c1\u00c9\u00cd\u00d3\u00da\u00d1")


def package_version():
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", PACKAGE], check=True, capture_output=True,
                             text=True)
    except (OSError, subprocess.CalledProcessError):
        return None
    return out.stdout.strip() or None


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def extract(font_path, version):
    from fontTools.ttLib import TTFont  # only here: the build never needs it

    font = TTFont(font_path)
    cmap = font.getBestCmap()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    glyphs = []
    for ch in sorted(set(CHARACTERS)):
        name = cmap.get(ord(ch))
        if name is None:
            raise SystemExit("the font has no glyph for %r" % ch)
        coords, ends, flags = glyf[name].getCoordinates(glyf)
        contours = []
        start = 0
        for end in ends:
            contours.append([[int(coords[i][0]), int(coords[i][1]), int(flags[i] & 1)] for i in range(start, end + 1)])
            start = end + 1
        glyphs.append({"code": ord(ch), "advance": hmtx[name][0], "contours": contours})
    hhea = font["hhea"]
    return {
        "package": PACKAGE,
        "version": version,
        "font": os.path.basename(font_path),
        "sha256": sha256_of(font_path),
        "unitsPerEm": font["head"].unitsPerEm,
        "ascent": hhea.ascent,
        "descent": -hhea.descent,
        "glyphs": glyphs,
    }


def dumps(data):
    """One header line per field, one line per glyph: diffs stay readable."""
    lines = ["{"]
    for key in ("package", "version", "font", "sha256", "unitsPerEm", "ascent", "descent"):
        lines.append("  %s: %s," % (json.dumps(key), json.dumps(data[key])))
    lines.append('  "glyphs": [')
    body = [" " * 4 + json.dumps(g, separators=(",", ":"), ensure_ascii=True) for g in data["glyphs"]]
    lines.append(",\n".join(body))
    lines.append("  ]")
    lines.append("}")
    return "\n".join(lines) + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font", default=FONT)
    parser.add_argument("--out", default=OUTPUT)
    parser.add_argument("--check", action="store_true", help="compare with the committed file instead of writing")
    args = parser.parse_args(argv)
    try:
        import fontTools  # noqa: F401
    except ImportError:
        print("skipped: python3-fonttools is not installed")
        return SKIPPED
    if not os.path.exists(args.font):
        print("skipped: %s is not installed" % args.font)
        return SKIPPED
    version = package_version()
    if args.check:
        with open(args.out, encoding="utf-8") as f:
            committed = json.load(f)
        if committed.get("sha256") != sha256_of(args.font):
            print("skipped: the installed %s (%s) is not the font the committed outlines came from (%s)"
                  % (args.font, version, committed.get("version")))
            return SKIPPED
        # The same font file: the version recorded is the committed one.
        text = dumps(extract(args.font, committed.get("version")))
        with open(args.out, encoding="utf-8") as f:
            if f.read() != text:
                print("%s differs from what %s writes from %s" % (args.out, os.path.basename(__file__), args.font))
                return 1
        print("%s matches %s" % (args.out, args.font))
        return 0
    if version is None:
        raise SystemExit("the version of %s is unknown (dpkg-query failed)" % PACKAGE)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(dumps(extract(args.font, version)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
