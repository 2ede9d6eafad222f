"""The ids header of a block (NAME.ids.h): every index, id and offset the glue and the
hand-written bodies use, the layout facts the cross-check compares with the
machine, and the exact prototype of every body."""

from ..model import AS3_NAMESPACE_URI, ClassModel
from . import cpp
from .cppfile import CppFile, block_file
from .cpplayout import program_layout
from .uses import block_uses


def hook_declaration(cls):
    """The hand-written hook of a class's own initialisation (`@classHook`), or None."""
    if not cls.class_hook:
        return None
    return f"void classHook({cpp.class_object_pointer(cls)} self);"

_PURPOSE = """Indices, ids and byte offsets of the block, and the prototypes of its compiled
bodies: receiver and declared parameters in native form, the rest triple when the
method takes one, the method environment last. A body that nobody writes is a
link error. The layout facts at the end are what the machine's Traits must
agree with (the layout cross-check)."""

U32 = "inline constexpr uint32_t"


def key(t):
    """The constant name of a method trait: m, get_m or set_m."""
    return {"getter": "get_", "setter": "set_"}.get(t.kind, "") + cpp.ident(t.name.name).rstrip("_") \
        if t.kind in ("getter", "setter") else cpp.ident(t.name.name)


def _dedupe(pairs):
    """(name, value) pairs with names made unique in order (a second `x` becomes `x_2`)."""
    seen, out = {}, []
    for name, value in pairs:
        n = seen.get(name, 0) + 1
        seen[name] = n
        out.append((name if n == 1 else f"{name}_{n}", value))
    return out


def _constants(title, pairs, indent="    "):
    pairs = _dedupe(pairs)
    if not pairs:
        return []
    out = [f"namespace {title} {{"]
    out += [f"{U32} {n} = {v};" for n, v in pairs]
    out.append(f"}}  // namespace {title}")
    return [indent + line if line else line for line in out]


def class_methods(traits):
    return [t for t in traits.traits if t.is_method]


def class_slots(traits):
    return [t for t in traits.traits if t.is_slot]


def body_declaration(m, indent=""):
    name = cpp.body_name(m)
    text = f"{cpp.result_form(m)} {name}({cpp.body_parameters(m)});"
    if name.startswith(("prototype::", "nested::")):
        return None                     # declared inside the prototype or nested scope
    return indent + text


def scope_bodies(block, methods):
    """Declarations of the bodies of one scope: ordinary ones, then the prototype functions."""
    lines = []
    for m in methods:
        decl = body_declaration(m, "    ")
        if decl:
            lines.append(decl)
    for role, name_of in (("prototype", cpp.prototype_name), ("nested", lambda m: cpp.ident(m.name))):
        scoped = [m for m in methods if m.role == role]
        if scoped:
            lines.append(f"    namespace {role} {{")
            for m in scoped:
                lines.append(f"    {cpp.result_form(m)} {name_of(m)}({cpp.body_parameters(m)});")
            lines.append(f"    }}  // namespace {role}")
    return lines


def bodies_of(block, owner):
    """Methods whose bodies live in the scope of a class or script (hand-written and generated)."""
    out = []
    for m in block.methods:
        if not m.compiled or m.role == "activation_init":
            continue
        o = m.owner
        if o is owner:
            out.append(m)
    return out


def _uses_lines(block, methods):
    uses = block_uses(block)
    lazy, names = [], []
    for m in methods:
        base = cpp.body_name(m).replace("::", "_")
        k_lazy = k_name = 0
        for use, uid in uses.method(m).declared:
            if use.kind == "multiname":
                names.append((f"{base}_{k_name}", uid))
                k_name += 1
            else:
                lazy.append((f"{base}_{k_lazy}", uid))
                k_lazy += 1
    return _constants("lazy", lazy) + _constants("multiname", names)


