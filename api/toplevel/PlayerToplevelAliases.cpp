// The player toplevel's class aliases: registerClassAlias, getClassByAlias
// and getAliasName, and the class names of the object readers and writers.
//
// An alias registered by code of a domain is seen first by code of that
// domain and of the domains derived from it; the entry under the toplevel's
// own key makes every alias visible anywhere in the toplevel, and to readers
// that run while no code runs. Classes are held weakly on both sides, and
// the context keys are weak references: a released domain and its classes
// leave the tables at the next collection.
#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/HeapHashtable.h"

#include <vector>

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

// The contexts of an alias's table that still hold a live class. Reading a
// pair whose class was collected drops it: the keys are gathered first.
uint32_t liveAliasClasses(WeakValueHashtable* inner)
{
    if (!inner)
        return 0;
    std::vector<Atom> keys;
    for (int32_t i = inner->nextNameIndex(0); i != 0; i = inner->nextNameIndex(i))
        keys.push_back(inner->ht.keyAtEnumIndex(i));
    uint32_t live = 0;
    for (Atom key : keys) {
        if (isObjectAtom(inner->get(key)))
            ++live;
    }
    return live;
}

}  // namespace

Atom PlayerToplevel::aliasContextKey(const void* key) const
{
    // One weak reference per object while it lives: the same key on every
    // call, and a new object at a released one's address gets another.
    return pointerToAtom(core()->gc->weakRefFor(key), kDoubleType);
}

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

Atom PlayerToplevel::lookupClassAlias(String* alias, bool currentDomainOnly)
{
    if (!m_aliasTable || !alias)
        return kUndefinedAtom;
    WeakValueHashtable* inner = innerTableOf(m_aliasTable->get(core()->internString(alias)->toAtom()));
    if (!inner)
        return kUndefinedAtom;
    if (DomainEnv* env = runningDomainEnv(core())) {
        if (currentDomainOnly)
            return inner->get(aliasContextKey(env));
        for (; env; env = env->base()) {
            const Atom found = inner->get(aliasContextKey(env));
            if (!isUndefinedAtom(found))
                return found;
        }
    } else if (currentDomainOnly) {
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
        const Atom replaced = lookupClassAlias(alias, /*currentDomainOnly=*/true);
        if (isObjectAtom(replaced))
            m_classToAlias->remove(instanceTraitsKey(static_cast<ClassClosure*>(atomToObject(replaced))));
        putAliasClass(alias, aliasContextKey(env), cls);
    }
    m_classToAlias->put(instanceTraitsKey(cls), alias->toAtom(), this);
    putAliasClass(alias, aliasContextKey(this), cls);
}

ClassClosure* PlayerToplevel::classForAlias(String* alias)
{
    const Atom found = lookupClassAlias(alias, /*currentDomainOnly=*/false);
    if (isObjectAtom(found))
        return static_cast<ClassClosure*>(atomToObject(found));
    return objectClass;
}

bool PlayerToplevel::aliasHasLiveClass(String* alias)
{
    return m_aliasTable && liveAliasClasses(innerTableOf(m_aliasTable->get(alias->toAtom()))) != 0;
}

String* PlayerToplevel::aliasForClass(Traits* classTraits)
{
    if (m_classToAlias && classTraits) {
        const Atom key = pointerToAtom(classTraits, kDoubleType);
        const Atom alias = m_classToAlias->get(key);
        if (isStringAtom(alias)) {
            auto* text = static_cast<String*>(atomPointer(alias));
            // Instance traits can outlive their class object (the pool keeps
            // them): once every class registered under the alias has been
            // collected, the class has left the tables and so does its entry.
            if (aliasHasLiveClass(text))
                return text;
            m_classToAlias->remove(key);
        }
    }
    return core()->kEmptyString;
}

uint32_t PlayerToplevel::aliasedClassCount()
{
    WeakKeyHashtable* table = m_classToAlias;
    if (!table)
        return 0;
    // The table's walk drops the pairs whose class traits were collected;
    // aliasForClass drops those whose class object was.
    std::vector<Traits*> classes;
    for (int32_t i = table->nextNameIndex(0); i != 0; i = table->nextNameIndex(i)) {
        const Atom key = table->ht.keyAtEnumIndex(i);
        if (auto* ref = static_cast<Krgc::GCWeakRef*>(atomPointer(key)); ref && ref->get())
            classes.push_back(static_cast<Traits*>(ref->get()));
    }
    uint32_t live = 0;
    for (Traits* traits : classes) {
        if (aliasForClass(traits)->length() != 0)
            ++live;
    }
    return live;
}

uint32_t PlayerToplevel::aliasClassEntryCount()
{
    HeapHashtable* aliases = m_aliasTable;
    uint32_t live = 0;
    for (int32_t i = aliases ? aliases->nextNameIndex(0) : 0; i != 0; i = aliases->nextNameIndex(i))
        live += liveAliasClasses(innerTableOf(aliases->ht.valueAtEnumIndex(i)));
    return live;
}

}  // namespace tolvane
