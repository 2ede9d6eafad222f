"""The bodies the generator writes itself (NAME.patterns.cpp).

Methods whose body follows a fixed pattern are written here instead of by
hand (everything else is hand-written):

- the activation initialisers, which the generator appends to every method
  that asks for one (`@activation(init)`): each slot of the activation gets
  its initial value, the declared one or the type's default (undefined for an
  untyped slot, NaN for a Number);
- class initialisers tagged `@cinit(constants)`: the class's static
  constants get their declared values, in declared order;
- class initialisers tagged `@cinit(prototype)`: the constants, then one
  closure per prototype function over the class object, written into the
  prototype (late-bound, public name) under each of its names, then Object's
  `_dontEnumPrototype` on the prototype;
- script initialisers tagged `@init(classes)`: each class of the script is
  created, in the order of the script's slots, with aotNewClass (interfaces without base), its base and the class
  objects of its scope read back from the slots of the globals that define
  them, and stored into the global with setPropertyChecked (the scope's
  types: the script's Traits, and the class cell of each base the block's
  generated script initialisers create); then the script's constants get
  their declared values, in declared order;
- the compiled methods of a `@placeholder` class, whose owner is not built
  yet: each raises Error 1001 "The method %1 is not implemented." naming the
  method (its class initialiser stores the class's constants instead);
- constructors tagged `@storeSlots`: the base class's constructor runs first,
  called directly with the parameters that have no slot of their own (its
  further parameters get their defaults), then each parameter named after a
  slot the class declares is stored into it, in parameter order;
- constructors tagged `@frameScripts` (timeline classes): the class's slots get
  their initial values, the base class's constructor runs with no arguments,
  each frame method `frame<N>` is read as a property of the new instance (the
  bound method, from the method's closure cache) and one `addFrameScript`
  call, through the receiver's own method table, registers the pairs
  (N - 1, method) in ascending N.

Values are stored through the machine's slot store, which coerces them to the
slot's type and applies the collector's barriers.  Like every compiled method, a generated body links its
method frame on entry and tests its typed receiver for null.  A slot whose initial value is all zero bits (0, false,
null pointers) keeps what the zeroed object already holds.
"""

import math

from ..errors import LayoutFault
from ..framescripts import frame_methods, registration_trait
from ..model import STORAGE_ATOM, STORAGE_BOOLEAN, STORAGE_INT, STORAGE_NAMESPACE, STORAGE_NUMBER, \
    STORAGE_OBJECT, STORAGE_STRING, STORAGE_UINT
from . import cpp
from .cppfile import CppFile, block_file, split_by_package
from .cppvalues import Defaults, double_literal
from .uses import block_uses

_PURPOSE = """The bodies the generator writes from their pattern: the activation
initialisers, which give the slots of a method's activation their initial
values, class initialisers that store the class's constants, and constructors
that run their base constructor and store their parameters into slots."""

_INTEGERS = (-(1 << 28), 1 << 28)


