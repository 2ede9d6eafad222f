"""Slot numbers, dispatch ids and override rules, computed as the virtual machine computes them.

A trait list is bound on top of its base level: slots are numbered after the
base's slots, new methods take the next method id, an accessor pair takes two
consecutive ids, and an override keeps the id of what it overrides.  The
block's ABC carries these numbers (dispatch ids are written into the method
traits; slot ids are left to the machine's numbering, which follows the
declaration order); the generated C++ glue reads them from here.  Rule
violations that the machine would refuse with VerifyError 1053 or 1107 when
loading the block are reported here, when the block is generated.
"""

from .errors import LayoutFault
from .model import PUBLIC

# Binding word kinds (low three bits; the rest is the slot index or method id).
BIND_NONE, BIND_METHOD, BIND_VAR, BIND_CONST = 0, 1, 2, 3
BIND_GETTER, BIND_SETTER, BIND_ACCESSORS = 5, 6, 7

_TRAIT_BINDING = {"method": BIND_METHOD, "getter": BIND_GETTER, "setter": BIND_SETTER}
# Which binding kinds a new trait may override, and which of those need the override attribute.
_MAY_OVERRIDE = {0: {1, 5, 6}, 1: {1}, 5: {5, 6}, 6: {5, 6}, 7: {5, 6}}
_NEEDS_ATTRIBUTE = {1: {1}, 5: {5}, 6: {6}, 7: {5, 6}}
_IMPLEMENTS = {1: {1}, 5: {5, 6, 7}, 6: {5, 6, 7}, 7: {5, 6, 7}}
_KIND_TEXT = {0: "nothing", 1: "a method", 2: "a variable", 3: "a constant", 5: "a getter",
              6: "a setter", 7: "a getter and setter"}


def kind_of(word):
    return word & 7


def index_of(word):
    return word >> 3


def lookup(level, name, ns):
    """The first non-zero binding of (name, ns) from `level` towards the root."""
    while level is not None:
        word = level.bindings.get((name, ns), 0)
        if word:
            return word
        level = level.base
    return 0


def _describe(traits):
    owner = traits.owner
    label = {"instance": "class", "interface": "interface", "class": "class object of",
             "script": "script", "activation": "activation of"}[traits.kind]
    if traits.kind == "script":
        return f"script #{owner.index}"
    if traits.kind == "activation":
        return f"{label} {owner.display()}"
    return f"{label} {owner.name}"


def _find_overridden(traits, trait, ns0):
    base = traits.base
    ex = 0
    if base is not None:
        ns = ns0
        if traits.protected_ns is not None and ns0 == traits.protected_ns and base.protected_ns is not None:
            ns = base.protected_ns
        ex = lookup(base, trait.name.name, ns)
    k = _TRAIT_BINDING[trait.kind]
    ex_kind = kind_of(ex)
    if k in _MAY_OVERRIDE.get(ex_kind, set()) and trait.override == (k in _NEEDS_ATTRIBUTE.get(ex_kind, set())):
        return ex
    where = f"{trait.kind} {trait.name} of {_describe(traits)}"
    if trait.override and ex_kind == 0:
        raise LayoutFault(f"{where} is marked override but no base member of that name exists", trait.where)
    if ex_kind in (BIND_VAR, BIND_CONST):
        raise LayoutFault(f"{where} cannot override {_KIND_TEXT[ex_kind]} of a base class", trait.where)
    if k not in _MAY_OVERRIDE.get(ex_kind, set()):
        raise LayoutFault(f"{where} cannot override {_KIND_TEXT[ex_kind]} of a base class", trait.where)
    if trait.override:
        raise LayoutFault(f"{where} is marked override but the base has only {_KIND_TEXT[ex_kind]} there",
                          trait.where)
    raise LayoutFault(f"{where} redefines {_KIND_TEXT[ex_kind]} of a base class without 'override'",
                      trait.where)


