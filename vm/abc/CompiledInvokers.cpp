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


// The count check and the refusal of rest and arguments methods, before
// anything is converted.
const MethodSignature* checkedSignature(MethodEnv* env, int32_t argc)
{
    MethodInfo* method = env->method();
    const MethodSignature* signature = method->getSignature();
    const int32_t declared = signature->paramCount();
    if (argc < signature->requiredParamCount() || (argc > declared && !signature->allowExtraArgs()))
        env->throwArgumentCountError(argc);
    // The rest and arguments Arrays come with the Array storage; until it
    // exists such a method is refused loudly instead of being entered
    // without its rest triple.
    if (method->flags() & kRestOrArguments)
        aotNotImplemented(env, "rest and arguments Arrays of compiled methods");
    return signature;
}

// The environment after the declared parameters, and the converter choice.
// Extra arguments of a method with IGNORE_REST are dropped; the slots of
// omitted optional parameters are the adapter's to fill.
ResultConversion finishWords(MethodEnv* env, const MethodSignature* signature, Traits* expected, uint64_t* words)
{
    words[CompiledEntry::slotCount(static_cast<uint32_t>(signature->paramCount()), false)] = pointerSlot(env);
    return chooseResultConversion(signature->returnTraits(), expected);
}

}  // namespace

ResultConversion marshalArgsFromArea(MethodEnv* env, Traits* expected, int32_t argc, const uint64_t* area,
                                     uint64_t* words)
{
    const MethodSignature* signature = checkedSignature(env, argc);
    Toplevel* toplevel = env->toplevel();
    // The receiver and the supplied declared parameters: the area holds
    // them in their declared types already, so only Object values change
    // (undefined becomes null).
    const int32_t supplied = std::min(argc, signature->paramCount());
    for (int32_t i = 0; i <= supplied; ++i) {
        Traits* type = signature->paramTraits(i);
        words[i] = convertArgValue(toplevel, type, area[i], type);
    }
    return finishWords(env, signature, expected, words);
}

ResultConversion marshalArgsFromTypedList(MethodEnv* env, Traits* expected, uint32_t typeWord, va_list args,
                                          uint64_t* words)
{
    // The receiver's code and one per argument.
    const int32_t argc = static_cast<int32_t>(invocationAreaSize(typeWord, env) / sizeof(uint64_t)) - 1;
    const MethodSignature* signature = checkedSignature(env, argc);
    const int32_t supplied = std::min(argc, signature->paramCount());
    // The supplied values, converted from their codes' types; the rest of
    // the list is not read.
    uint32_t codes = 0;
    for (int32_t i = 0; i <= supplied; ++i)
        codes |= ((typeWord >> (28 - 4 * i)) & 0x0F) << (28 - 4 * i);
    packTypedArgsForCall(words, codes, env, args);
    return finishWords(env, signature, expected, words);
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
