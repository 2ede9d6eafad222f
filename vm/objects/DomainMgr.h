// The definition and lookup rules of names across pools and domains: one per
// core. A pool keeps, besides its domain's shared tables, its own tables for
// names in namespaces private to it and caches of what lookups from it found.
//
// Definitions are first-wins: a name already visible from the pool (in its
// cache, its domain chain or its own table) is not defined again. Lookups
// that search a namespace set answer kAmbiguous when two members find
// different definitions; nothing is cached then.
//
// The manager is a one-word object on the collected heap, made by the core's
// constructor and freed explicitly by its teardown; it is not scanned (the
// core it holds lives outside the heap).
#pragma once

#include "vm/gc/GCObject.h"

#include <cstdint>

namespace tolvane {

class AbcEnv;
class AvmCore;
class Domain;
class DomainEnv;
class MethodInfo;
class Multiname;
class Namespace;
class PoolObject;
class ScriptEnv;
class String;
class Traits;

class DomainMgr final : public Krgc::GCObject {
public:
    static constexpr uintptr_t kAmbiguous = ~uintptr_t{0};

    static DomainMgr* create(Krgc::GC* gc, AvmCore* core) { return new (gc, Krgc::GC::kZero) DomainMgr(core); }

    AvmCore* core() const { return m_core; }

    // The Traits named (name, ns) as seen from pool, or null.
    Traits* lookupTraits(PoolObject* pool, String* name, Namespace* ns);
    // The Traits a multiname names from pool: a Traits pointer, 0, or
    // kAmbiguous.
    uintptr_t lookupTraitsByMultiname(PoolObject* pool, const Multiname& m);
    void defineTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits);

    void defineScript(PoolObject* pool, String* name, Namespace* ns, MethodInfo* script);
    // The init method of the script defining the multiname in domain's
    // chain: a MethodInfo pointer, 0, or kAmbiguous; foundNs receives the
    // namespace it was found under.
    uintptr_t lookupScriptInDomain(Domain* domain, const Multiname& m, Namespace*& foundNs);
    // The same as seen from pool (its caches and private names included).
    uintptr_t lookupScript(PoolObject* pool, const Multiname& m);

    // The script environment of the script defining the multiname in a
    // domain environment: a ScriptEnv pointer, 0, or kAmbiguous. An
    // environment found through a base environment is remembered in env's
    // map.
    uintptr_t lookupScriptEnv(DomainEnv* env, const Multiname& m);
    // The same with the script found as seen from the pool of abcEnv.
    uintptr_t lookupScriptEnvInAbcEnv(AbcEnv* abcEnv, const Multiname& m);
    // Enters each environment whose script defines names of the pool or of
    // its domain into the domain environment's map, in order.
    void registerScriptEnvs(AbcEnv* abcEnv, ScriptEnv* const* envs, uint32_t count);

private:
    explicit DomainMgr(AvmCore* core) : m_core(core) {}

    // The environment of a script a lookup found: the one this domain
    // environment's map holds, else the one of the base environment of the
    // script's own domain (then remembered here); 0 when there is none.
    uintptr_t scriptEnvFor(DomainEnv* env, MethodInfo* script);
    // One namespace step of lookupTraitsByMultiname.
    Traits* lookupTraitsInNamespace(PoolObject* pool, String* name, Namespace* ns);

    AvmCore* m_core;
};

}  // namespace tolvane
