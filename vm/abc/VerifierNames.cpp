// Names, property access, calls and constructs: where the verifier binds
// early. When the static type of an object and its bindings say what a name
// denotes, the writers are told the bound form (getslot, setslot,
// callmethod, getscopeobject, getouterscope, finddef) and the result type
// is the declared one.
#include "vm/abc/Verifier.h"

#include "vm/abc/VerifierInstruction.h"
#include "vm/core/AbcOpcodes.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/StringBuffer.h"

namespace tolvane {

namespace {

// Var and const bindings both live in a slot, so a read may be bound to getslot for either. Writes
// don't use this test, because a const slot accepts one only in its declarer's init method (see
// checkSetProperty).
bool isSlotBinding(uint32_t binding)
{
    return bindingKind(binding) == kBindVar || bindingKind(binding) == kBindConst;
}

// A namespace set qualifies if one member is the public empty namespace. A single namespace
// qualifies only when it is fixed in the pool; a runtime namespace is still a value on the stack,
// so nothing can be concluded from it here.
bool verifierHasPublicNamespace(const Multiname& name)
{
    if (name.isNsset())
        return name.getNsset() && name.getNsset()->containsAnyPublicEmpty();
    return !name.isRtns() && name.getNamespace() && name.getNamespace()->isPublicEmpty();
}

// A plain name: no attribute, no runtime part, a local name and a namespace
// (or set).
bool isPlainName(const Multiname& name)
{
    if (name.isAttr() || name.isRuntime() || !name.getName())
        return false;
    return name.isNsset() ? name.getNsset() != nullptr : name.getNamespace() != nullptr;
}

}  // namespace

// Fills the operand and counts the name values waiting on the stack: 0 for a fully static name, 1
// for a runtime name or namespace, 2 for both. Callers add runtimeParts to their checkStack
// demand, so this has to run before any operand is peeked at.
void Verifier::readName(uint32_t index, NameOperand& operand)
{
    // The index is checked first because parseMultiname reads the pool entry it selects.
    checkPoolIndex(index, true);
    operand.index = index;
    m_pool->parseMultiname(index, operand.name);
    operand.runtimeParts = (operand.name.isRtname() ? 1 : 0) + (operand.name.isRtns() ? 1 : 0);
}

// Takes the number of values lying above the name parts and returns that number plus the parts,
// which is the depth of the object below them. With two arguments and a runtime name plus
// namespace, the name is at depth 2, the namespace at 3, and the result is 4.
int32_t Verifier::checkRuntimeNameOperands(int32_t count, const Multiname& name)
{
    auto require = [&](int32_t depth, int32_t code) {
        Traits* type = m_current->peek(depth).traits;
        if (Traits::builtinCodeOf(type) != code)
            verifyFailed(1058, typeName(type), typeName(builtin(code)));
    };
    int32_t n = count;
    // The name lies above the namespace, so it is tested first. With a namespace set the name
    // value may have any type, which is what lets an indexed access such as a[i] use a number;
    // without a set it must be a String.
    if (name.isRtname()) {
        if (!name.isNsset())
            require(n, kBuiltinString);
        ++n;
    }
    if (name.isRtns()) {
        require(n, kBuiltinNamespace);
        ++n;
    }
    return n;
}

void Verifier::rejectAttributeName(uint32_t opcode, const Multiname& name)
{
    if (name.isAttr())
        verifyFailed(1078, decimal(opcode), m_core->multinameToString(&name));
}

// Expects argc arguments on top of the stack with the receiver just below them. A wrong argument
// count fails verification, so a caller that would rather keep a late call must test the count
// itself first, as bindMethodCall does.
void Verifier::coerceArguments(MethodInfo* callee, int32_t argc)
{
    callee->resolveSignature(m_toplevel);
    MethodSignature* signature = callee->getSignature();
    const int32_t required = signature->requiredParamCount();
    if (argc < required || (argc > signature->paramCount() && !signature->allowExtraArgs()))
        verifyFailed(1063, methodName(callee), decimal(required), decimal(argc));
    // The last argument is on top: with argc 2, parameter 2 is at stackIndex(0), parameter 1 at
    // stackIndex(1) and the receiver at stackIndex(2). Extra arguments past the declared
    // parameters are coerced to the null type, meaning untyped.
    for (int32_t i = argc; i >= 1; --i)
        coerce(m_current->stackIndex(argc - i), i <= signature->paramCount() ? signature->paramTraits(i) : nullptr);
    coerce(m_current->stackIndex(argc), signature->receiverTraits());
}

Traits* Verifier::slotTypeOf(Traits* type, uint32_t slot)
{
    type->checkOverridesInHierarchy(m_toplevel);
    TraitsBindings* bindings = type->getBindings();
    // Slots count from zero here but from one in the error text, so slot 3 of a type with 3 slots
    // is reported as slot 4.
    if (slot >= bindings->slotCount())
        verifyFailed(1026, decimal(static_cast<uint32_t>(slot + 1)), decimal(bindings->slotCount()), typeName(type));
    return bindings->slot(slot).type;
}

// Super operations start at the base of the type that declares the current method, not at the base
// of the receiver's static type. Fails if the method has no declaring type or that type has no
// base, so callers may use the result without a null test.
Traits* Verifier::coerceToSuperType(int32_t index)
{
    Traits* declarer = m_method->declaringTraits();
    Traits* base = declarer ? declarer->baseTraits() : nullptr;
    if (!base)
        verifyFailed(1035, methodName(m_method));
    coerce(index, base);
    return base;
}

// ---- Lookups

void Verifier::verifyNameLookup(uint32_t opcode, const Multiname& name, uint32_t index, const Instruction& insn)
{
    FrameState* s = m_current;
    // Tells whether a scope's static type declares the name. An untyped scope counts as not
    // declaring it, so the search moves on to the next scope outward.
    auto bound = [&](Traits* type) {
        if (!type)
            return false;
        // The override check comes before the binding lookup here, as it does in the other lookups
        // on a type below. Keep that order when adding a new one.
        type->checkOverridesInHierarchy(m_toplevel);
        return m_toplevel->getBinding(type, &name) != kBindNone;
    };
    if (isPlainName(name)) {
        bool late = false;
        // Without outer scopes, local scope 0 is left out of the walk and the script lookup
        // further down answers for it. With scopeCount 3 the loop tries 2 and 1 in that case, and
        // 2, 1 and 0 when outer scopes exist.
        const int32_t lowest = outerSize() > 0 ? 0 : 1;
        for (int32_t i = s->scopeCount - 1; i >= lowest && !late; --i) {
            const FrameValue scope = s->scopeValue(i);
            if (bound(scope.traits)) {
                report1(insn, static_cast<uint32_t>(i), nullptr, OP_getscopeobject);
                s->push(scope.traits, scope.notNull);
                return;
            }
            // A with scope that doesn't declare the name stops early binding, since its object may
            // hold the name dynamically at run time. Looking further out could then bind to the
            // wrong object. The walk over the outer scopes follows the same rule.
            late = scope.isWith;
        }
        const ScopeTypeChain* chain = outerScope();
        // Outer scope 0 is skipped just like the outermost local one: with three outer scopes only
        // 2 and 1 are tried.
        for (int32_t i = static_cast<int32_t>(outerSize()) - 1; i >= 1 && !late; --i) {
            Traits* type = chain->traitsAt(static_cast<uint32_t>(i));
            if (bound(type)) {
                report1(insn, static_cast<uint32_t>(i), nullptr, OP_getouterscope);
                s->push(type, true);
                return;
            }
            late = chain->isWithAt(static_cast<uint32_t>(i));
        }
        if (!late) {
            // No scope type declares the name and no with scope intervenes, so what remains is a
            // script definition or a property of the global object. An ambiguous definition is
            // treated like a missing one.
            const uintptr_t script = m_core->domainMgr->lookupScript(m_pool, name);
            if (script && script != DomainMgr::kAmbiguous) {
                auto* init = reinterpret_cast<MethodInfo*>(script);
                Traits* scriptTraits = init->declaringTraits();
                // When the script found is the one whose init method is being verified, its global
                // object is already in scope: local scope 0 if there are no outer scopes,
                // otherwise outer scope 0. Any other script has to be reached through finddef.
                if (init == m_method) {
                    if (outerSize() == 0)
                        report(insn, nullptr, OP_getglobalscope);
                    else
                        report1(insn, 0, nullptr, OP_getouterscope);
                } else {
                    report1(insn, index, scriptTraits, OP_finddef);
                }
                s->push(scriptTraits, true);
                return;
            }
            // The name can only be a global property now. The strict and non-strict opcodes keep
            // their difference, and the result is known only to be a non-null Object.
            report1(insn, index, nullptr, opcode == OP_findpropstrict ? OP_findpropglobalstrict : OP_findpropglobal);
            s->push(builtin(kBuiltinObject), true);
            return;
        }
    }
    // Reached for names that are not plain and for names behind a with scope. Runtime parts are
    // type checked, reported with the original opcode and then popped, so the frame still holds
    // them when the writer is told.
    const int32_t parts = checkRuntimeNameOperands(0, name);
    report1(insn, index, builtin(kBuiltinObject), opcode);
    s->pop(parts);
    s->push(builtin(kBuiltinObject), true);
}

// Gives the element type for an indexed access on an int, uint or double vector. The index must be
// a runtime name of numeric type that can resolve in the public namespace; any other case yields
// null, and the access stays untyped.
Traits* Verifier::vectorElementType(Traits* object, const Multiname& name, const FrameValue& nameValue)
{
    if (!object || !name.isRtname() || name.isAttr() || !verifierHasPublicNamespace(name) || !isNumericType(nameValue.traits))
        return nullptr;
    switch (Traits::builtinCodeOf(object)) {
    case kBuiltinVectorInt:
        return builtin(kBuiltinInt);
    case kBuiltinVectorUint:
        return builtin(kBuiltinUint);
    case kBuiltinVectorDouble:
        return builtin(kBuiltinNumber);
    default:
        return nullptr;
    }
}

// count covers the object and its runtime name parts, so the object lies at depth count - 1.
// getlex passes 1, because its lookup has just pushed the object and its name has no runtime
// parts.
void Verifier::verifyPropertyRead(const Multiname& name, int32_t count, uint32_t index, const Instruction& insn)
{
    FrameState* s = m_current;
    const int32_t object = s->stackIndex(count - 1);
    Traits* type = s->value(object).traits;
    uint32_t binding = kBindNone;
    if (type) {
        type->checkOverridesInHierarchy(m_toplevel);
        binding = m_toplevel->getBinding(type, &name);
    }
    Traits* result = type && binding ? type->readTypeOfBinding(binding) : nullptr;
    // The null check goes to the writer before the access that depends on it. The other operations
    // here keep that order too.
    nullCheck(object);
    if (isSlotBinding(binding)) {
        report1(insn, bindingIndex(binding), result, OP_getslot);
    } else if (bindingHasGetter(binding)) {
        // A getter's accessor index selects the getter itself and the next index its setter. The
        // receiver is coerced for it with no arguments.
        MethodInfo* getter = type->getBindings()->method(bindingIndex(binding));
        if (getter)
            coerceArguments(getter, 0);
        report2(insn, index, static_cast<uint32_t>(count), result, OP_getproperty);
    } else {
        // count above 1 means a runtime part is on the stack, so peek(0) is a name operand and not
        // the object.
        if (!result && count > 1)
            result = vectorElementType(type, name, s->peek(0));
        report2(insn, index, static_cast<uint32_t>(count), result, OP_getproperty);
    }
    s->pop(count);
    // The declared type says nothing about null, so the value is pushed as possibly null.
    s->push(result, false);
}

// ---- Calls

void Verifier::verifyPropertyCall(uint32_t opcode, const Multiname& name, uint32_t index, int32_t argc,
                                  const Instruction& insn)
{
    FrameState* s = m_current;
    // The object lies below the arguments and the runtime name parts, so used is also its depth.
    const int32_t used = checkRuntimeNameOperands(argc, name);
    const int32_t object = s->stackIndex(used);
    Traits* type = s->value(object).traits;
    uint32_t binding = kBindNone;
    if (type) {
        type->checkOverridesInHierarchy(m_toplevel);
        binding = m_toplevel->getBinding(type, &name);
    }
    nullCheck(object);
    // Binding is tried from most to least specific: a method call, then a class called as a
    // conversion. Both helpers report and adjust the frame themselves when they return true and
    // leave the frame alone when they return false, so the late call below starts from the
    // original operands.
    if (type && bindMethodCall(opcode, type, binding, name, argc, insn))
        return;
    if (type && specializeClassCall(opcode, type, binding, argc, insn))
        return;
    report2(insn, index, static_cast<uint32_t>(argc), nullptr);
    s->pop(used + 1);
    s->push(nullptr, false);
    if (opcode == OP_callpropvoid)
        s->pop();
}

// Turns a call into a direct method call when the name denotes a method and the argument count
// fits. Math and String methods may first be swapped for a twin with a signature closer to the
// operands.
bool Verifier::bindMethodCall(uint32_t opcode, Traits* type, uint32_t binding, const Multiname& name, int32_t argc,
                              const Instruction& insn)
{
    if (bindingKind(binding) != kBindMethod)
        return false;
    Traits* instance = type->itraits();
    if (instance && instance->builtinCode() == kBuiltinMath)
        binding = specializeMathCall(type, name, binding, argc);
    else if (type->builtinCode() == kBuiltinString)
        binding = specializeStringCall(type, name, binding, argc);
    MethodInfo* callee = type->getBindings()->method(bindingIndex(binding));
    if (!callee)
        return false;
    callee->resolveSignature(m_toplevel);
    MethodSignature* signature = callee->getSignature();
    // This repeats the count test of coerceArguments, which would fail verification. Returning
    // false instead keeps the call late, so a wrong count is no verify error. It must stay ahead
    // of the coercions, which change the frame.
    if (argc < signature->requiredParamCount() || (argc > signature->paramCount() && !signature->allowExtraArgs()))
        return false;
    coerceArguments(callee, argc);
    Traits* result = signature->returnTraits();
    // An interface method has no fixed dispatch index, so the call keeps its original opcode and
    // passes index 0 with the callee.
    if (type->isInterface()) {
        m_writer->onMethodCall(m_current, insn.pc, opcode, callee, 0, static_cast<uint32_t>(argc), result);
    } else {
        m_writer->onMethodCall(m_current, insn.pc, OP_callmethod, callee, bindingIndex(binding),
                               static_cast<uint32_t>(argc), result);
        // callmethod leaves a result on the stack even where the source opcode discards it, so the
        // writer is told of an extra pop. The interface form keeps callpropvoid and needs none.
        if (opcode == OP_callpropvoid)
            report(insn, nullptr, OP_pop);
    }
    m_current->pop(argc + 1);
    m_current->push(result, false);
    if (opcode == OP_callpropvoid)
        m_current->pop();
    return true;
}

// Looks for a member whose name is kUnderscore followed by the given name, from the type itself up
// through its bases. The first non-empty binding wins, and namespaces are not compared.
uint32_t Verifier::twinBinding(Traits* type, const Multiname& name)
{
    if (!name.getName() || !m_core->kUnderscore)
        return kBindNone;
    StringBuffer buffer(m_core);
    buffer.writeString(m_core->kUnderscore).writeString(name.getName());
    // Interning makes the pointer comparison below valid; a freshly built string would match no
    // table entry.
    String* twin = m_core->internString(buffer.toString());
    for (Traits* level = type; level; level = level->baseTraits()) {
        QualifiedNameTable* table = level->getBindings()->table();
        // Cursor 0 both starts the iteration and marks its end, so a missing table simply runs no
        // rounds.
        for (uint32_t cursor = table ? table->nextIndex(0) : 0; cursor; cursor = table->nextIndex(cursor)) {
            if (table->nameAt(cursor) == twin && table->valueAt(cursor))
                return static_cast<uint32_t>(table->valueAt(cursor));
        }
    }
    return kBindNone;
}

// The binding is stored in twin even when null is returned, for instance when the twin is not a
// method. Callers may use it only if they get a method back.
MethodInfo* Verifier::resolvedTwin(Traits* type, const Multiname& name, uint32_t* twin)
{
    *twin = twinBinding(type, name);
    if (bindingKind(*twin) != kBindMethod)
        return nullptr;
    MethodInfo* method = type->getBindings()->method(bindingIndex(*twin));
    if (method)
        method->resolveSignature(m_toplevel);
    return method;
}

uint32_t Verifier::specializeMathCall(Traits* type, const Multiname& name, uint32_t binding, int32_t argc)
{
    uint32_t twin = kBindNone;
    MethodInfo* method = resolvedTwin(type, name, &twin);
    // The count must match exactly and each argument must be numeric. With a two-parameter twin, a
    // call with three arguments or with one untyped argument keeps the original binding.
    if (!method || method->getSignature()->paramCount() != argc)
        return binding;
    for (int32_t i = 0; i < argc; ++i)
        if (!isNumericType(m_current->peek(i).traits))
            return binding;
    return twin;
}

uint32_t Verifier::specializeStringCall(Traits* type, const Multiname& name, uint32_t binding, int32_t argc)
{
    uint32_t twin = kBindNone;
    MethodInfo* method = resolvedTwin(type, name, &twin);
    if (!method)
        return binding;
    MethodSignature* signature = method->getSignature();
    if (argc < signature->requiredParamCount() || argc > signature->paramCount())
        return binding;
    // Argument types must be identical to the parameter types, not merely convertible: an int
    // passed for a Number parameter keeps the original binding. Trailing optional parameters may
    // be left out. With argc 2, parameter 1 is compared with peek(1) and parameter 2 with peek(0).
    for (int32_t i = 1; i <= argc; ++i)
        if (m_current->peek(argc - i).traits != signature->paramTraits(i))
            return binding;
    return twin;
}

// Handles a one-argument call of a class held in a slot, such as int(x), by converting the
// argument in place instead of calling. The stack goes from object, x to object, converted x, and
// then to the converted value alone.
bool Verifier::specializeClassCall(uint32_t opcode, Traits* type, uint32_t binding, int32_t argc,
                                   const Instruction& insn)
{
    if (!isSlotBinding(binding) || argc != 1)
        return false;
    Traits* slotType = type->readTypeOfBinding(binding);
    Traits* instance = slotType ? slotType->itraits() : nullptr;
    if (!slotType || !instance || slotType->kind() != Traits::kClass)
        return false;
    FrameState* s = m_current;
    uint32_t conversion = 0;
    switch (instance->builtinCode()) {
    case kBuiltinInt:
        conversion = OP_convert_i;
        break;
    case kBuiltinUint:
        conversion = OP_convert_u;
        break;
    case kBuiltinNumber:
        conversion = OP_convert_d;
        break;
    case kBuiltinBoolean:
        conversion = OP_convert_b;
        break;
    case kBuiltinString:
        conversion = OP_convert_s;
        break;
    default:
        break;
    }
    if (conversion) {
        report(insn, instance, conversion);
        // These conversions yield a primitive value, never null, so the result is marked not null.
        s->peek(0) = FrameValue{instance, true, false};
    } else if (slotType->baseTraits() == builtin(kBuiltinClass) && !slotType->hasFlag(Traits::kNativeClassFlag)) {
        report(insn, instance, OP_coerce);
        s->peek(0).traits = instance;
        s->peek(0).isWith = false;
    } else {
        return false;
    }
    // The conversion is still reported when the result is unused, because it can run user code or
    // throw. Two pops then drop the converted value and the object.
    if (opcode == OP_callpropvoid) {
        report(insn, nullptr, OP_pop);
        report(insn, nullptr, OP_pop);
        s->pop(2);
    } else {
        // The nip removes the object from under the result. The writer is told while both values
        // are on the frame; the frame then copies the result over the object and drops the top.
        m_writer->onNip(s, insn.pc);
        const FrameValue argument = s->peek(0);
        s->peek(1) = FrameValue{argument.traits, argument.notNull, false};
        s->pop();
    }
    return true;
}

// ---- The instruction table

bool Verifier::checkNameInstruction(const Instruction& insn)
{
    FrameState* s = m_current;
    const uint32_t op = insn.opcode;
    NameOperand operand;
    // This refers into operand, so it has no useful value until readName has run in the chosen
    // case.
    const Multiname& name = operand.name;
    auto noScope = [&]() {
        // A lookup needs at least one scope, but an outer scope is enough: a method with an empty
        // local scope stack may still use these opcodes.
        if (s->scopeCount == 0 && outerSize() == 0)
            verifyFailed(1013);
    };
    auto nullCheckAndPop = [&](Traits* result, bool notNull) {
        readName(insn.imm30, operand);
        checkStack(1 + operand.runtimeParts, 1);
        const int32_t used = checkRuntimeNameOperands(0, name) + 1;
        nullCheck(s->stackIndex(used - 1));
        report(insn, nullptr);
        s->pop(used);
        s->push(result, notNull);
    };
    switch (op) {
    case OP_getlex:
        noScope();
        readName(insn.imm30, operand);
        checkStack(operand.runtimeParts, 1);
        if (operand.runtimeParts)
            verifyFailed(1078, decimal(op), m_core->multinameToString(&name));
        // getlex is verified as a strict lookup followed by a read of the same name, so the
        // writers see two operations for one instruction. Runtime parts were ruled out above,
        // because the lookup would have consumed them before the read.
        verifyNameLookup(OP_findpropstrict, name, insn.imm30, insn);
        verifyPropertyRead(name, 1, insn.imm30, insn);
        return true;
    case OP_findpropstrict:
    case OP_findproperty:
        noScope();
        readName(insn.imm30, operand);
        checkStack(operand.runtimeParts, 1);
        verifyNameLookup(op, name, insn.imm30, insn);
        return true;
    case OP_finddef: {
        readName(insn.imm30, operand);
        checkStack(operand.runtimeParts, 1);
        if (!isPlainName(name))
            verifyFailed(1078, decimal(op), m_core->multinameToString(&name));
        const uintptr_t script = m_core->domainMgr->lookupScript(m_pool, name);
        // A missing or ambiguous definition doesn't fail verification; the result is then typed as
        // a plain Object.
        Traits* type = script && script != DomainMgr::kAmbiguous
                           ? reinterpret_cast<MethodInfo*>(script)->declaringTraits()
                           : builtin(kBuiltinObject);
        report1(insn, insn.imm30, type);
        s->push(type, true);
        return true;
    }
    case OP_getproperty: {
        readName(insn.imm30, operand);
        checkStack(1 + operand.runtimeParts, 1);
        const int32_t used = checkRuntimeNameOperands(0, name) + 1;
        verifyPropertyRead(name, used, insn.imm30, insn);
        return true;
    }
    case OP_setproperty:
    case OP_initproperty:
        readName(insn.imm30, operand);
        checkStack(2 + operand.runtimeParts, 0);
        checkSetProperty(insn, operand, operand.runtimeParts);
        return true;
    case OP_deleteproperty:
        nullCheckAndPop(builtin(kBuiltinBoolean), false);
        return true;
    case OP_getdescendants:
        nullCheckAndPop(nullptr, false);
        return true;
    default:
        return false;
    }
}

void Verifier::checkSetProperty(const Instruction& insn, const NameOperand& operand, int32_t rt)
{
    FrameState* s = m_current;
    const Multiname& name = operand.name;
    // The new value is on top, so the name parts start at depth 1 and the object lies at used - 1.
    // With one runtime part, the value is at depth 0, the name at 1, the object at 2, and used is
    // 3.
    const int32_t used = checkRuntimeNameOperands(1, name) + 1;
    const int32_t object = s->stackIndex(used - 1);
    Traits* type = s->value(object).traits;
    uint32_t binding = kBindNone;
    Traits* declarer = nullptr;
    if (type) {
        type->checkOverridesInHierarchy(m_toplevel);
        // Only initproperty fills in declarer. For setproperty it stays null, so a const slot is
        // never bound for it.
        binding = insn.opcode == OP_initproperty ? m_toplevel->findBindingChecked(type, &name, declarer)
                                                 : m_toplevel->getBinding(type, &name);
    }
    nullCheck(object);
    // A const slot may be set directly only in the init method of the type that declares it. From
    // elsewhere, including a subclass's init, the write falls through to the late form.
    const bool initOfDeclarer = declarer && declarer->init() == m_method;
    if (bindingKind(binding) == kBindVar || (bindingKind(binding) == kBindConst && initOfDeclarer)) {
        Traits* slotType = slotTypeOf(type, bindingIndex(binding));
        coerce(s->stackIndex(0), slotType);
        report2(insn, bindingIndex(binding), static_cast<uint32_t>(object), slotType, OP_setslot);
    } else if (bindingHasSetter(binding)) {
        // The setter sits one past the accessor's index: for index 6 the getter is method 6 and
        // the setter method 7.
        MethodInfo* setter = type->getBindings()->method(bindingIndex(binding) + 1);
        Traits* result = nullptr;
        if (setter) {
            coerceArguments(setter, 1);
            result = setter->getSignature()->returnTraits();
        }
        report2(insn, operand.index, static_cast<uint32_t>(used), result);
    } else {
        // With a runtime part present, the name operand lies directly under the value. For an int
        // vector indexed by a number, the value is coerced to int ahead of the late write.
        if (rt > 0 && s->stackCount >= 2) {
            if (Traits* element = vectorElementType(type, name, s->peek(1)))
                coerce(s->stackIndex(0), element);
        }
        report2(insn, operand.index, static_cast<uint32_t>(used), type && binding ? type->readTypeOfBinding(binding) : nullptr);
    }
    s->pop(used);
}

bool Verifier::checkCallInstruction(const Instruction& insn)
{
    FrameState* s = m_current;
    const uint32_t op = insn.opcode;
    NameOperand operand;
    const Multiname& name = operand.name;
    // These opcodes carry their count as the first operand. The others use the first operand for a
    // name or method index and the second for the count.
    const auto argc = static_cast<int32_t>(op == OP_call || op == OP_construct || op == OP_constructsuper
                                                   || op == OP_applytype || op == OP_newobject || op == OP_newarray
                                               ? insn.imm30
                                               : insn.imm30b);
    switch (op) {
    case OP_callproperty:
    case OP_callproplex:
    case OP_callpropvoid:
        readName(insn.imm30, operand);
        // The sum is taken in 64 bits so that a huge argument count from the bytecode can't wrap
        // around and pass the depth check.
        checkStack(int64_t{argc} + 1 + operand.runtimeParts, 1);
        rejectAttributeName(op, name);
        verifyPropertyCall(op, name, insn.imm30, argc, insn);
        return true;
    case OP_constructprop: {
        readName(insn.imm30, operand);
        checkStack(int64_t{argc} + 1 + operand.runtimeParts, 1);
        rejectAttributeName(op, name);
        const int32_t used = checkRuntimeNameOperands(argc, name);
        const int32_t object = s->stackIndex(used);
        Traits* type = s->value(object).traits;
        Traits* classType = nullptr;
        if (type) {
            type->checkOverridesInHierarchy(m_toplevel);
            // The name should denote a slot holding a class, whose itraits is the type of the new
            // object. If either is unknown, the result is untyped and not marked non-null.
            classType = type->readTypeOfBinding(m_toplevel->getBinding(type, &name));
        }
        nullCheck(object);
        report2(insn, insn.imm30, static_cast<uint32_t>(argc), classType);
        Traits* result = classType ? classType->itraits() : nullptr;
        s->pop(used + 1);
        s->push(result, result != nullptr);
        return true;
    }
    case OP_callsuper:
    case OP_callsupervoid: {
        readName(insn.imm30, operand);
        checkStack(int64_t{argc} + 1 + operand.runtimeParts, 1);
        if (name.isAttr())
            verifyFailed(1078, decimal(op), m_core->multinameToString(&name));
        const int32_t used = checkRuntimeNameOperands(argc, name);
        const int32_t object = s->stackIndex(used);
        Traits* base = coerceToSuperType(object);
        base->checkOverridesInHierarchy(m_toplevel);
        // The lookup starts at the base type, so an override in the declaring type is passed over.
        // The declared return type is used only for a method binding; other bindings give an
        // untyped result.
        const uint32_t binding = m_toplevel->getBinding(base, &name);
        Traits* result = nullptr;
        if (bindingKind(binding) == kBindMethod) {
            MethodInfo* callee = base->getBindings()->method(bindingIndex(binding));
            if (!callee)
                verifyFailed(kCorruptABCError);
            callee->resolveSignature(m_toplevel);
            result = callee->getSignature()->returnTraits();
        }
        nullCheck(object);
        report2(insn, insn.imm30, static_cast<uint32_t>(argc), base);
        s->pop(used + 1);
        s->push(result, false);
        if (op == OP_callsupervoid)
            s->pop();
        return true;
    }
    case OP_getsuper:
    case OP_setsuper: {
        readName(insn.imm30, operand);
        // setsuper has its value above the name parts, which pushes the name and the object one
        // deeper than for getsuper.
        const int32_t above = op == OP_setsuper ? 1 : 0;
        checkStack(1 + above + operand.runtimeParts, op == OP_setsuper ? 0 : 1);
        const int32_t used = checkRuntimeNameOperands(above, name) + 1;
        if (name.isAttr())
            verifyFailed(1078, decimal(op), m_core->multinameToString(&name));
        const int32_t object = s->stackIndex(used - 1);
        Traits* base = coerceToSuperType(object);
        Traits* result = nullptr;
        if (op == OP_getsuper) {
            base->checkOverridesInHierarchy(m_toplevel);
            const uint32_t binding = m_toplevel->getBinding(base, &name);
            result = binding ? base->readTypeOfBinding(binding) : nullptr;
        }
        nullCheck(object);
        report2(insn, insn.imm30, static_cast<uint32_t>(used), base);
        s->pop(used);
        if (op == OP_getsuper)
            s->push(result, false);
        return true;
    }
    case OP_constructsuper: {
        checkStack(int64_t{argc} + 1, 0);
        const int32_t receiver = s->stackIndex(argc);
        Traits* base = coerceToSuperType(receiver);
        // A base without an init method puts no demands on the arguments, so only the receiver is
        // coerced and checked.
        if (MethodInfo* init = base->init())
            coerceArguments(init, argc);
        nullCheck(receiver);
        report2(insn, 0, static_cast<uint32_t>(argc), base);
        s->pop(argc + 1);
        return true;
    }
    case OP_callstatic: {
        checkStack(int64_t{argc} + 1, 1);
        // The index must be in the pool's range and the method must also exist in the environment,
        // which requires an environment to be present.
        if (insn.imm30 >= m_pool->methodCount() || !m_abcEnv || !m_abcEnv->getMethod(insn.imm30))
            verifyFailed(kCorruptABCError);
        MethodInfo* callee = m_pool->methodAt(insn.imm30);
        callee->resolveSignature(m_toplevel);
        MethodSignature* signature = callee->getSignature();
        // A callee with no receiver type gives nothing to coerce the receiver to, so the call is
        // refused before coerceArguments runs.
        if (!signature->receiverTraits())
            verifyFailed(1109, methodName(callee), methodName(m_method));
        coerceArguments(callee, argc);
        nullCheck(s->stackIndex(argc));
        report2(insn, insn.imm30, static_cast<uint32_t>(argc), signature->returnTraits());
        s->pop(argc + 1);
        s->push(signature->returnTraits(), false);
        return true;
    }
    // Every path here fails, so bytecode can't contain this opcode itself. The writers still
    // receive callmethod, but only from bindMethodCall, where the verifier has chosen the index.
    case OP_callmethod: {
        checkStack(int64_t{argc} + 1, 1);
        if (insn.imm30 == 0)
            verifyFailed(1072);
        Traits* receiver = s->peek(argc).traits;
        if (!receiver)
            verifyFailed(kCorruptABCError);
        verifyFailed(1051, typeName(receiver));
    }
    case OP_call:
        // The function and its receiver lie below the arguments, hence two more values than argc.
        checkStack(int64_t{argc} + 2, 1);
        report1(insn, static_cast<uint32_t>(argc), nullptr);
        s->pop(argc + 2);
        s->push(nullptr, false);
        return true;
    case OP_construct: {
        checkStack(int64_t{argc} + 1, 1);
        Traits* classType = s->peek(argc).traits;
        Traits* result = classType ? classType->itraits() : nullptr;
        report1(insn, static_cast<uint32_t>(argc), nullptr);
        s->pop(argc + 1);
        s->push(result, true);
        return true;
    }
    case OP_applytype:
        checkStack(int64_t{argc} + 1, 1);
        report(insn, nullptr);
        s->pop(argc + 1);
        s->push(nullptr, true);
        return true;
    case OP_newobject:
        checkStack(int64_t{argc} * 2, 1);
        for (int32_t i = 0; i < argc; ++i) {
            // Operands come in pairs with the value above its name. For two pairs the names are at
            // depths 1 and 3, and each must be statically a String; the values may have any type.
            Traits* nameType = s->peek(2 * i + 1).traits;
            if (Traits::builtinCodeOf(nameType) != kBuiltinString)
                verifyFailed(1058, typeName(nameType), typeName(builtin(kBuiltinString)));
        }
        report(insn, nullptr);
        s->pop(argc * 2);
        s->push(builtin(kBuiltinObject), true);
        return true;
    case OP_newarray:
        checkStack(argc, 1);
        report(insn, nullptr);
        s->pop(argc);
        s->push(builtin(kBuiltinArray), true);
        return true;
    default:
        return false;
    }
}

}  // namespace tolvane
