#include "vm/objects/DomainMgr.h"

#include "vm/gc/GCHashtable.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QualifiedNameTable.h"

namespace tolvane {

namespace {

uintptr_t tableValue(const QualifiedNameTable* table, String* name, Namespace* ns)
{
    return table->getValue(Multiname(ns, name));
}

// A namespace with a null (or other non-pointer) prefix is private to its
// pool.
bool isPoolPrivate(const Namespace* ns)
{
    return ns->getPrefix() < 4;
}

}  // namespace

// ---- Traits

Traits* DomainMgr::lookupTraits(PoolObject* pool, String* name, Namespace* ns)
{
    if (uintptr_t cached = tableValue(pool->cachedTraits(), name, ns))
        return reinterpret_cast<Traits*>(cached);
    Traits* found = pool->domain()->findNamedDefinition(name, ns, /*cache=*/true);
    if (!found)
        found = reinterpret_cast<Traits*>(tableValue(pool->namedTraits(), name, ns));
    if (found)
        Domain::addToTable(pool->cachedTraits(), name, ns, reinterpret_cast<uintptr_t>(found));
    return found;
}

Traits* DomainMgr::lookupTraitsInNamespace(PoolObject* pool, String* name, Namespace* ns)
{
    return ns ? lookupTraits(pool, name, ns) : nullptr;
}

uintptr_t DomainMgr::lookupTraitsByMultiname(PoolObject* pool, const Multiname& m)
{
    if (m.isAttr() || m.isRuntime() || !m.getName())
        return 0;
    if (!m.isNsset())
        return m.getNamespace() ? reinterpret_cast<uintptr_t>(lookupTraits(pool, m.getName(), m.getNamespace())) : 0;
    const NamespaceSet* set = m.getNsset();
    if (!set)
        return 0;
    Traits* candidate = nullptr;
    for (uint32_t i = 0; i < set->count(); ++i) {
        Traits* found = lookupTraitsInNamespace(pool, m.getName(), set->nsAt(i));
        if (!found)
            continue;
        if (candidate && found != candidate)
            return kAmbiguous;
        candidate = found;
    }
    return reinterpret_cast<uintptr_t>(candidate);
}

void DomainMgr::defineTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits)
{
    if (tableValue(pool->cachedTraits(), name, ns) || pool->domain()->findNamedDefinition(name, ns, false)
        || tableValue(pool->namedTraits(), name, ns))
        return;
    Domain::addToTable(pool->namedTraits(), name, ns, reinterpret_cast<uintptr_t>(traits));
}

// ---- Scripts

void DomainMgr::defineScript(PoolObject* pool, String* name, Namespace* ns, MethodInfo* script)
{
    Domain* domain = pool->domain();
    if (isPoolPrivate(ns)) {
        // The first cached entry of this name, whatever its namespace.
        QualifiedNameTable* cached = pool->cachedScripts();
        for (uint32_t cursor = cached->nextIndex(0); cursor; cursor = cached->nextIndex(cursor)) {
            if (cached->nameAt(cursor) != name)
                continue;
            if (cached->valueAt(cursor))
                return;
            break;
        }
        if (domain->findNamedScript(name, ns, false) || tableValue(pool->namedScripts(), name, ns))
            return;
        Domain::addToTable(pool->namedScripts(), name, ns, reinterpret_cast<uintptr_t>(script));
        return;
    }
    if (domain->findNamedScript(name, ns, false))
        return;
    Domain::addToTable(domain->namedScripts(), name, ns, reinterpret_cast<uintptr_t>(script));
}

