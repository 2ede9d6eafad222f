"""The ABC block as it lies in bytes: pools, methods, metadata, classes, scripts, bodies.

Every reference is a raw index into a pool or table, exactly as written.  The
writer (`abcwriter`) and the reader (`abcreader`) convert between this form
and bytes; the block model of the layout engine is turned into this form by
the ABC emitter.  Pool lists hold the entries from index 1 on (entry 0 is
implicit and never written).
"""

from dataclasses import dataclass, field

MINOR_VERSION = 16
MAJOR_VERSION = 46

# Namespace kinds.
NS_NAMESPACE = 0x08
NS_PACKAGE = 0x16
NS_PACKAGE_INTERNAL = 0x17
NS_PROTECTED = 0x18
NS_EXPLICIT = 0x19
NS_STATIC_PROTECTED = 0x1A
NS_PRIVATE = 0x05
NAMESPACE_KINDS = {
    NS_NAMESPACE: "namespace",
    NS_PACKAGE: "package",
    NS_PACKAGE_INTERNAL: "internal",
    NS_PROTECTED: "protected",
    NS_EXPLICIT: "explicit",
    NS_STATIC_PROTECTED: "staticprotected",
    NS_PRIVATE: "private",
}

# Multiname kinds.
MN_QNAME = 0x07
MN_QNAME_A = 0x0D
MN_RTQNAME = 0x0F
MN_RTQNAME_A = 0x10
MN_RTQNAME_L = 0x11
MN_RTQNAME_LA = 0x12
MN_MULTINAME = 0x09
MN_MULTINAME_A = 0x0E
MN_MULTINAME_L = 0x1B
MN_MULTINAME_LA = 0x1C
MN_TYPENAME = 0x1D
MULTINAME_KINDS = {
    MN_QNAME: "QName", MN_QNAME_A: "QNameA",
    MN_RTQNAME: "RTQName", MN_RTQNAME_A: "RTQNameA",
    MN_RTQNAME_L: "RTQNameL", MN_RTQNAME_LA: "RTQNameLA",
    MN_MULTINAME: "Multiname", MN_MULTINAME_A: "MultinameA",
    MN_MULTINAME_L: "MultinameL", MN_MULTINAME_LA: "MultinameLA",
    MN_TYPENAME: "TypeName",
}
ATTRIBUTE_MULTINAMES = {MN_QNAME_A, MN_RTQNAME_A, MN_RTQNAME_LA, MN_MULTINAME_A, MN_MULTINAME_LA}

# Constant-value kinds (slot values and optional parameters).
CONST_UNDEFINED = 0x00
CONST_UTF8 = 0x01
CONST_INT = 0x03
CONST_UINT = 0x04
CONST_DOUBLE = 0x06
CONST_FALSE = 0x0A
CONST_TRUE = 0x0B
CONST_NULL = 0x0C
CONSTANT_KINDS = {
    CONST_UNDEFINED: "undefined", CONST_UTF8: "utf8", CONST_INT: "int", CONST_UINT: "uint",
    CONST_DOUBLE: "double", CONST_FALSE: "false", CONST_TRUE: "true", CONST_NULL: "null",
}
CONSTANT_KINDS.update(NAMESPACE_KINDS)

# Method flags.
METHOD_NEED_ARGUMENTS = 0x01
METHOD_NEED_ACTIVATION = 0x02
METHOD_NEED_REST = 0x04
METHOD_HAS_OPTIONAL = 0x08
METHOD_IGNORE_REST = 0x10
METHOD_NATIVE = 0x20
METHOD_SET_DXNS = 0x40
METHOD_HAS_PARAM_NAMES = 0x80
METHOD_FLAG_NAMES = (
    (METHOD_NEED_ARGUMENTS, "need_arguments"),
    (METHOD_NEED_ACTIVATION, "need_activation"),
    (METHOD_NEED_REST, "need_rest"),
    (METHOD_HAS_OPTIONAL, "has_optional"),
    (METHOD_IGNORE_REST, "ignore_rest"),
    (METHOD_NATIVE, "native"),
    (METHOD_SET_DXNS, "set_dxns"),
    (METHOD_HAS_PARAM_NAMES, "has_param_names"),
)

