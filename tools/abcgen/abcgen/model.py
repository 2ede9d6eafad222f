"""The block model: a block's classes, methods, scripts and traits with every index resolved.

The layout engine (`layout`) builds it from declarations; emitters read it.
Besides what the ABC bytes say, the model carries what the virtual machine
derives from them and what the generated C++ glue needs: slot numbers and
storage kinds, dispatch ids, interface-method numbers, activation
initialisers and the native metadata of each class.
"""

from dataclasses import dataclass, field

from . import abcfile as A
from .dumper import format_double

# The URI of the language's builtin AS3 namespace, held here and nowhere else: a
# block declares `namespace AS3;` without a literal and gets this text (the layout
# refuses any literal), and every ids header exports it to C++ as
# `kAS3NamespaceUri`, so C++ code and tests name it through that constant.
AS3_NAMESPACE_URI = "http://cosvela.org/as3/2006/builtin"

# API versions. A block that lists its versioned URIs (`@versioned`) writes each
# public name under such a URI with a last character that names the version the
# name belongs to: U+E000 + the version number (the virtual machine strips it and
# keeps the version as the namespace's API bits). A name without `@api` (on
# itself, its class or its script) belongs to the first version.
DEFAULT_API_VERSION = 660
API_MARKER_BASE = 0xE000
API_MARKER_LAST = 0xF8FF

# Builtin type codes of the types whose storage or signatures the layout needs.
BUILTIN_CODES = {"Boolean": 2, "Class": 3, "int": 7, "Namespace": 10, "Number": 12, "Object": 13,
                 "String": 16, "uint": 17}

# Slot storage kinds by builtin type code (any other class type is 3, an object pointer).
STORAGE_ATOM, STORAGE_STRING, STORAGE_NAMESPACE, STORAGE_OBJECT = 0, 1, 2, 3
STORAGE_INT, STORAGE_UINT, STORAGE_BOOLEAN, STORAGE_NUMBER = 4, 5, 6, 7
STORAGE_NAMES = ("atom", "string", "namespace", "object", "int", "uint", "boolean", "number")
_STORAGE_BY_CODE = {13: STORAGE_ATOM, 23: STORAGE_ATOM, 16: STORAGE_STRING, 10: STORAGE_NAMESPACE,
                    7: STORAGE_INT, 17: STORAGE_UINT, 2: STORAGE_BOOLEAN, 12: STORAGE_NUMBER}

_NS_ABC_KINDS = {"package": A.NS_PACKAGE, "internal": A.NS_PACKAGE_INTERNAL,
                 "protected": A.NS_PROTECTED, "staticprotected": A.NS_STATIC_PROTECTED,
                 "private": A.NS_PRIVATE, "namespace": A.NS_NAMESPACE, "explicit": A.NS_EXPLICIT}


class Namespace:
    """A namespace; private namespaces are told apart by their owner, not their URI."""

    __slots__ = ("kind", "uri", "owner", "api", "more_apis")

    def __init__(self, kind, uri, owner=None, api=None, more_apis=()):
        assert kind in _NS_ABC_KINDS, kind
        assert api is None or kind == "package", "only public namespaces carry an API version"
        assert api is not None or not more_apis, "further versions need a first one"
        self.kind = kind
        self.uri = uri
        self.owner = owner if kind == "private" else None
        self.api = api
        # A name that belongs to several versions, none of whose compatibility
        # sets holds the others, keeps the first in `api` and the rest here; the
        # block writes such a name with a set of one marked namespace per version.
        self.more_apis = tuple(more_apis)

    @property
    def abc_kind(self):
        return _NS_ABC_KINDS[self.kind]

    def key(self):
        """What names compare by: the version marker is left out, so that a versioned name
        overrides, implements and is found like the same name without one."""
        return (self.kind, self.uri, id(self.owner) if self.owner is not None else None)

    def pool_key(self):
        """What the constant pool tells apart: a marked URI is a namespace of its own."""
        return self.key() + (self.api,)

    @property
    def written_uri(self):
        """The URI as the block stores it: with the version marker when the name has one."""
        return self.uri if self.api is None else self.uri + chr(API_MARKER_BASE + self.api)

    def with_api(self, api, more_apis=()):
        return Namespace(self.kind, self.uri, self.owner, api, more_apis)

    def single_versions(self):
        """One namespace per version of the name, each with a single marker."""
        return [self.with_api(v) for v in (self.api,) + self.more_apis]

    def __eq__(self, other):
        return isinstance(other, Namespace) and self.key() == other.key()

    def __hash__(self):
        return hash(self.key())

    def __str__(self):
        if self.kind == "package":
            return self.uri if self.uri else "public"
        return f"{self.kind}({self.uri})"


