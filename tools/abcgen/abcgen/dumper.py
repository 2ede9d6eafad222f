"""A stable text form of an `AbcFile`.

Every pool entry, method, metadata entry, class, script and body is listed by
index; references are printed both resolved and, where the index itself
matters, as `#n`.  Indices that lead nowhere are printed as `<bad KIND #n>`
instead of failing, so that damaged blocks can be looked at too.
"""

import math
import re

from . import abcfile as A
from .disasm import decode

_IDENT = re.compile(r"^[A-Za-z_$][A-Za-z0-9_$]*$")


def quote(text):
    """Text in double quotes with \\, ", control characters and undecodable bytes escaped."""
    out = ['"']
    for ch in text:
        code = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif 0xDC80 <= code <= 0xDCFF:   # an undecodable byte kept by surrogateescape
            out.append(f"\\x{code - 0xDC00:02X}")
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\x{code:02X}")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def format_double(value):
    if math.isnan(value):
        return "NaN"
    if math.isinf(value):
        return "Infinity" if value > 0 else "-Infinity"
    return repr(value)


class AbcDumper:
    def __init__(self, abc):
        self.abc = abc
        self.lines = []

    # ---- references -----------------------------------------------------
    def string(self, i):
        if i == 0:
            return "(none)"
        if i > len(self.abc.strings):
            return f"<bad string #{i}>"
        return quote(self.abc.string(i))

    def local_name(self, i):
        if i == 0:
            return "*"
        if i > len(self.abc.strings):
            return f"<bad string #{i}>"
        text = self.abc.string(i)
        return text if _IDENT.match(text) else quote(text)

    def namespace(self, i):
        if i == 0:
            return "*"
        if i > len(self.abc.namespaces):
            return f"<bad namespace #{i}>"
        ns = self.abc.namespaces[i - 1]
        kind = A.NAMESPACE_KINDS.get(ns.kind, f"kind0x{ns.kind:02X}")
        if ns.kind == A.NS_PRIVATE:
            kind = f"private#{i}"   # every private namespace is distinct
        return f"{kind}({self.string(ns.name) if ns.name else '(none)'})"

    def ns_set(self, i):
        if i == 0 or i > len(self.abc.ns_sets):
            return f"<bad nsset #{i}>"
        return "{" + ", ".join(self.namespace(n) for n in self.abc.ns_sets[i - 1].namespaces) + "}"

    def multiname(self, i, depth=0):
        """A multiname as a reference: `ns::name`, `{set}::name`, `base.<param>`."""
        if i == 0:
            return "*"
        if i > len(self.abc.multinames) or depth > 8:
            return f"<bad multiname #{i}>"
        m = self.abc.multinames[i - 1]
        attr = "@" if m.kind in A.ATTRIBUTE_MULTINAMES else ""
        if m.kind in (A.MN_QNAME, A.MN_QNAME_A):
            return f"{attr}{self.namespace(m.ns)}::{self.local_name(m.name)}"
        if m.kind in (A.MN_RTQNAME, A.MN_RTQNAME_A):
            return f"{attr}[rt]::{self.local_name(m.name)}"
        if m.kind in (A.MN_RTQNAME_L, A.MN_RTQNAME_LA):
            return f"{attr}[rt]::[rt]"
        if m.kind in (A.MN_MULTINAME, A.MN_MULTINAME_A):
            return f"{attr}{self.ns_set(m.ns_set)}::{self.local_name(m.name)}"
        if m.kind in (A.MN_MULTINAME_L, A.MN_MULTINAME_LA):
            return f"{attr}{self.ns_set(m.ns_set)}::[rt]"
        if m.kind == A.MN_TYPENAME:
            params = ", ".join(self.multiname(p, depth + 1) for p in m.params)
            return f"{self.multiname(m.base, depth + 1)}.<{params}>"
        return f"<bad multiname #{i}>"

    def value(self, index, kind):
        """A constant given by value index and kind."""
        if kind in (A.CONST_TRUE, A.CONST_FALSE, A.CONST_NULL):
            return A.CONSTANT_KINDS[kind]
        if index == 0:
            return "undefined" if kind == A.CONST_UNDEFINED else f"{A.CONSTANT_KINDS.get(kind, kind)} #0"

        def pick(pool, fmt, name):
            if index > len(pool):
                return f"<bad {name} #{index}>"
            return f"{name} {fmt(pool[index - 1])}"

        if kind == A.CONST_INT:
            return pick(self.abc.ints, str, "int")
        if kind == A.CONST_UINT:
            return pick(self.abc.uints, str, "uint")
        if kind == A.CONST_DOUBLE:
            return pick(self.abc.doubles, format_double, "double")
        if kind == A.CONST_UTF8:
            return "utf8 " + self.string(index)
        if kind in A.NAMESPACE_KINDS:
            return self.namespace(index)
        return f"<bad value kind 0x{kind:02X} #{index}>"

    # ---- sections -------------------------------------------------------
    def emit(self, text):
        self.lines.append(text)

    def dump_pools(self):
        abc = self.abc
        self.emit(f"pools: int {len(abc.ints)}, uint {len(abc.uints)}, double {len(abc.doubles)}, "
                  f"string {len(abc.strings)}, namespace {len(abc.namespaces)}, "
                  f"nsset {len(abc.ns_sets)}, multiname {len(abc.multinames)}")
        for i, v in enumerate(abc.ints, 1):
            self.emit(f"int #{i} = {v}")
        for i, v in enumerate(abc.uints, 1):
            self.emit(f"uint #{i} = {v}")
        for i, v in enumerate(abc.doubles, 1):
            self.emit(f"double #{i} = {format_double(v)}")
        for i in range(1, len(abc.strings) + 1):
            self.emit(f"string #{i} = {self.string(i)}")
        for i in range(1, len(abc.namespaces) + 1):
            self.emit(f"namespace #{i} = {self.namespace(i)}")
        for i in range(1, len(abc.ns_sets) + 1):
            self.emit(f"nsset #{i} = {self.ns_set(i)}")
        for i, m in enumerate(abc.multinames, 1):
            kind = A.MULTINAME_KINDS.get(m.kind, f"0x{m.kind:02X}")
            self.emit(f"multiname #{i} = {kind} {self.multiname(i)}")

    def dump_methods(self):
        self.emit(f"methods: {len(self.abc.methods)}")
        for i, m in enumerate(self.abc.methods):
            params = []
            first_optional = len(m.params) - len(m.options)
            for p, type_index in enumerate(m.params):
                text = self.multiname(type_index)
                if p < len(m.param_names):
                    text = f"{self.local_name(m.param_names[p])}:{text}"
                if p >= first_optional and p - first_optional < len(m.options):
                    value, kind = m.options[p - first_optional]
                    text += " = " + self.value(value, kind)
                params.append(text)
            if len(m.options) > len(m.params):
                params.append(f"<{len(m.options) - len(m.params)} option(s) beyond the parameters>")
            flags = _flag_text(m.flags, A.METHOD_FLAG_NAMES)
            self.emit(f"method #{i} {self.string(m.name)}({', '.join(params)}): "
                      f"{self.multiname(m.return_type)} flags={flags}")

    def dump_metadata(self):
        self.emit(f"metadata: {len(self.abc.metadata)}")
        for i, md in enumerate(self.abc.metadata):
            items = ", ".join(self.string(v) if k == 0 else f"{self.local_name(k)}={self.string(v)}"
                              for k, v in md.items)
            self.emit(f"metadata #{i} {self.local_name(md.name)}({items})")

    def dump_traits(self, title, traits, indent):
        pad = " " * indent
        self.emit(f"{pad}{title} ({len(traits)}):")
        for t in traits:
            kind = A.TRAIT_KINDS.get(t.kind, str(t.kind))
            attrs = _flag_text(t.attrs & ~A.ATTR_METADATA,
                               ((A.ATTR_FINAL, "final"), (A.ATTR_OVERRIDE, "override")))
            text = f"{pad}  {kind} {self.multiname(t.name)}"
            if t.kind in (A.TRAIT_SLOT, A.TRAIT_CONST):
                text += f" slot_id={t.slot_id} type={self.multiname(t.type_name)}"
                if t.value_index or t.value_kind:
                    text += f" value={self.value(t.value_index, t.value_kind)}"
            elif t.kind == A.TRAIT_CLASS:
                text += f" slot_id={t.slot_id} class=#{t.index}"
            else:
                text += f" disp_id={t.slot_id} method=#{t.index}"
            if attrs != "-":
                text += f" attrs={attrs}"
            if t.metadata:
                text += " metadata=[" + ", ".join(f"#{m}" for m in t.metadata) + "]"
            self.emit(text)

    def dump_classes(self):
        self.emit(f"classes: {len(self.abc.instances)}")
        for i, (inst, cls) in enumerate(zip(self.abc.instances, self.abc.classes)):
            text = (f"class #{i} {self.multiname(inst.name)} extends {self.multiname(inst.super_name)}"
                    f" flags={_flag_text(inst.flags, A.CLASS_FLAG_NAMES)}")
            if inst.flags & A.CLASS_PROTECTED_NS:
                text += f" protected={self.namespace(inst.protected_ns)}"
            self.emit(text)
            if inst.interfaces:
                self.emit("  implements " + ", ".join(self.multiname(n) for n in inst.interfaces))
            self.emit(f"  iinit=#{inst.iinit} cinit=#{cls.cinit}")
            self.dump_traits("instance traits", inst.traits, 2)
            self.dump_traits("class traits", cls.traits, 2)

    def dump_scripts(self):
        self.emit(f"scripts: {len(self.abc.scripts)}")
        for i, s in enumerate(self.abc.scripts):
            self.emit(f"script #{i} init=#{s.init}")
            self.dump_traits("traits", s.traits, 2)

    def dump_code(self, code):
        for ins in decode(code):
            text = f"    {ins.offset:04d} {ins.opcode.name}"
            if ins.fault:
                self.emit(f"{text} <{ins.fault}>")
                rest = code[ins.offset + 1:]
                if rest:
                    self.emit("    ..." + " ".join(f"{b:02X}" for b in rest))
                return
            for kind, value in ins.operands:
                text += " " + self.operand(kind, value, ins)
            self.emit(text)

    def operand(self, kind, value, ins):
        if kind == "s24":
            return f"-> {ins.targets[0]:04d}"
        if kind == "switch":
            default, count, cases = value
            case_text = " ".join(f"{t:04d}" for t in ins.targets[1:])
            return f"default -> {ins.targets[0]:04d} cases {count + 1} -> [{case_text}]"
        if kind == "mn":
            return self.multiname(value) if value else "<bad multiname #0>"
        if kind == "str":
            return self.string(value)
        if kind in ("int", "uint", "dbl"):
            pool = {"int": self.abc.ints, "uint": self.abc.uints, "dbl": self.abc.doubles}[kind]
            if 0 < value <= len(pool):
                v = pool[value - 1]
                return format_double(v) if kind == "dbl" else str(v)
            return f"<bad {kind} #{value}>"
        if kind == "ns":
            return self.namespace(value)
        if kind in ("method", "class", "exc"):
            return f"#{value}"
        if kind == "reg":
            return f"r{value}"
        return str(value)

    def dump_bodies(self):
        self.emit(f"bodies: {len(self.abc.bodies)}")
        for b in self.abc.bodies:
            self.emit(f"body method=#{b.method} max_stack={b.max_stack} local_count={b.local_count} "
                      f"init_scope_depth={b.init_scope_depth} max_scope_depth={b.max_scope_depth} "
                      f"code_length={len(b.code)}")
            if b.code:
                self.emit("  code:")
                self.dump_code(b.code)
            self.emit(f"  exceptions ({len(b.exceptions)}):")
            for n, e in enumerate(b.exceptions):
                name = self.multiname(e.var_name) if e.var_name else "(none)"
                self.emit(f"    #{n} from={e.start:04d} to={e.end:04d} target={e.target:04d} "
                          f"type={self.multiname(e.exc_type)} name={name}")
            self.dump_traits("activation traits", b.traits, 2)

    def text(self):
        self.lines = [f"abc {self.abc.major}.{self.abc.minor}"]
        self.dump_pools()
        self.dump_methods()
        self.dump_metadata()
        self.dump_classes()
        self.dump_scripts()
        self.dump_bodies()
        if self.abc.trailing:
            self.emit(f"trailing bytes: {len(self.abc.trailing)}")
        return "\n".join(self.lines) + "\n"


def _flag_text(flags, names):
    parts = [name for bit, name in names if flags & bit]
    rest = flags & ~sum(bit for bit, _ in names)
    if rest:
        parts.append(f"0x{rest:X}")
    return "|".join(parts) if parts else "-"


def dump(abc):
    return AbcDumper(abc).text()
