"""Writes an `AbcFile` as ABC bytes, field by field in the order of the format."""

from . import abcfile as A
from .bytecodec import ByteWriter


def _pool_count(entries):
    # A pool's count includes the implicit entry 0; an empty pool is written as 0.
    return len(entries) + 1 if entries else 0


def _write_traits(w, traits):
    w.u30(len(traits))
    for t in traits:
        w.u30(t.name)
        attrs = t.attrs | (A.ATTR_METADATA if t.metadata else 0)
        w.u8((attrs << 4) | t.kind)
        if t.kind in (A.TRAIT_SLOT, A.TRAIT_CONST):
            w.u30(t.slot_id)
            w.u30(t.type_name)
            w.u30(t.value_index)
            if t.value_index:
                w.u8(t.value_kind)
        elif t.kind in (A.TRAIT_METHOD, A.TRAIT_GETTER, A.TRAIT_SETTER, A.TRAIT_CLASS, A.TRAIT_FUNCTION):
            w.u30(t.slot_id)
            w.u30(t.index)
        else:
            raise ValueError(f"trait kind {t.kind} cannot be written")
        if attrs & A.ATTR_METADATA:
            w.u30(len(t.metadata))
            for m in t.metadata:
                w.u30(m)


def _write_multiname(w, m):
    w.u8(m.kind)
    if m.kind in (A.MN_QNAME, A.MN_QNAME_A):
        w.u30(m.ns)
        w.u30(m.name)
    elif m.kind in (A.MN_RTQNAME, A.MN_RTQNAME_A):
        w.u30(m.name)
    elif m.kind in (A.MN_RTQNAME_L, A.MN_RTQNAME_LA):
        pass
    elif m.kind in (A.MN_MULTINAME, A.MN_MULTINAME_A):
        w.u30(m.name)
        w.u30(m.ns_set)
    elif m.kind in (A.MN_MULTINAME_L, A.MN_MULTINAME_LA):
        w.u30(m.ns_set)
    elif m.kind == A.MN_TYPENAME:
        w.u30(m.base)
        w.u30(len(m.params))
        for p in m.params:
            w.u30(p)
    else:
        raise ValueError(f"multiname kind 0x{m.kind:02X} cannot be written")


def write_abc(abc):
    """The bytes of `abc`."""
    w = ByteWriter()
    w.u16(abc.minor)
    w.u16(abc.major)

    w.u30(_pool_count(abc.ints))
    for v in abc.ints:
        w.s32(v)
    w.u30(_pool_count(abc.uints))
    for v in abc.uints:
        w.u32(v)
    w.u30(_pool_count(abc.doubles))
    for v in abc.doubles:
        w.d64(v)
    w.u30(_pool_count(abc.strings))
    for s in abc.strings:
        w.u30(len(s))
        w.raw(s)
    w.u30(_pool_count(abc.namespaces))
    for ns in abc.namespaces:
        w.u8(ns.kind)
        w.u30(ns.name)
    w.u30(_pool_count(abc.ns_sets))
    for s in abc.ns_sets:
        w.u30(len(s.namespaces))
        for ns in s.namespaces:
            w.u30(ns)
    w.u30(_pool_count(abc.multinames))
    for m in abc.multinames:
        _write_multiname(w, m)

    w.u30(len(abc.methods))
    for m in abc.methods:
        w.u30(len(m.params))
        w.u30(m.return_type)
        for p in m.params:
            w.u30(p)
        w.u30(m.name)
        flags = m.flags
        if m.options:
            flags |= A.METHOD_HAS_OPTIONAL
        if m.param_names:
            flags |= A.METHOD_HAS_PARAM_NAMES
        w.u8(flags)
        if flags & A.METHOD_HAS_OPTIONAL:
            w.u30(len(m.options))
            for value, kind in m.options:
                w.u30(value)
                w.u8(kind)
        if flags & A.METHOD_HAS_PARAM_NAMES:
            for n in m.param_names:
                w.u30(n)

    w.u30(len(abc.metadata))
    for md in abc.metadata:
        w.u30(md.name)
        w.u30(len(md.items))
        for key, value in md.items:
            w.u30(key)
            w.u30(value)

    if len(abc.instances) != len(abc.classes):
        raise ValueError("every instance needs its class entry")
    w.u30(len(abc.instances))
    for inst in abc.instances:
        w.u30(inst.name)
        w.u30(inst.super_name)
        w.u8(inst.flags)
        if inst.flags & A.CLASS_PROTECTED_NS:
            w.u30(inst.protected_ns)
        w.u30(len(inst.interfaces))
        for i in inst.interfaces:
            w.u30(i)
        w.u30(inst.iinit)
        _write_traits(w, inst.traits)
    for cls in abc.classes:
        w.u30(cls.cinit)
        _write_traits(w, cls.traits)

    w.u30(len(abc.scripts))
    for s in abc.scripts:
        w.u30(s.init)
        _write_traits(w, s.traits)

    w.u30(len(abc.bodies))
    for b in abc.bodies:
        w.u30(b.method)
        w.u30(b.max_stack)
        w.u30(b.local_count)
        w.u30(b.init_scope_depth)
        w.u30(b.max_scope_depth)
        w.u30(len(b.code))
        w.raw(b.code)
        w.u30(len(b.exceptions))
        for e in b.exceptions:
            w.u30(e.start)
            w.u30(e.end)
            w.u30(e.target)
            w.u30(e.exc_type)
            w.u30(e.var_name)
        _write_traits(w, b.traits)
    w.raw(abc.trailing)
    return w.bytes()