PUBLIC = Namespace("package", "")


@dataclass(frozen=True)
class QName:
    ns: Namespace
    name: str

    def __str__(self):
        if self.ns.kind == "package":
            return f"{self.ns.uri}.{self.name}" if self.ns.uri else self.name
        return f"{self.ns}::{self.name}"


class Type:
    """A declared type: `ANY` (*), `VOID`, a class, or a Vector of an element type."""

    def __init__(self, cls=None, element=None, special=None):
        self.cls = cls
        self.element = element      # Type, for a Vector application
        self.special = special      # "*" or "void"

    @property
    def is_vector(self):
        return self.element is not None

    def builtin_code(self):
        if self.special == "void":
            return 23
        if self.cls is None or self.is_vector:
            return 0
        if self.cls.name.ns == PUBLIC:
            return BUILTIN_CODES.get(self.cls.name.name, 0)
        return 0

    def storage(self):
        """How a slot of this type is stored: untyped, Object and void slots hold Atoms."""
        if self.special is not None:
            return STORAGE_ATOM
        return _STORAGE_BY_CODE.get(self.builtin_code(), STORAGE_OBJECT)

    def same(self, other):
        if self.special or other.special:
            return self.special == other.special
        if self.cls is not other.cls:
            return False
        if self.is_vector != other.is_vector:
            return False
        return not self.is_vector or self.element.same(other.element)

    def __str__(self):
        if self.special:
            return self.special
        if self.is_vector:
            return f"{self.cls.name}.<{self.element}>"
        return str(self.cls.name)


ANY = Type(special="*")
VOID = Type(special="void")


@dataclass
class Value:
    """A constant: kind is int, uint, double, utf8, true, false, null, undefined or namespace."""
    kind: str
    value: object = None

    def __str__(self):
        if self.kind in ("true", "false", "null", "undefined"):
            return self.kind
        if self.kind == "utf8":
            return repr(self.value)
        if self.kind == "double":
            return f"double {format_double(self.value)}"
        return f"{self.kind} {self.value}"


@dataclass(frozen=True)
class Use:
    """A run-time value a method's compiled code needs: a lazily resolved string or script
    global (kind "string" or "name"), or a pre-parsed multiname record ("multiname").
    `value` is the text of a string, else a QName."""
    kind: str
    value: object
    where: object = None


@dataclass
class Param:
    name: str
    type: Type
    default: Value = None


@dataclass
class MetadataModel:
    name: str
    items: tuple          # ((key or None, value), ...)

    def get(self, key):
        for k, v in self.items:
            if k == key:
                return v
        return None