def layout_facts(block):
    """The facts table: per class, slot offsets, method dispatch ids, total sizes."""
    layout = program_layout(block)
    out = ["// ---- Layout facts, for the cross-check with the machine's Traits", "namespace facts {",
           "struct Slot { const char* name; uint32_t id; uint32_t offset; uint8_t storage; };",
           "// disp: the declared disp id, from 1 (entry disp - 1 of the machine's method table).",
           "struct Method { const char* name; uint32_t disp; uint32_t method; };",
           "struct Side {",
           "    const Slot* slots;",
           "    uint32_t slotCount;",
           "    uint32_t slotTotal;",
           "    const Method* methods;",
           "    uint32_t methodCount;",
           "    uint32_t methodTotal;",
           "    uint32_t size;",
           "};",
           "struct Class { const char* name; uint32_t index; Side instance; Side statics; };", ""]
    rows = []
    for cls in block.classes:
        if cls.interface:
            continue
        scope = cpp.class_scope(cls)
        sides = []
        for side, traits in (("instance", cls.instance), ("statics", cls.statics)):
            lv = layout.level(cls, "instance" if side == "instance" else "class")
            slots = class_slots(traits)
            methods = class_methods(traits)
            sname, mname = f"{scope}_{side}Slots", f"{scope}_{side}Methods"
            if slots:
                out.append(f"inline constexpr Slot {sname}[] = {{")
                for t in slots:
                    out.append(f"    {{{cpp.cpp_string(str(t.name))}, {t.slot_id}, {lv.offsets[id(t)]}, {t.storage}}},")
                out.append("};")
            if methods:
                out.append(f"inline constexpr Method {mname}[] = {{")
                for t in methods:
                    out.append(f"    {{{cpp.cpp_string(t.kind + ' ' + str(t.name))}, {t.disp_id}, {t.method.index}}},")
                out.append("};")
            sides.append(f"{{{sname if slots else 'nullptr'}, {len(slots)}, {traits.slot_count}, "
                         f"{mname if methods else 'nullptr'}, {len(methods)}, {traits.method_count}, "
                         f"{lv.instance_size.text()}}}")
        rows.append(f"    {{{cpp.cpp_string(str(cls.name))}, {cls.index}, {sides[0]}, {sides[1]}}},")
    out.append(f"inline constexpr Class kClasses[] = {{" if rows else "inline constexpr const Class* kClasses = nullptr;")
    if rows:
        out += rows + ["};"]
    out.append(f"{U32} kClassCount = {len(rows)};")
    out.append("}  // namespace facts")
    return out


def native_class_layouts(block):
    """The size and offset fields of the native-class records, in class-index order."""
    layout = program_layout(block)
    rows = []
    for cls in block.native_classes:
        inst, stat = layout.level(cls, "instance"), layout.level(cls, "class")
        own = 1 if (cls.native().get("customconstruct") == "true") else 0
        rows.append((cls, stat, inst, own))
    return rows


def _record_fields(lv):
    if lv.record_size is None:
        return "0", "0"
    return lv.record_size.text(), lv.record_offset.text()


def native_records(block):
    out = ["// ---- The native-class records' sizes and slot offsets, in class-index order",
           "struct NativeClassLayout {",
           "    int32_t classIndex;",
           "    uint32_t classSize;",
           "    uint32_t classSlotsOffset;",
           "    uint32_t instanceSize;",
           "    uint32_t instanceSlotsOffset;",
           "    uint8_t ownConstruct;",
           "};"]
    rows = native_class_layouts(block)
    out.append(f"inline constexpr std::array<NativeClassLayout, {len(rows)}> kNativeClassLayouts{{{{")
    for cls, stat, inst, own in rows:
        cs, co = _record_fields(stat)
        is_, io = _record_fields(inst)
        out.append(f"    {{{cls.index}, {cs}, {co}, {is_}, {io}, {own}}},  // {cls.name}")
    out.append("}};")
    natives = [m.index for m in block.native_methods]
    out.append(f"// The native methods, in method-index order.")
    out.append(f"inline constexpr std::array<int32_t, {len(natives)}> kNativeMethodIds{{{{"
               + ", ".join(map(str, natives)) + "}};")
    return out


