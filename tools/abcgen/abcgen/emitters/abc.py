"""The ABC bytes of a block (version 46.16, no code), and the stub that names them by digest."""

import hashlib

from .. import abcfile as A
from ..abcwriter import write_abc
from ..errors import LayoutFault
from ..model import PUBLIC, QName
from ..pools import PoolBuilder
from .uses import block_uses

STUB_VERSION_WORD = b"\x00\x00\x00\x00"



def _stored_by_initialiser(t):
    """A constant of a script whose generated initialiser stores it carries no value in the block."""
    holder = t.holder
    return (t.kind == "const" and holder is not None and holder.kind == "script"
            and getattr(holder.owner.init, "pattern", None) == "classes")

class AbcBuilder:
    """Turns a block model into an `AbcFile`, filling the pools in a fixed walk.

    The walk is: method signatures by method index, metadata in order of
    first use by a trait, instances, classes, scripts, method bodies, then the
    strings and names that compiled code uses (lazy values, then multinames).
    Entries are interned on first use, so the same model always gives the same
    pools.
    """

    def __init__(self, block):
        self.block = block
        self.pools = PoolBuilder()
        self.metadata = []
        self.metadata_index = {}

    # ---- names and values -------------------------------------------------
    def type_index(self, t):
        if t.special is not None:
            return 0 if t.special == "*" else self.pools.qname(QName(PUBLIC, "void"))
        base = self.pools.qname(t.cls.name)
        if not t.is_vector:
            return base
        param = self.type_index(t.element)
        return self.pools.type_name(base, param)

    def value(self, v):
        """(value index, value kind) of a constant."""
        if v is None or v.kind == "undefined":
            return 0, A.CONST_UNDEFINED
        if v.kind in ("true", "false", "null"):
            kind = {"true": A.CONST_TRUE, "false": A.CONST_FALSE, "null": A.CONST_NULL}[v.kind]
            return kind, kind          # any non-zero index: the kind alone is the value
        if v.kind == "int":
            return self.pools.int(v.value), A.CONST_INT
        if v.kind == "uint":
            return self.pools.uint(v.value), A.CONST_UINT
        if v.kind == "double":
            return self.pools.double(v.value), A.CONST_DOUBLE
        if v.kind == "utf8":
            return self.pools.string(v.value), A.CONST_UTF8
        if v.kind == "namespace":
            return self.pools.namespace(v.value), v.value.abc_kind
        raise AssertionError(v.kind)

    def metadata_ref(self, md):
        key = (md.name, md.items)
        index = self.metadata_index.get(key)
        if index is None:
            index = len(self.metadata)
            self.metadata_index[key] = index
            name = self.pools.string(md.name)
            items = [(self.pools.string(k) if k is not None else 0, self.pools.string(v)) for k, v in md.items]
            self.metadata.append(A.MetadataInfo(name, items))
        return index

    # ---- tables -----------------------------------------------------------
    def method(self, m):
        info = A.MethodInfo(params=[self.type_index(p.type) for p in m.params],
                            return_type=self.type_index(m.return_type),
                            name=self.pools.string(m.name), flags=m.abc_flags)
        info.options = [self.value(p.default) for p in m.params if p.default is not None]
        if m.param_names:
            info.param_names = [self.pools.string(p.name) for p in m.params]
        return info

    def traits(self, model):
        out = []
        for t in model.traits:
            info = A.TraitInfo(name=self.pools.qname(t.name), kind=t.abc_kind)
            info.attrs = (A.ATTR_FINAL if t.final else 0) | (A.ATTR_OVERRIDE if t.override else 0)
            if t.is_slot and t.kind != "class":
                # Slot ids are left to the machine's numbering (declaration order after the base).
                info.type_name = self.type_index(t.type)
                if t.value is not None and t.value.kind != "undefined" and not _stored_by_initialiser(t):
                    info.value_index, info.value_kind = self.value(t.value)
            elif t.kind == "class":
                info.index = t.cls.index
            else:
                info.slot_id = t.disp_id or 0
                info.index = t.method.index
            info.metadata = [self.metadata_ref(md) for md in t.metadata]
            out.append(info)
        return out

    def build(self):
        b = self.block
        abc = A.AbcFile()
        abc.methods = [self.method(m) for m in b.methods]
        # Metadata first, so that its strings come before the class and script names.
        for traits in self._trait_lists():
            for t in traits.traits:
                for md in t.metadata:
                    self.metadata_ref(md)
        for cls in b.classes:
            abc.instances.append(A.InstanceInfo(
                name=self.pools.qname(cls.name),
                super_name=self.pools.qname(cls.base.name) if cls.base else 0,
                flags=cls.abc_flags,
                protected_ns=self.pools.namespace(cls.protected_ns) if cls.protected_ns else 0,
                interfaces=[self.pools.qname(i.name) for i in cls.interfaces],
                iinit=cls.iinit.index,
                traits=self.traits(cls.instance)))
        for cls in b.classes:
            abc.classes.append(A.ClassInfo(cinit=cls.cinit.index, traits=self.traits(cls.statics)))
        for s in b.scripts:
            abc.scripts.append(A.ScriptInfo(init=s.init.index, traits=self.traits(s.traits)))
        for m in b.bodies:
            locals_ = 1 + len(m.params) + (1 if m.rest or m.abc_flags & A.METHOD_NEED_ARGUMENTS else 0)
            abc.bodies.append(A.MethodBodyInfo(method=m.index, max_stack=0, local_count=locals_,
                                               init_scope_depth=0, max_scope_depth=0, code=b"",
                                               exceptions=[], traits=self.traits(m.activation)))
        uses = block_uses(b)
        self.lazy_indices = [self.use_index(use) for _, use in uses.lazies]
        self.multiname_indices = [self.use_index(use) for _, use in uses.multinames]
        # The property names a generated class initialiser stores prototype functions under.
        for cls in b.classes:
            if cls.cinit.pattern == "prototype":
                for f in cls.prototypes:
                    for name in f.prototype_names:
                        self.pools.string(name)
        # The texts a generated script initialiser parses into its @template constants.
        for s in b.scripts:
            for t in s.traits.traits:
                if getattr(t, "template", None) is not None and not t.type.cls.placeholder:
                    self.pools.string(t.template)
        abc.metadata = self.metadata
        self.pools.fill(abc)
        return abc

    def use_index(self, use):
        """The constant-pool index a use is resolved from: a string index, or a multiname index."""
        if use.kind == "string":
            return self.pools.string(use.value)
        return self.pools.qname(use.value)

    def _trait_lists(self):
        b = self.block
        yield from (c.instance for c in b.classes)
        yield from (c.statics for c in b.classes)
        yield from (s.traits for s in b.scripts)
        yield from (m.activation for m in b.bodies)


