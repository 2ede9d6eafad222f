"""The compiled-code descriptor of a block (NAME.descriptor.cpp).

The ABC bytes as a constant array and the `AotAbcInfo` that ties them to the
generated code: the digest (the SHA-1 of the bytes, as in the stub), one code
pointer per method index (the entry adapter, null for a method without code),
the zeroed writable tables the loader and the first environment fill, the
class hooks, the activation initialisers, one lazy-value record per use and
the null-ended multiname records with their pool indices.

The file declares the few functions it names itself (entry adapters and
interface functions, whose signatures need no class of the block) instead of
including NAME.ids.h: that header brings every native class's header, whose
parsing would cost a large block's descriptor nearly all of its compile time.
"""

from . import cpp
from .abc import block_bytes, block_digest, built_block
from .cppfile import CppFile
from .entries import entry_signature
from .uses import block_uses

_PURPOSE = """The compiled-code descriptor of the block: its ABC bytes and the tables of
vm/compiled/AotAbcInfo.h. The writable tables start zeroed."""

VM = cpp.VM
CODE = f"{VM}::AotMethodCode"
# Where the resolvers of lazy values are declared: the compiled-code support
# routines, needed only by blocks whose code uses lazy values.
LAZY_RESOLVERS = "vm/compiled/LazyValues.h"
_RESOLVERS = {"string": f"{VM}::resolveLazyString", "name": f"{VM}::resolveLazyName"}


def _byte_text(b):
    """One byte inside a string literal: printable ASCII as itself, the rest (and the quote,
    the backslash and the question mark) as a three-digit octal escape, which never takes
    in the digit after it."""
    if 0x20 <= b < 0x7f and b not in b'"\\?':
        return chr(b)
    return f"\\{b:03o}"


def byte_rows(data, per_row=32):
    """The bytes as adjacent string literals, `per_row` bytes a line: about a third of the
    text of integer literals (the block's bytes alone would pass a megabyte that way)."""
    return ['    "' + "".join(_byte_text(b) for b in data[i:i + per_row]) + '"'
            for i in range(0, len(data), per_row)]


def code_pointer(m):
    return f"reinterpret_cast<Code>(&generated::entry{m.index})"


def _array(f, decl, count, rows):
    """A table of `count` records, or nothing when it is empty (its field is then null)."""
    if count == 0:
        return False
    f.add(f"{decl}[{count}] = {{")
    f.add("\n".join(rows))
    f.add("};")
    return True


def _zeroed(f, decl, count):
    if count == 0:
        return False
    f.add(f"{decl}[{count}] = {{}};")
    return True


