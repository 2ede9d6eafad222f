#include "vm/core/ExecMgrConversions.h"

#include "vm/abc/CompiledInvokers.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VerifyErrorRaise.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// Null of any kind, or undefined.
constexpr bool isNullOrUndefined(Atom atom)
{
    return atom <= kUndefinedAtom;
}

// The types whose native form is the Atom itself.
constexpr bool isAtomForm(BuiltinType code)
{
    return code == kBuiltinAny || code == kBuiltinObject || code == kBuiltinVoid;
}

double numberOf(Atom atom)
{
    return *static_cast<const double*>(atomPointer(atom));
}

}  // namespace

uint64_t unboxReceiver(AvmCore* core, Traits* type, Atom atom)
{
    const BuiltinType code = Traits::builtinCodeOf(type);
    if (isAtomForm(code))
        return atom;
    switch (code) {
    case kBuiltinBoolean:
        return atom > kAtomTagMask ? 1 : 0;
    case kBuiltinInt:
        return intSlot(isIntegerAtom(atom) ? integerAtomValue(atom) : core->atomToInt32(atom));
    case kBuiltinUint:
        return uintSlot(isIntegerAtom(atom) ? static_cast<uint32_t>(integerAtomValue(atom))
                                            : static_cast<uint32_t>(core->atomToInt32(atom)));
    case kBuiltinNumber:
        return doubleSlot(isIntegerAtom(atom) ? integerAtomValue(atom) : numberOf(atom));
    default:
        return atom & ~kAtomTagMask;
    }
}

uint64_t unboxArgument(AvmCore* core, Toplevel* toplevel, Traits* type, Atom atom)
{
    const BuiltinType code = Traits::builtinCodeOf(type);
    switch (code) {
    case kBuiltinAny:
        return atom;
    case kBuiltinBoolean:
        return core->atomToBoolean(atom) ? 1 : 0;
    case kBuiltinInt:
    case kBuiltinUint:
        // Integer Atoms, the common case, convert in place.
        return intSlot(isIntegerAtom(atom) ? integerAtomValue(atom) : core->atomToInt32(atom));
    case kBuiltinNull:
    case kBuiltinVoid:
        return 0;
    case kBuiltinNumber:
        if (isIntegerAtom(atom))
            return doubleSlot(integerAtomValue(atom));
        return doubleSlot(isDoubleAtom(atom) ? numberOf(atom) : core->atomToNumber(atom));
    case kBuiltinObject:
        return atom == kUndefinedAtom ? kNullObjectAtom : atom;
    case kBuiltinString:
        return isNullOrUndefined(atom) ? 0 : pointerSlot(core->atomToString(atom));
    default:
        break;
    }
    if (code > kBuiltinNone)
        return atom;
    // Namespaces and classes: null, or the value when it is of the type.
    if (isNullOrUndefined(atom))
        return 0;
    return pointerSlot(atomPointer(toplevel->coerce(atom, type)));
}

bool argumentCountFits(const MethodSignature* signature, int32_t argc)
{
    return argc >= signature->requiredParamCount() &&
           (argc <= signature->paramCount() || signature->allowExtraArgs());
}

uint64_t nativeAreaBytes(const MethodSignature* signature, int32_t argc)
{
    const int64_t declared = signature->paramCount();
    const int64_t slots = 1 + std::max<int64_t>(declared, argc);
    return ArgumentArea::slotBytes(static_cast<uint64_t>(slots));
}

namespace {

// The receiver and the arguments (args[0 ... argc-1]) into their slots.
void unboxInto(AvmCore* core, Toplevel* toplevel, const MethodSignature* signature, int32_t argc, Atom receiver,
               const Atom* args, uint64_t* area)
{
    area[CompiledEntry::kReceiverSlot] = unboxReceiver(core, signature->receiverTraits(), receiver);
    const int32_t declared = signature->paramCount();
    const int32_t supplied = std::min(argc, declared);
    for (int32_t i = 0; i < supplied; ++i)
        area[CompiledEntry::paramSlot(i)] = unboxArgument(core, toplevel, signature->paramTraits(i + 1), args[i]);
    for (int32_t i = declared; i < argc; ++i)
        area[CompiledEntry::paramSlot(i)] = args[i];
}

}  // namespace