@dataclass(eq=False)
class MethodModel:
    block: object
    name: str
    role: str                 # method, getter, setter, function, iinit, cinit, init, activation_init, prototype, nested
    owner: object             # ClassModel, ScriptModel, or the owning MethodModel of an initialiser
    where: object
    params: list = field(default_factory=list)
    rest: bool = False
    return_type: Type = ANY
    flags: int = 0
    native: bool = False
    param_names: bool = False
    index: int = None
    pin: int = None
    trait: object = None              # TraitModel that binds the method, if any
    activation: object = None         # TraitsModel of the activation, if any
    activation_init: object = None    # the appended initialiser, if requested
    wants_activation_init: bool = False
    # What the generated C++ needs to know about the method:
    placeholder: bool = False         # a native whose C++ owner is not built yet
    handler: str = None               # a native's static C++ handler ("Class::function")
    prototype_names: list = None      # a prototype function: the property names it is stored under
    declared_uses: list = field(default_factory=list)   # Uses named by tags, in order
    pattern: str = None               # the generated body's pattern (NAME.patterns.cpp), or hand-written
    then: str = None                  # @init(classes, then="C.m"): the static method called after the classes

    @property
    def abc_flags(self):
        flags = self.flags
        if self.native:
            flags |= A.METHOD_NATIVE
        if self.rest:
            flags |= A.METHOD_NEED_REST
        if any(p.default is not None for p in self.params):
            flags |= A.METHOD_HAS_OPTIONAL
        if self.param_names:
            flags |= A.METHOD_HAS_PARAM_NAMES
        if self.activation is not None:
            flags |= A.METHOD_NEED_ACTIVATION
        return flags

    @property
    def optional_count(self):
        return sum(1 for p in self.params if p.default is not None)

    @property
    def needs_body(self):
        """Methods of interfaces have no code: they are neither native nor compiled."""
        cls = self.owner if isinstance(self.owner, ClassModel) else None
        return cls is not None and cls.interface and self.role in ("method", "getter", "setter", "iinit")

    @property
    def compiled(self):
        return not self.native and not self.needs_body

    def display(self):
        return f"{self.owner_text()}{self.name}"

    def owner_text(self):
        if isinstance(self.owner, ClassModel):
            return f"{self.owner.name}/"
        return ""


@dataclass(eq=False)
class TraitModel:
    name: QName
    kind: str                 # slot, const, method, getter, setter, class, function
    where: object
    final: bool = False
    override: bool = False
    metadata: list = field(default_factory=list)
    type: Type = None         # slot, const
    value: Value = None       # slot, const
    method: MethodModel = None
    cls: object = None        # ClassModel of a class trait
    holder: object = None     # TraitsModel
    pins: dict = field(default_factory=dict)   # slot, disp, inum
    store: str = None         # a script constant stored before the classes: "early", or "again" (also after)
    template: str = None      # a script constant made by constructing its class from this text
    # Derived by the layout:
    slot_id: int = None       # slot number as the VM counts it, from 1
    disp_id: int = None       # dispatch id as the VM counts it, from 1
    storage: int = None       # slot storage kind
    interface_number: int = None

    @property
    def abc_kind(self):
        return {"slot": A.TRAIT_SLOT, "const": A.TRAIT_CONST, "method": A.TRAIT_METHOD,
                "getter": A.TRAIT_GETTER, "setter": A.TRAIT_SETTER, "class": A.TRAIT_CLASS,
                "function": A.TRAIT_FUNCTION}[self.kind]

    @property
    def is_slot(self):
        return self.kind in ("slot", "const", "class")

    @property
    def is_method(self):
        return self.kind in ("method", "getter", "setter")


@dataclass(eq=False)
class TraitsModel:
    """One trait list: an instance, interface, class object, script or activation."""
    kind: str                 # instance, interface, class, script, activation
    owner: object
    traits: list = field(default_factory=list)
    protected_ns: Namespace = None
    # Derived by the layout:
    base: object = None       # TraitsModel of the base level, if any
    bindings: dict = None     # (name, namespace) -> binding word of this level
    slot_count: int = 0
    method_count: int = 0
    slots: list = None        # slot index -> TraitModel (inherited slots included)
    methods: list = None      # method id -> MethodModel (inherited ids included)

    def block(self):
        return self.owner.block