class _Values:
    """Atom expressions of initial slot values, and what they need of the file."""

    def __init__(self, block):
        from .abc import built_block
        self.pools = built_block(block)[1].pools
        self.needs_pool = self.needs_limits = False

    def _number(self, d):
        """An integer Atom where the value is one, else a double boxed by the core."""
        if math.isfinite(d) and d == int(d) and _INTEGERS[0] <= d < _INTEGERS[1] \
                and not (d == 0 and math.copysign(1, d) < 0):
            return f"{cpp.VM}::integerToAtom({int(d)})"
        if not math.isfinite(d):
            self.needs_limits = True
        return f"core->doubleToAtom({double_literal(d)})"

    def atom(self, trait):
        """The Atom to store in a slot, or None when the zeroed slot already holds its value."""
        v, storage = trait.value, trait.storage
        kind = v.kind if v is not None else None
        if storage in (STORAGE_INT, STORAGE_UINT):
            value = int(v.value) if kind in ("int", "uint", "double") else 0
            if not value:
                return None
            if _INTEGERS[0] <= value < _INTEGERS[1]:
                return f"{cpp.VM}::integerToAtom({value})"
            return f"core->intToAtom({value})" if storage == STORAGE_INT else f"core->uintToAtom({value}u)"
        if storage == STORAGE_BOOLEAN:
            return f"{cpp.VM}::kTrueAtom" if kind == "true" else None
        if storage == STORAGE_NUMBER:
            d = float(v.value) if kind in ("int", "uint", "double") else math.nan
            if d == 0 and math.copysign(1, d) > 0:
                return None
            return self._number(d)
        if storage == STORAGE_STRING:
            if kind != "utf8":
                return None
            self.needs_pool = True
            return f"pool->getString({self.pools.string(v.value)})->toAtom()"
        if storage == STORAGE_NAMESPACE:
            if kind != "namespace":
                return None
            self.needs_pool = True
            return f"pool->namespaceAt({self.pools.namespace(v.value)})->toAtom()"
        if storage == STORAGE_OBJECT:
            if kind in (None, "null", "undefined"):
                return None
            raise LayoutFault(f"slot {trait.name}: an object-typed slot starts as null", trait.where)
        assert storage == STORAGE_ATOM
        if kind is None or kind == "undefined":
            return f"{cpp.VM}::kNullObjectAtom" if trait.type.special is None else f"{cpp.VM}::kUndefinedAtom"
        if kind == "null":
            return f"{cpp.VM}::kNullObjectAtom"
        if kind in ("true", "false"):
            return f"{cpp.VM}::k{kind.capitalize()}Atom"
        if kind in ("int", "uint", "double"):
            return self._number(float(v.value))
        if kind == "utf8":
            self.needs_pool = True
            return f"pool->getString({self.pools.string(v.value)})->toAtom()"
        if kind == "namespace":
            self.needs_pool = True
            return f"pool->namespaceAt({self.pools.namespace(v.value)})->toAtom()"
        raise LayoutFault(f"slot {trait.name}: no initial value of kind {kind}", trait.where)


def frame_prologue():
    """Entry of a generated body: the core from the environment, the method's frame
    linked for the body's lifetime, then the test of the typed receiver."""
    return [f"    {cpp.VM}::PoolObject* const pool = env->method()->pool();",
            f"    {cpp.VM}::AvmCore* const core = pool->core();",
            f"    {cpp.VM}::MethodFrameGuard frame(core, env);",
            "    if (!self)",
            f"        {cpp.VM}::throwNullReceiverError(env->toplevel());"]


def slot_store_body(m, what, slots, values):
    """A body that stores initial values into slots of its receiver, then returns undefined."""
    lines = [f"// #{m.index} {cpp.method_text(m)}: {what}.",
             f"{cpp.result_form(m)} {body_definition_name(m)}({cpp.body_parameters(m)})", "{"]
    lines += frame_prologue()
    for t in slots:
        atom = values.atom(t)
        if atom is not None:
            lines.append(f"    self->storeSlotFromAtom({t.slot_id - 1}, {atom});  // {cpp.ident(t.name.name)}")
    lines += [f"    return {cpp.VM}::kUndefinedAtom;", "}"]
    return "\n".join(lines)


def body_definition_name(m):
    if m.role == "activation_init":
        return f"generated::{cpp.body_name(m)}"
    return f"{cpp.owner_scope(m)}::{cpp.body_name(m)}"


def activation_initialiser(m, values):
    owner = m.owner
    slots = sorted((t for t in owner.activation.traits if t.is_slot), key=lambda t: t.slot_id)
    return slot_store_body(m, f"the initial values of the slots of the activation of #{owner.index}", slots, values)


def constant_stores(m, values):
    """`@cinit(constants)`: the class's static constants, in declared order."""
    return slot_store_body(m, "the class's constants, in declared order", class_constants(m), values)


def class_constants(m):
    return [t for t in m.owner.statics.traits if t.kind == "const"]


def dont_enum_method(block):
    """Object's `_dontEnumPrototype` in the program (the core block's), or None."""
    for b in [block] + list(block.refs):
        for cls in b.classes:
            if cls.name.name == "Object" and cls.name.ns.kind == "package" and not cls.name.ns.uri:
                for m in b.methods:
                    if m.owner is cls and m.name == "_dontEnumPrototype" and cpp.is_static(m):
                        return m
    return None


