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
#include <array>
#include <cmath>
#include <utility>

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
// 0 (no integer Atom) when the value needs a box.
[[gnu::always_inline]] inline Atom integerAtomOfDouble(double value)
{
    if (value >= kMinIntegerAtom && value <= kMaxIntegerAtom) {
        const auto integral = static_cast<int32_t>(value);
        if (static_cast<double>(integral) == value && (integral != 0 || !std::signbit(value)))
            return integerToAtom(integral);
    }
    return 0;
}

[[gnu::always_inline]] inline Atom boxDouble(AvmCore* core, double value)
{
    if (const Atom integer = integerAtomOfDouble(value))
        return integer;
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

AvmCore* execCoreOf(MethodEnv* env)
{
    return env->toplevel()->core();
}

[[gnu::noinline]] uint64_t convertArgument(MethodEnv* env, BuiltinType code, Atom atom)
{
    return unboxArgumentOfCode(execCoreOf(env), code, atom);
}

[[gnu::noinline]] int32_t convertToInt32(MethodEnv* env, Atom atom)
{
    return execCoreOf(env)->atomToInt32(atom);
}

[[gnu::noinline]] Atom boxWordOfCodeFor(MethodEnv* env, BuiltinType code, uintptr_t word)
{
    return boxWordOfCode(execCoreOf(env), code, word);
}

[[gnu::noinline]] Atom boxNumberFor(MethodEnv* env, double value)
{
    return execCoreOf(env)->doubleToAtom(value);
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
        if (const Atom integer = integerAtomOfDouble(value))
            return integer;
        return boxNumberFor(env, value);
    }
    const uintptr_t word = reinterpret_cast<AotEntry>(handler)(env, argc, slots);
    if (isAtomForm(returnCode))
        return word;
    return boxWordOfCodeFor(env, returnCode, word);
}

// ---- The shape's own callers, for calls that supply exactly the declared
// parameters. A method of up to kKnownKindParams parameters gets a caller
// made for the conversion of each parameter; longer ones get one per count
// that converts by the recorded codes. Either way the conversions are
// unrolled and the frame holds only the words the adapter takes.

// How a shape's result becomes an Atom.
enum class ShapeResult : uint8_t {
    kNumber,  // the double adapter's result, boxed
    kAtom,    // untyped, Object and void: the word is the Atom
    kWord,    // boxed by the return code (an int that fits in line)
};

// How a parameter is converted: untyped values as they are, int and uint
// from integer Atoms and Number from integer and double Atoms in line (any
// other value through the code's conversion), or by the recorded code.
enum class ParamKind : uint8_t { kAtom, kInt, kNumber, kByCode };
constexpr size_t kParamKinds = 4;
constexpr int32_t kKnownKindParams = 2;

constexpr ShapeResult shapeResultOf(BuiltinType code)
{
    if (code == kBuiltinNumber)
        return ShapeResult::kNumber;
    if (isAtomForm(code))
        return ShapeResult::kAtom;
    return ShapeResult::kWord;
}

constexpr ParamKind paramKindOf(BuiltinType code)
{
    switch (code) {
    case kBuiltinAny:
        return ParamKind::kAtom;
    case kBuiltinInt:
    case kBuiltinUint:
        return ParamKind::kInt;
    case kBuiltinNumber:
        return ParamKind::kNumber;
    default:
        return ParamKind::kByCode;
    }
}

template <ParamKind kKind>
[[gnu::always_inline]] inline uint64_t unboxOfKind(MethodEnv* env, uint8_t code, Atom atom)
{
    if constexpr (kKind == ParamKind::kAtom) {
        return atom;
    } else if constexpr (kKind == ParamKind::kInt) {
        // int and uint convert alike; the slot keeps the low 32 bits.
        if (isIntegerAtom(atom)) [[likely]]
            return intSlot(integerAtomValue(atom));
        return convertArgument(env, kBuiltinInt, atom);
    } else if constexpr (kKind == ParamKind::kNumber) {
        if (isIntegerAtom(atom))
            return doubleSlot(integerAtomValue(atom));
        if (isDoubleAtom(atom))
            return doubleSlot(numberOf(atom));
        return convertArgument(env, kBuiltinNumber, atom);
    } else {
        return unboxOfCode(env, static_cast<BuiltinType>(code), atom);
    }
}