def layout_traits(traits, base):
    """Binds one trait list on `base` (a laid-out TraitsModel or None)."""
    traits.base = base
    table = {}
    if base is not None and base.protected_ns is not None and traits.protected_ns is not None:
        for (name, ns), word in base.bindings.items():
            if ns == base.protected_ns:
                table[(name, traits.protected_ns)] = word
    slots = list(base.slots) if base is not None else []
    methods = list(base.methods) if base is not None else []
    method_count = base.method_count if base is not None else 0
    declared = {}

    for t in traits.traits:
        key = (t.name.name, t.name.ns)
        previous = declared.get(key)
        if previous is not None and {previous.kind, t.kind} != {"getter", "setter"}:
            raise LayoutFault(f"{t.kind} {t.name} of {_describe(traits)} is declared twice "
                              f"(first at {previous.where})", t.where)
        declared[key] = t
        if t.is_slot:
            if traits.kind == "interface":
                raise LayoutFault(f"{_describe(traits)} can only contain methods; {t.kind} {t.name} is not one",
                                  t.where)
            slots.append(t)
            t.slot_id = len(slots)
            t.storage = t.type.storage() if t.kind != "class" else 3
            table[key] = ((len(slots) - 1) << 3) | (BIND_VAR if t.kind == "slot" else BIND_CONST)
        elif t.kind == "method":
            ex = _find_overridden(traits, t, t.name.ns)
            if ex == 0:
                table[key] = (method_count << 3) | BIND_METHOD
                method_count += 1
            else:
                table[key] = ex
        elif t.kind in ("getter", "setter"):
            ex = table.get(key, 0) or _find_overridden(traits, t, t.name.ns)
            own = BIND_GETTER if t.kind == "getter" else BIND_SETTER
            other = BIND_SETTER if own == BIND_GETTER else BIND_GETTER
            if ex == 0:
                table[key] = (method_count << 3) | own
                method_count += 2
            elif kind_of(ex) == other:
                table[key] = ex | BIND_ACCESSORS
            else:
                table[key] = ex
        # function traits take no binding

    traits.bindings = table
    traits.slot_count = len(slots)
    traits.slots = slots
    traits.method_count = method_count
    methods.extend([None] * (method_count - len(methods)))

    # Second pass: dispatch ids and the method table; a final method cannot be overridden.
    for t in traits.traits:
        if not t.is_method:
            continue
        method_id = index_of(table[(t.name.name, t.name.ns)]) + (1 if t.kind == "setter" else 0)
        if base is not None and method_id < base.method_count:
            overridden = base.methods[method_id]
            if overridden is not None and overridden.trait is not None and _is_final(overridden):
                raise LayoutFault(f"{t.kind} {t.name} of {_describe(traits)} overrides the final "
                                  f"{overridden.trait.kind} {overridden.trait.name} "
                                  f"(declared at {overridden.where})", t.where)
        methods[method_id] = t.method
        t.disp_id = method_id + 1
    traits.methods = methods


def _is_final(method):
    trait = method.trait
    holder = trait.holder
    cls_final = holder is not None and holder.kind == "instance" and holder.owner.final
    return trait.final or cls_final


def _signature_problem(virt, over):
    if not virt.return_type.same(over.return_type):
        return f"returns {over.return_type} where {virt.display()} returns {virt.return_type}"
    if len(virt.params) != len(over.params) or virt.optional_count != over.optional_count:
        return (f"takes {len(over.params)} parameter(s), {over.optional_count} optional, where "
                f"{virt.display()} takes {len(virt.params)}, {virt.optional_count} optional")
    for i, (a, b) in enumerate(zip(virt.params, over.params), 1):
        if not a.type.same(b.type):
            return f"parameter {i} is {b.type} where {virt.display()} has {a.type}"
    return None


def check_overrides(traits):
    """Every override keeps the signature of the method it replaces."""
    base = traits.base
    if base is None:
        return
    for i in range(base.method_count):
        virt, over = base.methods[i], traits.methods[i]
        if virt is None or over is None or virt is over:
            continue
        problem = _signature_problem(virt, over)
        if problem:
            raise LayoutFault(f"{over.trait.kind} {over.trait.name} of {_describe(traits)} {problem}",
                              over.where)


def check_interfaces(cls):
    """A class implements every method, getter and setter of the interfaces it takes on."""
    if cls.interface:
        return
    inherited = {id(i) for i in cls.base.all_interfaces()} if cls.base is not None else set()
    traits = cls.instance
    for iface in cls.all_interfaces():
        if id(iface) in inherited:
            continue
        for it in iface.instance.traits:
            if not it.is_method:
                continue
            want = _TRAIT_BINDING[it.kind]
            found = lookup(traits, it.name.name, it.name.ns)
            if kind_of(found) not in _IMPLEMENTS[want]:
                found = lookup(traits, it.name.name, PUBLIC)
            if kind_of(found) not in _IMPLEMENTS[want]:
                raise LayoutFault(f"class {cls.name} does not implement {it.kind} {it.name.name} of "
                                  f"interface {iface.name}", cls.where)
            has = {BIND_METHOD: {1}, BIND_GETTER: {5, 7}, BIND_SETTER: {6, 7}}[want]
            if kind_of(found) not in has:
                raise LayoutFault(f"class {cls.name} does not implement {it.kind} {it.name.name} of "
                                  f"interface {iface.name}", cls.where)
            method = traits.methods[index_of(found) + (1 if want == BIND_SETTER else 0)]
            problem = _signature_problem(it.method, method)
            if problem:
                raise LayoutFault(f"{method.trait.kind} {method.trait.name} of class {cls.name} {problem}",
                                  method.where)
