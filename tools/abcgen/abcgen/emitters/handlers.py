"""The native-method table of a block (NAME.natives.cpp) and its argument thunks
(NAME.thunks.cpp).

Every native method gets a handler: a generated free function that makes the
ordinary member call on the receiver (a virtual call where the C++ class
declares the member virtual), or calls the static function a `@handler` tag
names with the receiver first; the table records it with adjustment 0.  One
thunk serves every method of one signature (receiver and parameter forms,
defaults, rest, result): it reads a parameter's slot only when the count
reaches it, else its default, passes a Boolean as 0 or 1, appends the address
(null when none) and count of the extra arguments, and returns the undefined
Atom for a void handler (and for a handler declared `*` whose member returns
nothing).  A `@placeholder` method gets its own thunk that
raises "not implemented" with the method's name.
"""

from ..errors import LayoutFault
from ..model import ScriptModel
from . import cpp
from .cppfile import CppFile, block_file
from .cppvalues import Defaults, read_slot, result_statement

_PURPOSE_NATIVES = """The native-method table of the block, in ascending method index, and the handler
of each native method: a free function that makes the ordinary member call."""
_PURPOSE_THUNKS = """The argument thunks of the block's native methods: one per signature, reading
the 8-byte-slot area of vm/compiled/CompiledEntry.h and calling the handler
recorded in the method (nativeHandlerOf)."""

# The routine a placeholder's thunk raises Error 1001 "The method %1 is not implemented." through.
NOT_IMPLEMENTED = f"{cpp.VM}::aotNotImplemented"


def natives(block):
    return block.native_methods


def takes_rest(m):
    return m.rest or bool(m.abc_flags & 0x01)


def handler_parameters(m):
    """(type, name) pairs of a handler: receiver, declared parameters, the rest address and count."""
    parts = [(cpp.receiver_form(m), "self")]
    parts += [(cpp.native_form(m.block, p.type), n) for p, n in zip(m.params, cpp.param_names(m))]
    if takes_rest(m):
        parts += [(f"const {cpp.ATOM}*", "restAtoms"), ("uint32_t", "restCount")]
    return parts


def handler_prototype(m):
    return f"{cpp.result_form(m)} (*)({', '.join(t for t, _ in handler_parameters(m))})"


def handler_signature(m):
    params = ", ".join(f"{t} {n}" for t, n in handler_parameters(m))
    return f"{cpp.result_form(m)} handler{m.index}({params})"


def handler_call(m):
    """The call a handler makes."""
    parts = handler_parameters(m)
    args = ", ".join(n for _, n in parts[1:])
    if m.handler:
        return f"{cpp.VM}::{m.handler}({', '.join(n for _, n in parts)})"
    if isinstance(m.owner, ScriptModel) or m.role in ("iinit", "cinit"):
        raise LayoutFault(f"native {m.display()} has no receiver class to call a member of; name its "
                          f"function with @handler", m.where)
    side = "cls" if cpp.is_static(m) else "instance"
    # ScriptObject and ClassClosure are real receivers when the metadata names them (Object, Class).
    named = (m.owner.native() or {}).get(side) in ("ScriptObject", "ClassClosure")
    form = cpp.receiver_form(m)
    if form == cpp.ATOM or (form in (cpp.SCRIPT_OBJECT, cpp.CLASS_CLOSURE) and not named):
        raise LayoutFault(f"native {m.display()}: its class declares no native C++ class "
                          f"({side} of the native metadata)", m.where)
    return f"self->{cpp.member_name(m)}({args})"


def handler_function(m):
    lines = [f"// #{m.index} {cpp.method_text(m)}",
             handler_signature(m).replace(" handler", " generated::handler", 1), "{"]
    call = handler_call(m)
    result = cpp.result_form(m)
    if result == "void":
        lines.append(f"    {call};")
    elif result == cpp.ATOM:
        # Under a `*` declaration the member may return nothing: the result is then undefined.
        lines.append(f"    return {cpp.VM}::atomHandlerResult([&] {{ return {call}; }});")
    else:
        lines.append(f"    return {call};")
    lines.append("}")
    return "\n".join(lines)