@dataclass(eq=False)
class ClassModel:
    block: object
    name: QName
    interface: bool
    where: object
    decl: object = None
    index: int = None
    pin: int = None
    base: object = None           # ClassModel
    interfaces: list = field(default_factory=list)
    sealed: bool = True
    final: bool = False
    protected_ns: Namespace = None
    private_ns: Namespace = None
    iinit: MethodModel = None
    cinit: MethodModel = None
    instance: TraitsModel = None
    statics: TraitsModel = None
    metadata: list = field(default_factory=list)
    script: object = None
    trait: TraitModel = None      # the class trait in its script
    placeholder: bool = False     # a native class whose C++ owner is not built yet
    placeholder_bodies: bool = False   # its compiled methods' bodies are generated: they raise Error 1001
    class_hook: bool = False      # its creator calls a hand-written hook for its own initialisation
    plain_prototype: bool = False # its creator gives it a plain prototype object
    api: int = None               # the API version of its name and, by default, of its members
    deferred_pin: int = None      # a pin an incomplete block cannot place yet
    prototypes: list = field(default_factory=list)   # prototype functions (MethodModels)
    nested: list = field(default_factory=list)       # nested functions, closures made by hand (MethodModels)

    @property
    def abc_flags(self):
        flags = 0
        if self.sealed:
            flags |= A.CLASS_SEALED
        if self.final:
            flags |= A.CLASS_FINAL
        if self.interface:
            flags |= A.CLASS_INTERFACE
        if self.protected_ns is not None:
            flags |= A.CLASS_PROTECTED_NS
        return flags

    def native(self):
        """The items of the class's `native` metadata as a dict, or None."""
        for md in self.metadata:
            if md.name == "native":
                return {k: v for k, v in md.items if k is not None}
        return None

    def all_interfaces(self):
        """Interfaces implemented by the class, its bases and, transitively, their super-interfaces."""
        seen, order = set(), []

        def visit(iface):
            if id(iface) in seen:
                return
            seen.add(id(iface))
            order.append(iface)
            for sup in iface.interfaces:
                visit(sup)

        cls = self
        while cls is not None:
            for iface in cls.interfaces:
                visit(iface)
            cls = cls.base
        return order


@dataclass(eq=False)
class ScriptModel:
    block: object
    where: object
    index: int = None
    pin: int = None
    init: MethodModel = None
    traits: TraitsModel = None
    api: int = None               # the API version of its definitions unless they say otherwise
    deferred_pin: int = None      # a pin an incomplete block cannot place yet


@dataclass(eq=False)
class BlockModel:
    name: str
    refs: list = field(default_factory=list)       # BlockModels loaded before this one
    classes: list = field(default_factory=list)    # by class index
    scripts: list = field(default_factory=list)    # by script index
    methods: list = field(default_factory=list)    # by method index
    first_interface_number: int = 0
    interface_methods: list = field(default_factory=list)   # TraitModels by number - first
    includes: list = field(default_factory=list)   # C++ headers that declare the block's native classes
    versioned_uris: list = field(default_factory=list)   # URIs whose public names carry a version marker
    incomplete: bool = False      # declared in part: pins beyond the declared items wait (deferred_pin)

    @property
    def bodies(self):
        """Methods that keep a method-body entry: those that need an activation."""
        return [m for m in self.methods if m.activation is not None]

    @property
    def native_methods(self):
        """Methods that get a native-method record, in method-index order."""
        return [m for m in self.methods if m.native]

    @property
    def native_classes(self):
        """Classes that get a native-class record (native metadata, not interfaces), by index."""
        return [c for c in self.classes if c.native() is not None and not c.interface]

    def interface_bindings(self, cls):
        """(interface-method number, dispatch id) pairs of `cls`, by number; empty when it has none."""
        pairs = {}
        for iface in cls.all_interfaces():
            for t in iface.instance.traits:
                if not t.is_method:
                    continue
                impl = find_implementation(cls, t)
                if impl is not None:
                    pairs[t.interface_number] = impl.disp_id
        return sorted(pairs.items())


def find_implementation(cls, iface_trait):
    """The trait of `cls` or its nearest base that implements an interface method trait."""
    ns_options = (iface_trait.name.ns, PUBLIC)
    c = cls
    while c is not None:
        for t in c.instance.traits:
            if t.kind == iface_trait.kind and t.name.name == iface_trait.name.name and t.name.ns in ns_options:
                return t
        c = c.base
    return None
