#include "vm/abc/CompiledInvokers.h"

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

}  // namespace

ResultConversion marshalArgsFromArea(MethodEnv* env, Traits* expected, int32_t argc, const uint64_t* area,
                                     uint64_t* words)
{
    MethodInfo* method = env->method();
    const MethodSignature* signature = method->getSignature();
    Toplevel* toplevel = env->toplevel();
    const int32_t declared = signature->paramCount();
    if (argc < signature->requiredParamCount() || (argc > declared && !signature->allowExtraArgs()))
        env->throwArgumentCountError(argc);
    // The rest and arguments Arrays come with the Array storage; until it
    // exists such a method is refused loudly instead of being entered
    // without its rest triple.
    if (method->flags() & kRestOrArguments)
        aotNotImplemented(env, "rest and arguments Arrays of compiled methods");

    // The receiver and the supplied declared parameters: the area holds
    // them in their declared types already, so only Object values change
    // (undefined becomes null).
    const int32_t supplied = std::min(argc, declared);
    for (int32_t i = 0; i <= supplied; ++i) {
        Traits* type = signature->paramTraits(i);
        words[i] = convertArgValue(toplevel, type, area[i], type);
    }
    // Extra arguments of a method with IGNORE_REST are dropped; the slots of
    // omitted optional parameters are the adapter's to fill.
    words[CompiledEntry::slotCount(static_cast<uint32_t>(declared), false)] = pointerSlot(env);
    return chooseResultConversion(signature->returnTraits(), expected);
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
