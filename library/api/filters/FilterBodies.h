// What the compiled bodies of the filter classes share. A filter's whole
// state is its native record, so the script side only assigns constructor
// arguments to properties and builds clones from property reads. Both go
// through ordinary late-bound property access, so a subclass's override of
// a getter or setter (ConvolutionFilter may be subclassed) is honoured.
#pragma once

#include "api.ids.h"

#include "library/core/CoreBodies.h"
#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/MethodEnv.h"

#include <initializer_list>

namespace tolvane::aot::api::filters {

// TypeError 1009 for a null receiver.
inline void requireFilter(const ScriptObject* self, MethodEnv* env)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
}

// The BitmapFilter constructor: Object's constructor and nothing else.
inline void runBitmapFilterConstructor(ScriptObject* self)
{
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
}

// self.name = value, an ordinary property assignment.
template <class T>
void assignProperty(MethodEnv* env, ScriptObject* self, const char* name, T value)
{
    setProperty(env, self->toAtom(), nameOf(env, name), atomOf(env, value));
}

inline void assignUintProperty(MethodEnv* env, ScriptObject* self, const char* name, uint32_t value)
{
    setProperty(env, self->toAtom(), nameOf(env, name), atomOfUint(env, value));
}

// Assigned only when the argument is not null; the record keeps its own
// value otherwise.
inline void assignPropertyIfNotNull(MethodEnv* env, ScriptObject* self, const char* name, ScriptObject* value)
{
    if (value)
        assignProperty(env, self, name, value);
}

// The glow's properties in its constructor's order (quality before
// strength); the drop shadow assigns the same run between its offset and
// hideObject.
template <class Filter>
void assignGlowProperties(MethodEnv* env, Filter* self, uint32_t color, double alpha, double blurX, double blurY,
                          double strength, int32_t quality, bool inner, bool knockout)
{
    assignUintProperty(env, self, "color", color);
    assignProperty(env, self, "alpha", alpha);
    assignProperty(env, self, "blurX", blurX);
    assignProperty(env, self, "blurY", blurY);
    assignProperty(env, self, "quality", quality);
    assignProperty(env, self, "strength", strength);
    assignProperty(env, self, "inner", inner);
    assignProperty(env, self, "knockout", knockout);
}

// new <the class itself>(self.<names>...): the class read by its qualified
// name (never the receiver's own subclass), the properties read one after
// another in the order given.
inline ::tolvane::BitmapFilterObject* cloneFromProperties(MethodEnv* env, ScriptObject* self, uint32_t lazyName,
                                                         uint32_t multiname, std::initializer_list<const char*> names)
{
    constexpr size_t kMostArguments = 16;
    Atom argv[kMostArguments + 1];
    int32_t argc = 0;
    for (const char* name : names) {
        if (static_cast<size_t>(argc) == kMostArguments)
            break;
        argv[++argc] = getProperty(env, self->toAtom(), nameOf(env, name));
    }
    ScriptObject* global = lazyGlobal(env, &kAbcInfo, lazyName);
    const Atom cls = aotGetPropertyOfAtom(env->toplevel(), kAbcInfo.multinameCells[multiname], global->toAtom());
    argv[0] = cls;
    const Atom made = atomToObject(cls)->construct(argc, argv);
    return static_cast<::tolvane::BitmapFilterObject*>(atomToObject(made));
}

}  // namespace tolvane::aot::api::filters
