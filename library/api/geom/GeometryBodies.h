// What the compiled bodies of the geometry value classes share: entering a
// body (its method frame, the null-receiver test), making new values of a
// class looked up by its qualified name, the Math.max/min rules the
// rectangle arithmetic follows, and the "label=value" texts of toString.
#pragma once

#include "api.ids.h"

#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/MethodEnv.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace tolvane::aot::api::geom {

// TypeError 1009 for a null receiver or a null typed value that a body reads.
template <class T>
inline void requireObject(const T* value, MethodEnv* env)
{
    if (!value)
        throwNullReceiverError(env->toplevel());
}

// new <class>(args...), the class read by its qualified name from the global
// that defines it (the lazily resolved name and the pre-parsed multiname of
// the calling method), so a subclass's receiver still gives a plain value.
template <class Result, class... Args>
Result* newByName(MethodEnv* env, uint32_t lazyName, uint32_t multiname, Args... args)
{
    ScriptObject* global = lazyGlobal(env, &kAbcInfo, lazyName);
    const Atom cls = aotGetPropertyOfAtom(env->toplevel(), kAbcInfo.multinameCells[multiname], global->toAtom());
    const Atom made = construct(env, cls, args...);
    return static_cast<Result*>(atomPointer(made));
}

// Math.max and Math.min: NaN when either argument is NaN, +0 ranks above -0.
inline double mathMax(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return NAN;
    if (a == 0 && b == 0)
        return std::signbit(a) ? b : a;
    return a > b ? a : b;
}

inline double mathMin(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return NAN;
    if (a == 0 && b == 0)
        return std::signbit(a) ? a : b;
    return a < b ? a : b;
}

// label1 + value1 + label2 + value2 ... + tail, each Number converted by the
// language's Number-to-String conversion.
inline ::tolvane::String* labelledNumbers(MethodEnv* env, std::initializer_list<std::pair<const char*, double>> parts,
                                          const char* tail)
{
    AvmCore* core = coreOf(env);
    ::tolvane::String* result = core->kEmptyString;
    for (const auto& [label, value] : parts) {
        result = core->concatStringsOrNull(result, core->newStringFromUtf8CString(label));
        result = core->concatStringsOrNull(result, core->doubleToString(value));
    }
    return core->concatStringsOrNull(result, core->newStringFromUtf8CString(tail));
}

}  // namespace tolvane::aot::api::geom
