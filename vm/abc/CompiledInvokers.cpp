#include "vm/abc/CompiledInvokers.h"

#include "vm/abc/ArgumentPacking.h"

#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ExecMgrConversions.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Traits.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <algorithm>
#include <cassert>

namespace tolvane {

namespace {

constexpr uint32_t kRestOrArguments = MethodInfo::kNeedArguments | MethodInfo::kNeedRest;

// The adapter's word result in the expected type's native form.
uintptr_t convertWord(ResultConversion conversion, uintptr_t result, Traits* expected, MethodEnv* env)
{
    return conversion == ResultConversion::kWord ? convertResult(result, expected, env) : result;
}


// The count check, before anything is converted.
const MethodSignature* checkedSignature(MethodEnv* env, int32_t argc)
{
    const MethodSignature* signature = env->method()->getSignature();
    const int32_t declared = signature->paramCount();
    if (argc < signature->requiredParamCount() || (argc > declared && !signature->allowExtraArgs()))
        env->throwArgumentCountError(argc);
    return signature;
}

// The arguments Array (when the method uses arguments) or the rest Array
// (when it has a rest parameter and extra values came), from the area's
// receiver, declared parameters in their native forms, and extra Atoms.
ArrayObject* restOrArgumentsArray(MethodEnv* env, const MethodSignature* signature, int32_t argc,
                                  const uint64_t* area)
{
    const uint32_t flags = env->method()->flags();
    if (!(flags & kRestOrArguments))
        return nullptr;
    const int32_t declared = signature->paramCount();
    if (!(flags & MethodInfo::kNeedArguments)) {
        if (argc <= declared)
            return nullptr;
        return ArrayClass::of(env->toplevel())
            ->newArrayFromValues(reinterpret_cast<const Atom*>(area + CompiledEntry::paramSlot(declared)),
                                 static_cast<uint32_t>(argc - declared));
    }
    Toplevel* toplevel = env->toplevel();
    const Atom receiver = static_cast<Atom>(convertArgValue(toplevel, nullptr, area[0], signature->paramTraits(0)));
    ArrayObject* arguments = env->createArguments(&receiver, 0);
    for (int32_t i = 1; i <= argc; ++i) {
        // Declared parameters are boxed from their types; extras are Atoms.
        const Atom value = i <= declared
                               ? static_cast<Atom>(convertArgValue(toplevel, nullptr, area[i], signature->paramTraits(i)))
                               : static_cast<Atom>(area[i]);
        arguments->push(&value, 1);
    }
    return arguments;
}

// The rest triple (for a method that asks for it) and the environment after
// the declared parameters, and the converter choice. Extra arguments of a
// method with IGNORE_REST are dropped; the slots of omitted optional
// parameters are the adapter's to fill.
ResultConversion finishWords(MethodEnv* env, const MethodSignature* signature, Traits* expected, uint64_t* words,
                             ArrayObject* restOrArguments)
{
    const auto declared = static_cast<uint32_t>(signature->paramCount());
    const bool triple = env->method()->flags() & kRestOrArguments;
    if (triple) {
        Toplevel* toplevel = env->toplevel();
        ArrayObject* array = restOrArguments ? restOrArguments : ArrayClass::of(toplevel)->newArray(0);
        // The body reads the values from a vector of their own.
        const uint32_t count = array->denseCount();
        Atom* vector = nullptr;
        if (count) {
            Krgc::GC* gc = toplevel->core()->gc;
            vector = static_cast<Atom*>(gc->alloc(size_t{count} * sizeof(Atom), Krgc::GC::kContainsPointers));
            for (uint32_t i = 0; i < count; ++i)
                vector[i] = array->dense().get(i);
        }
        words[CompiledEntry::restAtomsSlot(declared)] = pointerSlot(vector);
        words[CompiledEntry::restCountSlot(declared)] = uintSlot(count);
        words[CompiledEntry::restArraySlot(declared)] = pointerSlot(array);
    }
    words[CompiledEntry::slotCount(declared, triple)] = pointerSlot(env);
    return chooseResultConversion(signature->returnTraits(), expected);
}

}  // namespace

ResultConversion marshalArgsFromArea(MethodEnv* env, Traits* expected, int32_t argc, const uint64_t* area,
                                     uint64_t* words)
{
    const MethodSignature* signature = checkedSignature(env, argc);
    Toplevel* toplevel = env->toplevel();
    ArrayObject* restOrArguments = restOrArgumentsArray(env, signature, argc, area);
    // The receiver and the supplied declared parameters: the area holds
    // them in their declared types already, so only Object values change
    // (undefined becomes null).
    const int32_t supplied = std::min(argc, signature->paramCount());
    for (int32_t i = 0; i <= supplied; ++i) {
        Traits* type = signature->paramTraits(i);
        words[i] = convertArgValue(toplevel, type, area[i], type);
    }
    return finishWords(env, signature, expected, words, restOrArguments);
}

ResultConversion marshalArgsFromTypedList(MethodEnv* env, Traits* expected, uint32_t typeWord, va_list args,
                                          uint64_t* words)
{
    // The receiver's code and one per argument.
    const uint64_t areaBytes = invocationAreaSize(typeWord, env);
    const int32_t argc = static_cast<int32_t>(areaBytes / sizeof(uint64_t)) - 1;
    if (env->method()->flags() & kRestOrArguments) {
        // The extra values become Atoms of the rest or arguments Array: the
        // list is packed into an invocation area first.
        checkedSignature(env, argc);
        ArgumentArea area(env->toplevel(), areaBytes);
        packTypedArgsForCall(area.slots(), typeWord, env, args);
        return marshalArgsFromArea(env, expected, argc, area.slots(), words);
    }
    const MethodSignature* signature = checkedSignature(env, argc);
    const int32_t supplied = std::min(argc, signature->paramCount());
    // The supplied values, converted from their codes' types; the rest of
    // the list is not read.
    uint32_t codes = 0;
    for (int32_t i = 0; i <= supplied; ++i)
        codes |= ((typeWord >> (28 - 4 * i)) & 0x0F) << (28 - 4 * i);
    packTypedArgsForCall(words, codes, env, args);
    return finishWords(env, signature, expected, words, nullptr);
}

uintptr_t invokeCompiledMethod(MethodEnv* env, int32_t argc, uint64_t* area)
{
    MethodInfo* method = env->method();
    Traits* expected = method->getSignature()->returnTraits();
    assert(Traits::builtinCodeOf(expected) != kBuiltinNumber && "a Number method is entered in the double shape");
    ArgumentArea words(env->toplevel(), compiledArgAreaSize(method));
    const ResultConversion conversion = marshalArgsFromArea(env, expected, argc, area, words.slots());
    auto adapter = reinterpret_cast<AotEntry>(method->nativeHandler());
    return convertWord(conversion, adapter(env, argc, words.slots()), expected, env);
}

double invokeCompiledMethodNumber(MethodEnv* env, int32_t argc, uint64_t* area)
{
    MethodInfo* method = env->method();
    Toplevel* toplevel = env->toplevel();
    Traits* expected = static_cast<Traits*>(toplevel->core()->builtinTraits[kBuiltinNumber - 1]);
    ArgumentArea words(toplevel, compiledArgAreaSize(method));
    const ResultConversion conversion = marshalArgsFromArea(env, expected, argc, area, words.slots());
    if (conversion == ResultConversion::kNone)
        return reinterpret_cast<AotNumberEntry>(method->nativeHandler())(env, argc, words.slots());
    auto adapter = reinterpret_cast<AotEntry>(method->nativeHandler());
    return convertResultToNumber(adapter(env, argc, words.slots()), expected, env);
}

}  // namespace tolvane
