"""The native-class table of a block and its class creators (NAME.classes.cpp).

One record per native class in ascending class index, ended by
kEndClassIndex: sizes and slot offsets as `sizeof`/`offsetof` expressions of
the named classes and slot structures, the own-construct bit from the
metadata, and the creator.  A creator follows the class-creator pattern: the
size of the class-object class plus the slots beyond its native part, summed
in 64 bits and refused above the collector's object-size limit; memory that is
zero-filled, scanned, finalizable and reference-counted; the class object
constructed in place for its VTable; the class's own hook (`@classHook`,
hand-written) and a plain prototype (`@plainPrototype`).  A placeholder
class (`@placeholder`) gets the generated class-object class of NAME.slots.h,
whose call and construction raise Error 1001 naming the class.
"""

from . import cpp
from .cppfile import CppFile, block_file
from .ids import native_class_layouts, _record_fields
from .slots import placeholder_classes

_PURPOSE = """The native-class table of the block, in ascending class index, and the creator
of each native class object."""

GC = "::Krgc::GC"
FLAGS = f"{GC}::kZero | {GC}::kContainsPointers | {GC}::kFinalize | {GC}::kRCObject"


def creator(cls):
    name = cpp.class_object_pointer(cls)[:-1]
    lines = [f"// {cls.name}: a {name.lstrip(':').replace(f'{cpp.block_namespace(cls.block)}::', '')}",
             f"{cpp.CLASS_CLOSURE} generated::create{cls.index}({cpp.VM}::VTable* cvtable)", "{",
             f"    {cpp.VM}::Traits* const t = cvtable->traits;",
             "    // The native part and every slot the class declares beyond it.",
             f"    const uint64_t size = uint64_t{{sizeof({name})}} + (uint64_t{{t->instanceSize()}} - t->nativeSize());",
             "    if (size > UINT32_MAX)",
             "        ::Krgc::GCHeap::instance()->abortObjectTooLarge();",
             f"    void* const memory = t->core()->gc->alloc(static_cast<size_t>(size), {FLAGS});",
             f"    auto* const self = ::new (memory) {name}(cvtable);"]
    if cls.class_hook:
        lines.append(f"    {cpp.class_scope(cls)}::classHook(self);")
    if cls.plain_prototype:
        lines.append("    self->installPlainPrototype();")
    lines += ["    return self;", "}"]
    return "\n".join(lines)


def placeholder_members(cls):
    name = cpp.class_object_pointer(cls)[:-1].split("::", 4)[-1]
    what = cpp.cpp_string(cpp.class_text(cls))
    out = []
    for member in ("call", "construct"):
        out += [f"{cpp.ATOM} {name}::{member}(int32_t, {cpp.ATOM}*)", "{",
                f"    toplevel()->throwErrorArgs1({cpp.VM}::kNotImplementedError, core()->newStringFromUtf8CString({what}));",
                "}"]
        if member == "call":
            out.append("")
    return "\n".join(out)


class ClassesEmitter:
    name = "classes"
    binary = False
    suffix = "classes.cpp"

    @staticmethod
    def emit(block):
        f = CppFile(block, _PURPOSE)
        f.include(block_file(block, "ids.h"))
        f.include("vm/compiled/NativeClassEntry.h")
        f.include("vm/core/AvmCore.h")  # the creators allocate through the core's collector
        f.include("vm/gc/GC.h")
        f.include("vm/gc/GCHeap.h")
        f.include("vm/objects/ClassClosure.h")
        f.include("vm/objects/Traits.h")
        f.include("vm/objects/VTable.h")
        for system in ("cstdint", "new"):
            f.system(system)
        rows = []
        for cls, stat, inst, own in native_class_layouts(block):
            cs, co = _record_fields(stat)
            is_, io = _record_fields(inst)
            creator_name = f"&generated::create{cls.index}" if cs != "0" else "nullptr"
            if cs != "0":
                f.add(creator(cls))
                f.add()
            rows.append(f"    {{{creator_name}, {cls.index}, {cs}, {co}, {is_}, {io}, {own}}},  // {cls.name}")
        rows.append(f"    {{nullptr, {cpp.VM}::NativeClassEntry::kEndClassIndex, 0, 0, 0, 0, 0}},")
        for cls in placeholder_classes(block):
            f.include("vm/core/ErrorIds.h")
            f.include("vm/core/Toplevel.h")
            f.add(placeholder_members(cls))
            f.add()
        f.add("// The native classes in ascending class index, ended by kEndClassIndex.")
        f.add(f"extern const {cpp.VM}::NativeClassEntry kNativeClasses[];")
        f.add(f"const {cpp.VM}::NativeClassEntry kNativeClasses[] = {{")
        f.add("\n".join(rows))
        f.add("};")
        return f.render()
