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

namespace {

[[gnu::always_inline]] inline uint64_t unboxReceiverInLine(AvmCore* core, Traits* type, Atom atom)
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

}  // namespace

uint64_t unboxReceiver(AvmCore* core, Traits* type, Atom atom)
{
    return unboxReceiverInLine(core, type, atom);
}

namespace {

// An argument of a parameter whose code converts by the code alone.
uint64_t unboxArgumentOfCode(AvmCore* core, BuiltinType code, Atom atom)
{
    switch (code) {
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
        return atom;
    }
}

}  // namespace

uint64_t unboxArgument(AvmCore* core, Toplevel* toplevel, Traits* type, Atom atom)
{
    const BuiltinType code = Traits::builtinCodeOf(type);
    if (convertsByBuiltinCode(code))
        return unboxArgumentOfCode(core, code, atom);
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

namespace {

Atom boxWordOfCode(AvmCore* core, BuiltinType code, uintptr_t word);

}  // namespace

Atom boxWordResult(AvmCore* core, Traits* type, uintptr_t word)
{
    return boxWordOfCode(core, Traits::builtinCodeOf(type), word);
}

Atom boxWordResultOfCode(AvmCore* core, BuiltinType code, uintptr_t word)
{
    return boxWordOfCode(core, code, word);
}

namespace {

// An integral result in the integer Atom range (not -0) needs no box; the
// test is doubleToAtom's, made here in line.
[[gnu::always_inline]] inline Atom boxDouble(AvmCore* core, double value)
{
    if (value >= kMinIntegerAtom && value <= kMaxIntegerAtom) {
        const auto integral = static_cast<int32_t>(value);
        if (static_cast<double>(integral) == value && (integral != 0 || !std::signbit(value)))
            return integerToAtom(integral);
    }
    return core->doubleToAtom(value);
}

}  // namespace

Atom boxDoubleResult(AvmCore* core, double value)
{
    return boxDouble(core, value);
}

namespace {

Atom boxWordOfCode(AvmCore* core, BuiltinType code, uintptr_t word)
{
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

}  // namespace

// ---- The late-bound entry of compiled methods: defined here, beside the
// unboxing and boxing it uses, so that the whole path from BaseExecMgr::call
// to the entry adapter is one function.

bool entersCompiledDirectly(MethodEnv* env)
{
    const auto entry = env->implEntry;
    return (entry == reinterpret_cast<MethodInfo::Entry>(&invokeCompiledMethod) ||
            entry == reinterpret_cast<MethodInfo::Entry>(&invokeCompiledMethodNumber)) &&
           !(env->method()->flags() & (MethodInfo::kNeedArguments | MethodInfo::kNeedRest));
}

namespace {

// The slots of the late-bound path that stay on the machine stack: the
// receiver, eight parameters and the environment.
constexpr int32_t kInlineParams = 8;

// An argument in its declared type's native form: the integer and double
// Atoms of int, uint and Number parameters and untyped values in line, every
// other case through unboxArgument. The conversion is the one unboxArgument
// makes, which already gives the marshaller's result (an undefined Object
// becomes null; every other type converts to itself unchanged).
[[gnu::always_inline]] inline uint64_t unboxInLine(AvmCore* core, Toplevel* toplevel, Traits* type, Atom atom)
{
    switch (Traits::builtinCodeOf(type)) {
    case kBuiltinAny:
        return atom;
    case kBuiltinInt:
    case kBuiltinUint:
        if (isIntegerAtom(atom))
            return intSlot(integerAtomValue(atom));
        break;
    case kBuiltinNumber:
        if (isIntegerAtom(atom))
            return doubleSlot(integerAtomValue(atom));
        if (isDoubleAtom(atom))
            return doubleSlot(*static_cast<const double*>(atomPointer(atom)));
        break;
    default:
        break;
    }
    return unboxArgument(core, toplevel, type, atom);
}

[[gnu::always_inline]] inline Atom enterCompiled(MethodEnv* env, Toplevel* toplevel,
                                                 const MethodSignature* signature, Atom receiver, int32_t argc,
                                                 const Atom* args, uint64_t* slots)
{
    MethodInfo* method = env->method();
    AvmCore* core = toplevel->core();
    const int32_t declared = signature->paramCount();
    Traits* type = signature->receiverTraits();
    uint64_t self = unboxReceiverInLine(core, type, receiver);
    if (Traits::builtinCodeOf(type) == kBuiltinObject && self == kUndefinedAtom)
        self = kNullObjectAtom;
    slots[CompiledEntry::kReceiverSlot] = self;
    const int32_t supplied = std::min(argc, declared);
    for (int32_t i = 0; i < supplied; ++i)
        slots[CompiledEntry::paramSlot(i)] = unboxInLine(core, toplevel, signature->paramTraits(i + 1), args[i]);
    slots[CompiledEntry::slotCount(declared, false)] = pointerSlot(env);
    Traits* returnType = signature->returnTraits();
    if (Traits::builtinCodeOf(returnType) == kBuiltinNumber)
        return boxDouble(core, reinterpret_cast<AotNumberEntry>(method->nativeHandler())(env, argc, slots));
    return boxWordResult(core, returnType, reinterpret_cast<AotEntry>(method->nativeHandler())(env, argc, slots));
}

// The words go straight to the entry adapter: each argument is unboxed to
// its declared type once (the marshaller's conversion of a type to itself
// changes nothing more).
[[gnu::always_inline]] inline Atom enterCompiledWithArguments(MethodEnv* env, Toplevel* toplevel,
                                                              const MethodSignature* signature, Atom receiver,
                                                              int32_t argc, const Atom* args)
{
    const int32_t declared = signature->paramCount();
    if (declared <= kInlineParams) [[likely]] {
        uint64_t slots[CompiledEntry::slotCount(kInlineParams, false) + 1];
        return enterCompiled(env, toplevel, signature, receiver, argc, args, slots);
    }
    ArgumentArea words(toplevel, ArgumentArea::slotBytes(CompiledEntry::slotCount(declared, false) + 1));
    return enterCompiled(env, toplevel, signature, receiver, argc, args, words.slots());
}

}  // namespace

[[gnu::noinline]] Atom invokeCompiledWithArguments(MethodEnv* env, const MethodSignature* signature, Atom receiver,
                                                   int32_t argc, const Atom* args)
{
    return enterCompiledWithArguments(env, env->toplevel(), signature, receiver, argc, args);
}

namespace {

// A native method's thunk, or a compiled method entered through its
// marshalling invoker: the arguments unboxed into an argument area. Kept out
// of line so that the direct path's frame stays small.
[[gnu::noinline]] uintptr_t enterThunk(MethodEnv* env, Toplevel* toplevel, const MethodSignature* signature,
                                      Atom receiver, int32_t argc, const Atom* args)
{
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

}  // namespace

namespace {

// ---- The recorded shape's path: the signature is not read.

AvmCore* coreOf(MethodEnv* env)
{
    return env->toplevel()->core();
}

[[gnu::noinline]] uint64_t convertArgument(MethodEnv* env, BuiltinType code, Atom atom)
{
    return unboxArgumentOfCode(coreOf(env), code, atom);
}

[[gnu::noinline]] int32_t convertToInt32(MethodEnv* env, Atom atom)
{
    return coreOf(env)->atomToInt32(atom);
}

[[gnu::noinline]] Atom boxWordOfCodeFor(MethodEnv* env, BuiltinType code, uintptr_t word)
{
    return boxWordOfCode(coreOf(env), code, word);
}

[[gnu::noinline]] Atom boxNumberFor(MethodEnv* env, double value)
{
    return coreOf(env)->doubleToAtom(value);
}

// unboxReceiverInLine by the receiver's code, with the Object rule of
// enterCompiled (undefined becomes null).
[[gnu::always_inline]] inline uint64_t unboxReceiverOfCode(MethodEnv* env, BuiltinType code, Atom atom)
{
    switch (code) {
    case kBuiltinAny:
    case kBuiltinVoid:
        return atom;
    case kBuiltinObject:
        return atom == kUndefinedAtom ? kNullObjectAtom : atom;
    case kBuiltinBoolean:
        return atom > kAtomTagMask ? 1 : 0;
    case kBuiltinInt:
        return intSlot(isIntegerAtom(atom) ? integerAtomValue(atom) : convertToInt32(env, atom));
    case kBuiltinUint:
        return uintSlot(isIntegerAtom(atom) ? static_cast<uint32_t>(integerAtomValue(atom))
                                            : static_cast<uint32_t>(convertToInt32(env, atom)));
    case kBuiltinNumber:
        return doubleSlot(isIntegerAtom(atom) ? integerAtomValue(atom) : numberOf(atom));
    default:
        return atom & ~kAtomTagMask;
    }
}

// unboxInLine by the parameter's code.
[[gnu::always_inline]] inline uint64_t unboxOfCode(MethodEnv* env, BuiltinType code, Atom atom)
{
    switch (code) {
    case kBuiltinAny:
        return atom;
    case kBuiltinInt:
    case kBuiltinUint:
        if (isIntegerAtom(atom))
            return intSlot(integerAtomValue(atom));
        break;
    case kBuiltinNumber:
        if (isIntegerAtom(atom))
            return doubleSlot(integerAtomValue(atom));
        if (isDoubleAtom(atom))
            return doubleSlot(numberOf(atom));
        break;
    default:
        break;
    }
    return convertArgument(env, code, atom);
}

Atom enterCompiledByShape(MethodEnv* env, const MethodInfo::DirectCallShape& shape, Atom receiver, int32_t argc,
                          const Atom* args)
{
    uint64_t slots[CompiledEntry::slotCount(MethodInfo::DirectCallShape::kMaxParams, false) + 1];
    const int32_t declared = shape.paramCount;
    slots[CompiledEntry::kReceiverSlot] =
        unboxReceiverOfCode(env, static_cast<BuiltinType>(shape.receiverCode), receiver);
    const int32_t supplied = std::min(argc, declared);
    for (int32_t i = 0; i < supplied; ++i)
        slots[CompiledEntry::paramSlot(i)] = unboxOfCode(env, static_cast<BuiltinType>(shape.paramCodes[i]), args[i]);
    slots[CompiledEntry::slotCount(declared, false)] = pointerSlot(env);
    const auto returnCode = static_cast<BuiltinType>(shape.returnCode);
    void (*handler)() = env->method()->nativeHandler();
    if (returnCode == kBuiltinNumber) {
        const double value = reinterpret_cast<AotNumberEntry>(handler)(env, argc, slots);
        if (value >= kMinIntegerAtom && value <= kMaxIntegerAtom) {
            const auto integral = static_cast<int32_t>(value);
            if (static_cast<double>(integral) == value && (integral != 0 || !std::signbit(value)))
                return integerToAtom(integral);
        }
        return boxNumberFor(env, value);
    }
    const uintptr_t word = reinterpret_cast<AotEntry>(handler)(env, argc, slots);
    if (isAtomForm(returnCode))
        return word;
    return boxWordOfCodeFor(env, returnCode, word);
}

}  // namespace

void recordDirectCallShape(MethodInfo* method, const MethodSignature* signature)
{
    const int32_t declared = signature->paramCount();
    if (declared > MethodInfo::DirectCallShape::kMaxParams)
        return;
    MethodInfo::DirectCallShape shape;
    for (int32_t i = 0; i < declared; ++i) {
        const BuiltinType code = Traits::builtinCodeOf(signature->paramTraits(i + 1));
        if (!convertsByBuiltinCode(code))
            return;
        shape.paramCodes[i] = static_cast<uint8_t>(code);
    }
    shape.paramCount = static_cast<uint8_t>(declared);
    shape.requiredCount = static_cast<uint8_t>(signature->requiredParamCount());
    shape.allowExtraArgs = signature->allowExtraArgs();
    // A receiver that does not convert by its code is of the declaring
    // class, which the method itself names.
    Traits* receiver = signature->receiverTraits();
    const BuiltinType receiverCode = Traits::builtinCodeOf(receiver);
    if (!convertsByBuiltinCode(receiverCode) && receiver != method->declaringTraits())
        return;
    shape.receiverCode = static_cast<uint8_t>(receiverCode);
    shape.returnCode = static_cast<uint8_t>(Traits::builtinCodeOf(signature->returnTraits()));
    shape.ready = true;
    method->setDirectCallShape(shape);
}

uintptr_t invokeNativeWithArguments(MethodEnv* env, Atom receiver, int32_t argc, const Atom* args)
{
    MethodInfo* method = env->method();
    const MethodInfo::DirectCallShape& shape = method->directCallShape();
    if (shape.ready && entersCompiledDirectly(env)) [[likely]] {
        if (argc < shape.requiredCount || (argc > shape.paramCount && !shape.allowExtraArgs)) [[unlikely]]
            env->throwArgumentCountError(argc);
        return enterCompiledByShape(env, shape, receiver, argc, args);
    }
    Toplevel* toplevel = env->toplevel();
    if (!method->isResolved())
        method->resolveSignature(toplevel);
    const MethodSignature* signature = method->getSignature();
    if (!argumentCountFits(signature, argc))
        env->throwArgumentCountError(argc);
    if (entersCompiledDirectly(env) && signature->paramCount() <= kInlineParams) [[likely]] {
        recordDirectCallShape(method, signature);
        uint64_t slots[CompiledEntry::slotCount(kInlineParams, false) + 1];
        return enterCompiled(env, toplevel, signature, receiver, argc, args, slots);
    }
    if (entersCompiledDirectly(env))
        return invokeCompiledWithArguments(env, signature, receiver, argc, args);
    return enterThunk(env, toplevel, signature, receiver, argc, args);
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
