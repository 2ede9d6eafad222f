// The player toplevel's class aliases: registerClassAlias, getClassByAlias
// and getAliasName, and the class names of the object readers and writers.
//
// An alias registered by code of a domain is seen first by code of that
// domain and of the domains derived from it; the entry under the toplevel's
// own key makes every alias visible anywhere in the toplevel, and to readers
// that run while no code runs. Classes are held weakly on both sides.
#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/HeapHashtable.h"

namespace tolvane {

namespace {

// The inner table of an alias: context key -> class (weak values).
WeakValueHashtable* innerTableOf(Atom value)
{
    return isDoubleAtom(value) ? static_cast<WeakValueHashtable*>(atomPointer(value)) : nullptr;
}

DomainEnv* runningDomainEnv(AvmCore* core)
{
    CodeContext* context = core->currentCodeContext();
    return context ? context->domainEnv() : nullptr;
}

Atom instanceTraitsKey(ClassClosure* cls)
{
    return pointerToAtom(cls->ivtable()->traits, kDoubleType);
}

}  // namespace

void PlayerToplevel::putAliasClass(String* alias, Atom contextKey, ClassClosure* cls)
{
    Krgc::GC* gc = core()->gc;
    if (!m_aliasTable)
        m_aliasTable = HeapHashtable::create(gc);
    const Atom aliasKey = core()->internString(alias)->toAtom();
    WeakValueHashtable* inner = innerTableOf(m_aliasTable->get(aliasKey));
    if (!inner) {
        inner = WeakValueHashtable::create(gc);
        m_aliasTable->put(aliasKey, pointerToAtom(inner, kDoubleType), this);
    }
    inner->put(contextKey, cls->toAtom(), this);
}

Atom PlayerToplevel::lookupAlias(String* alias, bool exact)
{
    if (!m_aliasTable || !alias)
        return kUndefinedAtom;
    WeakValueHashtable* inner = innerTableOf(m_aliasTable->get(core()->internString(alias)->toAtom()));
    if (!inner)
        return kUndefinedAtom;
    if (DomainEnv* env = runningDomainEnv(core())) {
        if (exact)
            return inner->get(aliasContextKey(env));
        for (; env; env = env->base()) {
            const Atom found = inner->get(aliasContextKey(env));
            if (!isUndefinedAtom(found))
                return found;
        }
    } else if (exact) {
        return kUndefinedAtom;
    }
    return inner->get(aliasContextKey(this));
}

void PlayerToplevel::registerClassAlias(String* alias, ClassClosure* cls)
{
    alias = core()->internString(alias);
    if (!m_classToAlias)
        m_classToAlias = WeakKeyHashtable::create(core()->gc);
    if (DomainEnv* env = runningDomainEnv(core())) {
        const Atom replaced = lookupAlias(alias, /*exact=*/true);
        if (isObjectAtom(replaced))
            m_classToAlias->remove(instanceTraitsKey(static_cast<ClassClosure*>(atomToObject(replaced))));
        putAliasClass(alias, aliasContextKey(env), cls);
    }
    m_classToAlias->put(instanceTraitsKey(cls), alias->toAtom(), this);
    putAliasClass(alias, aliasContextKey(this), cls);
}

ClassClosure* PlayerToplevel::classForAlias(String* alias)
{
    const Atom found = lookupAlias(alias, /*exact=*/false);
    if (isObjectAtom(found))
        return static_cast<ClassClosure*>(atomToObject(found));
    return objectClass;
}

String* PlayerToplevel::aliasForClass(Traits* classTraits)
{
    if (m_classToAlias && classTraits) {
        const Atom alias = m_classToAlias->get(pointerToAtom(classTraits, kDoubleType));
        if (isStringAtom(alias))
            return static_cast<String*>(atomPointer(alias));
    }
    return core()->kEmptyString;
}

}  // namespace tolvane