class Thunks:
    """The thunks of a block: one per signature, numbered in order of first use."""

    def __init__(self, block):
        self.block = block
        self.defaults = Defaults(block)
        self.by_key = {}
        self.texts = []
        self.of_method = {}
        for m in natives(block):
            if m.placeholder:
                self.of_method[m.index] = f"placeholder{m.index}"
                self.texts.append(self._placeholder(m))
                continue
            key, body = self._body(m)
            name = self.by_key.get(key)
            if name is None:
                name = f"thunk{len(self.by_key)}"
                self.by_key[key] = name
                self.texts.append(self._render(m, name, body))
            self.of_method[m.index] = name

    def _body(self, m):
        forms = [t for t, _ in handler_parameters(m)]
        lines = []
        args = [read_slot(forms[0], "args[0]")]
        for i, (p, name) in enumerate(zip(m.params, cpp.param_names(m))):
            form = forms[i + 1]
            value = read_slot(form, f"args[{i + 1}]")
            if p.default is not None:
                value = f"argc > {i} ? {value} : {self.defaults.expression(m, p, form)}"
            lines.append(f"    {form} const {name} = {value};")
            args.append(name)
        n = len(m.params)
        if takes_rest(m):
            args += [f"{cpp.VM}::thunkRestAtoms(args, argc, {n})", f"{cpp.VM}::thunkRestCount(argc, {n})"]
        uses_argc = takes_rest(m) or any(p.default is not None for p in m.params)
        head = [f"    using Handler = {handler_prototype(m)};",
                f"    Handler const handler = reinterpret_cast<Handler>({cpp.VM}::nativeHandlerOf(env));"]
        if not uses_argc:
            head.append("    static_cast<void>(argc);")
        result = cpp.result_form(m)
        body = head + lines + ["    " + s for s in result_statement(result, f"handler({', '.join(args)})",
                                                                     result == "double")]
        return "\n".join(body), body

    def _render(self, m, name, body):
        result = "double" if cpp.result_form(m) == "double" else "uintptr_t"
        return "\n".join([f"// {handler_prototype(m)}",
                          f"{result} generated::{name}({cpp.ENV} env, int32_t argc, uint64_t* args)", "{"]
                         + body + ["}"])

    def _placeholder(self, m):
        result = "double" if cpp.result_form(m) == "double" else "uintptr_t"
        return "\n".join([f"// #{m.index} {cpp.method_text(m)}: its C++ owner is not built yet.",
                          f"{result} generated::placeholder{m.index}({cpp.ENV} env, int32_t argc, uint64_t* args)",
                          "{",
                          "    static_cast<void>(argc);",
                          "    static_cast<void>(args);",
                          f"    {NOT_IMPLEMENTED}(env, {cpp.cpp_string(cpp.method_text(m))});",
                          "}"])

    def signatures(self):
        """Declarations of the thunks, for the ids header."""
        out = []
        for m in natives(self.block):
            name = self.of_method[m.index]
            result = "double" if cpp.result_form(m) == "double" else "uintptr_t"
            decl = f"{result} {name}({cpp.ENV} env, int32_t argc, uint64_t* args);"
            if decl not in out:
                out.append(decl)
        return out


def block_thunks(block):
    cached = getattr(block, "_thunks", None)
    if cached is None:
        cached = Thunks(block)
        block._thunks = cached
    return cached


class NativesEmitter:
    name = "natives"
    binary = False
    suffix = "natives.cpp"

    @staticmethod
    def emit(block):
        thunks = block_thunks(block)
        f = CppFile(block, _PURPOSE_NATIVES)
        f.include(block_file(block, "ids.h"))
        f.include("vm/compiled/NativeMethodEntry.h")
        f.system("cstdint")
        rows = []
        for m in natives(block):
            if not m.placeholder:
                f.add(handler_function(m))
                f.add()
                handler = f"reinterpret_cast<{cpp.VM}::NativeHandler>(&generated::handler{m.index})"
            else:
                handler = "nullptr"
            thunk = f"&generated::{thunks.of_method[m.index]}"
            if cpp.result_form(m) == "double":
                # A NativeNumberThunk, stored as a NativeThunk by way of a plain code pointer.
                thunk = f"reinterpret_cast<{cpp.VM}::NativeHandler>({thunk})"
            thunk = f"reinterpret_cast<{cpp.VM}::NativeThunk>({thunk})"
            rows.append(f"    {{{handler}, 0, {thunk}, {m.index}}},  // {cpp.method_text(m)}")
        rows.append(f"    {{nullptr, 0, nullptr, {cpp.VM}::NativeMethodEntry::kEndMethodId}},")
        f.add("// The native methods in ascending method index, ended by kEndMethodId.")
        f.add(f"extern const {cpp.VM}::NativeMethodEntry kNativeMethods[];")
        f.add(f"const {cpp.VM}::NativeMethodEntry kNativeMethods[] = {{")
        f.add("\n".join(rows))
        f.add("};")
        return f.render()


class ThunksEmitter:
    name = "thunks"
    binary = False
    suffix = "thunks.cpp"

    @staticmethod
    def emit(block):
        thunks = block_thunks(block)
        f = CppFile(block, _PURPOSE_THUNKS)
        f.include(block_file(block, "ids.h"))
        f.include("vm/compiled/CompiledEntry.h")
        f.system("cstdint")
        for text in thunks.texts:
            f.add(text)
            f.add()
        thunks.defaults.includes(f)
        return f.render()