def generated_declarations(block):
    """Functions of the generated files that other generated files refer to."""
    from .entries import entry_signature
    from .handlers import block_thunks, handler_signature
    out = ["// ---- Generated functions (entry adapters, native handlers and thunks, interface functions)",
           "namespace generated {"]
    for m in block.methods:
        if cpp.has_code(m):
            out.append(entry_signature(m) + ";")
    for m in block.methods:
        if m.role == "activation_init":
            out.append(f"{cpp.result_form(m)} {cpp.body_name(m)}({cpp.body_parameters(m)});")
    for m in block.methods:
        if m.native and not m.placeholder:
            out.append(handler_signature(m) + ";")
    out += block_thunks(block).signatures()
    for cls in block.classes:
        if block.interface_bindings(cls) and not cls.interface:
            out.append(f"int32_t interfaces{cls.index}(int32_t number);")
    for cls, stat, _, _ in native_class_layouts(block):
        if stat.record_size is not None:
            out.append(f"{cpp.CLASS_CLOSURE} create{cls.index}(::tolvane::VTable* cvtable);")
    out.append("}  // namespace generated")
    out.append("// The native-method table (NAME.natives.cpp).")
    out.append("extern const ::tolvane::NativeMethodEntry kNativeMethods[];")
    out.append("// The native-class table (NAME.classes.cpp).")
    out.append("extern const ::tolvane::NativeClassEntry kNativeClasses[];")
    return out


def _scope_end(block, owner, scope):
    """The end of a class or script scope: its use ids, its body prototypes, the closing line."""
    methods = bodies_of(block, owner)
    out = [line[4:] if line.startswith("    ") else line for line in _uses_lines(block, methods)]
    decls = scope_bodies(block, methods)
    if decls:
        out.append("// The compiled bodies.")
        out += [line[4:] if line.startswith("    ") else line for line in decls]
    hook = hook_declaration(owner) if isinstance(owner, ClassModel) else None
    if hook:
        out += ["// The class's own initialisation, called by its creator.", hook]
    out.append(f"}}  // namespace {scope}")
    return out