def prototype_installation(m, values, names):
    """`@cinit(prototype)`: the constants, then each prototype function of the class as one
    closure over the class object written into the prototype under each of its names
    (late-bound, public name), then Object's `_dontEnumPrototype` on the prototype."""
    cls = m.owner
    dont_enum = dont_enum_method(m.block)
    if dont_enum is None:
        raise LayoutFault(f"@cinit(prototype) of {cls.name}: the program has no Object._dontEnumPrototype", m.where)
    body = slot_store_body(m, "the class's constants, its prototype functions and their marking", class_constants(m),
                           values).split("\n")
    tail = body[-2:]                  # return undefined; }
    lines = body[:-2]
    lines.append("    ::tolvane::Toplevel* const toplevel = env->toplevel();")
    if cls.prototypes:
        lines += ["    // One closure per function, over the class object, under each of its names.",
                  "    ::tolvane::Namespace* const publicNamespace = core->publicNamespaceForCurrentApi();",
                  f"    ::tolvane::Traits** const scopeTypes[] = {{{scope_type(class_cell(cls, m.block))}}};",
                  "    const ::tolvane::Atom scopeValues[] = {self->toAtom()};"]
    for f in cls.prototypes:
        lines.append(f"    {{  // #{f.index} {cpp.method_text(f)}")
        lines.append(f"        ::tolvane::FunctionObject* const function = ::tolvane::aotNewFunction(env, "
                     f"&functionCell{f.index}, scopeTypes, 1, 0, scopeValues, {f.index});")
        for n in f.prototype_names:
            lines.append(f"        const ::tolvane::Multiname name{cpp.ident(n)}(publicNamespace, "
                         f"pool->getString({names.string(n)}));")
            lines.append(f"        ::tolvane::aotSetPropertyOfAtomToAtom(toplevel, &name{cpp.ident(n)}, "
                         f"self->get_prototype(), function->toAtom());")
        lines.append("    }")
    receiver = cpp.receiver_form(dont_enum)
    object_class = "toplevel->objectClass" if receiver == cpp.CLASS_CLOSURE else \
        f"static_cast<{receiver}>(toplevel->objectClass.value())"
    info = f"::{cpp.block_namespace(dont_enum.block)}::kAbcInfo"
    lines += ["    // Every name of the prototype made not enumerable.",
              "    const ::tolvane::Atom prototype = self->get_prototype();",
              f"    {cpp.qualified_scope(dont_enum)}::_dontEnumPrototype({object_class}, "
              f"prototype == ::tolvane::kUndefinedAtom ? ::tolvane::kNullObjectAtom : prototype, "
              f"(*{info}.abcEnvCell)->methodForDirectCall("
              f"{cpp.qualified_scope(dont_enum)}::staticMethod::_dontEnumPrototype));"]
    text = "\n".join(lines + tail)
    cells = "\n".join(f"// The cell of prototype function #{f.index}.\n::tolvane::Traits* functionCell{f.index};"
                      for f in cls.prototypes)
    own_cell = class_cell(cls, m.block)
    if cls.prototypes and own_cell:
        cells += f"\n// The class's own cell, defined with its script's initialiser.\nextern ::tolvane::Traits* {own_cell};"
    return (cells + "\n\n" if cells else "") + text


# The Atom of a parameter by its native form, for the slot store ({n}: the parameter).
_BOXING = {
    "int32_t": "core->intToAtom({n})",
    "uint32_t": "core->uintToAtom({n})",
    "bool": "{n} ? ::tolvane::kTrueAtom : ::tolvane::kFalseAtom",
    "double": "core->doubleToAtom({n})",
    cpp.ATOM: "{n}",
    cpp.STRING: "{n} ? {n}->toAtom() : ::tolvane::kNullStringAtom",
    cpp.NAMESPACE: "{n} ? {n}->toAtom() : ::tolvane::kNullNamespaceAtom",
}
_BOX_OBJECT = "{n} ? {n}->toAtom() : ::tolvane::kNullObjectAtom"


def boxed(form, name):
    return _BOXING.get(form, _BOX_OBJECT).format(n=name)