class DescriptorEmitter:
    name = "descriptor"
    binary = False
    suffix = "descriptor.cpp"

    @staticmethod
    def emit(block):
        data = block_bytes(block)
        builder = built_block(block)[1]
        uses = block_uses(block)
        methods = block.methods
        f = CppFile(block, _PURPOSE)
        f.include("vm/compiled/AotAbcInfo.h")
        if uses.multinames:
            f.include("vm/objects/Multiname.h")
        if uses.lazies:
            f.include(LAZY_RESOLVERS)
        f.system("cstdint")

        f.add("// Declared by NAME.ids.h too: the descriptor, and the generated functions it names.")
        f.add(f"extern const {VM}::AotAbcInfo kAbcInfo;")
        f.add("namespace generated {")
        for result, alias in (("uintptr_t", "EntryWord"), ("double", "EntryNumber")):
            names = [f"entry{m.index}" for m in methods if cpp.has_code(m) and entry_signature(m).startswith(result + " ")]
            if names:
                f.add(f"using {alias} = {result}(::tolvane::MethodEnv* env, int32_t argc, uint64_t* args);")
                f.add("\n".join(_declaration_rows(alias, names)))
        hooks = [f"interfaces{c.index}" for c in block.classes if _has_hook(block, c)]
        if hooks:
            f.add("using InterfaceFunction = int32_t(int32_t number);")
            f.add("\n".join(_declaration_rows("InterfaceFunction", hooks)))
        f.add("}  // namespace generated")
        f.add()
        f.add("namespace {")
        f.add()
        f.add(f"using Code = {CODE};")
        f.add()
        f.add(f"// The ABC bytes ({len(data)}), and the terminating zero of the literal.")
        f.add(f"const uint8_t kAbcBytes[{len(data) + 1}] =")
        f.add("\n".join(byte_rows(data)) + ";")
        f.add()
        f.add("// One entry per method index: the entry adapter, null for a native method.")
        _array(f, f"const {CODE} kMethodCode", len(methods),
               [f"    {code_pointer(m) if cpp.has_code(m) else 'nullptr'},  // #{m.index} {cpp.method_text(m)}"
                for m in methods])
        f.add()
        f.add("// Writable tables, filled at load time and by the first environment.")
        scripts = _zeroed(f, f"{VM}::Traits* scriptTraits", len(block.scripts))
        activations = _zeroed(f, f"{VM}::Traits* activationTraits", len(methods))
        f.add(f"{VM}::AbcEnv* abcEnvCell[1] = {{}};")
        f.add()
        hooks = _array(f, f"const {VM}::AotClassHook kClassHooks", len(block.classes),
                       [f"    {'&generated::interfaces' + str(c.index) if _has_hook(block, c) else 'nullptr'},"
                        f"  // {c.name}" for c in block.classes])
        f.add()
        inits = []
        if any(m.activation_init is None for m in methods):
            f.add(f"constexpr {VM}::AotActivationInit kNoInit = {{{VM}::AotActivationInit::kNoInitMethod, nullptr}};")
        for m in methods:
            init = m.activation_init
            if init is None:
                inits.append("    kNoInit,")
            else:
                inits.append(f"    {{{init.index}, {code_pointer(init)}}},  // #{m.index} {cpp.method_text(m)}")
        _array(f, f"const {VM}::AotActivationInit kActivationInits", len(methods), inits)
        f.add()
        lazy = _array(f, f"const {VM}::AotLazyValue kLazyValues", len(uses.lazies),
                      [f"    {{{m.index}, reinterpret_cast<{CODE}>(&{_RESOLVERS[u.kind]}), {index}}},"
                       f"  // {_use_text(u)}"
                       for (m, u), index in zip(uses.lazies, builder.lazy_indices)])
        if lazy:
            _zeroed(f, "uintptr_t* lazyCells", len(uses.lazies))
            _zeroed(f, "uintptr_t lazyStorage", len(uses.lazies))
            f.add()
        count = len(uses.multinames)
        if count:
            f.add(f"{VM}::Multiname multinameRecords[{count}];")
        f.add("// The multiname records, ended by null, and the pool index parsed into each.")
        f.add(f"{VM}::Multiname* const multinameCells[{count + 1}] = {{"
              + "".join(f"&multinameRecords[{k}], " for k in range(count)) + "nullptr};")
        if count:
            f.add(f"const uint32_t multinameIndices[{count}] = {{"
                  + ", ".join(map(str, builder.multiname_indices)) + "};")
        f.add()
        f.add("}  // namespace")
        f.add()
        digest = ", ".join(f"0x{b:02x}" for b in block_digest(data))
        fields = [
            f"{{{digest}}}",
            "kAbcBytes", f"{len(data)}",
            "nullptr",
            "kMethodCode" if methods else "nullptr", f"{len(methods)}",
            "scriptTraits" if scripts else "nullptr",
            "kClassHooks" if hooks else "nullptr", f"{len(block.classes)}",
            "activationTraits" if activations else "nullptr",
            "kActivationInits" if methods else "nullptr", f"{len(methods)}",
            "kLazyValues" if lazy else "nullptr", "lazyCells" if lazy else "nullptr",
            "lazyStorage" if lazy else "nullptr", f"{len(uses.lazies)}",
            "abcEnvCell",
            "multinameCells",
            "multinameIndices" if count else "nullptr",
        ]
        f.add(f"const {VM}::AotAbcInfo kAbcInfo = {{")
        f.add("\n".join(f"    {v}," for v in fields))
        f.add("};")
        return f.render()


def _declaration_rows(alias, names, per_row=12):
    """One declaration of many functions of one type: `alias name, name, ...;`, a dozen a line."""
    rows = [", ".join(names[i:i + per_row]) for i in range(0, len(names), per_row)]
    return [f"{alias} " + ",\n    ".join(rows) + ";"]


def _has_hook(block, cls):
    return not cls.interface and bool(block.interface_bindings(cls))


def _use_text(use):
    if use.kind == "string":
        return f"string {use.value!r}"
    return f"name {use.value.ns.uri + '.' if use.value.ns.uri else ''}{use.value.name}"
