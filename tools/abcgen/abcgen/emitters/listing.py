"""A text listing of the laid-out block: what the generated glue will rely on.

For every class its index, base, flags, native metadata, initialisers, slots
with their numbers and storage kinds, methods with their dispatch ids, and
interface bindings; every method by index with its signature and flags;
every script with its traits; the interface-method numbers.
"""

from ..abcfile import METHOD_FLAG_NAMES
from ..model import STORAGE_NAMES, ClassModel


def _flags(value):
    names = [n for bit, n in METHOD_FLAG_NAMES if value & bit]
    return "|".join(names) if names else "-"


def _signature(m):
    params = []
    for p in m.params:
        text = f"{p.name}:{p.type}"
        if p.default is not None:
            text += f" = {p.default}"
        params.append(text)
    if m.rest:
        params.append("...rest")
    return f"({', '.join(params)}): {m.return_type}"


def _owner(m):
    if isinstance(m.owner, ClassModel):
        return f"{m.owner.name}"
    if m.role == "activation_init":
        return f"method #{m.owner.index}"
    return f"script #{m.owner.index}"


class ListingEmitter:
    name = "listing"
    binary = False

    @classmethod
    def emit(cls, block):
        out = []
        b = block
        out.append(f"block {b.name}")
        last = b.first_interface_number + len(b.interface_methods) - 1
        numbers = f"{b.first_interface_number}..{last}" if b.interface_methods else "none"
        out.append(f"classes {len(b.classes)}, scripts {len(b.scripts)}, methods {len(b.methods)}, "
                   f"bodies {len(b.bodies)}, interface methods {numbers}")
        for c in b.classes:
            cls._class(out, b, c)
        for m in b.methods:
            code = "native" if m.native else ("no code" if m.needs_body else "compiled")
            text = f"method #{m.index} {m.role} {m.name!r} of {_owner(m)} {_signature(m)} " \
                   f"flags={_flags(m.abc_flags)} {code}"
            if m.activation_init is not None:
                text += f" activation_init=#{m.activation_init.index}"
            out.append(text)
        for s in b.scripts:
            out.append(f"script #{s.index} init=#{s.init.index}")
            cls._traits(out, s.traits, "  ")
        for m in b.bodies:
            out.append(f"activation of method #{m.index}")
            cls._traits(out, m.activation, "  ")
        for t in b.interface_methods:
            out.append(f"interface method {t.interface_number} = {t.holder.owner.name} {t.kind} {t.name.name}")
        return "\n".join(out) + "\n"

    @classmethod
    def _class(cls, out, b, c):
        kind = "interface" if c.interface else "class"
        mods = [w for w, on in (("final", c.final), ("dynamic", not c.sealed)) if on]
        text = f"{kind} #{c.index} {c.name}"
        if mods:
            text += f" [{' '.join(mods)}]"
        if c.base is not None:
            text += f" extends {c.base.name}"
        if c.interfaces:
            text += f" {'extends' if c.interface else 'implements'} " + ", ".join(str(i.name) for i in c.interfaces)
        text += f" script=#{c.script.index} slot={c.trait.slot_id}"
        out.append(text)
        native = c.native()
        if native is not None:
            out.append("  native " + " ".join(f"{k}={v}" for k, v in native.items()))
        out.append(f"  iinit=#{c.iinit.index} cinit=#{c.cinit.index}")
        out.append(f"  instance: {c.instance.slot_count} slot(s), {c.instance.method_count} method id(s)")
        cls._traits(out, c.instance, "    ")
        out.append(f"  class object: {c.statics.slot_count} slot(s), {c.statics.method_count} method id(s)")
        cls._traits(out, c.statics, "    ")
        bindings = b.interface_bindings(c)
        if bindings:
            out.append("  interface bindings " + ", ".join(f"{n}->{d}" for n, d in bindings))

    @staticmethod
    def _traits(out, traits, pad):
        for t in traits.traits:
            text = f"{pad}{t.kind} {t.name}"
            if t.kind == "class":
                text += f" slot={t.slot_id} class=#{t.cls.index}"
            elif t.is_slot:
                text += f" slot={t.slot_id} type={t.type} storage={STORAGE_NAMES[t.storage]}"
                if t.value is not None:
                    text += f" value={t.value}"
            elif t.kind == "function":
                text += f" method=#{t.method.index}"
            else:
                text += f" disp={t.disp_id} method=#{t.method.index}"
                if t.interface_number is not None:
                    text += f" inum={t.interface_number}"
            mods = [w for w, on in (("final", t.final), ("override", t.override)) if on]
            if mods:
                text += f" [{' '.join(mods)}]"
            for md in t.metadata:
                items = ", ".join(f"{k}={v!r}" if k else repr(v) for k, v in md.items)
                text += f" [{md.name}({items})]"
            out.append(text)