def base_constructor_call(m, passed, defaults):
    """The direct call of the base class's constructor with the parameters that have no
    slot of their own, in order; the base's further parameters get their defaults."""
    cls = m.owner
    base = cls.base.iinit
    what = f"@storeSlots on the constructor of {cls.name}"
    if len(passed) > len(base.params):
        raise LayoutFault(f"{what}: {len(passed)} parameters without a slot, but the constructor of "
                          f"{cls.base.name} takes {len(base.params)}", m.where)
    args = ["self->toAtom()" if cpp.receiver_form(base) == cpp.ATOM else "self"]
    for (p, name), q in zip(passed, base.params):
        if cpp.native_form(m.block, p.type) != cpp.native_form(base.block, q.type):
            raise LayoutFault(f"{what}: parameter {p.name} does not have the type of {cls.base.name}'s "
                              f"parameter {q.name}", m.where)
        args.append(name)
    for q in base.params[len(passed):]:
        if q.default is None:
            raise LayoutFault(f"{what}: {cls.base.name}'s parameter {q.name} has no default", m.where)
        value = defaults.expression(base, q, cpp.native_form(base.block, q.type))
        if "env->" in value and base.block is not m.block:
            raise LayoutFault(f"{what}: the default of {cls.base.name}'s parameter {q.name} is in another "
                              f"block's pool", m.where)
        args.append(value)
    if cpp.takes_rest_triple(base):
        args += ["nullptr", "0", "nullptr"]
    info = f"::{cpp.block_namespace(base.block)}::kAbcInfo"
    args.append(f"(*{info}.abcEnvCell)->methodForDirectCall({cpp.qualified_scope(base)}::kIinit)")
    return f"    {cpp.qualified_scope(base)}::iinit({', '.join(args)});"


def slot_storing_constructor(m, defaults):
    """`@storeSlots`: the base constructor, then each parameter named after a slot the class
    declares stored into it, in parameter order."""
    cls = m.owner
    own = {t.name.name: t for t in cls.instance.traits if t.is_slot}
    lines = [f"// #{m.index} {cpp.method_text(m)}: the base constructor, then the parameters stored "
             f"into the slots of their names.",
             f"{cpp.result_form(m)} {body_definition_name(m)}({cpp.body_parameters(m)})", "{"]
    lines += frame_prologue()
    named = list(zip(m.params, cpp.param_names(m)))
    passed = [(p, n) for p, n in named if p.name not in own]
    if cls.base is not None:
        lines.append(base_constructor_call(m, passed, defaults))
    elif passed:
        raise LayoutFault(f"@storeSlots on the constructor of {cls.name}: parameters without a slot "
                          f"and no base class", m.where)
    for p, name in named:
        t = own.get(p.name)
        if t is not None:
            form = cpp.native_form(m.block, p.type)
            lines.append(f"    self->storeSlotFromAtom({t.slot_id - 1}, {boxed(form, name)});  // {name}")
    lines += [f"    return {cpp.VM}::kUndefinedAtom;", "}"]
    return "\n".join(lines)


def frame_scripts_constructor(m, values, defaults):
    """`@frameScripts`: the slots' initial values, the base constructor with no arguments, then
    one addFrameScript call with (frame index from 0, bound frame method) pairs in ascending
    frame order, entered through the receiver's own method table (an override is honoured)."""
    cls = m.owner
    frames = frame_methods(cls)
    registration = registration_trait(cls)
    ids = block_uses(m.block).method(m).generated
    first = ids[0]
    if ids != list(range(first, first + len(frames))):
        raise LayoutFault(f"@frameScripts on the constructor of {cls.name}: its name records are not "
                          f"consecutive", m.where)
    for n, t in frames:
        if n - 1 >= _INTEGERS[1]:
            raise LayoutFault(f"frame method {t.name.name}: frame index {n - 1} is no integer atom", t.where)
    count = len(frames)
    listed = ", ".join(str(n) for n, _ in frames[:6]) + (" ..." if count > 6 else "")
    scripts = f"the scripts of frames {listed}" if count > 1 else f"the script of frame {listed}"
    lines = [f"// #{m.index} {cpp.method_text(m)}: the slots' initial values, the base constructor, then "
             f"{scripts} registered by one addFrameScript call.",
             f"{cpp.result_form(m)} {body_definition_name(m)}({cpp.body_parameters(m)})", "{"]
    lines += frame_prologue()
    for t in (t for t in cls.instance.traits if t.is_slot):
        atom = values.atom(t)
        if atom is not None:
            lines.append(f"    self->storeSlotFromAtom({t.slot_id - 1}, {atom});  // {cpp.ident(t.name.name)}")
    lines.append(base_constructor_call(m, [], defaults))
    indices = ", ".join(str(n - 1) for n, _ in frames)
    info = f"::{cpp.block_namespace(m.block)}::kAbcInfo"
    owner = registration.holder.owner
    lines += [f"    // The frame indices from 0, each followed by its frame method bound to the new instance,",
              f"    // read as a property of it (the method's closure cache gives the bound closure).",
              f"    static constexpr int32_t kFrameIndices[{count}] = {{{indices}}};",
              f"    {cpp.VM}::Multiname* const* const names = &{info}.multinameCells[{first}];",
              f"    {cpp.VM}::Toplevel* const toplevel = env->toplevel();",
              f"    uint64_t args[{1 + 2 * count}];",
              f"    args[0] = {cpp.VM}::pointerSlot(self);",
              f"    for (uint32_t i = 0; i < {count}; ++i) {{",
              f"        args[1 + 2 * i] = {cpp.VM}::integerToAtom(kFrameIndices[i]);",
              f"        args[2 + 2 * i] = {cpp.VM}::aotGetPropertyOfAtom(toplevel, names[i], self->toAtom());",
              "    }",
              f"    // {owner.name}.{registration.name.name}(...rest), dispatch id {registration.disp_id} of the "
              f"receiver's own method table.",
              f"    {cpp.VM}::MethodEnv* const callee = self->vtable->methodEnv({registration.disp_id} - 1);",
              f"    reinterpret_cast<{cpp.VM}::AotEntry>(callee->implEntry)(callee, {2 * count}, args);",
              f"    return {cpp.VM}::kUndefinedAtom;", "}"]
    return "\n".join(lines)


