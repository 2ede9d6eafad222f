"""Command line: `generate` lays out declarations and runs emitters; `dump` prints a block."""

import argparse
import os
import sys

from .abcreader import read_abc
from .bytecodec import DecodeError
from .dumper import dump
from .emitters import EMITTERS
from .errors import GenerationError
from .layout import layout_blocks
from .parser import parse_file


def _write(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    if isinstance(data, bytes):
        with open(tmp, "wb") as f:
            f.write(data)
    else:
        with open(tmp, "w", encoding="utf-8", newline="\n") as f:
            f.write(data)
    os.replace(tmp, path)


def generate(args):
    specs = []
    for ref in args.ref or []:
        specs.append((ref[0], [parse_file(p) for p in ref[1:]]))
    specs.append((args.name, [parse_file(p) for p in args.decls]))
    block = layout_blocks(specs)[-1]
    outputs = {}
    for spec in args.emit or []:
        name, _, path = spec.partition("=")
        if name not in EMITTERS or not path:
            raise SystemExit(f"abctool: --emit takes NAME=PATH with NAME one of {', '.join(sorted(EMITTERS))}")
        outputs.setdefault(name, []).append(path)
    for name, paths in outputs.items():
        emitter = EMITTERS[name]
        if len(paths) == 1:
            _write(paths[0], emitter.emit(block))
        elif not hasattr(emitter, "emit_parts"):
            raise SystemExit(f"abctool: emitter {name} writes one file; it cannot be split")
        else:
            # Several paths for one emitter: its output split by package, in this order.
            for path, data in zip(paths, emitter.emit_parts(block, len(paths))):
                _write(path, data)
    return 0


def dump_command(args):
    with open(args.block, "rb") as f:
        data = f.read()
    text = dump(read_abc(data))
    if args.output:
        _write(args.output, text)
    else:
        sys.stdout.write(text)
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="abctool", description=__doc__)
    sub = parser.add_subparsers(dest="command", required=True)
    g = sub.add_parser("generate", help="lay out declarations and write the emitters' outputs")
    g.add_argument("--name", required=True, help="the block's name")
    g.add_argument("--ref", nargs="+", action="append", metavar=("NAME", "DECL"),
                   help="a block loaded before this one: its name, then its declaration files")
    g.add_argument("--emit", action="append", metavar="NAME=PATH",
                   help="an emitter and its output file; an emitter named several times is split "
                        "by package into these files")
    g.add_argument("--decls", nargs="+", required=True, help="declaration files of the block, in order")
    d = sub.add_parser("dump", help="print an ABC block as text")
    d.add_argument("block")
    d.add_argument("-o", "--output")
    args = parser.parse_args(argv)
    try:
        if args.command == "generate":
            return generate(args)
        return dump_command(args)
    except GenerationError as e:
        print(f"abctool: error: {e}", file=sys.stderr)
        return 1
    except DecodeError as e:
        print(f"abctool: {args.block}: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"abctool: {e}", file=sys.stderr)
        return 1
