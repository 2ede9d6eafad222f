"""The slot structures of a block's native classes (NAME.slots.h)."""

from ..model import STORAGE_ATOM, STORAGE_BOOLEAN, STORAGE_INT, STORAGE_NAMESPACE, STORAGE_NUMBER, \
    STORAGE_STRING, STORAGE_UINT
from . import cpp
from .cppfile import CppFile
from .cpplayout import member_name, program_layout

_PURPOSE = """The slots that the native classes of the block declare, one structure per class
and side, in the machine's slot order: 4-byte words (int, uint, Boolean as 0 or
1), then pointer-sized words (Atoms, Strings, Namespaces, objects), then
doubles. A native class embeds its structure as its last member; the native-class
table gives where it begins. Counted values are stored through the collector's
barriers, as every slot store is; the structure releases them when the object
is destroyed (the machine's teardown leaves a native part's slots to it)."""


def slot_type(block, trait):
    s = trait.storage
    if s == STORAGE_INT:
        return "int32_t"
    if s in (STORAGE_UINT, STORAGE_BOOLEAN):
        return "uint32_t"
    if s == STORAGE_NUMBER:
        return "double"
    if s == STORAGE_ATOM:
        return cpp.ATOM
    if s == STORAGE_STRING:
        return cpp.STRING
    if s == STORAGE_NAMESPACE:
        return cpp.NAMESPACE
    if trait.kind == "class":
        return cpp.CLASS_CLOSURE
    return cpp.native_form(block, trait.type)


def struct_text(block, struct):
    lines = [f"// The slots of {struct.owner.lstrip(':')}, embedded as its last member.",
             f"struct alignas(8) {struct.name} {{"]
    for t in struct.slots:
        note = "  // Boolean: 0 or 1" if t.storage == STORAGE_BOOLEAN else ""
        lines.append(f"    {slot_type(block, t)} {member_name(t)};{note}")
    counted = [t for t in struct.slots if t.storage <= 3]
    if counted:
        lines += ["", f"    ~{struct.name}()", "    {"]
        for t in counted:
            name = member_name(t)
            if t.storage == STORAGE_ATOM:
                lines.append(f"        {cpp.VM}::clearAtomField(&{name});")
            else:
                lines.append(f"        {cpp.VM}::releaseCounted(reinterpret_cast<uintptr_t>({name}));")
        lines.append("    }")
    lines.append("};")
    return "\n".join(lines)


class SlotsEmitter:
    name = "slots"
    binary = False
    suffix = "slots.h"

    @staticmethod
    def emit(block):
        layout = program_layout(block)
        f = CppFile(block, _PURPOSE, header=True)
        f.include("vm/core/Atom.h")
        if any(t.storage <= 3 for s in layout.structs for t in s.slots):
            f.include("vm/values/tables/AtomWriteBarrier.h")
        f.system("cstdint")
        for struct in layout.structs:
            f.add(struct_text(block, struct))
            f.add()
        holders = placeholder_classes(block)
        if holders:
            f.include("vm/objects/ClassClosure.h")
            if any(toplevel_field(cls) for cls in holders):
                f.include("vm/core/Toplevel.h")
            f.add("namespace placeholder {")
            f.add()
            for cls in holders:
                f.add(placeholder_text(cls, layout.level(cls, "class").struct))
                f.add()
            f.add("}  // namespace placeholder")
        return f.render()


def placeholder_classes(block):
    """The placeholder classes of the block, each with its generated class-object class."""
    return [cls for cls in block.classes if cls.placeholder]


# Class objects whose creator makes no prototype: Math's is never read.
_NO_PROTOTYPE = {"MathClass"}


# The toplevel's fields of the core classes the runtime uses most, by class-object class.
_TOPLEVEL_FIELDS = {"NumberClass": "numberClass", "IntClass": "intClass", "UIntClass": "uintClass",
                    "StringClass": "stringClass", "ArrayClass": "arrayClass", "VectorClass": "vectorClass",
                    "ObjectVectorClass": "vectorObjectClass", "IntVectorClass": "vectorIntClass",
                    "UIntVectorClass": "vectorUIntClass", "DoubleVectorClass": "vectorDoubleClass",
                    "BooleanClass": "booleanClass", "MethodClosureClass": "methodClosureClass"}


def toplevel_field(cls):
    """The toplevel's field a placeholder class object stores itself into, or None."""
    return _TOPLEVEL_FIELDS.get(cpp.placeholder_class_name(cls)) if cls.block.refs == [] else None


def constructor_body(cls):
    """A placeholder's creator duties: the plain prototype its class's initialiser fills, and
    its place in the toplevel's field of its class."""
    name = cpp.placeholder_class_name(cls)
    lines = ["    {"]
    if name not in _NO_PROTOTYPE:
        lines.append("        installPlainPrototype();")
    if field := toplevel_field(cls):
        lines.append(f"        toplevel()->{field} = this;")
    return lines + ["    }"]


def placeholder_text(cls, struct):
    name = cpp.placeholder_class_name(cls)
    lines = [f"// {cls.name}: its class object while the class's C++ owner is not built. It has",
             "// the record's size and its creator's duties; calling or constructing it raises",
             "// Error 1001 naming the class (NAME.classes.cpp).",
             f"class {name} final : public {cpp.VM}::ClassClosure {{",
             "public:",
             f"    explicit {name}({cpp.VM}::VTable* cvtable) : {cpp.VM}::ClassClosure(cvtable)",
             *constructor_body(cls),
             f"    {cpp.ATOM} call(int32_t argc, {cpp.ATOM}* argv) override;",
             f"    {cpp.ATOM} construct(int32_t argc, {cpp.ATOM}* argv) override;"]
    if struct is not None:
        lines += ["", f"    {struct.name} slots;"]
    lines.append("};")
    return "\n".join(lines)