def class_cell(c, block):
    """The cell this file defines for the Traits of class `c`'s class object (classes of the
    block that a generated script initialiser creates), or None."""
    script = c.script
    if c.block is not block or script is None or script.init is None or script.init.pattern != "classes":
        return None
    return f"classCell{c.index}"


def scope_type(cell):
    """A scope type of a generated body: the address of a Traits cell, or null for a type
    the file has no cell of (the scope's value then gives it)."""
    return f"&{cell}" if cell else "nullptr"


def script_classes_body(m, values):
    """`@init(classes)`: each class of the script created with aotNewClass, its base and the
    class objects of its scope read back from the slots of the globals that define them,
    stored into the global with setPropertyChecked; then the script's constants."""
    from .abc import ancestors, script_classes
    script = m.owner
    classes = script_classes(script)
    cells = "\n".join(f"// The cells of class {c.name} (#{c.index}).\n"
                      f"::tolvane::Traits* classCell{c.index};\n::tolvane::Traits* instanceCell{c.index};"
                      for c in classes)
    # Cells of bases that another generated script initialiser of the block defines.
    own = {c.index for c in classes}
    others = sorted({a.index for c in classes for a in ancestors(c)
                     if a.index not in own and class_cell(a, m.block)})
    if others:
        cells += "\n" + "\n".join(f"extern ::tolvane::Traits* classCell{i};" for i in others)
    consts = [t for t in script.traits.traits if t.kind == "const"]
    early = [t for t in consts if t.store]
    what = "its early constants, its classes, then its other constants" if early else "its classes, then its constants"
    body = slot_store_body(m, what, early, values).split("\n")
    lines = body[:-2]               # up to the early constants; the return comes last
    ids = iter(block_uses(m.block).method(m).generated)
    record_info = f"::{cpp.block_namespace(m.block)}::kAbcInfo"
    record = f"{record_info}.multinameCells"
    # A base or scope class is read back from the slot of the global that defines it
    # (aotDefinedClass: a class not defined yet meets a null receiver, and the classes
    # created before it stay defined).
    for c in classes:
        chain = ancestors(c)
        refs = [f"::tolvane::aotDefinedClass(env, {record}[{next(ids)}], {a.trait.slot_id - 1})" for a in chain]
        lines.append(f"    {{  // {c.name}")
        for k, r in enumerate(refs):
            lines.append(f"        ::tolvane::ClassClosure* const scope{k} = {r};")
        values_list = ", ".join(["self->toAtom()"] + [f"scope{k}->toAtom()" for k in range(len(refs))])
        # The global's type is the script's Traits, each base's the Traits of its class object.
        types_list = ", ".join([f"&{record_info}.scriptTraits[{script.index}]"]
                               + [scope_type(class_cell(a, m.block)) for a in chain])
        base = f"scope{len(refs) - 1}" if refs else "nullptr"
        lines += [f"        ::tolvane::Traits** const scopeTypes[] = {{{types_list}}};",
                  f"        const ::tolvane::Atom scopeValues[] = {{{values_list}}};",
                  f"        ::tolvane::ClassClosure* const cls = ::tolvane::aotNewClass(env, &classCell{c.index}, "
                  f"&instanceCell{c.index}, scopeTypes, {1 + len(refs)}, scopeValues, {base}, {c.index});",
                  f"        ::tolvane::setPropertyChecked(env, {record}[{next(ids)}], self, cls->toAtom());",
                  "    }"]
    if m.then:
        lines += then_call(m, classes, record, ids)
    for t in consts:
        if t.store == "early":
            continue
        if t.template is not None:
            lines += template_store(m, t, record, ids, values)
        elif (atom := values.atom(t)) is not None:
            lines.append(f"    self->storeSlotFromAtom({t.slot_id - 1}, {atom});  // {cpp.ident(t.name.name)}")
    lines += body[-2:]
    return cells + "\n\n" + "\n".join(lines)