uintptr_t DomainMgr::lookupScriptInDomain(Domain* domain, const Multiname& m, Namespace*& foundNs)
{
    foundNs = nullptr;
    if (!m.getName() || (m.isNsset() ? !m.getNsset() : !m.getNamespace()))
        return 0;
    const uint32_t n = domain->chainLength();
    for (uint32_t i = 0; i < n; ++i) {
        Namespace* ns = nullptr;
        const uintptr_t value = domain->chainAt(i)->cachedScripts()->getWithNamespace(m, ns);
        if (value == kAmbiguous)
            return kAmbiguous;
        if (!value)
            continue;
        if (i > 0)
            Domain::addToTable(domain->cachedScripts(), m.getName(), ns, value);
        foundNs = ns;
        return value;
    }
    for (uint32_t i = n; i-- > 0;) {
        Domain* entry = domain->chainAt(i);
        Namespace* ns = nullptr;
        const uintptr_t value = entry->namedScripts()->getWithNamespace(m, ns);
        if (value == kAmbiguous)
            return kAmbiguous;
        if (!value)
            continue;
        if (i > 0)
            Domain::addToTable(entry->cachedScripts(), m.getName(), ns, value);
        Domain::addToTable(domain->cachedScripts(), m.getName(), ns, value);
        foundNs = ns;
        return value;
    }
    return 0;
}

uintptr_t DomainMgr::lookupScript(PoolObject* pool, const Multiname& m)
{
    if (!m.getName() || (m.isNsset() ? !m.getNsset() : !m.getNamespace()))
        return 0;
    Namespace* ns = nullptr;
    uintptr_t value = pool->cachedScripts()->getWithNamespace(m, ns);
    if (value)
        return value;
    value = lookupScriptInDomain(pool->domain(), m, ns);
    if (value == kAmbiguous)
        return kAmbiguous;
    if (!value) {
        value = pool->namedScripts()->getWithNamespace(m, ns);
        if (value == kAmbiguous || !value)
            return value;
    }
    Domain::addToTable(pool->cachedScripts(), m.getName(), ns, value);
    return value;
}

// ---- Script environments

uintptr_t DomainMgr::scriptEnvFor(DomainEnv* env, MethodInfo* script)
{
    ScriptEnvMap* map = env->scriptEnvMap();
    const Atom word = map->getWord(script);
    // A stored undefined marks an earlier search in vain: it is made again.
    if (word != kUndefinedAtom)
        return reinterpret_cast<uintptr_t>(ScriptEnvMap::envOf(word));
    Domain* owner = script->pool()->domain();
    for (uint32_t i = 1; i < env->chainLength(); ++i) {
        DomainEnv* base = env->chainAt(i);
        if (base->domain() != owner)
            continue;
        const Atom found = base->scriptEnvMap()->getWord(script);
        map->putWord(script, found);
        return reinterpret_cast<uintptr_t>(ScriptEnvMap::envOf(found));
    }
    return 0;
}

uintptr_t DomainMgr::lookupScriptEnv(DomainEnv* env, const Multiname& m)
{
    Namespace* ns = nullptr;
    const uintptr_t script = lookupScriptInDomain(env->domain(), m, ns);
    if (!script || script == kAmbiguous)
        return script;
    return scriptEnvFor(env, reinterpret_cast<MethodInfo*>(script));
}

uintptr_t DomainMgr::lookupScriptEnvInAbcEnv(AbcEnv* abcEnv, const Multiname& m)
{
    const uintptr_t script = lookupScript(abcEnv->pool(), m);
    if (!script || script == kAmbiguous)
        return script;
    return scriptEnvFor(abcEnv->domainEnv(), reinterpret_cast<MethodInfo*>(script));
}

void DomainMgr::registerScriptEnvs(AbcEnv* abcEnv, ScriptEnv* const* envs, uint32_t count)
{
    // The scripts that define names of the pool or of its domain, as a set.
    Krgc::GCHashtable defining;
    for (QualifiedNameTable* table : {abcEnv->pool()->namedScripts(), abcEnv->pool()->domain()->namedScripts()}) {
        for (uint32_t cursor = table->nextIndex(0); cursor; cursor = table->nextIndex(cursor))
            defining.put(table->valueAt(cursor), 1);
    }
    ScriptEnvMap* map = abcEnv->domainEnv()->scriptEnvMap();
    for (uint32_t i = 0; i < count; ++i) {
        MethodInfo* script = envs[i]->method();
        if (defining.get(reinterpret_cast<uintptr_t>(script)))
            map->putWord(script, ScriptEnvMap::envWord(envs[i]));
    }
}

}  // namespace tolvane
