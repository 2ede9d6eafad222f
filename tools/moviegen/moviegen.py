#!/usr/bin/env python3
"""The movie builder's command line.

    moviegen.py build --description movie.toml --art art.py --glyphs DIR \\
        --manifest app.manifest.json --stub app.stub \\
        --swf cosvela.swf --probes probes.json --cpp root_movie.cpp [--cws cosvela.cws.swf]
        Writes the application's movie (FWS), its probes and the C++ source that embeds it;
        --cws also writes the same movie compressed, for the benchmark.

    moviegen.py records < cases.json
        Writes the bytes of the records the JSON lists, one hexadecimal line each: the tests
        compare them with another writer's.

Failures print one line, "file:line: message" for the description's faults, and exit 1.
"""

import argparse
import json
import os
import sys

# The build runs the tool in the source tree: it leaves no bytecode there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import builder  # noqa: E402
import embed  # noqa: E402
import probes  # noqa: E402
import records  # noqa: E402
import swf  # noqa: E402
import tags  # noqa: E402
from errors import MovieError  # noqa: E402


def write_if_changed(path, data):
    """Writes data (bytes or text) unless the file already holds it."""
    raw = data.encode("utf-8") if isinstance(data, str) else data
    try:
        with open(path, "rb") as f:
            if f.read() == raw:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(raw)
    os.replace(temporary, path)


def build(args):
    movie = builder.Movie(args.description, args.art, args.glyphs, args.manifest, args.stub)
    data = movie.bytes()
    document = probes.Prober(movie).document()
    write_if_changed(args.swf, data)
    write_if_changed(args.probes, json.dumps(document, indent=1, ensure_ascii=False) + "\n")
    write_if_changed(args.cpp, embed.root_movie_source(data))
    if args.cws:
        write_if_changed(args.cws, movie.bytes(compressed=True))
    return 0


# The records protocol: each case is an object with one key naming the record.
def _matrix(m):
    return records.Matrix(m.get("tx", 0), m.get("ty", 0), m.get("sx", 0x10000), m.get("sy", 0x10000),
                          m.get("r0", 0), m.get("r1", 0))


def _fill(f):
    if "solid" in f:
        return records.Solid(tuple(f["solid"]))
    if "linear" in f or "radial" in f:
        g = f.get("linear") or f.get("radial")
        return records.Gradient("radial" in f, _matrix(g.get("matrix", {})), [tuple(s) for s in g["stops"]],
                                g.get("spread", 0), g.get("interpolation", 0))
    b = f["bitmap"]
    return records.BitmapFill(b["id"], _matrix(b.get("matrix", {})), b.get("clipped", True), b.get("smoothed", False))


def _line(l):
    return records.LineStyle(l["width"], tuple(l["color"]), l.get("start_cap", 0), l.get("end_cap", 0),
                             l.get("join", 0), l.get("no_hscale", False), l.get("no_vscale", False),
                             l.get("pixel_hinting", False), l.get("no_close", False), l.get("miter", 0x0300))


def record_bytes(case):
    if "rect" in case:
        return records.rect_bytes(*case["rect"])
    if "matrix" in case:
        return records.matrix_bytes(_matrix(case["matrix"]))
    if "cxform" in case:
        c = case["cxform"]
        return records.color_transform_bytes(records.ColorTransform(c.get("mult", (256,) * 4), c.get("add", (0,) * 4)),
                                             c.get("alpha", True))
    if "shape" in case:
        s = case["shape"]
        w = records.ShapeWriter(s.get("version", 3))
        if "index_bits" in s:
            w.index_bits(*s["index_bits"])
        else:
            w.styles([_fill(f) for f in s.get("fills", [])], [_line(l) for l in s.get("lines", [])])
        for r in s["records"]:
            if r[0] == "move":
                w.style_change(move_to=(r[1], r[2]), fill0=r[3] if len(r) > 3 else None,
                               line=r[4] if len(r) > 4 else None)
            elif r[0] == "line":
                w.straight(r[1], r[2])
            elif r[0] == "curve":
                w.curved(*r[1:5])
            elif r[0] == "end":
                w.end()
            else:
                raise MovieError("unknown shape record %r" % (r,))
        return w.data()
    if "edittext" in case:
        e = dict(case["edittext"])
        bounds = tuple(e.pop("bounds"))
        if "color" in e:
            e["color"] = tuple(e["color"])
        if "layout" in e:
            e["layout"] = tuple(e["layout"])
        return tags.define_edit_text(e.pop("id"), bounds, **e).bytes()
    if "tag" in case:
        t = case["tag"]
        return swf.Tag(t["code"], bytes(t["length"])).bytes()
    raise MovieError("unknown record case %r" % (case,))


def records_command(args):
    cases = json.load(sys.stdin)
    for case in cases:
        sys.stdout.write(record_bytes(case).hex() + "\n")
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description="Builds the application's SWF movie.")
    sub = parser.add_subparsers(dest="command", required=True)
    b = sub.add_parser("build")
    for name in ("description", "art", "glyphs", "manifest", "stub", "swf", "probes", "cpp"):
        b.add_argument("--" + name, required=True)
    b.add_argument("--cws")
    sub.add_parser("records")
    args = parser.parse_args(argv)
    try:
        if args.command == "build":
            return build(args)
        return records_command(args)
    except MovieError as e:
        print(str(e), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