def then_method(m, classes):
    """The static method that `@init(classes, then="C.m")` calls: (class, method)."""
    cls_name, _, method_name = m.then.partition(".")
    for c in classes:
        if c.name.name == cls_name:
            for t in c.statics.traits:
                if t.is_method and t.name.name == method_name and t.kind == "method":
                    return c, t.method
            raise LayoutFault(f"@init(then={m.then!r}): {cls_name} has no static method {method_name}", m.where)
    raise LayoutFault(f"@init(then={m.then!r}): the script creates no class {cls_name}", m.where)


def then_call(m, classes, record, ids):
    """The direct call of a static method of one of the script's classes, its receiver the class
    object read back from the global's slot."""
    cls, method = then_method(m, classes)
    if method.params or method.rest:
        raise LayoutFault(f"@init(then={m.then!r}): the method must take no parameters", m.where)
    receiver = cpp.receiver_form(method)
    return [f"    // {m.then}, called directly with its class object.",
            f"    ::{cpp.block_namespace(m.block)}::{cpp.owner_scope(method)}::{cpp.body_name(method)}(",
            f"        static_cast<{receiver}>(::tolvane::aotDefinedClass(env, {record}[{next(ids)}], {cls.trait.slot_id - 1})),",
            f"        (*::{cpp.block_namespace(m.block)}::kAbcInfo.abcEnvCell)->methodForDirectCall({method.index}));"]


def template_store(m, t, record, ids, values):
    """A `@template` constant: its class constructed from the text and coerced to the class, or
    null while the class is a placeholder (its construction would raise)."""
    cls = t.type.cls
    name = cpp.ident(t.name.name)
    if cls.placeholder:
        return [f"    self->storeSlotFromAtom({t.slot_id - 1}, {cpp.VM}::kNullObjectAtom);  // {name}: "
                f"{cls.name.name} is not built yet"]
    values.needs_pool = True
    return [f"    {{  // {name}",
            f"        {cpp.VM}::ClassClosure* const cls = ::tolvane::aotDefinedClass(env, {record}[{next(ids)}], {cls.trait.slot_id - 1});",
            f"        {cpp.VM}::Atom argv[] = {{cls->toAtom(), pool->getString({values.pools.string(t.template)})->toAtom()}};",
            f"        const {cpp.VM}::Atom made = cls->construct(1, argv);",
            f"        {cpp.VM}::aotCoerceToTraits(env, cls->ivtable()->traits, made);",
            f"        self->storeSlotFromAtom({t.slot_id - 1}, made);  // {name}",
            "    }"]


def not_implemented(m):
    """A compiled method of a placeholder class: raises Error 1001 naming the method."""
    params = cpp.body_parameters(m, names=False)
    head = params.rsplit(", ", 1)[0] + ", " if ", " in params else ""
    return "\n".join([f"// #{m.index} {cpp.method_text(m)}: its class is not built yet.",
                       f"{cpp.result_form(m)} {body_definition_name(m)}({head}{cpp.ENV} env)", "{",
                       f"    {cpp.VM}::aotNotImplemented(env, {cpp.cpp_string(cpp.method_text(m))});", "}"])


def generated_bodies(block):
    """The methods whose bodies this emitter writes."""
    return [m for m in block.methods if m.role == "activation_init" or m.pattern is not None]


