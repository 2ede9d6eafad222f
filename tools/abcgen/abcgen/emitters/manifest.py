"""The manifest of a block (NAME.manifest.json): its digest, counts and ids, for
tests and the movie builder."""

import json

from . import cpp
from .abc import block_bytes, block_digest
from .uses import block_uses


def _traits(traits):
    out = {}
    for t in traits.traits:
        if t.is_slot:
            out[str(t.name)] = {"slot": t.slot_id}
        elif t.is_method:
            out[f"{t.kind} {t.name}"] = {"disp": t.disp_id, "method": t.method.index}
    return out


class ManifestEmitter:
    name = "manifest"
    binary = False
    suffix = "manifest.json"

    @staticmethod
    def emit(block):
        data = block_bytes(block)
        uses = block_uses(block)
        classes = []
        for c in block.classes:
            entry = {"name": str(c.name), "index": c.index, "interface": c.interface,
                     "iinit": c.iinit.index, "cinit": c.cinit.index}
            if c.interface:
                entry["interfaceMethods"] = {f"{t.kind} {t.name}": t.interface_number
                                             for t in c.instance.traits if t.is_method}
            else:
                entry["instance"] = _traits(c.instance)
                entry["statics"] = _traits(c.statics)
            classes.append(entry)
        manifest = {
            "block": block.name,
            "digest": block_digest(data).hex(),
            "abcLength": len(data),
            "counts": {"methods": len(block.methods), "classes": len(block.classes),
                       "scripts": len(block.scripts), "lazyValues": len(uses.lazies),
                       "multinames": len(uses.multinames),
                       "nativeMethods": sum(1 for m in block.methods if m.native)},
            "classes": classes,
            "scripts": [{"index": s.index, "init": s.init.index} for s in block.scripts],
            "methods": [{"index": m.index, "name": cpp.method_text(m), "native": m.native,
                         "code": cpp.has_code(m)} for m in block.methods],
        }
        return json.dumps(manifest, indent=2, sort_keys=False) + "\n"