# Instance flags.
CLASS_SEALED = 0x01
CLASS_FINAL = 0x02
CLASS_INTERFACE = 0x04
CLASS_PROTECTED_NS = 0x08
CLASS_FLAG_NAMES = (
    (CLASS_SEALED, "sealed"),
    (CLASS_FINAL, "final"),
    (CLASS_INTERFACE, "interface"),
    (CLASS_PROTECTED_NS, "protected_ns"),
)

# Trait kinds and attributes (attributes are the high nibble of the kind byte).
TRAIT_SLOT = 0
TRAIT_METHOD = 1
TRAIT_GETTER = 2
TRAIT_SETTER = 3
TRAIT_CLASS = 4
TRAIT_FUNCTION = 5
TRAIT_CONST = 6
TRAIT_KINDS = {
    TRAIT_SLOT: "slot", TRAIT_METHOD: "method", TRAIT_GETTER: "getter", TRAIT_SETTER: "setter",
    TRAIT_CLASS: "class", TRAIT_FUNCTION: "function", TRAIT_CONST: "const",
}
ATTR_FINAL = 0x1
ATTR_OVERRIDE = 0x2
ATTR_METADATA = 0x4


@dataclass
class NamespaceInfo:
    kind: int
    name: int  # string index of the URI


@dataclass
class NsSetInfo:
    namespaces: list


@dataclass
class MultinameInfo:
    """One multiname entry; which fields are meaningful depends on `kind`."""
    kind: int
    ns: int = 0
    name: int = 0
    ns_set: int = 0
    base: int = 0
    params: list = field(default_factory=list)


@dataclass
class MethodInfo:
    params: list            # multiname indices of the parameter types
    return_type: int
    name: int
    flags: int
    options: list = field(default_factory=list)      # (value index, value kind)
    param_names: list = field(default_factory=list)  # string indices


@dataclass
class MetadataInfo:
    name: int
    items: list = field(default_factory=list)  # (key string index, value string index)


@dataclass
class TraitInfo:
    name: int
    kind: int
    attrs: int = 0
    slot_id: int = 0       # slot id (slot, const, class), disp id (method, getter, setter, function)
    type_name: int = 0     # slot and const
    value_index: int = 0   # slot and const
    value_kind: int = 0    # slot and const, written only with a value index
    index: int = 0         # method index, class index or function method index
    metadata: list = field(default_factory=list)


@dataclass
class InstanceInfo:
    name: int
    super_name: int
    flags: int
    protected_ns: int
    interfaces: list
    iinit: int
    traits: list


@dataclass
class ClassInfo:
    cinit: int
    traits: list


@dataclass
class ScriptInfo:
    init: int
    traits: list


@dataclass
class ExceptionInfo:
    start: int
    end: int
    target: int
    exc_type: int
    var_name: int


@dataclass
class MethodBodyInfo:
    method: int
    max_stack: int
    local_count: int
    init_scope_depth: int
    max_scope_depth: int
    code: bytes
    exceptions: list
    traits: list


@dataclass
class AbcFile:
    minor: int = MINOR_VERSION
    major: int = MAJOR_VERSION
    ints: list = field(default_factory=list)
    uints: list = field(default_factory=list)
    doubles: list = field(default_factory=list)
    strings: list = field(default_factory=list)   # bytes, UTF-8 as written
    namespaces: list = field(default_factory=list)
    ns_sets: list = field(default_factory=list)
    multinames: list = field(default_factory=list)
    methods: list = field(default_factory=list)
    metadata: list = field(default_factory=list)
    instances: list = field(default_factory=list)
    classes: list = field(default_factory=list)
    scripts: list = field(default_factory=list)
    bodies: list = field(default_factory=list)
    trailing: bytes = b""

    def string(self, index):
        """The text of string `index` (None for 0), decoded leniently."""
        if index == 0:
            return None
        return self.strings[index - 1].decode("utf-8", "surrogateescape")
