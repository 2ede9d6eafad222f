#!/usr/bin/env python3
"""Checks that the project's libraries follow their layers.

Three checks, all over the sources as they are (no build needed):
  * includes: a file never includes a header of a higher layer. The collector
    includes only itself; the virtual machine includes only itself and the
    collector; the player's layers follow their order bottom-up. The text
    services (text/services/) are a leaf beside the collector: they include
    nothing else of the project, and any folder may include them.
  * core folders: every folder of the core player (player/core/) is one the
    checker knows (CORE_FOLDERS), so that a new topic folder is given its
    place in the core player's rank on purpose.
  * libraries: the link graph CMake writes with --graphviz has no cycle
    among the project's own targets (optional, when a dot file is given).

Usage: check_layers.py <source root> [<graphviz dot file>]
Exit status 0 when both hold, 1 with one line per violation otherwise.
"""
import os
import re
import sys

# The core player's folders: its parts by topic and the headers of the lower
# layers' answers (player/core/README.md maps them). They share the core
# player's rank with the API folders it calls and that call it.
CORE_FOLDERS = [
    "player/core",
    "player/core/answers",
    "player/core/classic",
    "player/core/globals",
    "player/core/input",
    "player/core/loading",
    "player/core/render",
    "player/core/script",
    "player/core/security",
    "player/core/sound",
    "player/core/text",
    "player/core/tick",
]

# Bottom-up. A file may include headers of its own layer and of lower ones.
# A tuple is one layer of several folders that call one another by design
# (the core player, the player toplevel and the event dispatcher form one
# library); it is named after its first folder.
PLAYER_LAYERS = [
    "player/foundation",
    "media/streams/files",
    "host/base",
    "host/runloop",
    "host/found",
    "host/audio",
    "host/video",
    "host/cg",
    "host/gl",
    "host/ui",
    "host/net",
    "host/frontend",
    "media/sound/decoders",
    "render/gpu/interface",
    "player/classic",
    "player/security",
    "render/software",
    # Filters, bitmap data and shaders: the pixel work below the display list.
    "render/surfaces",
    "player/swf",
    "player/display",
    # The video decoders size a node's frame bitmap; the core player calls them.
    "media/streams/video",
    "media/sound/mixer",
    "media/sound/live",
    "media/sound",
    "text/classic",
    "render/gpu",
    "platform",
    (*CORE_FOLDERS, "api/toplevel", "api/events", "api/system", "api/utils", "net/rtmp", "media/streams", "storage", "storage/sharedobjects"),
    # The sensor event sources read the core globals' mute setting.
    "media/capture",
    "api",
    "library/api",
    "application",
    "shell",
]
# Leaf libraries: they include only themselves; every folder may include them.
LEAF_FOLDERS = ["text/services"]
VM_FOLDERS = ["vm/core", "vm/objects", "vm/values", "vm/abc", "vm/compiled", "vm/xml"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def under(path, folder):
    return path == folder or path.startswith(folder + "/")


def layer_of(path):
    """(rank, name) of a repository path; None for paths outside the layers."""
    if under(path, "vm/gc"):
        return (0, "vm/gc")
    for folder in VM_FOLDERS:
        if under(path, folder):
            return (1, "vm")
    # Longest folder first, so render/gpu/interface is not taken for render/gpu
    # and api/toplevel not for api.
    for folder, rank, name in sorted(player_folders(), key=lambda f: len(f[0]), reverse=True):
        if under(path, folder):
            return (2 + rank, name)
    return None


def player_folders():
    """(folder, rank, layer name) of every folder of the player's layers."""
    for rank, layer in enumerate(PLAYER_LAYERS):
        folders = layer if isinstance(layer, tuple) else (layer,)
        for folder in folders:
            yield (folder, rank, folders[0])


def include_violations(root):
    problems = []
    for top in ["vm", "player", "render", "media", "host", "api", "library", "application", "shell", "text", "net", "storage"]:
        for directory, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(directory, name), root)
                source = layer_of(path)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        if not os.path.exists(os.path.join(root, target)):
                            continue  # generated, relative or system header
                        leaf = next((f for f in LEAF_FOLDERS if under(path, f)), None)
                        if leaf:
                            if not under(target, leaf):
                                problems.append(f"{path}:{number}: the leaf library {leaf} includes {target}")
                            continue
                        if any(under(target, f) for f in LEAF_FOLDERS):
                            continue  # every folder may include a leaf library
                        if under(path, "vm") and not under(target, "vm"):
                            problems.append(f"{path}:{number}: the virtual machine includes {target}")
                            continue
                        wanted = layer_of(target)
                        if source is None or wanted is None:
                            continue
                        if wanted[0] > source[0]:
                            problems.append(f"{path}:{number}: {source[1]} includes the higher layer {wanted[1]} ({target})")
    return problems


def unknown_core_folders(root):
    """The folders under player/core/ that CORE_FOLDERS does not list."""
    problems = []
    base = os.path.join(root, "player", "core")
    for directory, subdirectories, _ in os.walk(base):
        subdirectories.sort()
        path = os.path.relpath(directory, root).replace(os.sep, "/")
        if path not in CORE_FOLDERS:
            problems.append(f"{path}: a folder of the core player the layer checker does not know (CORE_FOLDERS)")
    return problems


def graph_cycles(dot_file):
    names = {}
    edges = {}
    node = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"')
    edge = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')
    with open(dot_file, encoding="utf-8") as f:
        for line in f:
            m = node.match(line)
            if m:
                names[m.group(1)] = m.group(2)
                continue
            m = edge.match(line)
            if m:
                edges.setdefault(m.group(1), set()).add(m.group(2))
    state = {}
    problems = []

    def visit(n, trail):
        state[n] = 1
        for m in sorted(edges.get(n, ())):
            if state.get(m) == 1:
                cycle = trail[trail.index(m):] + [m]
                problems.append("library cycle: " + " -> ".join(names.get(x, x) for x in cycle))
            elif m not in state:
                visit(m, trail + [m])
        state[n] = 2

    for n in sorted(names):
        if n not in state:
            visit(n, [n])
    return problems


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    problems = include_violations(argv[1]) + unknown_core_folders(argv[1])
    if len(argv) == 3:
        problems += graph_cycles(argv[2])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