def _body(m, values, defaults):
    if m.role == "activation_init":
        return activation_initialiser(m, values)
    if m.pattern == "constants":
        return constant_stores(m, values)
    if m.pattern == "prototype":
        return prototype_installation(m, values, values.pools)
    if m.pattern == "classes":
        return script_classes_body(m, values)
    if m.pattern == "notImplemented":
        return not_implemented(m)
    if m.pattern == "frameScripts":
        return frame_scripts_constructor(m, values, defaults)
    return slot_storing_constructor(m, defaults)


class PatternsEmitter:
    name = "patterns"
    binary = False
    suffix = "patterns.cpp"

    @staticmethod
    def emit(block):
        return PatternsEmitter.emit_parts(block, 1)[0]

    @staticmethod
    def emit_parts(block, count):
        """The bodies in `count` files, whole packages in each (split_by_package)."""
        values = _Values(block)
        defaults = Defaults(block)
        bodies = generated_bodies(block)
        texts = [_body(m, values, defaults) for m in bodies]
        return [_render(block, part, values, defaults) for part in split_by_package(bodies, texts, count)]


def _render(block, part, values, defaults):
    f = CppFile(block, _PURPOSE)
    f.include(block_file(block, "ids.h"))
    f.include("vm/core/Atom.h")
    bodies = [m for m, _ in part]
    for _, text in part:
        f.add(text)
        f.add()
    defaults.includes(f)
    for ref in sorted({m.owner.base.block.name for m in bodies if m.pattern == "storeSlots"
                       and m.owner.base is not None and m.owner.base.block is not block}):
        f.include(f"{ref}.ids.h")
    for ref in sorted({m.owner.base.block.name for m in bodies if m.pattern == "frameScripts"
                       and m.owner.base.block is not block}):
        f.include(f"{ref}.ids.h")
    if any(m.pattern in ("storeSlots", "frameScripts") for m in bodies):
        f.include("vm/objects/AbcEnv.h")
    if any(m.pattern == "frameScripts" for m in bodies):
        for path in ("vm/compiled/CompiledEntry.h", "vm/compiled/LateBoundAccess.h", "vm/core/Toplevel.h",
                     "vm/objects/Multiname.h", "vm/objects/VTable.h"):
            f.include(path)
    if any(m.pattern == "notImplemented" for m in bodies):
        f.include("vm/compiled/CompiledEntry.h")
    if any(m.pattern in ("constants", "prototype") for m in bodies):
        f.include("vm/objects/ClassClosure.h")
    if any(m.pattern == "classes" for m in bodies):
        for path in ("vm/compiled/CompiledCreation.h", "vm/compiled/LateBoundAccess.h", "vm/objects/ClassClosure.h",
                     "vm/objects/Multiname.h", "vm/objects/Namespace.h", "vm/values/strings/String.h"):
            f.include(path)
        scripts = [m for m in bodies if m.pattern == "classes"]
        if any(m.then for m in scripts):
            f.include("vm/objects/AbcEnv.h")
        if any(t.template is not None and not t.type.cls.placeholder for m in scripts for t in m.owner.traits.traits):
            f.include("vm/compiled/CompiledConversions.h")
            f.include("vm/objects/VTable.h")
    protos = [m for m in bodies if m.pattern == "prototype"]
    if protos:
        for path in ("vm/compiled/CompiledCreation.h", "vm/compiled/LateBoundAccess.h", "vm/core/Toplevel.h",
                     "vm/objects/AbcEnv.h", "vm/objects/FunctionObject.h", "vm/objects/Multiname.h",
                     "vm/objects/Namespace.h", "vm/values/strings/String.h"):
            f.include(path)
        for ref in sorted({dont_enum_method(block).block.name} - {block.name}):
            f.include(f"{ref}.ids.h")
    if bodies:
        for path in ("vm/compiled/CompiledExceptions.h", "vm/core/AvmCore.h", "vm/core/MethodFrame.h",
                     "vm/objects/MethodEnv.h", "vm/objects/MethodInfo.h", "vm/objects/PoolObject.h",
                     "vm/objects/ScriptObject.h"):
            f.include(path)
    if values.needs_pool:
        f.include("vm/objects/Namespace.h")
        f.include("vm/values/strings/String.h")
    if values.needs_limits:
        f.system("limits")
    return f.render()