template <ShapeResult kResult, ParamKind... kKinds>
uintptr_t callByShape(MethodEnv* env, uintptr_t receiver, const uintptr_t* args)
{
    constexpr auto kParams = static_cast<uint32_t>(sizeof...(kKinds));
    MethodInfo* method = env->method();
    const MethodInfo::DirectCallShape& shape = method->directCallShape();
    uint64_t slots[CompiledEntry::slotCount(kParams, false) + 1];
    const auto receiverCode = static_cast<BuiltinType>(shape.receiverCode);
    // A receiver of the declaring class, the common case, is its pointer.
    slots[CompiledEntry::kReceiverSlot] = receiverCode == kBuiltinNone ? (receiver & ~kAtomTagMask)
                                                                       : unboxReceiverOfCode(env, receiverCode, receiver);
    [&]<size_t... kIndex>(std::index_sequence<kIndex...>) {
        ((slots[CompiledEntry::paramSlot(kIndex)] = unboxOfKind<kKinds>(env, shape.paramCodes[kIndex], args[kIndex])),
         ...);
    }(std::index_sequence_for<decltype(kKinds)...>{});
    slots[CompiledEntry::slotCount(kParams, false)] = pointerSlot(env);
    void (*handler)() = method->nativeHandler();
    if constexpr (kResult == ShapeResult::kNumber) {
        const double value = reinterpret_cast<AotNumberEntry>(handler)(env, kParams, slots);
        if (const Atom integer = integerAtomOfDouble(value))
            return integer;
        return boxNumberFor(env, value);
    } else {
        const uintptr_t word = reinterpret_cast<AotEntry>(handler)(env, kParams, slots);
        if constexpr (kResult == ShapeResult::kAtom) {
            return word;
        } else {
            const auto returnCode = static_cast<BuiltinType>(shape.returnCode);
            if (returnCode == kBuiltinInt && fitsIntegerAtom(slotInt(word)))
                return integerToAtom(slotInt(word));
            return boxWordOfCodeFor(env, returnCode, word);
        }
    }
}

// The callers of count parameters converted by their codes.
template <ShapeResult kResult, size_t... kIndex>
constexpr MethodInfo::DirectCaller byCodeCallerOf(std::index_sequence<kIndex...>)
{
    return &callByShape<kResult, (static_cast<void>(kIndex), ParamKind::kByCode)...>;
}

template <ShapeResult kResult, size_t... kCount>
constexpr std::array<MethodInfo::DirectCaller, sizeof...(kCount)> byCodeCallersOf(std::index_sequence<kCount...>)
{
    return {byCodeCallerOf<kResult>(std::make_index_sequence<kCount>{})...};
}

// The callers of up to kKnownKindParams parameters by their kinds: entry 0
// takes none, 1 + k one of kind k, 1 + kParamKinds + k0 + kParamKinds * k1
// two.
template <ShapeResult kResult, size_t... kIndex>
constexpr std::array<MethodInfo::DirectCaller, sizeof...(kIndex)> knownKindCallersOf(std::index_sequence<kIndex...>)
{
    constexpr auto callerAt = []<size_t kAt>() -> MethodInfo::DirectCaller {
        if constexpr (kAt == 0) {
            return &callByShape<kResult>;
        } else if constexpr (kAt <= kParamKinds) {
            return &callByShape<kResult, static_cast<ParamKind>(kAt - 1)>;
        } else {
            constexpr size_t kPair = kAt - 1 - kParamKinds;
            return &callByShape<kResult, static_cast<ParamKind>(kPair % kParamKinds),
                                static_cast<ParamKind>(kPair / kParamKinds)>;
        }
    };
    return {callerAt.template operator()<kIndex>()...};
}

