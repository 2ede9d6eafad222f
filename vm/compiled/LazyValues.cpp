#include "vm/compiled/LazyValues.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/strings/String.h"

#include <cassert>

namespace tolvane {

namespace {

// The environment a value of method resolves in: the one registered for
// the method in the block's bound environment, else the caller's.
MethodEnv* resolvingEnvironment(AbcEnv* bound, uint32_t method, MethodEnv* caller)
{
    if (MethodEnv* registered = bound ? bound->getMethod(method) : nullptr)
        return registered;
    return caller;
}

uintptr_t* resolveInto(const AotAbcInfo* info, uint32_t index, MethodEnv* env)
{
    uintptr_t* storage = &info->lazyStorage[index];
    if (info->lazyCells[index] == storage)
        return storage;
    const AotLazyValue& record = info->lazyValues[index];
    const auto resolver = reinterpret_cast<AotLazyResolver>(record.resolver);
    // A raise leaves both words as they were.
    const uintptr_t value = resolver(env, record.poolIndex);
    *storage = value;
    info->lazyCells[index] = storage;
    return storage;
}

}  // namespace

uintptr_t resolveLazyName(MethodEnv* env, uint32_t multinameIndex)
{
    Multiname name;
    env->method()->pool()->parseMultiname(multinameIndex, name);
    return reinterpret_cast<uintptr_t>(env->toplevel()->findScriptGlobalForName(env, &name));
}

uintptr_t resolveLazyString(MethodEnv* env, uint32_t stringIndex)
{
    return reinterpret_cast<uintptr_t>(env->method()->pool()->getString(stringIndex));
}

uintptr_t* aotRedirectLazy(MethodEnv* caller, const AotAbcInfo* info, uint32_t index)
{
    const AotLazyValue& record = info->lazyValues[index];
    AbcEnv* bound = info->abcEnvCell ? *info->abcEnvCell : nullptr;
    return resolveInto(info, index, resolvingEnvironment(bound, record.method, caller));
}

void AOTLazyEvalGuard::bind(AbcEnv* env)
{
    PoolObject* pool = env->pool();
    const AotAbcInfo* info = pool->aotInfo();
    if (!info || !info->lazyCount || pool->lazyStorageRoot())
        return;
    m_env = env;
    m_info = info;
    const size_t bytes = size_t{info->lazyCount} * sizeof(uintptr_t);
    pool->setLazyStorageRoot(new Krgc::GCRoot(pool->core()->gc, info->lazyStorage, bytes));
    for (uint32_t i = 0; i < info->lazyCount; ++i) {
        info->lazyCells[i] = nullptr;
        info->lazyStorage[i] = 0;
    }
}

uintptr_t* AOTLazyEvalGuard::redirectAddress(uint32_t index)
{
    assert(m_env && "only the binding guard resolves");
    const AotLazyValue& record = m_info->lazyValues[index];
    return resolveInto(m_info, index, resolvingEnvironment(m_env, record.method, nullptr));
}

}  // namespace tolvane
