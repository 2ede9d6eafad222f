"""The entry adapters of a block's compiled methods (NAME.entries.cpp).

One adapter per method with code: it has the shape of a native thunk
(environment, argument count, 8-byte slots; vm/compiled/CompiledEntry.h),
reads the receiver and each supplied parameter from its slot, fills omitted
optional parameters with their declared defaults, passes the rest triple when
the method takes one, calls the typed body and returns its result as one word,
or as a double for a method that returns Number.  The invoker has checked the
count, coerced the arguments and built the rest Array before.
"""

from . import cpp
from .cppfile import CppFile, block_file, split_by_package
from .cppvalues import Defaults, read_slot, result_statement

_PURPOSE = """The entry adapters of the block's compiled methods: one per method with code, in
method-index order, called by the compiled-method invoker with the 8-byte-slot
area of vm/compiled/CompiledEntry.h."""


def returns_number(m):
    return cpp.result_form(m) == "double"


def entry_signature(m):
    result = "double" if returns_number(m) else "uintptr_t"
    return f"{result} entry{m.index}(::tolvane::MethodEnv* env, int32_t argc, uint64_t* args)"


def body_call(m):
    """The qualified name of the body an adapter calls."""
    if m.role == "activation_init":
        return f"generated::{cpp.body_name(m)}"
    return f"{cpp.owner_scope(m)}::{cpp.body_name(m)}"


def adapter(m, defaults):
    lines = [f"// #{m.index} {cpp.method_text(m)}", f"{entry_signature(m).replace(' entry', ' generated::entry', 1)}", "{"]
    uses_argc = any(p.default is not None for p in m.params)
    if not uses_argc:
        lines.append("    static_cast<void>(argc);")
    args = [read_slot(cpp.receiver_form(m), "args[0]")]
    for i, (p, name) in enumerate(zip(m.params, cpp.param_names(m))):
        form = cpp.native_form(m.block, p.type)
        value = read_slot(form, f"args[{i + 1}]")
        if p.default is not None:
            value = f"argc > {i} ? {value} : {defaults.expression(m, p, form)}"
        lines.append(f"    {form} const {name} = {value};")
        args.append(name)
    if cpp.takes_rest_triple(m):
        n = len(m.params)
        args += [f"::tolvane::slotPointer<const ::tolvane::Atom>(args[{n + 1}])",
                 f"::tolvane::slotUint(args[{n + 2}])",
                 f"::tolvane::slotPointer<::tolvane::ArrayObject>(args[{n + 3}])"]
    args.append("env")
    call = f"{body_call(m)}({', '.join(args)})"
    lines += ["    " + s for s in result_statement(cpp.result_form(m), call, returns_number(m))]
    lines.append("}")
    return "\n".join(lines)


class EntriesEmitter:
    name = "entries"
    binary = False
    suffix = "entries.cpp"

    @staticmethod
    def emit(block):
        return EntriesEmitter.emit_parts(block, 1)[0]

    @staticmethod
    def emit_parts(block, count):
        """The adapters in `count` files, whole packages in each (split_by_package)."""
        defaults = Defaults(block)
        methods = [m for m in block.methods if cpp.has_code(m)]
        texts = [adapter(m, defaults) for m in methods]
        files = []
        for part in split_by_package(methods, texts, count):
            f = CppFile(block, _PURPOSE)
            f.include(block_file(block, "ids.h"))
            f.include("vm/compiled/CompiledEntry.h")
            f.system("cstdint")
            for _, text in part:
                f.add(text)
                f.add()
            defaults.includes(f)
            files.append(f.render())
        return files
