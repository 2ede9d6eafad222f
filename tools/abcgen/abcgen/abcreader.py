"""Reads ABC bytes into an `AbcFile`.

The reader follows the structure of the format only; it does not judge the
meaning of indices (the dumper reports indices that lead nowhere).  Any
structural fault raises `DecodeError` with the offset where reading stopped.
"""

from . import abcfile as A
from .bytecodec import ByteReader, DecodeError

ACCEPTED_VERSIONS = ((A.MAJOR_VERSION, A.MINOR_VERSION),)


def _pool_entries(count):
    return max(count - 1, 0)


def _read_traits(r):
    traits = []
    for _ in range(r.u30()):
        name = r.u30()
        at = r.pos
        tag = r.u8()
        kind, attrs = tag & 0x0F, tag >> 4
        t = A.TraitInfo(name=name, kind=kind, attrs=attrs)
        if kind in (A.TRAIT_SLOT, A.TRAIT_CONST):
            t.slot_id = r.u30()
            t.type_name = r.u30()
            t.value_index = r.u30()
            if t.value_index:
                t.value_kind = r.u8()
        elif kind in (A.TRAIT_METHOD, A.TRAIT_GETTER, A.TRAIT_SETTER, A.TRAIT_CLASS, A.TRAIT_FUNCTION):
            t.slot_id = r.u30()
            t.index = r.u30()
        else:
            raise DecodeError(f"unknown trait kind {kind}", at)
        if attrs & A.ATTR_METADATA:
            t.metadata = [r.u30() for _ in range(r.u30())]
        traits.append(t)
    return traits


def _read_multiname(r):
    at = r.pos
    kind = r.u8()
    m = A.MultinameInfo(kind=kind)
    if kind in (A.MN_QNAME, A.MN_QNAME_A):
        m.ns = r.u30()
        m.name = r.u30()
    elif kind in (A.MN_RTQNAME, A.MN_RTQNAME_A):
        m.name = r.u30()
    elif kind in (A.MN_RTQNAME_L, A.MN_RTQNAME_LA):
        pass
    elif kind in (A.MN_MULTINAME, A.MN_MULTINAME_A):
        m.name = r.u30()
        m.ns_set = r.u30()
    elif kind in (A.MN_MULTINAME_L, A.MN_MULTINAME_LA):
        m.ns_set = r.u30()
    elif kind == A.MN_TYPENAME:
        m.base = r.u30()
        m.params = [r.u30() for _ in range(r.u30())]
    else:
        raise DecodeError(f"unknown multiname kind 0x{kind:02X}", at)
    return m


def read_abc(data):
    """The `AbcFile` of `data`; raises `DecodeError` on a malformed block."""
    r = ByteReader(data)
    abc = A.AbcFile()
    abc.minor = r.u16()
    abc.major = r.u16()
    if (abc.major, abc.minor) not in ACCEPTED_VERSIONS:
        raise DecodeError(f"not an ABC 46.16 block (version {abc.major}.{abc.minor})", 0)

    abc.ints = [r.s32() for _ in range(_pool_entries(r.u30()))]
    abc.uints = [r.u32() for _ in range(_pool_entries(r.u30()))]
    abc.doubles = [r.d64() for _ in range(_pool_entries(r.u30()))]
    for _ in range(_pool_entries(r.u30())):
        abc.strings.append(r.raw(r.u30()))
    for _ in range(_pool_entries(r.u30())):
        at = r.pos
        kind = r.u8()
        if kind not in A.NAMESPACE_KINDS:
            raise DecodeError(f"unknown namespace kind 0x{kind:02X}", at)
        abc.namespaces.append(A.NamespaceInfo(kind=kind, name=r.u30()))
    for _ in range(_pool_entries(r.u30())):
        abc.ns_sets.append(A.NsSetInfo([r.u30() for _ in range(r.u30())]))
    abc.multinames = [_read_multiname(r) for _ in range(_pool_entries(r.u30()))]

    for _ in range(r.u30()):
        count = r.u30()
        m = A.MethodInfo(params=[], return_type=r.u30(), name=0, flags=0)
        m.params = [r.u30() for _ in range(count)]
        m.name = r.u30()
        m.flags = r.u8()
        if m.flags & A.METHOD_HAS_OPTIONAL:
            m.options = [(r.u30(), r.u8()) for _ in range(r.u30())]
        if m.flags & A.METHOD_HAS_PARAM_NAMES:
            m.param_names = [r.u30() for _ in range(count)]
        abc.methods.append(m)

    for _ in range(r.u30()):
        name = r.u30()
        items = [(r.u30(), r.u30()) for _ in range(r.u30())]
        abc.metadata.append(A.MetadataInfo(name=name, items=items))

    class_count = r.u30()
    for _ in range(class_count):
        name = r.u30()
        super_name = r.u30()
        flags = r.u8()
        protected_ns = r.u30() if flags & A.CLASS_PROTECTED_NS else 0
        interfaces = [r.u30() for _ in range(r.u30())]
        iinit = r.u30()
        abc.instances.append(A.InstanceInfo(name, super_name, flags, protected_ns, interfaces,
                                            iinit, _read_traits(r)))
    for _ in range(class_count):
        cinit = r.u30()
        abc.classes.append(A.ClassInfo(cinit, _read_traits(r)))

    for _ in range(r.u30()):
        init = r.u30()
        abc.scripts.append(A.ScriptInfo(init, _read_traits(r)))

    for _ in range(r.u30()):
        method = r.u30()
        max_stack, local_count = r.u30(), r.u30()
        init_scope, max_scope = r.u30(), r.u30()
        code = r.raw(r.u30())
        exceptions = [A.ExceptionInfo(r.u30(), r.u30(), r.u30(), r.u30(), r.u30())
                      for _ in range(r.u30())]
        abc.bodies.append(A.MethodBodyInfo(method, max_stack, local_count, init_scope, max_scope,
                                           code, exceptions, _read_traits(r)))
    # Bytes after the last body are not part of any table; they are kept so
    # that the block writes back unchanged.
    abc.trailing = r.raw(r.end - r.pos)
    return abc
