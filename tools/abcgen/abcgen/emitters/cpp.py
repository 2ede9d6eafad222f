"""C++ names and native forms shared by the emitters of generated glue.

Every generated file of a block lives in the namespace `tolvane::aot::<block>`.
Inside it each class has a scope named after the class (its short name, or its
package-qualified name when two classes of the block share the short name), and
each script a scope `script<N>`.  Hand-written bodies are declared there by the
names the class documentation uses: `Class::m`, `Class::get_m`, `Class::set_m`,
`Class::iinit`, `Class::cinit`, `Class::prototype::p` for a prototype function
(p: the first property name it is stored under),
`script<N>::init` and `script<N>::f`.

Native forms (the receiver, the parameters and the result of a compiled body):
int, uint and Boolean as 32-bit words (Boolean written `bool`), Number as a
double, String and Namespace as pointers, untyped and Object as `Atom`, any other
class or interface as a pointer to its native instance class (the nearest native
ancestor's, `ScriptObject` when there is none).
"""

import re

from ..errors import LayoutFault
from ..model import PUBLIC, ClassModel, ScriptModel

VM = "::tolvane"
ATOM = f"{VM}::Atom"
ENV = f"{VM}::MethodEnv*"
STRING = f"{VM}::String*"
NAMESPACE = f"{VM}::Namespace*"
SCRIPT_OBJECT = f"{VM}::ScriptObject*"
CLASS_CLOSURE = f"{VM}::ClassClosure*"
ARRAY_OBJECT = f"{VM}::ArrayObject*"

# The instance classes that are C++ value types rather than classes of the object model.
PRIMITIVE_INSTANCES = {"bool", "int32_t", "uint32_t", "double"}
# Classes of the object model whose layout the machine fixes (ObjectLayout.h).
PLAIN_OBJECT, PLAIN_CLASS = "ScriptObject", "ClassClosure"

_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await co_return
co_yield decltype default delete do double dynamic_cast else enum explicit export extern false float for
friend goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private
protected public register reinterpret_cast requires return short signed sizeof static static_assert
static_cast struct switch template this thread_local throw true try typedef typeid typename union unsigned
using virtual void volatile wchar_t while xor xor_eq int32_t uint32_t uint64_t uintptr_t size_t NULL
prototype classes script env""".split())
# The scopes the ids header opens inside a class's scope: a member of the same
# name would collide with them (a method called offset, a slot called disp).
_KEYWORDS |= {"method", "disp", "staticMethod", "staticDisp", "prototypeMethod", "nestedMethod", "slot", "offset",
              "staticSlot", "staticOffset", "inum", "nested"}
# Names the C and C++ headers or the compiler define as macros.
_KEYWORDS |= {"errno", "assert", "EOF", "stdin", "stdout", "stderr", "offsetof", "unix", "linux", "major", "minor",
              "BIG_ENDIAN", "LITTLE_ENDIAN", "PDP_ENDIAN", "BYTE_ORDER", "INFINITY", "NAN", "EXIT_SUCCESS",
              "EXIT_FAILURE", "RAND_MAX", "BUFSIZ", "FILENAME_MAX", "CHAR_BIT", "INT_MAX", "INT_MIN", "UINT_MAX",
              "SEEK_SET", "SEEK_CUR", "SEEK_END"}

# Builtin type codes (model.BUILTIN_CODES) of the native forms that are not pointers.
_NATIVE_BY_CODE = {7: "int32_t", 17: "uint32_t", 2: "bool", 12: "double", 16: STRING, 10: NAMESPACE,
                   13: ATOM, 3: CLASS_CLOSURE}


def ident(text):
    """A C++ identifier for a name of the declarations."""
    out = re.sub(r"[^A-Za-z0-9_]", "_", text)
    if not out or out[0].isdigit():
        out = "_" + out
    if out in _KEYWORDS:
        out += "_"
    return out


def cpp_string(text):
    """A C++ string literal of UTF-8 text."""
    out = []
    for byte in text.encode("utf-8", "surrogatepass"):
        ch = chr(byte)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= byte < 0x7F and ch != "?":
            out.append(ch)
        else:
            out.append(f"\\{byte:03o}")
    return '"' + "".join(out) + '"'


def vm_class(name):
    """A class the native metadata names: relative to namespace tolvane."""
    return f"{VM}::{name}"


def block_namespace(block):
    return f"tolvane::aot::{ident(block.name)}"


def program_blocks(block):
    return list(block.refs) + [block]


def find_public_class(block, package, name):
    for b in program_blocks(block):
        for c in b.classes:
            if c.name.ns.kind == "package" and c.name.ns.uri == package and c.name.name == name:
                return c
    return None


def class_scope(cls):
    """The scope of a class inside its block's namespace."""
    short = [c for c in cls.block.classes if c.name.name == cls.name.name]
    if len(short) == 1:
        return ident(cls.name.name)
    uri = cls.name.ns.uri or "internal"
    return ident(f"{uri}_{cls.name.name}")