class IdsEmitter:
    name = "ids"
    binary = False
    suffix = "ids.h"

    @staticmethod
    def emit(block):
        layout = program_layout(block)
        uses = block_uses(block)
        cpp.check_unique_bodies(block, [m for m in block.methods if m.compiled and m.role != "activation_init"])
        f = CppFile(block, _PURPOSE, header=True)
        f.include("vm/compiled/AotAbcInfo.h")
        f.include("vm/compiled/NativeClassEntry.h")
        f.include("vm/compiled/NativeMethodEntry.h")
        f.include("vm/core/Atom.h")
        f.include("vm/objects/ObjectLayout.h")
        for ref in block.refs:
            f.include(block_file(ref, "ids.h"))
        for path in block.includes:
            f.include(path)
        f.include(block_file(block, "slots.h"))
        for name in ("array", "cstddef", "cstdint"):
            f.system(name)

        f.add("// The block's compiled-code descriptor (NAME.descriptor.cpp) and its counts.")
        f.add("extern const ::tolvane::AotAbcInfo kAbcInfo;")
        f.add(f"{U32} kMethodCount = {len(block.methods)};")
        f.add(f"{U32} kClassCount = {len(block.classes)};")
        f.add(f"{U32} kScriptCount = {len(block.scripts)};")
        f.add(f"{U32} kLazyCount = {len(uses.lazies)};")
        f.add(f"{U32} kMultinameCount = {len(uses.multinames)};")
        pinned = sorted((cls.pin if cls.pin is not None else cls.deferred_pin, cls.index)
                        for cls in block.classes
                        if cls.pin is not None or getattr(cls, "deferred_pin", None) is not None)
        f.add("// The classes with a pinned class id, by ascending id, and the index each has in")
        f.add("// this block (the same number once the block is complete).")
        f.add(f"{U32} kPinnedClassCount = {len(pinned)};")
        if pinned:
            f.add("inline constexpr uint32_t kPinnedClassIds[] = {" + ", ".join(str(p) for p, _ in pinned) + "};")
            f.add("inline constexpr uint32_t kPinnedClassIndices[] = {" + ", ".join(str(i) for _, i in pinned) + "};")
        f.add("// The URI of the builtin AS3 namespace, the same in every block.")
        f.add(f"inline constexpr char kAS3NamespaceUri[] = {cpp.cpp_string(AS3_NAMESPACE_URI)};")
        f.add()
        if layout.asserts:
            f.add("// What the slot offsets below assume of the native classes (64-bit words).")
            f.add('static_assert(sizeof(void*) == 8 && alignof(double) == 8, "the layout is that of a 64-bit host");')
            f.add('static_assert(::tolvane::ObjectLayout::kDynamicTableSize == 16, "the dynamic table is two words");')
            for text in layout.asserts:
                f.add(text)
            f.add()
        for cls in block.classes:
            f.add("\n".join(IdsEmitter._class(block, layout, cls)))
            f.add()
        for script in block.scripts:
            f.add("\n".join(IdsEmitter._script(block, script)))
            f.add()
        f.add("\n".join(generated_declarations(block)))
        f.add()
        f.add("\n".join(native_records(block)))
        f.add()
        f.add("\n".join(layout_facts(block)))
        return f.render()

    @staticmethod
    def _class(block, layout, cls):
        scope = cpp.class_scope(cls)
        kind = "interface" if cls.interface else "class"
        out = [f"// ---- {kind} {cls.name}", f"namespace {scope} {{",
               f"{U32} kClassIndex = {cls.index};"]
        if cls.interface:
            numbers = [(key(t), t.interface_number) for t in cls.instance.traits if t.is_method]
            out.append(f"{U32} kIinit = {cls.iinit.index};")
            out.append(f"{U32} kCinit = {cls.cinit.index};")
            out += [line[4:] for line in _constants("method", [(key(t), t.method.index)
                                                              for t in class_methods(cls.instance)])]
            out += [line[4:] for line in _constants("inum", numbers)]
            return out + _scope_end(block, cls, scope)
        out.append(f"{U32} kIinit = {cls.iinit.index};")
        out.append(f"{U32} kCinit = {cls.cinit.index};")
        inst, stat = layout.level(cls, "instance"), layout.level(cls, "class")
        block_lines = []
        block_lines += _constants("method", [(key(t), t.method.index) for t in class_methods(cls.instance)])
        block_lines += _constants("disp", [(key(t), t.disp_id) for t in class_methods(cls.instance)])
        block_lines += _constants("staticMethod", [(key(t), t.method.index) for t in class_methods(cls.statics)])
        block_lines += _constants("staticDisp", [(key(t), t.disp_id) for t in class_methods(cls.statics)])
        block_lines += _constants("prototypeMethod", [(cpp.prototype_name(m), m.index) for m in cls.prototypes])
        block_lines += _constants("nestedMethod", [(cpp.ident(m.name), m.index) for m in cls.nested])
        block_lines += _constants("slot", [(cpp.ident(t.name.name), t.slot_id) for t in class_slots(cls.instance)])
        block_lines += _constants("offset", [(cpp.ident(t.name.name), inst.offsets[id(t)])
                                             for t in class_slots(cls.instance)])
        block_lines += _constants("staticSlot", [(cpp.ident(t.name.name), t.slot_id)
                                                 for t in class_slots(cls.statics)])
        block_lines += _constants("staticOffset", [(cpp.ident(t.name.name), stat.offsets[id(t)])
                                                   for t in class_slots(cls.statics)])
        out += [line[4:] if line.startswith("    ") else line for line in block_lines]
        out.append(f"// The total sizes of an instance and of the class object.")
        out.append(f"{U32} kInstanceSize = {inst.instance_size.text()};")
        out.append(f"{U32} kClassSize = {stat.instance_size.text()};")
        return out + _scope_end(block, cls, scope)

    @staticmethod
    def _script(block, script):
        scope = cpp.script_scope(script)
        out = [f"// ---- script #{script.index}", f"namespace {scope} {{",
               f"{U32} kScriptIndex = {script.index};",
               f"{U32} kInit = {script.init.index};"]
        slots = [(cpp.ident(t.name.name), t.slot_id) for t in script.traits.traits if t.is_slot]
        out += [line[4:] for line in _constants("slot", slots)]
        functions = [(cpp.ident(t.name.name), t.method.index) for t in script.traits.traits
                     if t.kind == "function" or t.is_method]
        out += [line[4:] for line in _constants("method", functions)]
        return out + _scope_end(block, script, scope)