template <ShapeResult kResult>
constexpr auto kByCodeCallers =
    byCodeCallersOf<kResult>(std::make_index_sequence<MethodInfo::DirectCallShape::kMaxParams + 1>{});

template <ShapeResult kResult>
constexpr auto kKnownKindCallers =
    knownKindCallersOf<kResult>(std::make_index_sequence<1 + kParamKinds + kParamKinds * kParamKinds>{});

template <ShapeResult kResult>
MethodInfo::DirectCaller shapeCallerOf(const MethodInfo::DirectCallShape& shape)
{
    const int32_t count = shape.paramCount;
    if (count > kKnownKindParams)
        return kByCodeCallers<kResult>[static_cast<size_t>(count)];
    size_t at = 0;
    size_t base = 1;
    for (int32_t i = 0; i < count; ++i) {
        at += base * static_cast<size_t>(paramKindOf(static_cast<BuiltinType>(shape.paramCodes[i])));
        base *= kParamKinds;
    }
    return kKnownKindCallers<kResult>[(count == 0 ? 0 : count == 1 ? 1 : 1 + kParamKinds) + at];
}

bool entersThroughCompiledInvoker(MethodInfo::Entry entry)
{
    return entry == reinterpret_cast<MethodInfo::Entry>(&invokeCompiledMethod) ||
           entry == reinterpret_cast<MethodInfo::Entry>(&invokeCompiledMethodNumber);
}

// Gives a recorded shape its caller while the method's entry is a compiled
// invoker and no rest or arguments Array is asked for.
void chooseDirectCaller(MethodInfo* method)
{
    MethodInfo::DirectCallShape shape = method->directCallShape();
    shape.caller = nullptr;
    if (shape.ready && entersThroughCompiledInvoker(method->entry()) &&
        !(method->flags() & (MethodInfo::kNeedArguments | MethodInfo::kNeedRest))) {
        switch (shapeResultOf(static_cast<BuiltinType>(shape.returnCode))) {
        case ShapeResult::kNumber:
            shape.caller = shapeCallerOf<ShapeResult::kNumber>(shape);
            break;
        case ShapeResult::kAtom:
            shape.caller = shapeCallerOf<ShapeResult::kAtom>(shape);
            break;
        case ShapeResult::kWord:
            shape.caller = shapeCallerOf<ShapeResult::kWord>(shape);
            break;
        }
    }
    method->setDirectCallShape(shape);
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
    chooseDirectCaller(method);
}

namespace {

// Every call the shape's caller does not take: fewer or more arguments than
// declared, an environment on another entry, a shape not recorded yet.
[[gnu::noinline]] uintptr_t invokeNativeByRecord(MethodEnv* env, Atom receiver, int32_t argc, const Atom* args)
{
    MethodInfo* method = env->method();
    const MethodInfo::DirectCallShape& shape = method->directCallShape();
    if (shape.ready && entersCompiledDirectly(env)) [[likely]] {
        if (argc < shape.requiredCount || (argc > shape.paramCount && !shape.allowExtraArgs)) [[unlikely]]
            env->throwArgumentCountError(argc);
        if (!shape.caller)
            chooseDirectCaller(method);
        return enterCompiledByShape(env, method->directCallShape(), receiver, argc, args);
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

}  // namespace

uintptr_t invokeNativeWithArguments(MethodEnv* env, Atom receiver, int32_t argc, const Atom* args)
{
    // The shape's caller takes a call that supplies exactly the declared
    // parameters; the count then fits by itself.
    if (MethodInfo::DirectCaller caller = env->directCaller(argc)) [[likely]]
        return caller(env, receiver, args);
    return invokeNativeByRecord(env, receiver, argc, args);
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