void unboxArguments(AvmCore* core, Toplevel* toplevel, const MethodSignature* signature, int32_t argc,
                    const Atom* atoms, uint64_t* area)
{
    unboxInto(core, toplevel, signature, argc, atoms[0], atoms + 1, area);
}

Atom boxWordResult(AvmCore* core, Traits* type, uintptr_t word)
{
    const BuiltinType code = Traits::builtinCodeOf(type);
    if (isAtomForm(code))
        return word;
    switch (code) {
    case kBuiltinNumber:
        // A word-shaped Number result is the double's bits.
        return boxDoubleResult(core, slotDouble(word));
    case kBuiltinBoolean:
        return static_cast<uint32_t>(word) != 0 ? kTrueAtom : kFalseAtom;
    case kBuiltinInt:
        return core->intToAtom(static_cast<int32_t>(static_cast<uint32_t>(word)));
    case kBuiltinUint:
        return core->uintToAtom(static_cast<uint32_t>(word));
    case kBuiltinNamespace:
        return pointerToAtom(reinterpret_cast<void*>(word), kNamespaceType);
    case kBuiltinString:
        return pointerToAtom(reinterpret_cast<void*>(word), kStringType);
    default:
        return pointerToAtom(reinterpret_cast<void*>(word), kObjectType);
    }
}

Atom boxDoubleResult(AvmCore* core, double value)
{
    // An integral result in the integer Atom range (not -0) needs no box;
    // the test is doubleToAtom's, made here in line.
    if (value >= kMinIntegerAtom && value <= kMaxIntegerAtom) {
        const auto integral = static_cast<int32_t>(value);
        if (static_cast<double>(integral) == value && (integral != 0 || !std::signbit(value)))
            return integerToAtom(integral);
    }
    return core->doubleToAtom(value);
}

uintptr_t invokeNativeWithArguments(MethodEnv* env, Atom receiver, int32_t argc, const Atom* args)
{
    MethodInfo* method = env->method();
    Toplevel* toplevel = env->toplevel();
    if (!method->isResolved())
        method->resolveSignature(toplevel);
    const MethodSignature* signature = method->getSignature();
    if (!argumentCountFits(signature, argc))
        env->throwArgumentCountError(argc);
    if (entersCompiledDirectly(env))
        return invokeCompiledWithArguments(env, signature, receiver, argc, args);
    AvmCore* core = toplevel->core();
    ArgumentArea area(toplevel, nativeAreaBytes(signature, argc));
    unboxInto(core, toplevel, signature, argc, receiver, args, area.slots());
    Traits* returnType = signature->returnTraits();
    if (Traits::builtinCodeOf(returnType) == kBuiltinNumber) {
        // An environment made before its method's signature existed holds
        // the word form of the copying stub; a Number result needs the
        // double form.
        if (env->implEntry == reinterpret_cast<MethodInfo::Entry>(&copyEntryOnFirstCall))
            env->implEntry = reinterpret_cast<MethodInfo::Entry>(&copyEntryOnFirstCallDouble);
        auto entry = reinterpret_cast<NativeNumberThunk>(env->implEntry);
        return boxDoubleResult(core, entry(env, argc, area.slots()));
    }
    auto entry = reinterpret_cast<NativeThunk>(env->implEntry);
    return boxWordResult(core, returnType, entry(env, argc, area.slots()));
}

uintptr_t invokeNativeWithAtoms(MethodEnv* env, int32_t argc, uintptr_t* atoms)
{
    return invokeNativeWithArguments(env, atoms[0], argc, atoms + 1);
}

ArgumentArea::ArgumentArea(Toplevel* toplevel, uint64_t bytes)
{
    if (bytes <= kStackBytes) {
        m_slots = m_local;
        return;
    }
    if (bytes > kMaxBytes)
        toplevel->throwError(kOutOfMemoryError);
    Krgc::GC* gc = toplevel->core()->gc;
    m_slots = static_cast<uint64_t*>(gc->allocaPush(static_cast<size_t>(bytes), m_record));
}

ArgumentArea::~ArgumentArea()
{
    if (m_record.gc)
        m_record.gc->allocaPopTo(m_record.previousTop);
}

}  // namespace tolvane