def script_scope(script):
    return f"script{script.index}"


def owner_scope(m):
    """The scope that declares a method's body (class or script), relative to its block."""
    owner = m.owner
    if m.role == "activation_init":
        return "generated"
    if isinstance(owner, ClassModel):
        return class_scope(owner)
    if isinstance(owner, ScriptModel):
        return script_scope(owner)
    raise AssertionError(m)


def qualified_scope(m):
    return f"::{block_namespace(m.block)}::{owner_scope(m)}"


def is_static(m):
    """Class-side methods: the class initialiser and the static methods."""
    if m.role == "cinit":
        return True
    return m.trait is not None and m.trait.holder is not None and m.trait.holder.kind == "class"


def body_name(m):
    """The name of a method's body within its scope."""
    if m.role in ("iinit", "cinit", "init"):
        return m.role
    if m.role == "getter":
        return "get_" + ident(m.name).rstrip("_")
    if m.role == "setter":
        return "set_" + ident(m.name).rstrip("_")
    if m.role == "prototype":
        return "prototype::" + prototype_name(m)
    if m.role == "nested":
        return "nested::" + ident(m.name)
    if m.role == "activation_init":
        return f"activationInit{m.index}"
    return ident(m.name)


def prototype_name(m):
    """A prototype function's body is named after the first property it is stored under."""
    return ident(m.prototype_names[0])


def member_name(m):
    """The member function of the native class that handles a native method."""
    return body_name(m)


def method_text(m):
    """The method's name as the machine prints it ("pkg::C/get x", "pkg::C$/f", "script$init")."""
    owner = m.owner
    if isinstance(owner, ClassModel):
        cls = _printed_class(owner)
        if m.role == "iinit":
            return cls
        if m.role == "cinit":
            return cls + "$cinit"
        side = "$" if is_static(m) else ""
        prefix = {"getter": "/get ", "setter": "/set "}.get(m.role, "/")
        return f"{cls}{side}{prefix}{m.name}"
    return m.name


def class_text(cls):
    """The class's name as the machine prints it ("pkg::C")."""
    return _printed_class(cls)


def _printed_class(cls):
    ns = cls.name.ns
    if ns.kind == "package" and ns.uri:
        return f"{ns.uri}::{cls.name.name}"
    return cls.name.name


# ---- native forms ---------------------------------------------------------------

def native_instance(cls):
    """The native instance class of a class: its own or its nearest native ancestor's, or None.
    A placeholder class has none of its own: its instances are plain until its owner exists."""
    c = cls
    while c is not None:
        native = c.native()
        if native is not None and native.get("instance") and not c.placeholder:
            return native["instance"]
        c = c.base
    return None


