// Lazy values of compiled code: the global object of the script that
// defines a name, and the String of a constant-pool string, each resolved on
// its first use and read directly afterwards.
//
// Value i of a block has a cell (lazyCells[i]) and a storage word
// (lazyStorage[i]) in the block's descriptor. The cell holds the unresolved
// marker (null) until the value is resolved and then the address of its
// storage word, so compiled code loads it with one compare on the path:
//
//     uintptr_t v = aotLoadLazy(env, &kBlockInfo, i);
//
// reads lazyStorage[i] once cell i points at it, and otherwise resolves the
// value (aotRedirectLazy: the resolver of record i runs in the method
// environment registered for its method, the result is stored and the cell
// pointed at it). A resolver that raises leaves the value unresolved: the
// next load tries again. No region is mapped and no fault handler is
// involved.
//
// The storage words hold collector objects: the pool's first environment
// binds the block (AOTLazyEvalGuard), covering the storage with a root the
// pool owns; environments made later for the same pool bind nothing.
//
// The cells and storage are data of the executable, shared by every core
// that loads the block: a block's values belong to the core that bound it.
#pragma once

#include "vm/compiled/AotAbcInfo.h"

#include <cstdint>

namespace tolvane {

class AbcEnv;
class MethodEnv;

// The resolver of a lazy value: (method environment, constant-pool index)
// to the value's word. Stored in AotLazyValue::resolver through lazyResolver.
using AotLazyResolver = uintptr_t (*)(MethodEnv* env, uint32_t poolIndex);

inline AotMethodCode lazyResolver(AotLazyResolver resolver)
{
    return reinterpret_cast<AotMethodCode>(resolver);
}

// The global object (a ScriptObject*) of the script that defines the
// multiname at multinameIndex of env's pool, its initialiser run first when
// it has not run; 0 when no script defines the name.
uintptr_t resolveLazyName(MethodEnv* env, uint32_t multinameIndex);
// The String of the string entry stringIndex of env's pool.
uintptr_t resolveLazyString(MethodEnv* env, uint32_t stringIndex);

// Resolves value index of info (when a load found it unresolved) and answers
// the address of its storage word.
uintptr_t* aotRedirectLazy(MethodEnv* caller, const AotAbcInfo* info, uint32_t index);

inline bool lazyValueResolved(const AotAbcInfo* info, uint32_t index)
{
    return info->lazyCells[index] == &info->lazyStorage[index];
}

// The load of lazy value index by compiled code running in caller.
inline uintptr_t aotLoadLazy(MethodEnv* caller, const AotAbcInfo* info, uint32_t index)
{
    uintptr_t* cell = info->lazyCells[index];
    if (cell == &info->lazyStorage[index]) [[likely]]
        return *cell;
    return *aotRedirectLazy(caller, info, index);
}

// The lazy-value binding of one pool environment.
class AOTLazyEvalGuard {
public:
    AOTLazyEvalGuard() = default;
    explicit AOTLazyEvalGuard(AbcEnv* env) { bind(env); }
    // The pool's first environment binds the block of its pool's descriptor:
    // a root over the storage, owned by the pool, and every cell unresolved.
    // A later environment of the same pool, or a pool without lazy values,
    // binds nothing (env() is then null).
    void bind(AbcEnv* env);
    AOTLazyEvalGuard(const AOTLazyEvalGuard&) = delete;
    AOTLazyEvalGuard& operator=(const AOTLazyEvalGuard&) = delete;

    // The storage word of value index, resolved first when it is not: the
    // resolver runs in the environment's method environment of the value's
    // method.
    uintptr_t* redirectAddress(uint32_t index);

    AbcEnv* env() const { return m_env; }

private:
    AbcEnv* m_env = nullptr;
    const AotAbcInfo* m_info = nullptr;
};

}  // namespace tolvane