def built_block(block):
    """(bytes, builder) of a block, built once per block model; the builder knows the pool indices."""
    cached = getattr(block, "_built", None)
    if cached is None:
        builder = AbcBuilder(block)
        cached = (write_abc(builder.build()), builder)
        block._built = cached
    return cached


def block_bytes(block):
    return built_block(block)[0]


def block_digest(data):
    """The 20-byte identifier that ties a movie's stub to its compiled block."""
    return hashlib.sha1(data).digest()


class AbcEmitter:
    name = "abc"
    binary = True

    @staticmethod
    def emit(block):
        return block_bytes(block)


class StubEmitter:
    """The 24-byte stub a movie's DoABC tag carries in place of the block: version 0, digest."""
    name = "stub"
    binary = True

    @staticmethod
    def emit(block):
        return STUB_VERSION_WORD + block_digest(block_bytes(block))


def script_classes(script):
    """The classes a script defines, in the order its initialiser creates them: the order of
    its slots (its traits), so a base class of the same script must come before."""
    classes = [t.cls for t in sorted((t for t in script.traits.traits if t.kind == "class"),
                                     key=lambda t: t.slot_id)]
    for k, c in enumerate(classes):
        for a in ancestors(c):
            if a in classes[k + 1:]:
                raise LayoutFault(f"class {c.name} is created before its base class {a.name} of the same "
                                  f"script: declare the base first", c.where)
    return classes


def ancestors(cls):
    """A class's base classes, outermost (Object) first."""
    out, c = [], cls.base
    while c is not None:
        out.append(c)
        c = c.base
    return out[::-1]