def object_pointer(block, t):
    """The pointer type of a value of a class or interface type."""
    cls = t.cls
    if t.is_vector:
        element = t.element.builtin_code() if t.element.special is None else 0
        name = {7: "Vector$int", 17: "Vector$uint", 12: "Vector$double"}.get(element, "Vector$object")
        cls = find_public_class(block, "__AS3__.vec", name)
        if cls is None:
            return SCRIPT_OBJECT
    if cls.interface:
        return SCRIPT_OBJECT
    instance = native_instance(cls)
    if instance is None or instance in PRIMITIVE_INSTANCES or instance == PLAIN_OBJECT:
        return SCRIPT_OBJECT
    return vm_class(instance) + "*"


def native_form(block, t):
    """The C++ type of a value of declared type t."""
    if t.special == "*":
        return ATOM
    if t.special == "void":
        return "void"
    code = t.builtin_code() if not t.is_vector else 0
    if code in _NATIVE_BY_CODE:
        return _NATIVE_BY_CODE[code]
    return object_pointer(block, t)


def placeholder_class_name(cls):
    """The generated class-object class of a placeholder class: named after the
    class-object class its metadata names, or after the class when that is the plain one."""
    native = cls.native()
    name = native.get("cls") if native else None
    if not name or name == PLAIN_CLASS:
        name = cls.name.name + "Class"
    return ident(name)


def class_object_pointer(cls):
    if cls.placeholder:
        return f"::{block_namespace(cls.block)}::placeholder::{placeholder_class_name(cls)}*"
    native = cls.native()
    name = native.get("cls") if native else None
    if not name or name == PLAIN_CLASS:
        return CLASS_CLOSURE
    return vm_class(name) + "*"


def receiver_form(m):
    """The native form of a method's receiver."""
    owner = m.owner
    if m.role in ("prototype", "nested"):
        return ATOM
    if m.role == "activation_init" or isinstance(owner, ScriptModel):
        return SCRIPT_OBJECT
    if is_static(m):
        return class_object_pointer(owner)
    from ..model import Type
    return native_form(m.block, Type(cls=owner))


def takes_rest_triple(m):
    """Flags 0x04 (rest) or 0x01 (arguments): the body gets the extra Atoms, their count and the Array."""
    return bool(m.abc_flags & 0x05)


def param_names(m):
    # The names the generated bodies and argument thunks declare themselves
    # ("args", "argc" and "handler" are the thunk's own).
    used, out = {"self", "env", "restAtoms", "restCount", "restArray", "args", "argc", "handler"}, []
    for p in m.params:
        name = ident(p.name)
        while name in used:
            name += "_"
        used.add(name)
        out.append(name)
    return out


def body_parameters(m, names=True):
    """The parameter list of a hand-written body: receiver, parameters, rest triple, environment."""
    block = m.block
    parts = [(receiver_form(m), "self")]
    parts += [(native_form(block, p.type), n) for p, n in zip(m.params, param_names(m))]
    if takes_rest_triple(m):
        parts += [(f"const {ATOM}*", "restAtoms"), ("uint32_t", "restCount"), (ARRAY_OBJECT, "restArray")]
    parts.append((ENV, "env"))
    if names:
        return ", ".join(f"{t} {n}" for t, n in parts)
    return ", ".join(t for t, _ in parts)


def result_form(m):
    return native_form(m.block, m.return_type)


def check_unique_bodies(block, methods):
    """Two bodies of one scope with one name and one parameter list cannot both be declared."""
    seen = {}
    for m in methods:
        key = (owner_scope(m), body_name(m), body_parameters(m, names=False))
        other = seen.get(key)
        if other is not None:
            raise LayoutFault(f"{m.display()} and {other.display()} (at {other.where}) would have the same "
                              f"C++ body {key[0]}::{key[1]}({key[2]})", m.where)
        seen[key] = m


def has_code(m):
    """Methods with an entry in the method-function table."""
    return m.compiled


def public_qname(name):
    from ..model import QName
    return QName(PUBLIC, name)
