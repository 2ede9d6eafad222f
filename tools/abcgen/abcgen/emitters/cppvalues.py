"""Native forms in 8-byte slots, default values and results, for adapters and thunks."""

import math

from ..errors import LayoutFault
from . import cpp


def read_slot(form, slot):
    """The expression that reads a value of native form `form` from slot expression `slot`."""
    if form == "int32_t":
        return f"{cpp.VM}::slotInt({slot})"
    if form == "uint32_t":
        return f"{cpp.VM}::slotUint({slot})"
    if form == "bool":
        return f"{cpp.VM}::slotBoolean({slot})"
    if form == "double":
        return f"{cpp.VM}::slotDouble({slot})"
    if form == cpp.ATOM:
        return f"{cpp.VM}::slotAtom({slot})"
    assert form.endswith("*"), form
    return f"{cpp.VM}::slotPointer<{form[:-1]}>({slot})"


def double_literal(v):
    if math.isnan(v):
        return "std::numeric_limits<double>::quiet_NaN()"
    if math.isinf(v):
        return ("-" if v < 0 else "") + "std::numeric_limits<double>::infinity()"
    text = repr(v)
    return text if ("." in text or "e" in text) else text + ".0"


class Defaults:
    """Default values of omitted optional parameters, and what they need of the generated file."""

    def __init__(self, block):
        from .abc import built_block
        self.block = block
        self.builder = built_block(block)[1]
        self.needs_limits = False
        self.needs_pool = False
        self.needs_boxing = False

    def expression(self, m, param, form):
        v = param.default
        kind = v.kind
        what = f"{m.display()}, parameter {param.name}"
        if form in ("int32_t", "uint32_t"):
            value = v.value if kind in ("int", "uint", "double") else 0
            if kind == "double":
                value = int(value)
            return f"int32_t{{{value}}}" if form == "int32_t" else f"uint32_t{{{value}u}}"
        if form == "bool":
            return "true" if kind == "true" else "false"
        if form == "double":
            if kind in ("int", "uint", "double"):
                d = float(v.value)
                if not math.isfinite(d):
                    self.needs_limits = True
                return double_literal(d)
            return "std::numeric_limits<double>::quiet_NaN()" if kind == "undefined" else "0.0"
        if form == cpp.STRING:
            if kind == "utf8":
                self.needs_pool = True
                return f"env->method()->pool()->getString({self.builder.pools.string(v.value)})"
            return "nullptr"
        if form == cpp.NAMESPACE:
            if kind == "namespace":
                self.needs_pool = True
                return f"env->method()->pool()->namespaceAt({self.builder.pools.namespace(v.value)})"
            return "nullptr"
        if form == cpp.ATOM:
            object_typed = param.type.special is None
            if kind == "undefined":
                return f"{cpp.VM}::kNullObjectAtom" if object_typed else f"{cpp.VM}::kUndefinedAtom"
            if kind == "null":
                return f"{cpp.VM}::kNullObjectAtom"
            if kind == "true":
                return f"{cpp.VM}::kTrueAtom"
            if kind == "false":
                return f"{cpp.VM}::kFalseAtom"
            if kind in ("int", "uint") and -(1 << 28) <= v.value < (1 << 28):
                return f"{cpp.VM}::integerToAtom({v.value})"
            if kind == "double" and v.value == int(v.value) and -(1 << 28) <= v.value < (1 << 28) \
                    and not (v.value == 0 and math.copysign(1, v.value) < 0):
                return f"{cpp.VM}::integerToAtom({int(v.value)})"
            if kind == "utf8":
                self.needs_pool = True
                return f"env->method()->pool()->getString({self.builder.pools.string(v.value)})->toAtom()"
            if kind in ("int", "uint", "double"):
                # Outside the integer Atom range, or not integral: a new boxed double on each defaulted call.
                self.needs_boxing = True
                return f"{cpp.VM}::coreOf(env)->doubleToAtom({double_literal(float(v.value))})"
            raise LayoutFault(f"{what}: an untyped default of {v} has no Atom form", param_where(m))
        # Any other class: only null has a native form.
        return "nullptr"

    def includes(self, f):
        if self.needs_pool:
            f.include("vm/objects/MethodEnv.h")
            f.include("vm/objects/MethodInfo.h")
            f.include("vm/objects/PoolObject.h")
            f.include("vm/values/strings/String.h")
        if self.needs_boxing:
            f.include("vm/compiled/CompiledConversions.h")
            f.include("vm/core/AvmCore.h")
        if self.needs_limits:
            f.system("limits")


def param_where(m):
    return m.where


def result_statement(form, call, number_entry):
    """Statements that call a body and return its result as one word (or as a double)."""
    if form == "void":
        return [f"{call};", f"return {cpp.VM}::kUndefinedAtom;"]
    if form == "double":
        assert number_entry
        return [f"return {call};"]
    if form == "int32_t":
        return [f"return {cpp.VM}::intResult({call});"]
    if form == "uint32_t":
        return [f"return {cpp.VM}::uintResult({call});"]
    if form == "bool":
        return [f"return {cpp.VM}::booleanResult({call});"]
    if form == cpp.ATOM:
        return [f"return {call};"]
    return [f"return {cpp.VM}::pointerResult({call});"]
